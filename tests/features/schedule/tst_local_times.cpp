// Local times made from a date and a wall-clock time, in zones whose clocks
// skip or repeat a stretch (at midnight, at 2 AM, by half an hour) and in one
// that never changes: every place that makes such a time gives a valid moment
// whose UTC text is the right one, and the wall time a user expects.

#include "data/repositories/appointment_repository.h"
#include "features/schedule/appointment_form_dialog.h"
#include "features/schedule/schedule_calendar.h"
#include "features/schedule/schedule_screen.h"
#include "features/schedule/schedule_share_sheet.h"
#include "features/social/social_post_form.h"
#include "platform/format/date_format.h"
#include "schedule_harness.h"
#include "ui/widgets/date_picker.h"
#include "ui/widgets/labeled_text_field.h"
#include "support/test_main.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimeEdit>
#include <QUrlQuery>

using namespace vormeld;
using namespace vormeld::test;

namespace {

// Turns the moment into local time first, since the month search hands over one parsed from a UTC
// text. Minutes are enough to compare, as the rows have no seconds.
QString wall(const QDateTime &moment)
{
    return moment.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// "gte" or "lt" filter value of a start_time column in a request target.
QString filterValue(const QByteArray &target, const QString &op)
{
    // The month search sends start_time twice, once for each bound, so the values are gone through
    // and picked by operator. The query is taken encoded and decoded once, when the values are
    // read.
    const QUrlQuery query(QUrl(QString::fromUtf8(target)).query(QUrl::FullyEncoded));
    for (const QString &value : query.allQueryItemValues(QStringLiteral("start_time"), QUrl::FullyDecoded)) {
        // The dot belongs to the match: "lt" must not pick up a value that starts with "lte.". For
        // "gte.2024-09-01T04:00:00.000Z" the first four characters are cut off and the timestamp
        // is left.
        if (value.startsWith(op + u'.'))
            return value.mid(op.size() + 1);
    }
    // A missing bound gives an empty text, which the caller's check then reports.
    return {};
}

} // namespace

// One table of zones and dates runs through eight ways of making a time, and they share the same
// final checks. The backend lives for the whole run while the apps are built anew, so the tests
// count requests of their own client and not the rows stored so far.
class TestLocalTimes : public QObject
{
    Q_OBJECT

    std::unique_ptr<BackendFixture> m_fixture;

private Q_SLOTS:
    void initTestCase() { m_fixture = std::make_unique<BackendFixture>(); }
    void cleanupTestCase() { m_fixture.reset(); }

    // placeholder
    void localTimesExistEverywhere_data()
    {
        // What the row's date and time mean depends on the entry point:
        //   helper    localDateTime(date, time)
        //   pick+     the day picked in the calendar, then "+"
        //   preset    "+" with the clock at date and time (the next full hour)
        //   pickers   the dialog's date and start pickers, then "Schedule"
        //   month     the month search of the date's month (its first bound)
        //   share     the share sheet's month row one month on from the date
        //   post      a post scheduled for date and time
        //   invoice   the reminder of an invoice due on the date
        QTest::addColumn<QByteArray>("zone");
        // Selects the branch in the test below; a name without a branch fails the row.
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        // Both texts are needed. In a repeated hour the wall time is the same for both passes, and
        // the UTC text alone tells which one was meant.
        QTest::addColumn<QString>("wallTime");
        QTest::addColumn<QString>("utc");

        const auto row = [](const char *name, const char *zone, const char *entry, QDate date, QTime time,
                            const char *wallTime, const char *utc) {
            QTest::newRow(name) << QByteArray(zone) << QString::fromLatin1(entry) << date << time
                                << QString::fromLatin1(wallTime) << QString::fromLatin1(utc);
        };

        // Santiago skips midnight into 8 Sep 2024 and shows 23:00-24:00 of 6 Apr 2024 twice.
        const char *cl = "America/Santiago";
        // Read with the offset before the change, 00:30 at UTC-4 is 04:30 UTC, which the clocks
        // then show as 01:30. A skipped time thus moves forward by the length of the gap.
        row("Santiago helper: skipped midnight", cl, "helper", {2024, 9, 8}, {0, 30}, "2024-09-08 01:30",
            "2024-09-08T04:30:00.000Z");
        // 23:30 comes twice, first at UTC-3 and then at UTC-4. The first pass is expected, so
        // 02:30 UTC and not 03:30.
        row("Santiago helper: repeated hour", cl, "helper", {2024, 4, 6}, {23, 30}, "2024-04-06 23:30",
            "2024-04-07T02:30:00.000Z");
        // The day begins at 01:00 because midnight does not exist, and the next full hour after
        // that is 02:00. The empty time is not used by this entry point.
        row("Santiago pick+", cl, "pick+", {2024, 9, 8}, {}, "2024-09-08 02:00", "2024-09-08T05:00:00.000Z");
        // Forty minutes after 23:20 the clocks jump from midnight to 01:00, so that is the next
        // full hour.
        row("Santiago preset", cl, "preset", {2024, 9, 7}, {23, 20}, "2024-09-08 01:00", "2024-09-08T04:00:00.000Z");
        row("Santiago pickers", cl, "pickers", {2024, 9, 8}, {0, 30}, "2024-09-08 01:30",
            "2024-09-08T04:30:00.000Z");
        row("Santiago month", cl, "month", {2024, 9, 1}, {}, "2024-09-01 00:00", "2024-09-01T04:00:00.000Z");
        row("Santiago share", cl, "share", {2024, 8, 20}, {}, "2024-09-01 00:00", "2024-09-01T04:00:00.000Z");
        row("Santiago post", cl, "post", {2024, 9, 8}, {0, 30}, "2024-09-08 01:30", "2024-09-08T04:30:00.000Z");
        // The reminder falls at 09:00 on the day before the due date, here the day of the change.
        // At the new UTC-3 this is 12:00 UTC.
        row("Santiago invoice", cl, "invoice", {2024, 9, 9}, {}, "2024-09-08 09:00", "2024-09-08T12:00:00.000Z");

        // New York skips 02:00-03:00 on 10 Mar 2024 and repeats 01:00-02:00 on 3 Nov 2024.
        const char *ny = "America/New_York";
        row("New York helper: skipped hour", ny, "helper", {2024, 3, 10}, {2, 30}, "2024-03-10 03:30",
            "2024-03-10T07:30:00.000Z");
        // The first 01:30 is still on daylight time, UTC-4, which makes 05:30 UTC; the second
        // would be 06:30.
        row("New York helper: repeated hour", ny, "helper", {2024, 11, 3}, {1, 30}, "2024-11-03 01:30",
            "2024-11-03T05:30:00.000Z");
        row("New York pick+", ny, "pick+", {2024, 11, 3}, {}, "2024-11-03 01:00", "2024-11-03T05:00:00.000Z");
        // The full hour after 01:20 would be 02:00, which is skipped that night, so the entry
        // starts at 03:00.
        row("New York preset", ny, "preset", {2024, 3, 10}, {1, 20}, "2024-03-10 03:00", "2024-03-10T07:00:00.000Z");
        row("New York pickers", ny, "pickers", {2024, 3, 10}, {2, 30}, "2024-03-10 03:30",
            "2024-03-10T07:30:00.000Z");
        row("New York month", ny, "month", {2024, 11, 1}, {}, "2024-11-01 00:00", "2024-11-01T04:00:00.000Z");
        row("New York share", ny, "share", {2024, 10, 20}, {}, "2024-11-01 00:00", "2024-11-01T04:00:00.000Z");
        row("New York post", ny, "post", {2024, 3, 10}, {2, 30}, "2024-03-10 03:30", "2024-03-10T07:30:00.000Z");
        row("New York invoice", ny, "invoice", {2024, 3, 11}, {}, "2024-03-10 09:00", "2024-03-10T13:00:00.000Z");

        // Berlin skips 02:00-03:00 on 30 Mar 2025 and repeats it on 26 Oct 2025.
        const char *de = "Europe/Berlin";
        row("Berlin helper: skipped hour", de, "helper", {2025, 3, 30}, {2, 30}, "2025-03-30 03:30",
            "2025-03-30T01:30:00.000Z");
        row("Berlin helper: repeated hour", de, "helper", {2025, 10, 26}, {2, 30}, "2025-10-26 02:30",
            "2025-10-26T00:30:00.000Z");
        // 01:00 comes before the repeated hour and is still at UTC+2, so the UTC text falls on the
        // day before.
        row("Berlin pick+", de, "pick+", {2025, 10, 26}, {}, "2025-10-26 01:00", "2025-10-25T23:00:00.000Z");
        row("Berlin preset", de, "preset", {2025, 3, 30}, {1, 10}, "2025-03-30 03:00", "2025-03-30T01:00:00.000Z");
        row("Berlin pickers", de, "pickers", {2025, 10, 26}, {2, 30}, "2025-10-26 02:30",
            "2025-10-26T00:30:00.000Z");
        row("Berlin month", de, "month", {2025, 3, 1}, {}, "2025-03-01 00:00", "2025-02-28T23:00:00.000Z");
        // One month on from March the offset has changed: 1 April begins at 22:00 UTC, while 1
        // March in the row above begins at 23:00.
        row("Berlin share", de, "share", {2025, 3, 20}, {}, "2025-04-01 00:00", "2025-03-31T22:00:00.000Z");
        row("Berlin post", de, "post", {2025, 3, 30}, {2, 30}, "2025-03-30 03:30", "2025-03-30T01:30:00.000Z");
        row("Berlin invoice", de, "invoice", {2025, 3, 31}, {}, "2025-03-30 09:00", "2025-03-30T07:00:00.000Z");

        // Lord Howe moves by half an hour: it skips 02:00-02:30 on 6 Oct 2024
        // and repeats 01:30-02:00 on 7 Apr 2024.
        const char *lh = "Australia/Lord_Howe";
        // The gap is 30 minutes long, so 02:15 moves to 02:45 and not to 03:15. Code that adds a
        // fixed hour would fail here.
        row("Lord Howe helper: skipped half hour", lh, "helper", {2024, 10, 6}, {2, 15}, "2024-10-06 02:45",
            "2024-10-05T15:45:00.000Z");
        row("Lord Howe helper: repeated half hour", lh, "helper", {2024, 4, 7}, {1, 45}, "2024-04-07 01:45",
            "2024-04-06T14:45:00.000Z");
        row("Lord Howe pick+", lh, "pick+", {2024, 10, 6}, {}, "2024-10-06 01:00", "2024-10-05T14:30:00.000Z");
        // The next full hour, 02:00, falls at the start of the gap and becomes 02:30. The result
        // is a valid moment even though it is no full hour on the wall.
        row("Lord Howe preset", lh, "preset", {2024, 10, 6}, {1, 20}, "2024-10-06 02:30",
            "2024-10-05T15:30:00.000Z");
        row("Lord Howe pickers", lh, "pickers", {2024, 10, 6}, {2, 15}, "2024-10-06 02:45",
            "2024-10-05T15:45:00.000Z");
        row("Lord Howe month", lh, "month", {2024, 10, 1}, {}, "2024-10-01 00:00", "2024-09-30T13:30:00.000Z");
        row("Lord Howe share", lh, "share", {2024, 9, 20}, {}, "2024-10-01 00:00", "2024-09-30T13:30:00.000Z");
        row("Lord Howe post", lh, "post", {2024, 4, 7}, {1, 45}, "2024-04-07 01:45", "2024-04-06T14:45:00.000Z");
        row("Lord Howe invoice", lh, "invoice", {2024, 10, 7}, {}, "2024-10-06 09:00", "2024-10-05T22:00:00.000Z");

        // Kolkata keeps +05:30 all year.
        const char *in = "Asia/Kolkata";
        // The control group: on dates when other zones change their clocks, the wall time here has
        // to come out as entered.
        row("Kolkata helper", in, "helper", {2024, 3, 10}, {2, 30}, "2024-03-10 02:30", "2024-03-09T21:00:00.000Z");
        row("Kolkata pick+", in, "pick+", {2024, 3, 10}, {}, "2024-03-10 01:00", "2024-03-09T19:30:00.000Z");
        row("Kolkata preset", in, "preset", {2024, 3, 10}, {1, 20}, "2024-03-10 02:00", "2024-03-09T20:30:00.000Z");
        row("Kolkata pickers", in, "pickers", {2024, 3, 10}, {2, 30}, "2024-03-10 02:30",
            "2024-03-09T21:00:00.000Z");
        row("Kolkata month", in, "month", {2024, 3, 1}, {}, "2024-03-01 00:00", "2024-02-29T18:30:00.000Z");
        row("Kolkata share", in, "share", {2024, 2, 20}, {}, "2024-03-01 00:00", "2024-02-29T18:30:00.000Z");
        row("Kolkata post", in, "post", {2025, 3, 30}, {2, 30}, "2025-03-30 02:30", "2025-03-29T21:00:00.000Z");
        row("Kolkata invoice", in, "invoice", {2024, 3, 11}, {}, "2024-03-10 09:00", "2024-03-10T03:30:00.000Z");
    }
    void localTimesExistEverywhere()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, entry);
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        QFETCH(QString, wallTime);
        QFETCH(QString, utc);
        // Comes before the first local time is made, as localDateTime() and the dialogs read the
        // zone in force at that point.
        useTimeZone(zone.constData());

        // Days ahead of the moment under test, so every picker offers it.
        const QDateTime before = localDateTime(date.addDays(-3), QTime(12, 0));
        QDateTime made;
        if (entry == u"helper") {
            // The plain conversion, without a dialog around it. If this branch fails along with
            // others for a zone, the cause is likely in the conversion they share.
            made = localDateTime(date, time);
        } else if (entry == u"pick+") {
            ScheduleApp app(*m_fixture, before);
            auto *screen = new ScheduleScreen(app.container, &app.window);
            screen->show();
            // Sends the calendar's signal in place of a click on a day, then opens the dialog
            // through the real button, so the picked day passes through the screen.
            emit screen->calendar()->dayPicked(date);
            screen->findChild<QPushButton *>("addButton")->click();
            auto *dialog = screen->findChild<AppointmentFormDialog *>();
            QVERIFY(dialog);
            made = dialog->startTime();
            // The hour is counted in elapsed seconds and compared in UTC, so it also holds next to
            // a change of the clocks.
            QCOMPARE(toIsoUtc(dialog->endTime()), toIsoUtc(made.addSecs(3600)));
        } else if (entry == u"preset") {
            // Here the clock itself stands at the moment under test, as the first start is worked
            // out from it.
            ScheduleApp app(*m_fixture, localDateTime(date, time));
            AppointmentFormDialog dialog(app.container, std::nullopt, std::nullopt, &app.window);
            made = dialog.startTime();
            QVERIFY(dialog.endTime().isValid());
        } else if (entry == u"pickers") {
            ScheduleApp app(*m_fixture, before);
            QPointer dialog = new AppointmentFormDialog(app.container, std::nullopt, std::nullopt, &app.window);
            dialog->show();
            // The date goes first, so that the time is then applied to the day whose clocks
            // change. In the other order the time would be set on a day three days earlier.
            dialog->applyDate(date);
            dialog->applyStartTime(time);
            made = dialog->startTime();
            const QDateTime end = dialog->endTime();
            QVERIFY(end > made);
            // What "Schedule" sends is that moment, never an empty text.
            dialog->findChild<LabeledTextField *>("nameField")->lineEdit()->setText(QStringLiteral("Ann"));
            dialog->findChild<LabeledTextField *>("titleField")->lineEdit()->setText(QStringLiteral("Check-up"));
            dialog->findChild<QPushButton *>("saveButton")->click();
            // The pointer is tested first, as the dialog may be gone by the time the wait looks
            // again.
            QTRY_VERIFY(!dialog || !dialog->isVisible());
            const QList<ProxiedRequest> posts = app.client.requests("POST", "appointments");
            QCOMPARE(posts.size(), 1);
            const Row body = bodyOf(posts.first());
            // The text sent is checked as well as the dialog's value, since a time could still be
            // lost on its way into the request.
            QCOMPARE(body.value("start_time").toString(), utc);
            QCOMPARE(body.value("end_time").toString(), toIsoUtc(end));
            QCOMPARE(app.barText(), QStringLiteral("Saved!"));
            delete dialog;
        } else if (entry == u"month") {
            ScheduleApp app(*m_fixture, before);
            const AppointmentRepository repository(*app.client.client, app.clock);
            runTask(repository.fetchByTypeAndMonth(QStringLiteral("appointment"), date.month(), date.year()));
            const QList<ProxiedRequest> reads = app.client.requests("GET", "appointments");
            QCOMPARE(reads.size(), 1);
            const QString first = filterValue(reads.first().target, QStringLiteral("gte"));
            const QString next = filterValue(reads.first().target, QStringLiteral("lt"));
            // The upper bound is the first moment of the following month and is left out of the
            // range by "lt", so neighbouring months meet without a gap or an overlap.
            QCOMPARE(next, toIsoUtc(localDateTime(date.addMonths(1), QTime(0, 0))));
            const std::optional<QDateTime> parsed = parseIsoDateTime(first);
            QVERIFY2(parsed, qPrintable(first));
            made = *parsed;
        } else if (entry == u"share") {
            // Starts at noon on the date, well inside its month, so that one step forward lands on
            // the month under test.
            ScheduleApp app(*m_fixture, localDateTime(date, QTime(12, 0)));
            auto *sheet = new ScheduleShareSheet(app.container, std::nullopt, &app.window);
            sheet->show();
            sheet->showNextMonth();
            made = sheet->selectedMonth();
            QCOMPARE(sheet->findChild<QLabel *>("monthLabel")->text(), formatDateTime(made, u"MMMM yyyy"));
        } else if (entry == u"post") {
            ScheduleApp app(*m_fixture, before);
            auto *form = new SocialPostForm(app.container, &app.window, &app.window);
            form->show();
            // The coroutine runs up to its first dialog and waits there. The task is kept, and the
            // test answers the date picker and then the time picker before it awaits the end.
            QCoro::Task<> picking = form->pickDateTime();
            DatePicker *datePicker = nullptr;
            QTRY_VERIFY((datePicker = app.window.findChild<DatePicker *>()));
            datePicker->calendar()->setSelectedDate(date);
            datePicker->accept();
            QDialog *timePicker = nullptr;
            QTRY_VERIFY((timePicker = app.window.findChild<QDialog *>("timePicker")));
            timePicker->findChild<QTimeEdit *>("timeEdit")->setTime(time);
            timePicker->accept();
            // Lets the coroutine finish, so that the scheduled time is set before it is read. A
            // task can be moved but not copied.
            runTask(std::move(picking));
            QVERIFY(form->scheduledTime());
            made = *form->scheduledTime();
        } else if (entry == u"invoice") {
            // Needs no app: the service is given a clock and a notifier directly. It is declared
            // after both and so destroyed before them.
            ManualClock clock(before);
            InMemoryDesktopNotifier notifier;
            NotificationService service(notifier, clock);
            runTask(service.scheduleInvoiceDueReminder(QStringLiteral("i1"), QStringLiteral("INV-1"),
                                                       QStringLiteral("Ann"), date));
            // The due moment is read before the clock moves. Advancing to exactly that moment has
            // to be enough to show the reminder.
            made = clock.nextDue();
            clock.advanceTo(made);
            QCOMPARE(notifier.shown().size(), 1);
        } else {
            // Stops a misspelt entry name with a clear message instead of going on with an empty
            // time.
            QFAIL("unknown entry point");
        }

        QVERIFY(made.isValid());
        QCOMPARE(toIsoUtc(made), utc);
        QCOMPARE(wall(made), wallTime);
    }

    // A moment that cannot be made never becomes an empty timestamp: the write
    // is refused before anything is sent.
    void invalidMomentIsRefusedBeforeSending()
    {
        useTimeZone("Europe/Berlin");
        ScheduleApp app(*m_fixture, localDateTime(QDate(2025, 3, 28), QTime(12, 0)));
        AppointmentValues values;
        values.customerName = QStringLiteral("Ann");
        values.title = QStringLiteral("Check-up");
        // The start alone is invalid; the end and the other values are good, so the refusal can
        // have no other cause.
        values.start = QDateTime();
        values.end = localDateTime(QDate(2025, 3, 30), QTime(4, 0));
        values.entryType = QStringLiteral("appointment");
        const AppointmentRepository repository(*app.client.client, app.clock);
        try {
            runTask(repository.createAppointment(values));
            // Reached when nothing was thrown, which fails the test at this point. Exceptions of
            // other types are not caught here.
            QFAIL("an entry without a start was written");
        } catch (const AppException &error) {
            QCOMPARE(error.text(), QStringLiteral("Exception: The date or time is not valid."));
        }
        // The error by itself would not show when the check was made. No POST proves that it came
        // before the request.
        QCOMPARE(app.client.requests("POST", "appointments").size(), 0);
    }
};

VORMELD_TEST_MAIN(TestLocalTimes)
#include "tst_local_times.moc"
