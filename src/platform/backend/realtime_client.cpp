/*
 * Keeps one websocket to the realtime server, runs named channels over it and builds live row
 * lists on those channels. A channel that is wanted opens the socket; once that is open the
 * channel is joined, and the reply gives its bindings the ids by which later changes find their
 * callbacks. Timers drive heartbeats, reconnects and rejoins. A live list reads its snapshot after
 * its channel is subscribed, gathers the changes that arrive during the read and applies them on
 * top. A generation number in the shared stream state lets a newer read overtake an older one.
 */
#include "platform/backend/realtime_client.h"

#include "platform/async/fire_and_forget.h"
#include "platform/async/freed_memory.h"
#include "platform/async/worker.h"
#include "platform/backend/auth_client.h"
#include "platform/backend/backend_error.h"
#include "platform/backend/live_rows.h"
#include "platform/backend/query_builder.h"
#include "platform/backend/query_encoding.h"

#include <QDebug>
#include <QUrl>

#include <algorithm>
#include <array>

using namespace std::chrono_literals;

namespace vormeld {

namespace {

// A heartbeat is judged when the next one is due, so a dead connection is noticed one to two
// intervals after it fails, 25 to 50 seconds.
constexpr auto heartbeatInterval = 25s;
constexpr auto joinTimeout = 10s;
constexpr std::array reconnectDelays{1s, 2s, 5s, 10s};
constexpr std::array rejoinDelays{1s, 2s, 5s, 10s};

// Counts `attempt` up itself; the caller sets it back to 0 after a success. With four delays,
// attempts 0 to 3 give 1, 2, 5 and 10 seconds, and later ones stay at 10.
template<typename Delays>
std::chrono::milliseconds backoff(const Delays &delays, int &attempt)
{
    return delays[std::min<size_t>(attempt++, delays.size() - 1)];
}

const char *eventName(PostgresChangeEvent event)
{
    switch (event) {
    case PostgresChangeEvent::Insert: return "INSERT";
    case PostgresChangeEvent::Update: return "UPDATE";
    case PostgresChangeEvent::Delete: return "DELETE";
    case PostgresChangeEvent::All: break;
    }
    return "*";
}

// The record as the table's REST reply would give it: values that arrive as
// text are read by their column type.
Row typedRecord(const QVariantMap &record, const QVariantList &columns)
{
    // Starts from the whole record, so a value whose column is not described, or whose text does
    // not parse as its type, is kept as it arrived.
    Row row = record;
    for (const QVariant &column : columns) {
        const QVariantMap info = column.toMap();
        const QString name = info.value(QStringLiteral("name")).toString();
        const QString type = info.value(QStringLiteral("type")).toString();
        const QVariant value = row.value(name);
        // Values that JSON already typed, and nulls, need no reading.
        if (value.typeId() != QMetaType::QString)
            continue;
        const QString text = value.toString();
        bool ok = false;
        if (type == QLatin1String("int2") || type == QLatin1String("int4") || type == QLatin1String("int8")) {
            const qlonglong number = text.toLongLong(&ok);
            if (ok)
                row.insert(name, number);
        } else if (type.startsWith(QLatin1String("float")) || type == QLatin1String("numeric")) {
            const double number = text.toDouble(&ok);
            if (ok)
                row.insert(name, number);
        } else if (type == QLatin1String("bool")) {
            if (text == QLatin1String("t") || text == QLatin1String("true"))
                row.insert(name, true);
            else if (text == QLatin1String("f") || text == QLatin1String("false"))
                row.insert(name, false);
        } else if (type == QLatin1String("json") || type == QLatin1String("jsonb")) {
            const QVariant parsed = json::parse(text.toUtf8());
            if (parsed.isValid())
                row.insert(name, parsed);
        } else if (type.startsWith(QLatin1String("timestamp")) && text.size() > 10 && text.at(10) == QLatin1Char(' ')) {
            // The date takes positions 0 to 9, so position 10 is the separator: 2024-05-01
            // 10:00:00 becomes 2024-05-01T10:00:00. The size test in the condition keeps at(10) in
            // range.
            QString iso = text;
            iso[10] = QLatin1Char('T');
            row.insert(name, iso);
        }
    }
    return row;
}

} // namespace

// ---- RealtimeChannel

RealtimeChannel::RealtimeChannel(RealtimeClient *client, QString name)
    : QObject(client), m_client(client), m_name(std::move(name))
{
}

// Bindings reach the server only inside a join, so add them before subscribe(). One added to a
// joined channel has no server id, and so gets no changes, until the next join.
RealtimeChannel &RealtimeChannel::onPostgresChanges(PostgresChangeEvent event, const QString &schema,
                                                    const QString &table, const QString &filter,
                                                    ChangeCallback callback)
{
    m_bindings.push_back({event, schema, table, filter, std::move(callback), std::nullopt});
    return *this;
}

void RealtimeChannel::subscribe()
{
    if (m_wanted)
        return;
    // The lasting wish to be subscribed, apart from the state of the moment. It outlives a lost
    // socket or a failed join, and onConnected and the rejoin timer go by it; removeChannel clears
    // it.
    m_wanted = true;
    // Without an open socket the join is left to onConnected, which joins the wanted channels.
    if (m_client->isConnected())
        m_client->join(this);
    else
        m_client->connectSocket();
}

// ---- RealtimeClient

RealtimeClient::RealtimeClient(detail::ClientContext context, AuthClient *auth, QObject *parent)
    : QObject(parent), m_context(std::move(context)), m_auth(auth)
{
    const auto &session = auth->currentSession();
    // Without a session the anon key stands in as the token, here and after a sign-out.
    m_accessToken = session ? session->accessToken : m_context.config.anonKey;
    connect(auth, &AuthClient::authStateChanged, this, [this](const AuthState &state) {
        setAccessToken(state.session ? state.session->accessToken : m_context.config.anonKey);
    });
}

RealtimeClient::~RealtimeClient()
{
    if (!m_socket)
        return;
    // Signals are cut first, so that abort() cannot call onDisconnected on a client that is being
    // destroyed and have it schedule a reconnect.
    m_socket->disconnect(this);
    m_socket->abort();
}

// Asking again for a name gives the same channel, so its callers share bindings and state. Use a
// fresh name for an independent one, as liveRows does.
RealtimeChannel *RealtimeClient::channel(const QString &name)
{
    for (RealtimeChannel *existing : m_channels) {
        if (existing->name() == name)
            return existing;
    }
    auto *channel = new RealtimeChannel(this, name);
    m_channels.push_back(channel);
    return channel;
}

void RealtimeClient::removeChannel(RealtimeChannel *channel)
{
    const auto it = std::find(m_channels.begin(), m_channels.end(), channel);
    if (it == m_channels.end())
        return;
    // From here channelForTopic no longer finds the channel, so messages still on their way to it
    // are dropped. It also makes a second removal return early.
    m_channels.erase(it);
    // An Idle channel has no join on this connection, so there is nothing to leave. The join ref
    // tells the server which join is meant, should the same topic be joined again.
    if (isConnected() && channel->m_state != RealtimeChannel::State::Idle)
        push(channel->topic(), QStringLiteral("phx_leave"), QVariantMap(), nextRef(), channel->m_joinRef);
    channel->m_bindings.clear();
    // Also stops a join timeout or rejoin that is still waiting, as both use this one timer.
    channel->m_timer.reset();
    channel->m_wanted = false;
    // Later: this may run inside one of the channel's own callbacks.
    channel->deleteLater();
}

RealtimeChannel *RealtimeClient::channelForTopic(const QString &topic) const
{
    for (RealtimeChannel *channel : m_channels) {
        if (channel->topic() == topic)
            return channel;
    }
    return nullptr;
}

QString RealtimeClient::nextRef()
{
    return QString::number(++m_ref);
}

void RealtimeClient::connectSocket()
{
    // A subscribe() during a back-off does not cut it short: the pending timer opens the socket,
    // and onConnected then joins the new channel too.
    if (m_socketState != SocketState::Closed || m_reconnectTimer)
        return;
    QUrl url = m_context.endpoint(QStringLiteral("realtime/v1/websocket"),
                                  query::encode({{QStringLiteral("apikey"), m_context.config.anonKey},
                                                 {QStringLiteral("vsn"), QStringLiteral("1.0.0")}}));
    url.setScheme(url.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    // The socket object is made once and reopened for each reconnect, so its signals are connected
    // once and not again with every attempt.
    if (!m_socket) {
        m_socket = makeRealtimeSocket(url);
        connect(m_socket.get(), &RealtimeSocket::connected, this, &RealtimeClient::onConnected);
        connect(m_socket.get(), &RealtimeSocket::disconnected, this, &RealtimeClient::onDisconnected);
        connect(m_socket.get(), &RealtimeSocket::textMessageReceived, this, &RealtimeClient::onMessage);
        // A refused connection may report only an error, without disconnected().
        connect(m_socket.get(), &RealtimeSocket::errorOccurred, this, [this] {
            // If disconnected() follows the error after all, the second onDisconnected does no
            // harm: the state is already Closed, and scheduleReconnect keeps the timer it has.
            if (m_socketState == SocketState::Connecting)
                onDisconnected();
        });
    }
    // Set before open(), so that an error raised while opening is seen as a failed attempt.
    m_socketState = SocketState::Connecting;
    m_socket->open(url);
}

void RealtimeClient::onConnected()
{
    m_socketState = SocketState::Open;
    m_reconnects = 0;
    // A heartbeat left unanswered on the former connection would make the first heartbeat() on
    // this one abort it.
    m_pendingHeartbeat.clear();
    m_heartbeatTimer = m_context.clock->callAfter(heartbeatInterval, [this] { heartbeat(); });
    Q_EMIT connectedChanged(true);
    // Loops over a copy, so that a change to m_channels while channels are being joined cannot
    // invalidate the iteration.
    for (RealtimeChannel *channel : std::vector(m_channels)) {
        if (channel->m_wanted)
            join(channel);
    }
}

void RealtimeClient::onDisconnected()
{
    const bool wasOpen = m_socketState == SocketState::Open;
    m_socketState = SocketState::Closed;
    m_heartbeatTimer.reset();
    // Joins end with the connection. Going back to Idle and dropping the timers keeps old timeouts
    // from firing into the next connection, while m_wanted stays and brings the channel back in
    // onConnected.
    for (RealtimeChannel *channel : m_channels) {
        channel->m_state = RealtimeChannel::State::Idle;
        channel->m_timer.reset();
    }
    // Failed attempts during a reconnect emit nothing, so listeners see one false for each true.
    if (wasOpen)
        Q_EMIT connectedChanged(false);
    // With no wanted channel the socket stays closed until the next subscribe() opens it.
    if (std::any_of(m_channels.begin(), m_channels.end(), [](RealtimeChannel *c) { return c->m_wanted; }))
        scheduleReconnect();
}

void RealtimeClient::scheduleReconnect()
{
    if (m_reconnectTimer)
        return;
    m_reconnectTimer = m_context.clock->callAfter(backoff(reconnectDelays, m_reconnects), [this] {
        // Has to be cleared before the call: connectSocket returns at once while a reconnect timer
        // is set.
        m_reconnectTimer.reset();
        connectSocket();
    });
}

void RealtimeClient::heartbeat()
{
    if (!m_pendingHeartbeat.isEmpty()) {
        // No reply within a whole interval: the connection is dead, start over.
        qWarning().noquote() << "Realtime heartbeat timed out; reconnecting";
        // No new heartbeat is scheduled here. The abort ends in onDisconnected, which schedules
        // the reconnect, and onConnected starts the heartbeat again.
        m_socket->abort();
        return;
    }
    m_pendingHeartbeat = nextRef();
    push(QStringLiteral("phoenix"), QStringLiteral("heartbeat"), QVariantMap(), m_pendingHeartbeat);
    m_heartbeatTimer = m_context.clock->callAfter(heartbeatInterval, [this] { heartbeat(); });
}

void RealtimeClient::join(RealtimeChannel *channel)
{
    QVariantList changes;
    // The order of the bindings matters: onMessage pairs the ids in the reply with them by
    // position.
    for (const auto &binding : channel->m_bindings) {
        JsonObjectBuilder entry{{QStringLiteral("event"), QString::fromLatin1(eventName(binding.event))},
                                {QStringLiteral("schema"), binding.schema},
                                {QStringLiteral("table"), binding.table}};
        if (!binding.filter.isEmpty())
            entry.set(QStringLiteral("filter"), binding.filter);
        changes.append(QVariant::fromValue(entry));
    }
    const JsonObjectBuilder config{
        {QStringLiteral("broadcast"),
         QVariant::fromValue(JsonObjectBuilder{{QStringLiteral("ack"), false}, {QStringLiteral("self"), false}})},
        {QStringLiteral("presence"),
         QVariant::fromValue(JsonObjectBuilder{{QStringLiteral("key"), QString()}, {QStringLiteral("enabled"), false}})},
        {QStringLiteral("postgres_changes"), changes},
        {QStringLiteral("private"), false}};
    const JsonObjectBuilder payload{{QStringLiteral("config"), QVariant::fromValue(config)},
                                    {QStringLiteral("access_token"), m_accessToken}};

    // A new ref for each join. Replies, errors and closes that name an earlier join no longer
    // match it and are ignored in onMessage.
    channel->m_joinRef = nextRef();
    // Remembers the token this join carries, so that the ok reply can tell whether a newer one has
    // to be sent after it.
    channel->m_joinToken = m_accessToken;
    channel->m_state = RealtimeChannel::State::Joining;
    push(channel->topic(), QStringLiteral("phx_join"), QVariant::fromValue(payload), channel->m_joinRef,
         channel->m_joinRef);
    // The channel has a single timer slot: join timeout and rejoin delay replace each other in it,
    // and never run side by side. An ok reply clears it.
    channel->m_timer = m_context.clock->callAfter(joinTimeout, [this, channel] {
        Q_EMIT channel->statusChanged(ChannelStatus::TimedOut, QString::fromLatin1(backendtext::joinTimedOut));
        scheduleRejoin(channel);
    });
}

void RealtimeClient::scheduleRejoin(RealtimeChannel *channel)
{
    // Leaving Joining makes a reply that comes after the timeout count for nothing, and isJoined()
    // turning false stops changes from being handed out until the next join succeeds.
    channel->m_state = RealtimeChannel::State::Errored;
    // m_rejoins goes back to 0 only when a join succeeds, so a channel refused again and again
    // waits 1, 2, 5 and then 10 seconds each time, even across reconnects.
    channel->m_timer = m_context.clock->callAfter(backoff(rejoinDelays, channel->m_rejoins), [this, channel] {
        if (isConnected() && channel->m_wanted)
            join(channel);
    });
}

void RealtimeClient::setAccessToken(const QString &token)
{
    if (token == m_accessToken)
        return;
    m_accessToken = token;
    if (!isConnected())
        return;
    // Other channels need no message now: one that is joining compares tokens when its reply
    // arrives, and one that is waiting sends m_accessToken with its next join.
    for (RealtimeChannel *channel : m_channels) {
        if (channel->isJoined())
            sendAccessToken(channel);
    }
}

void RealtimeClient::sendAccessToken(RealtimeChannel *channel)
{
    channel->m_joinToken = m_accessToken;
    push(channel->topic(), QStringLiteral("access_token"),
         QVariant::fromValue(JsonObjectBuilder{{QStringLiteral("access_token"), m_accessToken}}), nextRef(),
         channel->m_joinRef);
}

void RealtimeClient::push(const QString &topic, const QString &event, const QVariant &payload, const QString &ref,
                          const QString &joinRef)
{
    JsonObjectBuilder message{{QStringLiteral("topic"), topic},
                              {QStringLiteral("event"), event},
                              {QStringLiteral("payload"), payload},
                              {QStringLiteral("ref"), ref}};
    // Left out for messages that belong to no join, such as the heartbeat.
    if (!joinRef.isEmpty())
        message.set(QStringLiteral("join_ref"), joinRef);
    // Before the first connectSocket there is no socket and the message is dropped, not queued.
    if (m_socket)
        m_socket->sendTextMessage(QString::fromUtf8(message.toJson()));
}

void RealtimeClient::onMessage(const QString &text)
{
    // Text that yields no JSON object gives an empty map, hence an empty topic, and ends at the
    // channel lookup below.
    const QVariantMap message = json::parse(text.toUtf8()).toMap();
    const QString topic = message.value(QStringLiteral("topic")).toString();
    const QString event = message.value(QStringLiteral("event")).toString();
    const QVariantMap payload = message.value(QStringLiteral("payload")).toMap();
    const QString ref = message.value(QStringLiteral("ref")).toString();

    if (topic == QLatin1String("phoenix")) {
        // Only the reply to the latest heartbeat clears the mark; a reply with an older ref says
        // nothing about the current one.
        if (event == QLatin1String("phx_reply") && ref == m_pendingHeartbeat)
            m_pendingHeartbeat.clear();
        return;
    }
    RealtimeChannel *channel = channelForTopic(topic);
    if (!channel)
        return;

    if (event == QLatin1String("phx_reply")) {
        // Other pushes, such as a new access token, are answered with phx_reply as well; their
        // refs differ from the join's. The state test drops a reply that came after the join timed
        // out.
        if (ref != channel->m_joinRef || channel->m_state != RealtimeChannel::State::Joining)
            return;
        const QVariantMap response = payload.value(QStringLiteral("response")).toMap();
        if (payload.value(QStringLiteral("status")).toString() != QLatin1String("ok")) {
            QStringList reasons;
            for (const QVariant &value : response)
                reasons << value.toString();
            const QString reason = reasons.join(QStringLiteral(", "));
            // Scheduled before the signal, so a listener that removes the channel also cancels
            // this timer.
            scheduleRejoin(channel);
            Q_EMIT channel->statusChanged(ChannelStatus::ChannelError, reason);
            return;
        }
        // The server answers each binding, in order, with the id its changes carry.
        const QVariantList ids = response.value(QStringLiteral("postgres_changes")).toList();
        // Ids are given out anew on each join, so old ones are overwritten. With two bindings and
        // one id in the reply, the second binding gets none and matches no change.
        for (size_t i = 0; i < channel->m_bindings.size(); ++i) {
            channel->m_bindings[i].serverId = qsizetype(i) < ids.size()
                                                  ? std::optional<qint64>(ids[i].toMap().value(QStringLiteral("id")).toLongLong())
                                                  : std::nullopt;
        }
        // Has to precede the Subscribed signal, since listeners start their work from it and the
        // channel must already take changes by then.
        channel->m_state = RealtimeChannel::State::Joined;
        channel->m_rejoins = 0;
        channel->m_timer.reset();
        // The token changed while the join was on its way.
        if (channel->m_joinToken != m_accessToken)
            sendAccessToken(channel);
        Q_EMIT channel->statusChanged(ChannelStatus::Subscribed, {});
        return;
    }
    if (event == QLatin1String("postgres_changes")) {
        // Changes outside a join are dropped, not kept. A live list makes up for them with the new
        // read that follows the next Subscribed.
        if (!channel->isJoined())
            return;
        const QVariantMap data = payload.value(QStringLiteral("data")).toMap();
        const QVariantList columns = data.value(QStringLiteral("columns")).toList();
        PostgresChange change;
        change.eventType = data.value(QStringLiteral("type")).toString();
        change.schema = data.value(QStringLiteral("schema")).toString();
        change.table = data.value(QStringLiteral("table")).toString();
        change.commitTimestamp = data.value(QStringLiteral("commit_timestamp")).toString();
        change.newRecord = typedRecord(data.value(QStringLiteral("record")).toMap(), columns);
        change.oldRecord = typedRecord(data.value(QStringLiteral("old_record")).toMap(), columns);
        const QVariantList ids = payload.value(QStringLiteral("ids")).toList();

        std::vector<RealtimeChannel::ChangeCallback> callbacks;
        // A binding needs both matches: one of its channel's ids in the message, and its own
        // event. With server ids 5 and 7, a change carrying only 7 goes to the second binding
        // alone.
        for (const auto &binding : channel->m_bindings) {
            const bool idMatches = binding.serverId
                                   && std::any_of(ids.begin(), ids.end(), [&](const QVariant &id) {
                                          return id.toLongLong() == *binding.serverId;
                                      });
            const bool eventMatches = binding.event == PostgresChangeEvent::All
                                      || change.eventType.compare(QLatin1String(eventName(binding.event)),
                                                                  Qt::CaseInsensitive) == 0;
            if (idMatches && eventMatches)
                callbacks.push_back(binding.callback);
        }
        // A callback may remove the channel; its bindings are then gone, the copies not.
        QPointer<RealtimeChannel> alive = channel;
        for (const auto &callback : callbacks) {
            // Both tests are needed: after removeChannel the object lives on until its deferred
            // deletion, with m_wanted already false, and only later does the pointer turn null.
            if (!alive || !alive->m_wanted)
                break;
            callback(change);
        }
        return;
    }
    if (event == QLatin1String("phx_error") || event == QLatin1String("phx_close")) {
        // Only for the current join; a late close of a left channel of the same name is not ours.
        if (!ref.isEmpty() && ref != channel->m_joinRef)
            return;
        const bool closed = event == QLatin1String("phx_close");
        // A close by the server is treated like an error: the channel is still wanted, so it is
        // joined again after the delay.
        scheduleRejoin(channel);
        Q_EMIT channel->statusChanged(closed ? ChannelStatus::Closed : ChannelStatus::ChannelError,
                                      payload.value(QStringLiteral("reason")).toString());
    }
}

// ---- live row streams

namespace detail {

// What one listener of a live list shares among its channel callbacks, its reads and its
// Subscription. `pending` and `loaded` decide what becomes of a change: while `pending` is set it
// is gathered, otherwise it is applied if `loaded`, and dropped if neither holds.
struct RowStreamState
{
    QString table;
    StreamOptions options;
    Stream<RowList>::DataFn onData;
    Stream<RowList>::ErrorFn onError;
    detail::LiveRows rows;
    RowList emitted; // the list last given to onData
    // Turns false once, when the subscription ends; reads still under way then finish without
    // calling back.
    bool active = true;
    // Stays true during later reads, so when a repeated read fails, the list shown before goes on
    // taking changes.
    bool loaded = false;
    // Changes that arrive while a select is on its way are applied on top of it.
    std::optional<QList<PostgresChange>> pending;
    // Counts the reads started. A read remembers its own number and gives up when a newer one has
    // raised it.
    int generation = 0;
    QPointer<RealtimeChannel> channel;
};

} // namespace detail

namespace {

using detail::RowStreamState;

QueryBuilder snapshotQuery(QPointer<AuthClient> auth, const detail::ClientContext &context,
                           const RowStreamState &state)
{
    QueryBuilder query(std::move(auth), context, state.table);
    // The list may hold every row of the table for as long as it is shown.
    query.select().omitNullColumns();
    const StreamOptions &options = state.options;
    // An empty column name means the whole table. The realtime filter in liveRows follows the same
    // rule, so snapshot and changes cover the same rows.
    if (!options.eqColumn.isEmpty())
        query.eq(options.eqColumn, options.eqValue);
    // Nulls placed explicitly, so every server sorts them as compareValues does.
    if (!options.orderColumn.isEmpty())
        query.order(options.orderColumn, options.ascending, options.ascending ? Nulls::Last : Nulls::First);
    if (options.limit)
        query.limit(*options.limit);
    return query;
}

// Reading a large list leaves megabytes of freed replies and parsed documents
// that the C library keeps for itself in the middle of the heap; once the list
// is shown they go back to the system.
void releaseAfterLargeList(qsizetype rows)
{
    if (rows >= 1000)
        releaseFreedMemory();
}

// From this many rows a snapshot is built on a worker: 1,999 are still indexed in place, 2,000 are
// not.
constexpr qsizetype kSnapshotOnWorkerRows = 2000;

// Shows `rows`, the stream's new snapshot of generation `generation`, with the
// changes gathered meanwhile on top. False when a newer snapshot or the end of
// the stream overtook it.
QCoro::Task<bool> settleSnapshot(std::shared_ptr<RowStreamState> state, int generation, QList<Row> rows)
{
    if (rows.size() < kSnapshotOnWorkerRows) {
        state->rows.reset(std::move(rows));
    } else {
        // Ordering and indexing a long list takes longer than a frame: it
        // is done on a worker while changes keep gathering in `pending`.
        auto work = [options = state->options, rows = std::move(rows)]() mutable {
            detail::LiveRows live(std::move(options));
            live.reset(std::move(rows));
            return live;
        };
        QCoro::Task<detail::LiveRows> built = onWorker(std::move(work));
        detail::LiveRows live = co_await std::move(built);
        // While this was suspended the listener may have left or a newer read begun; storing the
        // result would then overwrite newer rows. The short path above never suspends and needs no
        // such test.
        if (!state->active || generation != state->generation) {
            releaseOnWorker(std::move(live));
            co_return false;
        }
        // A snapshot read again (a resync) replaces one as long.
        releaseOnWorker(std::exchange(state->rows, std::move(live)));
    }
    // Taking `pending` also ends the gathering: from here on the channel callback applies changes
    // directly. No suspension follows, so no change can slip in between.
    const QList<PostgresChange> pending = std::exchange(state->pending, std::nullopt).value_or(QList<PostgresChange>());
    for (const PostgresChange &change : pending)
        state->rows.apply(change);
    state->rows.takeChanges(); // the list is emitted whole
    state->loaded = true;
    state->onData(state->rows.visible()); // no steps: shown whole
    co_return true;
}

QCoro::Task<> loadSnapshot(std::shared_ptr<RowStreamState> state, QueryBuilder query)
{
    // Makes an earlier read that is still running stale at its next check.
    const int generation = ++state->generation;
    // Has to be set before the first request goes out, so that a change arriving during the read
    // is kept. Changes gathered for an overtaken read are discarded, as this read starts after
    // them.
    state->pending.emplace();
    try {
        const auto current = [state, generation] { return state->active && generation == state->generation; };
        // An overtaken read answers false here, so it is not repeated for a result nobody will
        // take.
        QCoro::Task<QList<Row>> read = readAllSettled(
            std::move(query), [state, current] { return current() && state->pending && !state->pending->isEmpty(); },
            [state, current] {
                if (current())
                    state->pending.emplace();
            });
        QList<Row> rows = co_await std::move(read);
        if (!current())
            co_return;
        QCoro::Task<bool> settled = settleSnapshot(state, generation, std::move(rows));
        if (co_await std::move(settled))
            releaseAfterLargeList(state->rows.visible().size());
    } catch (...) {
        if (!state->active || generation != state->generation)
            co_return;
        // Without this, changes would go on gathering for a read that has ended and the list would
        // stand still.
        state->pending.reset();
        state->onError(std::current_exception());
    }
}

// The snapshot from the rows of another stream of the same table and filter
// that holds all of them and is current (see currentSameRows): the rows are
// shared, only their order and index are made anew. Changes that reach this
// stream's channel from now on are applied on top, as after a read; one that
// the other stream saw already is applied again, which changes nothing.
QCoro::Task<> loadSharedSnapshot(std::shared_ptr<RowStreamState> state, RowList same)
{
    const int generation = ++state->generation;
    state->pending.emplace();
    try {
        QList<Row> rows = same.toList();
        // Lets go of the other stream's list before the suspension, so this coroutine does not
        // keep it alive while the worker runs.
        same = RowList();
        QCoro::Task<bool> settled = settleSnapshot(state, generation, std::move(rows));
        co_await std::move(settled);
    } catch (...) {
        if (!state->active || generation != state->generation)
            co_return;
        state->pending.reset();
        state->onError(std::current_exception());
    }
}

// The rows of another live stream of `state`'s table and filter when it holds
// every matching row (no limit) and is current: its channel joined and its
// snapshot since then shown, with no read under way.
std::optional<RowList> currentSameRows(const std::vector<std::weak_ptr<RowStreamState>> &streams,
                                       const RowStreamState &state)
{
    for (const std::weak_ptr<RowStreamState> &weak : streams) {
        const std::shared_ptr<RowStreamState> other = weak.lock();
        // A `pending` there means a read under way, so its rows are not settled. A limited list
        // may lack matching rows. Order is not compared, because settleSnapshot orders the rows
        // anew by this stream's options.
        if (!other || other.get() == &state || !other->active || !other->loaded || other->pending
            || other->options.limit || other->table != state.table
            || other->options.eqColumn != state.options.eqColumn
            || (!state.options.eqColumn.isEmpty() && !detail::sameValue(other->options.eqValue, state.options.eqValue))
            || !other->channel || !other->channel->isJoined())
            continue;
        return other->rows.visible();
    }
    return std::nullopt;
}

} // namespace

Stream<QList<Row>> RealtimeClient::stream(const QString &table, StreamOptions options)
{
    const Stream<RowList> rows = liveRows(table, std::move(options));
    return Stream<QList<Row>>([rows](Stream<QList<Row>>::DataFn onData, Stream<QList<Row>>::ErrorFn onError) {
        struct Last
        {
            RowList rows;
            QList<Row> list;
        };
        // Made per listen(), so each listener's steps are worked out from the list that this
        // listener was given last.
        auto last = std::make_shared<Last>();
        return rows.listen(
            [last, onData = std::move(onData)](const RowList &now) {
                QList<Row> list = now.toList();
                // Lists patch themselves by these steps (rowSteps).
                if (auto steps = now.stepsFrom(last->rows); steps && !steps->isEmpty())
                    detail::recordRowSteps(last->list, list, std::move(*steps));
                // Both are stored before onData runs, so they already describe the current list if
                // the callback leads to another one.
                last->rows = now;
                last->list = list;
                onData(list);
            },
            std::move(onError));
    });
}

Stream<RowList> RealtimeClient::liveRows(const QString &table, StreamOptions options)
{
    QPointer<RealtimeClient> self = this;
    // Nothing is opened until someone listens, and each listener gets a state and a channel of its
    // own.
    return Stream<RowList>([self, table, options](Stream<RowList>::DataFn onData, Stream<RowList>::ErrorFn onError) {
        // With the client gone the listener gets an empty Subscription and neither of its
        // callbacks is called.
        if (!self)
            return Subscription();
        auto state = std::make_shared<RowStreamState>(
            RowStreamState{table, options, {}, std::move(onError), detail::LiveRows(options)});
        // Ended streams leave expired entries behind; clearing them at each new listen keeps the
        // list from growing.
        std::erase_if(self->m_rowStreams, [](const std::weak_ptr<RowStreamState> &s) { return s.expired(); });
        self->m_rowStreams.push_back(state);
        // The state owns this function, so it outlives no state it points to.
        state->onData = [emitted = &state->emitted, onData = std::move(onData)](const RowList &rows) {
            *emitted = rows;
            onData(rows);
        };
        // The running number keeps names unique, as in public:invoices:0 and public:invoices:1.
        // Without it channel() would hand two listeners the same channel, and the first to leave
        // would remove it for both.
        const QString name = QStringLiteral("public:%1:%2").arg(table).arg(self->m_streams++);
        QPointer<RealtimeChannel> channel = self->channel(name);
        state->channel = channel;
        const auto resync = [self, state] {
            if (!self || !state->active)
                return;
            // A list another page keeps live (the analytics rows beside the
            // invoice list) is ordered anew rather than read page by page.
            if (std::optional<RowList> same = currentSameRows(self->m_rowStreams, *state))
                fireAndForget(loadSharedSnapshot(state, std::move(*same)), QStringLiteral("live rows"));
            else
                fireAndForget(loadSnapshot(state, snapshotQuery(self->m_auth, self->m_context, *state)),
                              QStringLiteral("live rows"));
        };
        const QString filter = options.eqColumn.isEmpty() ? QString() : query::realtimeEq(options.eqColumn, options.eqValue);
        channel->onPostgresChanges(PostgresChangeEvent::All, QStringLiteral("public"), table, filter,
                                   [state, resync](const PostgresChange &change) {
                                       if (state->pending) {
                                           state->pending->append(change);
                                           return;
                                       }
                                       // No snapshot has been shown yet, or the first read failed,
                                       // so there are no rows to apply this to.
                                       if (!state->loaded)
                                           return;
                                       const auto outcome = state->rows.apply(change);
                                       // Taken whatever the outcome, so that no steps are left
                                       // over to be mixed into those of the next change.
                                       QList<RowChange> steps = state->rows.takeChanges();
                                       switch (outcome) {
                                       case detail::LiveRows::Outcome::Unchanged: break;
                                       case detail::LiveRows::Outcome::Changed: {
                                           // Lists patch themselves by these steps (rowSteps).
                                           RowList now = state->rows.visible();
                                           // The steps lead from the list emitted last to this
                                           // one, so they are set before onData, which replaces
                                           // `emitted`.
                                           now.setSteps(state->emitted, std::move(steps));
                                           state->onData(now);
                                           break;
                                       }
                                       case detail::LiveRows::Outcome::Resync: resync(); break;
                                       }
                                   });
        // Subscribed comes after every successful join, rejoins included, so whatever was missed
        // while the channel was away is covered by a new read. Closed is not reported as an error;
        // the others are, and the list already shown stays in place.
        QObject::connect(channel, &RealtimeChannel::statusChanged, channel,
                         [state, resync](ChannelStatus status, const QString &reason) {
                             if (status == ChannelStatus::Subscribed)
                                 resync();
                             else if (status != ChannelStatus::Closed && state->active)
                                 state->onError(std::make_exception_ptr(RealtimeError(reason)));
                         });
        channel->subscribe();
        return Subscription([self, state, channel] {
            // Comes first, so that reads still running stop at their next check and do not write
            // into the rows being released below.
            state->active = false;
            state->loaded = false;
            state->pending.reset();
            // A list of 100,000 rows takes longer than a frame to free.
            releaseOnWorker(std::pair(std::exchange(state->rows, detail::LiveRows(state->options)),
                                      std::exchange(state->emitted, RowList())));
            // Removing the channel clears its bindings, and with them the callbacks that hold this
            // state; otherwise the state would live on with the channel.
            if (self && channel)
                self->removeChannel(channel);
        });
    });
}

} // namespace vormeld
