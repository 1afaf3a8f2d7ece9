#pragma once

#include "localbackend/connection_limits.h"
#include "localbackend/filter_match.h"
#include "localbackend/gateway.h"
#include "localbackend/http_server.h"
#include "localbackend/query.h"
#include "localbackend/store.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWebSocketServer>

#include <chrono>
#include <deque>
#include <map>
#include <memory>

class QWebSocket;

namespace vormeld {
class Clock;
class ClockTimer;
}

namespace vormeld::localbackend {

class Store;
class WebSocketGuard;
struct Change;

// /realtime/v1/websocket: Phoenix channels (vsn 1.0.0 object frames and 2.0.0
// array frames) with postgres_changes subscriptions. Each channel runs as the
// subject of its access token; it receives only changes that token may read,
// and is closed when the token expires.
class RealtimeApi : public QObject
{
    Q_OBJECT

public:
    RealtimeApi(Store &store, const Gateway &gateway, Clock &clock, QObject *parent = nullptr);
    ~RealtimeApi() override;

    // Takes a connection whose request head asked for a websocket upgrade.
    void accept(QTcpSocket *socket, const HttpRequest &head);
    void closeAll();
    int socketCount() const { return int(m_sockets.size()); }
    // The websocket idle, unsent and join times (steady time).
    void setLimits(const ConnectionLimits &limits) { m_limits = limits; }

private:
    struct Binding
    {
        qint64 id = 0;
        QString event; // "*", "INSERT", "UPDATE" or "DELETE"
        QString table; // "*" for every table
        RealtimeFilter filter;
    };
    struct Channel
    {
        QString topic;
        QJsonValue joinRef;
        Principal who;
        QList<Binding> bindings;
        quint64 joinedAfter = 0; // the serial of the last change before the join
        std::unique_ptr<ClockTimer> expiry;
    };
    struct Socket
    {
        QWebSocket *ws = nullptr;
        // The raw socket under it, for sending what it was given at once.
        QPointer<QTcpSocket> tcp;
        bool v2 = false;
        QByteArray apiKey;
        std::map<QString, Channel> channels;
        std::unique_ptr<QTimer> idle;
        // Set while no channel is joined: the socket is closed when it falls due.
        std::unique_ptr<ClockTimer> unjoined;
        // Running while more than the limit waits unsent.
        std::unique_ptr<QTimer> draining;
        // Closed for not reading: nothing more is sent, and the socket is
        // dropped when this fires.
        std::unique_ptr<QTimer> dropping;
    };

    void onNewConnection();
    void onMessage(Socket &socket, const QString &text);
    void join(Socket &socket, const QString &topic, const QJsonValue &ref, const QJsonValue &joinRef,
              const QJsonObject &payload);
    void updateToken(Socket &socket, Channel &channel, const QJsonObject &payload);
    // Sends the system error and phx_close, and forgets the channel. `topic`
    // is taken by value: the caller's may belong to the channel it erases.
    void closeChannel(Socket &socket, QString topic, const QString &reason);
    void armExpiry(Socket &socket, Channel &channel, const QJsonObject &claims);
    // Starts or stops the wait for a first channel, by whether one is joined.
    void watchJoins(Socket &socket);
    // Changes are queued as they are committed and delivered in slices of
    // the event loop: one change fans out to every channel, and many
    // channels times a long insert would hold the loop for seconds.
    void onChange(const Change &change);
    void deliverPending();
    // Returns how many channels it looked at.
    int deliverChange(const Change &change, quint64 serial);
    // Every frame goes out here: a subscriber with too much unsent is closed.
    void deliver(Socket &socket, const QByteArray &frame);
    void closeForNotReading(Socket &socket);
    void send(Socket &socket, const QJsonValue &joinRef, const QJsonValue &ref, const QString &topic,
              const QString &event, const QJsonObject &payload);
    void reply(Socket &socket, const QJsonValue &joinRef, const QJsonValue &ref, const QString &topic,
               const QString &status, const QJsonObject &response);

    Store &m_store;
    const Gateway &m_gateway;
    Clock &m_clock;
    QWebSocketServer m_server;
    std::map<QWebSocket *, std::unique_ptr<Socket>> m_sockets;
    QList<QPointer<WebSocketGuard>> m_upgrading; // sockets still in their handshake
    ConnectionLimits m_limits;
    QHash<QString, QByteArray> m_columnsJson; // a table's column list in a change frame
    std::deque<std::pair<Change, quint64>> m_pending;
    quint64 m_changeSerial = 0;
    QTimer m_delivery;
};

} // namespace vormeld::localbackend
