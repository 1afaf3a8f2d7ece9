// The plain websocket of the realtime client against a raw TCP server that
// writes the frames by hand: fragments, long lengths, pings, a close, and the
// answers and frames a client must refuse. (The realtime tests run it against
// a real websocket server.)

#include "platform/backend/realtime_socket.h"
#include "support/test_main.h"

#include <QCryptographicHash>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

using namespace vormeld;

namespace {

// One connection at a time; answers the upgrade with `answer` (the right one
// when empty, "%ACCEPT%" standing for the key's accept value).
class RawServer : public QObject
{
public:
    // Leaving `answer` empty picks the accepting 101 reply in onRead(); another value goes out as
    // the reply to the upgrade, so a test can make the handshake fail in one chosen way.
    explicit RawServer(QByteArray answer = {}) : m_answer(std::move(answer))
    {
        // Listening without a port number lets the system pick a free one, which url() reads back,
        // so test runs do not compete for a fixed port.
        QVERIFY(m_server.listen(QHostAddress::LocalHost));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            m_peer = m_server.nextPendingConnection();
            // Each connection has to start with an empty request. If m_request kept the head of an
            // earlier connection, onRead() would file the next upgrade under m_frames and leave it
            // unanswered, and reopening after an abort would hang.
            m_in.clear();
            m_request.clear();
            m_frames.clear();
            connect(m_peer, &QTcpSocket::readyRead, this, [this] { m_in += m_peer->readAll(); onRead(); });
        });
    }

    QUrl url() const
    {
        return QUrl(QStringLiteral("ws://127.0.0.1:%1/realtime/v1/websocket?apikey=k&vsn=1.0.0").arg(m_server.serverPort()));
    }
    QByteArray request() const { return m_request; }
    QTcpSocket *peer() const { return m_peer; }

    // `firstByte` holds the final bit (0x80), the three reserved bits and the opcode, and is
    // written unchecked so that tests can send broken frames too. A client must be connected,
    // because m_peer is null until then.
    void sendFrame(quint8 firstByte, const QByteArray &payload, bool masked = false)
    {
        QByteArray frame(1, char(firstByte));
        const char mask = masked ? char(0x80) : char(0);
        if (payload.size() < 126) {
            frame.append(char(mask | payload.size()));
        } else if (payload.size() <= 0xFFFF) {
            // The 7-bit length value 126 announces two length bytes, high byte first: 300 becomes
            // 126, 0x01, 0x2C. The value 127 announces eight bytes: 70000 ends in 0x01, 0x11, 0x70
            // after five zero bytes.
            frame.append(char(mask | 126)).append(char(payload.size() >> 8)).append(char(payload.size() & 0xFF));
        } else {
            frame.append(char(mask | 127));
            for (int shift = 56; shift >= 0; shift -= 8)
                frame.append(char((quint64(payload.size()) >> shift) & 0xFF));
        }
        // With the mask bit set, a reader takes the next four bytes as the masking key, so they
        // must be present or the start of the payload would be read as the key.
        if (masked)
            frame.append(QByteArray(4, '\0'));
        m_peer->write(frame + payload);
    }

    // The client's frames so far, unmasked: opcode and payload; false when one came unmasked.
    QList<std::pair<int, QByteArray>> clientFrames(bool *allMasked) const
    {
        QList<std::pair<int, QByteArray>> frames;
        *allMasked = true;
        // Parsing starts over from the first byte on each call and consumes nothing, so a test can
        // poll this in QTRY_COMPARE and frame indexes stay the same as more frames arrive.
        qsizetype at = 0;
        const QByteArray &in = m_frames;
        // Six bytes are the smallest client frame: two of header and four of masking key, with an
        // empty payload.
        while (in.size() - at >= 6) {
            const auto *b = reinterpret_cast<const uchar *>(in.constData() + at);
            *allMasked = *allMasked && (b[1] & 0x80);
            qsizetype length = b[1] & 0x7F, header = 2;
            // The 200-byte message takes this branch: its length bytes are 0xFE (mask bit and
            // 126), 0x00, 0xC8, which puts the key at offset 4 instead of 2.
            if (length == 126) {
                length = (b[2] << 8) | b[3];
                header = 4;
            }
            const QByteArray key = in.mid(at + header, 4);
            QByteArray payload = in.mid(at + header + 4, length);
            for (qsizetype i = 0; i < payload.size(); ++i)
                payload[i] = char(payload[i] ^ key[i % 4]);
            frames.append({b[0] & 0x0F, payload});
            at += header + 4 + length;
        }
        return frames;
    }

private:
    // Works in two phases, told apart by m_request. While it is empty, bytes collect in m_in until
    // the blank line that ends the HTTP head, which may come in several reads; once it is filled,
    // whatever arrives is appended to m_frames.
    void onRead()
    {
        if (!m_request.isEmpty()) {
            m_frames += std::exchange(m_in, {});
            return;
        }
        const qsizetype end = m_in.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        m_request = m_in.left(end + 4);
        m_in.remove(0, end + 4);
        QByteArray key;
        // The name is matched in lower case because HTTP header names ignore case, but the key is
        // cut from the original line because base64 does not. 18 is the length of the matched
        // prefix, and trimmed() removes the carriage return left by splitting at '\n'.
        for (const QByteArray &line : m_request.split('\n')) {
            if (line.toLower().startsWith("sec-websocket-key:"))
                key = line.mid(18).trimmed();
        }
        // The accept value is computed over the key as the text that was sent, without decoding
        // its base64 first.
        const QByteArray accept =
            QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
        QByteArray answer = m_answer.isEmpty() ? QByteArray("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                                                            "Connection: Upgrade\r\nSec-WebSocket-Accept: %ACCEPT%\r\n\r\n")
                                               : m_answer;
        // An answer without the placeholder passes through replace() unchanged, which is how the
        // wrong accept value reaches the client.
        m_peer->write(answer.replace("%ACCEPT%", accept));
    }

    QTcpServer m_server;
    QTcpSocket *m_peer = nullptr;
    QByteArray m_answer;
    QByteArray m_in;
    QByteArray m_request;
    QByteArray m_frames;
};

// A socket for the server's address and the spies on its signals.
struct Client
{
    // Declared before the spies because members are built in declaration order and the spies
    // attach to the socket; it is also destroyed after them.
    std::unique_ptr<RealtimeSocket> socket;
    QSignalSpy connected, messages, disconnected, errors;

    explicit Client(const QUrl &url)
        : socket(makeRealtimeSocket(url)), connected(socket.get(), &RealtimeSocket::connected),
          messages(socket.get(), &RealtimeSocket::textMessageReceived),
          disconnected(socket.get(), &RealtimeSocket::disconnected), errors(socket.get(), &RealtimeSocket::errorOccurred)
    {
        // Opening comes last, when the spies are already attached, so that no signal of the
        // connection attempt can be missed.
        socket->open(url);
    }
};

} // namespace

class TestRealtimeSocket : public QObject
{
    Q_OBJECT
private slots:
    void textMessagesArriveWholeAndPingsAreAnswered()
    {
        RawServer server;
        Client client(server.url());
        QVERIFY(client.connected.wait());
        QVERIFY(server.request().startsWith("GET /realtime/v1/websocket?apikey=k&vsn=1.0.0 HTTP/1.1\r\n"));
        QVERIFY(server.request().contains("Upgrade: websocket\r\n"));
        QVERIFY(server.request().contains("Sec-WebSocket-Version: 13\r\n"));

        const QByteArray wide = QByteArray(70000, 'x'); // a 64-bit length
        const QByteArray mid = QByteArray(300, 'y');    // a 16-bit length
        // 0x01 starts a text message without the final bit, 0x00 continues it and 0x80 continues
        // and ends it. The ping between them must be answered without disturbing the message being
        // put together.
        server.sendFrame(0x01, "{\"a\":");               // a text message in three fragments, with a ping between
        server.sendFrame(0x89, "are you there");
        // The two UTF-8 bytes of é, 0xC3 and 0xA9, are split over two fragments. The client has to
        // join the bytes before decoding; decoding each fragment by itself would damage the
        // character.
        server.sendFrame(0x00, "\"caf\xc3");
        server.sendFrame(0x80, "\xa9\"}");
        server.sendFrame(0x81, mid);
        server.sendFrame(0x82, "binary: dropped");
        server.sendFrame(0x81, wide);
        // Five data messages' worth of frames give three signals' worth of text: the joined
        // fragments, `mid` and `wide`. The binary message is ignored without closing the
        // connection.
        QTRY_COMPARE(client.messages.size(), 3);
        QCOMPARE(client.messages.at(0).at(0).toString(), QStringLiteral("{\"a\":\"café\"}"));
        QCOMPARE(client.messages.at(1).at(0).toString().size(), 300);
        QCOMPARE(client.messages.at(2).at(0).toString(), QString::fromLatin1(wide));

        client.socket->sendTextMessage(QStringLiteral("héllo"));
        client.socket->sendTextMessage(QString(200, u'z'));
        bool masked = false;
        // The three frames are the pong and the two texts. The pong comes first because the ping
        // was handled before the messages awaited above.
        QTRY_COMPARE(server.clientFrames(&masked).size(), 3);
        const auto frames = server.clientFrames(&masked);
        QVERIFY(masked);
        QCOMPARE(frames.at(0), std::make_pair(0xA, QByteArray("are you there")));
        QCOMPARE(frames.at(1), std::make_pair(0x1, QStringLiteral("héllo").toUtf8()));
        QCOMPARE(frames.at(2), std::make_pair(0x1, QByteArray(200, 'z')));

        // The server closes: the status is echoed and the connection ends, without an error.
        server.sendFrame(0x88, QByteArray("\x03\xe8", 2));
        // 0x03 0xE8 is 1000 with the high byte first, the status of a normal close. The echo is
        // awaited before the server drops the TCP connection, so the client has had its chance to
        // answer.
        QTRY_COMPARE(server.clientFrames(&masked).size(), 4);
        QCOMPARE(server.clientFrames(&masked).at(3), std::make_pair(0x8, QByteArray("\x03\xe8", 2)));
        server.peer()->disconnectFromHost();
        QTRY_COMPARE(client.disconnected.size(), 1);
        QCOMPARE(client.errors.size(), 0);
    }

    void aRefusedUpgradeNeverConnects_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("not 101") << QByteArray("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
        QTest::newRow("wrong accept") << QByteArray("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                                                    "Connection: Upgrade\r\nSec-WebSocket-Accept: AAAA\r\n\r\n");
        // The accept value is right in this row, so the missing Upgrade header is the sole reason
        // to refuse.
        QTest::newRow("no upgrade") << QByteArray("HTTP/1.1 101 Switching Protocols\r\nConnection: Upgrade\r\n"
                                                  "Sec-WebSocket-Accept: %ACCEPT%\r\n\r\n");
        // No blank line ends this head, so the client has to give up once the head grows too long
        // instead of waiting for more.
        QTest::newRow("endless head") << QByteArray("HTTP/1.1 101 Switching Protocols\r\n" + QByteArray(20000, 'h'));
    }
    void aRefusedUpgradeNeverConnects()
    {
        QFETCH(QByteArray, answer);
        RawServer server(answer);
        Client client(server.url());
        // A failed handshake is reported through `disconnected` as well, exactly once, although
        // `connected` was not emitted.
        QTRY_COMPARE(client.disconnected.size(), 1);
        QVERIFY(client.errors.size() >= 1);
        QCOMPARE(client.connected.size(), 0);
    }

    void aFrameAgainstTheProtocolEndsTheConnection_data()
    {
        QTest::addColumn<int>("firstByte");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("masked");
        QTest::newRow("masked by the server") << 0x81 << QByteArray("hi") << true;
        // 0xC1 is a complete text frame (0x81) with the reserved bit 0x40 added, which is only
        // valid after an extension has been agreed on.
        QTest::newRow("extension bit") << 0xC1 << QByteArray("hi") << false;
        QTest::newRow("unknown opcode") << 0x83 << QByteArray("hi") << false;
        QTest::newRow("continuation first") << 0x80 << QByteArray("hi") << false;
        QTest::newRow("fragmented ping") << 0x09 << QByteArray("hi") << false;
        // Control frames may carry at most 125 bytes, so 126 is the first length to refuse; it is
        // also the first that needs the longer length form.
        QTest::newRow("long ping") << 0x89 << QByteArray(126, 'p') << false;
    }
    void aFrameAgainstTheProtocolEndsTheConnection()
    {
        QFETCH(int, firstByte);
        QFETCH(QByteArray, payload);
        QFETCH(bool, masked);
        RawServer server;
        Client client(server.url());
        QVERIFY(client.connected.wait());
        server.sendFrame(quint8(firstByte), payload, masked);
        // This frame is valid by itself. With the message count at zero below, it shows that the
        // client stops reading after the bad frame, even when both arrive in the same read.
        server.sendFrame(0x81, "after");
        QTRY_COMPARE(client.disconnected.size(), 1);
        QCOMPARE(client.errors.size(), 1);
        QCOMPARE(client.messages.size(), 0);
        client.socket->sendTextMessage(QStringLiteral("dropped")); // no longer connected: nothing happens
    }

    void abortEndsAnOpenConnectionAtOnce()
    {
        RawServer server;
        Client client(server.url());
        QVERIFY(client.connected.wait());
        client.socket->abort();
        // Compared without waiting: abort() has to emit `disconnected` before it returns, not on a
        // later turn of the event loop.
        QCOMPARE(client.disconnected.size(), 1);
        // And opens again.
        client.socket->open(server.url());
        QVERIFY(client.connected.wait());
    }
};

VORMELD_TEST_GUILESS_MAIN(TestRealtimeSocket)
#include "tst_realtime_socket.moc"
