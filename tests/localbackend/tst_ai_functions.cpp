// The local behaviour of the functions that need an AI model or a social
// network: with nothing to answer generate_ai2 says so; else each answers a
// plain error and writes nothing, so that no stand-in text can reach a
// conversation, a draft, a post or an e-mail. Only for the caller's own rows.
#include "wire_client.h"

#include "localbackend/ai_functions.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QtTest>

using namespace vormeld;
using namespace vormeld::test;

namespace {

QByteArray body(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The members are initialised in the order they are declared: the owner signs up with `b`, and the
// conversation is inserted for that owner. Changing the order would use a member before it exists.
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
    // Reads as the owner, so rows another caller might have written into the owner's conversation
    // would be seen too.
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
    // What decides is whether there is any message from the user or a customer, not who wrote
    // last: "user, ai" ends with an AI message and still gets the refusal, while "ai, ai" is
    // skipped.
    void answersTheNewestMessage_data()
    {
        QTest::addColumn<QStringList>("senders"); // oldest first
        QTest::addColumn<bool>("skipped");        // else refused: no model here

        QTest::newRow("no messages") << QStringList() << true;
        QTest::newRow("only AI messages") << QStringList{"ai", "ai"} << true;
        QTest::newRow("the user's message") << QStringList{"user"} << false;
        QTest::newRow("the user's after a customer's") << QStringList{"customer", "user"} << false;
        QTest::newRow("a customer's message") << QStringList{"customer"} << false;
        QTest::newRow("the user's message, answered") << QStringList{"user", "ai"} << false;
        QTest::newRow("a customer's after the user's") << QStringList{"user", "customer"} << false;
    }

    void answersTheNewestMessage()
    {
        QFETCH(QStringList, senders);
        QFETCH(bool, skipped);
        Conversation c;
        for (const QString &sender : senders)
            c.add(sender);

        const WireReply r = c.generate();
        if (skipped) {
            QCOMPARE(r.status, 200);
            QCOMPARE(r.object(), (QJsonObject{{"skipped", true}}));
        } else {
            // The whole object is compared, so a reply text or any other key beside the error
            // would fail the test.
            QCOMPARE(r.status, 501);
            QCOMPARE(r.object(), (QJsonObject{{"error", QString::fromUtf8(localbackend::kNoAiModelForReplies)}}));
        }
        // Nothing is written either way.
        QCOMPARE(c.rows("messages", "id").size(), senders.size());
        QVERIFY(c.rows("ai_drafts", "id").isEmpty());
    }

    // The refusal says what is missing and where to get it.
    void refusalSaysThereIsNoModel()
    {
        const QString text = QString::fromUtf8(localbackend::kNoAiModelForReplies);
        QVERIFY(text.contains("no AI model") && text.contains("hosted backend"));
    }

    // Every function that needs a model, Facebook or Google answers a clear
    // error in the function error shape, for a request that is otherwise sound.
    void unavailableFunctionsSaySo_data()
    {
        QTest::addColumn<QString>("name");
        // The rows are made before a backend exists, so the post's id is not known yet; the test
        // puts the real one in place of "$post".
        QTest::addColumn<QJsonObject>("request"); // "$post" stands for the caller's own post
        QTest::newRow("a post") << "generate_social_post" << QJsonObject{{"topic", "Sale"}, {"platform", "facebook"}};
        QTest::newRow("hashtags") << "generate_social_post"
                                  << QJsonObject{{"hashtagsOnly", true}, {"existingContent", "Big sale"}};
        QTest::newRow("an image") << "generate_ai_image" << QJsonObject{{"prompt", "a van"}};
        QTest::newRow("publishing") << "post_to_social"
                                    << QJsonObject{{"post_id", "$post"}, {"platforms", QJsonArray{"facebook"}}};
        QTest::newRow("insights") << "fetch_fb_insights" << QJsonObject{};
        for (const char *gmail : {"gmail_ai_reply", "gmail_compose_ai", "gmail_fetch_inbox", "gmail_fetch_thread",
                                  "gmail_mark_read", "gmail_send_reply", "gmail_send_email"})
            QTest::newRow(gmail) << QString::fromLatin1(gmail) << QJsonObject{};
    }
    void unavailableFunctionsSaySo()
    {
        QFETCH(QString, name);
        QFETCH(QJsonObject, request);
        Conversation c;
        const QString post = c.b.insert(c.owner, "social_posts", {{"user_id", c.owner.id}, {"content", "Mine"}})
                                 .value("id")
                                 .toString();
        if (request.value("post_id") == QJsonValue("$post"))
            request.insert("post_id", post);
        const WireReply r = c.b.request("POST", "/functions/v1/" + name.toLatin1(), body(request),
                                        WireBackend::as(c.owner));
        QCOMPARE(r.status, 501);
        QCOMPARE(r.object().keys(), QStringList{"error"});
        QVERIFY(r.object().value("error").toString().contains("local backend"));
        // Searches the raw body, so a "content" key would be caught at any depth, and so would the
        // word inside the error text.
        QVERIFY(!r.body.contains("content"));
        const QJsonArray posts = c.b.request("GET", "/rest/v1/social_posts?select=content,status", {},
                                             WireBackend::as(c.owner))
                                     .array();
        // One comparison covers three things: the post's text is unchanged, its status is still
        // the draft it was inserted with, and no second post was added. It relies on each row
        // starting from a new Conversation.
        QCOMPARE(posts, (QJsonArray{QJsonObject{{"content", "Mine"}, {"status", "draft"}}}));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("caller"); // "owner", "other" or "anon"
        QTest::addColumn<QByteArray>("requestBody");
        QTest::addColumn<int>("status");

        // An empty body stands for a sound request with the real conversation id, which refusals()
        // fills in once it is known. So the caller is the only thing wrong in this row and the
        // next.
        QTest::newRow("another user's conversation") << "other" << QByteArray() << 404;
        // Signed out still sends a bearer token, the backend's anonymous key, so 401 is expected
        // for a token that names no user.
        QTest::newRow("signed out") << "anon" << QByteArray() << 401;
        QTest::newRow("no conversation id") << "owner" << body({{"other", "x"}}) << 400;
        QTest::newRow("an id that is not a text") << "owner" << body({{"conversationId", 7}}) << 400;
        // Placed unescaped in a query string, this text would add a second condition, id=neq.0.
        // The expected 400 means it is turned down as an id and not just looked up and not found.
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
        // Only the message added above may be left, so a refused request has stored neither a
        // message nor a draft.
        QCOMPARE(c.rows("messages", "id").size(), 1);
        QVERIFY(c.rows("ai_drafts", "id").isEmpty());
    }
};

VORMELD_TEST_GUILESS_MAIN(TstAiFunctions)
#include "tst_ai_functions.moc"
