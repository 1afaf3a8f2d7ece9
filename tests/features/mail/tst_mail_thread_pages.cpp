// The Gmail and own-domain thread pages offscreen against the local backend:
// the thread as fetched, marking it read, the AI reply draft (generate, edit,
// regenerate, dismiss, send) with the bodies the mail functions get, and the
// own-domain page's "Reply to:" line and mailbox reload after a send.
#include "features/mail/mail_thread_screens.h"
#include "features/mail/mailboxes.h"
#include "mail_screens_harness.h"
#include "support/optional_text.h"
#include "support/test_main.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

using namespace vormeld;
using namespace vormeld::test;

namespace {

QString textOf(const QWidget *parent, const char *name)
{
    if (const auto *label = parent->findChild<QLabel *>(QString::fromLatin1(name)))
        return label->isVisibleTo(parent->window()) ? label->text() : QStringLiteral("<hidden>");
    return QStringLiteral("<none>");
}

QStringList cardBodies(const QWidget *page)
{
    QStringList bodies;
    for (const QTextEdit *body : page->findChildren<QTextEdit *>("bodyText"))
        bodies << body->toPlainText();
    return bodies;
}

void click(const PageWindow &w, const char *button)
{
    auto *target = w.child<QPushButton>(button);
    QVERIFY2(target && target->isEnabled(), button);
    QTest::mouseClick(target, Qt::LeftButton);
}

} // namespace

class TstMailThreadPages : public QObject
{
    Q_OBJECT

private slots:
    void aGmailReplyIsDraftedEditedAndSent()
    {
        MailScreens app;
        app.mail.serveSampleMail();
        app.container.read(gmailMailboxProvider);
        QVERIFY(waitFor([&] { return !app.container.read(gmailMailboxProvider).threads.isEmpty(); }));
        PageWindow w(new GmailThreadScreen("t1", QString("Quote"), QString("Ann Lee <ann@x.io>"), app.container));
        QCOMPARE(w.child<QLabel>("title")->text(), "Quote");
        QCOMPARE(w.child<QLabel>("subtitle")->text(), "Ann Lee");
        QTRY_COMPARE(cardBodies(w.page), QStringList{"Hello"});
        QTRY_COMPARE(app.mail.lastBody("gmail_mark_read"), QByteArray(R"({"threadId":"t1"})"));
        QVERIFY(!shown(w.child("draftEditor")));

        click(w, "draftReplyButton");
        QTRY_VERIFY(shown(w.child("draftEditor")));
        auto *field = w.child<QPlainTextEdit>("draftField");
        QTRY_COMPARE(field->toPlainText(), "Hi Ann");
        QCOMPARE(textOf(w.page, "draftTo"), "To: ann@x.io");
        QCOMPARE(textOf(w.page, "draftTitle"), "AI Reply Draft");

        // "Regen": the new draft replaces the text once; then the field is the user's.
        app.mail.reply("gmail_ai_reply", QJsonObject{{"draftText", "Second try"}});
        click(w, "regenButton");
        QTRY_COMPARE(field->toPlainText(), "Second try");
        field->moveCursor(QTextCursor::End);
        QTest::keyClicks(field, ", thanks");
        QCOMPARE(app.container.read(gmailAiDraftProvider("t1")).draftText, QString("Second try, thanks"));

        click(w, "approveButton");
        QTRY_COMPARE(w.messageBar(), "Reply sent via Gmail!");
        QCOMPARE(bodyOf(app.mail.lastBody("gmail_send_reply")),
                 (QJsonObject{{"threadId", "t1"}, {"toEmail", "ann@x.io"}, {"subject", "Re: Quote"},
                              {"replyText", "Second try, thanks"}, {"inReplyToMessageId", "<m1@x.io>"}}));
        QTRY_VERIFY(!shown(w.child("draftEditor")));
    }

    void anEmptiedDraftSendsNothing()
    {
        MailScreens app;
        app.mail.serveSampleMail();
        PageWindow w(new GmailThreadScreen("t1", std::nullopt, std::nullopt, app.container));
        QTRY_COMPARE(cardBodies(w.page).size(), 1);
        click(w, "draftReplyButton");
        auto *field = w.child<QPlainTextEdit>("draftField");
        QTRY_COMPARE(field->toPlainText(), "Hi Ann");
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QVERIFY(shown(w.child("draftEditor"))); // still there to be written in
        click(w, "approveButton");
        settle();
        QVERIFY(app.mail.calls("gmail_send_reply").isEmpty());
        QCOMPARE(w.messageBar(), QString());

        click(w, "dismissButton");
        QTRY_VERIFY(!shown(w.child("draftEditor")));
        QCOMPARE(app.container.read(gmailAiDraftProvider("t1")), GmailAiDraftState());
    }

    void failuresShowOnThePage()
    {
        MailScreens app;
        app.mail.serveSampleMail();
        PageWindow w(new GmailThreadScreen("t1", std::nullopt, std::nullopt, app.container));
        QTRY_COMPARE(cardBodies(w.page).size(), 1);

        // A failed generation: the editor closes, the bottom bar says why.
        app.mail.reply("gmail_ai_reply", 202, "busy");
        click(w, "draftReplyButton");
        QTRY_COMPARE(textOf(w.page, "bottomError"), "Exception: AI error: busy");
        QVERIFY(!shown(w.child("draftEditor")));
        QVERIFY(w.child<QPushButton>("draftReplyButton")->isEnabled());

        // A failed send: the draft stays, the error under the field and in the bar.
        app.mail.serveSampleMail();
        click(w, "draftReplyButton");
        QTRY_COMPARE(w.child<QPlainTextEdit>("draftField")->toPlainText(), "Hi Ann");
        app.mail.reply("gmail_send_reply", 204, "");
        click(w, "approveButton");
        QTRY_COMPARE(textOf(w.page, "draftError"), "Exception: Send error: ");
        QCOMPARE(textOf(w.page, "bottomError"), "Exception: Send error: ");
        QCOMPARE(w.child<QPlainTextEdit>("draftField")->toPlainText(), "Hi Ann");
        QCOMPARE(w.messageBar(), QString());
        // Typing clears it.
        QTest::keyClicks(w.child<QPlainTextEdit>("draftField"), "!");
        QCOMPARE(textOf(w.page, "bottomError"), "<hidden>");
    }

    void theThreadAsFetched()
    {
        MailScreens app;
        app.mail.reply("gmail_fetch_thread", 202, R"({"error":"Thread gone"})");
        PageWindow w(new GmailThreadScreen("t9", std::nullopt, std::nullopt, app.container));
        QCOMPARE(w.child<QLabel>("title")->text(), "Email Thread");
        QVERIFY(!shown(w.child("subtitle")));
        QTRY_COMPARE(textOf(w.page, "errorText"), "Exception: Thread gone");

        app.mail.reply("gmail_fetch_thread",
                       QJsonObject{{"messages", QJsonArray{QJsonObject{{"from", "Ann <ann@x.io>"}, {"body", "  \n "},
                                                                       {"date", "Tue, 3 Mar 2026 10:15:00 +0000"}},
                                                           QJsonObject{{"from", "<bob@x.io>"}, {"body", " Hi "}}}}});
        click(w, "retryButton");
        QTRY_COMPARE(cardBodies(w.page), QStringList({"(empty)", "Hi"}));
        const QList<QFrame *> cards = w.page->findChildren<QFrame *>("messageCard");
        QCOMPARE(textOf(cards.at(0), "cardName"), "Ann");
        QCOMPARE(textOf(cards.at(0), "cardDate"), "Tue, Mar 3 · 5:15 AM");
        QCOMPARE(textOf(cards.at(1), "cardName"), "<bob@x.io>");
        QCOMPARE(textOf(cards.at(1), "cardDate"), "<none>");

        // A header click folds the card and another unfolds it.
        QWidget *header = cards.at(0)->findChild<QWidget *>("cardHeader");
        QTest::mouseClick(header, Qt::LeftButton);
        QVERIFY(!shown(cards.at(0)->findChild<QTextEdit *>("bodyText")));
        QTest::mouseClick(header, Qt::LeftButton);
        QVERIFY(shown(cards.at(0)->findChild<QTextEdit *>("bodyText")));

        // No messages: an empty list with the bottom bar.
        app.mail.reply("gmail_fetch_thread", QJsonObject{});
        app.container.invalidate(gmailThreadProvider("t9"));
        QTRY_COMPARE(cardBodies(w.page), QStringList());
        QVERIFY(shown(w.child("draftReplyButton")));
    }

    void theOwnDomainReplyAddress_data()
    {
        QTest::addColumn<std::optional<QString>>("replyTo");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("to");
        const QString from = QStringLiteral("Ann Lee <ann@x.io>");
        QTest::newRow("no replyTo") << std::optional<QString>() << "<none>" << from;
        QTest::newRow("empty replyTo") << std::optional<QString>("") << "<none>" << from;
        QTest::newRow("replyTo the sender text") << std::optional<QString>(from) << "<none>" << from;
        QTest::newRow("another replyTo") << std::optional<QString>("office@x.io") << "Reply to: office@x.io"
                                         << "office@x.io";
    }
    void theOwnDomainReplyAddress()
    {
        QFETCH(std::optional<QString>, replyTo);
        QFETCH(QString, line);
        QFETCH(QString, to);
        MailScreens app;
        app.mail.serveSampleMail();
        QJsonObject message{{"from", "Ann Lee <ann@x.io>"}, {"to", "me@shop.io"}, {"subject", "Quote"}, {"body", "Hello"}};
        if (replyTo)
            message.insert("replyTo", *replyTo);
        app.mail.reply("mail_imap_thread", message);
        PageWindow w(new DomainMailThreadScreen("42", std::nullopt, std::nullopt, app.container));
        QCOMPARE(w.child<QLabel>("title")->text(), "Email");
        QTRY_COMPARE(cardBodies(w.page), QStringList{"Hello"});
        QCOMPARE(textOf(w.page, "cardTo"), "To: me@shop.io");
        QCOMPARE(textOf(w.page, "cardReplyToText"), line);

        click(w, "draftReplyButton");
        QTRY_COMPARE(w.child<QPlainTextEdit>("draftField")->toPlainText(), "Dear Ann");
        QCOMPARE(textOf(w.page, "draftTo"), "To: " + to);
        QCOMPARE(bodyOf(app.mail.lastBody("gmail_compose_ai")).value("toEmail").toString(), to);
    }

    void anOwnDomainReplyIsSentAndTheMailboxReloadedOnce()
    {
        MailScreens app;
        app.mail.serveSampleMail();
        app.mail.reply("mail_imap_thread", QJsonObject{{"from", "Ann <ann@x.io>"}, {"subject", "Re: Quote"},
                                                       {"snippet", "Short version"}});
        app.container.read(domainMailboxProvider);
        QVERIFY(waitFor([&] { return !app.container.read(domainMailboxProvider).threads.isEmpty(); }));
        PageWindow w(new DomainMailThreadScreen("42", QString("Re: Quote"), QString("Ann <ann@x.io>"), app.container));
        QTRY_COMPARE(cardBodies(w.page), QStringList{"(empty message)"});
        QTRY_COMPARE(app.mail.lastBody("mail_imap_mark_read"), QByteArray(R"({"uid":"42"})"));
        QVERIFY(!w.child("regenButton"));

        click(w, "draftReplyButton");
        QTRY_COMPARE(w.child<QPlainTextEdit>("draftField")->toPlainText(), "Dear Ann");
        QVERIFY(bodyOf(app.mail.lastBody("gmail_compose_ai")).value("prompt").toString().endsWith("\n\nShort version"));
        const qsizetype pages = app.mail.calls("mail_imap_fetch").size();
        click(w, "approveButton");
        QTRY_COMPARE(w.messageBar(), "Reply sent!");
        QCOMPARE(bodyOf(app.mail.lastBody("mail_smtp_send")),
                 (QJsonObject{{"toEmail", "Ann <ann@x.io>"}, {"subject", "Re: Re: Quote"}, {"body", "Dear Ann"},
                              {"replyToMessageId", "42"}, {"originalUid", "42"}}));
        QTRY_COMPARE(app.mail.calls("mail_imap_fetch").size(), pages + 1);
        settle();
        QCOMPARE(app.mail.calls("mail_imap_fetch").size(), pages + 1);
        QVERIFY(!shown(w.child("draftEditor")));
    }
};

VORMELD_TEST_MAIN(TstMailThreadPages)
#include "tst_mail_thread_pages.moc"
