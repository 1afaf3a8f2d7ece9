/*
 * Plays an HTTP and websocket peer for tests on one port. Each accepted socket gets a byte buffer;
 * readFrom() cuts complete requests out of it, records them, asks the handler for a reply and then
 * sends, holds or aborts. A websocket upgrade leaves that path: its socket passes to the inner
 * QWebSocketServer, and its messages arrive in onFrame(). Everything is driven by socket signals,
 * so the thread's event loop must run for anything to be recorded or answered.
 */
#include "support/recording_server.h"

#include <QJsonDocument>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

namespace vormeld::test {

QByteArray RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QString RecordedRequest::path() const
{
    // The query is cut off before decoding, so an encoded question mark (%3F) stays part of the
    // path: "/a%20b?x=1" gives "/a b".
    return QUrl::fromPercentEncoding(target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?')));
}

QByteArray RecordedRequest::query() const
{
    const qsizetype mark = target.indexOf('?');
    return mark < 0 ? QByteArray() : target.mid(mark + 1);
}

QVariantMap RecordedRequest::json() const
{
    // A body that is not JSON, or whose top level is an array, gives an empty map.
    return QJsonDocument::fromJson(body).toVariant().toMap();
}

RecordingServer::RecordingServer(QObject *parent)
    : QTcpServer(parent),
      m_webSocketServer(new QWebSocketServer(QStringLiteral("recording"), QWebSocketServer::NonSecureMode, this))
{
    // Until setHandler() is called each request gets a 404, so readFrom() has a handler to call
    // from the start.
    m_handler = [](const RecordedRequest &) { return CannedReply::json(404, "{}"); };
    connect(m_webSocketServer, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket *socket = m_webSocketServer->nextPendingConnection()) {
            socket->setParent(this);
            m_webSockets.append(socket);
            m_webSocketTargets.append(socket->requestUrl().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority));
            connect(socket, &QWebSocket::textMessageReceived, this,
                    [this, socket](const QString &text) { onFrame(socket, text); });
            connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

RecordingServer::~RecordingServer() = default;

bool RecordingServer::start(quint16 port)
{
    // Port 0 lets the system pick a free port, which url() then reads back. False means that
    // listening failed, for example on a port in use.
    return listen(QHostAddress::LocalHost, port);
}

void RecordingServer::stop()
{
    // close() only ends listening; established connections survive it and are aborted one by one
    // below.
    close();
    dropWebSockets();
    for (const auto &socket : std::as_const(m_sockets)) {
        if (socket)
            socket->abort();
    }
    m_sockets.clear();
    // Held replies are forgotten, so a later releaseHeld() sends nothing for them.
    m_held.clear();
}

QUrl RecordingServer::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(serverPort()));
}

QList<RecordedRequest> RecordingServer::requestsTo(const QString &path) const
{
    QList<RecordedRequest> matching;
    for (const RecordedRequest &request : m_requests) {
        if (request.path() == path)
            matching.append(request);
    }
    return matching;
}

void RecordingServer::releaseHeld()
{
    // The list is emptied first, so heldCount() is already 0 while the replies go out. A client
    // that has left meanwhile shows as a null pointer and is skipped.
    const auto held = std::exchange(m_held, {});
    for (const auto &[socket, reply] : held) {
        if (socket)
            answer(socket, reply);
    }
}

void RecordingServer::incomingConnection(qintptr descriptor)
{
    auto *socket = new QTcpSocket(this);
    socket->setSocketDescriptor(descriptor);
    m_sockets.append(socket);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // Buffers are keyed by raw pointer; without this a new socket at a reused address would
    // inherit old bytes.
    connect(socket, &QObject::destroyed, this, [this, socket] { m_buffers.remove(socket); });
}

void RecordingServer::readFrom(QTcpSocket *socket)
{
    // An upgrade goes to the websocket server with its head still unread.
    const QByteArray peeked = socket->peek(8192);
    // The buffer must be empty, since bytes already moved into it could no longer reach the
    // websocket server.
    if (m_buffers.value(socket).isEmpty() && peeked.contains("\r\n\r\n")
        && peeked.toLower().contains("upgrade: websocket")) {
        // Drops the connections to this server, so readFrom() no longer takes bytes that now
        // belong to the websocket.
        socket->disconnect(this);
        m_sockets.removeAll(socket);
        m_buffers.remove(socket);
        m_webSocketServer->handleConnection(socket);
        return;
    }

    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    // One readyRead may bring part of a request or several at once. An incomplete one stays in the
    // buffer until more bytes arrive.
    for (;;) {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        RecordedRequest request;
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.emplaceBack(name, value);
            if (name.compare("content-length", Qt::CaseInsensitive) == 0)
                length = value.toLongLong();
        }
        // The 4 is the blank line's "\r\n\r\n": with headEnd at 40 and a length of 10, the request
        // is whole at 54 bytes.
        if (buffer.size() < headEnd + 4 + length)
            return;
        request.body = buffer.mid(headEnd + 4, length);
        buffer.remove(0, headEnd + 4 + length);

        // Recorded before the handler runs, so the handler already finds this request in
        // requests().
        m_requests.append(request);
        const CannedReply reply = m_handler(request);
        // Emitted before the reply is sent or held, so a directly connected slot does not yet see
        // this one in heldCount().
        Q_EMIT requestReceived();
        if (reply.close) {
            socket->abort();
            return;
        }
        if (reply.hold)
            m_held.append({socket, reply});
        else
            answer(socket, reply);
    }
}

void RecordingServer::answer(QTcpSocket *socket, const CannedReply &reply)
{
    static const QHash<int, QByteArray> reasons{{200, "OK"},          {201, "Created"},
                                                {204, "No Content"},  {400, "Bad Request"},
                                                {401, "Unauthorized"}, {403, "Forbidden"},
                                                {404, "Not Found"},   {406, "Not Acceptable"},
                                                {409, "Conflict"},    {422, "Unprocessable Entity"},
                                                {500, "Internal Server Error"}, {502, "Bad Gateway"},
                                                {503, "Service Unavailable"}};
    // A status without an entry gets the reason "Status", as in "HTTP/1.1 418 Status".
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' '
                      + reasons.value(reply.status, "Status") + "\r\n";
    if (!reply.body.isEmpty() || reply.status != 204)
        head += "Content-Type: " + reply.contentType + "\r\n";
    // The connection stays open after a reply, so the client needs this length to find the end of
    // the body.
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    for (const auto &[name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    socket->write(head + "\r\n" + reply.body);
}

QList<QVariantMap> RecordingServer::framesWithEvent(const QString &event) const
{
    QList<QVariantMap> matching;
    for (const QVariantMap &frame : m_frames) {
        if (frame.value(QStringLiteral("event")).toString() == event)
            matching.append(frame);
    }
    return matching;
}

void RecordingServer::pushFrame(const QVariantMap &frame)
{
    const QString text = QString::fromUtf8(QJsonDocument::fromVariant(frame).toJson(QJsonDocument::Compact));
    for (const auto &socket : std::as_const(m_webSockets)) {
        if (socket)
            socket->sendTextMessage(text);
    }
}

void RecordingServer::dropWebSockets()
{
    // Only the sockets are let go; the recorded targets and frames stay for the test to inspect.
    for (const auto &socket : std::exchange(m_webSockets, {})) {
        if (socket)
            socket->abort();
    }
}

void RecordingServer::onFrame(QWebSocket *socket, const QString &text)
{
    // Text that is not a JSON object is still recorded, as an empty map.
    const QVariantMap frame = QJsonDocument::fromJson(text.toUtf8()).toVariant().toMap();
    m_frames.append(frame);
    const QString event = frame.value(QStringLiteral("event")).toString();
    // Topic and ref are copied from the frame, which lets the client match the answer to what it
    // sent.
    const auto reply = [&](const QVariantMap &response) {
        const QVariantMap message{{QStringLiteral("topic"), frame.value(QStringLiteral("topic"))},
                                  {QStringLiteral("event"), QStringLiteral("phx_reply")},
                                  {QStringLiteral("ref"), frame.value(QStringLiteral("ref"))},
                                  {QStringLiteral("payload"),
                                   QVariantMap{{QStringLiteral("status"), QStringLiteral("ok")},
                                               {QStringLiteral("response"), response}}}};
        socket->sendTextMessage(QString::fromUtf8(QJsonDocument::fromVariant(message).toJson(QJsonDocument::Compact)));
    };
    // With its flag off, a heartbeat or join is only recorded, and a test can answer it through
    // pushFrame().
    if (event == QLatin1String("heartbeat") && answerHeartbeats) {
        reply({});
    } else if (event == QLatin1String("phx_join") && autoReplyJoins) {
        // Each binding echoed with id = its position + 1.
        QVariantList changes = frame.value(QStringLiteral("payload"))
                                   .toMap()
                                   .value(QStringLiteral("config"))
                                   .toMap()
                                   .value(QStringLiteral("postgres_changes"))
                                   .toList();
        for (qsizetype i = 0; i < changes.size(); ++i) {
            QVariantMap entry = changes[i].toMap();
            entry.insert(QStringLiteral("id"), i + 1);
            changes[i] = entry;
        }
        reply({{QStringLiteral("postgres_changes"), changes}});
    }
    // Comes after any automatic reply has been passed to the socket, unlike requestReceived().
    Q_EMIT frameReceived();
}

} // namespace vormeld::test
