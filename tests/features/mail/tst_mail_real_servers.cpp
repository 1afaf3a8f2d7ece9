// The own-domain mail of the Mail page end to end: the app's own notifier,
// mailbox and thread page against the local backend, which talks to a real
// Dovecot and a real SMTP server started by the test.
#include "../../localbackend/mail_servers.h"
#include "features/mail/domain_mail_connection.h"
#include "features/mail/gmail_inbox_screen.h"
#include "features/mail/mail_thread_screens.h"
#include "features/mail/mail_widgets.h"
#include "mail_screens_harness.h"
#include "support/test_main.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QtTest>

using namespace vormeld;
using namespace vormeld::test;

// One message travels the whole way: it is put into the IMAP inbox, listed, opened, marked as
// seen, answered and received by the SMTP server. The steps build on each other, so the first
// failing one ends the test.
class TstMailRealServers : public QObject
{
    Q_OBJECT

private slots:
    void connectReadAndAnswer()
    {
        MailServers servers(true);
        // If a server could not be started, the test stops here with the reason instead of running
        // into timeouts further down.
        QVERIFY2(servers.ok, qPrintable(servers.problem));
        // A second IMAP client beside the app, logged in to the same account. It places the
        // message and later reads its flag from the server, independently of what the app shows.
        localbackend::ImapClient seed(localbackend::MailServer{"localhost", servers.imapsPort},
                                      localbackend::MailLogin{MailServers::user, MailServers::password},
                                      servers.options(), nullptr);
        localbackend::MailFailure failure;
        // A raw message: CRLF line ends, and an empty line between headers and text. Its
        // Message-ID is what the reply must refer to at the end.
        QVERIFY(seed.append("INBOX",
                            "From: Ann Lee <ann@example.org>\r\nTo: owner@example.com\r\nSubject: Quote request\r\n"
                            "Date: Tue, 15 Dec 2026 10:20:00 +0000\r\nMessage-ID: <quote@example.org>\r\n\r\n"
                            "Can you come on Monday?\r\n",
                            &failure));
        // Clears the seen flag explicitly, since the unread row and the later change to seen both
        // depend on it.
        QVERIFY(seed.setSeen("INBOX", {1}, false, &failure));

        MailScreens app;
        app.mail.backend().setMailTransportOptions(servers.options());
        // The local backend has no AI model: the draft comes from a recording handler.
        app.mail.reply("gmail_compose_ai", QJsonObject{{"body", "Monday works."}});
        DomainMailConnectRequest request{"Owner Plumbing", MailServers::user, QString("localhost"), servers.imapsPort,
                                         MailServers::password, QString("127.0.0.1"), servers.smtpPort};
        // runTask waits for the connection attempt to finish, so its result can be checked on the
        // next line without polling.
        runTask(app.container.notifier(domainMailConnectionProvider).connect(request));
        QVERIFY2(app.container.read(domainMailConnectionProvider).isConnected,
                 qPrintable(app.container.read(domainMailConnectionProvider).error.value_or(QString())));

        PageWindow inbox(new GmailInboxScreen(app.container));
        MailInboxView *list = static_cast<GmailInboxScreen *>(inbox.page)->inbox();
        // Real servers answer more slowly than recorded handlers, hence 15 seconds in place of the
        // usual 5 of QTRY_.
        QTRY_COMPARE_WITH_TIMEOUT(list->tiles().size(), 1, 15000);
        // A copy, so that the thread page can be opened from it without depending on the tile.
        const ThreadRow row = list->tiles().first()->row();
        QCOMPARE(row.subject, "Quote request");
        QVERIFY(row.unread);

        PageWindow thread(new DomainMailThreadScreen(row.id, row.subject, row.from, app.container));
        QTRY_VERIFY_WITH_TIMEOUT(thread.window.findChild<QTextEdit *>("bodyText"), 15000);
        QCOMPARE(thread.window.findChild<QTextEdit *>("bodyText")->toPlainText(), "Can you come on Monday?");
        // Opening the thread must set the flag on the server. A failed lookup or a missing entry
        // counts as not seen, and the poll goes on.
        QTRY_VERIFY_WITH_TIMEOUT(seed.seen("INBOX", {1}, &failure).value_or(QHash<quint32, bool>{}).value(1), 15000);

        QTest::mouseClick(thread.child<QPushButton>("draftReplyButton"), Qt::LeftButton);
        QTRY_COMPARE(thread.child<QPlainTextEdit>("draftField")->toPlainText(), "Monday works.");
        QTest::mouseClick(thread.child<QPushButton>("approveButton"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(thread.messageBar(), "Reply sent!", 15000);
        const QList<QJsonObject> received = servers.received();
        QCOMPARE(received.size(), 1);
        // The server must get the bare address, without the name "Ann Lee" that stood in the
        // sender.
        QCOMPARE(received.first().value("to").toArray(), QJsonArray{"ann@example.org"});
        QVERIFY(received.first().value("data").toString().contains("In-Reply-To: <quote@example.org>"));
    }
};

VORMELD_TEST_MAIN(TstMailRealServers)
#include "tst_mail_real_servers.moc"
