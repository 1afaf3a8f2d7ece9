// The realtime side on the wire, against the recording server's websocket: the
// Phoenix frames, heartbeat and reconnect, and how a live row stream merges.

#include "platform/backend/live_rows.h"
#include "wire_helpers.h"
#include "support/test_main.h"

#include <QSignalSpy>

using namespace std::chrono_literals;
using namespace vormeld;
using namespace vormeld::test;

namespace {

// Builds a change as the server would push it, on the fixed table public.messages. `id` is the
// binding id the change is meant for, and a channel delivers it only to the binding that holds
// that id. `record` is the new row and `oldRecord` the previous one; a delete fills just the
// latter. `ref` is null because the frame answers no request.
QVariantMap changeFrame(const QString &topic, int id, const QString &type, const QVariantMap &record,
                        const QVariantMap &oldRecord = {}, const QVariantList &columns = {})
{
    return {{QStringLiteral("topic"), topic},
            {QStringLiteral("event"), QStringLiteral("postgres_changes")},
            {QStringLiteral("ref"), QVariant()},
            {QStringLiteral("payload"),
             QVariantMap{{QStringLiteral("ids"), QVariantList{id}},
                         {QStringLiteral("data"),
                          QVariantMap{{QStringLiteral("schema"), QStringLiteral("public")},
                                      {QStringLiteral("table"), QStringLiteral("messages")},
                                      {QStringLiteral("type"), type},
                                      {QStringLiteral("commit_timestamp"), QStringLiteral("2026-01-05T09:00:00.000Z")},
                                      {QStringLiteral("columns"), columns},
                                      {QStringLiteral("record"), record},
                                      {QStringLiteral("old_record"), oldRecord}}}}}};
}

// `createdAt` is a variant so that tests can pass timestamps, plain numbers or a null, which the
// stream has to order differently.
QVariantMap message(const QString &id, const QString &conversation, const QVariant &createdAt,
                    const QString &content = QStringLiteral("hi"))
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("conversation_id"), conversation},
            {QStringLiteral("created_at"), createdAt},
            {QStringLiteral("content"), content}};
}

// Keeps the order of the rows, so a comparison with the result checks sorting as well as
// membership.
QStringList idsOf(const QList<Row> &rows)
{
    QStringList ids;
    for (const Row &row : rows)
        ids << row.value(QStringLiteral("id")).toString();
    return ids;
}

// Gives an empty map when no such frame has arrived, so a lookup in it yields an invalid value
// instead of failing. Wait for the frame count first, or an older frame may be returned.
QVariantMap lastFrame(const RecordingServer &server, const QString &event)
{
    const auto frames = server.framesWithEvent(event);
    return frames.isEmpty() ? QVariantMap() : frames.last();
}

} // namespace

class TestRealtimeWire : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Follows one channel through its life: join, filtered delivery, token refresh, removal, and a
    // new channel under the same name. The steps build on each other, since later frames are
    // checked against the ref of the first join.
    void joinCarriesTheBindingsAndTheSessionToken()
    {
        WireFixture f;
        f.signIn();
        RealtimeClient &realtime = f.client->realtime();
        QList<PostgresChange> changes;
        RealtimeChannel *channel = realtime.channel(QStringLiteral("shell-new-messages"));
        // Asking again for a name in use returns the same object, so two callers share one channel
        // until it is removed.
        QCOMPARE(realtime.channel(QStringLiteral("shell-new-messages")), channel);
        channel->onPostgresChanges(PostgresChangeEvent::Insert, QStringLiteral("public"), QStringLiteral("messages"),
                                   query::realtimeEq(QStringLiteral("conversation_id"), QStringLiteral("c,1")),
                                   [&](const PostgresChange &change) { changes << change; });
        QSignalSpy status(channel, &RealtimeChannel::statusChanged);
        channel->subscribe();
        // The recording server answers joins by itself unless autoReplyJoins is off, so waiting
        // for the status is enough here.
        QTRY_COMPARE(status.size(), 1);
        QCOMPARE(status.first().first().value<ChannelStatus>(), ChannelStatus::Subscribed);

        QCOMPARE(f.server.webSocketTargets(), QList<QByteArray>{"/realtime/v1/websocket?apikey=" + anonKey.toUtf8() + "&vsn=1.0.0"});
        const QVariantMap join = lastFrame(f.server, QStringLiteral("phx_join"));
        QCOMPARE(join.value(QStringLiteral("topic")).toString(), QStringLiteral("realtime:shell-new-messages"));
        // The join names itself as its own join_ref. Later frames of the channel repeat this
        // value, which ties them to this join and not to an earlier or later one on the same
        // topic.
        QCOMPARE(join.value(QStringLiteral("join_ref")), join.value(QStringLiteral("ref")));
        const QVariantMap payload = join.value(QStringLiteral("payload")).toMap();
        QCOMPARE(payload.value(QStringLiteral("access_token")).toString(), QStringLiteral("access-1"));
        const QVariantMap config = payload.value(QStringLiteral("config")).toMap();
        QCOMPARE(config.value(QStringLiteral("private")), QVariant(false));
        // The filter value holds a comma, so it is sent in double quotes: `c,1` becomes
        // `conversation_id=eq."c,1"`.
        QCOMPARE(config.value(QStringLiteral("postgres_changes")).toList(),
                 (QVariantList{QVariantMap{{QStringLiteral("event"), QStringLiteral("INSERT")},
                                           {QStringLiteral("schema"), QStringLiteral("public")},
                                           {QStringLiteral("table"), QStringLiteral("messages")},
                                           {QStringLiteral("filter"), QStringLiteral("conversation_id=eq.\"c,1\"")}}}));

        // Delivered only for this binding's id and event; text values read by column type.
        const QString topic = QStringLiteral("realtime:shell-new-messages");
        const QVariantList columns{QVariantMap{{QStringLiteral("name"), QStringLiteral("n")}, {QStringLiteral("type"), QStringLiteral("int8")}},
                                   QVariantMap{{QStringLiteral("name"), QStringLiteral("ok")}, {QStringLiteral("type"), QStringLiteral("bool")}}};
        // The first two frames must be ignored, one for binding id 9 and one for an UPDATE on an
        // INSERT binding. They go out before the matching frame, so when that one has been
        // delivered, they have been handled as well and a count of one proves they were dropped.
        f.server.pushFrame(changeFrame(topic, 9, QStringLiteral("INSERT"), {{QStringLiteral("id"), QStringLiteral("x")}}));
        f.server.pushFrame(changeFrame(topic, 1, QStringLiteral("UPDATE"), {{QStringLiteral("id"), QStringLiteral("y")}}));
        f.server.pushFrame(changeFrame(topic, 1, QStringLiteral("INSERT"),
                                       {{QStringLiteral("id"), QStringLiteral("z")}, {QStringLiteral("n"), QStringLiteral("5")},
                                        {QStringLiteral("ok"), QStringLiteral("t")}}, {}, columns));
        QTRY_COMPARE(changes.size(), 1);
        QCOMPARE(changes.first().newRecord.value(QStringLiteral("id")).toString(), QStringLiteral("z"));
        // The column list drives the conversion: the text "5" in an int8 column becomes the
        // integer 5, and "t" in a bool column becomes true. `id` is not listed and stays text.
        QCOMPARE(changes.first().newRecord.value(QStringLiteral("n")), QVariant(5LL));
        QCOMPARE(changes.first().newRecord.value(QStringLiteral("ok")), QVariant(true));
        QCOMPARE(changes.first().eventType, QStringLiteral("INSERT"));

        // A refreshed token goes to the joined channel at once.
        f.route([](const RecordedRequest &) {
            return CannedReply::json(200, sessionBody(QStringLiteral("access-2"), QStringLiteral("refresh-2")));
        });
        // The route above has to be in place first, because the refresh request takes its new
        // tokens from that reply.
        runTask(f.client->auth().refreshSession());
        QTRY_COMPARE(f.server.framesWithEvent(QStringLiteral("access_token")).size(), 1);
        const QVariantMap update = lastFrame(f.server, QStringLiteral("access_token"));
        QCOMPARE(update.value(QStringLiteral("topic")).toString(), topic);
        // The update carries the ref of the original join: the new token is sent within the
        // existing subscription, without joining again.
        QCOMPARE(update.value(QStringLiteral("join_ref")), join.value(QStringLiteral("ref")));
        QCOMPARE(update.value(QStringLiteral("payload")).toMap().value(QStringLiteral("access_token")).toString(),
                 QStringLiteral("access-2"));

        // Removed: it leaves, its callbacks are gone, and the name makes a new channel.
        realtime.removeChannel(channel);
        QTRY_COMPARE(f.server.framesWithEvent(QStringLiteral("phx_leave")).size(), 1);
        QCOMPARE(lastFrame(f.server, QStringLiteral("phx_leave")).value(QStringLiteral("join_ref")), join.value(QStringLiteral("ref")));
        RealtimeChannel *again = realtime.channel(QStringLiteral("shell-new-messages"));
        // Only the two addresses are compared; the removed channel is not used again after this.
        QVERIFY(again != channel);
        int probed = 0;
        // Uses the All event and an empty filter, and the same topic as the removed channel, so a
        // change pushed to that topic must reach this callback and no longer the old one.
        again->onPostgresChanges(PostgresChangeEvent::All, QStringLiteral("public"), QStringLiteral("messages"), {},
                                 [&](const PostgresChange &) { ++probed; });
        again->subscribe();
        QTRY_COMPARE(f.server.framesWithEvent(QStringLiteral("phx_join")).size(), 2);
        // The second join must take the token current at that moment, access-2, not the one the
        // client first signed in with.
        QCOMPARE(lastFrame(f.server, QStringLiteral("phx_join")).value(QStringLiteral("payload")).toMap()
                     .value(QStringLiteral("access_token")).toString(),
                 QStringLiteral("access-2"));
        f.server.pushFrame(changeFrame(topic, 1, QStringLiteral("INSERT"), {{QStringLiteral("id"), QStringLiteral("late")}}));
        // Once the new callback has run, the frame has been dispatched, so the unchanged size of
        // `changes` shows that the removed callback was not called for it.
        QTRY_COMPARE(probed, 1);
        QCOMPARE(changes.size(), 1);
    }

    // Covers the gap between sending a join and getting its reply. The join left with access-1, so
    // a token refreshed in that gap has to be sent after it, or the server would go on with the
    // old one.
    void aTokenRefreshedDuringTheJoinFollowsIt()
    {
        WireFixture f;
        f.signIn();
        // With automatic replies off, the join stays pending until the test pushes the reply
        // itself, which leaves room for the refresh in between.
        f.server.autoReplyJoins = false;
        RealtimeChannel *channel = f.client->realtime().channel(QStringLiteral("room"));
        channel->subscribe();
        QTRY_COMPARE(f.server.framesWithEvent(QStringLiteral("phx_join")).size(), 1);
        const QVariantMap join = lastFrame(f.server, QStringLiteral("phx_join"));

        f.route([](const RecordedRequest &) {
            return CannedReply::json(200, sessionBody(QStringLiteral("access-2"), QStringLiteral("refresh-2")));
        });
        runTask(f.client->auth().refreshSession());
        // The reply repeats the topic and ref of the join, which is how the client can match it to
        // the pending request. Only then does the channel count as joined and may send the newer
        // token.
        f.server.pushFrame({{QStringLiteral("topic"), join.value(QStringLiteral("topic"))},
                            {QStringLiteral("event"), QStringLiteral("phx_reply")},
                            {QStringLiteral("ref"), join.value(QStringLiteral("ref"))},
                            {QStringLiteral("payload"), QVariantMap{{QStringLiteral("status"), QStringLiteral("ok")},
                                                                   {QStringLiteral("response"), QVariantMap()}}}});
        QTRY_COMPARE(f.server.framesWithEvent(QStringLiteral("access_token")).size(), 1);
        QCOMPARE(lastFrame(f.server, QStringLiteral("access_token")).value(QStringLiteral("payload")).toMap()
                     .value(QStringLiteral("access_token")).toString(),
                 QStringLiteral("access-2"));
    }

    void heartbeatEvery25SecondsAndReconnectWhenUnanswered()
    {
        WireFixture f;
        RealtimeClient &realtime = f.client->realtime();
        int delivered = 0;
        RealtimeChannel *channel = realtime.channel(QStringLiteral("room"));
        channel->onPostgresChanges(PostgresChangeEvent::All, QStringLiteral("public"), QStringLiteral("messages"), {},
                                   [&](const PostgresChange &) { ++delivered; });
        // Attached before subscribing, so the first entry is the initial connect; the counts below
        // rely on that.
        QSignalSpy connected(&realtime, &RealtimeClient::connectedChanged);
        channel->subscribe();
        QTRY_VERIFY(channel->isJoined());
        // Frames are handled in order, so once this change is seen every earlier reply is too.
        const auto sync = [&] {
            const int before = delivered;
            f.server.pushFrame(changeFrame(QStringLiteral("realtime:room"), 1, QStringLiteral("INSERT"),
                                           {{QStringLiteral("id"), QStringLiteral("s")}}));
            QTRY_COMPARE(delivered, before + 1);
        };

        // The clock is manual and stands still between advances, so the due time can be compared
        // exactly: a connection made at 09:00:00 has its first heartbeat due at 09:00:25.
        QCOMPARE(f.clock.nextDue(), f.clock.now().addSecs(25));
        f.clock.advance(25s);
        QTRY_COMPARE(f.server.framesWithEvent(QStringLiteral("heartbeat")).size(), 1);
        const QVariantMap beat = lastFrame(f.server, QStringLiteral("heartbeat"));
        QCOMPARE(beat.value(QStringLiteral("topic")).toString(), QStringLiteral("phoenix"));
        // A heartbeat belongs to the connection and not to a channel, so it has no join_ref.
        QVERIFY(!beat.contains(QStringLiteral("join_ref")));
        // Makes sure the reply to the first heartbeat has been handled before time moves on.
        // Without it, the next advance could find that heartbeat still open and drop the
        // connection one interval too early.
        sync();

        // Has to follow the sync above, so that the first heartbeat is answered and just the
        // second, at 09:00:50, stays open.
        f.server.answerHeartbeats = false;
        f.clock.advance(25s);
        QTRY_COMPARE(f.server.framesWithEvent(QStringLiteral("heartbeat")).size(), 2);
        sync();
        // One missing reply is not a failure yet: until the next beat is due the connection stays
        // up, and the sync just before has shown that it still delivers changes.
        QCOMPARE(connected.size(), 1);

        // Unanswered for a whole interval: dropped, then reconnected after a second.
        f.clock.advance(25s);
        // At 09:01:15 the beat of 09:00:50 is still unanswered, so the client drops the connection
        // instead of sending a third one. The second entry of the spy is that drop, and the third
        // is the reconnect at 09:01:16.
        QTRY_COMPARE(connected.size(), 2);
        QCOMPARE(connected.last().first().toBool(), false);
        QCOMPARE(f.clock.nextDue(), f.clock.now().addSecs(1));
        f.clock.advance(1s);
        QTRY_COMPARE(connected.size(), 3);
        // The second join comes from the client itself, as the test calls subscribe() just once:
        // channels in use are joined again after a reconnect.
        QTRY_COMPARE(f.server.framesWithEvent(QStringLiteral("phx_join")).size(), 2);
        QTRY_VERIFY(channel->isJoined());
    }

    // Takes one stream through its stages: join, select, merge, single changes, reconnect and
    // cancel. `emitted` grows by one whole list for each visible change, so its size doubles as a
    // check that ignored changes emit nothing.
    void liveRowStreamMergesChangesInOrder()
    {
        WireFixture f;
        f.signIn();
        QList<QVariantMap> serverRows{message(QStringLiteral("m1"), QStringLiteral("c1"), QStringLiteral("2026-01-05T09:30:00.000Z")),
                                      message(QStringLiteral("m2"), QStringLiteral("c1"), QStringLiteral("2026-01-05T10:00:00+02:00"))};
        bool holdSelect = true;
        // Captures by reference, so assigning to serverRows or holdSelect later changes what the
        // next select gets without setting a new route.
        f.route([&](const RecordedRequest &) {
            CannedReply reply = CannedReply::json(200, json::write(QVariantList(serverRows.begin(), serverRows.end())));
            reply.hold = holdSelect;
            return reply;
        });
        // Frames of one socket are handled in order: once the probe's change is
        // seen, every frame pushed before it has been handled too.
        int probed = 0;
        // A channel of its own on the same connection, so its marker changes do not touch the rows
        // of the stream under test.
        RealtimeChannel *probe = f.client->realtime().channel(QStringLiteral("probe"));
        probe->onPostgresChanges(PostgresChangeEvent::All, QStringLiteral("public"), QStringLiteral("messages"), {},
                                 [&](const PostgresChange &) { ++probed; });
        probe->subscribe();
        QTRY_VERIFY(probe->isJoined());
        const auto handled = [&] {
            const int before = probed;
            f.server.pushFrame(changeFrame(QStringLiteral("realtime:probe"), 1, QStringLiteral("INSERT"),
                                           {{QStringLiteral("id"), QStringLiteral("p")}}));
            QTRY_COMPARE(probed, before + 1);
        };

        QList<QList<Row>> emitted;
        QList<std::exception_ptr> errors;
        // The options are, in order, filter column, filter value, order column, ascending, and no
        // limit.
        auto subscription = f.client->realtime()
                                .stream(QStringLiteral("messages"),
                                        StreamOptions{QStringLiteral("conversation_id"), QStringLiteral("c1"),
                                                      QStringLiteral("created_at"), true, std::nullopt})
                                .listen([&](const QList<Row> &rows) { emitted << rows; },
                                        [&](const std::exception_ptr &e) { errors << e; });

        // Joined first, then the select with the same filter and order.
        QTRY_COMPARE(f.server.heldCount(), 1);
        // The probe joined earlier, so the latest join is the stream's. Its topic is read from the
        // frame because the pushes below must use the same one.
        const QVariantMap join = lastFrame(f.server, QStringLiteral("phx_join"));
        const QString topic = join.value(QStringLiteral("topic")).toString();
        QCOMPARE(topic, QStringLiteral("realtime:public:messages:0"));
        QCOMPARE(join.value(QStringLiteral("payload")).toMap().value(QStringLiteral("config")).toMap()
                     .value(QStringLiteral("postgres_changes")).toList().first().toMap()
                     .value(QStringLiteral("filter")).toString(),
                 QStringLiteral("conversation_id=eq.c1"));
        const RecordedRequest select = f.server.requests().last();
        QCOMPARE(select.path(), QStringLiteral("/rest/v1/messages"));
        // `id.asc` settles the order of rows with equal timestamps, and `nullslast` puts rows
        // without a timestamp at the end, as the client does when it merges m4 below.
        QCOMPARE(QUrl::fromPercentEncoding(select.query()),
                 QStringLiteral("select=*&conversation_id=eq.c1&order=created_at.asc.nullslast,id.asc"));

        // A change that arrives while the select is on its way is not lost.
        f.server.pushFrame(changeFrame(topic, 1, QStringLiteral("INSERT"),
                                       message(QStringLiteral("m3"), QStringLiteral("c1"), QStringLiteral("2026-01-05T09:00:00.000Z"))));
        // The change must have been handled before the select is released; otherwise it might
        // arrive after the rows and the test would no longer cover the overlap.
        handled();
        QVERIFY(emitted.isEmpty());
        f.server.releaseHeld();
        // Rows and waiting change come out as one list. m3 is missing from the select's reply, so
        // its presence below shows that the change was kept and merged.
        QTRY_COMPARE(emitted.size(), 1);
        // 10:00+02:00 is 08:00Z: timestamps order as instants.
        QCOMPARE(idsOf(emitted.last()), (QStringList{QStringLiteral("m2"), QStringLiteral("m3"), QStringLiteral("m1")}));

        const auto push = [&](const QString &type, const QVariantMap &record, const QVariantMap &old = {}) {
            f.server.pushFrame(changeFrame(topic, 1, type, record, old));
        };
        // The edit also moves the row: at 07:00Z m1 now comes before m2 (08:00Z) and m3 (09:00Z),
        // so an update has to sort the row anew and not just replace it in place.
        push(QStringLiteral("UPDATE"), message(QStringLiteral("m1"), QStringLiteral("c1"), QStringLiteral("2026-01-05T07:00:00.000Z"), QStringLiteral("edited")));
        QTRY_COMPARE(emitted.size(), 2);
        QCOMPARE(idsOf(emitted.last()), (QStringList{QStringLiteral("m1"), QStringLiteral("m2"), QStringLiteral("m3")}));
        QCOMPARE(emitted.last().first().value(QStringLiteral("content")).toString(), QStringLiteral("edited"));

        // The server pushes this row in spite of the stream's filter, so the client has to check
        // conversation_id itself before merging.
        push(QStringLiteral("INSERT"), message(QStringLiteral("x1"), QStringLiteral("c2"), QStringLiteral("2026-01-05T08:00:00.000Z")));
        push(QStringLiteral("DELETE"), {}, {{QStringLiteral("id"), QStringLiteral("unknown")}});
        // A null timestamp sorts last, after m3. This is the one change of the three that emits,
        // and it is pushed last so that the two before it have been handled when the count is
        // checked.
        push(QStringLiteral("INSERT"), message(QStringLiteral("m4"), QStringLiteral("c1"), QVariant()));
        QTRY_COMPARE(emitted.size(), 3); // the other conversation's row and the unknown delete emit nothing
        QCOMPARE(idsOf(emitted.last()), (QStringList{QStringLiteral("m1"), QStringLiteral("m2"), QStringLiteral("m3"), QStringLiteral("m4")}));

        // The deleted row comes with nothing but its id in old_record, so the row has to be found
        // by id alone.
        push(QStringLiteral("DELETE"), {}, {{QStringLiteral("id"), QStringLiteral("m2")}});
        QTRY_COMPARE(emitted.size(), 4);
        QCOMPARE(idsOf(emitted.last()), (QStringList{QStringLiteral("m1"), QStringLiteral("m3"), QStringLiteral("m4")}));

        // After a reconnect the stream selects again.
        holdSelect = false;
        serverRows = {message(QStringLiteral("m9"), QStringLiteral("c1"), QStringLiteral("2026-01-05T12:00:00.000Z"))};
        f.server.dropWebSockets();
        // The drop has to be noticed before the clock moves: the one-second reconnect delay starts
        // there, and an earlier advance would pass without effect.
        QTRY_VERIFY(!f.client->realtime().isConnected());
        f.clock.advance(1s);
        QTRY_COMPARE(emitted.size(), 5);
        // The new select replaces the list instead of merging into it: m1, m3 and m4 are gone, as
        // changes made during the outage, deletes included, were not received.
        QCOMPARE(idsOf(emitted.last()), QStringList{QStringLiteral("m9")});
        QCOMPARE(f.server.requestsTo(QStringLiteral("/rest/v1/messages")).size(), 2);
        QVERIFY(errors.isEmpty());

        subscription.cancel();
        QTRY_COMPARE(f.server.framesWithEvent(QStringLiteral("phx_leave")).size(), 1);
        push(QStringLiteral("INSERT"), message(QStringLiteral("m10"), QStringLiteral("c1"), QVariant()));
        // The marker travels behind the m10 change on the same connection, so after it an
        // unchanged count proves that a cancelled stream emits nothing more.
        handled();
        QCOMPARE(emitted.size(), 5);
    }

    // With a limit the client holds just the top rows, so a delete leaves a gap that it cannot
    // fill from what it has. This test checks that it asks the server again then, and only then.
    void aLimitedStreamRefillsFromTheServerAfterADelete()
    {
        WireFixture f;
        QList<QVariantMap> serverRows{message(QStringLiteral("a"), QStringLiteral("c1"), 1),
                                      message(QStringLiteral("b"), QStringLiteral("c1"), 2)};
        f.route([&](const RecordedRequest &) {
            return CannedReply::json(200, json::write(QVariantList(serverRows.begin(), serverRows.end())));
        });
        QList<QList<Row>> emitted;
        // No filter this time: newest first, at most two rows.
        auto subscription = f.client->realtime()
                                .stream(QStringLiteral("messages"), StreamOptions{{}, {}, QStringLiteral("created_at"), false, 2})
                                .listen([&](const QList<Row> &rows) { emitted << rows; });
        QTRY_COMPARE(emitted.size(), 1);
        QCOMPARE(QUrl::fromPercentEncoding(f.server.requests().last().query()),
                 QStringLiteral("select=*&order=created_at.desc.nullsfirst,id.asc&limit=2"));
        const QString topic = lastFrame(f.server, QStringLiteral("phx_join")).value(QStringLiteral("topic")).toString();

        f.server.pushFrame(changeFrame(topic, 1, QStringLiteral("INSERT"), message(QStringLiteral("c"), QStringLiteral("c1"), 3)));
        QTRY_COMPARE(emitted.size(), 2);
        // c (3) sorts before b (2) and a (1), and the limit of two pushes a out. The client does
        // this by itself, without another select.
        QCOMPARE(idsOf(emitted.last()), (QStringList{QStringLiteral("c"), QStringLiteral("b")}));

        // Set before the delete is pushed, because the delete triggers the select that reads it.
        // Removing c leaves just b, and a, dropped earlier, has to come from the server.
        serverRows = {message(QStringLiteral("b"), QStringLiteral("c1"), 2), message(QStringLiteral("a"), QStringLiteral("c1"), 1)};
        f.server.pushFrame(changeFrame(topic, 1, QStringLiteral("DELETE"), {}, {{QStringLiteral("id"), QStringLiteral("c")}}));
        QTRY_COMPARE(emitted.size(), 3);
        QCOMPARE(idsOf(emitted.last()), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
        // Two requests in total: the first select and the refill after the delete.
        QCOMPARE(f.server.requestsTo(QStringLiteral("/rest/v1/messages")).size(), 2);
    }

    // `order` is the exact result expected for a compared with b: -1 when a comes first, 0 when
    // they are equal, 1 when a comes last.
    void valuesOrderAsTheServerOrdersThem_data()
    {
        QTest::addColumn<QVariant>("a");
        QTest::addColumn<QVariant>("b");
        QTest::addColumn<int>("order");
        // Compared as text, "10.5" would come before "2", so this row fails if numbers are not
        // compared by value.
        QTest::newRow("numbers by value") << QVariant(2) << QVariant(10.5) << -1;
        QTest::newRow("integer and double equal") << QVariant(3LL) << QVariant(3.0) << 0;
        // 10:00 at +02:00 is 08:00Z and so comes before 09:00Z, although its text is the greater
        // of the two.
        QTest::newRow("instants across offsets") << QVariant(QStringLiteral("2026-01-05T10:00:00+02:00"))
                                                 << QVariant(QStringLiteral("2026-01-05T09:00:00.000Z")) << -1;
        // Covers a space instead of the T and an offset of hours only. The fractions differ in
        // length: .5 is 500 ms and so comes after .400.
        QTest::newRow("space-separated timestamp") << QVariant(QStringLiteral("2026-01-05 09:00:00.5+00"))
                                                   << QVariant(QStringLiteral("2026-01-05T09:00:00.400Z")) << 1;
        // 'Z' (0x5A) comes before 'a' (0x61); a comparison that follows a language's alphabet
        // would put alice first.
        QTest::newRow("text by code point") << QVariant(QStringLiteral("Zed")) << QVariant(QStringLiteral("alice")) << -1;
        QTest::newRow("null after a value") << QVariant() << QVariant(QStringLiteral("a")) << 1;
        // An invalid variant and one holding a null pointer both count as null and compare equal.
        QTest::newRow("two nulls") << QVariant() << QVariant::fromValue(nullptr) << 0;
    }

    void valuesOrderAsTheServerOrdersThem()
    {
        QFETCH(QVariant, a);
        QFETCH(QVariant, b);
        QFETCH(int, order);
        QCOMPARE(vormeld::detail::compareValues(a, b), order);
        // Swapping the arguments must flip the sign, or sorting with this comparison would depend
        // on the order in which rows arrive.
        QCOMPARE(vormeld::detail::compareValues(b, a), -order);
    }
};

VORMELD_TEST_GUILESS_MAIN(TestRealtimeWire)
#include "tst_realtime_wire.moc"
