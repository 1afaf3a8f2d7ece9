// Renders the mail screens in a light and a dark preset to PNG files, to look at:
//   xvfb-run vormeld-mail-gallery [output folder, default /tmp/mail-shots]
// Runs against an in-process local backend with a fresh signed-in user.
#include <QJsonArray> // before the harness, which uses them
#include <QJsonObject>

#include "support/gallery.h"
#include "features/mail/compose_sheet.h"
#include "features/mail/domain_mail_connect_sheet.h"
#include "features/mail/gmail_inbox_screen.h"
#include "features/mail/mail_thread_screens.h"
#include "features/mail/send_message_email_dialog.h"
#include "mail_screens_harness.h"
#include "ui/theme/app_theme_config.h"
#include "ui/theme/theme.h"
#include "ui/widgets/bottom_sheet.h"
#include "ui/widgets/vormeld_background.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QPushButton>

using namespace vormeld;
using namespace vormeld::test;

namespace {

// The one place for the last argument that all shots of this gallery share.
void save(QWidget &window, const QString &out, const QString &name)
{
    saveWindowShot(window, out, name, 600);
}

// Three threads that fill the list rows differently: a name with an address, unread and with a
// message count; a bare address without a count; and one without a subject. The same threads are
// served to both inboxes, so their shots can be compared.
QJsonArray sampleThreads(const QDateTime &now)
{
    // Dates are taken back from now, so the threads keep their age whenever the gallery is run: 2
    // hours, 30 hours, and 24 * 9 = 216 hours, which is nine days.
    const auto at = [&now](qint64 hoursAgo) { return now.addSecs(-hoursAgo * 3600).toString(Qt::ISODate); };
    return {
        QJsonObject{{"id", "t1"}, {"from", "Ann Lee <ann@example.com>"}, {"subject", "Quote for the brake service"},
                    {"snippet", "Hi, could you send me the price for the brake pads we talked about on Tuesday?"},
                    {"date", at(2)}, {"messageCount", 3}, {"unread", true}},
        QJsonObject{{"id", "t2"}, {"from", "<orders@supplier.example>"}, {"subject", "Your order has shipped"},
                    {"snippet", "Order 4411 is on its way."}, {"date", at(30)}, {"unread", false}},
        QJsonObject{{"id", "t3"}, {"from", "Bob Ray <bob@example.com>"}, {"snippet", "Thanks again!"},
                    {"date", at(24 * 9)}, {"unread", false}},
    };
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/mail-shots");
    // Creates missing parent folders as well, and an existing folder is fine.
    QDir().mkpath(out);

    // Each preset yields eight pictures named after it, such as plain_dark-inbox. Every block
    // below has its own MailScreens, so canned replies and connected accounts do not carry over
    // from one to the next.
    for (const char *preset : {"plain_light", "plain_dark", "green_ice"}) {
        // Applied before the widgets of this round are built, so they start out in the right
        // theme.
        applyTheme(app, AppThemeConfig::fromId(QString::fromLatin1(preset)), textScaleFor(QStringLiteral("medium")));
        const QString name = QString::fromLatin1(preset);
        {
            // No account is connected in this block, which is what brings up the prompt. The
            // fixture is declared before the window so that its container outlives the page, and
            // the other blocks keep the same order.
            MailScreens screens;
            auto *page = new GmailInboxScreen(screens.container);
            VormeldAppWrapper window(page);
            window.resize(900, 760);
            window.show();
            galleryPause(300);
            save(window, out, name + QStringLiteral("-prompt"));
            // Opened over the same page, so the prompt has to be saved first.
            showDomainMailConnect(page, screens.container);
            save(window, out, name + QStringLiteral("-connect-sheet"));
        }
        {
            MailScreens screens;
            // Read from the fixture's clock and not the system's, so that thread dates and the
            // backend agree on what now is.
            const QDateTime now = screens.mail.clock().now();
            screens.mail.serveSampleMail();
            // Replies and connections are set up before the page is built, so that whatever it
            // requests on opening is already answered.
            screens.mail.reply("gmail_fetch_inbox", QJsonObject{{"threads", sampleThreads(now)}});
            screens.mail.reply("mail_imap_fetch", QJsonObject{{"threads", sampleThreads(now)}, {"hasMore", false}});
            screens.connect(gmailConnectionProvider, "gmail_tokens", "owner@gmail.com");
            screens.connect(domainMailConnectionProvider, "domain_mail_accounts", "hello@yourbusiness.com");
            auto *page = new GmailInboxScreen(screens.container);
            VormeldAppWrapper window(page);
            window.resize(900, 760);
            window.show();
            save(window, out, name + QStringLiteral("-inbox"));
            // A click from code does not move the focus as a real one would, so the chip is given
            // it first.
            page->findChild<QWidget *>(QStringLiteral("domainChip"))->setFocus();
            // Both calls run on the GUI thread, so the click is handled before invokeMethod
            // returns.
            QMetaObject::invokeMethod(page->findChild<QAbstractButton *>(QStringLiteral("domainChip")), "click");
            save(window, out, name + QStringLiteral("-domain-inbox"));
            showGmailCompose(page, screens.container, true);
            save(window, out, name + QStringLiteral("-compose"));
        }
        {
            MailScreens screens;
            screens.mail.serveSampleMail();
            // The two messages carry their dates in different forms, a mail header date and an ISO
            // one, and their bodies differ in having line breaks or not.
            screens.mail.reply(
                "gmail_fetch_thread",
                QJsonObject{{"messages",
                             QJsonArray{QJsonObject{{"from", "Ann Lee <ann@example.com>"},
                                                    {"date", "Tue, 3 Mar 2026 10:15:00 +0000"},
                                                    {"body", "Hi,\n\nCould you send me the price for the brake pads?\n\nAnn"}},
                                        QJsonObject{{"from", "Owner <owner@gmail.com>"}, {"date", "2026-03-03T12:00:00Z"},
                                                    {"body", "Hi Ann, of course. I will get back to you today."}}}}});
            // The canned draft that the button below asks for.
            screens.mail.reply("gmail_ai_reply",
                               QJsonObject{{"draftText", "Hi Ann,\n\nThe pads cost $140 fitted. Shall I book you in?"},
                                           {"replyToEmail", "ann@example.com"}});
            auto *page = new GmailThreadScreen("t1", QString("Quote for the brake service"),
                                               QString("Ann Lee <ann@example.com>"), screens.container);
            VormeldAppWrapper window(page);
            window.resize(900, 760);
            window.show();
            // Gives the thread time to arrive before its reply button is looked up and pressed.
            galleryPause(300);
            QMetaObject::invokeMethod(page->findChild<QPushButton *>(QStringLiteral("draftReplyButton")), "click");
            save(window, out, name + QStringLiteral("-gmail-thread"));
        }
        {
            MailScreens screens;
            screens.mail.serveSampleMail();
            // The reply address differs from the sender's, so the picture can show which of the
            // two an answer is addressed to.
            screens.mail.reply("mail_imap_thread",
                               QJsonObject{{"from", "Ann Lee <ann@example.com>"}, {"to", "hello@yourbusiness.com"},
                                           {"replyTo", "office@example.com"}, {"date", "Tue, 3 Mar 2026 10:15:00 +0000"},
                                           {"subject", "Quote"}, {"body", "Could you send me the price?"}});
            // A success status with an error in its body: the request gets through but the mail is
            // refused. Approving the draft below leads to this answer.
            screens.mail.reply("mail_smtp_send", 202, R"({"error":"The mail server refused the message"})");
            auto *page = new DomainMailThreadScreen("42", QString("Quote"), QString("Ann Lee <ann@example.com>"),
                                                    screens.container);
            VormeldAppWrapper window(page);
            window.resize(900, 760);
            window.show();
            galleryPause(300);
            QMetaObject::invokeMethod(page->findChild<QPushButton *>(QStringLiteral("draftReplyButton")), "click");
            // The approve button belongs to the draft, so the draft needs time to arrive before it
            // can be pressed.
            galleryPause(400);
            QMetaObject::invokeMethod(page->findChild<QPushButton *>(QStringLiteral("approveButton")), "click");
            save(window, out, name + QStringLiteral("-domain-thread"));
        }
        {
            MailScreens screens;
            // Both kinds of account are connected before the dialog is opened.
            screens.connect(gmailConnectionProvider, "gmail_tokens", "owner@gmail.com");
            screens.connect(domainMailConnectionProvider, "domain_mail_accounts", "hello@yourbusiness.com");
            // An empty page is enough, as only the dialog is pictured.
            auto *host = new QWidget;
            VormeldAppWrapper window(host);
            window.resize(900, 760);
            window.show();
            // Returns while the dialog is still open, which is what lets the code go on to picture
            // it. The message is long enough to wrap over several lines.
            auto *dialog = showSendMessageEmailDialog(
                host, screens.container,
                "Thanks for the details, Ann. A brake inspection takes about an hour; pads for most vans cost between "
                "$120 and $180 fitted. We could look at it on Tuesday morning or Thursday afternoon, whichever suits "
                "you better. Let me know and I will book it in.",
                QString("Ann Lee"), QString("ann@example.com"));
            galleryPause(300);
            // The dialog itself is passed here, not the window around it.
            save(*dialog, out, name + QStringLiteral("-send-dialog"));
            // Closed before its host window and the container go out of scope.
            dialog->close();
        }
    }
    return 0;
}
