#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QTcpServer>

#include "localbackend/connection_limits.h"
#include "localbackend/http_head.h"

#include <functional>

class QSocketNotifier;
class QTcpSocket;
class QTimer;

namespace vormeld {
class Clock;
}

namespace vormeld::localbackend {

struct HttpResponse
{
    int status = 200;
    HeaderList headers;
    QByteArray body;

    void setHeader(const QByteArray &name, const QByteArray &value);
    static HttpResponse json(int status, const QByteArray &body);
};

class HttpConnection;

// Answers one request, now or later (a function reply with a delay). Answering
// after the client has gone does nothing.
class HttpResponder
{
public:
    HttpResponder() = default;
    explicit HttpResponder(HttpConnection *connection, quint64 serial);
    void send(HttpResponse response) const;
    // True when another connection has a request read or arriving (bytes in
    // its buffer or in the kernel's) that has not been handled yet: a write
    // answered now could share its commit with that one.
    bool othersPending() const;

private:
    QPointer<HttpConnection> m_connection;
    quint64 m_serial = 0;
};

// A small HTTP/1.1 server (keep-alive, Content-Length bodies) on one port that
// also hands websocket upgrades to the realtime service. The request head is
// only peeked at until it is known not to be an upgrade, so that the websocket
// server reads the handshake itself. Bodies are refused with 413 above the
// limit the body-limit callback gives for the request head; nothing unbounded
// is ever buffered.
class HttpServer : public QTcpServer
{
    Q_OBJECT

public:
    using Handler = std::function<void(const HttpRequest &, const HttpResponder &)>;
    using UpgradeHandler = std::function<void(QTcpSocket *, const HttpRequest &head)>;
    // What becomes of a request's body, decided from its head.
    struct BodyPlan
    {
        qint64 limit = 0;    // a larger one is answered with the too-large reply
        bool upload = false; // received into a file, with the upload time limit
    };
    using BodyLimit = std::function<BodyPlan(const HttpRequest &head)>;
    // A refusal decided from the head alone (no key, say): answered before
    // any byte of the body is read.
    using HeadCheck = std::function<std::optional<HttpResponse>(const HttpRequest &head)>;
    using TooLarge = std::function<HttpResponse(const HttpRequest &head)>;

    explicit HttpServer(QObject *parent = nullptr);
    ~HttpServer() override;

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    void setUpgradeHandler(UpgradeHandler handler) { m_upgrade = std::move(handler); }
    void setHeadCheck(HeadCheck check) { m_headCheck = std::move(check); }
    // Where bodies received into files are kept while they arrive (the
    // system's temporary folder when not set).
    void setSpoolDir(const QString &dir) { m_spoolDir = dir; }
    // Bytes of bodies being received into memory now.
    qint64 bodyMemoryInUse() const { return m_bodyMemory; }
    // Set before listening; `clock` is not owned.
    void setLimits(const ConnectionLimits &limits, Clock *clock);
    const ConnectionLimits &limits() const { return m_limits; }
    // Open connections: HTTP ones and those handed over as websockets.
    int connectionCount() const;

    void setBodyLimit(BodyLimit limit, TooLarge tooLarge)
    {
        m_bodyLimit = std::move(limit);
        m_tooLarge = std::move(tooLarge);
    }
    // Listens and accepts connections itself: QTcpServer retries an accept
    // that failed for want of a descriptor at once, forever.
    bool start(const QHostAddress &host, quint16 port);
    // Stops listening and drops every open connection.
    void shutDown();
    // Accepts that failed for want of a descriptor (or memory); each one
    // pauses accepting for the limits' accept pause.
    int acceptFailures() const { return m_acceptFailures; }

private:
    friend class HttpConnection;
    void acceptPending();
    void admit(QTcpSocket *socket);
    bool othersPending(const HttpConnection *self) const;

    Handler m_handler;
    UpgradeHandler m_upgrade;
    HeadCheck m_headCheck;
    QString m_spoolDir;
    qint64 m_bodyMemory = 0;
    ConnectionLimits m_limits;
    Clock *m_clock = nullptr;
    QList<QPointer<QTcpSocket>> m_upgraded;
    BodyLimit m_bodyLimit;
    TooLarge m_tooLarge;
    QSet<HttpConnection *> m_connections;
    QSocketNotifier *m_acceptor = nullptr;
    QTimer *m_acceptPause = nullptr;
    int m_acceptFailures = 0;
};

} // namespace vormeld::localbackend
