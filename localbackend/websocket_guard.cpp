/*
 * Checks that a client masks its websocket frames by peeking at the raw socket's buffer before the
 * websocket consumes it. beforeRead runs ahead of the websocket's own readyRead handler and hands
 * the bytes not yet scanned to ClientFrameScanner; afterRead runs behind it and records how much
 * was left unread. This rests on Qt calling slots in the order they were connected, so watch must
 * come before the websocket exists and attach after.
 */
#include "localbackend/websocket_guard.h"

#include <QTcpSocket>
#include <QWebSocket>

namespace vormeld::localbackend {

bool ClientFrameScanner::feed(const char *data, qsizetype size)
{
    qsizetype at = 0;
    while (!m_violated && at < size) {
        if (m_payloadLeft > 0) {
            const quint64 take = std::min<quint64>(m_payloadLeft, quint64(size - at));
            m_payloadLeft -= take;
            at += qsizetype(take);
            continue;
        }
        m_head[m_headSize++] = static_cast<unsigned char>(data[at++]);
        if (m_headSize < 2)
            continue;
        const bool masked = m_head[1] & 0x80;
        if (!masked) {
            m_violated = true;
            break;
        }
        // For a second byte of 0xFE the field is 126, so two length bytes follow and the head is 2
        // + 2 + 4 = 8 bytes; 0x01 0x00 there give a length of 256. The longest head, 2 + 8 + 4,
        // just fills m_head.
        const int lengthField = m_head[1] & 0x7f;
        const int extended = lengthField == 126 ? 2 : lengthField == 127 ? 8 : 0;
        const int headSize = 2 + extended + 4;
        if (m_headSize < headSize)
            continue;
        quint64 length = quint64(lengthField);
        if (extended) {
            length = 0;
            for (int i = 0; i < extended; ++i)
                length = (length << 8) | m_head[2 + i];
        }
        m_payloadLeft = length;
        m_headSize = 0;
    }
    return !m_violated;
}

WebSocketGuard::WebSocketGuard(QTcpSocket *socket) : QObject(socket), m_socket(socket)
{
    connect(socket, &QTcpSocket::readyRead, this, &WebSocketGuard::beforeRead);
}

WebSocketGuard *WebSocketGuard::watch(QTcpSocket *socket)
{
    return new WebSocketGuard(socket);
}

bool WebSocketGuard::attach(QWebSocket *ws)
{
    if (m_ws || ws->peerPort() != m_socket->peerPort() || ws->peerAddress() != m_socket->peerAddress())
        return false;
    m_ws = ws;
    // Connected after the websocket's own reader: what it leaves unread has
    // been scanned already.
    connect(m_socket, &QTcpSocket::readyRead, this, &WebSocketGuard::afterRead);
    m_scanned = 0;
    // Frames that arrived before this call may raise no further readyRead, so what is buffered is
    // scanned now.
    beforeRead();
    afterRead();
    return true;
}

void WebSocketGuard::beforeRead()
{
    if (!m_ws || m_scanner.violated())
        return;
    const QByteArray buffered = m_socket->peek(m_socket->bytesAvailable());
    if (buffered.size() > m_scanned)
        m_scanner.feed(buffered.constData() + m_scanned, buffered.size() - m_scanned);
    // With 10 scanned bytes still unread and 30 new ones, the peek returns 40 and only the last 30
    // are fed.
    m_scanned = buffered.size();
    if (m_scanner.violated()) {
        // Nothing more of this client is read; the close frame goes out and
        // the websocket waits for the client's close as usual.
        m_socket->skip(m_socket->bytesAvailable());
        m_scanned = 0;
        m_ws->close(QWebSocketProtocol::CloseCodeProtocolError, QStringLiteral("client frames must be masked"));
    }
}

void WebSocketGuard::afterRead()
{
    m_scanned = m_socket->bytesAvailable();
}

} // namespace vormeld::localbackend
