// What each mail call sends: the body exactly as the backend receives it (key
// order, integers and booleans as JSON types, uids as text) and whether the
// session was refreshed first.

#include "mail_harness.h"

#include "features/mail/mail_ai_drafts.h"
#include "features/mail/mailboxes.h"
#include "support/test_main.h"

#include <QtTest>

using namespace vormeld;
using namespace vormeld::test;

using Action = std::function<void(MailHarness &)>;
Q_DECLARE_METATYPE(Action)

namespace {

void gmailPageLoaded(MailHarness &h)
{
    h.container.read(gmailMailboxProvider);
    QVERIFY(waitFor([&] { return !h.container.read(gmailMailboxProvider).isLoading; }));
}

void domainPageLoaded(MailHarness &h)
{
    h.container.read(domainMailboxProvider);
    QVERIFY(waitFor([&] { return !h.container.read(domainMailboxProvider).isLoading; }));
}

template<typename P>
void fetched(MailHarness &h, const P &provider)
{
    h.keep(provider);
    QVERIFY(waitFor([&] { return !h.container.read(provider).isLoading(); }));
}

const QVariantMap domainMessage{{"from", "Ann <ann@x.io>"}, {"replyTo", "ann@x.io"}, {"subject", "Quote"}, {"body", "Hello"}};

} // namespace

class TstMailWire : public QObject
{
    Q_OBJECT

private slots:
    void bodies_data()
    {
        QTest::addColumn<Action>("prepare");
        QTest::addColumn<Action>("act");
        QTest::addColumn<QString>("function");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("refreshed");
        const Action nothing = [](MailHarness &) {};

        QTest::newRow("first Gmail page") << nothing << Action(gmailPageLoaded) << "gmail_fetch_inbox"
                                          << QByteArray(R"({"label":"INBOX"})") << true;
        QTest::newRow("next Gmail page")
            << Action(gmailPageLoaded) << Action([](MailHarness &h) { runTask(h.container.notifier(gmailMailboxProvider).loadMore()); })
            << "gmail_fetch_inbox" << QByteArray(R"({"label":"INBOX","pageToken":"p2"})") << true;
        QTest::newRow("All Mail")
            << Action(gmailPageLoaded) << Action([](MailHarness &h) { runTask(h.container.notifier(gmailMailboxProvider).setLabel("")); })
            << "gmail_fetch_inbox" << QByteArray(R"({"label":""})") << true;
        QTest::newRow("first domain page") << nothing << Action(domainPageLoaded) << "mail_imap_fetch"
                                           << QByteArray(R"({"page":1,"mailbox":"INBOX"})") << true;
        QTest::newRow("next domain page")
            << Action(domainPageLoaded) << Action([](MailHarness &h) { runTask(h.container.notifier(domainMailboxProvider).loadMore()); })
            << "mail_imap_fetch" << QByteArray(R"({"page":2,"mailbox":"INBOX","beforeUid":"42"})") << true;
        QTest::newRow("Sent folder")
            << Action(domainPageLoaded) << Action([](MailHarness &h) { runTask(h.container.notifier(domainMailboxProvider).setFolder("Sent")); })
            << "mail_imap_fetch" << QByteArray(R"({"page":1,"mailbox":"Sent"})") << true;
        QTest::newRow("Gmail thread read")
            << Action(gmailPageLoaded) << Action([](MailHarness &h) { runTask(h.container.notifier(gmailMailboxProvider).markAsRead("t1")); })
            << "gmail_mark_read" << QByteArray(R"({"threadId":"t1"})") << false;
        QTest::newRow("domain message read, numeric uid")
            << Action(domainPageLoaded) << Action([](MailHarness &h) { runTask(h.container.notifier(domainMailboxProvider).markAsRead("42")); })
            << "mail_imap_mark_read" << QByteArray(R"({"uid":"42"})") << false;
        QTest::newRow("Gmail thread") << nothing << Action([](MailHarness &h) { fetched(h, gmailThreadProvider("t1")); })
                                      << "gmail_fetch_thread" << QByteArray(R"({"threadId":"t1"})") << true;
        QTest::newRow("domain message") << nothing << Action([](MailHarness &h) { fetched(h, domainMailThreadProvider("42")); })
                                        << "mail_imap_thread" << QByteArray(R"({"uid":"42"})") << true;
        QTest::newRow("inbox page for the unread count")
            << nothing << Action([](MailHarness &h) { fetched(h, gmailInboxProvider); }) << "gmail_fetch_inbox"
            << QByteArray(R"({"label":"INBOX"})") << true;
        QTest::newRow("Gmail AI draft") << nothing << Action([](MailHarness &h) { runTask(gmailDraft(h).generate()); })
                                        << "gmail_ai_reply" << QByteArray(R"({"threadId":"t1"})") << true;
        QTest::newRow("Gmail reply to the last message")
            << Action([](MailHarness &h) { runTask(gmailDraft(h).generate()); })
            << Action([](MailHarness &h) { QVERIFY(runTask(gmailDraft(h).send())); }) << "gmail_send_reply"
            << QByteArray(R"({"threadId":"t1","toEmail":"ann@x.io","subject":"Re: Quote","replyText":"Hi Ann",)"
                          R"("inReplyToMessageId":"<m1@x.io>"})")
            << true;
        QTest::newRow("Gmail reply, last message unknown")
            << Action([](MailHarness &h) {
                   h.reply("gmail_ai_reply", QJsonObject{{"draftText", "Hi"}, {"replyToEmail", "ann@x.io"}});
                   runTask(gmailDraft(h).generate());
               })
            << Action([](MailHarness &h) { QVERIFY(runTask(gmailDraft(h).send())); }) << "gmail_send_reply"
            << QByteArray(R"({"threadId":"t1","toEmail":"ann@x.io","subject":"","replyText":"Hi"})") << true;
        QTest::newRow("own-domain AI draft")
            << nothing << Action([](MailHarness &h) { runTask(domainDraft(h).generate(domainMessage)); }) << "gmail_compose_ai"
            << QByteArray(R"({"prompt":"Write a professional reply to this email.\n\nFrom: Ann <ann@x.io>\n)"
                          R"(Subject: Quote\n\nHello","toEmail":"ann@x.io"})")
            << true;
        QTest::newRow("own-domain reply")
            << Action([](MailHarness &h) { runTask(domainDraft(h).generate(domainMessage)); })
            << Action([](MailHarness &h) { QVERIFY(runTask(domainDraft(h).send())); }) << "mail_smtp_send"
            << QByteArray(R"({"toEmail":"ann@x.io","subject":"Re: Quote","body":"Dear Ann","replyToMessageId":"42",)"
                          R"("originalUid":"42"})")
            << true;
    }
    void bodies()
    {
        QFETCH(Action, prepare);
        QFETCH(Action, act);
        QFETCH(QString, function);
        QFETCH(QByteArray, body);
        QFETCH(bool, refreshed);
        MailHarness h;
        h.serveSampleMail();
        prepare(h);
        h.backend().clearFunctionCalls();
        const int refreshes = h.backend().tokenRequestCount("refresh_token");

        act(h);
        const QList<FunctionCall> calls = h.backend().functionCalls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().name, function);
        QCOMPARE(calls.first().body, body);
        QCOMPARE(h.backend().tokenRequestCount("refresh_token") - refreshes, refreshed ? 1 : 0);
    }
};

VORMELD_TEST_MAIN(TstMailWire)
#include "tst_mail_wire.moc"
