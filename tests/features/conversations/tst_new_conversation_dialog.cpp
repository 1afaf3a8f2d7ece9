// The new-conversation dialog without a real backend: the checks of its fields,
// the customer picker's search and what picking fills in, and the failures that
// keep the dialog open for another try.

#include "conversations_harness.h"
#include "ui/widgets/busy_button.h"
#include "features/conversations/customer_picker.h"
#include "features/conversations/new_conversation_dialog.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/labeled_text_field.h"
#include "ui/widgets/message_bar.h"
#include "support/single_click_style.h"
#include "support/test_main.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace vormeld;
using vormeld::test::CannedReply;
using vormeld::test::ConversationsHarness;
using vormeld::test::RecordedRequest;

namespace {

// An argument left out, or passed as an invalid QVariant, puts no key in the row at all, which is
// not the same as an empty value: customer("k2", "Bob Stone") holds only id and name, and
// customer("k4", QVariant()) only the id.
Row customer(const char *id, const QVariant &name, const QVariant &email = {}, const QVariant &phone = {})
{
    Row row{{QStringLiteral("id"), QString::fromLatin1(id)}};
    if (name.isValid())
        row.insert(QStringLiteral("name"), name);
    if (email.isValid())
        row.insert(QStringLiteral("email"), email);
    if (phone.isValid())
        row.insert(QStringLiteral("phone"), phone);
    return row;
}

// A dialog over a page of its own, as the list opens it.
struct DialogUnderTest
{
    // The harness must outlive this object, because the dialog works on its container. The opener
    // is shown first: messageBar() counts a bar only while it is visible, and a widget inside a
    // hidden window never is.
    explicit DialogUnderTest(ConversationsHarness &h)
    {
        opener.resize(700, 700);
        opener.show();
        dialog = showNewConversationDialog(&opener, *h.container);
    }

    // Searches all levels below the dialog and returns null unless one widget has both the object
    // name and the type. The helpers below use the result unchecked, so the names given here have
    // to match the ones the dialog sets.
    template<typename T = QWidget>
    T *child(const char *name) const
    {
        return dialog->findChild<T *>(QLatin1String(name));
    }
    LabeledTextField *field(const char *name) const { return child<LabeledTextField>(name); }
    QLineEdit *edit(const char *name) const { return field(name)->lineEdit(); }
    CustomerPicker *picker() const { return child<CustomerPicker>("customerPicker"); }
    // Looked up as QAbstractButton, so the same call serves push buttons and tool buttons. A real
    // mouse click is sent instead of calling click().
    void click(const char *button) const { QTest::mouseClick(child<QAbstractButton>(button), Qt::LeftButton); }
    // Writes all four fields each time, so an email or phone left out empties that field.
    // setText() emits textChanged but not textEdited, so this is not quite the same as a user
    // typing.
    void fill(const QString &name, const QString &subject, const QString &email = {}, const QString &phone = {}) const
    {
        edit("customerNameField")->setText(name);
        edit("subjectField")->setText(subject);
        edit("emailField")->setText(email);
        edit("phoneField")->setText(phone);
    }
    // Reads the rows the picker offers after its search, in their order. A customer without a name
    // comes out as an empty string, so it still counts as an entry.
    QStringList shownCustomers() const
    {
        QStringList names;
        for (const Row &row : picker()->customers())
            names << row.value(QStringLiteral("name")).toString();
        return names;
    }
    // Gives an empty string both when the opener has no bar and when its bar is hidden, so a test
    // can poll this until the expected text appears.
    QString messageBar() const
    {
        const MessageBar *bar = MessageBar::current(&opener);
        return bar && bar->isVisible() ? bar->text() : QString();
    }

    QWidget opener;
    // Becomes null when the dialog is deleted, so a test can ask whether it is gone. Once a test
    // has closed the dialog, it has to check this before using it.
    QPointer<NewConversationDialog> dialog;
};

} // namespace

// Each test that opens the dialog makes the harness first and the DialogUnderTest second, so the
// dialog is destroyed while its container still exists. Nothing is kept between tests. Functions
// ending in _data supply the rows for the test of the same name.
class TestNewConversationDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void layoutAndHints()
    {
        ConversationsHarness h;
        DialogUnderTest d(h);
        QCOMPARE(d.child<QLabel>("title")->text(), QStringLiteral("New Conversation"));
        QCOMPARE(d.field("customerNameField")->label(), QStringLiteral("Customer Name *"));
        QCOMPARE(d.field("subjectField")->label(), QStringLiteral("Subject *"));
        QCOMPARE(d.field("emailField")->label(), QStringLiteral("Email (optional)"));
        QCOMPARE(d.field("phoneField")->label(), QStringLiteral("Phone (optional)"));
        QCOMPARE(d.edit("subjectField")->placeholderText(), QStringLiteral("e.g. Network upgrade at office"));
        QCOMPARE(d.edit("phoneField")->placeholderText(), QStringLiteral("+1 555 000 0000"));
        // The dialog starts with the link button showing and both the picker and the banner
        // hidden; the picker tests below start from this state.
        QVERIFY(d.child<QPushButton>("linkCustomerButton")->isVisible());
        QCOMPARE(d.child<QPushButton>("linkCustomerButton")->text(), QStringLiteral("Link to existing customer"));
        QVERIFY(!d.picker()->isVisible());
        QVERIFY(!d.child("linkedBanner")->isVisible());

        d.click("cancelButton");
        // Closing may hide the dialog or delete it as well, and either counts as closed. The null
        // check has to come first.
        QVERIFY(!d.dialog || !d.dialog->isVisible());
    }

    void invalidFieldsCreateNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("nameError");
        QTest::addColumn<QString>("subjectError");
        QTest::addColumn<QString>("emailError");
        const QString nameRequired = QStringLiteral("Customer name is required");
        const QString subjectRequired = QStringLiteral("Subject is required");
        const QString badEmail = QStringLiteral("Enter a valid email address");
        QTest::newRow("all empty") << "" << "" << "" << nameRequired << subjectRequired << "";
        // Blanks are treated differently by field: a name or subject of blanks counts as missing,
        // while an email of three blanks is a bad address, although the empty email in the row
        // above is accepted.
        QTest::newRow("blanks only") << "   " << " \t " << "   " << nameRequired << subjectRequired << badEmail;
        QTest::newRow("address without at sign") << "Ann" << "Quote" << "ann.example.com" << "" << "" << badEmail;
        // "a@b" passes although its domain has no dot, and "ann.example.com" in the row above
        // fails for want of an at sign. A stricter address check would break this row.
        QTest::newRow("only the subject missing") << "Ann" << "" << "a@b" << "" << subjectRequired << "";
    }

    void invalidFieldsCreateNothing()
    {
        QFETCH(QString, name);
        QFETCH(QString, subject);
        QFETCH(QString, email);
        QFETCH(QString, nameError);
        QFETCH(QString, subjectError);
        QFETCH(QString, emailError);
        ConversationsHarness h;
        h.signIn();
        // Drops whatever signing in sent, so that the server's record covers only what the dialog
        // does.
        h.server.clearRequests();
        DialogUnderTest d(h);
        d.fill(name, subject, email);
        // Nothing is checked while typing.
        QVERIFY(d.field("customerNameField")->error().isEmpty());
        d.click("createButton");
        QCOMPARE(d.field("customerNameField")->error(), nameError);
        QCOMPARE(d.field("subjectField")->error(), subjectError);
        QCOMPARE(d.field("emailField")->error(), emailError);
        // No row gives a phone number, so this shows that an empty phone raises no error even when
        // the other fields do.
        QCOMPARE(d.field("phoneField")->error(), QString());
        // Gives a request that was queued by mistake the chance to go out; without this turn of
        // the event loop the empty list below could merely mean that it was too early to look.
        QCoreApplication::processEvents();
        QVERIFY(h.server.requestsTo(QStringLiteral("/rest/v1/conversations")).isEmpty());
        QVERIFY(d.dialog && d.dialog->isVisible() && !d.dialog->isBusy());
    }

    void signedOutCreationKeepsTheDialog()
    {
        ConversationsHarness h;
        DialogUnderTest d(h);
        // All fields are valid here, so the press gets past the field checks and the missing
        // sign-in is what stops it.
        d.fill(QStringLiteral("Ann"), QStringLiteral("Quote"), QStringLiteral("ann@example.com"));
        d.click("createButton");
        QTRY_COMPARE(d.messageBar(), QStringLiteral("Failed to create conversation: Exception: Not logged in"));
        // The missing sign-in is noticed before anything is sent, so the server sees no insert.
        QVERIFY(h.server.requestsTo(QStringLiteral("/rest/v1/conversations")).isEmpty());
        QVERIFY(d.dialog && d.dialog->isVisible() && !d.dialog->isBusy());
        QVERIFY(d.child<QPushButton>("createButton")->isEnabled());
        QVERIFY(d.child<QPushButton>("cancelButton")->isEnabled());
        QCOMPARE(d.edit("emailField")->text(), QStringLiteral("ann@example.com"));
        // The location has not changed, so a failed creation leads to no other page.
        QCOMPARE(h.router->currentLocation(), QStringLiteral("/conversations"));
    }

    void refusedInsertCanBeTriedAgain()
    {
        ConversationsHarness h;
        h.signIn();
        int inserts = 0;
        // Refuses every request it is asked about and counts it. The counts of 1 and 2 below hold
        // only if one press leads to one such request.
        h.tableReply = [&inserts](const RecordedRequest &) {
            ++inserts;
            return CannedReply::json(403, R"({"code":"42501","message":"permission denied for conversations"})");
        };
        DialogUnderTest d(h);
        d.fill(QStringLiteral("Ann"), QStringLiteral("Quote"));
        d.click("createButton");
        // Busy from the first press: a second one does nothing.
        QVERIFY(d.dialog->isBusy());
        QVERIFY(!d.child<QPushButton>("createButton")->isEnabled());
        QVERIFY(!d.child<QPushButton>("cancelButton")->isEnabled());
        // reject() is also where Escape ends up, so calling it directly shows that a busy dialog
        // cannot be dismissed while its insert is under way.
        d.dialog->reject();
        QVERIFY(d.dialog->isVisible());
        // The reply arrives through the event loop, so the state has to be polled. The count of
        // requests is compared only after this wait.
        QTRY_VERIFY(!d.dialog->isBusy());
        QCOMPARE(inserts, 1);
        // The start and the server's own message are checked apart, which leaves the wording
        // between them free.
        QVERIFY(d.messageBar().startsWith(QStringLiteral("Failed to create conversation: ")));
        QVERIFY(d.messageBar().contains(QStringLiteral("permission denied for conversations")));
        QCOMPARE(d.edit("customerNameField")->text(), QStringLiteral("Ann"));
        // The press has to reach the server again with the fields as they were left, which shows
        // that the refusal did not leave the button disabled.
        d.click("createButton");
        QTRY_COMPARE(inserts, 2);
        QTRY_VERIFY(!d.dialog->isBusy());
    }

    // Escape after typing asks first: kept, the dialog stays with the text;
    // discarded, it closes. "Cancel" closes at once.
    void escapeKeepsWhatWasTyped_data()
    {
        QTest::addColumn<QString>("answer"); // to "Discard changes?"; none: "Cancel" pressed
        QTest::addColumn<bool>("stays");
        // The answer is the object name of the button pressed in the question, so "cancelButton"
        // here means keeping the dialog open. In the last row no question is awaited and the
        // dialog's own "Cancel" is pressed.
        QTest::newRow("kept") << QStringLiteral("cancelButton") << true;
        QTest::newRow("discarded") << QStringLiteral("confirmButton") << false;
        QTest::newRow("Cancel") << QString() << false;
    }
    void escapeKeepsWhatWasTyped()
    {
        QFETCH(QString, answer);
        QFETCH(bool, stays);
        ConversationsHarness h;
        h.signIn();
        DialogUnderTest d(h);
        // The window has to be on screen before Escape is sent to it.
        QVERIFY(QTest::qWaitForWindowExposed(d.dialog));
        d.edit("customerNameField")->setText(QStringLiteral("Ann"));
        if (answer.isEmpty()) {
            d.click("cancelButton");
        } else {
            QTest::keyClick(d.dialog, Qt::Key_Escape);
            ConfirmDialog *question = nullptr;
            // The macro evaluates its expression again until it holds, so the assignment inside it
            // looks for the question anew each time and leaves the pointer set once the question
            // is visible.
            QTRY_VERIFY((question = d.dialog->findChild<ConfirmDialog *>()) && question->isVisible());
            QVERIFY(d.dialog->isVisible());
            // Searched from the question and not through d.click(), because the dialog has a
            // "cancelButton" of its own.
            question->findChild<QPushButton *>(answer)->click();
        }
        if (stays) {
            // Waits for the question to go, by hiding or by deletion. Checking the dialog sooner
            // would prove little, since it also stays visible while the question is open.
            QTRY_VERIFY(!d.dialog->findChild<ConfirmDialog *>() || !d.dialog->findChild<ConfirmDialog *>()->isVisible());
            QVERIFY(d.dialog->isVisible());
            QCOMPARE(d.edit("customerNameField")->text(), QStringLiteral("Ann"));
        } else {
            QTRY_VERIFY(!d.dialog || !d.dialog->isVisible());
        }
    }

    void pickerSearch_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("shown");
        // The empty string at the end is the customer without a name, who is listed as long as
        // nothing is searched for.
        const QStringList all{"Ann Lee", "Bob Stone", "joanna", ""};
        QTest::newRow("nothing typed") << "" << all;
        QTest::newRow("blanks only show everyone") << "   " << all;
        // The text may match anywhere in the name: "ANN" is found at the start of "Ann Lee" and
        // inside "joanna".
        QTest::newRow("any case") << "ANN" << QStringList{"Ann Lee", "joanna"};
        // The search text is not trimmed: "ann " needs a blank after the letters, which "Ann Lee"
        // has and "joanna" has not. Only a text of nothing but blanks counts as no search, as the
        // row above shows.
        QTest::newRow("trailing blank must match too") << "ann " << QStringList{"Ann Lee"};
        QTest::newRow("no match") << "zed" << QStringList{};
    }

    void pickerSearch()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, shown);
        ConversationsHarness h;
        DialogUnderTest d(h);
        h.customers.feed({customer("k1", "Ann Lee", "ann@example.com"), customer("k2", "Bob Stone"),
                          customer("k3", "joanna"), customer("k4", QVariant())});
        d.click("linkCustomerButton");
        QVERIFY(d.picker()->isVisible());
        QVERIFY(!d.child("linkCustomerButton")->isVisible());
        // Asks the dialog for its own focus widget, which does not depend on the dialog being the
        // active window.
        QCOMPARE(d.dialog->focusWidget(), d.picker()->searchField());
        QCOMPARE(d.picker()->searchField()->placeholderText(), QStringLiteral("Search customers…"));
        // Sends one key at a time, so the list is compared only after the search has followed each
        // step of the typing.
        QTest::keyClicks(d.picker()->searchField(), typed);
        QCOMPARE(d.shownCustomers(), shown);
        // With customers on file, no matches is an empty list without the note.
        QVERIFY(!d.picker()->findChild<QLabel *>(QStringLiteral("noCustomersText"))->isVisible());
        QVERIFY(d.picker()->list()->height() <= CustomerPicker::kMaxListHeight);
    }

    // A click picks once, whether or not the style activates items on a single click.
    void pickerPicksOncePerClick_data()
    {
        QTest::addColumn<bool>("singleClickStyle");
        QTest::newRow("default style") << false;
        QTest::newRow("single-click style") << true;
    }
    void pickerPicksOncePerClick()
    {
        QFETCH(bool, singleClickStyle);
        vormeld::test::SingleClickStyle style; // outlives the list that uses it
        ConversationsHarness h;
        DialogUnderTest d(h);
        h.customers.feed({customer("k1", "Ann Lee"), customer("k2", "Bob Stone")});
        d.click("linkCustomerButton");
        QListView *list = d.picker()->list();
        // setStyle() does not take ownership, so the style stays the test's own object.
        if (singleClickStyle)
            list->setStyle(&style);
        QSignalSpy picked(d.picker(), &CustomerPicker::customerPicked);
        // Item views receive their mouse events on the viewport, and visualRect() is in viewport
        // coordinates. Row 1 is the second customer, so picking the first by default would be
        // noticed.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
        // A view emits clicked() for the click and, under a style that activates on a single
        // click, activated() too. A picker that acted on both would count 2 here.
        QCOMPARE(picked.size(), 1);
        QCOMPARE(picked.at(0).at(0).value<Row>().value("name").toString(), QStringLiteral("Bob Stone"));
    }

    void pickerWithoutCustomers()
    {
        ConversationsHarness h;
        DialogUnderTest d(h);
        // Still loading: the picker works with an empty list.
        d.click("linkCustomerButton");
        // The label is fetched once and kept, so the picker has to show and hide this same label
        // as the list changes, not build another.
        const auto *note = d.picker()->findChild<QLabel *>(QStringLiteral("noCustomersText"));
        QVERIFY(note->isVisible());
        QCOMPARE(note->text(), QStringLiteral("No customers yet. Add one in Customers tab."));
        // The list arriving while the picker is open shows up in it.
        h.customers.feed({customer("k1", "Ann Lee")});
        QVERIFY(!note->isVisible());
        QCOMPARE(d.shownCustomers(), QStringList{"Ann Lee"});
        // A failed list counts as empty again.
        h.customers.fail(QStringLiteral("offline"));
        QVERIFY(note->isVisible());
    }

    void pickingFillsTheFieldsAndLinks()
    {
        ConversationsHarness h;
        DialogUnderTest d(h);
        h.customers.feed({customer("k1", "Ann Lee", "ann@example.com", "555-0100"), customer("k2", "Bob Stone")});
        // Each field starts with a text of its own, so the checks below can tell an overwritten
        // field from an untouched one: name, email and phone are replaced, the subject stays.
        d.fill(QStringLiteral("typed"), QStringLiteral("Quote"), QStringLiteral("old@example.com"), QStringLiteral("123"));
        d.click("linkCustomerButton");
        QTest::keyClicks(d.picker()->searchField(), QStringLiteral("bob"));
        QListView *list = d.picker()->list();
        // With "bob" typed, row 0 of the list is Bob Stone, who was fed second. Taking row 0 of
        // the unfiltered customers would link Ann Lee, k1, instead of k2.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());

        QCOMPARE(d.dialog->linkedCustomerId(), std::optional<QString>(QStringLiteral("k2")));
        QVERIFY(!d.dialog->isPickerOpen());
        QVERIFY(!d.picker()->isVisible());
        QVERIFY(d.child("linkedBanner")->isVisible());
        QCOMPARE(d.child<QLabel>("linkedText")->text(), QStringLiteral("Linked to: Bob Stone"));
        QCOMPARE(d.edit("customerNameField")->text(), QStringLiteral("Bob Stone"));
        // A customer without address or phone empties those fields.
        QCOMPARE(d.edit("emailField")->text(), QString());
        QCOMPARE(d.edit("phoneField")->text(), QString());
        QCOMPARE(d.edit("subjectField")->text(), QStringLiteral("Quote"));

        // Reopening starts with a cleared search.
        d.click("clearLinkButton");
        // Clearing the link forgets only the customer's id and hides the banner. The name that
        // picking filled in stays, as text to edit.
        QVERIFY(!d.dialog->linkedCustomerId());
        QVERIFY(!d.child("linkedBanner")->isVisible());
        QCOMPARE(d.edit("customerNameField")->text(), QStringLiteral("Bob Stone"));
        d.click("linkCustomerButton");
        QCOMPARE(d.picker()->searchField()->text(), QString());
        // Both customers are offered again, so the earlier "bob" has left the filter as well as
        // the search field.
        QCOMPARE(d.shownCustomers(), (QStringList{"Ann Lee", "Bob Stone"}));
        // Closing without a pick links nobody and brings the link button back.
        d.click("closePickerButton");
        QVERIFY(!d.picker()->isVisible());
        QVERIFY(d.child("linkCustomerButton")->isVisible());
        QVERIFY(!d.dialog->linkedCustomerId());
    }

    void customerInitial_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        QTest::newRow("lower case") << "ann" << "A";
        QTest::newRow("accented") << "émile" << "É";
        QTest::newRow("empty") << "" << "?";
        // The emoji lies outside the basic plane and takes two UTF-16 units, so cutting the name
        // after its first QChar would leave half a character. The upper-casing must also pass it
        // through unchanged.
        QTest::newRow("emoji keeps its pair") << "\U0001F600 Café" << "\U0001F600";
    }

    void customerInitial()
    {
        QFETCH(QString, name);
        QFETCH(QString, initial);
        QCOMPARE(vormeld::customerInitial(name), initial);
    }
};

VORMELD_TEST_MAIN(TestNewConversationDialog)
#include "tst_new_conversation_dialog.moc"
