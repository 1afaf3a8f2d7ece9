// The own-domain connect sheet and the compose sheet offscreen against the
// local backend: the seventeen presets, the form's checks and what it sends,
// the compose sheet's AI draft, its send through each mailbox with the
// business signature, and its failure texts.
#include "features/mail/compose_sheet.h"
#include "features/mail/domain_mail_connect_sheet.h"
#include "mail_screens_harness.h"
#include "services/settings/settings_providers.h"
#include "ui/theme/theme.h"
#include "ui/widgets/bottom_sheet.h"
#include "ui/widgets/labeled_text_field.h"
#include "support/test_main.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace vormeld;
using namespace vormeld::test;
using namespace std::chrono_literals;

namespace {



// A window with the sheet open over it.
struct SheetWindow
{
    // The callable gets the page and hands back the sheet it opened, so one struct serves both the
    // connect and the compose sheet. QRect::bottom() is top + height - 1: in a window 800 high, a
    // panel resting on the lower edge has bottom 799, which passes the wait, while one still
    // partly below the edge does not.
    template<typename Open>
    explicit SheetWindow(Open open) : w(new QWidget)
    {
        sheet = open(w.page);
        // Once it has slid into its place, clicks reach what they aim at.
        waitFor([this] { return sheet->panel()->geometry().bottom() < w.window.height(); });
    }
    template<typename T = QWidget>
    T *child(const char *name) const
    {
        // Null when the sheet has been deleted, or when no descendant has both this object name
        // and the type T.
        return sheet ? sheet->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }
    // For the connect sheet's labelled fields; the compose tests look up their QLineEdit and
    // QPlainTextEdit directly. The result of child() is dereferenced unchecked, so the sheet must
    // still exist and the name must belong to a LabeledTextField.
    QLineEdit *field(const char *name) const { return child<LabeledTextField>(name)->lineEdit(); }
    QString error(const char *name) const { return child<LabeledTextField>(name)->error(); }
    // Replaces whatever the field holds, a prefilled port included, and then enters the text key
    // by key as a user would. An empty text therefore just leaves the field empty.
    void type(const char *name, const QString &text) const
    {
        QLineEdit *edit = field(name);
        edit->clear();
        QTest::keyClicks(edit, text);
    }

    // Declared before the sheet pointer because the constructor body opens the sheet on w.page,
    // and destroyed after it.
    PageWindow w;
    // Becomes null by itself when the sheet is deleted. Tests that wait for closing accept either
    // state, null or no longer open, since deletion may come later than closing.
    QPointer<BottomSheet> sheet;
};

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the one it is named after. Except for presets, each test builds its own
// MailScreens, so recorded calls, replies and settings start afresh for every row.
class TstMailSheets : public QObject
{
    Q_OBJECT

private:
    // Created by the first presets row and kept for the later ones, so state in this container
    // carries over from row to row.
    std::unique_ptr<MailScreens> m_presetApp;

private slots:
    // Qt Test calls this once after the last test function, so the shared backend goes while the
    // test run is still in progress.
    void cleanupTestCase() { m_presetApp.reset(); }

    // The presets in the order of the drop-down, each as choosing it fills the
    // server fields.
    void presets_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("imapHost");
        QTest::addColumn<QString>("imapPort");
        QTest::addColumn<QString>("smtpHost");
        QTest::addColumn<QString>("smtpPort");
        QTest::addColumn<QString>("note");
        // Counts up with each call of row below, so the order of the calls is the expected order
        // of the drop-down: Hostinger gets 0, Ionos 7 and Custom 16. A preset inserted in the
        // middle shifts all later positions without further edits, but the count compared in
        // presets() has to change with it.
        int position = 0;
        const auto row = [&position](const char *label, const char *imapHost, const char *imapPort,
                                     const char *smtpHost, const char *smtpPort, const char *note) {
            QTest::newRow(label) << position++ << QString::fromUtf8(label) << imapHost << imapPort << smtpHost
                                 << smtpPort << QString::fromUtf8(note);
        };
        row("Hostinger", "imap.hostinger.com", "993", "smtp.hostinger.com", "465", "");
        row("GoDaddy (Workspace)", "imap.secureserver.net", "993", "smtpout.secureserver.net", "465",
            "Use your GoDaddy Workspace email password");
        row("Namecheap Private Email", "mail.privateemail.com", "993", "mail.privateemail.com", "465", "");
        row("SiteGround", "imap.siteground.com", "993", "smtp.siteground.com", "465", "");
        row("Bluehost / HostGator", "mail.yourdomain.com", "993", "mail.yourdomain.com", "465",
            "Replace \"yourdomain.com\" with your actual domain in the fields below");
        row("DreamHost", "imap.dreamhost.com", "993", "smtp.dreamhost.com", "465", "");
        row("InMotion Hosting", "mail.inmotionhosting.com", "993", "mail.inmotionhosting.com", "465", "");
        row("Ionos (1&1)", "imap.ionos.com", "993", "smtp.ionos.com", "587", "");
        row("Zoho Mail", "imap.zoho.com", "993", "smtp.zoho.com", "465", "Enable IMAP in Zoho Mail settings first");
        row("Google Workspace", "imap.gmail.com", "993", "smtp.gmail.com", "465",
            "Use a Gmail App Password (not your Google account password)");
        row("Microsoft 365 / Outlook", "outlook.office365.com", "993", "smtp.office365.com", "587", "");
        row("Yahoo Mail", "imap.mail.yahoo.com", "993", "smtp.mail.yahoo.com", "465", "Use a Yahoo App Password");
        row("iCloud Mail", "imap.mail.me.com", "993", "smtp.mail.me.com", "587", "Use an iCloud App-Specific Password");
        row("Rackspace", "secure.emailsrvr.com", "993", "secure.emailsrvr.com", "465", "");
        row("FastMail", "imap.fastmail.com", "993", "smtp.fastmail.com", "465", "");
        // The bridge listens on the same machine, hence the loopback address and ports unlike
        // those of the hosted services.
        row("ProtonMail (Bridge)", "127.0.0.1", "1143", "127.0.0.1", "1025",
            "Requires Proton Mail Bridge running on your computer");
        // Choosing this one empties both hosts but still sets the ports: in presets() the typed
        // "typed.host" has to become "" and the typed 2525 has to become 465.
        row("Custom / Other", "", "993", "", "465", "Enter your host's IMAP and SMTP server addresses manually");
    }
    void presets()
    {
        QFETCH(int, position);
        QFETCH(QString, label);
        QFETCH(QString, imapHost);
        QFETCH(QString, imapPort);
        QFETCH(QString, smtpHost);
        QFETCH(QString, smtpPort);
        QFETCH(QString, note);
        if (!m_presetApp)
            m_presetApp = std::make_unique<MailScreens>(); // one backend for the seventeen rows
        SheetWindow s([this](QWidget *page) { return showDomainMailConnect(page, m_presetApp->container); });
        auto *dropdown = s.child<QComboBox>("providerDropdown");
        // Guards the end of the list: a preset added to the drop-down without a row here would
        // otherwise go unnoticed.
        QCOMPARE(dropdown->count(), 17);
        QCOMPARE(dropdown->currentIndex(), -1); // none chosen at first
        const int index = position;
        QCOMPARE(dropdown->itemText(index), label);

        // Typed values of the server fields are replaced, the others kept.
        s.type("emailField", "ann@shop.io");
        s.type("imapHostField", "typed.host");
        s.type("smtpPortField", "2525");
        dropdown->setCurrentIndex(index);
        // QComboBox emits activated when the user picks an entry, not when setCurrentIndex is
        // called, so the test emits it to complete the choice.
        emit dropdown->activated(index);
        QCOMPARE(s.field("imapHostField")->text(), imapHost);
        QCOMPARE(s.field("imapPortField")->text(), imapPort);
        QCOMPARE(s.field("smtpHostField")->text(), smtpHost);
        QCOMPARE(s.field("smtpPortField")->text(), smtpPort);
        QCOMPARE(s.field("emailField")->text(), "ann@shop.io");
        // A preset without a note must hide the label, so visibility is compared for every row and
        // the text just for those that have one.
        QCOMPARE(shown(s.child("providerNote")), !note.isEmpty());
        if (!note.isEmpty())
            QCOMPARE(s.child<QLabel>("providerNote")->text(), note);
        // The next row opens another sheet on the same container, so this one is closed first.
        s.sheet->done(BottomSheet::kDismissed);
    }

    void theFormIsCheckedOnConnect_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("imapHost");
        QTest::addColumn<QString>("emailError");
        QTest::addColumn<QString>("passwordError");
        QTest::addColumn<QString>("imapError");
        // An empty expected error means the field passes. The SMTP host is filled in by the test
        // itself for every row, so it plays no part in the outcome.
        QTest::newRow("all empty") << "" << "" << "" << "Enter a valid email" << "Required" << "Required";
        QTest::newRow("no @") << "ann.shop.io" << "pw" << "imap.shop.io" << "Enter a valid email" << "" << "";
        // Shows how lenient the checks are: a lone "@" passes as an email, and two spaces count as
        // a password. This row is the one expected to reach the backend.
        QTest::newRow("blanks pass Required") << "@" << "  " << " " << "" << "" << "";
    }
    void theFormIsCheckedOnConnect()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, imapHost);
        QFETCH(QString, emailError);
        QFETCH(QString, passwordError);
        QFETCH(QString, imapError);
        // Declared before the SheetWindow, here and in the tests below, so that the window and its
        // sheet are destroyed before the container they were opened with.
        MailScreens app;
        // The row that passes the checks just has to arrive at the backend. What the sheet does
        // with a failed connect is tested in aFailedConnectKeepsTheSheetAndShowsWhy.
        app.mail.reply("domain_mail_connect", 202, R"({"error":"stop here"})");
        SheetWindow s([&](QWidget *page) { return showDomainMailConnect(page, app.container); });
        QCOMPARE(s.error("emailField"), QString()); // nothing is checked before connect
        s.type("emailField", email);
        s.type("passwordField", password);
        s.type("imapHostField", imapHost);
        s.type("smtpHostField", "smtp.shop.io");
        QTest::mouseClick(s.child<QPushButton>("connectButton"), Qt::LeftButton);
        settle();
        QCOMPARE(s.error("emailField"), emailError);
        QCOMPARE(s.error("passwordField"), passwordError);
        QCOMPARE(s.error("imapHostField"), imapError);
        const bool valid = emailError.isEmpty() && passwordError.isEmpty() && imapError.isEmpty();
        // One error is enough to hold back the request. QTRY_COMPARE stops at the first match, so
        // the refused rows compare 0 at once, while the valid row waits for its call to come in.
        QTRY_COMPARE(app.mail.calls("domain_mail_connect").size(), valid ? 1 : 0);
    }

    void aConnectSendsTheFormAndClosesTheSheet()
    {
        MailScreens app;
        // The handler first creates the account in the backend, so that the connection can be read
        // as connected at the end, and then answers with a delay of 2s. That delay runs on the
        // backend's clock, which the test moves itself, so the busy state can be examined for as
        // long as needed.
        app.mail.backend().setFunctionHandler("domain_mail_connect", [&app](const FunctionCall &, FunctionContext &) {
            app.mail.connectAccount("domain_mail_accounts", "ann@shop.io");
            return FunctionReply{200, R"({"success":true})", "application/json", 2s};
        });
        SheetWindow s([&](QWidget *page) { return showDomainMailConnect(page, app.container); });
        // The inputs are chosen to show the clean-up before sending: blanks around the address,
        // blanks that belong to the password, an empty port, a blank host and a port that is not a
        // number.
        s.type("emailField", " ann@shop.io ");
        s.type("passwordField", " secret ");
        s.type("imapHostField", "imap.shop.io");
        s.type("imapPortField", "");
        s.type("smtpHostField", " ");
        s.type("smtpPortField", "abc");
        auto *button = s.child<QPushButton>("connectButton");
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY(!button->isEnabled());
        QCOMPARE(button->text(), "Connecting && verifying…"); // shown with one "&"
        QTRY_COMPARE(app.mail.calls("domain_mail_connect").size(), 1);
        // The address is trimmed but the password is sent with its blanks. The empty port becomes
        // 993 and "abc" becomes 465, both sent as numbers. The blank SMTP host becomes
        // "mail.shop.io", and the display name is "ann", the part of the address before the "@".
        QCOMPARE(bodyOf(app.mail.lastBody("domain_mail_connect")),
                 (QJsonObject{{"email", "ann@shop.io"}, {"password", " secret "}, {"displayName", "ann"},
                              {"imapHost", "imap.shop.io"}, {"imapPort", 993}, {"imapSecure", true},
                              {"smtpHost", "mail.shop.io"}, {"smtpPort", 465}, {"smtpSecure", true}}));
        // The reply is still held back by the clock, so the sheet has to stay open although the
        // request has already arrived.
        QVERIFY(s.sheet && s.sheet->isOpen());
        app.mail.clock().advance(2s);
        QTRY_VERIFY(!s.sheet || !s.sheet->isOpen());
        // Checks more than the closing of the sheet: the provider must have picked up the account
        // that the handler added.
        QVERIFY(app.container.read(domainMailConnectionProvider).isConnected);
    }

    void aFailedConnectKeepsTheSheetAndShowsWhy()
    {
        MailScreens app;
        // A 2xx status alone does not count as connected. The body has neither a success flag nor
        // an error text, so the sheet has to fall back to its general message.
        app.mail.reply("domain_mail_connect", 202, "{}");
        SheetWindow s([&](QWidget *page) { return showDomainMailConnect(page, app.container); });
        s.type("emailField", "ann@shop.io");
        s.type("passwordField", "wrong");
        s.type("imapHostField", "imap.shop.io");
        s.type("smtpHostField", "smtp.shop.io");
        QTest::mouseClick(s.child<QPushButton>("connectButton"), Qt::LeftButton);
        QTRY_VERIFY(shown(s.child("connectError")));
        QCOMPARE(s.child<QLabel>("connectError")->text(), "Failed to connect. Check your credentials.");
        QVERIFY(s.sheet->isOpen());
        // The entries stay and the button is enabled again, so the user can correct the password
        // and retry without filling in the form anew.
        QCOMPARE(s.field("passwordField")->text(), "wrong");
        QVERIFY(s.child<QPushButton>("connectButton")->isEnabled());
    }

    void composeSendsThroughTheChosenMailbox_data()
    {
        QTest::addColumn<bool>("domain");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QStringList>("signature"); // business name, phone, business e-mail
        QTest::addColumn<QString>("function");
        QTest::addColumn<QJsonObject>("body");
        // The expected bodies differ by mailbox. Gmail gets the text as messageContent and no
        // subject key when the subject is empty; the own domain gets it as body and the subject
        // even when empty. Signature parts left empty in the settings are omitted in both, so
        // {"Shop", "", ""} adds just sigName.
        QTest::newRow("Gmail, signed") << false << " Hello " << QStringList{"Shop", "555", "shop@x.io"}
                                       << "gmail_send_email"
                                       << QJsonObject{{"toEmail", "a@x.io"}, {"messageContent", "Text"},
                                                      {"subject", "Hello"}, {"sigName", "Shop"}, {"sigPhone", "555"},
                                                      {"sigEmail", "shop@x.io"}};
        QTest::newRow("Gmail, no subject, unsigned") << false << "" << QStringList{"", "", ""} << "gmail_send_email"
                                                     << QJsonObject{{"toEmail", "a@x.io"}, {"messageContent", "Text"}};
        QTest::newRow("own domain, no subject") << true << "" << QStringList{"Shop", "", ""} << "mail_smtp_send"
                                                << QJsonObject{{"toEmail", "a@x.io"}, {"subject", ""}, {"body", "Text"},
                                                               {"sigName", "Shop"}};
    }
    void composeSendsThroughTheChosenMailbox()
    {
        QFETCH(bool, domain);
        QFETCH(QString, subject);
        QFETCH(QStringList, signature);
        QFETCH(QString, function);
        QFETCH(QJsonObject, body);
        MailScreens app;
        app.mail.serveSampleMail();
        app.mail.reply("gmail_send_email", QJsonObject{{"success", true}});
        SettingsNotifier &settings = app.container.notifier(settingsProvider);
        // The signature is not entered in the sheet but comes from the settings, so these are
        // stored before the sheet opens. Each task is run to its end first.
        runTask(settings.setBusinessName(signature[0]));
        runTask(settings.setPhoneNumber(signature[1]));
        runTask(settings.setBusinessEmail(signature[2]));
        SheetWindow s([&](QWidget *page) { return showGmailCompose(page, app.container, domain); });
        QTest::keyClicks(s.child<QLineEdit>("toField"), " a@x.io ");
        QTest::keyClicks(s.child<QLineEdit>("subjectField"), subject);
        s.child<QPlainTextEdit>("messageField")->insertPlainText("  Text\n");
        QTest::mouseClick(s.child<QPushButton>("sendButton"), Qt::LeftButton);
        // The confirmation appears in the page's window rather than in the sheet, so it can still
        // be read after the sheet has closed. It names the trimmed address.
        QTRY_COMPARE(s.w.messageBar(), "Email sent to a@x.io");
        QVERIFY(!s.sheet || !s.sheet->isOpen());
        QCOMPARE(app.mail.calls(function).size(), 1);
        QCOMPARE(bodyOf(app.mail.lastBody(function)), body);
    }

    void composeFailureTexts_data()
    {
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("error");
        // Both fields are empty here, yet the message is about the recipient: that check comes
        // first. This row and the next fail in the sheet itself, so their status and reply do not
        // matter.
        QTest::newRow("nothing filled in") << "" << "" << 200 << QByteArray() << "Please enter a recipient email address.";
        // Blanks alone count as an empty message, unlike the password in the connect form.
        QTest::newRow("no message") << "a@x.io" << "  " << 200 << QByteArray() << "Email body cannot be empty.";
        // With no error text in the reply, the message is built from the status code.
        QTest::newRow("204 is a failure") << "a@x.io" << "Text" << 204 << QByteArray()
                                          << "Failed to send: Exception: Send failed (204)";
        // An error reported inside a 2xx reply is shown with "Exception: " before it, whereas the
        // 500 row below shows the backend's text without that word.
        QTest::newRow("2xx with an error") << "a@x.io" << "Text" << 202 << QByteArray(R"({"error":"Daily limit"})")
                                           << "Failed to send: Exception: Daily limit";
        QTest::newRow("outside 2xx") << "a@x.io" << "Text" << 500 << QByteArray(R"({"error":"Gmail is down"})")
                                     << "Failed to send: Gmail is down";
    }
    void composeFailureTexts()
    {
        QFETCH(QString, to);
        QFETCH(QString, message);
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, error);
        MailScreens app;
        app.mail.reply("gmail_send_email", status, reply);
        SheetWindow s([&](QWidget *page) { return showGmailCompose(page, app.container, false); });
        auto *screen = s.child<GmailComposeScreen>("GmailComposeScreen");
        QTest::keyClicks(s.child<QLineEdit>("toField"), to);
        QTest::keyClicks(s.child<QPlainTextEdit>("messageField"), message);
        QTest::mouseClick(s.child<QPushButton>("sendButton"), Qt::LeftButton);
        // Waits because the text may come from the sheet's own check or from a reply that has yet
        // to arrive; one comparison covers both kinds of row.
        QTRY_COMPARE(screen->errorText(), error);
        QTRY_VERIFY(s.child<QPushButton>("sendButton")->isEnabled());
        QVERIFY(s.sheet->isOpen());
        QCOMPARE(s.child<QLineEdit>("toField")->text(), to); // everything typed stays
        QTest::keyClicks(s.child<QLineEdit>("subjectField"), "x");
        QCOMPARE(screen->errorText(), QString()); // the next change clears it
    }

    void composeDraftsWithTheAi()
    {
        MailScreens app;
        // The reply has a subject but leaves out the body, which makes the first draft a test of
        // the missing part too.
        app.mail.reply("gmail_compose_ai", QJsonObject{{"subject", "Meeting follow-up"}});
        SheetWindow s([&](QWidget *page) { return showGmailCompose(page, app.container, true); });
        auto *screen = s.child<GmailComposeScreen>("GmailComposeScreen");
        QVERIFY(!screen->isAiPanelOpen());
        QTest::mouseClick(s.child<QPushButton>("aiBar"), Qt::LeftButton);
        // The prompt and its button belong to the AI panel, so the panel gets time to open before
        // the next click.
        settle();
        QVERIFY(screen->isAiPanelOpen());
        QTest::mouseClick(s.child<QPushButton>("generateButton"), Qt::LeftButton);
        // Compared without waiting: an empty prompt is refused during the click itself, and no
        // request goes out.
        QCOMPARE(screen->errorText(), "Enter a prompt first.");
        QVERIFY(app.mail.calls("gmail_compose_ai").isEmpty());

        // Gives the message something to lose, so that the draft without a body visibly replaces
        // it rather than leaving it alone.
        QTest::keyClicks(s.child<QPlainTextEdit>("messageField"), "old text");
        QTest::keyClicks(s.child<QPlainTextEdit>("promptField"), " Follow up ");
        QTest::mouseClick(s.child<QPushButton>("generateButton"), Qt::LeftButton);
        QTRY_COMPARE(s.child<QLineEdit>("subjectField")->text(), "Meeting follow-up");
        QCOMPARE(s.child<QPlainTextEdit>("messageField")->toPlainText(), ""); // no body: emptied
        // Compared as bytes, so an additional key would fail as well: while the recipient is
        // empty, toEmail is left out altogether. The prompt is trimmed in the request, but its
        // field keeps the blanks.
        QCOMPARE(app.mail.lastBody("gmail_compose_ai"), QByteArray(R"({"prompt":"Follow up"})"));
        QVERIFY(!screen->isAiPanelOpen());
        QCOMPARE(s.child<QPlainTextEdit>("promptField")->toPlainText(), " Follow up ");

        // With a recipient, the AI is told it; a failure shows as it is.
        QTest::keyClicks(s.child<QLineEdit>("toField"), "ann@x.io ");
        // A 204 counts as a failed draft. The panel closed after the first success and has to be
        // opened again; the prompt is still there, so it is not retyped.
        app.mail.reply("gmail_compose_ai", 204, "");
        QTest::mouseClick(s.child<QPushButton>("aiBar"), Qt::LeftButton);
        settle();
        QTest::mouseClick(s.child<QPushButton>("generateButton"), Qt::LeftButton);
        // Unlike a failed send, the text has no "Failed to send: " before it. The blank typed
        // after the recipient is gone from the request.
        QTRY_COMPARE(screen->errorText(), "Exception: AI error (204)");
        QCOMPARE(app.mail.lastBody("gmail_compose_ai"), QByteArray(R"({"prompt":"Follow up","toEmail":"ann@x.io"})"));
    }

    void aSendFinishingAfterTheSheetClosedShowsNothing()
    {
        MailScreens app;
        // The reply is held for 3s of backend time, long enough to close the sheet while the send
        // is under way.
        app.mail.reply("gmail_send_email", 200, R"({"success":true})", 3s);
        SheetWindow s([&](QWidget *page) { return showGmailCompose(page, app.container, false); });
        QTest::keyClicks(s.child<QLineEdit>("toField"), "a@x.io");
        QTest::keyClicks(s.child<QPlainTextEdit>("messageField"), "Text");
        QTest::mouseClick(s.child<QPushButton>("sendButton"), Qt::LeftButton);
        QTRY_COMPARE(s.child<QPushButton>("sendButton")->text(), "Sending…");
        // Discarding is blocked during a send, but the close button still works, and that is the
        // way out this test takes.
        QVERIFY(!s.child<QPushButton>("discardButton")->isEnabled());
        QTest::mouseClick(s.child<QToolButton>("closeButton"), Qt::LeftButton);
        QVERIFY(!s.sheet->isOpen());
        // Closing the sheet does not call off the send: the request still reaches the backend.
        QTRY_COMPARE(app.mail.calls("gmail_send_email").size(), 1);
        app.mail.clock().advance(3s);
        // Waits until the sheet object itself is deleted, so the reply has no sheet left to report
        // to. From here on s.child() returns null.
        QTRY_VERIFY(!s.sheet);
        settle();
        QCOMPARE(s.w.messageBar(), QString());
    }

    // A five-digit port shows whole at every text size, also in the thicker
    // border of the focused field and after the size changed with the sheet
    // open: the text does not scroll when the cursor goes to its end. Last, as
    // it leaves the application themed.
    void portFieldsShowFiveDigitsWhole_data()
    {
        QTest::addColumn<QString>("openedAt");
        QTest::addColumn<QString>("shownAt");
        for (const char *size : {"small", "medium", "large"})
            QTest::newRow(size) << QString::fromLatin1(size) << QString::fromLatin1(size);
        // The two sizes differ just in this row, which makes the test apply the theme a second
        // time under an open sheet.
        QTest::newRow("made large while open") << "small" << "large";
    }
    void portFieldsShowFiveDigitsWhole()
    {
        QFETCH(QString, openedAt);
        QFETCH(QString, shownAt);
        const AppThemeConfig preset = AppThemeConfig::fromId("plain_light");
        // Set before the sheet is built, so its fields are first laid out at the opening size.
        applyTheme(*qApp, preset, textScaleFor(openedAt));
        MailScreens app;
        SheetWindow s([&](QWidget *page) { return showDomainMailConnect(page, app.container); });
        if (shownAt != openedAt) {
            applyTheme(*qApp, preset, textScaleFor(shownAt));
            settle();
        }
        for (const char *name : {"imapPortField", "smtpPortField"}) {
            QLineEdit *edit = s.field(name);
            edit->setFocus();
            edit->setText("10993");
            edit->setCursorPosition(0);
            edit->grab(); // a paint places the text for the cursor
            // The cursor's left edge at position 0 marks where the text begins, and it moves left
            // when the field scrolls its text.
            const auto cursorLeft = [edit] { return edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(); };
            const int start = cursorLeft();
            edit->setCursorPosition(5);
            edit->grab();
            // No grab() follows on purpose: QLineEdit adjusts its scrolling when it paints, so
            // another paint would bring the start back into view and hide the shift. In a field 8
            // pixels too narrow, the cursor would now be about 8 pixels left of start.
            edit->setCursorPosition(0);
            QVERIFY2(cursorLeft() == start, name); // the same text start: nothing scrolled away
        }
    }
};

VORMELD_TEST_MAIN(TstMailSheets)
#include "tst_mail_sheets.moc"
