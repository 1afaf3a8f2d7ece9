#include "localbackend/http_server.h"

#include "localbackend/query.h"

#include "platform/async/clock.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <optional>
#include <string_view>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vormeld::localbackend {

namespace {

constexpr qsizetype maxHeadSize = 32 * 1024;
// A refused body up to this size is read and dropped so that the client gets
// the 413 reply instead of a broken connection; a larger one is cut off.
constexpr qint64 maxDrainSize = 128 * 1024 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 416: return "Range Not Satisfiable";
    case 422: return "Unprocessable Entity";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// A header the writer may put on the wire: a token for a name and a value
// without control characters (a CR or LF would end the header, and what
// follows would be read as headers or a body of the sender's choice).
bool safeHeader(const QByteArray &name, const QByteArray &value)
{
    static constexpr std::string_view tokenPunctuation = "!#$%&'*+-.^_`|~";
    if (name.isEmpty())
        return false;
    for (const char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && tokenPunctuation.find(c) == std::string_view::npos)
            return false;
    }
    for (const char c : value) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && u != '\t') || u == 0x7f)
            return false;
    }
    return true;
}

} // namespace

QString HttpRequest::queryValue(const QString &name) const
{
    for (const auto &[key, value] : decodeQuery(query)) {
        if (key == name)
            return value;
    }
    return {};
}

void HttpResponse::setHeader(const QByteArray &name, const QByteArray &value)
{
    for (auto &[n, v] : headers) {
        if (n.compare(name, Qt::CaseInsensitive) == 0) {
            v = value;
            return;
        }
    }
    headers.append({name, value});
}

HttpResponse HttpResponse::json(int status, const QByteArray &body)
{
    HttpResponse r;
    r.status = status;
    r.body = body;
    r.setHeader("Content-Type", "application/json; charset=utf-8");
    return r;
}

class HttpConnection : public QObject
{
public:
    HttpConnection(HttpServer *server, QTcpSocket *socket) : QObject(server), m_server(server), m_socket(socket)
    {
        connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::process);
        connect(socket, &QTcpSocket::disconnected, this, &HttpConnection::drop);
        m_idle.setSingleShot(true);
        m_idleSince.start();
        connect(&m_idle, &QTimer::timeout, this, [this] {
            if (m_state == State::Head && m_socket->bytesAvailable() == 0)
                m_socket->disconnectFromHost();
        });
        awaitHead();
    }
    ~HttpConnection() override
    {
        if (m_reserved)
            releaseBody();
    }

    void respond(quint64 serial, HttpResponse response)
    {
        if (serial != m_serial || m_state != State::Waiting)
            return;
        write(response, m_request.method == "HEAD");
        if (m_closeAfter) {
            m_socket->disconnectFromHost();
            return;
        }
        m_state = State::Head;
        m_request = HttpRequest();
        awaitHead();
        // More requests may already be buffered; bytes still in the kernel
        // announce themselves.
        if (m_socket->bytesAvailable() > 0)
            QTimer::singleShot(0, this, &HttpConnection::process);
    }

    // A request of this connection is on its way to being handled: buffered
    // or readable, and not already waiting for its answer.
    bool pending(std::vector<pollfd> &unread) const
    {
        if (m_state == State::Waiting)
            return false;
        if (m_socket->bytesAvailable() > 0)
            return true;
        const qintptr fd = m_socket->socketDescriptor();
        if (fd >= 0)
            unread.push_back(pollfd{int(fd), POLLIN, 0});
        return false;
    }

    bool othersPending() const { return m_server->othersPending(this); }

    // Kept open after a request, with nothing sent since: for how long
    // (steady time), else -1. Bytes the kernel holds and the socket has not
    // read yet count as sent.
    qint64 idleFor() const
    {
        if (m_serial == 0 || m_state != State::Head || !m_idle.isActive() || m_socket->bytesAvailable() > 0)
            return -1;
        std::vector<pollfd> unread;
        if (pending(unread) || (!unread.empty() && ::poll(unread.data(), nfds_t(unread.size()), 0) != 0))
            return -1;
        return m_idleSince.elapsed();
    }
    // Closes the connection at once to make room for another.
    void closeIdle()
    {
        releaseBody();
        m_server->m_connections.remove(this);
        m_socket->disconnect(this);
        connect(m_socket, &QTcpSocket::disconnected, m_socket, &QObject::deleteLater);
        m_socket->disconnectFromHost();
        m_idle.stop();
        clearDeadline();
        deleteLater();
    }

    void abort()
    {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
    }

private:
    enum class State { Head, Body, Drain, Waiting };

    // Before a request: a connection with nothing sent may idle for a while
    // (steady time); once a head has begun it must be finished in time (the
    // backend's clock). The head time starts at the first byte, not at the
    // connect, so a manual clock moved on between a test client's connect and
    // its first bytes never cuts a request off.
    void awaitHead()
    {
        if (m_socket->bytesAvailable() == 0) {
            clearDeadline();
            // A new connection has its first request to send, and no more
            // time for it than a head has.
            const ConnectionLimits &limits = m_server->m_limits;
            m_idle.start(m_serial == 0 ? std::min(limits.keepAliveIdle, limits.headTimeout) : limits.keepAliveIdle);
            m_idleSince.restart();
        } else {
            beginRequest();
        }
    }

    // The head's first byte: its head time and the whole request's time start.
    void beginRequest()
    {
        m_upload = false;
        m_answered = false;
        m_requestStartMs = m_server->m_clock->nowMs();
        armDeadline(m_server->m_limits.headTimeout);
    }

    // While a body comes in: no byte for the stall time, an average below the
    // floor rate once the stall time has passed, or the end of the request's
    // own time, whichever comes first, answers 408.
    void armBodyDeadline(qint64 received)
    {
        const ConnectionLimits &limits = m_server->m_limits;
        qint64 due = m_server->m_clock->nowMs() + limits.bodyStallTimeout.count();
        if (limits.minBodyBytesPerSecond > 0)
            due = std::min(due, m_bodyStartMs + limits.bodyStallTimeout.count()
                                    + received * 1000 / limits.minBodyBytesPerSecond);
        const auto whole = m_upload ? limits.uploadTimeout : limits.requestTimeout;
        armDeadlineAt(std::min(due, m_requestStartMs + whole.count()));
    }

    // A request that does not move on within `limit` is answered 408.
    // Each request moves its deadline a few times (head, body, answered); the
    // clock's call stays where it is unless the deadline comes earlier, and
    // when it falls due it looks at the deadline of that moment, so that a
    // request costs no timer made and dropped per step. A request that is done
    // drops its call, so that no stale call stays on the clock between
    // requests (a test clock's next due call is then always a live one).
    void armDeadline(std::chrono::milliseconds limit) { armDeadlineAt(m_server->m_clock->nowMs() + limit.count()); }
    void armDeadlineAt(qint64 due)
    {
        m_idle.stop();
        m_deadlineMs = due;
        if (!m_deadline || due < m_deadlineCallMs)
            callAt(due);
    }
    void clearDeadline()
    {
        m_deadlineMs.reset();
        m_deadline.reset();
    }
    void callAt(qint64 due)
    {
        m_deadlineCallMs = due;
        m_deadline = m_server->m_clock->callAt(QDateTime::fromMSecsSinceEpoch(due, Qt::UTC), [this] {
            onDeadlineCall();
        });
    }
    void onDeadlineCall()
    {
        if (!m_deadlineMs) {
            m_deadline.reset();
            return;
        }
        if (m_server->m_clock->nowMs() < *m_deadlineMs) {
            callAt(*m_deadlineMs);
            return;
        }
        m_deadlineMs.reset();
        m_deadline.reset();
        // Answered already, the rest of its body being dropped: no more to say.
        if (m_answered)
            m_socket->disconnectFromHost();
        else if (m_state != State::Waiting)
            fail(408);
    }

    void drop()
    {
        releaseBody();
        m_server->m_connections.remove(this);
        m_socket->deleteLater();
        deleteLater();
    }

    void write(const HttpResponse &response, bool headOnly)
    {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
        for (const auto &[name, value] : response.headers) {
            if (safeHeader(name, value))
                out += name + ": " + value + "\r\n";
            else
                qWarning().noquote() << "[localbackend] header left out of a reply, it holds a control character:"
                                     << name.left(64).toPercentEncoding();
        }
        if (response.status != 204)
            out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        if (m_closeAfter)
            out += "Connection: close\r\n";
        out += "\r\n";
        // A large body (a long list) goes out as it is rather than copied
        // behind the head first.
        const bool apart = response.body.size() > 64 * 1024;
        if (!headOnly && !apart)
            out += response.body;
        send(out);
        if (!headOnly && apart)
            m_socket->write(response.body);
    }

    // A reply goes to the kernel at once when nothing of the connection waits
    // in the socket's buffer, as the usual reply of a few hundred bytes does:
    // handed to the socket it would wait for the next turn of the event loop
    // and cost the switching on and off of a write notifier. What the kernel
    // does not take at once, and any error, the socket takes over in order.
    void send(const QByteArray &bytes)
    {
        qsizetype sent = 0;
        const qintptr fd = m_socket->socketDescriptor();
        if (fd >= 0 && m_socket->bytesToWrite() == 0 && m_socket->state() == QAbstractSocket::ConnectedState) {
            const ssize_t n = ::send(int(fd), bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0)
                sent = n;
        }
        if (sent < bytes.size())
            m_socket->write(bytes.constData() + sent, bytes.size() - sent);
    }

    void fail(int status)
    {
        releaseBody();
        clearDeadline();
        m_idle.stop();
        m_closeAfter = true;
        m_state = State::Waiting;
        HttpResponse response = HttpResponse::json(status, R"({"message":")" + reasonPhrase(status) + "\"}");
        if (status == 405)
            response.setHeader("Allow", "GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS");
        respond(m_serial, response);
    }

    int parseHead(const QByteArray &head)
    {
        m_request.peer = m_socket->peerAddress();
        return parseHttpHead(head, &m_request, &m_closeAfter);
    }

    void process()
    {
        while (true) {
            switch (m_state) {
            case State::Waiting:
                return;
            case State::Head:
                if (m_idle.isActive() && m_socket->bytesAvailable() > 0)
                    beginRequest();
                if (!readHead())
                    return;
                break;
            case State::Body: {
                const qint64 want = std::min<qint64>(m_bodyLength - received(), m_socket->bytesAvailable());
                const std::optional<qint64> got = want > 0 ? receive(want) : 0;
                if (!got) {
                    fail(500);
                    return;
                }
                if (received() < m_bodyLength) {
                    if (*got > 0)
                        armBodyDeadline(received());
                    return;
                }
                if (!finishSpool()) {
                    fail(500);
                    return;
                }
                dispatch();
                break;
            }
            case State::Drain: {
                const qint64 skipped = m_socket->skip(m_drainLeft);
                m_drainLeft -= skipped;
                if (m_drainLeft > 0) {
                    if (skipped > 0)
                        armBodyDeadline(m_bodyLength - m_drainLeft);
                    return;
                }
                if (m_answered) {
                    clearDeadline();
                    m_state = State::Waiting;
                    m_socket->disconnectFromHost();
                    return;
                }
                m_state = State::Waiting;
                m_closeAfter = true;
                respond(m_serial, m_server->m_tooLarge(m_request));
                return;
            }
            }
        }
    }

    // Returns true when the state moved on.
    bool readHead()
    {
        // Only what has arrived: a peek of the whole limit allocates it each time.
        const QByteArray buffered = m_socket->peek(std::min<qint64>(maxHeadSize, m_socket->bytesAvailable()));
        qsizetype terminator = 0;
        const qsizetype end = httpHeadEnd(buffered, &terminator);
        if (end < 0) {
            if (buffered.size() >= maxHeadSize)
                fail(431);
            return false;
        }
        ++m_serial;
        m_request = HttpRequest();
        if (const int refused = parseHead(buffered.left(end))) {
            m_socket->skip(end + terminator);
            fail(refused);
            return false;
        }
        if (m_server->m_upgrade && headerHasToken(m_request.header("upgrade"), "websocket")) {
            // The websocket server reads the handshake from the socket itself.
            m_server->m_connections.remove(this);
            m_socket->disconnect(this);
            QTcpSocket *socket = m_socket;
            const HttpRequest head = m_request;
            m_server->m_upgraded.removeAll(nullptr);
            m_server->m_upgraded << socket;
            clearDeadline();
            m_deadline.reset();
            m_idle.stop();
            deleteLater();
            m_server->m_upgrade(socket, head);
            return false;
        }
        m_socket->skip(end + terminator);
        if (!m_request.header("transfer-encoding").isEmpty()) {
            fail(411);
            return false;
        }
        const auto length = httpContentLength(m_request.headerValues("content-length"));
        if (!length) {
            fail(400);
            return false;
        }
        m_bodyLength = *length;
        const bool expectContinue = m_request.header("expect").toLower() == "100-continue";
        if (m_server->m_headCheck) {
            if (auto refusal = m_server->m_headCheck(m_request)) {
                refuseBeforeBody(std::move(*refusal), expectContinue);
                return m_state == State::Drain;
            }
        }
        const HttpServer::BodyPlan plan = m_server->m_bodyLimit(m_request);
        m_upload = plan.upload;
        if (m_bodyLength > plan.limit) {
            if (expectContinue || m_bodyLength > maxDrainSize) {
                m_state = State::Waiting;
                m_closeAfter = true;
                respond(m_serial, m_server->m_tooLarge(m_request));
                return false;
            }
            m_drainLeft = m_bodyLength;
            m_state = State::Drain;
            m_bodyStartMs = m_server->m_clock->nowMs();
            armBodyDeadline(0);
            return true;
        }
        if (!startBody(plan.upload)) {
            fail(503);
            return false;
        }
        if (expectContinue && m_bodyLength > 0)
            m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        m_state = State::Body;
        m_bodyStartMs = m_server->m_clock->nowMs();
        armBodyDeadline(0);
        return true;
    }

    // A refusal from the head: answered at once, before any byte of the body
    // is read. The body that follows is then read and dropped, so that the
    // client gets the answer rather than a connection reset under it.
    void refuseBeforeBody(HttpResponse response, bool expectContinue)
    {
        m_closeAfter = m_closeAfter || m_bodyLength > 0;
        if (expectContinue || m_bodyLength == 0 || m_bodyLength > maxDrainSize) {
            m_state = State::Waiting;
            respond(m_serial, std::move(response));
            return;
        }
        write(response, m_request.method == "HEAD");
        m_answered = true;
        m_drainLeft = m_bodyLength;
        m_state = State::Drain;
        m_bodyStartMs = m_server->m_clock->nowMs();
        armBodyDeadline(0);
    }

    // Where the body goes: into memory while the server's budget for bodies
    // in memory lasts, else (and for an upload always) into a file.
    bool startBody(bool upload)
    {
        const qint64 budgetLeft = m_server->m_limits.bodyMemoryBudget - m_server->m_bodyMemory;
        if (m_bodyLength > 0 && (upload || m_bodyLength > budgetLeft)) {
            const QString dir = m_server->m_spoolDir.isEmpty() ? QDir::tempPath() : m_server->m_spoolDir;
            auto file = std::make_shared<QTemporaryFile>(dir + "/incoming-XXXXXX");
            if (!file->open()) {
                qWarning().noquote() << "[localbackend] cannot receive a body into" << dir << ":" << file->errorString();
                return false;
            }
            m_spool = std::move(file);
            m_spoolMapped = upload;
            m_spooled = 0;
            return true;
        }
        m_reserved = m_bodyLength;
        m_server->m_bodyMemory += m_reserved;
        m_request.body.reserve(m_bodyLength);
        return true;
    }
    qint64 received() const { return m_spool ? m_spooled : m_request.body.size(); }
    // Only what has arrived, straight into the body reserved at the head or
    // through a small buffer into its file: a read of all that is still
    // wanted would allocate the whole rest of a large upload at every chunk.
    std::optional<qint64> receive(qint64 want)
    {
        if (!m_spool) {
            const qsizetype at = m_request.body.size();
            m_request.body.resize(at + want);
            const qint64 got = std::max<qint64>(m_socket->read(m_request.body.data() + at, want), 0);
            m_request.body.resize(at + got);
            return got;
        }
        char chunk[64 * 1024];
        qint64 got = 0;
        while (got < want) {
            const qint64 n = m_socket->read(chunk, std::min<qint64>(qint64(sizeof chunk), want - got));
            if (n <= 0)
                break;
            if (m_spool->write(chunk, n) != n)
                return std::nullopt;
            got += n;
        }
        m_spooled += got;
        return got;
    }
    // A body received into a file: an upload is read from the file's mapping
    // (the page cache, not the heap) while it is handled, any other body is
    // read back into memory.
    bool finishSpool()
    {
        if (!m_spool)
            return true;
        const std::shared_ptr<QTemporaryFile> file = std::exchange(m_spool, nullptr);
        if (!file->flush())
            return false;
        if (!m_spoolMapped) {
            file->seek(0);
            m_request.body = file->readAll();
            return m_request.body.size() == m_bodyLength;
        }
        const uchar *mapped = file->map(0, m_bodyLength);
        if (!mapped)
            return false;
        m_request.body = QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), m_bodyLength);
        m_request.bodyFile = file;
        return true;
    }
    void releaseBody()
    {
        m_server->m_bodyMemory -= m_reserved;
        m_reserved = 0;
        m_spool.reset();
    }

    void dispatch()
    {
        releaseBody();
        m_state = State::Waiting;
        clearDeadline();
        m_server->m_handler(m_request, HttpResponder(this, m_serial));
    }

    HttpServer *m_server;
    QTcpSocket *m_socket;
    State m_state = State::Head;
    HttpRequest m_request;
    qint64 m_bodyLength = 0;
    qint64 m_drainLeft = 0;
    quint64 m_serial = 0;
    bool m_closeAfter = false;
    bool m_upload = false; // the request under way
    bool m_answered = false; // refused from its head, the body being dropped
    qint64 m_reserved = 0;   // of the server's budget for bodies in memory
    std::shared_ptr<QTemporaryFile> m_spool; // the body's file while it arrives
    bool m_spoolMapped = false;
    qint64 m_spooled = 0;
    // The deadline of the request under way, and the clock's call that
    // checks it (due at m_deadlineCallMs, never after the deadline).
    std::optional<qint64> m_deadlineMs;
    std::unique_ptr<ClockTimer> m_deadline;
    qint64 m_deadlineCallMs = 0;
    qint64 m_requestStartMs = 0;
    qint64 m_bodyStartMs = 0;
    QTimer m_idle;
    QElapsedTimer m_idleSince;
};

HttpResponder::HttpResponder(HttpConnection *connection, quint64 serial) : m_connection(connection), m_serial(serial)
{
}

void HttpResponder::send(HttpResponse response) const
{
    if (m_connection)
        m_connection->respond(m_serial, std::move(response));
}

bool HttpResponder::othersPending() const
{
    return m_connection && m_connection->othersPending();
}

bool HttpServer::othersPending(const HttpConnection *self) const
{
    std::vector<pollfd> unread;
    for (const HttpConnection *c : m_connections) {
        if (c != self && c->pending(unread))
            return true;
    }
    if (unread.empty())
        return false;
    // Readable (or closed, or failed): the event loop hands it over on this
    // turn; when the probe itself fails, assume it may.
    const int ready = ::poll(unread.data(), nfds_t(unread.size()), 0);
    return ready != 0;
}

HttpServer::HttpServer(QObject *parent) : QTcpServer(parent), m_clock(&Clock::system())
{
}

void HttpServer::setLimits(const ConnectionLimits &limits, Clock *clock)
{
    m_limits = limits;
    m_clock = clock ? clock : &Clock::system();
}

int HttpServer::connectionCount() const
{
    int upgraded = 0;
    for (const QPointer<QTcpSocket> &socket : m_upgraded)
        upgraded += socket ? 1 : 0;
    return int(m_connections.size()) + upgraded;
}

bool HttpServer::start(const QHostAddress &host, quint16 port)
{
    if (!listen(host, port))
        return false;
    pauseAccepting(); // for good: this server accepts by itself
    m_acceptor = new QSocketNotifier(socketDescriptor(), QSocketNotifier::Read, this);
    connect(m_acceptor, &QSocketNotifier::activated, this, &HttpServer::acceptPending);
    m_acceptPause = new QTimer(this);
    m_acceptPause->setSingleShot(true);
    connect(m_acceptPause, &QTimer::timeout, this, [this] {
        if (m_acceptor)
            m_acceptor->setEnabled(true);
    });
    return true;
}

void HttpServer::acceptPending()
{
    // A bounded turn: a flood of connections leaves the event loop to the others too.
    for (int i = 0; i < 64; ++i) {
        const int fd = ::accept4(int(socketDescriptor()), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            // No descriptor (or memory) left: the connection waits in the
            // backlog while the server pauses, rather than trying again at once.
            ++m_acceptFailures;
            qWarning().noquote() << "[localbackend] accepting a connection failed:" << qt_error_string(errno);
            m_acceptor->setEnabled(false);
            m_acceptPause->start(m_limits.acceptPause);
            return;
        }
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(fd)) {
            ::close(fd);
            delete socket;
            continue;
        }
        admit(socket);
    }
}

HttpServer::~HttpServer()
{
    shutDown();
}

void HttpServer::admit(QTcpSocket *socket)
{
    if (connectionCount() >= m_limits.maxConnections) {
        // A client that keeps a connection open for later gives way to
        // one that has a request now.
        HttpConnection *idlest = nullptr;
        qint64 longest = -1;
        for (HttpConnection *c : std::as_const(m_connections)) {
            const qint64 idle = c->idleFor();
            if (idle > longest) {
                longest = idle;
                idlest = c;
            }
        }
        if (idlest)
            idlest->closeIdle();
    }
    if (connectionCount() >= m_limits.maxConnections) {
        const QByteArray body = R"({"message":"Service Unavailable"})";
        socket->write("HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json; charset=utf-8\r\n"
                      "Retry-After: 1\r\nContent-Length: " + QByteArray::number(body.size()) +
                      "\r\nConnection: close\r\n\r\n" + body);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        socket->disconnectFromHost();
        return;
    }
    m_connections.insert(new HttpConnection(this, socket));
}

void HttpServer::shutDown()
{
    delete std::exchange(m_acceptor, nullptr);
    close();
    const QSet<HttpConnection *> open = m_connections;
    m_connections.clear();
    for (HttpConnection *c : open) {
        c->abort();
        delete c;
    }
}

} // namespace vormeld::localbackend
