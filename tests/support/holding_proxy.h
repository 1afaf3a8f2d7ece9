#pragma once

// A pass-through between a client and the local backend on 127.0.0.1 that
// records every HTTP request in the order the client sent it, and can hold the
// reply to a request until the test releases it, or answer a request itself
// instead of the backend. Websocket connections (realtime) pass untouched, so
// realtime events can be made to arrive before a held reply.
#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vormeld::test {

struct ProxiedRequest
{
    QByteArray method;
    QByteArray target; // path and query, as sent
    QByteArray body;
    bool answered = false; // the backend (or the proxy) has begun its reply
    // When the request was seen whole and when the latest bytes of its reply
    // passed, on one monotonic clock (benchmarks chain requests by them).
    qint64 sentNs = 0;
    qint64 repliedNs = 0;

    QByteArray path() const { return target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?')); }
    // "PATCH /rest/v1/ai_drafts", the form the rules below match on.
    QByteArray line() const { return method + ' ' + path(); }
};

class HoldingProxy : public QTcpServer
{
public:
    // A request whose line() is held keeps its reply until releaseOne/All.
    std::function<bool(const ProxiedRequest &)> holdIf;
    // A whole HTTP reply to send instead of passing the request on.
    std::function<std::optional<QByteArray>(const ProxiedRequest &)> answerIf;

    explicit HoldingProxy(quint16 backendPort) : m_backendPort(backendPort) { listen(QHostAddress::LocalHost); }
    ~HoldingProxy() override
    {
        // The sockets go first, silently: their handlers point into the connections.
        for (const auto &c : m_connections) {
            for (QTcpSocket *socket : {c->client.data(), c->backend.data()}) {
                if (socket) {
                    socket->disconnect();
                    delete socket;
                }
            }
        }
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(serverPort())); }
    const QList<ProxiedRequest> &requests() const { return m_requests; }
    // The requests with this line, in order.
    QList<ProxiedRequest> requests(const QByteArray &line) const
    {
        QList<ProxiedRequest> out;
        for (const ProxiedRequest &r : m_requests)
            if (r.line() == line)
                out << r;
        return out;
    }
    // Whether the n-th request with this line has been answered.
    bool answered(const QByteArray &line, qsizetype n = 0) const
    {
        const QList<ProxiedRequest> matching = requests(line);
        return n < matching.size() && matching.at(n).answered;
    }
    int heldCount() const
    {
        int n = 0;
        for (const auto &c : m_connections)
            n += c->holding;
        return n;
    }
    // Lets the earliest held reply through.
    void releaseOne()
    {
        Connection *first = nullptr;
        for (const auto &c : m_connections)
            if (c->holding && (!first || c->heldSince < first->heldSince))
                first = c.get();
        if (first)
            release(*first);
    }
    void releaseAll()
    {
        for (const auto &c : m_connections)
            if (c->holding)
                release(*c);
    }

    // A JSON reply with the status and body given.
    static QByteArray jsonReply(int status, const QByteArray &body)
    {
        return "HTTP/1.1 " + QByteArray::number(status) + " Status\r\nContent-Type: application/json\r\n"
               "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto connection = std::make_unique<Connection>();
        Connection *c = connection.get();
        c->client = new QTcpSocket(this);
        c->client->setSocketDescriptor(descriptor);
        c->backend = new QTcpSocket(this);
        c->backend->connectToHost(QHostAddress::LocalHost, m_backendPort);
        connect(c->client, &QTcpSocket::readyRead, this, [this, c] { fromClient(*c); });
        connect(c->backend, &QTcpSocket::readyRead, this, [this, c] { fromBackend(*c); });
        connect(c->client, &QTcpSocket::disconnected, c->backend, &QTcpSocket::disconnectFromHost);
        connect(c->backend, &QTcpSocket::disconnected, c->client, [c] {
            if (!c->holding)
                c->client->disconnectFromHost();
        });
        m_connections.push_back(std::move(connection));
    }

private:
    struct Connection
    {
        QPointer<QTcpSocket> client;
        QPointer<QTcpSocket> backend;
        QByteArray pending;  // from the client, not yet a whole request
        QByteArray held;     // from the backend, kept back
        bool tunnel = false; // a websocket: bytes pass as they come
        bool holding = false;
        int heldSince = 0;
        qsizetype current = -1; // the request the backend is answering
    };

    void fromClient(Connection &c)
    {
        c.pending += c.client->readAll();
        if (c.tunnel) {
            c.backend->write(c.pending);
            c.pending.clear();
        }
        while (!c.tunnel) {
            const qsizetype headEnd = c.pending.indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            const QByteArray head = c.pending.left(headEnd);
            qsizetype length = 0;
            for (const QByteArray &header : head.split('\n')) {
                const QByteArray h = header.trimmed().toLower();
                if (h.startsWith("content-length:"))
                    length = h.mid(15).trimmed().toLongLong();
                if (h.startsWith("upgrade:"))
                    c.tunnel = true;
            }
            const qsizetype total = headEnd + 4 + length;
            if (c.pending.size() < total && !c.tunnel)
                return;
            const QByteArray whole = c.tunnel ? c.pending : c.pending.left(total);
            c.pending.remove(0, whole.size());
            const QList<QByteArray> requestLine = head.left(head.indexOf('\r')).split(' ');
            ProxiedRequest request{requestLine.value(0), requestLine.value(1), whole.mid(headEnd + 4)};
            request.sentNs = clock().nsecsElapsed();
            if (c.tunnel) {
                c.backend->write(whole);
                return;
            }
            if (answerIf) {
                if (const std::optional<QByteArray> reply = answerIf(request)) {
                    request.answered = true;
                    request.repliedNs = request.sentNs;
                    m_requests << request;
                    c.client->write(*reply);
                    continue;
                }
            }
            c.current = m_requests.size();
            m_requests << request;
            if (holdIf && holdIf(request)) {
                c.holding = true;
                c.heldSince = ++m_holdCounter;
            }
            c.backend->write(whole);
        }
    }

    void fromBackend(Connection &c)
    {
        const QByteArray bytes = c.backend->readAll();
        if (c.current >= 0) {
            m_requests[c.current].answered = true;
            m_requests[c.current].repliedNs = clock().nsecsElapsed();
        }
        if (c.holding)
            c.held += bytes;
        else
            c.client->write(bytes);
    }

    void release(Connection &c)
    {
        c.holding = false;
        if (c.client) {
            c.client->write(c.held);
            if (!c.backend || c.backend->state() != QAbstractSocket::ConnectedState)
                c.client->disconnectFromHost();
        }
        c.held.clear();
    }

    static const QElapsedTimer &clock()
    {
        static const QElapsedTimer timer = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return timer;
    }

    quint16 m_backendPort;
    QList<ProxiedRequest> m_requests;
    std::vector<std::unique_ptr<Connection>> m_connections;
    int m_holdCounter = 0;
};

} // namespace vormeld::test
