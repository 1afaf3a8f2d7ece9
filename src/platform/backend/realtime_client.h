#pragma once

#include "platform/async/clock.h"
#include "platform/async/stream.h"
#include "platform/backend/client_context.h"
#include "platform/backend/json.h"
#include "platform/backend/realtime_socket.h"
#include "platform/backend/realtime_types.h"
#include "platform/backend/row_list.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vormeld {

class AuthClient;
class RealtimeClient;

namespace detail {
struct RowStreamState;
}

// A named channel on the client's one socket. Made by RealtimeClient::channel(),
// freed by RealtimeClient::removeChannel(). Joined again by itself after every
// reconnect; statusChanged(Subscribed) follows each successful join.
class RealtimeChannel : public QObject
{
    Q_OBJECT
public:
    using ChangeCallback = std::function<void(const PostgresChange &)>;

    QString name() const { return m_name; }
    QString topic() const { return QStringLiteral("realtime:") + m_name; }
    bool isJoined() const { return m_state == State::Joined; }

    // Bindings are sent with the join, so add them before subscribe().
    // `filter` is "column=op.value" (see query::realtimeEq) or empty.
    RealtimeChannel &onPostgresChanges(PostgresChangeEvent event, const QString &schema, const QString &table,
                                       const QString &filter, ChangeCallback callback);
    void subscribe();

Q_SIGNALS:
    void statusChanged(vormeld::ChannelStatus status, const QString &reason);

private:
    friend class RealtimeClient;
    enum class State { Idle, Joining, Joined, Errored };
    struct Binding
    {
        PostgresChangeEvent event;
        QString schema;
        QString table;
        QString filter;
        ChangeCallback callback;
        std::optional<qint64> serverId;
    };

    RealtimeChannel(RealtimeClient *client, QString name);

    RealtimeClient *m_client;
    QString m_name;
    State m_state = State::Idle;
    bool m_wanted = false;
    QString m_joinRef;
    QString m_joinToken; // the access token the current join carried
    std::vector<Binding> m_bindings;
    std::unique_ptr<ClockTimer> m_timer; // join time-out or rejoin delay
    int m_rejoins = 0;
};

// The Phoenix protocol (vsn 1.0.0) over one websocket per client: heartbeat every
// 25 s, reconnect with backoff, every channel joined again, and the session's
// access token sent on join and after every change.
class RealtimeClient : public QObject
{
    Q_OBJECT
public:
    RealtimeClient(detail::ClientContext context, AuthClient *auth, QObject *parent = nullptr);
    ~RealtimeClient() override;

    // The channel of that name; the same object until it is removed, after which
    // the name makes a new channel.
    RealtimeChannel *channel(const QString &name);
    // Leaves the channel and frees its name; no callback of it runs afterwards.
    void removeChannel(RealtimeChannel *channel);

    // Every listen() joins a channel of its own, selects the matching rows once
    // joined (again after each reconnect) and emits the whole ordered list; each
    // insert, update or delete of a matching row emits the whole list again.
    // Cancelling the subscription leaves the channel.
    Stream<QList<Row>> stream(const QString &table, StreamOptions options = {});
    // The same rows as snapshots that share all but what a change touched and
    // carry the steps from the snapshot before (RowList::stepsFrom), so that a
    // change costs about the same in a list of 100,000 rows as in one of 1,000.
    Stream<RowList> liveRows(const QString &table, StreamOptions options = {});

    bool isConnected() const { return m_socketState == SocketState::Open; }

Q_SIGNALS:
    void connectedChanged(bool connected);

private:
    friend class RealtimeChannel;
    enum class SocketState { Closed, Connecting, Open };

    void connectSocket();
    void onConnected();
    void onDisconnected();
    void onMessage(const QString &text);
    void heartbeat();
    void scheduleReconnect();
    void join(RealtimeChannel *channel);
    void scheduleRejoin(RealtimeChannel *channel);
    void setAccessToken(const QString &token);
    void sendAccessToken(RealtimeChannel *channel);
    void push(const QString &topic, const QString &event, const QVariant &payload, const QString &ref,
              const QString &joinRef = {});
    QString nextRef();
    RealtimeChannel *channelForTopic(const QString &topic) const;

    detail::ClientContext m_context;
    QPointer<AuthClient> m_auth;
    // Made at the first connection, for the address's scheme.
    std::unique_ptr<RealtimeSocket> m_socket;
    SocketState m_socketState = SocketState::Closed;
    std::vector<RealtimeChannel *> m_channels;
    QString m_accessToken;
    QString m_pendingHeartbeat;
    std::unique_ptr<ClockTimer> m_heartbeatTimer;
    std::unique_ptr<ClockTimer> m_reconnectTimer;
    int m_reconnects = 0;
    quint64 m_ref = 0;
    quint64 m_streams = 0;
    // The live row streams listened to now, so that a second stream of the
    // same rows orders the first one's instead of reading them again.
    std::vector<std::weak_ptr<detail::RowStreamState>> m_rowStreams;
};

} // namespace vormeld
