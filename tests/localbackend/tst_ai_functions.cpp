// The local behaviour of generate_ai2: an AI message after the user's message,
// a draft otherwise, nothing when there is nothing to answer; only in the
// caller's own conversation.
#include "wire_client.h"

#include "localbackend/ai_functions.h"

#include <QtTest>

using namespace vormeld;
using namespace vormeld::test;

namespace {

QByteArray body(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

struct Conversation
{
    WireBackend b;
    WireUser owner = b.signUp("owner@example.com");
    QString id = b.insert(owner, "conversations", {{"user_id", owner.id}}).value("id").toString();

    void add(const QString &sender)
    {
        b.insert(owner, "messages", {{"conversation_id", id}, {"sender", sender}, {"content", "text of " + sender}});
    }
    WireReply generate(const WireUser &caller, const QByteArray &requestBody)
    {
        return b.request("POST", "/functions/v1/generate_ai2", requestBody, WireBackend::as(caller));
    }
    WireReply generate() { return generate(owner, body({{"conversationId", id}})); }
    QJsonArray rows(const QByteArray &table, const QByteArray &columns)
    {
        return b.request("GET",
                         "/rest/v1/" + table + "?select=" + columns + "&conversation_id=eq." + id.toLatin1()
                             + "&order=created_at.asc",
                         {}, WireBackend::as(owner))
            .array();
    }
};

} // namespace

class TstAiFunctions : public QObject
{
    Q_OBJECT

private slots:
    void answersTheNewestMessage_data()
    {
        QTest::addColumn<QStringList>("senders"); // oldest first
        QTest::addColumn<QString>("outcome");      // "message", "draft" or "skipped"

        QTest::newRow("no messages") << QStringList() << "skipped";
        QTest::newRow("only AI messages") << QStringList{"ai", "ai"} << "skipped";
        QTest::newRow("the user's message") << QStringList{"user"} << "message";
        QTest::newRow("the user's after a customer's") << QStringList{"customer", "user"} << "message";
        QTest::newRow("a customer's message") << QStringList{"customer"} << "draft";
        QTest::newRow("the user's message, answered") << QStringList{"user", "ai"} << "draft";
        QTest::newRow("a customer's after the user's") << QStringList{"user", "customer"} << "draft";
    }

    void answersTheNewestMessage()
    {
        QFETCH(QStringList, senders);
        QFETCH(QString, outcome);
        Conversation c;
        for (const QString &sender : senders)
            c.add(sender);

        const WireReply r = c.generate();
        QCOMPARE(r.status, 200);
        const QJsonArray messages = c.rows("messages", "sender,content,ai_generated,approved,sent");
        const QJsonArray drafts = c.rows("ai_drafts", "draft_text");
        if (outcome == "skipped") {
            QCOMPARE(r.object(), (QJsonObject{{"skipped", true}}));
            QCOMPARE(messages.size(), senders.size());
            QVERIFY(drafts.isEmpty());
        } else if (outcome == "message") {
            QCOMPARE(r.object().value("type").toString(), QString("message"));
            QCOMPARE(messages.size(), senders.size() + 1);
            const QJsonObject reply = messages.last().toObject();
            QCOMPARE(reply.value("sender").toString(), QString("ai"));
            QCOMPARE(reply.value("content").toString(), QString::fromUtf8(localbackend::kLocalAiReplyText));
            QVERIFY(reply.value("ai_generated").toBool() && reply.value("approved").toBool()
                    && reply.value("sent").toBool());
            QVERIFY(drafts.isEmpty());
        } else {
            QCOMPARE(r.object().value("type").toString(), QString("draft"));
            QCOMPARE(messages.size(), senders.size());
            QCOMPARE(drafts.size(), 1);
            QCOMPARE(drafts.first().toObject().value("draft_text").toString(),
                     QString::fromUtf8(localbackend::kLocalAiDraftText));
        }
    }

    // The template says what it is: no AI model here.
    void textsSayThereIsNoModel()
    {
        for (const char *text : {localbackend::kLocalAiReplyText, localbackend::kLocalAiDraftText})
            QVERIFY(QString::fromUtf8(text).contains("no AI model"));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("caller"); // "owner", "other" or "anon"
        QTest::addColumn<QByteArray>("requestBody");
        QTest::addColumn<int>("status");

        QTest::newRow("another user's conversation") << "other" << QByteArray() << 404;
        QTest::newRow("signed out") << "anon" << QByteArray() << 401;
        QTest::newRow("no conversation id") << "owner" << body({{"other", "x"}}) << 400;
        QTest::newRow("an id that is not a text") << "owner" << body({{"conversationId", 7}}) << 400;
        QTest::newRow("an id carrying a filter") << "owner" << body({{"conversationId", "x&id=neq.0"}}) << 400;
    }

    void refusals()
    {
        QFETCH(QString, caller);
        QFETCH(QByteArray, requestBody);
        QFETCH(int, status);
        Conversation c;
        c.add("user");
        const QByteArray sent = requestBody.isEmpty() ? body({{"conversationId", c.id}}) : requestBody;

        WireReply r;
        if (caller == "anon")
            r = c.b.request("POST", "/functions/v1/generate_ai2", sent, WireBackend::bearer(c.b.backend.anonKey()));
        else
            r = c.generate(caller == "other" ? c.b.signUp("other@example.com") : c.owner, sent);
        QCOMPARE(r.status, status);
        QVERIFY(!r.object().value("error").toString().isEmpty());
        QCOMPARE(c.rows("messages", "id").size(), 1);
        QVERIFY(c.rows("ai_drafts", "id").isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstAiFunctions)
#include "tst_ai_functions.moc"
