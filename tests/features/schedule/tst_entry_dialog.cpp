// The entry dialog against the local backend on a manual clock: its first
// times and the date and time fix-ups, the fields of each kind, the bodies a
// save sends, the reminder it leaves, a failed link write or reminder, the
// free-hour suggestions and "Send Confirmation".

#include "features/conversations/customer_picker.h"
#include "features/schedule/appointment_form_dialog.h"
#include "schedule_harness.h"
#include "ui/widgets/busy_button.h"
#include "ui/widgets/choice_chips.h"
#include "ui/widgets/date_picker.h"
#include "ui/widgets/error_box.h"
#include "ui/widgets/labeled_text_field.h"
#include "support/test_main.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

using namespace vormeld;
using namespace vormeld::test;

namespace {

// The UTC texts expected below rest on this zone. On 10 March 2026 New York is already on daylight
// time, UTC-4, so a start at 15:00 local is sent as 2026-03-10T19:00:00.000Z. Another zone would
// change the UTC texts but not the local ones.
VORMELD_TEST_TIME_ZONE("America/New_York");

// Drives one entry dialog as a user would: it finds widgets by object name, clicks them and reads
// back what they show. A failed QCOMPARE or QVERIFY in a helper returns from that helper alone by
// default, so the calling test goes on with its next line.
struct Dialog
{
    // The app must outlive this object. The tests declare the ScheduleApp first, so the dialog is
    // destroyed before the window that is its parent.
    ScheduleApp &app;
    // A QPointer turns null when the dialog is deleted elsewhere. sendConfirmation() deletes it
    // midway, and the delete in the destructor then acts on null and does nothing.
    QPointer<AppointmentFormDialog> dialog;

    // Without a row the dialog opens on a new entry, with one it edits that row. The day stands
    // for a pick in the calendar and moves the first start time.
    Dialog(ScheduleApp &a, std::optional<Row> existing = std::nullopt, std::optional<QDateTime> day = std::nullopt)
        : app(a), dialog(new AppointmentFormDialog(a.container, std::move(existing), std::move(day), &a.window))
    {
        dialog->show();
    }
    ~Dialog() { delete dialog; }

    // Gives null for a name the dialog does not have. edit() uses the result unchecked, so the
    // names passed in must match the dialog's object names.
    LabeledTextField *field(const char *name) const { return dialog->findChild<LabeledTextField *>(name); }
    QLineEdit *edit(const char *name) const { return field(name)->lineEdit(); }
    // isVisibleTo() asks whether the widget would show if the dialog did, so the answer does not
    // depend on the dialog being on screen. A name that matches no widget also counts as not
    // shown, so a misspelt one would let a negative check pass.
    bool shown(const char *name) const
    {
        auto *w = dialog->findChild<QWidget *>(name);
        return w && w->isVisibleTo(dialog);
    }
    QPlainTextEdit *notes() const { return dialog->findChild<QPlainTextEdit *>("notesField"); }
    QString title() const { return dialog->findChild<QLabel *>("dialogTitle")->text(); }
    QString error() const { return dialog->findChild<ErrorBox *>("errorBox")->text(); }
    void chooseKind(EntryType type) const
    {
        // The tiles share one object name, so the wanted one is told apart by its entryType
        // property, which holds the kind's name. Going through the click runs the same switch of
        // fields a user would set off.
        for (auto *tile : dialog->findChildren<QToolButton *>("typeTile"))
            if (tile->property("entryType") == EntryTypeExt::name(type))
                tile->click();
        // Catches the case where no tile matched: the loop then clicks nothing and the dialog
        // keeps its old kind.
        QCOMPARE(dialog->entryType(), type);
    }
    // Chips are looked up by value, not by text: 15 is a reminder lead in minutes, 240 a duration
    // in minutes, "Zoom" a platform.
    void chooseChip(const char *chips, const QVariant &value) const
    {
        QPushButton *chip = dialog->findChild<ChoiceChips *>(chips)->chip(value);
        // Returns before the click when no chip has the value, which would otherwise go through a
        // null pointer.
        QVERIFY(chip);
        chip->click();
    }
    // Saves and waits until the dialog closed or the save failed.
    void save() const
    {
        // Refused input leaves the dialog open and not saving, so the wait ends for that outcome
        // too. Tests that expect a finished save therefore wait for the dialog to hide afterwards,
        // which tells the two outcomes apart.
        dialog->findChild<QPushButton *>("saveButton")->click();
        // A finished save stays busy while the dialog closes.
        QTRY_VERIFY(!dialog->isSaving() || !dialog->isVisible());
    }
};

} // namespace

// Each test function builds its own backend and app, so stored rows, counted requests and pending
// reminders start from nothing and the order of the tests does not matter. Checks are made at both
// ends: on what the dialog shows and on the requests or rows that come out of a save.
class TestEntryDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // An invalid selectedDay stands for no pick, and firstTimes() turns it into nullopt before it
    // reaches the dialog. The start is the next full hour after the picked moment, or after the
    // clock when there is none.
    void firstTimes_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("selectedDay");
        QTest::addColumn<QDateTime>("start");
        QTest::newRow("no pick at 14:20: the next full hour")
            << local(kToday, QTime(14, 20)) << local(kToday, QTime(14, 20)) << local(kToday, QTime(15, 0));
        // A pick at midnight counts as a moment like another, so the next full hour is 01:00 on
        // that day; the clock's 14:20 plays no part.
        QTest::newRow("a picked day at 00:00") << local(kToday, QTime(14, 20)) << local(QDate(2026, 3, 19), QTime(0, 0))
                                               << local(QDate(2026, 3, 19), QTime(1, 0));
        // The hour after 23:10 is 00:00 on the following day, so the date has to move along with
        // the time.
        QTest::newRow("23:10 rolls over") << local(kToday, QTime(23, 10)) << QDateTime()
                                          << local(kToday.addDays(1), QTime(0, 0));
    }
    void firstTimes()
    {
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, selectedDay);
        QFETCH(QDateTime, start);
        BackendFixture f;
        ScheduleApp app(f, now);
        Dialog d(app, std::nullopt, selectedDay.isValid() ? std::optional(selectedDay) : std::nullopt);
        QCOMPARE(d.dialog->startTime(), start);
        // A new entry lasts one hour, also when it starts at midnight after the roll-over.
        QCOMPARE(d.dialog->endTime(), start.addSecs(3600));
        QCOMPARE(d.title(), QStringLiteral("New Entry"));
        QCOMPARE(d.dialog->findChild<QPushButton *>("saveButton")->text(), QStringLiteral("Schedule"));
        // The button shows the 12-hour form: 15:00 reads "3:00 PM" and 00:00 reads "12:00 AM".
        QCOMPARE(d.dialog->findChild<QPushButton *>("startButton")->text(), start.toString("h:mm AP"));
        // The reminder tests below save without touching these widgets and count on the defaults:
        // switched on, 30 minutes ahead.
        QVERIFY(d.dialog->findChild<QCheckBox *>("reminderSwitch")->isChecked());
        QCOMPARE(d.dialog->findChild<ChoiceChips *>("reminderChips")->currentValue().toInt(), 30);
    }

    // Picked dates and times keep the end after the start; an end before the
    // start is refused with a note.
    void dateAndTimeFixUps()
    {
        BackendFixture f;
        ScheduleApp app(f, local(kToday, QTime(9, 20)));
        Dialog d(app);
        // The clock stands at 09:20, so the entry opens at 10:00 to 11:00. The steps that follow
        // build on each other from here.
        QCOMPARE(d.dialog->startTime(), local(kToday, QTime(10, 0)));

        // 09:00 lies before the 10:00 start, so the call returns false and the end stays at 11:00
        // instead of being moved.
        QVERIFY(!d.dialog->applyEndTime(QTime(9, 0)));
        QCOMPARE(d.dialog->endTime(), local(kToday, QTime(11, 0)));
        QCOMPARE(app.barText(), QStringLiteral("End time must be after start time."));

        // The seconds are dropped, which makes 12:30:45 into 12:30. That start is past the old end
        // of 11:00, so the end is pushed to one hour after the new start, 13:30.
        d.dialog->applyStartTime(QTime(12, 30, 45));
        QCOMPARE(d.dialog->startTime(), local(kToday, QTime(12, 30)));
        QCOMPARE(d.dialog->endTime(), local(kToday, QTime(13, 30)));
        QCOMPARE(d.dialog->findChild<QPushButton *>("endButton")->text(), QStringLiteral("1:30 PM"));

        // An end after the start is taken as given and widens the entry to 12:30 to 16:15. The odd
        // length shows that the next change of date keeps the chosen end and does not fall back to
        // one hour.
        QVERIFY(d.dialog->applyEndTime(QTime(16, 15)));
        // Both times move to the new day and keep their hours and minutes.
        d.dialog->applyDate(QDate(2026, 4, 2));
        QCOMPARE(d.dialog->startTime(), local(QDate(2026, 4, 2), QTime(12, 30)));
        QCOMPARE(d.dialog->endTime(), local(QDate(2026, 4, 2), QTime(16, 15)));
        QCOMPARE(d.dialog->findChild<QPushButton *>("dateButton")->text(), QStringLiteral("Thu, Apr 2, 2026"));

        // The date picker spans a year back and two ahead, widened to the start.
        d.dialog->applyDate(QDate(2029, 1, 15));
        // The start now lies in 2029, beyond two years from the clock's 2026. Without the wider
        // range the calendar could not show the entry's own date.
        d.dialog->findChild<QPushButton *>("dateButton")->click();
        DatePicker *picker = nullptr;
        // The picker appears some time after the click, so the lookup is repeated until it finds
        // one. The inner brackets keep the assignment as the value that is tested.
        QTRY_VERIFY((picker = d.dialog->findChild<DatePicker *>()));
        QCOMPARE(picker->calendar()->minimumDate(), kToday.addDays(-365));
        // The upper bound is the start's date itself, not a day after it.
        QCOMPARE(picker->calendar()->maximumDate(), QDate(2029, 1, 15));
        picker->calendar()->setSelectedDate(QDate(2026, 5, 1));
        picker->accept();
        // The picked date reaches the dialog after accept() returns, hence the retry. The 12:30
        // from before survives both changes of date.
        QTRY_COMPARE(d.dialog->startTime(), local(QDate(2026, 5, 1), QTime(12, 30)));
    }

    // One dialog is taken through the four kinds in turn, so the test also shows what a switch
    // leaves behind: typed text stays in a field that is hidden, and errors from an earlier save
    // go away.
    void fieldsFollowTheKind()
    {
        BackendFixture f;
        ScheduleApp app(f);
        Dialog d(app);
        QVERIFY(d.shown("customerLink"));
        QVERIFY(d.shown("titleField"));
        QVERIFY(!d.shown("labelField"));
        QCOMPARE(d.field("nameField")->label(), QStringLiteral("Customer Name *"));
        // An empty appointment is refused on both fields at once, not on the first one found.
        d.save();
        QCOMPARE(d.field("nameField")->error(), QStringLiteral("Required"));
        QCOMPARE(d.field("titleField")->error(), QStringLiteral("Required"));

        // Typed now and read back after two changes of kind, the first of which hides the field.
        d.edit("titleField")->setText(QStringLiteral("Kickoff"));
        d.chooseKind(EntryType::other);
        QVERIFY(!d.shown("customerLink"));
        QVERIFY(!d.shown("titleField"));
        QVERIFY(d.shown("labelField"));
        QCOMPARE(d.field("nameField")->label(), QStringLiteral("Person / Group Name (optional)"));
        // The title is hidden and the name optional for this kind, so the label alone blocks the
        // save. The name's "Required" from the save before must be gone as well.
        d.save();
        QCOMPARE(d.field("labelField")->error(), QStringLiteral("Required"));
        QCOMPARE(d.field("nameField")->error(), QString());
        QVERIFY(d.dialog->isVisible());

        d.chooseKind(EntryType::event);
        QVERIFY(d.shown("locationField"));
        QVERIFY(d.shown("durationChips"));
        QCOMPARE(d.field("nameField")->label(), QStringLiteral("Organizer / Host Name"));
        // The text typed under the first kind is still there, although the field was hidden in
        // between.
        QCOMPARE(d.edit("titleField")->text(), QStringLiteral("Kickoff"));
        QStringList chips;
        for (QPushButton *chip : d.dialog->findChild<ChoiceChips *>("durationChips")->chips())
            chips << chip->text();
        QCOMPARE(chips, QStringList({"30m", "1h", "1h 30m", "2h", "3h", "4h"}));

        d.chooseKind(EntryType::meeting);
        QCOMPARE(d.field("nameField")->label(), QStringLiteral("Attendee / Contact Name"));
        // No platform is chosen yet, and the link field stays away until one that uses a link is
        // picked.
        QVERIFY(!d.shown("linkField"));
        d.chooseChip("platformChips", QStringLiteral("Zoom"));
        QVERIFY(d.shown("linkField"));
        d.edit("linkField")->setText(QStringLiteral("https://zoom.example/j/1"));
        // A phone call has no link, so the field hides but keeps its text. Going back to an online
        // platform would not cost the user the address.
        d.chooseChip("platformChips", QStringLiteral("Phone Call"));
        QVERIFY(!d.shown("linkField"));
        QCOMPARE(d.edit("linkField")->text(), QStringLiteral("https://zoom.example/j/1"));
    }

    void editTitleFollowsTheKind()
    {
        BackendFixture f;
        ScheduleApp app(f);
        // The entry is stored without a title, as the kind "other" has none. The label is added to
        // the row in memory, because the dialog fills its fields from the row it is given.
        Row row = app.store(QString(), local(kToday, QTime(16, 0)), QStringLiteral("other"));
        row.insert(QStringLiteral("custom_label"), QStringLiteral("Choir"));
        Dialog d(app, row);
        QCOMPARE(d.title(), QStringLiteral("Edit Other"));
        QCOMPARE(d.edit("labelField")->text(), QStringLiteral("Choir"));
        QCOMPARE(d.dialog->findChild<QPushButton *>("saveButton")->text(), QStringLiteral("Save Changes"));
        // The heading names the kind chosen now, not the one the row was stored with.
        d.chooseKind(EntryType::event);
        QCOMPARE(d.title(), QStringLiteral("Edit Event"));
    }

    // A stored row without readable times opens on a new entry's times.
    void unreadableTimesOpenOnTheNextHour()
    {
        BackendFixture f;
        ScheduleApp app(f);
        Row row = app.store(QStringLiteral("Odd"), local(kToday, QTime(8, 0)));
        // One missing time is enough to set both aside: the row's start at 08:00 is readable, yet
        // the dialog opens at 15:00 to 16:00.
        row.remove(QStringLiteral("end_time"));
        Dialog d(app, row);
        QCOMPARE(d.dialog->startTime(), local(kToday, QTime(15, 0)));
        QCOMPARE(d.dialog->endTime(), local(kToday, QTime(16, 0)));
        // A text that is no date is treated just like a missing one.
        row.insert(QStringLiteral("end_time"), QStringLiteral("later"));
        Dialog e(app, row);
        QCOMPARE(e.dialog->startTime(), local(kToday, QTime(15, 0)));
    }

    // Loads the customers once, then narrows them while typing, links one and takes the link off
    // again.
    void customerSearch()
    {
        BackendFixture f;
        ScheduleApp app(f);
        // The names cover a match in the middle of a word (Joanne), a match in another case (ANNA)
        // and no match (Bob).
        for (const char *name : {"Joanne", "ANNA", "Bob"})
            runTask(f.user().client->from("customers").insert({{"user_id", f.user().id}, {"name", name}}).execute());
        Dialog d(app);
        d.dialog->findChild<QPushButton *>("linkCustomerButton")->click();
        auto *picker = d.dialog->findChild<CustomerPicker *>("customerPicker");
        QTRY_COMPARE(picker->customers().size(), 3);
        // Blanks alone do not narrow the list. The field is cleared afterwards, since "ann" would
        // otherwise be added behind them.
        QTest::keyClicks(picker->searchField(), QStringLiteral("   "));
        QCOMPARE(picker->customers().size(), 3);
        picker->searchField()->clear();
        QTest::keyClicks(picker->searchField(), QStringLiteral("ann"));
        QStringList names;
        for (const Row &c : picker->customers())
            names << c.value("name").toString();
        // Sorted because the test is about which customers match, not about their order.
        names.sort();
        QCOMPARE(names, QStringList({"ANNA", "Joanne"}));
        // Sends the picker's signal directly in place of a click on a row. Which of the two
        // matches comes first is left open, so the badge is compared with the name field and not
        // with a fixed name.
        emit picker->customerPicked(picker->customers().first());
        QVERIFY(d.shown("linkedBadge"));
        QVERIFY(!d.shown("customerPicker"));
        QCOMPARE(d.dialog->findChild<QLabel *>("linkedText")->text(), QStringLiteral("Linked to: ") + d.edit("nameField")->text());
        // Unlinking drops the customer's id but leaves the name it filled in, so the user does not
        // have to type it again.
        d.dialog->findChild<QToolButton *>("unlinkButton")->click();
        QVERIFY(!d.dialog->linkedCustomerId());
        QVERIFY(!d.edit("nameField")->text().isEmpty());
    }

    // A new entry sends the columns of its kind only.
    void createSendsTheKindsColumns_data()
    {
        // The kind travels as an int and is cast back in the test. The extra columns are those
        // added to the nine that go out for each kind.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("extra");
        QTest::newRow("appointment") << int(EntryType::appointment) << QStringList();
        QTest::newRow("event") << int(EntryType::event) << QStringList({"duration_minutes", "expected_outcome", "location"});
        QTest::newRow("meeting") << int(EntryType::meeting) << QStringList({"meeting_link", "meeting_platform"});
        QTest::newRow("other") << int(EntryType::other) << QStringList({"custom_label"});
    }
    void createSendsTheKindsColumns()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, extra);
        BackendFixture f;
        ScheduleApp app(f);
        Dialog d(app);
        const auto type = EntryType(kind);
        d.chooseKind(type);
        // The text fields are filled for each kind, also those the kind hides. A value from a
        // hidden field that found its way into the body would show up as an extra key. The blanks
        // around the name must be trimmed.
        d.edit("nameField")->setText(QStringLiteral("  Ann Lee "));
        d.edit("titleField")->setText(QStringLiteral("Survey"));
        d.edit("labelField")->setText(QStringLiteral("Choir"));
        d.edit("locationField")->setText(QStringLiteral("Hall"));
        d.dialog->findChild<QPlainTextEdit *>("outcomeField")->setPlainText(QStringLiteral("Fun"));
        if (type == EntryType::meeting)
            d.chooseChip("platformChips", QStringLiteral("Zoom"));
        d.edit("linkField")->setText(QStringLiteral("https://zoom.example/j/1"));
        // Notes of blanks alone count as empty: the description is sent as null, but its key is
        // still in the body.
        d.notes()->setPlainText(QStringLiteral("   "));
        d.save();
        QTRY_VERIFY(!d.dialog->isVisible());
        QCOMPARE(d.dialog->result(), int(QDialog::Accepted));
        QCOMPARE(app.barText(), QStringLiteral("Saved!"));

        const QList<ProxiedRequest> posts = app.client.requests("POST", "appointments");
        // One save sends one POST. A second one would mean a doubled entry.
        QCOMPARE(posts.size(), 1);
        const Row body = bodyOf(posts.first());
        QStringList keys{"conversation_id", "customer_name", "description", "end_time", "entry_type",
                         "start_time", "status", "title", "user_id"};
        keys += extra;
        // The extra columns are appended at the end, so the list is sorted to match the order of
        // body.keys().
        keys.sort();
        QCOMPARE(body.keys(), keys);
        QCOMPARE(body.value("customer_name").toString(), QStringLiteral("Ann Lee"));
        // "Survey" was typed in the title field in each case, yet the kind "other" must not send
        // it.
        QCOMPARE(body.value("title").toString(), type == EntryType::other ? QString() : QStringLiteral("Survey"));
        QVERIFY(body.value("description").isNull());
        QCOMPARE(body.value("entry_type").toString(), EntryTypeExt::name(type));
        QCOMPARE(body.value("start_time").toString(), QStringLiteral("2026-03-10T19:00:00.000Z"));
        // No duration chip was clicked, so the 60 minutes are the dialog's own first value.
        if (type == EntryType::event)
            QCOMPARE(body.value("duration_minutes").toInt(), 60);
        if (type == EntryType::meeting)
            QCOMPARE(body.value("meeting_platform").toString(), QStringLiteral("Zoom"));
    }

    // An edit writes all six kind columns (those of other kinds null) and the
    // notes as shown, so emptied notes clear the stored ones.
    void updateRewritesEveryKindColumn()
    {
        BackendFixture f;
        ScheduleApp app(f);
        AppointmentValues values;
        values.customerName = QStringLiteral("Ann");
        values.title = QStringLiteral("Review");
        values.description = QStringLiteral("Bring slides");
        values.start = local(kToday, QTime(16, 0));
        values.end = local(kToday, QTime(17, 0));
        values.entryType = QStringLiteral("meeting");
        values.meetingPlatform = QStringLiteral("Zoom");
        values.meetingLink = QStringLiteral("https://zoom.example/j/9");
        // Stored through the repository so that the row carries the meeting columns with real
        // values. The nulls checked later then prove that they were cleared and not just empty
        // from the start.
        const Row row = runTask(app.repository().createAppointment(values));
        Dialog d(app, row);
        QCOMPARE(d.dialog->meetingPlatform(), QStringLiteral("Zoom"));
        d.chooseKind(EntryType::event);
        d.edit("locationField")->setText(QStringLiteral("Park"));
        // The duration is a column of its own and does not move the end: 240 minutes are stored
        // while the end stays at 17:00, which goes out as 21:00 UTC.
        d.chooseChip("durationChips", 240);
        d.notes()->clear();
        d.save();
        QTRY_VERIFY(!d.dialog->isVisible());

        const QList<ProxiedRequest> patches = app.client.requests("PATCH", "appointments");
        QCOMPARE(patches.size(), 1);
        const Row body = bodyOf(patches.first());
        // Presence is checked apart from the values, because value() gives an invalid variant for
        // a missing key and isNull() would then be true as well. A column left out of a PATCH
        // keeps its old content.
        for (const char *column : {"custom_label", "location", "duration_minutes", "expected_outcome",
                                   "meeting_platform", "meeting_link", "description"})
            QVERIFY2(body.contains(QLatin1String(column)), column);
        QVERIFY(body.value("meeting_platform").isNull());
        QVERIFY(body.value("meeting_link").isNull());
        QVERIFY(body.value("description").isNull());
        QCOMPARE(body.value("location").toString(), QStringLiteral("Park"));
        QCOMPARE(body.value("duration_minutes").toInt(), 240);
        QCOMPARE(body.value("end_time").toString(), QStringLiteral("2026-03-10T21:00:00.000Z"));
        // Reads the row back to confirm that the null in the request really emptied the stored
        // notes.
        const Row stored = app.rows().first();
        QVERIFY(stored.value("description").isNull());
        QCOMPARE(stored.value("entry_type").toString(), QStringLiteral("event"));
    }

    // Follows one entry through four dialogs. The reminder belongs to the entry, so a later save
    // has to replace or cancel it and must not add a second one.
    void remindersSetReplacedOrCancelled()
    {
        BackendFixture f;
        ScheduleApp app(f);
        Dialog d(app);
        d.edit("nameField")->setText(QStringLiteral("Ann"));
        d.edit("titleField")->setText(QStringLiteral("Boiler check"));
        d.save();
        QTRY_VERIFY(!d.dialog->isVisible());
        QCOMPARE(app.reminders.pendingCount(), 1);
        // The entry starts at 15:00 and the default lead is 30 minutes, which makes 14:30.
        QCOMPARE(app.reminders.nextDue(), local(kToday, QTime(14, 30)));
        const Row row = app.rows().first();

        Dialog edit(app, row);
        edit.chooseChip("reminderChips", 15);
        edit.save();
        QTRY_VERIFY(!edit.dialog->isVisible());
        // Still one reminder: the new one at 14:45 took the place of the one at 14:30.
        QCOMPARE(app.reminders.pendingCount(), 1);
        QCOMPARE(app.reminders.nextDue(), local(kToday, QTime(14, 45)));
        app.reminders.advanceTo(local(kToday, QTime(14, 45)));
        QTRY_COMPARE(app.notifier.shown().size(), 1);
        // The notification's id is built from the entry's id, which ties it to that entry.
        QCOMPARE(app.notifier.shown().first().id, QStringLiteral("appt_") + row.value("id").toString());
        QCOMPARE(app.notifier.shown().first().title, QStringLiteral("Boiler check"));
        QCOMPARE(app.notifier.shown().first().body, QStringLiteral("Appointment with Ann in 15min"));

        Dialog again(app, row);
        // The reminder clock already stands at 14:45, and an hour before today's 15:00 would be
        // 14:00, in the past. Moving the entry to the next day puts the new reminder ahead of the
        // clock again.
        again.dialog->applyDate(kToday.addDays(1));
        again.chooseChip("reminderChips", 60);
        again.save();
        QTRY_VERIFY(!again.dialog->isVisible());
        QCOMPARE(app.reminders.nextDue(), local(kToday.addDays(1), QTime(14, 0)));
        // Uses a freshly read row, since the last save moved the entry to another day and the
        // older copy still has the old one.
        Dialog off(app, app.rows().first());
        off.dialog->findChild<QCheckBox *>("reminderSwitch")->setChecked(false);
        QVERIFY(!off.shown("reminderChips"));
        // Saving with the switch off cancels the reminder left by the save before, so none is
        // pending.
        off.save();
        QTRY_VERIFY(!off.dialog->isVisible());
        QCOMPARE(app.reminders.pendingCount(), 0);
    }

    // Kind other has no title: its reminder carries its label.
    void otherEntryReminderCarriesItsLabel()
    {
        BackendFixture f;
        ScheduleApp app(f);
        Dialog d(app);
        d.chooseKind(EntryType::other);
        d.edit("labelField")->setText(QStringLiteral("Choir practice"));
        d.save();
        QTRY_VERIFY(!d.dialog->isVisible());
        // The default lead of 30 minutes before the 15:00 start makes the reminder due at 14:30.
        app.reminders.advanceTo(local(kToday, QTime(14, 30)));
        QTRY_COMPARE(app.notifier.shown().size(), 1);
        QCOMPARE(app.notifier.shown().first().title, QStringLiteral("Choir practice"));
    }

    // The entry is created first and its customer link is written by a PATCH of its own. When that
    // second write fails the entry already exists, so the dialog closes as saved and the link
    // stays empty.
    void failedLinkWriteStillSaves()
    {
        BackendFixture f;
        ScheduleApp app(f);
        runTask(f.user().client->from("customers").insert({{"user_id", f.user().id}, {"name", "Joanne"}}).execute());
        // Answers the PATCH with a failure and lets other requests through: nullopt means that the
        // proxy has no reply of its own.
        app.client.proxy->answerIf = [](const ProxiedRequest &r) -> std::optional<QByteArray> {
            if (r.line() == "PATCH /rest/v1/appointments")
                return HoldingProxy::jsonReply(500, R"({"message":"database is locked"})");
            return std::nullopt;
        };
        Dialog d(app);
        d.dialog->findChild<QPushButton *>("linkCustomerButton")->click();
        auto *picker = d.dialog->findChild<CustomerPicker *>("customerPicker");
        QTRY_COMPARE(picker->customers().size(), 1);
        emit picker->customerPicked(picker->customers().first());
        // Picking the customer filled in the name, so the title is the one required field still to
        // type.
        d.edit("titleField")->setText(QStringLiteral("Survey"));
        d.save();
        QTRY_VERIFY(!d.dialog->isVisible());
        QCOMPARE(app.barText(), QStringLiteral("Saved!"));
        // The failed write is tried once and not repeated.
        QCOMPARE(app.client.requests("PATCH", "appointments").size(), 1);
        QVERIFY(app.rows().first().value("customer_id").isNull());
    }

    // A customer linked while editing is written too, with the name it fills in.
    void editLinksTheChosenCustomer()
    {
        BackendFixture f;
        ScheduleApp app(f);
        // The inserted row is asked back because its id is compared with the stored link at the
        // end.
        const Row customer = runTask(
            f.user().client->from("customers").insert({{"user_id", f.user().id}, {"name", "Joanne"}}).select().single());
        Dialog d(app, app.store(QStringLiteral("Survey"), local(kToday, QTime(16, 0))));
        d.dialog->findChild<QPushButton *>("linkCustomerButton")->click();
        auto *picker = d.dialog->findChild<CustomerPicker *>("customerPicker");
        QTRY_COMPARE(picker->customers().size(), 1);
        emit picker->customerPicked(picker->customers().first());
        d.save();
        QTRY_VERIFY(!d.dialog->isVisible());
        const Row stored = app.rows().first();
        QCOMPARE(stored.value("customer_name").toString(), QStringLiteral("Joanne"));
        QCOMPARE(stored.value("customer_id").toString(), customer.value("id").toString());
    }

    // Without a notification service the reminder is set all the same: the
    // dialog closes with "Saved!" and shows no notifier's error, and the entry
    // is stored once.
    void missingNotifierStillSaves()
    {
        BackendFixture f;
        ScheduleApp app(f);
        app.notifier.setInitializeFailure(QStringLiteral("No notification service"));
        // The text must match exactly. Qt also fails the test when an expected message does not
        // come, so this line checks the warning as well as keeping it out of the output.
        QTest::ignoreMessage(QtWarningMsg, "Reminders show in the application's window: No notification service");
        Dialog d(app);
        d.edit("nameField")->setText(QStringLiteral("Ann"));
        d.edit("titleField")->setText(QStringLiteral("Survey"));
        d.save();
        // The dialog may already be deleted when the wait looks again, so the pointer is tested
        // before it is used.
        QTRY_VERIFY(!d.dialog || !d.dialog->isVisible());
        QCOMPARE(app.barText(), QStringLiteral("Saved!"));
        QCOMPARE(app.rows().size(), 1);
        QCOMPARE(app.client.requests("POST", "appointments").size(), 1);
        QCOMPARE(app.reminders.pendingCount(), 1);
    }

    // Three loads on one dialog: a good one, a failed one and a good one again. Each is awaited
    // directly and not started by the button, so the checks after it need no retry.
    void suggestions()
    {
        BackendFixture f;
        ScheduleApp app(f);
        // The picked day is weeks ahead, yet the suggestions lie on the clock's own day. The pick
        // does not steer the search.
        Dialog d(app, std::nullopt, local(QDate(2026, 4, 1), QTime(0, 0)));
        runTask(d.dialog->loadSuggestions());
        // The proposals start half an hour apart and last an hour, so they overlap: 15:20 to
        // 16:20, then 15:50 to 16:50.
        QCOMPARE(d.dialog->suggestions(),
                 QList<QDateTime>({local(kToday, QTime(15, 20)), local(kToday, QTime(15, 50)),
                                   local(kToday, QTime(16, 20))}));
        QCOMPARE(d.dialog->findChildren<QPushButton *>("slot").size(), 3);
        QCOMPARE(d.dialog->findChildren<QPushButton *>("slot").first()->findChild<QLabel *>("slotHours")->text(),
                 QStringLiteral("3:20 PM – 4:20 PM"));
        // Taking a proposal sets date, start and end together, which brings the entry back from 1
        // April to today, and closes the list.
        d.dialog->findChildren<QPushButton *>("slot").at(1)->click();
        QCOMPARE(d.dialog->startTime(), local(kToday, QTime(15, 50)));
        QCOMPARE(d.dialog->endTime(), local(kToday, QTime(16, 50)));
        QVERIFY(!d.dialog->suggestionsShown());
        QVERIFY(!d.shown("suggestions"));

        // A failed load says so and keeps the list; it is never "nothing free".
        app.client.proxy->answerIf = [](const ProxiedRequest &r) -> std::optional<QByteArray> {
            // The search for free hours reads the appointments, so failing this one request makes
            // the whole load fail.
            if (r.line() == "GET /rest/v1/appointments")
                return HoldingProxy::jsonReply(500, R"({"message":"database is locked"})");
            return std::nullopt;
        };
        runTask(d.dialog->loadSuggestions());
        QVERIFY(!d.dialog->suggestionsLoading());
        QVERIFY2(d.error().startsWith(QStringLiteral("Could not load suggestions: ")), qPrintable(d.error()));
        QVERIFY(d.error().contains(QStringLiteral("database is locked")));
        // The three proposals from the first load are still held, and no text claims that nothing
        // is free.
        QCOMPARE(d.dialog->suggestions().size(), 3);
        QVERIFY(!d.dialog->findChild<QLabel *>("noSlotsText"));
        QVERIFY(d.dialog->findChild<BusyButton *>("suggestButton")->isEnabled());

        // A later load that succeeds takes the old failure away.
        app.client.proxy->answerIf = {};
        runTask(d.dialog->loadSuggestions());
        QCOMPARE(d.error(), QString());
        QVERIFY(!d.shown("errorBox"));
        QCOMPARE(d.dialog->suggestions().size(), 3);
    }

    // A status of 0 stands for no handler at all, so the backend gives its own answer. The row
    // with 202 shows that a success status is not enough: an error in the reply still counts as a
    // failure.
    void sendConfirmation_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("200") << 200 << QByteArray("{}") << QStringLiteral("Confirmation email sent!");
        QTest::newRow("202 with error") << 202 << QByteArray(R"({"error":"Queue full"})")
                                        << QStringLiteral("Could not send email: Exception: Queue full");
        QTest::newRow("local backend") << 0 << QByteArray()
                                       << QStringLiteral("Could not send email: The local backend sends no e-mail");
    }
    void sendConfirmation()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        BackendFixture f;
        // The handler takes copies of status and reply, as it is called later, when the button on
        // the bar is pressed.
        if (status)
            f.backend().setFunctionHandler(QStringLiteral("send_appointment_confirmation"),
                                           [status, reply](const localbackend::FunctionCall &,
                                                           localbackend::FunctionContext &) {
                                               return localbackend::FunctionReply{status, reply};
                                           });
        ScheduleApp app(f);
        Dialog d(app);
        d.edit("nameField")->setText(QStringLiteral("Ann"));
        d.edit("titleField")->setText(QStringLiteral("Survey"));
        d.save();
        QTRY_VERIFY(!d.dialog->isVisible());
        // Read before the dialog is deleted; the request's body is compared with it at the end.
        const QString id = *d.dialog->entryId();
        delete d.dialog; // the confirmation outlives the dialog
        app.pressBarAction();
        QTRY_COMPARE(app.barText(), message);
        const auto calls = f.backend().functionCalls();
        // The call is recorded also when no handler was set, so this holds for the three rows
        // alike.
        QCOMPARE(calls.size(), 1);
        // Compared as text, which fixes the order of the keys and the absence of spaces too.
        // Replies go to the signed-in user's address.
        QCOMPARE(QString::fromUtf8(calls.first().body),
                 QStringLiteral(R"({"appointmentId":"%1","businessName":"Acme Repairs","replyTo":"%2"})")
                     .arg(id, f.user().email));
    }
};

VORMELD_TEST_MAIN(TestEntryDialog)
#include "tst_entry_dialog.moc"
