// The Schedule page against the local backend in New York time: the kinds as
// read from rows, entries placed on their local day, markers and cards, the
// empty-day texts, the delete question and the calendar's month after a change.

#include "features/schedule/appointment_form_dialog.h"
#include "features/schedule/schedule_calendar.h"
#include "features/schedule/schedule_screen.h"
#include "features/search/global_search.h"
#include "schedule_harness.h"
#include "ui/widgets/confirm_dialog.h"
#include "support/test_main.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>

using namespace vormeld;
using namespace vormeld::test;

namespace {

// The expected dates, clock texts and UTC prefix in these tests hold only in this zone. In March
// 2026 New York is on daylight time from the 8th, so local time is UTC minus four hours on kToday,
// 10 March.
VORMELD_TEST_TIME_ZONE("America/New_York");

// The screen is built from the app's container and is a child of the app's window, which owns it.
// `app` stands before `screen` because the initializer of `screen` uses it. Rows written through
// `app.store` reach the cards asynchronously, so tests wait with QTRY before they read a card.
struct Page
{
    ScheduleApp app;
    ScheduleScreen *screen;

    explicit Page(BackendFixture &f) : app(f), screen(new ScheduleScreen(app.container, &app.window))
    {
        screen->resize(app.window.size());
        screen->show();
    }

    // Searches afresh on each call. Fetch a card again after a change rather than keep a pointer
    // across it.
    QList<AppointmentCard *> cards() const { return screen->findChildren<AppointmentCard *>(); }
    // Emits the calendar's signal directly, so the screen reacts as to a picked day without a
    // mouse click. What the calendar widget itself does on input is tested with real keys further
    // down.
    void pick(QDate day) const { emit screen->calendar()->dayPicked(day); }
    QString emptyText() const { return screen->findChild<QLabel *>("emptyDayText")->text(); }
    // isVisibleTo asks whether the widget would show if the screen did, so the answer doesn't
    // depend on the window being on display.
    bool emptyShown() const { return screen->findChild<QWidget *>("emptyDay")->isVisibleTo(screen); }
};

} // namespace

class TestSchedulePage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Matching is exact and case-sensitive: "Event" is not "event". An unknown kind, or none at
    // all, falls back to appointment instead of failing.
    void kindsFromRows_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("kind");
        QTest::newRow("event") << QVariant("event") << int(EntryType::event);
        QTest::newRow("meeting") << QVariant("meeting") << int(EntryType::meeting);
        QTest::newRow("other") << QVariant("other") << int(EntryType::other);
        QTest::newRow("Event") << QVariant("Event") << int(EntryType::appointment);
        QTest::newRow("party") << QVariant("party") << int(EntryType::appointment);
        QTest::newRow("missing") << QVariant() << int(EntryType::appointment);
    }
    void kindsFromRows()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, kind);
        Row row;
        // An invalid QVariant stands for a row without the column, so the key is left out rather
        // than stored as null.
        if (stored.isValid())
            row.insert("entry_type", stored);
        QCOMPARE(int(EntryTypeExt::fromString(row.value("entry_type").toString())), kind);
    }

    // A row without status shows "Scheduled"; kind other shows its label; a
    // row without end ends an hour after its start.
    void cardTexts()
    {
        BackendFixture f;
        Page p(f);
        Row other = p.app.store(QString(), local(kToday, QTime(16, 0)), QStringLiteral("other"));
        // `store` is followed by an update that nulls the status and the end, so that the card has
        // to fill both in: a start at 16:00 gives an end of 5:00 PM.
        runTask(f.user().client->from("appointments")
                    .update({{"custom_label", "Choir"}, {"status", QVariant()}, {"end_time", QVariant()}})
                    .eq("id", other.value("id").toString())
                    .execute());
        QTRY_COMPARE(p.cards().size(), 1);
        // The card may first show the row as stored, before the update arrives. Once the new title
        // is there the other labels come from the updated row, so they are compared without
        // waiting.
        QTRY_COMPARE(p.cards().first()->findChild<QLabel *>("entryTitle")->text(), QStringLiteral("Choir"));
        AppointmentCard *card = p.cards().first();
        QCOMPARE(card->findChild<QLabel *>("kindBadge")->text(), QStringLiteral("Other"));
        QCOMPARE(card->findChild<QLabel *>("statusChip")->text(), QStringLiteral("Scheduled"));
        QCOMPARE(card->findChild<QLabel *>("startTime")->text(), QStringLiteral("4:00 PM"));
        QCOMPARE(card->findChild<QLabel *>("endTime")->text(), QStringLiteral("5:00 PM"));
    }

    // 23:30 in New York is the next day in UTC; it stays on its local day.
    void lateEntrySitsOnItsLocalDay()
    {
        BackendFixture f;
        Page p(f);
        const Row late = p.app.store(QStringLiteral("Late call"), local(kToday, QTime(23, 30)));
        // Makes sure the case is the intended one: 23:30 plus four hours is 03:30 UTC on 11 March.
        // If the stored date were still the 10th, the dot checks below would prove nothing.
        QVERIFY(late.value("start_time").toString().startsWith(QStringLiteral("2026-03-11T03:30")));
        QTRY_COMPARE(p.cards().size(), 1);
        QCOMPARE(p.screen->calendar()->dotsOn(kToday), 1);
        QCOMPARE(p.screen->calendar()->dotsOn(kToday.addDays(1)), 0);
        p.pick(kToday.addDays(1));
        QTRY_VERIFY(p.cards().isEmpty());
        QVERIFY(p.emptyShown());
        QCOMPARE(p.emptyText(), QStringLiteral("No appointments on Mar 11"));
    }

    // The starts run hourly from 9:00 to 14:00 on one day. The calendar caps its dots at kMaxDots
    // while the list below shows all six cards, beginning with the 9:00 entry.
    void sixEntriesFourDotsSixCards()
    {
        BackendFixture f;
        Page p(f);
        for (int i = 0; i < 6; ++i)
            p.app.store(QStringLiteral("Visit %1").arg(i), local(QDate(2026, 3, 12), QTime(9 + i, 0)));
        p.pick(QDate(2026, 3, 12));
        QTRY_COMPARE(p.cards().size(), 6);
        QCOMPARE(p.screen->calendar()->dotsOn(QDate(2026, 3, 12)), ScheduleCalendar::kMaxDots);
        QCOMPARE(p.cards().first()->findChild<QLabel *>("entryTitle")->text(), QStringLiteral("Visit 0"));
        // A start that does not read as a date and time has no day at all.
        QVERIFY(schedule::entriesByDay({Row{{"start_time", "soon"}}, Row{}}).isEmpty());
    }

    void emptyDayTexts()
    {
        BackendFixture f;
        Page p(f);
        QTRY_VERIFY(p.emptyShown());
        QCOMPARE(p.emptyText(), QStringLiteral("No appointments today"));
        // A picked day is held as its local midnight, which differs from the clock's present time.
        // The text must still say "today", so the comparison has to be by date and not by moment.
        p.pick(kToday); // today at 00:00
        QCOMPARE(p.emptyText(), QStringLiteral("No appointments today"));
        p.pick(QDate(2026, 4, 2));
        QCOMPARE(p.emptyText(), QStringLiteral("No appointments on Apr 2"));
        // The provider, not only the label, must carry the picked day, because other parts such as
        // the add dialog start from it.
        QCOMPARE(p.app.container.read(selectedDayProvider), local(QDate(2026, 4, 2), QTime(0, 0)));
    }

    // Deleting asks first, cancels the entry's reminder; a failure keeps the
    // question open with its buttons back and says why.
    void deleteQuestion()
    {
        BackendFixture f;
        Page p(f);
        const Row row = p.app.store(QStringLiteral("Survey"), local(kToday, QTime(18, 0)));
        const QString id = row.value("id").toString();
        // The reminder is scheduled by hand under the entry's id. The count of one before the
        // delete is what makes the zero at the end meaningful.
        runTask(p.app.container.read(notificationServiceProvider)
                    ->scheduleAppointmentReminder(id, local(kToday, QTime(18, 0)), "Ann", 30, "Survey"));
        QCOMPARE(p.app.reminders.pendingCount(), 1);
        QTRY_COMPARE(p.cards().size(), 1);

        // Only the DELETE on appointments gets a 500; nullopt leaves other requests to the
        // backend. The rule is set after the card has loaded, so it touches nothing but the
        // delete.
        p.app.client.proxy->answerIf = [](const ProxiedRequest &r) -> std::optional<QByteArray> {
            if (r.line() == "DELETE /rest/v1/appointments")
                return HoldingProxy::jsonReply(500, R"({"message":"database is locked"})");
            return std::nullopt;
        };
        p.cards().first()->findChild<QToolButton *>("deleteButton")->click();
        // QPointer turns null when the dialog is destroyed. The checks on a dialog that stays
        // open, and the later wait for it to go, both rely on that.
        QPointer<ConfirmDialog> dialog = p.screen->deleteDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLabel *>("title")->text(), QStringLiteral("Delete Appointment"));
        QCOMPARE(dialog->findChild<QLabel *>("text")->text(),
                 QStringLiteral("Delete \"Survey\" with Ann?\n\nThis cannot be undone."));
        dialog->confirmButton()->click();
        QTRY_VERIFY(p.app.barText().startsWith(QStringLiteral("Delete failed: ")));
        QVERIFY(p.app.barText().contains(QStringLiteral("database is locked")));
        QVERIFY(dialog && dialog->isVisible());
        QVERIFY(dialog->confirmButton()->isEnabled());
        QVERIFY(dialog->cancelButton()->isEnabled());
        // The reminder may be cancelled only once the row is really gone. Cancelling it first
        // would leave a kept entry without its reminder after a failure.
        QCOMPARE(p.app.reminders.pendingCount(), 1);

        // With the rule removed, the same open dialog is confirmed a second time, which shows that
        // its buttons work again after a failure.
        p.app.client.proxy->answerIf = {};
        dialog->confirmButton()->click();
        QTRY_VERIFY(!dialog);
        QTRY_VERIFY(p.cards().isEmpty());
        QVERIFY(p.app.rows().isEmpty());
        QCOMPARE(p.app.reminders.pendingCount(), 0);
    }

    // The arrows page freely; the next change brings back the selected month.
    void calendarReturnsToTheSelectedMonth()
    {
        BackendFixture f;
        Page p(f);
        QTRY_COMPARE(p.screen->calendar()->monthTitle(), QStringLiteral("March 2026"));
        p.screen->calendar()->findChild<QToolButton *>("nextMonth")->click();
        p.screen->calendar()->findChild<QToolButton *>("nextMonth")->click();
        QCOMPARE(p.screen->calendar()->monthTitle(), QStringLiteral("May 2026"));
        // The selected day is still 10 March, since paging alone doesn't move the selection. The
        // new row is the change that brings the title back from May to March.
        p.app.store(QStringLiteral("Survey"), local(kToday, QTime(18, 0)));
        QTRY_COMPARE(p.cards().size(), 1);
        QCOMPARE(p.screen->calendar()->monthTitle(), QStringLiteral("March 2026"));

        // A selected day beyond the usual years still shows.
        p.pick(QDate(2031, 2, 3));
        // Picking a day must move both the selected date and the month on display, even years from
        // today.
        QCOMPARE(p.screen->calendar()->calendar()->selectedDate(), QDate(2031, 2, 3));
        QCOMPARE(p.screen->calendar()->monthTitle(), QStringLiteral("February 2031"));
    }

    // The arrow keys move the selected day and its entries come with it, as a
    // click shows them.
    void arrowKeysShowTheSelectedDaysEntries()
    {
        BackendFixture f;
        Page p(f);
        p.app.store(QStringLiteral("Survey"), local(kToday.addDays(1), QTime(9, 0)));
        QCalendarWidget *calendar = p.screen->calendar()->calendar();
        QTRY_COMPARE(calendar->selectedDate(), kToday);
        // The dot proves that the entry has loaded. Without this wait, zero cards could simply
        // mean that no rows had arrived yet.
        QTRY_COMPARE(p.screen->calendar()->dotsOn(kToday.addDays(1)), 1);
        QCOMPARE(p.cards().size(), 0);
        // QCalendarWidget handles day navigation in its inner table view, so the key events go
        // there and not to the calendar itself.
        auto *grid = calendar->findChild<QTableView *>();
        QVERIFY(grid);
        grid->setFocus();

        QTest::keyClick(grid, Qt::Key_Right);
        // The selection moves within the key event and is compared at once; the cards follow later
        // and need a wait.
        QCOMPARE(calendar->selectedDate(), kToday.addDays(1));
        QTRY_COMPARE(p.cards().size(), 1);
        QTest::keyClick(grid, Qt::Key_Left);
        QCOMPARE(calendar->selectedDate(), kToday);
        QTRY_COMPARE(p.cards().size(), 0);
    }

    // The search page is looked for under the app's window because it opens beside the schedule
    // screen, not inside it.
    void searchButtonOpensTheSearch()
    {
        BackendFixture f;
        Page p(f);
        p.screen->findChild<QToolButton *>("searchButton")->click();
        QTRY_VERIFY(p.app.window.findChild<GlobalSearchPage *>());
    }

    // The picked day is held as 00:00, but the form proposes 1:00 on that day. The dialog exists
    // as soon as the click returns, so no wait is needed.
    void addButtonOpensTheDialogOnTheSelectedDay()
    {
        BackendFixture f;
        Page p(f);
        p.pick(QDate(2026, 3, 20));
        p.screen->findChild<QPushButton *>("addButton")->click();
        auto *dialog = p.screen->findChild<AppointmentFormDialog *>();
        QVERIFY(dialog);
        QCOMPARE(dialog->startTime(), local(QDate(2026, 3, 20), QTime(1, 0)));
        delete dialog;
    }

    // A page left open overnight says "today" of the new day.
    void todayRollsOverAtMidnight()
    {
        BackendFixture f;
        Page p(f);
        QTRY_VERIFY(p.emptyShown());
        QCOMPARE(p.emptyText(), QStringLiteral("No appointments today"));
        p.app.clock.advanceTo(local(kToday, QTime(23, 59, 59)));
        QCOMPARE(p.emptyText(), QStringLiteral("No appointments today"));
        // The rollover changes what "today" means but not the selection, which stays on 10 March.
        // The text therefore switches to the date, and 11 March becomes "today" once it is picked.
        // Both are compared without waiting, so the label has to follow the clock within
        // advanceTo.
        p.app.clock.advanceTo(local(kToday.addDays(1), QTime(0, 0)));
        QCOMPARE(p.emptyText(), QStringLiteral("No appointments on Mar 10"));
        p.pick(kToday.addDays(1));
        QCOMPARE(p.emptyText(), QStringLiteral("No appointments today"));
    }
};

// The test class is declared in a source file, so its moc output has to be included below it for
// the signals and slots to link.
VORMELD_TEST_MAIN(TestSchedulePage)
#include "tst_schedule_page.moc"
