#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <utility>

class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace vormeld::test {

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

struct RecordedRequest
{
    QByteArray method;
    QByteArray target; // as sent: path and encoded query
    HeaderList headers;
    QByteArray body;

    QByteArray header(const QByteArray &name) const; // case-insensitive; empty when absent
    QString path() const;                            // decoded, without the query
    QByteArray query() const;                        // encoded, as sent
    QVariantMap json() const;                        // the body as a JSON object
};

struct CannedReply
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    HeaderList headers;
    bool hold = false;  // keep it until releaseHeld()
    bool close = false; // drop the connection instead of answering

    static CannedReply json(int status, const QByteArray &body) { return {status, body}; }
};

// A tiny HTTP/1.1 and websocket server on 127.0.0.1 that records what the client
// sends, answers through a handler, and can hold or drop a reply. Its websocket
// side (any upgrade request) plays the realtime server: it records every frame,
// and by default answers joins and heartbeats as the hosted server does.
class RecordingServer : public QTcpServer
{
    Q_OBJECT
public:
    using Handler = std::function<CannedReply(const RecordedRequest &)>;

    explicit RecordingServer(QObject *parent = nullptr);
    ~RecordingServer() override;

    bool start(quint16 port = 0);
    // Stops listening and drops every connection (an unreachable server).
    void stop();
    QUrl url() const;

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    const QList<RecordedRequest> &requests() const { return m_requests; }
    QList<RecordedRequest> requestsTo(const QString &path) const;
    void clearRequests() { m_requests.clear(); }
    int heldCount() const { return int(m_held.size()); }
    void releaseHeld();

    // Websocket side.
    bool autoReplyJoins = true;
    bool answerHeartbeats = true;
    const QList<QVariantMap> &frames() const { return m_frames; }
    QList<QVariantMap> framesWithEvent(const QString &event) const;
    void clearFrames() { m_frames.clear(); }
    int webSocketCount() const { return int(m_webSockets.size()); }
    QList<QByteArray> webSocketTargets() const { return m_webSocketTargets; }
    // Sends a frame to every connected websocket.
    void pushFrame(const QVariantMap &frame);
    // Ends every websocket connection, as a restarting server would.
    void dropWebSockets();

Q_SIGNALS:
    void requestReceived();
    void frameReceived();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void readFrom(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const CannedReply &reply);
    void onFrame(QWebSocket *socket, const QString &text);

    Handler m_handler;
    QList<RecordedRequest> m_requests;
    QList<std::pair<QPointer<QTcpSocket>, CannedReply>> m_held;
    QList<QPointer<QTcpSocket>> m_sockets;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QWebSocketServer *m_webSocketServer;
    QList<QPointer<QWebSocket>> m_webSockets;
    QList<QByteArray> m_webSocketTargets;
    QList<QVariantMap> m_frames;
};

} // namespace vormeld::test
