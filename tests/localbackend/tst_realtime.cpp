/*
 * Tests the realtime websocket of the local backend: joins, the change frames that follow writes,
 * filters, limits, and the ways a channel ends. A test typically signs up a user, joins a channel
 * with that user's token, writes rows over REST, and takes the frames from the socket in the order
 * they arrive. An accepted join is followed by a reply and then a system message, which have to be
 * taken off before a change can be read as the next frame. Both framings are used, JSON objects
 * with version 1.0.0 and arrays with 2.0.0.
 */
#include "wire_client.h"

#include "platform/async/clock.h"
#include "support/test_main.h"

#include <QRegularExpression>
#include <QtTest>

using namespace vormeld;
using namespace vormeld::test;

namespace {

// A missing payload gives an empty object, so a frame that did not come shows up as a failed
// comparison and not as a crash.
QJsonObject payloadOf(const QJsonObject &frame)
{
    return frame.value("payload").toObject();
}

// Change frames carry the row one level deeper, in payload.data, next to the ids of the
// subscriptions it matched.
QJsonObject dataOf(const QJsonObject &frame)
{
    return payloadOf(frame).value("data").toObject();
}

} // namespace

class TstRealtime : public QObject
{
    Q_OBJECT

private slots:
    void channelLifecycle_data()
    {
        QTest::addColumn<QByteArray>("vsn");
        QTest::newRow("object frames") << QByteArray("1.0.0");
        QTest::newRow("array frames") << QByteArray("2.0.0");
    }
    // Takes one channel from join to leave, in both framings. Each step consumes exactly the
    // frames it causes; a frame left over, or a new write in between, would shift what the later
    // next() calls read.
    void channelLifecycle()
    {
        QFETCH(QByteArray, vsn);
        const bool arrays = vsn == "2.0.0";
        WireBackend b;
        const WireUser u = b.signUp("ann@example.com");
        const QString conv = b.insert(u, "conversations", {{"user_id", u.id}}).value("id").toString();
        WireSocket s(b, vsn);
        QVERIFY(s.isConnected());

        // Two subscriptions on one channel. Inserting a message matches the first, and the update
        // of its conversation that follows matches the second, so one insert gives two frames.
        const QJsonArray changes{
            QJsonObject{{"event", "*"}, {"schema", "public"}, {"table", "messages"}, {"filter", "conversation_id=eq." + conv}},
            QJsonObject{{"event", "UPDATE"}, {"schema", "public"}, {"table", "conversations"}},
        };
        const QJsonObject reply = s.join("realtime:public:messages:0", changes, u.accessToken, "1");
        QCOMPARE(reply.value("topic").toString(), QString("realtime:public:messages:0"));
        QCOMPARE(reply.value("ref").toString(), QString("1"));
        // join_ref has a place in the array framing, while the reply as an object leaves it out.
        QCOMPARE(reply.value("array").toBool(), arrays);
        if (arrays)
            QCOMPARE(reply.value("join_ref").toString(), QString("1"));
        else
            QVERIFY(!reply.contains("join_ref"));
        QCOMPARE(payloadOf(reply).value("status").toString(), QString("ok"));
        const QJsonArray echoed = payloadOf(reply).value("response").toObject().value("postgres_changes").toArray();
        QCOMPARE(echoed.size(), 2);
        // The reply repeats the subscriptions in the order sent, each with a positive numeric id
        // added. With the id removed, an entry must equal what was asked for.
        for (int i = 0; i < 2; ++i) {
            QJsonObject entry = echoed[i].toObject();
            QVERIFY(entry.value("id").isDouble());
            QVERIFY(entry.value("id").toInteger() > 0);
            entry.remove("id");
            QCOMPARE(entry, changes[i].toObject());
        }
        // Change frames name their subscription by these ids, which is how the checks below tell
        // the two apart.
        const qint64 messagesId = echoed[0].toObject().value("id").toInteger();
        const qint64 conversationsId = echoed[1].toObject().value("id").toInteger();

        const QJsonObject system = s.next();
        QCOMPARE(system.value("event").toString(), QString("system"));
        // The channel is the topic without its "realtime:" prefix.
        QCOMPARE(payloadOf(system),
                 (QJsonObject{{"channel", "public:messages:0"}, {"extension", "postgres_changes"},
                              {"message", "Subscribed to PostgreSQL"}, {"status", "ok"}}));

        // A REST insert, then the conversation's last message kept by the server.
        const QJsonObject message =
            b.insert(u, "messages", {{"conversation_id", conv}, {"sender", "user"}, {"content", "Hi"}, {"approved", true}});
        QJsonObject event = s.next();
        QCOMPARE(event.value("event").toString(), QString("postgres_changes"));
        // A change is pushed and answers no request, so it has no ref.
        QVERIFY(event.value("ref").isNull());
        QCOMPARE(payloadOf(event).value("ids").toArray(), QJsonArray{messagesId});
        QJsonObject data = dataOf(event);
        QCOMPARE(data.value("schema").toString(), QString("public"));
        QCOMPARE(data.value("table").toString(), QString("messages"));
        QCOMPARE(data.value("type").toString(), QString("INSERT"));
        QVERIFY(data.value("errors").isNull());
        // An insert has no earlier row to show.
        QVERIFY(!data.contains("old_record"));
        // The record must equal the row REST returned, so both ways out write the values in the
        // same form.
        QCOMPARE(data.value("record").toObject(), message);
        QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$")
                    .match(data.value("commit_timestamp").toString())
                    .hasMatch());
        // Column types carry PostgreSQL names, such as bool and uuid.
        QVERIFY(data.value("columns").toArray().contains(QJsonObject{{"name", "approved"}, {"type", "bool"}}));
        QVERIFY(data.value("columns").toArray().contains(QJsonObject{{"name", "id"}, {"type", "uuid"}}));

        // The second frame of the same insert: the server copied the message text into the
        // conversation. Its old_record still has a null last_message, as this was the first
        // message.
        event = s.next();
        QCOMPARE(payloadOf(event).value("ids").toArray(), QJsonArray{conversationsId});
        QCOMPARE(dataOf(event).value("type").toString(), QString("UPDATE"));
        QCOMPARE(dataOf(event).value("record").toObject().value("last_message").toString(), QString("Hi"));
        QVERIFY(dataOf(event).value("old_record").toObject().value("last_message").isNull());

        const QByteArray byId = "/rest/v1/messages?id=eq." + message.value("id").toString().toLatin1();
        // An edited message gives a single frame. The one after it already belongs to the row
        // written by the service below.
        QCOMPARE(b.request("PATCH", byId, json({{"content", "Hello"}}), WireBackend::as(u)).status, 204);
        data = dataOf(s.next());
        QCOMPARE(data.value("type").toString(), QString("UPDATE"));
        QCOMPARE(data.value("record").toObject().value("content").toString(), QString("Hello"));
        QCOMPARE(data.value("old_record").toObject().value("content").toString(), QString("Hi"));

        // A row written by the server itself, as a customer's message from outside.
        QVERIFY(!b.backend.insertRowAsService("messages", {{"conversation_id", conv}, {"sender", "customer"}, {"content", "Yo"}})
                     .isEmpty());
        data = dataOf(s.next());
        QCOMPARE(data.value("record").toObject().value("sender").toString(), QString("customer"));
        // Has to be taken off here, or the check of the delete would read this frame instead.
        s.nextEvent("postgres_changes"); // the conversation's update

        QCOMPARE(b.request("DELETE", byId, {}, WireBackend::as(u)).status, 204);
        // A deleted row has no new state, so what is left of it comes in old_record alone.
        data = dataOf(s.next());
        QCOMPARE(data.value("type").toString(), QString("DELETE"));
        QVERIFY(!data.contains("record"));
        QCOMPARE(data.value("old_record").toObject().value("id"), message.value("id"));

        // The heartbeat goes to the topic "phoenix", which is no channel and needs no join; the
        // reply is matched to it by its ref.
        s.send("phoenix", "heartbeat", {}, "7");
        const QJsonObject beat = s.next();
        QCOMPARE(beat.value("topic").toString(), QString("phoenix"));
        QCOMPARE(beat.value("event").toString(), QString("phx_reply"));
        QCOMPARE(beat.value("ref").toString(), QString("7"));
        QCOMPARE(payloadOf(beat), (QJsonObject{{"status", "ok"}, {"response", QJsonObject{}}}));

        // Leaving gives two frames, the reply to the request and then phx_close for the channel.
        s.send("realtime:public:messages:0", "phx_leave", {}, "8", "1");
        const QJsonObject left = s.next();
        QCOMPARE(left.value("event").toString(), QString("phx_reply"));
        QCOMPARE(left.value("ref").toString(), QString("8"));
        QCOMPARE(payloadOf(left).value("status").toString(), QString("ok"));
        QCOMPARE(s.next().value("event").toString(), QString("phx_close"));
        // This row would have matched the old filter, so the silence is due to the leave.
        b.insert(u, "messages", {{"conversation_id", conv}, {"sender", "user"}, {"content", "After"}});
        QVERIFY(s.quiet());
    }

    void filters_data()
    {
        // The filters are tried on one row: name "a,b (c)", is_company false, birthday 1990-05-01.
        // Quotes keep the comma and the parentheses inside a value from ending it. Conditions
        // parted by commas must hold together: is_company=eq.true fails on the row, so the
        // birthday that does match changes nothing. Text is compared by order, where "a,b (c)"
        // comes before "b", so lt.b lets the row through and gte.b does not.
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("delivered");
        QTest::newRow("eq") << "name=eq.plain" << false;
        QTest::newRow("eq, quoted comma") << "name=eq.\"a,b (c)\"" << true;
        QTest::newRow("neq") << "name=neq.plain" << true;
        QTest::newRow("in") << "name=in.(\"a,b (c)\",other)" << true;
        QTest::newRow("in, missing") << "name=in.(x,y)" << false;
        QTest::newRow("not") << "name=not.eq.\"a,b (c)\"" << false;
        QTest::newRow("two conditions") << "is_company=eq.false,birthday=gt.1990-01-01" << true;
        QTest::newRow("two conditions, one fails") << "is_company=eq.true,birthday=gt.1990-01-01" << false;
        QTest::newRow("gt") << "birthday=gt.1990-01-01" << true;
        QTest::newRow("lte") << "birthday=lte.1989-12-31" << false;
        QTest::newRow("lt, text") << "name=lt.b" << true;
        QTest::newRow("gte, text") << "name=gte.b" << false;
    }
    void filters()
    {
        QFETCH(QString, filter);
        QFETCH(bool, delivered);
        WireBackend b;
        const WireUser u = b.signUp("ann@example.com");
        WireSocket s(b, "1.0.0");
        const QJsonObject reply = s.join(
            "realtime:f",
            {QJsonObject{{"event", "INSERT"}, {"schema", "public"}, {"table", "customers"}, {"filter", filter}}},
            u.accessToken, "1");
        QCOMPARE(payloadOf(reply).value("status").toString(), QString("ok"));
        // Takes off the confirmation, so that the next frame, if one comes, is the change.
        s.nextEvent("system");
        b.insert(u, "customers", {{"user_id", u.id}, {"name", "a,b (c)"}, {"is_company", false}, {"birthday", "1990-05-01"}});
        if (delivered)
            QCOMPARE(s.next().value("event").toString(), QString("postgres_changes"));
        else
            QVERIFY(s.quiet());
    }

    // Patterns, regular expressions and `is` are not realtime filters: the
    // join is answered, and the channel is told in a system message that its
    // changes are not subscribed, as the hosted service does.
    void filtersRealtimeCannotApply_data()
    {
        // The message shows the condition as parsed, not as sent. In like and ilike the "*" has
        // become "%" and quotes are gone, so "A,B*" in quotes reads A,B%, while the regular
        // expression ^(a|a)*$ keeps its star. In the last case the first condition is a valid one,
        // and the message names the one that is not.
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("message");
        QTest::newRow("like") << "name=like.a*" << R"(Error parsing `filter` params: ["like", "a%"])";
        QTest::newRow("ilike") << "name=ilike.\"A,B*\"" << R"(Error parsing `filter` params: ["ilike", "A,B%"])";
        QTest::newRow("match") << "name=match.^(a|a)*$" << R"(Error parsing `filter` params: ["match", "^(a|a)*$"])";
        QTest::newRow("imatch") << "name=imatch.a" << R"(Error parsing `filter` params: ["imatch", "a"])";
        QTest::newRow("is") << "notes=is.null" << R"(Error parsing `filter` params: ["is", "null"])";
        QTest::newRow("isdistinct") << "name=isdistinct.x" << R"(Error parsing `filter` params: ["isdistinct", "x"])";
        QTest::newRow("after a comparison") << "is_company=eq.false,name=like.a*"
                                            << R"(Error parsing `filter` params: ["like", "a%"])";
    }
    void filtersRealtimeCannotApply()
    {
        QFETCH(QString, filter);
        QFETCH(QString, message);
        WireBackend b;
        const WireUser u = b.signUp("ann@example.com");
        WireSocket s(b, "2.0.0");
        const QJsonObject entry{{"event", "*"}, {"schema", "public"}, {"table", "customers"}, {"filter", filter}};
        const QJsonObject reply = s.join("realtime:f", {entry}, u.accessToken, "1");
        QCOMPARE(payloadOf(reply).value("status").toString(), QString("ok"));
        // The reply still echoes the filter exactly as it was sent, and its status is "ok"; the
        // failure shows in the system message that follows.
        const QJsonArray echoed = payloadOf(reply).value("response").toObject().value("postgres_changes").toArray();
        QCOMPARE(echoed.size(), 1);
        QCOMPARE(echoed.first().toObject().value("filter").toString(), filter);
        const QJsonObject system = payloadOf(s.nextEvent("system"));
        QCOMPARE(system.value("status").toString(), QString("error"));
        QCOMPARE(system.value("extension").toString(), QString("postgres_changes"));
        QCOMPARE(system.value("message").toString(), message);
        // "aaaa" fits several of these filters, like.a* among them, so silence here means that the
        // subscription was not made and not merely that the row did not match.
        b.insert(u, "customers", {{"user_id", u.id}, {"name", "aaaa"}, {"is_company", false}});
        QVERIFY(s.quiet());
    }

    // A change is matched against every channel that may see it: 100
    // channels, each with a list of 100 names, times a 500-row insert are
    // gone through in turns of the event loop, so another user's read is
    // answered while the frames still go out; every frame comes, in order.
    void manyChannelsLeaveOthersServed()
    {
        WireBackend b;
        const WireUser u = b.signUp("ann@example.com");
        const WireUser other = b.signUp("bob@example.com");
        WireSocket s(b, "2.0.0");
        constexpr int channels = 100;
        // Channel i listens for the name n followed by i. The 99 other names fill its list to 100
        // without matching a row, which makes the matching costly but leaves the expected frames
        // easy to count.
        for (int i = 0; i < channels; ++i) {
            // Its own name and 99 that no row has.
            QStringList names{QStringLiteral("n%1").arg(i)};
            for (int k = 1; k < 100; ++k)
                names << QStringLiteral("none%1").arg(k);
            const QJsonArray changes{QJsonObject{{"event", "INSERT"}, {"schema", "public"}, {"table", "customers"},
                                                 {"filter", "name=in.(" + names.join(',') + ')'}}};
            const QJsonObject reply = s.join(QStringLiteral("realtime:c%1").arg(i), changes, u.accessToken,
                                             QString::number(i + 1));
            QCOMPARE(payloadOf(reply).value("status").toString(), QString("ok"));
            s.nextEvent("system");
        }
        // Row i is named after channel i % 100, so the 500 rows give each channel five frames.
        // `notes` keeps the row's place in the batch for the check of the order.
        constexpr int rows = 500;
        QJsonArray batch;
        for (int i = 0; i < rows; ++i)
            batch << QJsonObject{{"user_id", u.id}, {"name", QStringLiteral("n%1").arg(i % channels)}, {"notes", i}};
        QCOMPARE(b.request("POST", "/rest/v1/customers", json(batch), WireBackend::as(u)).status, 201);
        QCOMPARE(b.request("GET", "/rest/v1/customers?select=id", {}, WireBackend::as(other)).status, 200);
        // Had the read been answered only after the matching was finished, the 500 frames could
        // all be waiting by now. Fewer means that the read got its turn in between.
        QVERIFY2(s.pending() < size_t(rows), "the read waited for every frame");
        // Counts the frames read so far for each channel.
        QList<int> seen(channels, 0);
        for (int i = 0; i < rows; ++i) {
            // Frames of different channels may mix, so the channel is read from the topic:
            // "realtime:c42" gives 42. A frame that does not come in time is empty and fails the
            // next check.
            const QJsonObject frame = s.nextEvent("postgres_changes", 20000);
            QVERIFY(!frame.isEmpty());
            const int channel = frame.value("topic").toString().mid(QString("realtime:c").size()).toInt();
            const QJsonObject record =
                frame.value("payload").toObject().value("data").toObject().value("record").toObject();
            QCOMPARE(record.value("name").toString(), QStringLiteral("n%1").arg(channel));
            // The k-th frame of a channel, counted from 0, must hold the row channel + 100 * k.
            // Channel 7 thus has to see 7, 107, 207, 307 and 407 in that order. The numbers are
            // compared as text, since the column returns them as strings.
            QCOMPARE(record.value("notes").toString(), QString::number(channel + channels * seen[channel]++));
        }
        // With 500 frames read, one more would mean that a row was delivered twice or to the wrong
        // channel.
        QVERIFY(s.quiet());
    }

    // A socket holds at most 100 channels; the join beyond is refused as the
    // hosted service refuses it, while a join again of a held channel, and a
    // join after a leave, still go through.
    void channelsPerSocketAreCapped()
    {
        WireBackend b;
        const WireUser u = b.signUp("ann@example.com");
        WireSocket s(b, "2.0.0");
        const QJsonArray changes{QJsonObject{{"event", "*"}, {"schema", "public"}, {"table", "customers"}}};
        // Fills the socket with c0 to c99. The system message is taken off after each join so that
        // it is not left among the frames of the next one.
        for (int i = 0; i < 100; ++i) {
            const QJsonObject reply = s.join(QStringLiteral("realtime:c%1").arg(i), changes, u.accessToken,
                                             QString::number(i + 1));
            QCOMPARE(payloadOf(reply).value("status").toString(), QString("ok"));
            s.nextEvent("system");
        }
        // c100 would be the 101st channel. The refusal is an ordinary reply with status "error",
        // and the socket stays open for the joins below.
        const QJsonObject refused = payloadOf(s.join("realtime:c100", changes, u.accessToken, "200"));
        QCOMPARE(refused.value("status").toString(), QString("error"));
        QCOMPARE(refused.value("response").toObject().value("reason").toString(),
                 QString("ChannelRateLimitReached: Too many channels"));
        // c7 is already held, so joining it again needs no further place.
        QCOMPARE(payloadOf(s.join("realtime:c7", changes, u.accessToken, "201")).value("status").toString(),
                 QString("ok"));
        s.nextEvent("system");
        // "9" is the join_ref c8 was joined with, i + 1 for i = 8.
        s.send("realtime:c8", "phx_leave", {}, "202", "9");
        QCOMPARE(payloadOf(s.nextEvent("phx_reply")).value("status").toString(), QString("ok"));
        // The leave brought the count down to 99, so the topic refused before now gets the free
        // place.
        QCOMPARE(payloadOf(s.join("realtime:c100", changes, u.accessToken, "203")).value("status").toString(),
                 QString("ok"));
    }

    // Change frames of each length form of the websocket framing (a one-,
    // two- and eight-byte length, and both sides of the 64 KiB step) arrive
    // whole and in order, also when they follow each other closely.
    void changeFramesOfEverySize()
    {
        WireBackend b;
        const WireUser u = b.signUp("ann@example.com");
        WireSocket s(b, "2.0.0");
        // Size in bytes of the latest text frame, measured in UTF-8 as it travels on the wire and
        // not in QString characters.
        qsizetype lastSize = 0;
        QObject::connect(&s.socket(), &QWebSocket::textMessageReceived,
                         [&](const QString &m) { lastSize = m.toUtf8().size(); });
        const QJsonObject reply = s.join(
            "realtime:sizes", {QJsonObject{{"event", "INSERT"}, {"schema", "public"}, {"table", "customers"}}},
            u.accessToken, "1");
        QCOMPARE(payloadOf(reply).value("status").toString(), QString("ok"));
        s.nextEvent("system");
        // The notes are made of 'x', which takes one byte in UTF-8 and needs no escape in JSON, so
        // `length` characters add exactly `length` bytes to the frame.
        auto insertWithNotes = [&](qsizetype length) {
            const QString notes(length, QChar(u'x'));
            b.insert(u, "customers", {{"user_id", u.id}, {"name", "n"}, {"notes", notes}});
            return notes;
        };
        insertWithNotes(0);
        QCOMPARE(dataOf(s.nextEvent("postgres_changes")).value("record").toObject().value("notes").toString(), QString());
        // The same frame with longer notes grows by their length.
        const qsizetype base = lastSize;
        // 125 is the longest payload a websocket frame can state in its one-byte form, so a change
        // frame with empty notes already needs a longer one.
        QVERIFY(base > 125);
        QStringList sent;
        // `total` is the wanted size of the whole frame. If the empty one took 700 bytes, 1000
        // would ask for 300 characters of notes. 65535 is the last size that fits the two-byte
        // length and 65536 the first that needs eight bytes. The lower bound of 1 keeps the length
        // valid should `base` exceed a total. The rows are inserted before a frame is read, so the
        // frames can queue up behind each other.
        for (const qsizetype total : {qsizetype(1000), qsizetype(65535), qsizetype(65536), qsizetype(200000)})
            sent << insertWithNotes(std::max<qsizetype>(total - base, 1));
        // The size is compared first, so a truncated frame is reported as two numbers before the
        // long texts are compared.
        for (const QString &notes : sent) {
            const QJsonObject frame = s.nextEvent("postgres_changes");
            QCOMPARE(dataOf(frame).value("record").toObject().value("notes").toString().size(), notes.size());
            QCOMPARE(dataOf(frame).value("record").toObject().value("notes").toString(), notes);
        }
        QVERIFY(s.isConnected());
    }

    void refusedJoins_data()
    {
        QTest::addColumn<QString>("topic");
        QTest::addColumn<QJsonObject>("change");
        QTest::addColumn<QString>("token"); // "user", "expired", "forged", "anon"
        QTest::addColumn<QString>("reason");
        // A subscription that would be accepted. The faulty ones are copies with one field changed
        // or added, so a refusal can be traced to that field.
        const QJsonObject ok{{"event", "*"}, {"schema", "public"}, {"table", "customers"}};
        QJsonObject unknownTable = ok;
        unknownTable["table"] = "nope";
        QJsonObject badFilter = ok;
        badFilter["filter"] = "name=eq";
        QJsonObject unknownColumn = ok;
        unknownColumn["filter"] = "nope=eq.1";
        QJsonObject badValue = ok;
        badValue["filter"] = "id=eq.not-a-uuid";
        QJsonObject badEvent = ok;
        badEvent["event"] = "TRUNCATE";
        QJsonObject otherSchema = ok;
        otherSchema["schema"] = "auth";
        // `reason` is compared as a prefix, so "InvalidJWTToken:" accepts whatever detail follows
        // it, while the expired token must give its exact cause.
        QTest::newRow("expired token") << "realtime:x" << ok << "expired" << "InvalidJWTToken: Token has expired";
        QTest::newRow("forged token") << "realtime:x" << ok << "forged" << "InvalidJWTToken:";
        QTest::newRow("unknown table") << "realtime:x" << unknownTable << "user" << "Invalid postgres_changes";
        QTest::newRow("malformed filter") << "realtime:x" << badFilter << "user" << "Invalid postgres_changes";
        QTest::newRow("unknown filter column") << "realtime:x" << unknownColumn << "user" << "Invalid postgres_changes";
        QTest::newRow("bad filter value") << "realtime:x" << badValue << "user" << "Invalid postgres_changes";
        QTest::newRow("unknown event") << "realtime:x" << badEvent << "user" << "Invalid postgres_changes";
        QTest::newRow("other schema") << "realtime:x" << otherSchema << "user" << "Invalid postgres_changes";
        QTest::newRow("not a realtime topic") << "room:x" << ok << "user" << "unmatched topic";
    }
    void refusedJoins()
    {
        QFETCH(QString, topic);
        QFETCH(QJsonObject, change);
        QFETCH(QString, token);
        QFETCH(QString, reason);
        ManualClock clock;
        WireBackend b(&clock);
        WireUser u = b.signUp("ann@example.com");
        // The token is issued before the clock moves, so it is already out of date when the join
        // is sent.
        if (token == "expired")
            clock.advance(std::chrono::seconds(3700));
        // Overwrites the end of the signature and leaves the claims as they were, so the join has
        // to fail on the signature check.
        if (token == "forged")
            u.accessToken.replace(u.accessToken.size() - 4, 4, "AAAA");
        WireSocket s(b, "2.0.0");
        const QJsonObject reply = s.join(topic, {change}, u.accessToken, "1");
        QCOMPARE(payloadOf(reply).value("status").toString(), QString("error"));
        QVERIFY2(payloadOf(reply).value("response").toObject().value("reason").toString().startsWith(reason),
                 qPrintable(payloadOf(reply).value("response").toObject().value("reason").toString()));
        // The refused channel gets nothing, and the socket stays usable.
        b.insert(u, "customers", {{"user_id", u.id}});
        // The row is the user's own and in the table most of the cases name, so a channel that had
        // been joined after all could show it here.
        QVERIFY(s.quiet());
    }

    void accessTokenUpdates()
    {
        WireBackend b;
        const WireUser a = b.signUp("a@example.com");
        const WireUser other = b.signUp("b@example.com");
        WireSocket s(b, "1.0.0");
        // The reply and the system message are both consumed, so the checks below can use next()
        // and see an unexpected frame at once.
        s.join("realtime:c", {QJsonObject{{"event", "INSERT"}, {"schema", "public"}, {"table", "customers"}}}, a.accessToken, "1");
        s.nextEvent("system");

        // A new token of the same user: no reply, the channel keeps going.
        const WireReply refreshed = b.request("POST", "/auth/v1/token?grant_type=refresh_token",
                                              json({{"refresh_token", a.refreshToken}}));
        s.send("realtime:c", "access_token", {{"access_token", refreshed.object().value("access_token")}}, "2", "1");
        b.insert(a, "customers", {{"user_id", a.id}});
        // The change is the very next frame, which shows that the token update itself was not
        // answered.
        QCOMPARE(s.next().value("event").toString(), QString("postgres_changes"));

        // The channel now runs as B: A's rows stop, B's arrive.
        s.send("realtime:c", "access_token", {{"access_token", other.accessToken}}, "3", "1");
        b.insert(a, "customers", {{"user_id", a.id}});
        b.insert(other, "customers", {{"user_id", other.id}});
        // A's row was inserted first, yet the first frame holds B's. The rows are therefore judged
        // by the token the channel has now, not by the one it joined with.
        const QJsonObject event = s.next();
        QCOMPARE(dataOf(event).value("record").toObject().value("user_id").toString(), other.id);

        // A bad token ends the channel as the hosted server does.
        s.send("realtime:c", "access_token", {{"access_token", "not-a-token"}}, "4", "1");
        const QJsonObject system = s.next();
        QCOMPARE(system.value("event").toString(), QString("system"));
        QCOMPARE(payloadOf(system).value("extension").toString(), QString("system"));
        QCOMPARE(payloadOf(system).value("status").toString(), QString("error"));
        QCOMPARE(s.next().value("event").toString(), QString("phx_close"));
        // This row was visible to the channel until the bad token arrived, so the silence shows
        // that it is closed.
        b.insert(other, "customers", {{"user_id", other.id}});
        QVERIFY(s.quiet());
    }

    void expiredTokenClosesTheChannel()
    {
        ManualClock clock;
        WireBackend b(&clock);
        // Has to come before signUp(), since the token issued there takes the lifetime in force at
        // that moment.
        b.backend.setAccessTokenLifetime(std::chrono::seconds(60));
        const WireUser u = b.signUp("ann@example.com");
        WireSocket s(b, "2.0.0");
        s.join("realtime:c", {QJsonObject{{"event", "*"}, {"schema", "public"}, {"table", "customers"}}}, u.accessToken, "1");
        s.nextEvent("system");
        // The token lives for 60 seconds. At 59 the channel must still be open, and at exactly 60
        // it must close, so the last instant no longer counts as valid.
        clock.advance(std::chrono::seconds(59));
        QVERIFY(s.quiet());
        clock.advance(std::chrono::seconds(1));
        // The client sent nothing since the join; the backend ends the channel by itself once the
        // clock reaches the expiry.
        const QJsonObject system = s.next();
        QCOMPARE(system.value("event").toString(), QString("system"));
        // Although it answers no request, the frame carries the join_ref, so a client can tell
        // which join of the topic has ended.
        QCOMPARE(system.value("join_ref").toString(), QString("1"));
        QCOMPARE(payloadOf(system).value("status").toString(), QString("error"));
        QVERIFY(payloadOf(system).value("message").toString().contains("expired"));
        QCOMPARE(s.next().value("event").toString(), QString("phx_close"));
    }

    void handshakeNeedsAProjectKey()
    {
        WireBackend b;
        // The last argument leaves out the key, and the connection must then not come up at all,
        // before a channel is joined.
        WireSocket none(b, "1.0.0", false);
        QVERIFY(!none.isConnected());
        WireSocket ok(b, "1.0.0");
        QVERIFY(ok.isConnected());
    }

    void malformedFramesAreDropped()
    {
        WireBackend b;
        WireSocket s(b, "1.0.0");
        // In turn: text that is not JSON, an array frame on a socket that speaks the object form,
        // an object without a topic, and a topic that is not a string.
        for (const QString &frame : {QStringLiteral("garbage"), QStringLiteral("[null,\"1\",\"phoenix\",\"heartbeat\",{}]"),
                                     QStringLiteral("{\"event\":\"heartbeat\"}"), QStringLiteral("{\"topic\":7}")})
            s.sendRaw(frame);
        s.send("realtime:never-joined", "broadcast", {}, "2");
        // The first frame to arrive answers the well-formed message sent last, so the four before
        // it got no reply and did not close the socket. A message to a topic that was not joined
        // is answered, not dropped.
        const QJsonObject unmatched = s.next();
        QCOMPARE(payloadOf(unmatched).value("response").toObject().value("reason").toString(), QString("unmatched topic"));
        QVERIFY(s.quiet());
    }

    void anonChannelsSeeOnlyTheCatalog()
    {
        WireBackend b;
        const WireUser u = b.signUp("ann@example.com");
        // The role lets this user insert into app_versions further down.
        QVERIFY(b.backend.setUserRole("ann@example.com", "admin"));
        WireSocket s(b, "1.0.0");
        // Leaving out the table subscribes to the whole public schema, and the project key in
        // place of a user's token makes the channel anonymous.
        s.join("realtime:all", {QJsonObject{{"event", "*"}, {"schema", "public"}}}, QString::fromLatin1(b.anonKey()), "1");
        s.nextEvent("system");
        b.insert(u, "customers", {{"user_id", u.id}});
        b.insert(u, "app_versions", {{"platform", "windows"}, {"version", "2.0.0.1"}});
        // The customer row was written first, but the first frame is about app_versions: an
        // anonymous channel is told of the catalog row and not of a user's data.
        const QJsonObject event = s.next();
        QCOMPARE(dataOf(event).value("table").toString(), QString("app_versions"));
        QVERIFY(s.quiet());
    }
};

VORMELD_TEST_MAIN(TstRealtime)
#include "tst_realtime.moc"
