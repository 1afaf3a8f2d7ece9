// The dialog that sends an AI Assist message by e-mail, offscreen against the
// local backend: the three recipient choices, the account it sends through,
// its failure texts, and its opening from an AI message on the conversation page.
#include "features/mail/domain_mail_connection.h"
#include "features/mail/send_message_email_dialog.h"
#include "features/messages/conversation_detail_screen.h"
#include "features/messages/message_bubble.h"
#include "mail_screens_harness.h"
#include "support/optional_text.h"
#include "support/test_main.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

using namespace vormeld;
using namespace vormeld::test;

namespace {


// Drives the dialog through its real widgets and compares the requests the local backend received
// with what the dialog and the message bar show. Each test builds its own MailScreens, connects
// the accounts it needs, and then opens either a DialogWindow or the conversation page on the same
// container. Accounts are connected before the window opens because the dialog's first state
// depends on them. Sending is asynchronous, so outcomes are polled with the QTRY macros, and a
// dialog that has closed may be hidden or already deleted, so the checks accept both.
void addCustomer(MailScreens &app, const QString &name, const QVariant &email)
{
    // The e-mail is a QVariant so that an invalid one can stand for a customer without an address,
    // as Dan has below.
    const Row row{{"user_id", app.mail.user.id}, {"name", name}, {"email", email}};
    runTask(app.mail.client().from("customers").insert(row).execute());
}

// Members are initialised in declaration order, and the dialog's initialiser reads w.page, so w
// has to stay declared before dialog.
struct DialogWindow
{
    // The message is fixed to "Hello there", the text that the expected request bodies below
    // repeat. settle() lets queued work run before a test looks at the widgets.
    DialogWindow(MailScreens &app, std::optional<QString> name, std::optional<QString> email)
        : w(new QWidget)
        , dialog(showSendMessageEmailDialog(w.page, app.container, "Hello there", std::move(name), std::move(email)))
    {
        settle();
    }
    // Null when the dialog is gone and also when it has no such child; the recipient test relies
    // on the second to see that the linked option is not offered.
    template<typename T = QWidget>
    T *child(const char *name) const
    {
        return dialog ? dialog->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }
    // Clicks near the top left corner, on the indicator. The default is the widget's centre, which
    // in a radio button stretched wider than its label can lie outside the part that reacts.
    void choose(const char *option) const { QTest::mouseClick(child<QRadioButton>(option), Qt::LeftButton, {}, QPoint(8, 8)); }
    void send() const { QTest::mouseClick(child<QPushButton>("sendButton"), Qt::LeftButton); }

    PageWindow w;
    // Becomes null when the dialog is deleted, so a test can ask whether it has closed without
    // touching a freed object.
    QPointer<SendMessageEmailDialog> dialog;
};

} // namespace

class TstSendMessageEmailDialog : public QObject
{
    Q_OBJECT

private slots:
    // An absent e-mail and an empty one are both tried, since either can come from a conversation.
    // The expected body lists every key, so a toName that should be left out fails the comparison
    // too.
    void theRecipientChoices_data()
    {
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<std::optional<QString>>("email");
        QTest::addColumn<QString>("option");   // the one to choose, or "" to keep the first
        QTest::addColumn<QString>("input");    // typed address or picked customer
        QTest::addColumn<QString>("linked");   // the linked option's text, "<none>" without one
        QTest::addColumn<QJsonObject>("body"); // empty: nothing sent
        QTest::addColumn<QString>("error");
        const QString noLink = QStringLiteral("<none>");
        // A button's text takes a single & as the mark of a shortcut key, so the label doubles it:
        // "Ann & Co" is set as "Ann && Co". The name in the request keeps its single &.
        QTest::newRow("linked, with a name") << std::optional<QString>("Ann & Co") << std::optional<QString>("ann@x.io")
                                             << "" << "" << "Linked customer – Ann && Co"
                                             << QJsonObject{{"toEmail", "ann@x.io"}, {"toName", "Ann & Co"},
                                                            {"messageContent", "Hello there"}}
                                             << "";
        // The linked address goes out as it was given, leading blank included, while a typed one
        // is trimmed (next row). Without a name the label has no dash and the body no toName.
        QTest::newRow("linked, sent unchanged, no name")
            << std::optional<QString>() << std::optional<QString>(" ann@x.io") << "" << "" << "Linked customer"
            << QJsonObject{{"toEmail", " ann@x.io"}, {"messageContent", "Hello there"}} << "";
        // An empty linked address counts as none, so the dialog starts in custom mode. The name it
        // was opened with is not sent along with a typed address.
        QTest::newRow("no linked e-mail: a custom address, trimmed")
            << std::optional<QString>("Ann") << std::optional<QString>("") << "" << " bob@x.io " << noLink
            << QJsonObject{{"toEmail", "bob@x.io"}, {"messageContent", "Hello there"}} << "";
        QTest::newRow("custom address of blanks") << std::optional<QString>("Ann") << std::optional<QString>("ann@x.io")
                                                  << "customOption" << "   " << "Linked customer – Ann"
                                                  << QJsonObject() << "Please provide a recipient email address.";
        QTest::newRow("a picked customer") << std::optional<QString>() << std::optional<QString>() << "pickOption"
                                           << "Cara <cara@x.io>" << noLink
                                           << QJsonObject{{"toEmail", "cara@x.io"}, {"toName", "Cara"},
                                                          {"messageContent", "Hello there"}}
                                           << "";
        // Without an address the entry shows the name alone. It can be picked, but sending is
        // refused before any request is made.
        QTest::newRow("a picked customer without e-mail") << std::optional<QString>() << std::optional<QString>()
                                                          << "pickOption" << "Dan" << noLink << QJsonObject()
                                                          << "Please provide a recipient email address.";
    }
    void theRecipientChoices()
    {
        QFETCH(std::optional<QString>, name);
        QFETCH(std::optional<QString>, email);
        QFETCH(QString, option);
        QFETCH(QString, input);
        QFETCH(QString, linked);
        QFETCH(QJsonObject, body);
        QFETCH(QString, error);
        MailScreens app;
        app.mail.reply("gmail_send_email", QJsonObject{{"success", true}});
        // Dan goes in before Cara, so Cara as the first entry shows that the list is sorted by
        // name and not by insertion.
        addCustomer(app, "Dan", QVariant());
        addCustomer(app, "Cara", "cara@x.io");
        app.connect(gmailConnectionProvider, "gmail_tokens", "me@gmail.com");
        DialogWindow d(app, name, email);
        const bool hasLink = linked != "<none>";
        QCOMPARE(d.dialog->mode(), hasLink ? SendMessageEmailDialog::EmailMode::Linked
                                           : SendMessageEmailDialog::EmailMode::Custom);
        QCOMPARE(d.child<QRadioButton>("linkedOption") ? d.child<QRadioButton>("linkedOption")->text() : "<none>",
                 linked);
        if (!option.isEmpty())
            d.choose(option.toLatin1());
        if (option == "pickOption") {
            auto *dropdown = d.child<QComboBox>("customerDropdown");
            // The customers come from a query, so the list is not there right after the click.
            QTRY_VERIFY(shown(dropdown));
            QCOMPARE(dropdown->itemText(0), "Cara <cara@x.io>"); // by name
            const int index = dropdown->findText(input);
            dropdown->setCurrentIndex(index);
            // Setting the index from code does not emit activated, which Qt sends only for a
            // user's pick, so the test emits it itself.
            emit dropdown->activated(index);
        } else if (!input.isEmpty()) {
            QTest::keyClicks(d.child<QLineEdit>("customAddressField"), input);
        }
        d.send();
        // An empty body marks the rows that must be refused: the error text is awaited first, so
        // the missing request is not just one still to come.
        if (body.isEmpty()) {
            QTRY_COMPARE(d.dialog->errorText(), error);
            QVERIFY(app.mail.calls("gmail_send_email").isEmpty());
            return;
        }
        QTRY_COMPARE(d.w.messageBar(), "Email sent to " + body.value("toEmail").toString() + " via Gmail (me@gmail.com)");
        QCOMPARE(bodyOf(app.mail.lastBody("gmail_send_email")), body);
        QVERIFY(!d.dialog || !d.dialog->isVisible());
    }

    // Each row names the one part that should show for its accounts: the notice that none is
    // connected, the notice naming the only one, or the choice between two. An empty notice skips
    // the title check.
    void theAccountItSendsThrough_data()
    {
        QTest::addColumn<QVariant>("gmail");  // the account's address; invalid: not connected
        QTest::addColumn<QVariant>("domain");
        QTest::addColumn<QString>("shownPart");
        QTest::addColumn<QString>("notice");
        QTest::newRow("none") << QVariant() << QVariant() << "noAccountNotice" << "";
        QTest::newRow("Gmail only") << QVariant("me@gmail.com") << QVariant() << "methodNotice" << "Sending via Gmail";
        QTest::newRow("domain only") << QVariant() << QVariant("me@shop.io") << "methodNotice"
                                     << "Sending via Domain Mail";
        QTest::newRow("both") << QVariant("me@gmail.com") << QVariant("me@shop.io") << "methodChoice" << "";
    }
    void theAccountItSendsThrough()
    {
        QFETCH(QVariant, gmail);
        QFETCH(QVariant, domain);
        QFETCH(QString, shownPart);
        QFETCH(QString, notice);
        MailScreens app;
        app.mail.serveSampleMail();
        app.mail.reply("gmail_send_email", QJsonObject{{"success", true}});
        if (gmail.isValid())
            app.connect(gmailConnectionProvider, "gmail_tokens", gmail);
        if (domain.isValid())
            app.connect(domainMailConnectionProvider, "domain_mail_accounts", domain);
        DialogWindow d(app, QString("Ann"), QString("ann@x.io"));
        QVERIFY(shown(d.child(shownPart.toLatin1())));
        if (!notice.isEmpty())
            QCOMPARE(d.child<QLabel>("methodNoticeTitle")->text(), notice);
        if (shownPart == "noAccountNotice") {
            QVERIFY(!d.child<QPushButton>("sendButton")->isEnabled());
            std::shared_ptr<Router> router = app.container.read(routerProvider);
            // Puts a page on the stack that could be returned to; without it the canPop() check
            // below would not tell replacing from stacking.
            router->push("/conversation/c1");
            QTest::mouseClick(d.child<QPushButton>("connectLink"), Qt::LeftButton);
            QTRY_COMPARE(router->currentLocation(), "/gmail");
            QVERIFY(!router->canPop()); // the conversation page is left, not stacked on
            QTRY_VERIFY(!d.dialog || !d.dialog->isVisible());
            return;
        }
        if (shownPart == "methodChoice") {
            QVERIFY(d.child<QRadioButton>("gmailMethod")->isChecked()); // Gmail until chosen otherwise
            d.choose("domainMethod");
        }
        d.send();
        QTRY_VERIFY(!d.dialog || !d.dialog->isVisible());
        // Covers "domain only" and also "both", where the domain account was chosen above. Only
        // "Gmail only" reaches the else branch, as "none" has returned.
        if (domain.isValid()) {
            // This request has other keys than the Gmail one: the text goes under "body", and a
            // subject is made from the account's address. The extra parentheses keep the commas
            // inside the braces from splitting the macro's arguments.
            QCOMPARE(bodyOf(app.mail.lastBody("mail_smtp_send")),
                     (QJsonObject{{"toEmail", "ann@x.io"}, {"toName", "Ann"}, {"subject", "Message from me@shop.io"},
                                  {"body", "Hello there"}}));
            QCOMPARE(d.w.messageBar(), "Email sent to ann@x.io via me@shop.io");
        } else {
            QCOMPARE(app.mail.calls("gmail_send_email").size(), 1);
        }
    }

    void aChosenAccountThatGoesAwayFallsBack()
    {
        MailScreens app;
        app.mail.serveSampleMail();
        app.connect(gmailConnectionProvider, "gmail_tokens", "me@gmail.com");
        // Unlike in the table above, the invalid value here still makes a connection, one whose
        // address is unknown. That is why the subject checked at the end names Vormeld AI instead
        // of an address.
        app.connect(domainMailConnectionProvider, "domain_mail_accounts", QVariant()); // no address
        DialogWindow d(app, std::nullopt, QString("ann@x.io"));
        d.choose("gmailMethod");
        // Gmail is taken away while the dialog is open and Gmail is its chosen method. settle()
        // gives the dialog time to react before effectiveMethod() is read.
        runTask(app.container.notifier(gmailConnectionProvider).disconnect());
        settle();
        QCOMPARE(d.dialog->effectiveMethod(), MailAccountKind::Domain);
        QCOMPARE(d.child<QLabel>("methodNoticeTitle")->text(), "Sending via Domain Mail");
        d.send();
        QTRY_COMPARE(app.mail.calls("mail_smtp_send").size(), 1);
        QCOMPARE(bodyOf(app.mail.lastBody("mail_smtp_send")).value("subject").toString(), "Message from Vormeld AI");
    }

    void failuresStayInTheDialog()
    {
        MailScreens app;
        // The status is in the 2xx range, yet the dialog has to report it as a server error and
        // stay open.
        app.mail.reply("gmail_send_email", 201, "{}");
        app.connect(gmailConnectionProvider, "gmail_tokens", "me@gmail.com");
        DialogWindow d(app, std::nullopt, QString("ann@x.io"));
        d.send();
        QTRY_COMPARE(d.dialog->errorText(), "Failed to send: Exception: Server error (201)");
        QVERIFY(d.dialog->isVisible());
        QTRY_VERIFY(d.child<QPushButton>("sendButton")->isEnabled());

        // No customers: the note, and a new query at the next switch to the list.
        d.choose("pickOption");
        QCOMPARE(d.dialog->errorText(), QString()); // a mode change clears the error
        QTRY_VERIFY(shown(d.child("noCustomersText")));
        // Added while the dialog is open, so Cara can only appear if the list is queried again.
        addCustomer(app, "Cara", "cara@x.io");
        // The detour is needed because clicking a radio button that is already checked changes no
        // mode and so starts no query.
        d.choose("customOption");
        d.choose("pickOption");
        QTRY_VERIFY(shown(d.child("customerDropdown")));
        QCOMPARE(d.child<QComboBox>("customerDropdown")->itemText(0), "Cara <cara@x.io>");
    }

    void nothingClosesItWhileItSends_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("a send that goes") << false;
        QTest::newRow("a send that fails") << true;
    }
    void nothingClosesItWhileItSends()
    {
        QFETCH(bool, fails);
        using namespace std::chrono_literals;
        MailScreens app;
        // The reply is held back for two seconds of the backend's clock, which moves only when the
        // test advances it. The dialog therefore stays in its sending state for as long as the
        // checks below take.
        app.mail.reply("gmail_send_email", fails ? 500 : 200,
                       fails ? QByteArray(R"({"error":"Mailbox full"})") : QByteArray(R"({"success":true})"), 2s);
        app.connect(gmailConnectionProvider, "gmail_tokens", "me@gmail.com");
        DialogWindow d(app, std::nullopt, QString("ann@x.io"));
        d.send();
        QTRY_COMPARE(app.mail.calls("gmail_send_email").size(), 1);
        auto *cancel = d.child<QPushButton>("cancelButton");
        QVERIFY(!cancel->isEnabled());
        QVERIFY(!d.child<QPushButton>("sendButton")->isEnabled());
        // Escape, close() and reject() are tried in turn; settle() then runs whatever they queued,
        // so a late close would be noticed too.
        QTest::keyClick(d.dialog, Qt::Key_Escape);
        d.dialog->close(); // the window's close button
        d.dialog->reject();
        settle();
        QVERIFY(d.dialog && d.dialog->isVisible());

        // Releases the held reply. After a failure the buttons and Escape must work again; after a
        // success the dialog goes by itself.
        app.mail.clock().advance(2s);
        if (fails) {
            QTRY_VERIFY(d.dialog->errorText().startsWith("Failed to send: "));
            QVERIFY(d.dialog->isVisible());
            QVERIFY(cancel->isEnabled());
            QVERIFY(d.child<QPushButton>("sendButton")->isEnabled());
            QTest::keyClick(d.dialog, Qt::Key_Escape); // closable again
            QTRY_VERIFY(!d.dialog || !d.dialog->isVisible());
        } else {
            QTRY_COMPARE(d.w.messageBar(), "Email sent to ann@x.io via Gmail (me@gmail.com)");
            QVERIFY(!d.dialog || !d.dialog->isVisible());
        }
    }

    void anAiMessageOffersItFromItsBubble()
    {
        MailScreens app;
        app.connect(gmailConnectionProvider, "gmail_tokens", "me@gmail.com");
        // The name and address of the conversation are what the dialog should offer as its linked
        // customer.
        const Row conversation{{"user_id", app.mail.user.id}, {"customer_name", "Ann Lee"}, {"customer_email", "ann@x.io"}};
        const QString id = runTask(app.mail.client().from("conversations").insert(conversation).select().single())
                               .value("id")
                               .toString();
        // A second apart: messages of the same instant come in id order.
        const QDateTime sent = QDateTime::currentDateTimeUtc();
        int second = 0;
        for (const char *sender : {"user", "ai"}) {
            // Both messages have the same text, so only the sender tells them apart. The user's is
            // at second 0 and the AI's at second 1, which fixes them as bubbles 0 and 1.
            const Row message{{"conversation_id", id}, {"sender", sender}, {"content", "The pads cost $140."},
                              {"created_at", sent.addSecs(second++).toString(Qt::ISODateWithMs)}};
            runTask(app.mail.client().from("messages").insert(message).execute());
        }
        PageWindow w(new ConversationDetailScreen(id, app.container));
        auto *page = static_cast<ConversationDetailScreen *>(w.page);
        QTRY_COMPARE(page->bubbles().size(), 2);
        QVERIFY(!page->bubbles().at(0)->findChild<QPushButton *>("sendAsEmail")); // the user's own message
        auto *strip = page->bubbles().at(1)->findChild<QPushButton *>("sendAsEmail");
        QVERIFY(strip);
        QTest::mouseClick(strip, Qt::LeftButton);
        SendMessageEmailDialog *dialog = nullptr;
        // The dialog is searched for again at each poll until it exists under the window; the
        // inner parentheses mark the assignment as meant.
        QTRY_VERIFY((dialog = w.window.findChild<SendMessageEmailDialog *>()));
        QCOMPARE(dialog->findChild<QRadioButton *>("linkedOption")->text(), "Linked customer – Ann Lee");
        QTest::mouseClick(dialog->findChild<QPushButton *>("sendButton"), Qt::LeftButton);
        QTRY_COMPARE(app.mail.calls("gmail_send_email").size(), 1);
        QCOMPARE(bodyOf(app.mail.lastBody("gmail_send_email")),
                 (QJsonObject{{"toEmail", "ann@x.io"}, {"toName", "Ann Lee"}, {"messageContent", "The pads cost $140."}}));
    }
};

// The class with Q_OBJECT is declared in this source file, so its moc output has to be included
// after it.
VORMELD_TEST_MAIN(TstSendMessageEmailDialog)
#include "tst_send_message_email_dialog.moc"
