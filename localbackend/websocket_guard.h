#pragma once

#include <QObject>
#include <QPointer>

class QTcpSocket;
class QWebSocket;

namespace vormeld::localbackend {

// Follows the frame heads of a websocket byte stream from a client, which
// RFC 6455 section 5.1 requires to mask every frame. Qt's websocket reads
// unmasked client frames as if they were masked, so the server checks this
// itself.
class ClientFrameScanner
{
public:
    // Reads the next bytes of the stream; false once a frame came unmasked
    // (everything after is then ignored).
    bool feed(const char *data, qsizetype size);
    bool violated() const { return m_violated; }

private:
    unsigned char m_head[14] = {};
    int m_headSize = 0;
    quint64 m_payloadLeft = 0;
    bool m_violated = false;
};

// Watches the raw socket under a server-side QWebSocket: every byte the
// websocket is about to read is scanned first, and an unmasked frame closes
// the websocket with 1002 (protocol error).
class WebSocketGuard : public QObject
{
public:
    // Call before the websocket server takes the socket over, so that the
    // guard sees each arrival before the websocket reads it. The guard lives
    // as long as the socket.
    static WebSocketGuard *watch(QTcpSocket *socket);
    // Binds the guard to the websocket made from its socket (false, and
    // nothing done, for any other websocket): scanning starts at the first
    // byte after the handshake.
    bool attach(QWebSocket *ws);
    // The raw socket under the websocket.
    QTcpSocket *socket() const { return m_socket; }

private:
    explicit WebSocketGuard(QTcpSocket *socket);
    void beforeRead();
    void afterRead();

    QTcpSocket *m_socket;
    QPointer<QWebSocket> m_ws;
    ClientFrameScanner m_scanner;
    qint64 m_scanned = 0; // bytes at the head of the read buffer already scanned
};

} // namespace vormeld::localbackend
