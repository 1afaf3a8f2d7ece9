/*
 * Takes the AI draft notifiers for a Gmail thread and an own-domain message through generating,
 * editing, sending and dismissing, and compares the state they leave. Each test builds its own
 * MailHarness, installs replies by function name and then awaits the notifier's task with runTask.
 * A failure is usually staged in two steps: the sample replies give a good draft, then one reply
 * is replaced before the next call. The helpers below read the same members that gmailDraft and
 * domainDraft keep alive, so all of them must use the same keys.
 */
#include "mail_harness.h"

#include "features/mail/mail_ai_drafts.h"
#include "support/test_main.h"

#include <QtTest>

using namespace vormeld;
using namespace vormeld::test;

namespace {

// Returns a copy, so a test can hold the state from before a call and compare it afterwards. The
// key must stay "t1" as in gmailDraft, or this would read another thread's draft.
GmailAiDraftState gmailDraftState(MailHarness &h)
{
    return h.container.read(gmailAiDraftProvider("t1"));
}
DomainMailAiDraftState domainDraftState(MailHarness &h)
{
    return h.container.read(domainMailAiDraftProvider("42"));
}

// Returns the whole request object, from which the caller picks the prompt and the address. With
// no call recorded the body is empty and so is the object, and its fields then read as empty
// strings.
QJsonObject promptOf(const QByteArray &body)
{
    return QJsonDocument::fromJson(body).object();
}

} // namespace

// A slot whose name ends in _data fills the table for the slot without that ending, which Qt Test
// runs once per row, so each row starts with a new backend and no draft.
class TstMailAiDrafts : public QObject
{
    Q_OBJECT

private slots:
    void aRegenerationKeepsWhatItsReplyLacks()
    {
        MailHarness h;
        h.serveSampleMail();
        runTask(gmailDraft(h).generate());
        QCOMPARE(gmailDraftState(h), (GmailAiDraftState{false, false, QString("Hi Ann"), QString("ann@x.io"),
                                                   QString("Re: Quote"), QString("<m1@x.io>"), std::nullopt}));
        QVERIFY(gmailDraftState(h).hasDraft());

        // This reply lacks the address and the message id, and its subject is a number. A value of
        // the wrong type counts as missing, so "Re: Quote" outlives the 7 and only the text
        // changes.
        h.reply("gmail_ai_reply", QJsonObject{{"draftText", "Second try"}, {"subject", 7}});
        // Not awaited yet: the coroutine runs up to its first suspension and returns, so the next
        // two checks see the state between request and reply.
        QCoro::Task<> regenerating = gmailDraft(h).generate();
        QCOMPARE(gmailDraftState(h).isGenerating, true);
        QCOMPARE(gmailDraftState(h).draftText, std::nullopt); // the old text is gone at once
        runTask(std::move(regenerating));
        QCOMPARE(gmailDraftState(h), (GmailAiDraftState{false, false, QString("Second try"), QString("ann@x.io"),
                                                   QString("Re: Quote"), QString("<m1@x.io>"), std::nullopt}));
        QVERIFY(runTask(gmailDraft(h).send()));
        // The id can only come from the first reply, as the second had none; without it the answer
        // would not be tied to its message.
        QVERIFY(h.lastBody("gmail_send_reply").contains(R"("inReplyToMessageId":"<m1@x.io>")"));
    }

    // A 2xx status other than 200 is a failure too, and its raw body is quoted behind a prefix,
    // JSON or not. Outside 2xx the error is just the text of the body's "error" field.
    void aFailedGenerationLeavesNoDraft_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("error");
        QTest::newRow("2xx other than 200") << 202 << QByteArray(R"({"error":"no quota"})")
                                            << R"(Exception: AI error: {"error":"no quota"})";
        QTest::newRow("2xx, text body") << 203 << QByteArray("overloaded") << "Exception: AI error: overloaded";
        QTest::newRow("outside 2xx") << 502 << QByteArray(R"({"error":"model offline"})") << "model offline";
    }
    void aFailedGenerationLeavesNoDraft()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, error);
        MailHarness h;
        h.serveSampleMail();
        // A good draft comes first, so that the failing run has an old text to drop and an old
        // address to keep.
        runTask(gmailDraft(h).generate());
        h.reply("gmail_ai_reply", status, reply);
        h.reply("gmail_compose_ai", status, reply);
        runTask(gmailDraft(h).generate());
        runTask(domainDraft(h).generate({{"from", "Ann"}}));
        // A braced list in a range-for needs elements of one type, so this loop compiles only
        // while both state names mean the same type.
        for (const MailAiDraftState &state : {gmailDraftState(h), domainDraftState(h)}) {
            QCOMPARE(state.error, error);
            QVERIFY(!state.isGenerating && !state.hasDraft());
        }
        QCOMPARE(gmailDraftState(h).replyToEmail, QString("ann@x.io")); // from the first draft
    }

    void sendOutcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("error");
        QTest::newRow("200") << 200 << QByteArray("{}") << true << QString();
        QTest::newRow("2xx other than 200") << 202 << QByteArray(R"({"error":"mailbox full"})") << false
                                            << R"(Exception: Send error: {"error":"mailbox full"})";
        QTest::newRow("outside 2xx") << 401 << QByteArray(R"({"error":"token revoked"})") << false << "token revoked";
    }
    void sendOutcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(bool, sent);
        QFETCH(QString, error);
        MailHarness h;
        h.serveSampleMail();
        runTask(gmailDraft(h).generate());
        runTask(domainDraft(h).generate({{"from", "Ann <ann@x.io>"}}));
        // Only the Gmail draft is edited. The request must then carry "Edited" instead of the
        // generated "Hi Ann", while the domain draft shows what happens to an untouched text.
        gmailDraft(h).updateDraft("Edited");
        h.reply("gmail_send_reply", status, reply);
        h.reply("mail_smtp_send", status, reply);

        QCOMPARE(runTask(gmailDraft(h).send()), sent);
        QCOMPARE(runTask(domainDraft(h).send()), sent);
        QVERIFY(h.lastBody("gmail_send_reply").contains(R"("replyText":"Edited")"));
        // Success puts the whole state back to its default, address and subject included, so
        // nothing is left to send twice.
        if (sent) {
            QCOMPARE(gmailDraftState(h), GmailAiDraftState());
            QCOMPARE(domainDraftState(h), DomainMailAiDraftState());
            return;
        }
        // The draft stays for another try; typing clears the error.
        QCOMPARE(gmailDraftState(h).error, error);
        QCOMPARE(gmailDraftState(h).draftText, QString("Edited"));
        QVERIFY(!gmailDraftState(h).isSending);
        QCOMPARE(domainDraftState(h).error, error);
        QCOMPARE(domainDraftState(h).draftText, QString("Dear Ann"));
        gmailDraft(h).updateDraft("Edited again");
        QCOMPARE(gmailDraftState(h).error, std::nullopt);
    }

    // Covers two ways to have no text: a draft never generated, and one whose text was deleted by
    // typing.
    void anEmptyDraftIsNotSent()
    {
        MailHarness h;
        h.serveSampleMail();
        QVERIFY(!runTask(gmailDraft(h).send())); // none yet
        runTask(gmailDraft(h).generate());
        gmailDraft(h).updateDraft(QString());
        // The refused send must leave this state exactly as it is, with no error text and no
        // sending flag left behind.
        const GmailAiDraftState emptied = gmailDraftState(h);
        QVERIFY(!runTask(gmailDraft(h).send()));
        QCOMPARE(gmailDraftState(h), emptied);
        QVERIFY(h.calls("gmail_send_reply").isEmpty());

        gmailDraft(h).dismiss();
        QCOMPARE(gmailDraftState(h), GmailAiDraftState());
    }

    // A lone space counts as no address, just like a missing field.
    void aGmailReplyWithoutRecipientIsNotSent_data()
    {
        QTest::addColumn<QByteArray>("draft");
        QTest::newRow("no address") << QByteArray(R"({"draftText":"Hi there","subject":"Re: Quote"})");
        QTest::newRow("blank address") << QByteArray(R"({"draftText":"Hi there","replyToEmail":" "})");
    }
    void aGmailReplyWithoutRecipientIsNotSent()
    {
        QFETCH(QByteArray, draft);
        MailHarness h;
        h.serveSampleMail();
        h.reply("gmail_ai_reply", 200, draft);
        runTask(gmailDraft(h).generate());
        // With a text present, the refusal below can only be due to the recipient.
        QVERIFY(gmailDraftState(h).hasDraft());
        QVERIFY(!runTask(gmailDraft(h).send()));
        QCOMPARE(gmailDraftState(h).error, QString("No recipient address for this reply."));
        QCOMPARE(gmailDraftState(h).draftText, QString("Hi there")); // kept for when it can go
        QVERIFY(!gmailDraftState(h).isSending);
        QVERIFY(h.calls("gmail_send_reply").isEmpty());
    }

    // The prompt quotes the sender even where a reply-to address receives the answer. The subject
    // is built from the message, with "Re: " put in front even of "Re: Quote", and not from the
    // reply.
    void domainDraftFromTheMessage_data()
    {
        QTest::addColumn<QVariantMap>("message");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("toEmail");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("draft");
        const QString intro = "Write a professional reply to this email.\n\nFrom: ";
        // Holds two decoys: the reply's "subject" must be ignored, and "draftText" must lose to
        // "body". The "Fallback" row shows "draftText" being used when "body" is absent.
        const QByteArray body = R"({"subject":"ignored","body":"Dear Ann","draftText":"not this"})";
        QTest::newRow("no reply-to: the whole sender text")
            << QVariantMap{{"from", "Ann Lee <ann@x.io>"}, {"subject", "Quote"}, {"body", "Line 1\nLine 2"}} << body
            << intro + "Ann Lee <ann@x.io>\nSubject: Quote\n\nLine 1\nLine 2" << "Ann Lee <ann@x.io>" << "Re: Quote"
            << "Dear Ann";
        QTest::newRow("empty reply-to")
            << QVariantMap{{"from", "Ann <ann@x.io>"}, {"replyTo", ""}, {"subject", "Quote"}, {"body", "Hi"}} << body
            << intro + "Ann <ann@x.io>\nSubject: Quote\n\nHi" << "Ann <ann@x.io>" << "Re: Quote" << "Dear Ann";
        QTest::newRow("reply-to wins; the prefix is always added")
            << QVariantMap{{"from", "Ann <ann@x.io>"}, {"replyTo", "desk@x.io"}, {"subject", "Re: Quote"}, {"body", "Hi"}}
            << body << intro + "Ann <ann@x.io>\nSubject: Re: Quote\n\nHi" << "desk@x.io" << "Re: Re: Quote" << "Dear Ann";
        QTest::newRow("no body: the snippet; no subject")
            << QVariantMap{{"from", "Ann"}, {"snippet", "Short"}} << QByteArray(R"({"draftText":"Fallback"})")
            << intro + "Ann\nSubject: \n\nShort" << "Ann" << "Re: " << "Fallback";
        // A null QString in the draft column stands for no draft at all, which the test turns into
        // nullopt; an empty string would mean a draft with empty text.
        QTest::newRow("nothing at all") << QVariantMap() << QByteArray("{}") << intro + "\nSubject: \n\n" << ""
                                        << "Re: " << QString();
    }
    void domainDraftFromTheMessage()
    {
        QFETCH(QVariantMap, message);
        QFETCH(QByteArray, reply);
        QFETCH(QString, prompt);
        QFETCH(QString, toEmail);
        QFETCH(QString, subject);
        QFETCH(QString, draft);
        MailHarness h;
        h.reply("gmail_compose_ai", 200, reply);
        runTask(domainDraft(h).generate(message));
        const QJsonObject request = promptOf(h.lastBody("gmail_compose_ai"));
        QCOMPARE(request.value("prompt").toString(), prompt);
        QCOMPARE(request.value("toEmail").toString(), toEmail);
        const DomainMailAiDraftState state = domainDraftState(h);
        QCOMPARE(state.replyToEmail, toEmail);
        QCOMPARE(state.subject, subject);
        QCOMPARE(state.draftText, draft.isNull() ? std::nullopt : std::optional<QString>(draft));
        QCOMPARE(state.hasDraft(), !draft.isEmpty());
    }

    void aDraftEndsWithItsPage()
    {
        MailHarness h;
        h.serveSampleMail();
        auto page = std::make_unique<QObject>();
        // Watches with its own object instead of calling gmailDraft, whose keeper lives as long as
        // the harness and would hold the draft beyond the page.
        h.container.listen(gmailAiDraftProvider("t1"), page.get(), [](const GmailAiDraftState &) {});
        runTask(h.container.notifier(gmailAiDraftProvider("t1")).generate());
        QVERIFY(h.container.read(gmailAiDraftProvider("t1")).hasDraft());
        page.reset();
        QCoreApplication::processEvents(); // the member goes one turn after its last watcher
        // Reading the key again makes a new member, so the default state here proves that the old
        // one was disposed.
        QCOMPARE(h.container.read(gmailAiDraftProvider("t1")), GmailAiDraftState());
    }
};

VORMELD_TEST_MAIN(TstMailAiDrafts)
#include "tst_mail_ai_drafts.moc"
