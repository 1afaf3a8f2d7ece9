// The customer form offscreen, against a recording server: what a new customer
// and an edit send, the "Required" check, the company switch, the extra-details
// section, the birthday picker's range, and the busy and failed states.
// Runs in a zone fourteen hours ahead of UTC, where a date sent through a UTC
// conversion would land on the day before.

#include "data/core_providers.h"
#include "features/customers/customer_form_dialog.h"
#include "platform/backend/wire_helpers.h"
#include "support/run_task.h"
#include "support/test_main.h"
#include "ui/widgets/busy_button.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/error_box.h"
#include "ui/widgets/labeled_text_field.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace vormeld;
using namespace vormeld::test;

namespace {

using Entries = QMap<QString, QString>; // column -> text typed into its field

// A missing key reads back as an invalid QVariant, which does not equal this value. Comparing with
// it therefore proves that the column was sent as null and not left out of the body.
const QVariant null = QVariant::fromValue(nullptr); // JSON null as a body reads back

// The order of the members matters. The container's overrides take pointers into f, so f has to be
// built first and destroyed after it. The window comes after the container, so the forms parented
// to it are gone before the container they were given.
struct FormHarness
{
    WireFixture f;
    ProviderContainer container;
    QWidget window;

    FormHarness() : container({override(backendClientProvider, f.client.get()), override(clockProvider, static_cast<Clock *>(&f.clock))})
    {
        f.signIn();
        // Drops whatever signing in may have sent, so that the tests can count requests from zero.
        f.server.clearRequests();
        // The default answer is a plain success. A test that needs another one calls route again
        // before it saves, as busyThenFailedThenSaved does.
        f.route([](const RecordedRequest &) { return CannedReply::json(200, R"({"id":"c-1"})"); });
        window.resize(800, 900);
        window.show();
    }

    // Opens the form over the window and returns it (the newest one).
    CustomerFormDialog *open(std::optional<Row> existing,
                             ExtraDetailsOpenWhen openWhen = ExtraDetailsOpenWhen::AnyDetail)
    {
        // Holds three states: empty while the form is up, false once it closed without saving,
        // true once it saved. It is shared because the coroutine writes it later, and growing the
        // vector must not move the object it writes to.
        auto result = std::make_shared<std::optional<bool>>();
        m_results.push_back(result);
        // The task is stored and not awaited, because open has to return while the form is still
        // on screen for the test to drive it.
        m_tasks.push_back(std::make_unique<QCoro::Task<>>(
            record(showCustomerForm(&window, container, std::move(existing), openWhen), result)));
        // Relies on showCustomerForm having created the dialog before it first suspends. Children
        // are listed in the order they were added, so with two forms open the last is the one just
        // made.
        return window.findChildren<CustomerFormDialog *>().last();
    }

    // Whether the newest form saved, once it has closed.
    std::optional<bool> saved() const { return *m_results.back(); }

    // Both parameters are taken by value so that they live in the coroutine's own frame.
    // References would dangle, since open returns long before the form closes.
    static QCoro::Task<> record(QCoro::Task<bool> task, std::shared_ptr<std::optional<bool>> result)
    {
        *result = co_await std::move(task);
    }

    const QList<RecordedRequest> &requests() const { return f.server.requests(); }

private:
    // Grows in step with m_tasks, one entry for each call of open. saved() reads the last entry,
    // so it must not be called before a form has been opened.
    std::vector<std::shared_ptr<std::optional<bool>>> m_results;
    std::vector<std::unique_ptr<QCoro::Task<>>> m_tasks;
};

// Replaces the whole text of the fields named and leaves the others as they are, so an edit keeps
// its stored values there. The text is set directly, without key events; theKeyboardAlone sends
// real keys instead. The notes need their own branch because they sit in a multi-line editor.
void type(CustomerFormDialog *form, const Entries &entries)
{
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        if (it.key() == "notes")
            form->findChild<QPlainTextEdit *>("notes")->setPlainText(it.value());
        else
            form->findChild<LabeledTextField *>(it.key())->lineEdit()->setText(it.value());
    }
}

// Looks the button up by object name and as a QPushButton. The button that clears the birthday is
// a QToolButton, so the tests find that one directly.
QPushButton *button(CustomerFormDialog *form, const char *name) { return form->findChild<QPushButton *>(name); }

const QString id = QStringLiteral("c0000000-0000-4000-8000-000000000001");

// Values in more replace the defaults, since inserting one map into another overwrites equal keys:
// stored({{"is_company", true}}) is the same customer as a company. The defaults hold no extra
// detail, so a test adds just the one it is about.
Row stored(const QVariantMap &more = {})
{
    Row row{{"id", id}, {"user_id", "user-1"}, {"name", "Ann"}, {"email", "ann@x.com"}, {"phone", "555"},
            {"notes", "n"}, {"is_company", false}};
    row.insert(more);
    return row;
}

} // namespace

class TestCustomerForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // What the save sends for the entries typed, new or edited.
    void savedPayload_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<bool>("company");
        QTest::addColumn<QVariantMap>("body"); // updated_at is checked apart

        // What a new customer sends when nothing optional is filled in. Blank e-mail, phone and
        // notes go as null, not as empty text, while a blank extra detail is left out altogether:
        // the city typed as three spaces has no key here.
        const QVariantMap base{{"user_id", "user-1"}, {"name", "Ann"}, {"email", null}, {"phone", null},
                               {"notes", null},       {"is_company", false}, {"company_id", null}};
        QTest::newRow("new, every optional field blank")
            << false << Entries{{"name", "  Ann "}, {"email", "  "}, {"notes", " \n "}, {"city", "   "}} << false << base;

        QVariantMap detailed = base;
        // Replaces the e-mail and company flag of the base and adds the three details typed; phone
        // and notes stay null. Trimming touches the ends alone: "vip, roof " becomes "vip, roof",
        // with the space after the comma kept.
        detailed.insert({{"email", "ann@x.com"}, {"is_company", true}, {"city", "Gent"}, {"tags", "vip, roof"},
                         {"website", "ann.example"}});
        QTest::newRow("new company, trimmed details")
            << false
            << Entries{{"name", "Ann"}, {"email", " ann@x.com "}, {"city", " Gent"}, {"tags", "vip, roof "},
                       {"website", "ann.example"}}
            << true << detailed;

        // Unlike a new customer, an edit also sends its blank extra details, as null. Leaving them
        // out would keep the old value in the row, so the stored website "old.example" could never
        // be erased. The user and company ids are not part of an edit.
        const QVariantMap cleared{{"name", "Ann"},           {"is_company", false},   {"email", null},
                                  {"phone", null},           {"notes", null},         {"address_line1", null},
                                  {"address_line2", null},   {"city", null},          {"state_province", null},
                                  {"postal_code", null},     {"country", null},       {"website", null},
                                  {"secondary_email", null}, {"secondary_phone", null}, {"tags", null},
                                  {"source", null},          {"birthday", null}};
        QTest::newRow("edit, e-mail, phone, notes and website blanked")
            << true << Entries{{"email", " "}, {"phone", ""}, {"notes", ""}, {"website", "  "}} << false << cleared;

        QVariantMap kept = cleared;
        // E-mail, phone, notes and website are not typed in this row. They must come back from the
        // stored customer unchanged, next to the trimmed name and country.
        kept.insert({{"name", "Ann B"}, {"email", "ann@x.com"}, {"phone", "555"}, {"notes", "n"}, {"country", "BE"},
                     {"website", "old.example"}});
        QTest::newRow("edit, stored values written back")
            << true << Entries{{"name", " Ann B "}, {"country", "BE "}} << false << kept;
    }

    void savedPayload()
    {
        QFETCH(bool, edit);
        QFETCH(Entries, entries);
        QFETCH(bool, company);
        QFETCH(QVariantMap, body);
        FormHarness h;
        CustomerFormDialog *form = h.open(edit ? std::optional<Row>(stored({{"website", "old.example"}})) : std::nullopt);
        form->findChild<QCheckBox *>("companySwitch")->setChecked(company);
        type(form, entries);
        button(form, "saveButton")->click();
        // The click returns before the reply has arrived, so this runs the event loop until the
        // form has closed. Reading the result earlier would dereference an empty optional.
        QTRY_VERIFY(h.saved().has_value());
        QVERIFY(*h.saved());

        QCOMPARE(h.requests().size(), 1);
        const RecordedRequest &request = h.requests().first();
        QCOMPARE(request.method, edit ? QByteArray("PATCH") : QByteArray("POST"));
        QVariantMap sent = request.json();
        if (edit) {
            // Comparing the whole list shows that the update is narrowed to this one id and
            // carries no other parameter. The extra parentheses keep the macro from splitting the
            // braces at their commas.
            QCOMPARE(decodedQuery(request.query()), (QList<std::pair<QString, QString>>{{"id", "eq." + id}}));
            // take removes the timestamp as it reads it, so the rest can be compared as a whole.
            // It has to be in UTC: in the test's zone the same moment is 23:00.
            QCOMPARE(sent.take("updated_at").toString(), QStringLiteral("2026-01-05T09:00:00.000Z"));
        }
        // Compares complete maps, so a column too many fails just as a wrong or missing one does.
        QCOMPARE(sent, body);
    }

    void blankNameIsRequired_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks") << QStringLiteral("  \t ");
    }

    void blankNameIsRequired()
    {
        QFETCH(QString, name);
        FormHarness h;
        CustomerFormDialog *form = h.open(std::nullopt);
        type(form, {{"name", name}, {"email", "a@x.com"}});
        button(form, "saveButton")->click();
        // Nothing can be waited for when the point is that no request comes, so a wrongly sent one
        // gets a fixed 50 ms to show up.
        QTest::qWait(50);
        auto *field = form->findChild<LabeledTextField *>("name");
        QCOMPARE(field->error(), QStringLiteral("Required"));
        QVERIFY(h.requests().isEmpty());
        QVERIFY(form->isVisible() && !form->isSaving());

        // The failed check must not block the form: filling in the name is enough for the next
        // click to send.
        type(form, {{"name", "Ann"}});
        button(form, "saveButton")->click();
        QTRY_COMPARE(h.requests().size(), 1);
        QCOMPARE(h.requests().first().json().value("name").toString(), QStringLiteral("Ann"));
    }

    void companySwitchChangesOnlyTheNameLabel()
    {
        FormHarness h;
        CustomerFormDialog *form = h.open(std::nullopt);
        auto *name = form->findChild<LabeledTextField *>("name");
        type(form, {{"name", "Acme"}});
        QCOMPARE(name->label(), QStringLiteral("Name *"));
        form->findChild<QCheckBox *>("companySwitch")->setChecked(true);
        QCOMPARE(name->label(), QStringLiteral("Company Name *"));
        QCOMPARE(name->lineEdit()->text(), QStringLiteral("Acme"));
        form->findChild<QCheckBox *>("companySwitch")->setChecked(false);
        QCOMPARE(name->label(), QStringLiteral("Name *"));

        // Opened over the first form, which is still up; open returns the newer of the two.
        CustomerFormDialog *edit = h.open(stored({{"is_company", true}}));
        QVERIFY(edit->findChild<QCheckBox *>("companySwitch")->isChecked());
        QCOMPARE(edit->findChild<QLabel *>("title")->text(), QStringLiteral("Edit Customer"));
        QCOMPARE(button(edit, "saveButton")->text(), QStringLiteral("Save"));
    }

    // The two openWhen modes differ on the birthday. AnyDetail, the default of open, counts a
    // birthday as a detail, while TextDetails does not. Empty texts and a birthday that is not a
    // date count in neither.
    void extraDetailsStartOpenForStoredDetails_data()
    {
        QTest::addColumn<QVariantMap>("more");
        QTest::addColumn<bool>("openForTheList");
        QTest::addColumn<bool>("openForThePage");
        QTest::newRow("none") << QVariantMap{} << false << false;
        QTest::newRow("only tags") << QVariantMap{{"tags", "vip"}} << true << true;
        QTest::newRow("only a birthday") << QVariantMap{{"birthday", "1990-05-03"}} << true << false;
        QTest::newRow("an unreadable birthday") << QVariantMap{{"birthday", "someday"}} << false << false;
        QTest::newRow("empty texts") << QVariantMap{{"city", ""}, {"birthday", ""}} << false << false;
    }

    void extraDetailsStartOpenForStoredDetails()
    {
        QFETCH(QVariantMap, more);
        QFETCH(bool, openForTheList);
        QFETCH(bool, openForThePage);
        FormHarness h;
        CustomerFormDialog *list = h.open(stored(more));
        QCOMPARE(list->isExtraDetailsOpen(), openForTheList);
        QCOMPARE(list->findChild<QWidget *>("extraDetails")->isVisible(), openForTheList);
        // A single ampersand in a button's text marks a shortcut letter, so the form has to double
        // it to show one. The replacement undoes that before comparing.
        QCOMPARE(button(list, "extraDetailsToggle")->text().replace("&&", "&"), // as shown
                 openForTheList ? QStringLiteral("Hide extra details") : QStringLiteral("Add address, website & more…"));
        list->reject();
        CustomerFormDialog *page = h.open(stored(more), ExtraDetailsOpenWhen::TextDetails);
        QCOMPARE(page->isExtraDetailsOpen(), openForThePage);
        button(page, "extraDetailsToggle")->click();
        QCOMPARE(page->isExtraDetailsOpen(), !openForThePage);
    }

    // The picker opens on the birthday, or on 1 January thirty years back, and
    // never outside 1900-01-01 to today.
    void birthdayPicker_data()
    {
        QTest::addColumn<QString>("storedBirthday");
        QTest::addColumn<QDate>("initial");
        // The clock stands at 5 January 2026, and thirty years back from 2026 gives 1996.
        QTest::newRow("none") << QString() << QDate(1996, 1, 1);
        QTest::newRow("stored") << "1990-05-03" << QDate(1990, 5, 3);
        // A stored date outside the range is moved to the nearer end: 1850 opens on the first day
        // allowed, and 2100 in the next row opens on today.
        QTest::newRow("before 1900") << "1850-06-01" << QDate(1900, 1, 1);
        QTest::newRow("in the future") << "2100-01-01" << QDate(2026, 1, 5);
    }

    void birthdayPicker()
    {
        QFETCH(QString, storedBirthday);
        QFETCH(QDate, initial);
        FormHarness h;
        CustomerFormDialog *form =
            h.open(storedBirthday.isEmpty() ? stored() : stored({{"birthday", storedBirthday}}));
        auto *text = form->findChild<QLabel *>("birthdayText");
        // The label shows the stored birthday even when the picker cannot: for 1850-06-01 it keeps
        // that date, while the calendar starts on 1900-01-01.
        QCOMPARE(text->text(), storedBirthday.isEmpty() ? QStringLiteral("Birthday (optional)")
                                                        : QStringLiteral("Birthday: ") + storedBirthday);
        QCOMPARE(button(form, "birthdayButton")->text(),
                 storedBirthday.isEmpty() ? QStringLiteral("Set") : QStringLiteral("Change"));

        button(form, "birthdayButton")->click();
        QTRY_VERIFY(form->findChild<QDialog *>("birthdayPicker"));
        auto *picker = form->findChild<QDialog *>("birthdayPicker");
        auto *calendar = picker->findChild<QCalendarWidget *>("calendar");
        QCOMPARE(calendar->selectedDate(), initial);
        QCOMPARE(calendar->minimumDate(), QDate(1900, 1, 1));
        // Today is the local date of the clock: 09:00 UTC is 23:00 on the same 5 January in the
        // test's zone.
        QCOMPARE(calendar->maximumDate(), QDate(2026, 1, 5));

        calendar->setSelectedDate(QDate(1988, 2, 29));
        picker->findChild<QPushButton *>("pickerOk")->click();
        QTRY_COMPARE(text->text(), QStringLiteral("Birthday: 1988-02-29"));
        // isHidden reads the button's own flag. isVisible would also be false whenever a parent is
        // hidden, whatever the state of the button.
        QVERIFY(!form->findChild<QToolButton *>("clearBirthdayButton")->isHidden());

        button(form, "saveButton")->click();
        QTRY_VERIFY(h.saved().has_value());
        QCOMPARE(h.requests().first().json().value("birthday").toString(), QStringLiteral("1988-02-29"));
    }

    void cancellingThePickerOrClearingTheBirthday()
    {
        FormHarness h;
        CustomerFormDialog *form = h.open(stored({{"birthday", "1990-05-03"}}));
        button(form, "birthdayButton")->click();
        QTRY_VERIFY(form->findChild<QDialog *>("birthdayPicker"));
        auto *picker = form->findChild<QDialog *>("birthdayPicker");
        picker->findChild<QCalendarWidget *>("calendar")->setSelectedDate(QDate(2000, 1, 1));
        picker->findChild<QPushButton *>("pickerCancel")->click();
        // Waits until the picker is no longer a child of the form, not merely hidden. The birthday
        // is read after that, when the cancelled choice of 1 January 2000 could have been applied.
        QTRY_VERIFY(!form->findChild<QDialog *>("birthdayPicker"));
        QCOMPARE(form->birthday(), std::optional<QDate>(QDate(1990, 5, 3)));

        auto *clear = form->findChild<QToolButton *>("clearBirthdayButton");
        QCOMPARE(clear->toolTip(), QStringLiteral("Clear birthday"));
        clear->click();
        QCOMPARE(form->findChild<QLabel *>("birthdayText")->text(), QStringLiteral("Birthday (optional)"));
        QVERIFY(clear->isHidden());
        button(form, "saveButton")->click();
        QTRY_VERIFY(h.saved().has_value());
        // Clearing must send an explicit null. Were the key left out, the stored date would
        // survive the save.
        QCOMPARE(h.requests().first().json().value("birthday"), null);
    }

    // While the write is under way nothing closes the form; a refusal keeps
    // the entries and shows the server's text, and saving again works.
    void busyThenFailedThenSaved()
    {
        FormHarness h;
        // The request being answered is already in the list when this runs, so a size of 1 means
        // the first save. That one is refused and its reply held back; the second succeeds at
        // once.
        h.f.route([&h](const RecordedRequest &) {
            CannedReply reply = h.requests().size() == 1
                                    ? CannedReply::json(400, R"({"code":"22001","message":"value too long"})")
                                    : CannedReply::json(200, R"({"id":"c-1"})");
            reply.hold = h.requests().size() == 1;
            return reply;
        });
        CustomerFormDialog *form = h.open(std::nullopt);
        type(form, {{"name", "Ann"}, {"email", "ann@x.com"}});
        button(form, "saveButton")->click();
        // Once the server holds the reply, the write is surely under way and cannot finish before
        // releaseHeld. The busy checks below therefore do not race against it.
        QTRY_COMPARE(h.f.server.heldCount(), 1);

        QVERIFY(form->isSaving());
        QVERIFY(!button(form, "cancelButton")->isEnabled());
        QVERIFY(!button(form, "saveButton")->isEnabled());
        QVERIFY(form->findChild<BusyButton *>("saveButton")->isBusy());
        form->reject(); // Escape or the window's close button
        QTest::keyClick(form, Qt::Key_Escape);
        form->close();
        QVERIFY(form->isVisible());

        h.f.server.releaseHeld();
        QTRY_VERIFY(!form->isSaving());
        QCOMPARE(form->findChild<ErrorBox *>()->text(), QStringLiteral("value too long"));
        QVERIFY(form->findChild<ErrorBox *>()->isVisible());
        QCOMPARE(form->findChild<LabeledTextField *>("email")->lineEdit()->text(), QStringLiteral("ann@x.com"));
        QVERIFY(button(form, "cancelButton")->isEnabled());
        // A refusal does not end the task: the result stays empty, and the same form is used to
        // save again.
        QVERIFY(!h.saved().has_value());

        button(form, "saveButton")->click();
        QTRY_VERIFY(h.saved().has_value());
        QVERIFY(*h.saved());
        QCOMPARE(h.requests().size(), 2);
    }

    // From the keyboard alone: the form opens on its first field, Return in a
    // field saves, and Escape asks before it drops what was typed.
    void theKeyboardAlone_data()
    {
        QTest::addColumn<QString>("typed");
        // Held as an int, as the casts in the rows show, and turned back into a Qt::Key when it is
        // pressed.
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("answer"); // to "Discard changes?": the button pressed, none when not asked
        QTest::addColumn<bool>("saved");     // the form closed, having saved or not; else it stays open
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("onTheSwitch"); // the key pressed on the company switch, not in the name
        QTest::newRow("Return saves") << "Ann" << int(Qt::Key_Return) << "" << true << false << false;
        QTest::newRow("Return on the switch saves, the switch left as it was")
            << "Ann" << int(Qt::Key_Return) << "" << true << false << true;
        QTest::newRow("Enter saves") << "Ann" << int(Qt::Key_Enter) << "" << true << false << false;
        QTest::newRow("Escape on an untouched form closes it")
            << "" << int(Qt::Key_Escape) << "" << false << false << false;
        QTest::newRow("Escape after typing, discarded")
            << "Ann" << int(Qt::Key_Escape) << "confirmButton" << false << false << false;
        QTest::newRow("Escape after typing, kept")
            << "Ann" << int(Qt::Key_Escape) << "cancelButton" << false << true << false;
    }
    void theKeyboardAlone()
    {
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(QString, answer);
        QFETCH(bool, saved);
        QFETCH(bool, open);
        QFETCH(bool, onTheSwitch);
        FormHarness h;
        CustomerFormDialog *form = h.open(std::nullopt);
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QLineEdit *name = form->findChild<LabeledTextField *>("name")->lineEdit();
        // Asks the form for its own focus widget, which does not depend on the window being the
        // active one.
        QTRY_COMPARE(form->focusWidget(), name);
        // Sends real key events, so the form sees typing as a user would cause it. An empty text
        // sends none and leaves the form untouched, which is what the Escape row without a
        // question needs.
        QTest::keyClicks(name, typed);
        auto *companySwitch = form->findChild<QCheckBox *>("companySwitch");
        QWidget *target = name;
        if (onTheSwitch) {
            companySwitch->setFocus(Qt::TabFocusReason);
            target = companySwitch;
        }
        QTest::keyClick(target, Qt::Key(key));
        // The switch starts off on a new customer, so this catches a Return that toggles it
        // instead of saving.
        QVERIFY(!companySwitch->isChecked());
        // Looked up afresh on each call, because the question appears some time after the key
        // press and may be deleted once answered; a pointer kept from before could be stale.
        const auto question = [form] { return form->findChild<ConfirmDialog *>(); };
        // A row without an answer expects no question. Should one appear all the same, nobody
        // answers it, the form stays open, and the wait for the result below runs out.
        if (!answer.isEmpty()) {
            QTRY_VERIFY(question() && question()->isVisible());
            QVERIFY(form->isVisible());
            question()->findChild<QPushButton *>(answer)->click();
        }
        if (open) {
            // Accepts a question that is either deleted or just hidden; both mean it has been
            // answered.
            QTRY_VERIFY(!question() || !question()->isVisible());
            QVERIFY(form->isVisible());
            QCOMPARE(name->text(), typed);
            QVERIFY(!h.saved().has_value());
            return;
        }
        QTRY_VERIFY(h.saved().has_value());
        QCOMPARE(*h.saved(), saved);
        // Ties the result to the traffic: a save sends exactly one request, and a dismissed form
        // sends none.
        QCOMPARE(h.requests().size(), saved ? 1 : 0);
    }

    void cancelClosesWithoutSaving()
    {
        FormHarness h;
        CustomerFormDialog *form = h.open(std::nullopt);
        type(form, {{"name", "Ann"}});
        // No question is answered here, so the click alone has to close the form, even with a name
        // filled in.
        button(form, "cancelButton")->click();
        QTRY_VERIFY(h.saved().has_value());
        QVERIFY(!*h.saved());
        QVERIFY(h.requests().isEmpty());
    }
};

// The test class is declared in a .cpp file, so its meta-object code has to come in through the
// .moc include that follows. Without it the Q_OBJECT class does not link.
VORMELD_TEST_MAIN(TestCustomerForm)
#include "tst_customer_form.moc"
