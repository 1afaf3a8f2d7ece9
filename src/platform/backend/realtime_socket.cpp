/*
 * Carries text messages over a websocket in one of two ways, picked by makeRealtimeSocket() from
 * the address's scheme. The TLS class hands calls and signals straight through to QWebSocket. The
 * plain class goes from TCP connection to HTTP upgrade to frames: received bytes gather in
 * m_input, acceptsUpgrade() judges the server's answer, then readFrames() cuts frames off the
 * front and onFrame() joins them into messages. m_upgraded gates both reading frames and sending
 * text. Signals reach directly connected slots in the middle of parsing, so the state is rechecked
 * after a message is delivered.
 */
#include "platform/backend/realtime_socket.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QWebSocket>

#include <array>
#include <utility>

namespace vormeld {

namespace {

// Larger messages end the connection instead of filling the memory.
constexpr qint64 kMaxMessageBytes = 64 * 1024 * 1024;
// The server's answer to the upgrade, up to its blank line.
constexpr qsizetype kMaxHandshakeBytes = 16 * 1024;

// Bit 0x8 marks control frames. Values not listed, such as 0x3, end the connection in onFrame().
enum Opcode : quint8 { Continuation = 0x0, Text = 0x1, Binary = 0x2, Close = 0x8, Ping = 0x9, Pong = 0xA };

// A "wss" address: Qt's own websocket, TLS included.
class TlsWebSocket final : public RealtimeSocket
{
public:
    explicit TlsWebSocket(QObject *parent) : RealtimeSocket(parent)
    {
        connect(&m_socket, &QWebSocket::connected, this, &RealtimeSocket::connected);
        connect(&m_socket, &QWebSocket::disconnected, this, &RealtimeSocket::disconnected);
        connect(&m_socket, &QWebSocket::textMessageReceived, this, &RealtimeSocket::textMessageReceived);
        connect(&m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                &RealtimeSocket::errorOccurred);
    }
    ~TlsWebSocket() override
    {
        // Detached first, since abort() can emit disconnected() and listeners would hear from an
        // object being destroyed.
        m_socket.disconnect(this);
        m_socket.abort();
    }

    void open(const QUrl &url) override { m_socket.open(url); }
    void sendTextMessage(const QString &message) override { m_socket.sendTextMessage(message); }
    void abort() override { m_socket.abort(); }

private:
    QWebSocket m_socket;
};

// A plain "ws" address: the client side of the websocket protocol (RFC 6455)
// on a TCP socket, for text messages; pings are answered, a close is echoed.
class PlainWebSocket final : public RealtimeSocket
{
public:
    explicit PlainWebSocket(QObject *parent) : RealtimeSocket(parent)
    {
        connect(&m_tcp, &QTcpSocket::connected, this, [this] { sendHandshake(); });
        connect(&m_tcp, &QTcpSocket::readyRead, this, [this] { onReadyRead(); });
        connect(&m_tcp, &QTcpSocket::disconnected, this, [this] {
            // Cleared before the signal, so a slot that sends at this point has its message
            // dropped, and a readFrames() loop further up the stack stops.
            m_upgraded = false;
            Q_EMIT disconnected();
        });
        connect(&m_tcp, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            // The server ending an open connection is reported by disconnected().
            if (!(m_upgraded && error == QAbstractSocket::RemoteHostClosedError))
                Q_EMIT errorOccurred();
        });
    }
    ~PlainWebSocket() override
    {
        // Otherwise abort() would run the disconnected lambda during destruction.
        m_tcp.disconnect(this);
        m_tcp.abort();
    }

    void open(const QUrl &url) override
    {
        // The old connection ends, with its disconnected(), before reset() empties the buffers;
        // leftover bytes would otherwise be read as the start of the new server's answer.
        m_tcp.abort();
        reset();
        m_url = url;
        m_tcp.connectToHost(url.host(), quint16(url.port(80)));
    }

    void sendTextMessage(const QString &message) override
    {
        if (m_upgraded && !m_closing)
            sendFrame(Text, message.toUtf8());
    }

    void abort() override { m_tcp.abort(); }

private:
    void reset()
    {
        m_upgraded = false;
        m_closing = false;
        m_input.clear();
        m_message.clear();
        m_inMessage = false;
    }

    void sendHandshake()
    {
        // Four 32-bit values make the 16 random bytes the protocol asks for, 24 characters in
        // base64. The key is kept in m_key because the answer is checked against it.
        std::array<quint32, 4> nonce{};
        QRandomGenerator::system()->fillRange(nonce.data(), nonce.size());
        m_key = QByteArray(reinterpret_cast<const char *>(nonce.data()), sizeof nonce).toBase64();
        QString host = m_url.host(QUrl::FullyEncoded);
        // QUrl gives an IPv6 host without brackets; they keep its colons apart from the port, as
        // in [::1]:4000.
        if (host.contains(u':'))
            host = u'[' + host + u']';
        // The port is -1 when the address names none; open() then connects to 80 and the header
        // leaves it out.
        if (m_url.port() != -1)
            host += u':' + QString::number(m_url.port());
        // The request line needs a path, so an address without one asks for "/". The query follows
        // it; a fragment is not sent.
        QByteArray target = m_url.path(QUrl::FullyEncoded).toUtf8();
        if (target.isEmpty())
            target = "/";
        if (m_url.hasQuery())
            target += '?' + m_url.query(QUrl::FullyEncoded).toUtf8();
        m_tcp.write("GET " + target + " HTTP/1.1\r\nHost: " + host.toUtf8()
                    + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + m_key
                    + "\r\nSec-WebSocket-Version: 13\r\n\r\n");
    }

    // The server's 101 answer with the accept value that belongs to our key.
    bool acceptsUpgrade(const QByteArray &head) const
    {
        // Splitting at the line feed leaves a carriage return on the lines, which trimmed() takes
        // off below.
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
        if (status.size() < 2 || !status.at(0).startsWith("HTTP/1.1") || status.at(1) != "101")
            return false;
        bool upgrade = false, connection = false, accept = false;
        // The hash covers the key's base64 text as it was sent, not the 16 bytes behind it.
        const QByteArray expected =
            QCryptographicHash::hash(m_key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
                .toBase64();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray &line = lines.at(i);
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            // Header names and these two values are compared in lower case. Connection may be a
            // list, such as "keep-alive, Upgrade", hence contains(); the accept value is base64
            // and must match exactly.
            if (name == "upgrade")
                upgrade = value.toLower() == "websocket";
            else if (name == "connection")
                connection = value.toLower().contains("upgrade");
            else if (name == "sec-websocket-accept")
                accept = value == expected;
        }
        return upgrade && connection && accept;
    }

    void onReadyRead()
    {
        // TCP keeps no message borders: one read may hold part of the answer, or the answer and
        // several frames.
        m_input += m_tcp.readAll();
        if (!m_upgraded) {
            const qsizetype end = m_input.indexOf("\r\n\r\n");
            if (end < 0) {
                if (m_input.size() > kMaxHandshakeBytes)
                    fail();
                return;
            }
            if (!acceptsUpgrade(m_input.left(end))) {
                fail();
                return;
            }
            // The 4 is the blank line's length; whatever follows it already belongs to the first
            // frames and stays for readFrames().
            m_input.remove(0, end + 4);
            m_upgraded = true;
            // A slot on connected() may delete this socket or abort it, so both are checked before
            // going on.
            QPointer self = this;
            Q_EMIT connected();
            if (!self || !m_upgraded)
                return;
        }
        readFrames();
    }

    // Takes whole frames from m_input until too few bytes are left. An incomplete frame stays
    // untouched and is parsed again from its first byte at the next read.
    void readFrames()
    {
        QPointer self = this;
        while (self && m_upgraded && m_input.size() >= 2) {
            const auto *bytes = reinterpret_cast<const uchar *>(m_input.constData());
            const bool fin = bytes[0] & 0x80;
            const quint8 opcode = bytes[0] & 0x0F;
            const bool masked = bytes[1] & 0x80;
            quint64 length = bytes[1] & 0x7F;
            qsizetype header = 2;
            // Lengths up to 125 stand in the second byte itself; 126 announces two more bytes and
            // 127 eight, highest first. Bytes 0x01 0x2C after a 126 give 300.
            if (length == 126) {
                header = 4;
                if (m_input.size() < header)
                    return;
                length = (quint64(bytes[2]) << 8) | bytes[3];
            } else if (length == 127) {
                header = 10;
                if (m_input.size() < header)
                    return;
                length = 0;
                for (int i = 2; i < 10; ++i)
                    length = (length << 8) | bytes[i];
            }
            // A server never masks, uses no extension bits here, and keeps control frames small and whole.
            const bool control = opcode & 0x8;
            // Checked before waiting for the payload, so an oversized frame is refused by its
            // header alone, and the casts to qsizetype below cannot overflow.
            if (masked || (bytes[0] & 0x70) || length > quint64(kMaxMessageBytes) || (control && (!fin || length > 125))) {
                fail();
                return;
            }
            if (quint64(m_input.size() - header) < length)
                return;
            const QByteArray payload = m_input.mid(header, qsizetype(length));
            // Removed before the frame is handled, because a slot may reopen the socket and so
            // clear m_input.
            m_input.remove(0, header + qsizetype(length));
            if (!onFrame(fin, opcode, payload))
                return;
        }
    }

    // False when the frame ended the connection.
    bool onFrame(bool fin, quint8 opcode, const QByteArray &payload)
    {
        switch (opcode) {
        case Text:
        case Binary:
            // A new message may not start until the last fragment of the one before has come.
            if (m_inMessage)
                return fail();
            // Continuation frames don't repeat the kind, so it is remembered from the first.
            // Binary messages are gathered like text, then dropped.
            m_messageIsText = opcode == Text;
            m_message = payload;
            m_inMessage = true;
            break;
        case Continuation:
            // The limit holds for the joined message too: two fragments of 40 MB pass readFrames()
            // singly but fail here.
            if (!m_inMessage || m_message.size() + payload.size() > kMaxMessageBytes)
                return fail();
            m_message += payload;
            break;
        case Ping:
            // Control frames may come between fragments, so this returns without touching
            // m_message.
            sendFrame(Pong, payload);
            return true;
        case Pong:
            return true;
        case Close:
            // Echo the status, then let the server close the connection.
            if (!m_closing)
                sendFrame(Close, payload.left(2));
            m_closing = true;
            m_tcp.disconnectFromHost();
            return false;
        default:
            return fail();
        }
        if (!fin)
            return true;
        m_inMessage = false;
        // The state is emptied before the signal, and no member is used after it, since the slot
        // may delete this socket.
        const QByteArray message = std::exchange(m_message, {});
        if (m_messageIsText)
            Q_EMIT textMessageReceived(QString::fromUtf8(message));
        return true;
    }

    // Returns false so that onFrame() can pass it on as its own result.
    bool fail()
    {
        m_upgraded = false;
        Q_EMIT errorOccurred();
        m_tcp.abort();
        return false;
    }

    // Writes one final frame, never a fragment. The 14 bytes reserved are the largest header: 2, 8
    // for the length and 4 for the mask.
    void sendFrame(quint8 opcode, const QByteArray &payload)
    {
        QByteArray frame;
        frame.reserve(payload.size() + 14);
        frame.append(char(0x80 | opcode));
        const qsizetype length = payload.size();
        // 0x80 is the mask bit, which a client must set. A length of 300 is written as 0xFE 0x01
        // 0x2C.
        if (length < 126) {
            frame.append(char(0x80 | length));
        } else if (length <= 0xFFFF) {
            frame.append(char(0x80 | 126));
            frame.append(char(length >> 8));
            frame.append(char(length & 0xFF));
        } else {
            frame.append(char(0x80 | 127));
            for (int shift = 56; shift >= 0; shift -= 8)
                frame.append(char((quint64(length) >> shift) & 0xFF));
        }
        // A new mask for each frame; its bytes go out in the order they are applied, so the server
        // can undo the XOR.
        const quint32 mask = QRandomGenerator::global()->generate();
        const std::array<char, 4> key{char(mask >> 24), char(mask >> 16), char(mask >> 8), char(mask)};
        frame.append(key.data(), 4);
        const qsizetype start = frame.size();
        frame.append(payload);
        char *data = frame.data() + start;
        for (qsizetype i = 0; i < length; ++i)
            data[i] = char(data[i] ^ key[size_t(i & 3)]);
        m_tcp.write(frame);
    }

    QTcpSocket m_tcp;
    QUrl m_url;
    QByteArray m_key;
    // Received bytes not yet parsed: first the upgrade answer, then frames.
    QByteArray m_input;
    QByteArray m_message;
    bool m_upgraded = false;
    // Set by the server's close frame; from then on text is dropped and no second close is sent.
    bool m_closing = false;
    bool m_inMessage = false;
    bool m_messageIsText = true;
};

} // namespace

// Any scheme but "wss" gets the plain socket. With a parent, the returned pointer must let go
// before the parent deletes its children, as a member of the parent does.
std::unique_ptr<RealtimeSocket> makeRealtimeSocket(const QUrl &url, QObject *parent)
{
    if (url.scheme() == QLatin1String("wss"))
        return std::make_unique<TlsWebSocket>(parent);
    return std::make_unique<PlainWebSocket>(parent);
}

} // namespace vormeld
