/*
 * Accepts websocket upgrades that an HTTP server hands over, speaks Phoenix channel messages on
 * them and pushes store changes to the channels subscribed to them. A connection is checked in
 * `accept`, gets its timers and handlers in `onNewConnection`, and from then on its messages go
 * through `onMessage`, which joins, re-authorises or leaves channels. Store changes take the other
 * way: `onChange` numbers and queues them, a zero-interval timer runs `deliverPending`, and
 * `deliverChange` builds the frames. Both ways end in `deliver`, which watches how much a client
 * leaves unread. Callbacks that may run later find their socket again through `m_sockets`, so an
 * entry may vanish between turns of the event loop but must not vanish during a delivery.
 */
#include "localbackend/realtime_api.h"

#include "localbackend/catalog.h"
#include "localbackend/phoenix_message.h"
#include "localbackend/row.h"
#include "localbackend/store.h"
#include "localbackend/websocket_frame.h"
#include "localbackend/websocket_guard.h"

#include "platform/async/clock.h"

#include <QCryptographicHash>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QWebSocket>

#include <algorithm>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace vormeld::localbackend {

namespace {

// A join of a topic without this prefix is refused; system messages name the channel by what
// follows it.
const QString channelPrefix = QStringLiteral("realtime:");

QString realtimeTypeName(ColumnType type)
{
    switch (type) {
    case ColumnType::Text: return "text";
    case ColumnType::Uuid: return "uuid";
    case ColumnType::Integer: return "int8";
    case ColumnType::Real: return "float8";
    case ColumnType::Boolean: return "bool";
    case ColumnType::Json: return "jsonb";
    case ColumnType::Timestamp: return "timestamptz";
    case ColumnType::Date: return "date";
    }
    // Reached only by a value outside the enumerators above; a new column type needs its own case
    // or it is announced as text.
    return "text";
}

// The id the server gives a postgres_changes entry: a hash of the entry as
// received, so equal entries get equal ids.
qint64 bindingId(const QJsonObject &entry)
{
    // QJsonObject keeps its keys sorted, so two entries that differ only in key order hash alike.
    const QByteArray digest = QCryptographicHash::hash(QJsonDocument(entry).toJson(QJsonDocument::Compact),
                                                       QCryptographicHash::Sha1);
    // The first four digest bytes are read big-endian. The cast to unsigned matters: a negative
    // char would be sign-extended and set all the higher bits.
    qint64 id = 0;
    for (int i = 0; i < 4; ++i)
        id = (id << 8) | static_cast<unsigned char>(digest[i]);
    // Keeps the low 27 bits, so the id is never negative and fits a JSON number exactly. Digest
    // bytes 12 34 56 78 (hex) give 0x12345678, and masked 0x2345678.
    return id & 0x7FFFFFF;
}

// Answers on the raw TCP socket, so it can only be used before the websocket server has taken the
// connection over. The socket deletes itself once it is disconnected.
void refuseUpgrade(QTcpSocket *socket, int status, const QByteArray &reason, const QString &message)
{
    const QByteArray body = QJsonDocument(QJsonObject{{"error", message}}).toJson(QJsonDocument::Compact);
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
                  "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
                  "\r\nConnection: close\r\n\r\n" + body);
    // Connected before the disconnect is asked for, because the signal can come during that call.
    // `disconnectFromHost` still writes out what is buffered, so the body reaches the client.
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->disconnectFromHost();
}

QString tokenFailureReason(const Gateway::TokenProblem &problem)
{
    switch (problem.failure) {
    case Jwt::Failure::Expired:
        return QStringLiteral("Token has expired %1 seconds ago").arg(problem.expiredSecondsAgo);
    case Jwt::Failure::MissingClaims: return QStringLiteral("Fields `role` and `exp` are required in JWT");
    default: return QStringLiteral("The token provided is not a valid JWT");
    }
}

// A postgres_changes frame, as QJsonDocument would write it (keys sorted).
QByteArray changeFrame(bool v2, const QByteArray &topicJson, const QList<qint64> &ids, const QByteArray &dataJson)
{
    // `dataJson` and `topicJson` are spliced in as they are and must already be valid JSON. Ids 5
    // and 9 end the payload with "ids":[5,9].
    QByteArray payload = "{\"data\":" + dataJson + ",\"ids\":[";
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i)
            payload += ',';
        payload += QByteArray::number(ids[i]);
    }
    payload += "]}";
    // The two nulls are the join ref and the ref: a pushed change answers no message. The object
    // form below has no place for a join ref.
    if (v2)
        return "[null,null," + topicJson + ",\"postgres_changes\"," + payload + ']';
    return "{\"event\":\"postgres_changes\",\"payload\":" + payload + ",\"ref\":null,\"topic\":" + topicJson + '}';
}

// A subscriber closed for not reading held megabytes in many small blocks of
// its socket's buffer; once the socket is gone they go back to the system
// rather than stay with the process (the heap keeps a lot free otherwise).
void returnFreedMemory(QWebSocket *ws)
{
#ifdef __GLIBC__
    // The lambda captures nothing, so it does not matter what else is gone when the websocket is
    // destroyed.
    QObject::connect(ws, &QObject::destroyed, [] { malloc_trim(0); });
#else
    Q_UNUSED(ws);
#endif
}

// Far above any Phoenix message of the clients (a join with its filters).
constexpr quint64 maxIncomingMessageSize = 1024 * 1024;

// Counts distinct topics on one socket, not their bindings.
constexpr std::size_t maxChannelsPerSocket = 100;

} // namespace

RealtimeApi::RealtimeApi(Store &store, const Gateway &gateway, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_gateway(gateway)
    , m_clock(clock)
    , m_server(QStringLiteral("vormeld-local-backend"), QWebSocketServer::NonSecureMode)
{
    // The interval of zero puts delivery off to the next turn of the event loop, so a write never
    // waits for its subscribers. Being single-shot, the timer runs again only when `onChange` or
    // an unfinished `deliverPending` starts it.
    connect(&m_server, &QWebSocketServer::newConnection, this, &RealtimeApi::onNewConnection);
    connect(&m_store, &Store::changed, this, &RealtimeApi::onChange);
    m_delivery.setSingleShot(true);
    m_delivery.setInterval(0);
    connect(&m_delivery, &QTimer::timeout, this, &RealtimeApi::deliverPending);
}

RealtimeApi::~RealtimeApi()
{
    closeAll();
}

// Each check answers with its own HTTP status and returns, so a connection reaches the websocket
// server only after path, key, token, version and connection cap have all passed. Nothing is
// registered for a refused socket.
void RealtimeApi::accept(QTcpSocket *socket, const HttpRequest &head)
{
    QByteArray key = head.header("x-api-key");
    if (key.isEmpty())
        key = head.header("apikey");
    if (key.isEmpty())
        key = head.queryValue("apikey").toUtf8();
    // An absent version is accepted and later treated as 1.0.0, since only "2.0.0" selects array
    // frames.
    const QString vsn = head.queryValue("vsn");
    if (head.path != "/realtime/v1/websocket" && head.path != "/realtime/v1/websocket/")
        return refuseUpgrade(socket, 404, "Not Found", "Not found");
    if (key.isEmpty())
        return refuseUpgrade(socket, 401, "Unauthorized", "API key is missing");
    Gateway::TokenProblem problem;
    if (!m_gateway.callerFromToken(key, &problem))
        return refuseUpgrade(socket, 401, "Unauthorized", tokenFailureReason(problem));
    if (!vsn.isEmpty() && vsn != "1.0.0" && vsn != "2.0.0")
        return refuseUpgrade(socket, 400, "Bad Request", "Unsupported protocol version");
    // Guards that have died leave null pointers here; they are removed first so that a failed
    // handshake does not keep a place under the cap. Open sockets and unfinished handshakes count
    // together: with a cap of 3, two open and one in its handshake refuse the next.
    m_upgrading.removeAll(nullptr);
    if (qsizetype(m_sockets.size()) + m_upgrading.size() >= m_limits.maxWebSockets())
        return refuseUpgrade(socket, 429, "Too Many Requests", "Too many connected users");
    // The websocket takes the socket over and deletes it; it must not also die
    // with the HTTP server it came from.
    socket->setParent(nullptr);
    // Listed before the handshake starts, because `onNewConnection` searches this list for the
    // guard that belongs to the new websocket.
    m_upgrading << WebSocketGuard::watch(socket);
    m_server.handleConnection(socket);
}

void RealtimeApi::onNewConnection()
{
    // Takes everything that is pending, not just one connection for each signal.
    while (QWebSocket *ws = m_server.nextPendingConnection()) {
        auto socket = std::make_unique<Socket>();
        socket->ws = ws;
        // Nothing the client sends is buffered past this; a larger frame or
        // message closes the socket with 1009.
        ws->setMaxAllowedIncomingFrameSize(maxIncomingMessageSize);
        ws->setMaxAllowedIncomingMessageSize(maxIncomingMessageSize);
        // The guard that attaches to this websocket supplies the raw socket under it. It leaves
        // the list here, so the connection is counted once, as an entry of `m_sockets`. When none
        // attaches, `tcp` stays null.
        for (qsizetype i = 0; i < m_upgrading.size(); ++i) {
            if (m_upgrading[i] && m_upgrading[i]->attach(ws)) {
                socket->tcp = m_upgrading[i]->socket();
                m_upgrading.removeAt(i);
                break;
            }
        }
        const QUrlQuery query(ws->requestUrl());
        socket->v2 = query.queryItemValue("vsn") == "2.0.0";
        socket->apiKey = ws->request().rawHeader("x-api-key");
        if (socket->apiKey.isEmpty())
            socket->apiKey = query.queryItemValue("apikey", QUrl::FullyDecoded).toUtf8();
        socket->idle = std::make_unique<QTimer>();
        socket->idle->setSingleShot(true);
        // With the websocket as context the connection ends with it, so the captured pointer
        // cannot dangle.
        connect(socket->idle.get(), &QTimer::timeout, ws,
                [ws] { ws->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("heartbeat timeout")); });
        socket->idle->start(m_limits.webSocketIdle);
        // Looks the socket up on each message, as the entry may already have been removed. Once it
        // is being dropped its messages are ignored; otherwise any text message, not just a
        // heartbeat, restarts the idle time.
        connect(ws, &QWebSocket::textMessageReceived, this, [this, ws](const QString &text) {
            const auto it = m_sockets.find(ws);
            if (it == m_sockets.end())
                return;
            if (it->second->dropping)
                return;
            it->second->idle->start(m_limits.webSocketIdle);
            onMessage(*it->second, text);
        });
        // Queued, so that a socket never leaves the map while a change is being
        // delivered to it.
        connect(
            ws, &QWebSocket::disconnected, this,
            [this, ws] {
                const auto it = m_sockets.find(ws);
                if (it == m_sockets.end())
                    return;
                if (it->second->dropping)
                    returnFreedMemory(ws);
                // Destroys the socket's timers and its channels with their expiry timers. `it` and
                // every reference to the entry are invalid from here on.
                m_sockets.erase(it);
                ws->deleteLater();
            },
            Qt::QueuedConnection);
        // Starts the join deadline at opening. The entry lives on the heap, so moving the pointer
        // into the map leaves references to it intact.
        watchJoins(*socket);
        m_sockets.emplace(ws, std::move(socket));
    }
}

// A socket that joins nothing only holds a connection of the cap; it is
// closed after a while, counted from its opening or its last leave.
void RealtimeApi::watchJoins(Socket &socket)
{
    if (!socket.channels.empty() || socket.dropping) {
        socket.unjoined.reset();
        return;
    }
    // A wait already running is left alone, so calling this again does not push the deadline back.
    if (socket.unjoined)
        return;
    // A guarded pointer, because the websocket may be gone by the time the clock calls back.
    QPointer<QWebSocket> ws = socket.ws;
    socket.unjoined = m_clock.callAt(m_clock.now().addMSecs(m_limits.webSocketJoinTimeout.count()), [ws] {
        if (ws)
            ws->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("no channel joined"));
    });
}

// Ends everything at once, without waiting for the clients' closing handshakes. Queued changes are
// discarded first, so no delivery follows.
void RealtimeApi::closeAll()
{
    m_pending.clear();
    m_delivery.stop();
    // The map is emptied before any socket is closed, so a handler that still runs, such as an
    // already queued disconnect, finds no entry and returns. The local map keeps the entries alive
    // until the loop is done.
    auto sockets = std::move(m_sockets);
    m_sockets.clear();
    for (auto &[ws, socket] : sockets) {
        ws->disconnect(this);
        ws->close(QWebSocketProtocol::CloseCodeGoingAway);
        ws->abort();
        ws->deleteLater();
    }
}

// Encodes one message in the socket's protocol version. `joinRef` is used only in the array form;
// in 1.0.0 frames the client has just topic and `ref` to go by.
void RealtimeApi::send(Socket &socket, const QJsonValue &joinRef, const QJsonValue &ref, const QString &topic,
                       const QString &event, const QJsonObject &payload)
{
    QByteArray frame;
    if (socket.v2) {
        frame = QJsonDocument(QJsonArray{joinRef, ref, topic, event, payload}).toJson(QJsonDocument::Compact);
    } else {
        frame = QJsonDocument(QJsonObject{{"topic", topic}, {"event", event}, {"payload", payload}, {"ref", ref}})
                    .toJson(QJsonDocument::Compact);
    }
    deliver(socket, frame);
}

void RealtimeApi::deliver(Socket &socket, const QByteArray &frame)
{
    if (socket.dropping)
        return;
    // What waits in the socket's buffer (the kernel's is full by then). One
    // frame always goes, however large.
    const qint64 unsent = socket.ws->bytesToWrite();
    // Example with a burst limit of 100: 60 bytes waiting and a frame of 50 make 110 and close the
    // socket, while an empty buffer takes even a frame of 500.
    if (unsent > 0 && unsent + frame.size() > m_limits.webSocketMaxBurst) {
        closeForNotReading(socket);
        return;
    }
    sendTextMessage(*socket.ws, socket.tcp, frame);
    // Below the burst limit there is a second, softer one: exceeding it starts a drain time. Later
    // frames do not restart that timer, so a client cannot put off the check by being sent more.
    if (socket.draining || socket.ws->bytesToWrite() <= m_limits.webSocketMaxUnsent)
        return;
    socket.draining = std::make_unique<QTimer>();
    socket.draining->setSingleShot(true);
    QWebSocket *ws = socket.ws;
    connect(socket.draining.get(), &QTimer::timeout, this, [this, ws] {
        const auto it = m_sockets.find(ws);
        if (it == m_sockets.end())
            return;
        Socket &s = *it->second;
        // Only the amount waiting at this moment decides. A client that has caught up loses the
        // timer, and the next excess starts a new one.
        if (ws->bytesToWrite() > m_limits.webSocketMaxUnsent)
            closeForNotReading(s);
        else
            s.draining.release()->deleteLater(); // it is the sender

    });
    socket.draining->start(m_limits.webSocketDrainTime);
}

// A subscriber that does not read would make the server hold every change
// for it; it is told why and, if it does not read even that, dropped with all
// it holds.
void RealtimeApi::closeForNotReading(Socket &socket)
{
    QWebSocket *ws = socket.ws;
    // The idle timer must not close the socket in between with a heartbeat reason.
    socket.idle->stop();
    // Set before the close: a non-null `dropping` is what makes `deliver`, the message handler and
    // `deliverChange` leave this socket alone. If the grace time runs out, the abort brings the
    // disconnect whose handler removes the entry.
    socket.dropping = std::make_unique<QTimer>();
    socket.dropping->setSingleShot(true);
    connect(socket.dropping.get(), &QTimer::timeout, ws, [ws] { ws->abort(); });
    socket.dropping->start(m_limits.webSocketCloseGrace);
    ws->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("too much unsent: the client does not read"));
}

void RealtimeApi::reply(Socket &socket, const QJsonValue &joinRef, const QJsonValue &ref, const QString &topic,
                        const QString &status, const QJsonObject &response)
{
    send(socket, joinRef, ref, topic, "phx_reply", QJsonObject{{"status", status}, {"response", response}});
}

// Dispatches by topic first, then by event. Heartbeats belong to no channel and a join creates
// one, so both come before the channel lookup; the remaining events need a joined topic. Unknown
// events on a joined topic are ignored without a reply.
void RealtimeApi::onMessage(Socket &socket, const QString &text)
{
    // A frame that is not a Phoenix message is dropped; the socket stays up.
    const std::optional<PhoenixMessage> message = readPhoenixMessage(text, socket.v2);
    if (!message)
        return;
    const QJsonValue &joinRef = message->joinRef;
    const QJsonValue &ref = message->ref;
    const QString &topic = message->topic;
    const QString &event = message->event;
    const QJsonObject &payload = message->payload;

    if (topic == "phoenix") {
        if (event == "heartbeat")
            reply(socket, QJsonValue::Null, ref, topic, "ok", {});
        return;
    }
    if (event == "phx_join") {
        join(socket, topic, ref, joinRef, payload);
        return;
    }
    const auto it = socket.channels.find(topic);
    if (it == socket.channels.end()) {
        reply(socket, joinRef, ref, topic, "error", QJsonObject{{"reason", "unmatched topic"}});
        return;
    }
    // `updateToken` may erase the channel when the token is refused, so `it` must not be used
    // after this call.
    if (event == "access_token") {
        updateToken(socket, it->second, payload);
    } else if (event == "phx_leave") {
        // Copied because erasing the channel destroys the original, and `phx_close` must still
        // carry it.
        const QJsonValue channelJoinRef = it->second.joinRef;
        socket.channels.erase(it);
        reply(socket, joinRef, ref, topic, "ok", {});
        send(socket, channelJoinRef, channelJoinRef, topic, "phx_close", {});
        watchJoins(socket);
    }
}

void RealtimeApi::armExpiry(Socket &socket, Channel &channel, const QJsonObject &claims)
{
    const QDateTime expires = QDateTime::fromSecsSinceEpoch(qint64(claims.value("exp").toDouble()), Qt::UTC);
    // The callback holds the websocket pointer as a map key and the topic as a copy, not
    // references: by the expiry time the channel may have been left or replaced.
    QWebSocket *ws = socket.ws;
    const QString topic = channel.topic;
    // Assigning replaces the timer of an earlier token, so a refreshed token moves the deadline.
    channel.expiry = m_clock.callAt(expires, [this, ws, topic] {
        const auto s = m_sockets.find(ws);
        if (s != m_sockets.end())
            closeChannel(*s->second, topic, QStringLiteral("Token has expired 0 seconds ago"));
    });
}

// Builds the channel aside and stores it only when the token and every entry are accepted. A
// refused join therefore leaves an existing channel of the same topic as it was.
void RealtimeApi::join(Socket &socket, const QString &topic, const QJsonValue &ref, const QJsonValue &joinRef,
                       const QJsonObject &payload)
{
    if (!topic.startsWith(channelPrefix)) {
        reply(socket, joinRef, ref, topic, "error", QJsonObject{{"reason", "unmatched topic"}});
        return;
    }
    // Each channel costs the server a little on every change; a socket holds
    // as many as the hosted service allows by default. A join again of a
    // channel it holds replaces that one.
    if (socket.channels.size() >= maxChannelsPerSocket && !socket.channels.contains(topic)) {
        reply(socket, joinRef, ref, topic, "error", QJsonObject{{"reason", "ChannelRateLimitReached: Too many channels"}});
        return;
    }
    // A join without its own token runs as the key given when the socket was opened.
    const QString accessToken = payload.value("access_token").toString();
    Gateway::TokenProblem problem;
    const auto caller = m_gateway.callerFromToken(accessToken.isEmpty() ? socket.apiKey : accessToken.toUtf8(), &problem);
    if (!caller) {
        reply(socket, joinRef, ref, topic, "error",
              QJsonObject{{"reason", "InvalidJWTToken: " + tokenFailureReason(problem)}});
        return;
    }

    Channel channel;
    channel.topic = topic;
    // Changes already queued have this serial or a lower one and are not delivered to the channel.
    // After a join at serial 7, change 8 is the first it can get.
    channel.joinedAfter = m_changeSerial;
    // The join is answered, as the hosted service does, and the channel
    // stands, but a filter realtime cannot apply subscribes it to nothing.
    QString refusedFilter;
    // Where the message carries no join ref, the ref of the join itself identifies the channel.
    channel.joinRef = joinRef.isNull() || joinRef.isUndefined() ? ref : joinRef;
    channel.who = caller->principal;
    QJsonArray echoed;
    for (const QJsonValue &v : payload.value("config").toObject().value("postgres_changes").toArray()) {
        const QJsonObject entry = v.toObject();
        Binding b;
        b.event = entry.value("event").toString().toUpper();
        // A missing table means every table, whereas a missing event or schema is refused below.
        b.table = entry.value("table").toString("*");
        const QString schema = entry.value("schema").toString();
        ApiError error;
        QString problemText;
        // The first problem found is the one reported, in the order event, schema, table, filter,
        // and it ends the whole join.
        if (!QStringList{"*", "INSERT", "UPDATE", "DELETE"}.contains(b.event))
            problemText = QStringLiteral("unknown event \"%1\"").arg(entry.value("event").toString());
        else if (schema != "public")
            problemText = QStringLiteral("unknown schema \"%1\"").arg(schema);
        else if (b.table != "*" && !m_store.servedTable(b.table, &error))
            problemText = error.message;
        else if (const QString filter = entry.value("filter").toString(); !filter.isEmpty()) {
            // A filter is prepared against one table's columns, so it cannot go with "*". A failed
            // parse leaves `prepared` empty and its message in `error`.
            const TableInfo *table = b.table == "*" ? nullptr : m_store.servedTable(b.table, &error);
            auto parsed = table ? parseRealtimeFilter(filter, &error) : std::nullopt;
            RealtimeFilter::Problem refusal = RealtimeFilter::Problem::None;
            auto prepared = parsed ? RealtimeFilter::prepare(*parsed, *table, &refusal, &error) : std::nullopt;
            if (!table)
                problemText = "a filter needs a table";
            else if (refusal == RealtimeFilter::Problem::UnsupportedOperator)
                refusedFilter = error.message;
            else if (!prepared)
                problemText = error.message;
            else
                b.filter = std::move(*prepared);
        }
        if (!problemText.isEmpty()) {
            reply(socket, joinRef, ref, topic, "error",
                  QJsonObject{{"reason", "Invalid postgres_changes config: " + problemText}});
            return;
        }
        // Hashed before the id is added, so the id depends only on what the client sent. The
        // echoed entry lets the client match the ids in change frames to its own subscriptions.
        b.id = bindingId(entry);
        QJsonObject withId = entry;
        withId.insert("id", b.id);
        echoed << withId;
        channel.bindings << b;
    }
    // One such filter cancels all the bindings: of two entries with one refused, neither
    // subscribes, though both are echoed.
    if (!refusedFilter.isEmpty())
        channel.bindings.clear();
    // Read now, because the channel is moved from two lines on.
    const bool subscribes = !channel.bindings.isEmpty();
    // References into a std::map stay valid while other topics come and go. Joining the same topic
    // again overwrites the old channel, its bindings and its expiry timer.
    auto &stored = socket.channels[topic];
    stored = std::move(channel);
    armExpiry(socket, stored, caller->claims);
    watchJoins(socket);
    reply(socket, stored.joinRef, ref, topic, "ok", QJsonObject{{"postgres_changes", echoed}});
    // The system message follows the reply to the join. A join that asked for no postgres_changes
    // gets none.
    if (subscribes || !refusedFilter.isEmpty()) {
        send(socket, stored.joinRef, QJsonValue::Null, topic, "system",
             QJsonObject{{"channel", topic.mid(channelPrefix.size())},
                         {"extension", "postgres_changes"},
                         {"message", subscribes ? QStringLiteral("Subscribed to PostgreSQL") : refusedFilter},
                         {"status", subscribes ? "ok" : "error"}});
    }
}

// A token that is refused closes the channel rather than leaving it on the old one, and there is
// no fallback to the socket's key as in `join`. The new principal applies at once, also to changes
// still queued.
void RealtimeApi::updateToken(Socket &socket, Channel &channel, const QJsonObject &payload)
{
    Gateway::TokenProblem problem;
    const auto caller = m_gateway.callerFromToken(payload.value("access_token").toString().toUtf8(), &problem);
    if (!caller) {
        closeChannel(socket, channel.topic, tokenFailureReason(problem));
        return;
    }
    channel.who = caller->principal;
    armExpiry(socket, channel, caller->claims);
}

void RealtimeApi::closeChannel(Socket &socket, QString topic, const QString &reason)
{
    const auto it = socket.channels.find(topic);
    if (it == socket.channels.end())
        return;
    // Taken before the erase, which destroys the channel; both messages below still need it.
    const QJsonValue joinRef = it->second.joinRef;
    socket.channels.erase(it);
    send(socket, joinRef, QJsonValue::Null, topic, "system",
         QJsonObject{{"channel", topic.mid(channelPrefix.size())},
                     {"extension", "system"},
                     {"message", reason},
                     {"status", "error"}});
    send(socket, joinRef, joinRef, topic, "phx_close", {});
    // If this was the last channel, the wait for a join begins anew.
    watchJoins(socket);
}

void RealtimeApi::onChange(const Change &change)
{
    // Counted even when no socket is open, so that `joinedAfter` of a later join still covers this
    // change.
    ++m_changeSerial;
    if (m_sockets.empty())
        return;
    m_pending.emplace_back(change, m_changeSerial);
    // A timer already waiting will take this change too.
    if (!m_delivery.isActive())
        m_delivery.start();
}

void RealtimeApi::deliverPending()
{
    // A turn ends after 20 ms or after 4,096 channels were looked at,
    // whichever comes first; then the event loop serves the others.
    constexpr std::chrono::milliseconds slice{20};
    constexpr int channelsPerTurn = 4096;
    const auto until = std::chrono::steady_clock::now() + slice;
    int looked = 0;
    // The limits are tested between changes; one change is always delivered to the end. With 3,000
    // channels and a reader among them, a change counts 3,001, so the second brings the count to
    // 6,002 and ends the turn, if the time has not done so before.
    while (!m_pending.empty() && looked < channelsPerTurn && std::chrono::steady_clock::now() < until) {
        // Taken from the front, so subscribers see changes in the order they were queued.
        const auto [change, serial] = std::move(m_pending.front());
        m_pending.pop_front();
        looked += deliverChange(change, serial);
    }
    if (!m_pending.empty())
        m_delivery.start();
}

int RealtimeApi::deliverChange(const Change &change, quint64 serial)
{
    // Starts at one so that changes without a reader also use up the turn.
    int looked = 1;
    // Most writes have no subscriber that may see them: nothing is built then.
    const bool anyReader = std::any_of(m_sockets.begin(), m_sockets.end(), [&](const auto &socket) {
        // A rough test by join time and read permission only; table, event and filter are checked
        // for each binding further down.
        return !socket.second->dropping && std::any_of(socket.second->channels.begin(), socket.second->channels.end(), [&](const auto &channel) {
            return !channel.second.bindings.isEmpty() && channel.second.joinedAfter < serial
                && Store::mayRead(channel.second.who, change);
        });
    });
    if (!anyReader)
        return looked;
    ApiError error;
    const TableInfo *table = m_store.servedTable(change.table, &error);
    if (!table)
        return looked;
    const QString type = changeTypeName(change.type);
    // Filters are matched against the new row, or against the old one for a delete.
    const Row &subject = change.type == Change::Type::Delete ? change.oldRecord : change.record;
    // The change's `data` as QJsonDocument writes it (keys sorted); a
    // table's column list is written once.
    QByteArray &columns = m_columnsJson[table->name];
    if (columns.isEmpty()) {
        QJsonArray list;
        for (const Column &c : table->columns)
            list << QJsonObject{{"name", c.name}, {"type", realtimeTypeName(c.type)}};
        columns = QJsonDocument(list).toJson(QJsonDocument::Compact);
    }
    QByteArray dataJson;
    // Only an estimate to save reallocations; a longer row still fits, as the array grows.
    dataJson.reserve(columns.size() + 160 + 2 * 48 * subject.names.size());
    dataJson += "{\"columns\":" + columns + ",\"commit_timestamp\":";
    appendJsonValue(dataJson, change.commitTimestamp);
    dataJson += ",\"errors\":null";
    // An update carries both records, an insert only the new one and a delete only the old one.
    // Any key added here must keep the alphabetical order.
    if (change.type != Change::Type::Insert) {
        dataJson += ",\"old_record\":";
        appendSortedRowJson(dataJson, change.oldRecord);
    }
    if (change.type != Change::Type::Delete) {
        dataJson += ",\"record\":";
        appendSortedRowJson(dataJson, change.record);
    }
    dataJson += ",\"schema\":\"public\",\"table\":";
    appendJsonValue(dataJson, change.table);
    dataJson += ",\"type\":";
    appendJsonValue(dataJson, type);
    dataJson += '}';

    // The change's part of every frame is written once; each subscriber's
    // frame adds its topic and binding ids, and equal frames are built once.
    QHash<QByteArray, QByteArray> frames;
    for (auto &[ws, socket] : m_sockets) {
        for (auto &[topic, channel] : socket->channels) {
            ++looked;
            // Tested inside the channel loop because `deliver` may start dropping this very socket
            // between two of its channels.
            if (socket->dropping)
                break;
            if (channel.joinedAfter >= serial)
                continue;
            if (!Store::mayRead(channel.who, change))
                continue;
            QList<qint64> ids;
            for (const Binding &b : channel.bindings) {
                // "*" matches any table or event; otherwise both must be equal. An empty filter
                // lets every row through.
                if ((b.table != "*" && b.table != change.table) || (b.event != "*" && b.event != type))
                    continue;
                if (b.filter.isEmpty() || b.filter.matches(*table, subject)) {
                    // Equal entries share an id, which is listed once.
                    if (!ids.contains(b.id))
                        ids << b.id;
                }
            }
            if (ids.isEmpty())
                continue;
            // The key holds all that differs between frames of one change: version, topic and ids,
            // as in 2"realtime:a",5,9. The topic is quoted JSON, so it cannot run into the ids.
            QByteArray key = socket->v2 ? "2" : "1";
            QByteArray topicJson;
            appendJsonValue(topicJson, topic);
            key += topicJson;
            for (qint64 id : ids)
                key += ',' + QByteArray::number(id);
            auto frame = frames.find(key);
            if (frame == frames.end())
                frame = frames.insert(key, changeFrame(socket->v2, topicJson, ids, dataJson));
            // Out now rather than on the socket's next turn of the event loop:
            // the frame is what the subscriber waits for.
            deliver(*socket, *frame);
        }
    }
    return looked;
}

} // namespace vormeld::localbackend
