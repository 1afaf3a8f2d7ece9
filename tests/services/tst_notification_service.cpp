// Desktop notifications and reminders: timers on a manual clock, and what
// reaches a notification server on a private bus.
#include "platform/notify/dbus_desktop_notifier.h"
#include "platform/notify/desktop_notifier.h"
#include "services/notification/notification_service.h"
#include "support/private_dbus.h"
#include "support/recording_notification_server.h"
#include "support/run_task.h"
#include "support/test_main.h"

#include <QSignalSpy>
#include <QTest>

using namespace vormeld;
using vormeld::test::PrivateDBus;
using vormeld::test::RecordingNotificationServer;
using vormeld::test::runTask;
using Shown = InMemoryDesktopNotifier::Notification;

namespace {

// Reminder moments such as 09:00 are wall-clock times, so the tests state their dates in local
// time as well.
QDateTime local(QDate date, QTime time)
{
    return QDateTime(date, time, Qt::LocalTime);
}

// A service over an in-memory notifier, with "now" at 08:00 local time on
// Tuesday 10 March 2026.
struct NotificationFixture
{
    ManualClock clock{local(QDate(2026, 3, 10), QTime(8, 0))};
    InMemoryDesktopNotifier notifier;
    // Built from the two members above, so it must stay declared after them. It is then also
    // destroyed first, while the clock and notifier still exist.
    NotificationService service{notifier, clock};

    // Saves a reminder that is due the given minutes before the start: with the default lead, a
    // 14:00 start gives 13:30.
    void remindEntry(const QString &id, const QDateTime &start, int minutes = 30)
    {
        runTask(service.scheduleAppointmentReminder(id, start, QStringLiteral("Ann"), minutes,
                                                    QStringLiteral("Check-up")));
    }
};

// Collects the warnings logged while it lives.
struct WarningLog
{
    // A Qt message handler is a plain function and carries no object, so it finds the living log
    // through this pointer. Only one log can collect at a time.
    static inline WarningLog *current = nullptr;
    QStringList lines;
    QtMessageHandler previous;

    // The handler is installed before current is set. A message in between finds a null pointer
    // and is dropped, which handle() checks for.
    WarningLog() : previous(qInstallMessageHandler(&WarningLog::handle)) { current = this; }
    ~WarningLog()
    {
        // The old handler goes back first, so that no message is sent to a log that is about to
        // end.
        qInstallMessageHandler(previous);
        current = nullptr;
    }
    // Nothing is passed on to the previous handler: while a log lives, messages of other types are
    // dropped, and QTest::ignoreMessage() would not see the warnings either.
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        if (type == QtWarningMsg && current)
            current->lines.append(text);
    }
};

// Takes a task of any result type and discards the result. The marker text for a task that did not
// fail makes a missing error readable in the failed comparison.
template<typename T>
QString notificationErrorOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const NotificationError &error) {
        return error.text();
    }
    return QStringLiteral("<no NotificationError>");
}

} // namespace

class TestNotificationService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void entryReminderFiresAtLeadTime_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("body");
        QTest::newRow("30 min") << 30 << QStringLiteral("Appointment with Ann in 30min");
        QTest::newRow("59 min") << 59 << QStringLiteral("Appointment with Ann in 59min");
        QTest::newRow("60 min") << 60 << QStringLiteral("Appointment with Ann in 1h");
        // Below 60 the text counts minutes; from 60 on it counts whole hours and drops the rest,
        // so 90 / 60 gives 1h.
        QTest::newRow("90 min") << 90 << QStringLiteral("Appointment with Ann in 1h");
        QTest::newRow("120 min") << 120 << QStringLiteral("Appointment with Ann in 2h");
    }

    void entryReminderFiresAtLeadTime()
    {
        QFETCH(int, minutes);
        QFETCH(QString, body);
        NotificationFixture f;
        const QDateTime start = local(QDate(2026, 3, 10), QTime(14, 0));
        f.remindEntry(QStringLiteral("e1"), start, minutes);

        // For the 90-minute row this is 14:00 less 5400 seconds, or 12:30. The clock stops one
        // millisecond short of it first, so a reminder that comes early fails as surely as one
        // that comes late.
        const QDateTime moment = start.addSecs(-60 * minutes);
        f.clock.advanceTo(moment.addMSecs(-1));
        QVERIFY(f.notifier.shown().isEmpty());
        f.clock.advanceTo(moment);
        // The notification id is the record's id behind the prefix appt_, invoices use inv_, and
        // so an entry and an invoice with the same id do not collide.
        QCOMPARE(f.notifier.shown(), (QList<Shown>{{QStringLiteral("appt_e1"), QStringLiteral("Check-up"), body}}));
        QCOMPARE(f.clock.pendingCount(), 0);
    }

    void invoiceReminderAtNineTheDayBefore()
    {
        NotificationFixture f;
        runTask(f.service.scheduleInvoiceDueReminder(QStringLiteral("i1"), QStringLiteral("INV-0007"),
                                                     QStringLiteral("Bo & Co"), QDate(2026, 3, 15)));
        // Due on the 15th, so the moment is 09:00 local time on the 14th, whatever the time of the
        // save.
        QCOMPARE(f.clock.nextDue(), local(QDate(2026, 3, 14), QTime(9, 0)));

        f.clock.advanceTo(local(QDate(2026, 3, 14), QTime(9, 0)));
        QCOMPARE(f.notifier.shown(), (QList<Shown>{{QStringLiteral("inv_i1"), QStringLiteral("Invoice due tomorrow"),
                                                    QStringLiteral("INV-0007 for Bo & Co is due tomorrow")}}));
    }

    void reminderMonthsAheadFiresAtItsMoment()
    {
        NotificationFixture f;
        // 59 days are about 5.1 billion milliseconds, more than a signed 32-bit int can hold (some
        // 24.8 days). A wait kept in such an int would overflow and the reminder would come at the
        // wrong time.
        const QDateTime moment = local(QDate(2026, 5, 8), QTime(9, 0)); // 59 days after now
        runTask(f.service.scheduleInvoiceDueReminder(QStringLiteral("i1"), QStringLiteral("INV-1"),
                                                     QStringLiteral("Ann"), QDate(2026, 5, 9)));
        f.clock.advanceTo(moment.addMSecs(-1));
        QVERIFY(f.notifier.shown().isEmpty());
        f.clock.advanceTo(moment);
        QCOMPARE(f.notifier.shown().size(), 1);
    }

    // A save whose moment has passed still drops the record's earlier reminder:
    // that one was for a time the record no longer has.
    void savingAgainReplacesTheReminder_data()
    {
        QTest::addColumn<QDateTime>("secondStart");
        QTest::addColumn<int>("expectedShows");
        // With the lead of 30 minutes the second moments are 15:30, still ahead, and 07:45, which
        // is before the fixture's 08:00.
        QTest::newRow("later time") << local(QDate(2026, 3, 10), QTime(16, 0)) << 1;
        QTest::newRow("moment already passed") << local(QDate(2026, 3, 10), QTime(8, 15)) << 0;
    }

    void savingAgainReplacesTheReminder()
    {
        QFETCH(QDateTime, secondStart);
        QFETCH(int, expectedShows);
        NotificationFixture f;
        f.remindEntry(QStringLiteral("e1"), local(QDate(2026, 3, 10), QTime(14, 0)));
        f.remindEntry(QStringLiteral("e1"), secondStart);
        // The first save left one timer. The second must remove it in both rows, and adds its own
        // only in the first row, so the pending count equals the number of shows still to come.
        QCOMPARE(f.clock.pendingCount(), expectedShows);

        const QDateTime secondMoment = secondStart.addSecs(-30 * 60);
        // The clock has to pass the first save's 13:30 without reaching the second moment. For the
        // 16:00 start this goes to one millisecond before 15:30; for the 08:15 start the second
        // moment is long past, so 13:30 itself is taken.
        f.clock.advanceTo(std::max(secondMoment.addMSecs(-1), local(QDate(2026, 3, 10), QTime(13, 30))));
        QVERIFY(f.notifier.shown().isEmpty()); // the first save's 13:30 is gone
        f.clock.advanceTo(local(QDate(2026, 3, 11), QTime(0, 0)));
        QCOMPARE(f.notifier.shown().size(), expectedShows);
    }

    void pastMomentsScheduleNothing()
    {
        NotificationFixture f;
        f.remindEntry(QStringLiteral("e1"), local(QDate(2026, 3, 10), QTime(8, 20))); // 07:50
        // Due tomorrow, saved after 09:00 today.
        f.clock.setNow(local(QDate(2026, 3, 10), QTime(9, 30)));
        runTask(f.service.scheduleInvoiceDueReminder(QStringLiteral("i1"), QStringLiteral("INV-1"),
                                                     QStringLiteral("Ann"), QDate(2026, 3, 11)));
        // Covers both saves: the invoice's moment was 09:00 today, half an hour before the clock's
        // 09:30. A missed reminder is dropped and not shown late.
        QCOMPARE(f.clock.pendingCount(), 0);
    }

    // Entries and invoices may share an id; each cancel touches only its own kind.
    void cancelRemovesOnlyThatReminder()
    {
        NotificationFixture f;
        f.remindEntry(QStringLiteral("x1"), local(QDate(2026, 3, 10), QTime(14, 0)));
        runTask(f.service.scheduleInvoiceDueReminder(QStringLiteral("x1"), QStringLiteral("INV-1"),
                                                     QStringLiteral("Ann"), QDate(2026, 3, 12)));
        QCOMPARE(f.clock.pendingCount(), 2);

        runTask(f.service.cancelReminder(QStringLiteral("x1")));
        // An id without a reminder is no error; the cancel simply ends, and the count below shows
        // it took nothing else with it.
        runTask(f.service.cancelReminder(QStringLiteral("nothing")));
        QCOMPARE(f.clock.pendingCount(), 1);
        // Midnight on the 12th lies past both moments: the entry's 13:30 on the 10th, which was
        // cancelled, and the invoice's 09:00 on the 11th.
        f.clock.advanceTo(local(QDate(2026, 3, 12), QTime(0, 0)));
        QCOMPARE(f.notifier.shown().size(), 1);
        QCOMPARE(f.notifier.shown()[0].id, QStringLiteral("inv_x1"));

        runTask(f.service.scheduleInvoiceDueReminder(QStringLiteral("x2"), QStringLiteral("INV-2"),
                                                     QStringLiteral("Ann"), QDate(2026, 3, 20)));
        runTask(f.service.cancelInvoiceReminder(QStringLiteral("x2")));
        runTask(f.service.cancelInvoiceReminder(QStringLiteral("nothing")));
        QCOMPARE(f.clock.pendingCount(), 0);
    }

    // Without a notifier the new-message notice fails to its caller, but
    // reminders are set all the same; one that fires is handed to the window
    // instead, and the missing service is logged once. Each call tries the
    // set-up again, so a notifier that comes later is used.
    void missingNotifierNeverFailsAReminder()
    {
        NotificationFixture f;
        // Must be in place before the first call that fails, since the warning is expected once
        // over the whole test.
        WarningLog log;
        QSignalSpy notShown(&f.service, &NotificationService::reminderNotShown);
        f.notifier.setInitializeFailure(QStringLiteral("no notification service"));
        QCOMPARE(notificationErrorOf(f.service.showNewMessageNotification(QStringLiteral("c1"), QStringLiteral("Ann"),
                                                                          QStringLiteral("Hi"))),
                 QStringLiteral("no notification service"));
        f.remindEntry(QStringLiteral("e1"), local(QDate(2026, 3, 10), QTime(14, 0)));
        runTask(f.service.scheduleInvoiceDueReminder(QStringLiteral("i1"), QStringLiteral("INV-1"),
                                                     QStringLiteral("Ann"), QDate(2026, 3, 12)));
        // Runs with the set-up still failing and for an id that has no reminder. Neither may
        // throw, as runTask would pass the error on and end the test.
        runTask(f.service.cancelReminder(QStringLiteral("e2")));
        QCOMPARE(f.clock.pendingCount(), 2);

        f.clock.advanceTo(local(QDate(2026, 3, 10), QTime(13, 30)));
        // Showing a fired reminder is a task of its own that may finish after advanceTo() returns,
        // so the check keeps the event loop running until the signal arrives.
        QTRY_COMPARE(notShown.count(), 1);
        // The signal carries the title and body that the notification would have had, so the
        // window can show the same text.
        QCOMPARE(notShown.first(), QVariantList({QStringLiteral("Check-up"),
                                                 QStringLiteral("Appointment with Ann in 30min")}));
        QVERIFY(f.notifier.shown().isEmpty());
        QCOMPARE(log.lines, QStringList(QStringLiteral(
                                "Reminders show in the application's window: no notification service")));

        f.notifier.setInitializeFailure(std::nullopt);
        // 09:00 on the 11th is the moment of the invoice due on the 12th. Its timer was set while
        // no notifier worked, and it is shown now because the set-up is tried again on firing.
        f.clock.advanceTo(local(QDate(2026, 3, 11), QTime(9, 0)));
        QTRY_COMPARE(f.notifier.shown().size(), 1);
        QCOMPARE(f.notifier.shown().first().id, QStringLiteral("inv_i1"));
        QCOMPARE(notShown.count(), 1);
        QCOMPARE(log.lines.size(), 1);
        // The failures are the message notice, the two schedules, the cancel and the first firing,
        // one each; the sixth is the invoice's firing.
        QCOMPARE(f.notifier.initializeCalls().size(), 6); // five failures, then the one that held
    }

    // Nobody waits for a fired reminder: its failure goes to the top-level guard,
    // whose line names the error and not the notification's content.
    void failedReminderShowIsLoggedOnly()
    {
        NotificationFixture f;
        f.remindEntry(QStringLiteral("e1"), local(QDate(2026, 3, 10), QTime(14, 0)));
        f.notifier.setShowFailure(QStringLiteral("refused"));
        // Has to be registered before the clock moves, because the warning comes from the firing.
        // The pattern allows one further line after the error and no more, and QTest fails the
        // test if no such message is logged.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Uncaught error: refused\n[^\n]*$")));
        f.clock.advanceTo(local(QDate(2026, 3, 10), QTime(13, 30)));
        // The timer is used up even though the show failed; the reminder is not set again for
        // another try.
        QCOMPARE(f.clock.pendingCount(), 0);
    }

    void reminderTimersEndWithTheService()
    {
        ManualClock clock;
        InMemoryDesktopNotifier notifier;
        {
            // The inner block ends the container, and the service with it, while the clock lives
            // on to be asked. A timer left behind would call into a destroyed service.
            ProviderContainer container({override(desktopNotifierProvider, &notifier),
                                         override(clockProvider, &clock)});
            const auto service = container.read(notificationServiceProvider);
            QCOMPARE(container.read(notificationServiceProvider), service); // one per container
            // This clock has no start time set by the test, so the start is taken relative to its
            // own now, which keeps the moment in the future.
            runTask(service->scheduleAppointmentReminder(QStringLiteral("e1"), clock.now().addDays(1),
                                                         QStringLiteral("Ann"), 30, QStringLiteral("Check-up")));
            QCOMPARE(clock.pendingCount(), 1);
        }
        QCOMPARE(clock.pendingCount(), 0);
    }

    // A desktop session without org.freedesktop.Notifications: the reminder is
    // set, and when it fires it goes to the window.
    void reminderWithoutNotificationServiceOnTheBus()
    {
        PrivateDBus bus;
        QVERIFY2(bus.error().isEmpty(), qPrintable(bus.error()));
        DbusDesktopNotifier notifier(bus.connect(QStringLiteral("client")));
        ManualClock clock(local(QDate(2026, 3, 10), QTime(8, 0)));
        NotificationService service(notifier, clock);
        QSignalSpy notShown(&service, &NotificationService::reminderNotShown);
        WarningLog log;

        runTask(service.scheduleAppointmentReminder(QStringLiteral("e1"), local(QDate(2026, 3, 10), QTime(9, 0)),
                                                    QStringLiteral("Ann"), 15, QStringLiteral("Check-up")));
        QCOMPARE(clock.pendingCount(), 1);
        // 15 minutes before the 09:00 start.
        clock.advanceTo(local(QDate(2026, 3, 10), QTime(8, 45)));
        QTRY_COMPARE(notShown.count(), 1);
        QCOMPARE(notShown.first(), QVariantList({QStringLiteral("Check-up"),
                                                 QStringLiteral("Appointment with Ann in 15min")}));
        // Both the save and the firing met the missing service, yet only one line is logged.
        QCOMPARE(log.lines.size(), 1);
        QVERIFY2(log.lines.first().startsWith(
                     QStringLiteral("Reminders show in the application's window: Desktop notifications are not available: ")),
                 qPrintable(log.lines.first()));
    }

    void notificationsOnTheBus()
    {
        PrivateDBus bus;
        QVERIFY2(bus.error().isEmpty(), qPrintable(bus.error()));
        DbusDesktopNotifier notifier(bus.connect(QStringLiteral("client")));
        ManualClock clock(local(QDate(2026, 3, 10), QTime(8, 0)));
        NotificationService service(notifier, clock);

        // No server yet: the set-up fails, and the next call sets up again.
        const QString error = notificationErrorOf(
            service.showNewMessageNotification(QStringLiteral("c1"), QStringLiteral("Ann"), QStringLiteral("Hi")));
        QVERIFY2(error.startsWith(QStringLiteral("Desktop notifications are not available: ")), qPrintable(error));
        // The server comes up only after the failed call, so that notice is not among its records
        // and the recorded calls start with the next one.
        RecordingNotificationServer server(bus.connect(QStringLiteral("server")));
        QVERIFY(server.isRegistered());

        // An empty message text is replaced by a general sentence, which the body check on this
        // call expects.
        runTask(service.showNewMessageNotification(QStringLiteral("c1"), QStringLiteral("<b>Ann</b> & Co"),
                                                   QString()));
        runTask(service.scheduleAppointmentReminder(QStringLiteral("c1"), local(QDate(2026, 3, 10), QTime(9, 0)),
                                                    QStringLiteral("Ann"), 30, QStringLiteral("<i>Check-up</i>")));
        runTask(service.scheduleInvoiceDueReminder(QStringLiteral("c1"), QStringLiteral("INV-7"),
                                                   QStringLiteral("Ann"), QDate(2026, 3, 11)));
        // One step passes both moments: the entry's 08:30 and, for an invoice due on the 11th,
        // 09:00 today. They fire in order of time, which fixes their places in the recorded list.
        clock.advanceTo(local(QDate(2026, 3, 10), QTime(9, 0)));
        // Waits for both reminders to reach the server before the second message is sent;
        // otherwise that message could overtake them and shift the indexes below.
        QTRY_COMPARE(server.calls().size(), 3);
        runTask(service.showNewMessageNotification(QStringLiteral("c1"), QStringLiteral("Ann"),
                                                   QStringLiteral("Second")));

        const auto &calls = server.calls();
        QCOMPARE(calls.size(), 4);
        for (const auto &call : calls)
            QCOMPARE(call.appName, QStringLiteral("Vormeld AI"));
        QCOMPARE(calls[0].summary, QStringLiteral("New message from <b>Ann</b> & Co")); // as plain text
        QCOMPARE(calls[0].body, QStringLiteral("You have a new message"));
        QCOMPARE(calls[1].summary, QStringLiteral("<i>Check-up</i>"));
        QCOMPARE(calls[1].body, QStringLiteral("Appointment with Ann in 30min"));
        QCOMPARE(calls[2].summary, QStringLiteral("Invoice due tomorrow"));
        QCOMPARE(calls[2].body, QStringLiteral("INV-7 for Ann is due tomorrow"));
        // One record id, three notification ids: only the second message replaces.
        QCOMPARE(calls[1].replacesId, 0u);
        QCOMPARE(calls[2].replacesId, 0u);
        // The id the server returned for the first message is remembered for that conversation and
        // sent with the next one, so a new message takes the place of the old instead of piling
        // up.
        QCOMPARE(calls[3].replacesId, calls[0].returnedId);
        QCOMPARE(calls[3].body, QStringLiteral("Second"));
    }
};

VORMELD_TEST_GUILESS_MAIN(TestNotificationService)
#include "tst_notification_service.moc"
