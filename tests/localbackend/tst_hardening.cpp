// The local backend under hostile input: whatever a client sends, it gets an
// answer in the hosted service's error shape and the server keeps serving.

#include "wire_client.h"

#include "localbackend/auth_api.h"
#include "localbackend/query.h"

#include "platform/async/clock.h"
#include "support/test_main.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

using namespace vormeld;
using namespace vormeld::test;
using vormeld::localbackend::maxFilterConditions;
using vormeld::localbackend::maxFilterDepth;

namespace {

// `or=(or(or(...name.eq.a...)))`, `depth` logic trees deep in all.
QByteArray nestedOr(int depth)
{
    return "or=(" + QByteArray("or(").repeated(depth - 1) + "name.eq.a" + QByteArray(")").repeated(depth);
}

// `count` conditions side by side in one logic tree.
QByteArray flatOr(int count)
{
    QByteArrayList items;
    for (int i = 0; i < count; ++i)
        items << "name.eq." + QByteArray::number(i);
    return "or=(" + items.join(',') + ')';
}

// `count` conditions as separate query parameters.
QByteArray flatParameters(int count)
{
    QByteArrayList items;
    for (int i = 0; i < count; ++i)
        items << "name=neq." + QByteArray::number(i);
    return items.join('&');
}

// Writes `bytes` on a fresh connection and returns whatever came back before
// the server closed it or `waitMs` passed. The server runs on this thread, so
// the wait keeps the event loop turning.
QByteArray exchange(quint16 port, const QByteArray &bytes, int waitMs = 5000)
{
    QTcpSocket socket;
    QByteArray got;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { got += socket.readAll(); });
    socket.connectToHost(QHostAddress::LocalHost, port);
    socket.write(bytes);
    [[maybe_unused]] const bool closed =
        QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, waitMs);
    got += socket.readAll();
    return got;
}

struct RawReply
{
    int status = 0;
    QByteArray head; // the status line and headers, without the blank line
    QByteArray body;
};

RawReply parseReply(const QByteArray &bytes)
{
    RawReply r;
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    r.head = end < 0 ? bytes : bytes.left(end);
    r.body = end < 0 ? QByteArray() : bytes.mid(end + 4);
    r.status = r.head.split(' ').value(1).toInt();
    return r;
}

// One request on its own connection, sent byte for byte as given.
RawReply rawRequest(quint16 port, const QByteArray &method, const QByteArray &target, const QByteArray &headers,
                    const QByteArray &body = {})
{
    QByteArray bytes = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers;
    if (!body.isEmpty())
        bytes += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return parseReply(exchange(port, bytes + "\r\n" + body));
}

// Whether every header line of a reply head is a plain `Name: value` line.
bool wellFormedHead(const QByteArray &head, QByteArray *bad)
{
    const QList<QByteArray> lines = head.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (i + 1 < lines.size()) {
            if (!line.endsWith('\r')) {
                *bad = "bare LF before: " + lines[i + 1];
                return false;
            }
            line.chop(1);
        }
        if (line.contains('\r') || line.contains('\0')) {
            *bad = "control character in: " + line;
            return false;
        }
        if (i > 0 && (!line.contains(": ") || line.toLower().startsWith("set-cookie"))) {
            *bad = "unexpected line: " + line;
            return false;
        }
    }
    return true;
}

// A websocket opened by hand on a raw socket, so that frames can be sent that
// no websocket library would send.
class RawWebSocket
{
public:
    // `receiveBuffer`: the kernel's receive buffer for the connection, set
    // before it connects (later it would shrink the window for good).
    explicit RawWebSocket(const WireBackend &b, int receiveBuffer = 0)
    {
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { m_in += m_socket.readAll(); });
        if (receiveBuffer > 0) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(b.backend.port());
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0)
                qFatal("could not connect to the backend");
            m_socket.setSocketDescriptor(fd);
        } else {
            m_socket.connectToHost(QHostAddress::LocalHost, b.backend.port());
        }
        m_socket.write("GET /realtime/v1/websocket?apikey=" + b.anonKey() +
                       "&vsn=1.0.0 HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                       "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        m_upgraded = QTest::qWaitFor([this] { return m_in.contains("\r\n\r\n"); }, 5000) && m_in.startsWith("HTTP/1.1 101");
        m_in = m_in.mid(m_in.indexOf("\r\n\r\n") + 4);
    }
    bool upgraded() const { return m_upgraded; }

    // Takes nothing more from the kernel: what the server sends then piles
    // up on its side.
    void stopReading()
    {
        m_socket.disconnect();
        m_socket.setReadBufferSize(4096);
    }
    void resumeReading()
    {
        m_socket.setReadBufferSize(0);
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { m_in += m_socket.readAll(); });
        m_in += m_socket.readAll();
    }
    bool isOpen() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    // Joins a channel of every change of `table` and waits for the reply.
    bool join(const QString &topic, const QString &table, const QString &token)
    {
        const QJsonObject config{{"postgres_changes", QJsonArray{QJsonObject{
                                                          {"event", "*"}, {"schema", "public"}, {"table", table}}}}};
        sendFrame(0x1, QJsonDocument(QJsonObject{{"topic", topic},
                                                 {"event", "phx_join"},
                                                 {"payload", QJsonObject{{"config", config}, {"access_token", token}}},
                                                 {"ref", "1"},
                                                 {"join_ref", "1"}})
                           .toJson(QJsonDocument::Compact));
        return waitForText("Subscribed to PostgreSQL");
    }

    // One frame: FIN and `opcode`, masked unless told otherwise, with the
    // length field saying `declared` bytes (the payload's own size if -1).
    void sendFrame(quint8 opcode, const QByteArray &payload, bool fin = true, bool masked = true, qint64 declared = -1)
    {
        const quint64 length = declared < 0 ? quint64(payload.size()) : quint64(declared);
        QByteArray frame;
        frame += char((fin ? 0x80 : 0) | opcode);
        const char maskBit = masked ? char(0x80) : char(0);
        if (length < 126) {
            frame += char(maskBit | char(length));
        } else if (length <= 0xffff) {
            frame += char(maskBit | 126);
            frame += char(length >> 8);
            frame += char(length & 0xff);
        } else {
            frame += char(maskBit | 127);
            for (int shift = 56; shift >= 0; shift -= 8)
                frame += char((length >> shift) & 0xff);
        }
        QByteArray body = payload;
        if (masked) {
            const QByteArray key("\x12\x34\x56\x78", 4);
            frame += key;
            for (qsizetype i = 0; i < body.size(); ++i)
                body[i] = char(body[i] ^ key[i % 4]);
        }
        m_socket.write(frame + body);
    }

    // The close code the server sent, 0 when it sent none within the time
    // (server frames are unmasked).
    int closeCode(int waitMs = 5000)
    {
        int code = 0;
        [[maybe_unused]] const bool found = QTest::qWaitFor([&] {
            for (qsizetype at = 0; at + 2 <= m_in.size();) {
                const int opcode = m_in[at] & 0x0f;
                qsizetype len = quint8(m_in[at + 1]) & 0x7f;
                qsizetype head = 2;
                if (len == 126) {
                    if (at + 4 > m_in.size())
                        return false;
                    len = (quint8(m_in[at + 2]) << 8) | quint8(m_in[at + 3]);
                    head = 4;
                } else if (len == 127) {
                    if (at + 10 > m_in.size())
                        return false;
                    len = 0;
                    for (int i = 2; i < 10; ++i)
                        len = (len << 8) | quint8(m_in[at + i]);
                    head = 10;
                }
                if (at + head + len > m_in.size())
                    return false;
                if (opcode == 0x8 && len >= 2) {
                    code = (quint8(m_in[at + head]) << 8) | quint8(m_in[at + head + 1]);
                    return true;
                }
                at += head + len;
            }
            return false;
        }, waitMs);
        return code;
    }
    bool receivedText(const QByteArray &text) const { return m_in.contains(text); }
    qsizetype count(const QByteArray &text) const { return m_in.count(text); }
    bool waitForText(const QByteArray &text) { return QTest::qWaitFor([&] { return receivedText(text); }, 5000); }

private:
    QTcpSocket m_socket;
    QByteArray m_in;
    bool m_upgraded = false;
};

// Files of the data folder this process holds open that are not the
// database's: bodies being received (unnamed files, on Linux).
int receivingFiles(const QString &dataDir)
{
    int n = 0;
    for (const QFileInfo &fd : QDir("/proc/self/fd").entryInfoList(QDir::Files | QDir::System)) {
        const QString target = fd.symLinkTarget();
        n += target.startsWith(dataDir + '/') && !target.contains("backend.sqlite3") ? 1 : 0;
    }
    return n;
}

// A backend on a manual clock with small limits, for the connection rules.
struct LimitedBackend
{
    explicit LimitedBackend(const localbackend::ConnectionLimits &limits)
    {
        backend.setClock(&clock);
        backend.setConnectionLimits(limits);
        QString error;
        if (!backend.start(dir.path(), 0, QHostAddress::LocalHost, &error))
            qFatal("the local backend did not start: %s", qPrintable(error));
    }
    ManualClock clock;
    QTemporaryDir dir;
    localbackend::LocalBackend backend;
};

// A raw connection whose replies pile up until read.
struct OpenConnection
{
    explicit OpenConnection(quint16 port)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { got += socket.readAll(); });
        socket.connectToHost(QHostAddress::LocalHost, port);
        [[maybe_unused]] const bool connected =
            QTest::qWaitFor([this] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000);
    }
    // Takes over a socket connected outside Qt.
    struct Adopt { int descriptor; };
    explicit OpenConnection(Adopt connected)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { got += socket.readAll(); });
        socket.setSocketDescriptor(connected.descriptor);
    }
    bool closed() const { return socket.state() == QAbstractSocket::UnconnectedState; }
    bool waitClosed(int ms = 5000)
    {
        return QTest::qWaitFor([this] { return closed(); }, ms);
    }
    int status() const { return parseReply(got).status; }
    // Sends `bytes` now, not at the next turn of the event loop, and gives the
    // server (on this thread) a turn to read them: a test that moves the
    // clock next must not move it past bytes still waiting to be read.
    void send(const QByteArray &bytes)
    {
        socket.write(bytes);
        socket.flush();
        QTest::qWait(2);
    }
    QTcpSocket socket;
    QByteArray got;
};

} // namespace

class TstHardening : public QObject
{
    Q_OBJECT

    // One backend for the tables whose rows only read.
    std::unique_ptr<WireBackend> m_shared;
    WireUser m_sharedUser;

private slots:
    void initTestCase()
    {
        m_shared = std::make_unique<WireBackend>();
        m_sharedUser = m_shared->signUp("shared@example.com");
    }
    void cleanupTestCase() { m_shared.reset(); }

    void parserLimits_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<int>("status");
        QTest::newRow("depth 1") << nestedOr(1) << 200;
        QTest::newRow("depth at the cap") << nestedOr(maxFilterDepth) << 200;
        QTest::newRow("depth past the cap") << nestedOr(maxFilterDepth + 1) << 400;
        QTest::newRow("depth 7000") << nestedOr(7000) << 400;
        QTest::newRow("not.and nested past the cap")
            << "not.and=(" + QByteArray("not.and(").repeated(maxFilterDepth) + "name.eq.a" +
                   QByteArray(")").repeated(maxFilterDepth + 1)
            << 400;
        QTest::newRow("conditions at the cap") << flatOr(maxFilterConditions) << 200;
        QTest::newRow("conditions past the cap") << flatOr(maxFilterConditions + 1) << 400;
        QTest::newRow("1500 flat conditions") << flatOr(1500) << 400;
        QTest::newRow("parameters at the cap") << flatParameters(maxFilterConditions) << 200;
        QTest::newRow("parameters past the cap") << flatParameters(maxFilterConditions + 1) << 400;
        QTest::newRow("trees and parameters together past the cap")
            << flatOr(maxFilterConditions / 2) + '&' + flatParameters(maxFilterConditions / 2 + 1) << 400;
        QTest::newRow("wide trees at the cap depth")
            << "or=(" + QByteArray("not.and(name.not.eq.x,").repeated(maxFilterDepth - 1) + "name.eq.a" +
                   QByteArray(")").repeated(maxFilterDepth)
            << 200;
    }
    void parserLimits()
    {
        QFETCH(QByteArray, query);
        QFETCH(int, status);
        WireBackend &b = *m_shared;
        const WireUser &u = m_sharedUser;
        for (const QByteArray method : {"GET", "DELETE"}) {
            const WireReply r = b.request(method, "/rest/v1/customers?" + query, {}, WireBackend::as(u));
            QVERIFY2(status == 400 ? r.status == 400 : r.status / 100 == 2, r.body.left(300).constData());
            if (status == 400) {
                QCOMPARE(r.object().value("code").toString(), QString("PGRST100"));
                QVERIFY(r.object().contains("details"));
            }
        }
        // The server keeps serving.
        QCOMPARE(b.request("GET", "/rest/v1/customers?select=id", {}, WireBackend::as(u)).status, 200);
    }

    void hostileHeaderValues_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("disposition"); // expected on a download; empty: the upload is refused
        const QByteArray injected = "Set-Cookie: session=stolen";
        QTest::newRow("download name with CRLF")
            << QByteArray("download") << QByteArray("a%0D%0A" + injected.toPercentEncoding() + "%0D%0A%0D%0Apwned")
            << QByteArray("attachment; filename=\"a__Set-Cookie: session=stolen____pwned\"; filename*=UTF-8''"
                          "a%0D%0ASet-Cookie%3A%20session%3Dstolen%0D%0A%0D%0Apwned");
        QTest::newRow("download name with LF") << QByteArray("download") << QByteArray("a%0Ab")
                                               << QByteArray("attachment; filename=\"a_b\"; filename*=UTF-8''a%0Ab");
        QTest::newRow("download name with NUL") << QByteArray("download") << QByteArray("a%00b")
                                                << QByteArray("attachment; filename=\"a_b\"; filename*=UTF-8''a%00b");
        QTest::newRow("download name with quotes")
            << QByteArray("download") << QByteArray("%22a%22%3B%20x%3D1")
            << QByteArray("attachment; filename=\"_a_; x=1\"; filename*=UTF-8''%22a%22%3B%20x%3D1");
        QTest::newRow("download name in UTF-8")
            << QByteArray("download") << QByteArray("R%C3%A9sum%C3%A9%201.pdf")
            << QByteArray("attachment; filename=\"R_sum_ 1.pdf\"; filename*=UTF-8''R%C3%A9sum%C3%A9%201.pdf");
        QTest::newRow("cacheControl with CRLF") << QByteArray("cacheControl") << "max-age=1\r\n" + injected
                                                << QByteArray();
        QTest::newRow("cacheControl with LF") << QByteArray("cacheControl") << "max-age=1\n" + injected << QByteArray();
        QTest::newRow("cacheControl with NUL") << QByteArray("cacheControl") << QByteArray("max-age=1\0x", 11)
                                               << QByteArray();
        QTest::newRow("cacheControl not a directive") << QByteArray("cacheControl") << QByteArray("max-age=1; x")
                                                      << QByteArray();
        QTest::newRow("content type with bare CR") << QByteArray("contentType") << "image/png\r" + injected
                                                   << QByteArray();
        QTest::newRow("content type with NUL") << QByteArray("contentType") << QByteArray("image/png\0", 10)
                                               << QByteArray();
        QTest::newRow("content type without a subtype") << QByteArray("contentType") << QByteArray("image")
                                                        << QByteArray();
    }
    void hostileHeaderValues()
    {
        QFETCH(QByteArray, field);
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, disposition);
        WireBackend &b = *m_shared;
        const quint16 port = b.backend.port();
        const QByteArray auth = "apikey: " + b.anonKey() + "\r\nAuthorization: Bearer " +
                                m_sharedUser.accessToken.toLatin1() + "\r\n";
        const QByteArray key = m_sharedUser.id.toLatin1() + '_' + QByteArray(QTest::currentDataTag()).toHex() + ".png";
        const QByteArray target = "/storage/v1/object/social-images/" + key;

        QByteArray contentType = "image/png";
        QByteArray body = "png-bytes";
        if (field == "contentType") {
            contentType = value;
        } else if (field == "cacheControl") {
            contentType = "multipart/form-data; boundary=B";
            body = "--B\r\nContent-Disposition: form-data; name=\"cacheControl\"\r\n\r\n" + value +
                   "\r\n--B\r\nContent-Disposition: form-data; name=\"\"; filename=\"a.png\"\r\n"
                   "Content-Type: image/png\r\n\r\npng-bytes\r\n--B--\r\n";
        }
        const RawReply up = rawRequest(port, "POST", target, auth + "Content-Type: " + contentType + "\r\n", body);
        QByteArray bad;
        QVERIFY2(wellFormedHead(up.head, &bad), bad.constData());
        if (disposition.isEmpty()) {
            // Refused by storage, or already by the HTTP head parser (a control
            // character in a request header).
            QCOMPARE(up.status, 400);
            QVERIFY(QJsonDocument::fromJson(up.body).isObject());
            return;
        }
        QCOMPARE(up.status, 200);
        const RawReply down =
            rawRequest(port, "GET", "/storage/v1/object/public/social-images/" + key + "?download=" + value, {});
        QCOMPARE(down.status, 200);
        QVERIFY2(wellFormedHead(down.head, &bad), bad.constData());
        QCOMPARE(down.body, QByteArray("png-bytes"));
        QVERIFY2(down.head.contains("\r\nContent-Disposition: " + disposition + "\r\n"), down.head.constData());
    }

    void storedHeaderValuesAreNeverSent()
    {
        // A value stored before uploads were checked still never reaches the wire.
        WireBackend b;
        const WireUser u = b.signUp("stored@example.com");
        const QByteArray key = u.id.toLatin1() + "_old.png";
        QCOMPARE(b.request("POST", "/storage/v1/object/social-images/" + key, "x",
                           WireBackend::as(u, {{"Content-Type", "image/png"}}))
                     .status,
                 200);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "poke");
            db.setDatabaseName(b.dir.path() + "/backend.sqlite3");
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec("UPDATE storage_objects SET cache_control = 'max-age=1' || char(13, 10) || "
                           "'Set-Cookie: a=b', content_type = 'image/png' || char(10) || 'X-Evil: 1'"));
        }
        QSqlDatabase::removeDatabase("poke");
        const RawReply down = rawRequest(b.backend.port(), "GET", "/storage/v1/object/public/social-images/" + key, {});
        QCOMPARE(down.status, 200);
        QByteArray bad;
        QVERIFY2(wellFormedHead(down.head, &bad), bad.constData());
        QVERIFY(!down.head.contains("X-Evil"));
    }

    void websocketLimits_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("closeCode");
        QTest::newRow("message at the limit") << "at limit" << 0;
        QTest::newRow("frame declared above the limit") << "big frame" << 1009;
        QTest::newRow("fragments adding up above the limit") << "fragments" << 1009;
        QTest::newRow("unmasked frame") << "unmasked" << 1002;
    }
    void websocketLimits()
    {
        QFETCH(QString, kind);
        QFETCH(int, closeCode);
        WireBackend &b = *m_shared;
        WireSocket bystander(b, "1.0.0");
        QVERIFY(bystander.isConnected());
        RawWebSocket ws(b);
        QVERIFY(ws.upgraded());
        const QByteArray heartbeat = R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"hb"})";
        constexpr qint64 limit = 1024 * 1024;
        if (kind == "at limit") {
            // A valid message padded with blanks to exactly the limit.
            ws.sendFrame(0x1, heartbeat + QByteArray(limit - heartbeat.size(), ' '));
            QVERIFY(ws.waitForText(R"("ref":"hb")"));
        } else if (kind == "big frame") {
            // Only the head of a 512 MB frame is sent: the server must not wait for the rest.
            ws.sendFrame(0x1, QByteArray(1024, ' '), true, true, 512ll * 1024 * 1024);
        } else if (kind == "fragments") {
            ws.sendFrame(0x1, QByteArray(limit / 2, ' '), false);
            ws.sendFrame(0x0, QByteArray(limit / 2, ' '), false);
            ws.sendFrame(0x0, QByteArray(1024, ' '), true);
        } else {
            ws.sendFrame(0x1, heartbeat, true, false);
        }
        QCOMPARE(ws.closeCode(closeCode ? 5000 : 300), closeCode);
        // Everyone else is still served.
        QVERIFY(bystander.quiet());
    }

    void framing_data()
    {
        QTest::addColumn<QByteArray>("lengthHeaders");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("bareLf");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        const QByteArray owner = ",\"user_id\":\"" + m_sharedUser.id.toLatin1() + "\"}";
        const QByteArray row = "{\"name\":\"x\"" + owner;
        const QByteArray cl = "Content-Length: " + QByteArray::number(row.size());
        QTest::newRow("one length") << cl << row << false << 201 << QString();
        QTest::newRow("the same length twice") << cl + "\r\n" + cl << row << false << 201 << QString();
        QTest::newRow("the same length in a list") << cl + ", " + QByteArray::number(row.size()) << row << false
                                                   << 201 << QString();
        QTest::newRow("differing lengths") << cl + "\r\nContent-Length: 4" << row << false << 400 << QString();
        QTest::newRow("differing lengths in a list") << cl + ", 4" << row << false << 400 << QString();
        QTest::newRow("signed length") << "Content-Length: +" + QByteArray::number(row.size()) << row << false << 400
                                       << QString();
        QTest::newRow("head ending in bare LF") << cl << row << true << 201 << QString();
        QTest::newRow("bare CR in a header") << cl + "\rX-Other: 1" << row << false << 400 << QString();
        const auto json = [&](const QByteArray &name) { return "{\"name\":\"" + name + "\"" + owner; };
        for (const QByteArray &name : {QByteArray("a\\ud800b"), QByteArray("\\udc00"), QByteArray("a\\ud800"),
                                       QByteArray("\\ud800\\u0041")}) {
            const QByteArray body = json(name);
            QTest::newRow(("lone surrogate " + name).constData())
                << "Content-Length: " + QByteArray::number(body.size()) << body << false << 400 << QString("PGRST102");
        }
        for (const QByteArray &name : {QByteArray("\\ud83d\\ude00"), QByteArray("\\\\ud800")}) {
            const QByteArray body = json(name);
            QTest::newRow(("well-formed " + name).constData())
                << "Content-Length: " + QByteArray::number(body.size()) << body << false << 201 << QString();
        }
    }
    void framing()
    {
        QFETCH(QByteArray, lengthHeaders);
        QFETCH(QByteArray, body);
        QFETCH(bool, bareLf);
        QFETCH(int, status);
        QFETCH(QString, code);
        WireBackend &b = *m_shared;
        QByteArray bytes = "POST /rest/v1/customers HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\napikey: " +
                           b.anonKey() + "\r\nAuthorization: Bearer " + m_sharedUser.accessToken.toLatin1() +
                           "\r\nContent-Type: application/json\r\n" + lengthHeaders + "\r\n\r\n";
        if (bareLf)
            bytes.replace("\r\n", "\n");
        const RawReply r = parseReply(exchange(b.backend.port(), bytes + body));
        QVERIFY2(r.status == status, r.head.constData());
        if (!code.isEmpty())
            QCOMPARE(QJsonDocument::fromJson(r.body).object().value("code").toString(), code);
        QCOMPARE(b.request("GET", "/rest/v1/customers?select=id&limit=1", {}, WireBackend::as(m_sharedUser)).status,
                 200);
    }

    // RFC 9112 sections 3.2 and 5: one Host in HTTP/1.1, header names that
    // are tokens, a target in origin or absolute form; methods are
    // case-sensitive (one in lower case is malformed), and a method the
    // server has no use for is 405.
    void headStrictness_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<int>("status");
        const QByteArray line = "GET /nothing HTTP/1.1\r\n";
        QTest::newRow("one host") << line + "Host: x\r\n" << 404;
        QTest::newRow("no host") << line << 400;
        QTest::newRow("two hosts") << line + "Host: x\r\nHost: y\r\n" << 400;
        QTest::newRow("HTTP/1.0 without a host") << QByteArray("GET /nothing HTTP/1.0\r\n") << 404;
        QTest::newRow("space before the colon") << line + "Host: x\r\nX-Name : 1\r\n" << 400;
        QTest::newRow("space in a name") << line + "Host: x\r\nX Name: 1\r\n" << 400;
        QTest::newRow("a folded line") << line + "Host: x\r\nX-Name: 1\r\n  more\r\n" << 400;
        QTest::newRow("a bracket in a name") << line + "Host: x\r\nX(Name): 1\r\n" << 400;
        QTest::newRow("non-ASCII in a name") << line + "Host: x\r\nX-N\xc3\xa4me: 1\r\n" << 400;
        QTest::newRow("an empty name") << line + "Host: x\r\n: 1\r\n" << 400;
        QTest::newRow("punctuation a token allows") << line + "Host: x\r\nX-a!#$%&'*+.^_`|~: 1\r\n" << 404;
        QTest::newRow("unknown method") << QByteArray("BREW /nothing HTTP/1.1\r\nHost: x\r\n") << 405;
        QTest::newRow("TRACE") << QByteArray("TRACE /nothing HTTP/1.1\r\nHost: x\r\n") << 405;
        QTest::newRow("method not a token") << QByteArray("G(T /nothing HTTP/1.1\r\nHost: x\r\n") << 400;
        QTest::newRow("method in lower case") << QByteArray("get /nothing HTTP/1.1\r\nHost: x\r\n") << 400;
        QTest::newRow("method in mixed case") << QByteArray("Delete /nothing HTTP/1.1\r\nHost: x\r\n") << 400;
        const QByteArray read = "/rest/v1/customers?select=id&limit=1 HTTP/1.1\r\nHost: x\r\napikey: {key}\r\n";
        QTest::newRow("origin form") << "GET " + read << 200;
        QTest::newRow("absolute form") << "GET http://127.0.0.1:1" + read << 200;
        QTest::newRow("absolute form, scheme in capitals") << "GET HTTP://x" + read << 200;
        QTest::newRow("absolute form without a path") << QByteArray("GET http://x HTTP/1.1\r\nHost: x\r\n") << 404;
        QTest::newRow("absolute form, another scheme") << "GET ftp://x" + read << 400;
    }
    void headStrictness()
    {
        QFETCH(QByteArray, head);
        QFETCH(int, status);
        WireBackend &b = *m_shared;
        const RawReply r =
            parseReply(exchange(b.backend.port(), head.replace("{key}", b.anonKey()) + "Connection: close\r\n\r\n"));
        QVERIFY2(r.status == status, r.head.constData());
        if (status == 405)
            QVERIFY(r.head.contains("\r\nAllow: GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS"));
        QCOMPARE(b.request("GET", "/rest/v1/customers?select=id&limit=1", {}, WireBackend::as(m_sharedUser)).status,
                 200);
    }

    // A body trickled in holds its connection only so long: the stall time
    // for each byte (the first too), a floor on the average rate after it,
    // and the whole request's own time, longer for an upload.
    void trickledBodiesAreCutOff_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<int>("chunk");     // bytes per step
        QTest::addColumn<int>("stepMs");    // clock time per step
        QTest::addColumn<int>("earliestMs"); // the 408 comes no earlier...
        QTest::addColumn<int>("latestMs");   // ...and no later
        const QByteArray rest = "/rest/v1/customers";
        const QByteArray upload = "/storage/v1/object/avatars/slow.png";
        QTest::newRow("no byte at all") << rest << 0 << 1000 << 10'000 << 11'000;
        QTest::newRow("a byte a second") << rest << 1 << 1000 << 10'000 << 11'000;
        QTest::newRow("at the floor rate, past the request time") << rest << 2048 << 1000 << 30'000 << 31'000;
        QTest::newRow("an upload at the floor rate, past its time") << upload << 2048 << 1000 << 120'000 << 121'000;
    }
    void trickledBodiesAreCutOff()
    {
        QFETCH(QByteArray, target);
        QFETCH(int, chunk);
        QFETCH(int, stepMs);
        QFETCH(int, earliestMs);
        QFETCH(int, latestMs);
        ManualClock clock;
        WireBackend b(&clock); // the limits as shipped
        const WireUser u = b.signUp("slow@example.com");
        OpenConnection c(b.backend.port());
        c.send("POST " + target + " HTTP/1.1\r\nHost: x\r\napikey: " + b.anonKey() + "\r\nAuthorization: Bearer " +
               u.accessToken.toLatin1() + "\r\nContent-Length: 1000000\r\n\r\n");
        int elapsed = 0;
        while (!c.closed() && elapsed <= latestMs) {
            if (chunk > 0)
                c.send(QByteArray(chunk, 'a'));
            else
                QTest::qWait(2);
            clock.advance(std::chrono::milliseconds(stepMs));
            elapsed += stepMs;
            if (elapsed < earliestMs) {
                QTest::qWait(2);
                QVERIFY2(c.got.isEmpty(), qPrintable(QString::number(elapsed)));
            } else {
                c.waitClosed(elapsed >= latestMs ? 5000 : 50);
            }
        }
        QVERIFY2(c.closed(), qPrintable(QString::number(elapsed)));
        QCOMPARE(c.status(), 408);
    }

    // At the cap, a connection kept open between requests makes way for a
    // new client; busy ones do not.
    void atTheCapTheIdlestConnectionGoes()
    {
        localbackend::ConnectionLimits limits;
        limits.maxConnections = 3;
        LimitedBackend b(limits);
        std::vector<std::unique_ptr<OpenConnection>> kept;
        for (int i = 0; i < 3; ++i) {
            kept.push_back(std::make_unique<OpenConnection>(b.backend.port()));
            kept.back()->socket.write("GET /nothing HTTP/1.1\r\nHost: x\r\n\r\n");
            QVERIFY(QTest::qWaitFor([&] { return kept.back()->status() == 404; }, 5000));
            QTest::qWait(20); // idle for different times
        }
        // The youngest idle one sends a head that never ends: busy now.
        kept[2]->socket.write("GET /nothing HTTP/1.1\r\n");
        QTest::qWait(50);
        const RawReply served = parseReply(exchange(b.backend.port(), "GET /nothing HTTP/1.1\r\nHost: x\r\n"
                                                                      "Connection: close\r\n\r\n"));
        QCOMPARE(served.status, 404);
        QVERIFY(kept[0]->waitClosed());
        QVERIFY(!kept[1]->closed() && !kept[2]->closed());
        QTest::qWait(50);
        // Full again with a busy one: kept[1], the only idle one, goes next.
        OpenConnection first(b.backend.port());
        first.socket.write("GET /nothing HTTP/1.1\r\n");
        QTest::qWait(50);
        QCOMPARE(parseReply(exchange(b.backend.port(), "GET /nothing HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"))
                     .status,
                 404);
        QVERIFY(kept[1]->waitClosed());
        QTest::qWait(50);
        // With only busy ones left, a new client is refused.
        OpenConnection second(b.backend.port());
        second.socket.write("GET /nothing HTTP/1.1\r\n");
        QTest::qWait(50);
        OpenConnection refused(b.backend.port());
        QVERIFY(refused.waitClosed());
        QCOMPARE(refused.status(), 503);
        QVERIFY(!first.closed() && !second.closed());
        QVERIFY(!kept[2]->closed());
    }

    void slowClientsAreAnswered408_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<int>("advanceMs");
        QTest::addColumn<int>("status"); // 0: still open, waiting
        const QByteArray head = "POST /rest/v1/customers HTTP/1.1\r\nHost: x\r\napikey: {key}\r\n"
                                "Content-Length: 10\r\n\r\n";
        QTest::newRow("half a head, before the head time") << QByteArray("GET /rest/v1/ HTTP/1.1\r\nHo") << 900 << 0;
        QTest::newRow("half a head, past the head time") << QByteArray("GET /rest/v1/ HTTP/1.1\r\nHo") << 1001 << 408;
        QTest::newRow("half a body, before the stall time") << head + "abc" << 1900 << 0;
        QTest::newRow("half a body, past the stall time") << head + "abc" << 2001 << 408;
    }
    void slowClientsAreAnswered408()
    {
        QFETCH(QByteArray, sent);
        QFETCH(int, advanceMs);
        QFETCH(int, status);
        localbackend::ConnectionLimits limits;
        limits.headTimeout = std::chrono::seconds(1);
        limits.bodyStallTimeout = std::chrono::seconds(2);
        LimitedBackend b(limits);
        OpenConnection c(b.backend.port());
        c.socket.write(sent.replace("{key}", b.backend.anonKey().toLatin1()));
        QTest::qWait(50); // the server reads what was sent
        b.clock.advance(std::chrono::milliseconds(advanceMs));
        if (status == 0) {
            QTest::qWait(100);
            QVERIFY(!c.closed());
            QVERIFY(c.got.isEmpty());
            return;
        }
        QVERIFY(c.waitClosed());
        QCOMPARE(c.status(), status);
    }

    void bodyProgressKeepsARequestAlive()
    {
        localbackend::ConnectionLimits limits;
        limits.bodyStallTimeout = std::chrono::seconds(2);
        // Here only the stall time is looked at.
        limits.minBodyBytesPerSecond = 0;
        limits.requestTimeout = std::chrono::hours(1);
        LimitedBackend b(limits);
        OpenConnection c(b.backend.port());
        const QByteArray body = R"({"email":"slow@example.com","password":"secret123"})";
        c.send("POST /auth/v1/signup HTTP/1.1\r\nHost: x\r\napikey: " + b.backend.anonKey().toLatin1() +
               "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
               "\r\n\r\n");
        // One byte every 1.5 s on the clock: slow, but never stalled for 2 s.
        for (const char ch : body) {
            c.send(QByteArray(1, ch));
            b.clock.advance(std::chrono::milliseconds(1500));
        }
        // The sign-up hashes its password: slow on a loaded machine.
        QVERIFY(QTest::qWaitFor([&] { return c.got.contains("\r\n\r\n"); }, 30000));
        QCOMPARE(c.status(), 200);
    }

    void connectionCapAnswers503()
    {
        localbackend::ConnectionLimits limits;
        limits.maxConnections = 5;
        limits.headTimeout = std::chrono::seconds(1);
        LimitedBackend b(limits);
        std::vector<std::unique_ptr<OpenConnection>> open;
        for (int i = 0; i < 5; ++i) {
            open.push_back(std::make_unique<OpenConnection>(b.backend.port()));
            open.back()->socket.write("GET / HTTP/1.1\r\n"); // a head that never ends
        }
        OpenConnection refused(b.backend.port());
        QVERIFY(refused.waitClosed());
        QCOMPARE(refused.status(), 503);
        // Once the trickling heads time out, new clients are served again.
        b.clock.advance(std::chrono::milliseconds(1001));
        for (const auto &c : open) {
            QVERIFY(c->waitClosed());
            QCOMPARE(c->status(), 408);
        }
        QTest::qWait(50);
        const RawReply served = parseReply(exchange(b.backend.port(), "GET /nothing HTTP/1.1\r\nHost: x\r\n"
                                                                      "Connection: close\r\n\r\n"));
        QCOMPARE(served.status, 404);
    }

    void idleConnectionsAreClosed()
    {
        // Idle times run on steady time: short ones here.
        localbackend::ConnectionLimits limits;
        limits.keepAliveIdle = std::chrono::milliseconds(200);
        limits.webSocketIdle = std::chrono::milliseconds(300);
        LimitedBackend b(limits);
        OpenConnection kept(b.backend.port());
        kept.socket.write("GET /nothing HTTP/1.1\r\nHost: x\r\n\r\n");
        QVERIFY(QTest::qWaitFor([&] { return kept.status() == 404; }, 5000));
        QVERIFY(kept.waitClosed());
        // A connection that never sends a byte is closed the same way, without
        // an answer (the head time starts at the first byte).
        OpenConnection mute(b.backend.port());
        b.clock.advance(std::chrono::hours(1));
        QVERIFY(mute.waitClosed());
        QVERIFY(mute.got.isEmpty());

        QWebSocket silent;
        bool closed = false;
        QObject::connect(&silent, &QWebSocket::disconnected, [&] { closed = true; });
        silent.open(QUrl("ws://127.0.0.1:" + QString::number(b.backend.port()) +
                         "/realtime/v1/websocket?vsn=1.0.0&apikey=" + b.backend.anonKey()));
        QVERIFY(QTest::qWaitFor([&] { return silent.state() == QAbstractSocket::ConnectedState; }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return closed; }, 5000));
        QCOMPARE(silent.closeCode(), QWebSocketProtocol::CloseCodeGoingAway);
    }

    // A subscriber that stops reading is sent a close (1008) once more than
    // the limit waits unsent for it, and nothing after; one that does not
    // read even that is dropped with all it holds. Another subscriber gets
    // every change throughout.
    void subscriberThatDoesNotReadIsClosed_data()
    {
        QTest::addColumn<bool>("burst"); // past the limit at any moment, or for the drain time
        QTest::addColumn<bool>("readsAgain");
        QTest::newRow("past the burst limit, reads again later") << true << true;
        QTest::newRow("past the limit for the drain time, reads again later") << false << true;
        QTest::newRow("past the limit for the drain time, never reads again") << false << false;
    }
    void subscriberThatDoesNotReadIsClosed()
    {
        QFETCH(bool, burst);
        QFETCH(bool, readsAgain);
        localbackend::ConnectionLimits limits;
        limits.webSocketMaxUnsent = 256 * 1024;
        limits.webSocketMaxBurst = burst ? 1024 * 1024 : qint64(1) << 40;
        // A drain time of none: the first turn of the event loop after the
        // limit was passed finds the subscriber still over it.
        limits.webSocketDrainTime = burst ? std::chrono::milliseconds(std::chrono::hours(1)) : std::chrono::milliseconds(0);
        limits.webSocketCloseGrace = readsAgain ? std::chrono::milliseconds(std::chrono::hours(1))
                                                : std::chrono::milliseconds(100);
        WireBackend b(nullptr, limits);
        const WireUser u = b.signUp("ann@example.com");
        RawWebSocket stalled(b, 64 * 1024);
        QVERIFY(stalled.upgraded());
        QVERIFY(stalled.join("realtime:slow", "customers", u.accessToken));
        WireSocket reader(b, "1.0.0");
        const QJsonObject joined = reader.join(
            "realtime:fast", {QJsonObject{{"event", "*"}, {"schema", "public"}, {"table", "customers"}}},
            u.accessToken, "1");
        QCOMPARE(joined.value("payload").toObject().value("status").toString(), QString("ok"));
        const int open = b.backend.webSocketCount();
        stalled.stopReading();
        // Far more than the kernel's buffers on both sides and the limit.
        const int rows = 16;
        for (int i = 0; i < rows; ++i) {
            QVERIFY(!b.insert(u, "customers", {{"user_id", u.id}, {"name", QString::number(i)},
                                               {"notes", QString(1 << 20, 'n')}})
                         .isEmpty());
            QCOMPARE(reader.nextEvent("postgres_changes").value("event").toString(), QString("postgres_changes"));
        }
        if (readsAgain) {
            stalled.resumeReading();
            QCOMPARE(stalled.closeCode(), int(QWebSocketProtocol::CloseCodePolicyViolated));
            QVERIFY2(stalled.count("\"postgres_changes\",\"payload\"") < rows,
                     "every change was kept for the subscriber that did not read");
        } else {
            QVERIFY(QTest::qWaitFor([&] { return b.backend.webSocketCount() == open - 1; }, 10000));
        }
        QCOMPARE(b.request("GET", "/rest/v1/customers?select=id&limit=1", {}, WireBackend::as(u)).status, 200);
    }

    // Websockets take at most half of the connection cap: the handshake
    // beyond is refused as the hosted service refuses it, and HTTP clients
    // are served while they stay. A socket that joins nothing is closed after
    // the join time (on the backend's clock), counted again from its last
    // leave; one with a channel stays.
    void webSocketsTakeAtMostHalfTheCap()
    {
        localbackend::ConnectionLimits limits;
        limits.maxConnections = 6;
        ManualClock clock;
        WireBackend b(&clock, limits);
        const WireUser u = b.signUp("ann@example.com");
        std::vector<std::unique_ptr<WireSocket>> sockets;
        for (int i = 0; i < 3; ++i) {
            sockets.push_back(std::make_unique<WireSocket>(b, "1.0.0"));
            QVERIFY(sockets.back()->isConnected());
        }
        const RawReply refused =
            rawRequest(b.backend.port(), "GET", "/realtime/v1/websocket?vsn=1.0.0&apikey=" + b.anonKey(),
                       "Upgrade: websocket\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                       "Sec-WebSocket-Version: 13\r\n");
        QCOMPARE(refused.status, 429);
        QCOMPARE(refused.body, QByteArray(R"({"error":"Too many connected users"})"));
        QCOMPARE(b.request("GET", "/rest/v1/customers?select=id", {}, WireBackend::as(u)).status, 200);

        const QJsonArray changes{QJsonObject{{"event", "*"}, {"schema", "public"}, {"table", "customers"}}};
        QCOMPARE(sockets[0]->join("realtime:a", changes, u.accessToken, "1").value("payload").toObject()
                     .value("status").toString(),
                 QString("ok"));
        QCOMPARE(sockets[1]->join("realtime:b", changes, u.accessToken, "1").value("payload").toObject()
                     .value("status").toString(),
                 QString("ok"));
        for (int i : {0, 1})
            QVERIFY(!sockets[i]->nextEvent("system").isEmpty());
        sockets[1]->send("realtime:b", "phx_leave", {}, "2", "1");
        QVERIFY(!sockets[1]->nextEvent("phx_close").isEmpty());
        clock.advance(limits.webSocketJoinTimeout - std::chrono::milliseconds(1));
        QVERIFY(sockets[2]->quiet());
        clock.advance(std::chrono::milliseconds(1));
        for (int i : {1, 2}) {
            QVERIFY(QTest::qWaitFor([&] { return !sockets[i]->isConnected(); }, 5000));
            QCOMPARE(sockets[i]->socket().closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
        }
        QVERIFY(sockets[0]->quiet());
        WireSocket again(b, "1.0.0");
        QVERIFY(again.isConnected());
    }

    // The key, and for an upload the token, is checked from the head: the
    // refusal comes while not one byte of the declared body has been sent.
    void refusedFromTheHeadBeforeTheBody_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        const QByteArray upload = "/storage/v1/object/social-images/u/big.png";
        QTest::newRow("no key, upload")
            << upload << QByteArray() << 401
            << QByteArray(R"({"message":"No API key found in request","hint":"No `apikey` request header or url param was found."})");
        QTest::newRow("no key, insert") << QByteArray("/rest/v1/customers") << QByteArray() << 401
                                        << QByteArray(R"({"message":"No API key found in request","hint":"No `apikey` request header or url param was found."})");
        QTest::newRow("unknown key") << upload << QByteArray("apikey: nope\r\n") << 401
                                     << QByteArray(R"({"message":"Invalid API key","hint":"Double check your Supabase `anon` or `service_role` API key."})");
        QTest::newRow("upload, forged token")
            << upload << QByteArray("apikey: {key}\r\nAuthorization: Bearer a.b.c\r\n") << 400
            << QByteArray(R"({"code":"InvalidJWT","error":"Unauthorized","message":"invalid signature","statusCode":"403"})");
        QTest::newRow("upload, no user") << upload << QByteArray("apikey: {key}\r\n") << 400
                                         << QByteArray(R"({"code":"AccessDenied","error":"Unauthorized","message":"new row violates row-level security policy","statusCode":"403"})");
        QTest::newRow("unknown route") << QByteArray("/nothing") << QByteArray() << 404
                                       << QByteArray(R"({"message":"no Route matched with those values"})");
    }
    void refusedFromTheHeadBeforeTheBody()
    {
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, headers);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        OpenConnection c(m_shared->backend.port());
        c.send("POST " + target + " HTTP/1.1\r\nHost: x\r\n" + headers.replace("{key}", m_shared->anonKey()) +
               "Content-Type: image/png\r\nContent-Length: 49000000\r\n\r\n");
        QVERIFY(QTest::qWaitFor([&] { return c.got.contains("\r\n\r\n"); }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return parseReply(c.got).body.size() >= body.size(); }, 5000));
        QCOMPARE(c.status(), status);
        QCOMPARE(parseReply(c.got).body, body);
        QVERIFY(parseReply(c.got).head.contains("Connection: close"));
        // The body that follows is dropped, and the connection ends with it.
        for (int i = 0; i < 49; ++i)
            c.socket.write(QByteArray(1000000, 'x'));
        QVERIFY(c.waitClosed(20000));
    }

    // Bodies that arrive slowly take no more memory together than the budget
    // for bodies in memory; the rest are received into files. Another
    // client is served meanwhile, and every body, once whole, is handled.
    void bodiesInFlightStayWithinTheBudget()
    {
        localbackend::ConnectionLimits limits;
        limits.bodyMemoryBudget = 1024 * 1024;
        WireBackend b(nullptr, limits);
        const WireUser u = b.signUp("ann@example.com");
        std::vector<std::unique_ptr<OpenConnection>> slow;
        std::vector<QByteArray> bodies;
        for (int i = 0; i < 4; ++i) {
            bodies.push_back(json(QJsonObject{{"user_id", u.id}, {"name", QString::number(i)},
                                              {"notes", QString(600 * 1024, 'n')}}));
            slow.push_back(std::make_unique<OpenConnection>(b.backend.port()));
            slow.back()->send("POST /rest/v1/customers HTTP/1.1\r\nHost: x\r\napikey: " + b.anonKey() +
                              "\r\nAuthorization: Bearer " + u.accessToken.toLatin1() +
                              "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                              QByteArray::number(bodies.back().size()) + "\r\n\r\n" + bodies.back().left(1000));
        }
        // An upload always arrives into a file of the data folder.
        const QByteArray image(2 * 1024 * 1024, 'i');
        OpenConnection upload(b.backend.port());
        upload.send("POST /storage/v1/object/social-images/" + u.id.toLatin1() + "/a.png HTTP/1.1\r\nHost: x\r\n"
                    "apikey: " + b.anonKey() + "\r\nAuthorization: Bearer " + u.accessToken.toLatin1() +
                    "\r\nContent-Type: image/png\r\nConnection: close\r\nContent-Length: " +
                    QByteArray::number(image.size()) + "\r\n\r\n" + image.left(1000));
        QVERIFY(QTest::qWaitFor([&] { return receivingFiles(b.dir.path()) == 4; }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return b.backend.bodyMemoryInUse() > 0; }, 5000));
        QCOMPARE(b.request("GET", "/rest/v1/customers?select=id", {}, WireBackend::as(u)).status, 200);
        QVERIFY2(b.backend.bodyMemoryInUse() <= limits.bodyMemoryBudget,
                 qPrintable(QString::number(b.backend.bodyMemoryInUse())));
        for (size_t i = 0; i < slow.size(); ++i)
            slow[i]->send(bodies[i].mid(1000));
        upload.send(image.mid(1000));
        QVERIFY(upload.waitClosed(20000));
        QCOMPARE(upload.status(), 200);
        QCOMPARE(b.request("GET", "/storage/v1/object/social-images/" + u.id.toLatin1() + "/a.png", {},
                           WireBackend::as(u))
                     .body,
                 image);
        QCOMPARE(receivingFiles(b.dir.path()), 0);
        for (const auto &c : slow) {
            QVERIFY(c->waitClosed(20000));
            QCOMPARE(c->status(), 201);
        }
        QCOMPARE(b.backend.bodyMemoryInUse(), 0);
        QCOMPARE(b.request("GET", "/rest/v1/customers?select=id", {}, WireBackend::as(u)).array().size(), 4);
    }

    // Out of descriptors, the server pauses accepting instead of trying again
    // at once (which spun a core), and serves the waiting client once a
    // descriptor is free again.
    void acceptPausesWithoutDescriptors()
    {
        localbackend::ConnectionLimits limits;
        limits.acceptPause = std::chrono::milliseconds(200);
        WireBackend b(nullptr, limits);
        // Sockets of earlier tests still waiting to be deleted would free
        // descriptors in the middle of this one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // The kernel completes a loopback connection in the listen backlog;
        // the server, on this thread, gets no turn to accept it before the
        // descriptor table is full.
        const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QVERIFY(client >= 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(b.backend.port());
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QCOMPARE(::connect(client, reinterpret_cast<const sockaddr *>(&to), sizeof to), 0);
        const QByteArray request = "GET /nothing HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
        QCOMPARE(::send(client, request.constData(), size_t(request.size()), 0), ssize_t(request.size()));

        // Under the sanitizers the first check of an object's dynamic type
        // probes memory through a pipe, which needs two descriptors; with none
        // left the probe fails and reads as a type error. Made once here, the
        // checks of the server's log line and pause find their answers cached.
        {
            QString sink;
            QDebug(&sink).noquote() << QStringLiteral("warm");
            QTimer timer;
            timer.start(limits.acceptPause);
            timer.stop();
            QSocketNotifier notifier(client, QSocketNotifier::Read);
            notifier.setEnabled(false);
        }

        // Fill every free descriptor rather than count them: a descriptor some
        // other thread opens or closes meanwhile cannot leave room to accept.
        rlimit before{};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &before), 0);
        rlimit tight = before;
        tight.rlim_cur = rlim_t(QDir("/proc/self/fd").entryList(QDir::Files | QDir::System).size() + 16);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &tight), 0);
        std::vector<int> fillers;
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            fillers.push_back(fd);
        const int fillError = errno;
        const bool failed = QTest::qWaitFor([&] { return b.backend.acceptFailures() > 0; }, 5000);
        QTest::qWait(500);
        const int failures = b.backend.acceptFailures();
        for (const int fd : fillers)
            ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &before);
        QCOMPARE(fillError, EMFILE);
        QVERIFY(failed);
        // A few with a pause of 200 ms; tried again at once, it would be thousands.
        QVERIFY2(failures < 20, qPrintable(QString::number(failures)));

        // Once descriptors are free again the waiting connection is served.
        OpenConnection c(OpenConnection::Adopt{client});
        QVERIFY(c.waitClosed(10000));
        QCOMPARE(c.status(), 404);
    }

    void wrongPasswordBurstLeavesOthersServed()
    {
        WireBackend b;
        const QStringList targets{"t1@example.com", "t2@example.com", "t3@example.com", "t4@example.com"};
        for (const QString &email : targets)
            b.signUp(email);
        const WireUser other = b.signUp("other@example.com");
        const int perTarget = localbackend::maxSignInFailuresPerEmail;

        // Every wrong password of the burst is in flight at once.
        std::vector<std::unique_ptr<OpenConnection>> burst;
        for (const QString &email : targets) {
            for (int i = 0; i < perTarget; ++i) {
                const QByteArray body =
                    QJsonDocument(QJsonObject{{"email", email}, {"password", "wrong-" + QString::number(i)}})
                        .toJson(QJsonDocument::Compact);
                burst.push_back(std::make_unique<OpenConnection>(b.backend.port()));
                burst.back()->socket.write("POST /auth/v1/token?grant_type=password HTTP/1.1\r\nHost: x\r\n"
                                           "Connection: close\r\napikey: " + b.anonKey() +
                                           "\r\nContent-Type: application/json\r\nContent-Length: " +
                                           QByteArray::number(body.size()) + "\r\n\r\n" + body);
            }
        }
        auto answered = [&] {
            return int(std::count_if(burst.begin(), burst.end(), [](const auto &c) { return c->closed(); }));
        };
        // Another client is served while the passwords are still being checked.
        QCOMPARE(b.request("GET", "/rest/v1/customers?select=id", {}, WireBackend::as(other)).status, 200);
        QVERIFY2(answered() < int(burst.size()), "the other client waited for every password check");
        QVERIFY(QTest::qWaitFor([&] { return answered() == int(burst.size()); }, 60000));
        for (const auto &c : burst) {
            QCOMPARE(c->status(), 400);
            QVERIFY(c->got.contains("invalid_credentials"));
        }

        // The attacked addresses are now refused without a check, even with the
        // right password; everyone else signs in.
        const QByteArray signIn = "/auth/v1/token?grant_type=password";
        WireReply r = b.request("POST", signIn,
                                QJsonDocument(QJsonObject{{"email", targets[0]}, {"password", "secret123"}}).toJson());
        QCOMPARE(r.status, 429);
        QCOMPARE(r.object().value("error_code").toString(), QString("over_request_rate_limit"));
        r = b.request("POST", signIn,
                      QJsonDocument(QJsonObject{{"email", other.email}, {"password", other.password}}).toJson());
        QCOMPARE(r.status, 200);
        // An unknown address gets the answer of a wrong password.
        r = b.request("POST", signIn,
                      QJsonDocument(QJsonObject{{"email", "nobody@example.com"}, {"password", "secret123"}}).toJson());
        QCOMPARE(r.status, 400);
        QVERIFY(r.body.contains("invalid_credentials"));
    }

    void passwordHashingLeavesOthersServed_data()
    {
        QTest::addColumn<bool>("signUps");
        QTest::newRow("sign-ups") << true;
        QTest::newRow("password changes") << false;
    }
    void passwordHashingLeavesOthersServed()
    {
        QFETCH(bool, signUps);
        WireBackend b;
        const WireUser other = b.signUp("other@example.com");
        // About forty hashes in all, as in the sign-in burst: a change hashes three times.
        const int count = signUps ? 40 : 14;
        QList<WireUser> users;
        for (int i = 0; i < count; ++i) {
            const QString email = QStringLiteral("u%1@example.com").arg(i);
            users << (signUps ? WireUser{{}, email, "new-secret-1", {}, {}} : b.signUp(email));
        }

        // Every request of the burst is in flight at once; the first user's
        // is sent twice, so two of them race for the same account.
        std::vector<std::unique_ptr<OpenConnection>> burst;
        for (int i = 0; i <= count; ++i) {
            const WireUser &user = users[i == count ? 0 : i];
            QByteArray request;
            if (signUps) {
                const QByteArray body = QJsonDocument(QJsonObject{{"email", user.email}, {"password", user.password}})
                                            .toJson(QJsonDocument::Compact);
                request = "POST /auth/v1/signup HTTP/1.1\r\nContent-Length: " + QByteArray::number(body.size()) +
                    "\r\n\r\n" + body;
            } else {
                const QString password = QStringLiteral("new-secret-%1").arg(i == count ? 2 : 1);
                const QByteArray body =
                    QJsonDocument(QJsonObject{{"password", password}, {"current_password", user.password}})
                        .toJson(QJsonDocument::Compact);
                request = "PUT /auth/v1/user HTTP/1.1\r\nAuthorization: Bearer " + user.accessToken.toLatin1() +
                    "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
            }
            const qsizetype line = request.indexOf("\r\n") + 2;
            request.insert(line, "Host: x\r\nConnection: close\r\napikey: " + b.anonKey() +
                                     "\r\nContent-Type: application/json\r\n");
            burst.push_back(std::make_unique<OpenConnection>(b.backend.port()));
            burst.back()->socket.write(request);
        }
        auto answered = [&] {
            return int(std::count_if(burst.begin(), burst.end(), [](const auto &c) { return c->closed(); }));
        };
        QCOMPARE(b.request("GET", "/rest/v1/customers?select=id", {}, WireBackend::as(other)).status, 200);
        QVERIFY2(answered() < int(burst.size()), "the other client waited for every password hash");
        QVERIFY(QTest::qWaitFor([&] { return answered() == int(burst.size()); }, 60000));

        for (int i = 1; i < count; ++i)
            QCOMPARE(burst[i]->status(), 200);
        // Of the two racing for the first account, one wins; the other finds
        // the address taken or the current password changed.
        const QList<int> racing{burst.front()->status(), burst.back()->status()};
        QCOMPARE(racing.count(200), 1);
        const QByteArray &loser = racing.first() == 200 ? burst.back()->got : burst.front()->got;
        QVERIFY2(loser.contains(signUps ? "user_already_exists" : "current_password_mismatch"), loser.constData());
        const QByteArray winning = racing.first() == 200 ? "new-secret-1" : "new-secret-2";

        // The stored hashes are the new passwords' (the racing account's and another).
        for (int i = 0; i < 2; ++i) {
            const QString password = i == 0 && !signUps ? QString::fromLatin1(winning) : QStringLiteral("new-secret-1");
            const WireReply r =
                b.request("POST", "/auth/v1/token?grant_type=password",
                          QJsonDocument(QJsonObject{{"email", users[i].email}, {"password", password}}).toJson());
            QVERIFY2(r.status == 200, qPrintable(users[i].email + ": " + r.body));
        }
    }

    // A request whose filter works on every row for long (a LIKE whose
    // pieces compare thousands of characters at each place of a megabyte)
    // leaves the event loop after its slice and stops at the statement
    // deadline with 57014, having changed nothing; another user's read is
    // served while it runs, and another user's write is stored after it.
    void slowFilterStopsAtTheDeadline_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("read") << QByteArray("GET") << QByteArray();
        QTest::newRow("update") << QByteArray("PATCH") << QByteArray("{\"name\":\"changed\"}");
        QTest::newRow("delete") << QByteArray("DELETE") << QByteArray();
    }
    void slowFilterStopsAtTheDeadline()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, body);
        WireBackend b;
        b.backend.setStatementTimeout(std::chrono::seconds(4));
        const WireUser slow = b.signUp("slow@example.com");
        const WireUser other = b.signUp("other@example.com");
        const QJsonObject stored =
            b.insert(slow, "customers", {{"user_id", slow.id}, {"name", "long"}, {"notes", QString(1 << 20, 'a')}});
        QVERIFY(!stored.isEmpty());
        QVERIFY(!b.insert(other, "customers", {{"user_id", other.id}, {"name", "mine"}}).isEmpty());

        const QByteArray pattern = '*' + QByteArray("a_").repeated(2500) + "b*";
        const int offTheLoop = b.backend.longRequestCount();
        QNetworkReply *request = b.start(method, "/rest/v1/customers?select=id&notes=like." + pattern, slow, body);
        QVERIFY(QTest::qWaitFor([&] { return b.backend.longRequestCount() == offTheLoop + 1; }, 10000));
        const WireReply mine = b.request("GET", "/rest/v1/customers?select=name", {}, WireBackend::as(other));
        QCOMPARE(mine.status, 200);
        QCOMPARE(mine.body, QByteArray("[{\"name\":\"mine\"}]"));
        QVERIFY2(!request->isFinished(), "the other read waited for the slow request");
        QNetworkReply *write = b.startPost(
            "/rest/v1/customers", json(QJsonObject{{"user_id", other.id}, {"name", "second"}}), other);

        QVERIFY(QTest::qWaitFor([&] { return request->isFinished() && write->isFinished(); }, 30000));
        QCOMPARE(request->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 500);
        const QJsonObject error = QJsonDocument::fromJson(request->readAll()).object();
        QCOMPARE(error.value("code").toString(), QString("57014"));
        QCOMPARE(error.value("message").toString(), QString("canceling statement due to statement timeout"));
        QCOMPARE(write->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
        const WireReply left = b.request("GET", "/rest/v1/customers?select=name", {}, WireBackend::as(slow));
        QCOMPARE(left.body, QByteArray("[{\"name\":\"long\"}]"));
        request->deleteLater();
        write->deleteLater();
    }

    void deletedAccountWritesNothing()
    {
        WireBackend b;
        const WireUser gone = b.signUp("gone@example.com");
        const WireUser stays = b.signUp("stays@example.com");
        const QJsonObject customer{{"name", "Ann"}, {"user_id", gone.id}};
        QVERIFY(!b.insert(gone, "customers", customer).isEmpty());
        QCOMPARE(b.request("POST", "/functions/v1/delete_account", "{}", WireBackend::as(gone)).status, 200);

        // The token is still valid until it expires, but writes nothing more.
        WireReply r = b.request("POST", "/rest/v1/customers", QJsonDocument(customer).toJson(), WireBackend::as(gone));
        QCOMPARE(r.status, 409);
        QCOMPARE(r.object().value("code").toString(), QString("23503"));
        r = b.request("PATCH", "/rest/v1/customers", R"({"name":"Bob"})", WireBackend::as(gone));
        QCOMPARE(r.status, 409);
        r = b.request("POST", "/storage/v1/object/social-images/" + gone.id.toLatin1() + "_1.png", "png",
                      WireBackend::as(gone, {{"Content-Type", "image/png"}}));
        QCOMPARE(r.object().value("statusCode").toString(), QString("409"));
        QCOMPARE(countRows(b.dir.path(), "SELECT count(*) FROM customers"), 0);
        QCOMPARE(countRows(b.dir.path(), "SELECT count(*) FROM storage_objects"), 0);
        // Reading is harmless and answers nothing.
        r = b.request("GET", "/rest/v1/customers", {}, WireBackend::as(gone));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.array(), QJsonArray());
        // Others write on.
        QVERIFY(!b.insert(stays, "customers", {{"name", "Cy"}, {"user_id", stays.id}}).isEmpty());
    }

    void serverWrittenRowsAreReadAndDeletedOnly_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QJsonObject>("row");
        QTest::newRow("gmail_tokens") << "gmail_tokens"
                                      << QJsonObject{{"email_address", "a@gmail.example"}};
        QTest::newRow("domain_mail_accounts") << "domain_mail_accounts"
                                              << QJsonObject{{"email_address", "a@example.com"}};
    }
    void serverWrittenRowsAreReadAndDeletedOnly()
    {
        QFETCH(QString, table);
        QFETCH(QJsonObject, row);
        WireBackend &b = *m_shared;
        const WireUser &u = m_sharedUser;
        row.insert("user_id", u.id);
        const QByteArray path = "/rest/v1/" + table.toLatin1();
        WireReply r = b.request("POST", path, QJsonDocument(row).toJson(), WireBackend::as(u));
        QCOMPARE(r.status, 403);
        QCOMPARE(r.object().value("code").toString(), QString("42501"));
        r = b.request("POST", path, QJsonDocument(row).toJson(),
                      WireBackend::as(u, {{"Prefer", "resolution=merge-duplicates"}}));
        QCOMPARE(r.status, 403);

        const QVariantMap stored = b.backend.insertRowAsService(table, row.toVariantMap());
        QVERIFY(!stored.isEmpty());
        const QByteArray byId = path + "?id=eq." + stored.value("id").toString().toLatin1();
        QCOMPARE(b.request("GET", byId, {}, WireBackend::as(u)).array().size(), 1);
        r = b.request("PATCH", byId, R"({"email_address":"b@example.com"})", WireBackend::as(u));
        QCOMPARE(r.status, 403);
        QCOMPARE(b.request("GET", byId, {}, WireBackend::as(u)).array().first().toObject().value("email_address"),
                 row.value("email_address"));
        QCOMPARE(b.request("DELETE", byId, {}, WireBackend::as(u)).status, 204);
        QCOMPARE(b.request("GET", byId, {}, WireBackend::as(u)).array().size(), 0);
    }

    void filesAtRestAreOwnerOnly()
    {
        WireBackend b;
        const WireUser u = b.signUp("files@example.com");
        QCOMPARE(b.request("POST", "/storage/v1/object/social-images/" + u.id.toLatin1() + "_1.png", "png",
                           WireBackend::as(u, {{"Content-Type", "image/png"}}))
                     .status,
                 200);
        QVERIFY(!b.insert(u, "customers", {{"name", "Ann"}, {"user_id", u.id}}).isEmpty());
        const QString dir = b.dir.path();
        const auto folder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
        const auto file = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        QStringList paths{dir, dir + "/storage", dir + "/storage/objects", dir + "/jwt-secret.json",
                          dir + "/backend.sqlite3", dir + "/backend.sqlite3-wal", dir + "/backend.sqlite3-shm"};
        for (const QString &blob : QDir(dir + "/storage/objects").entryList(QDir::Files))
            paths << dir + "/storage/objects/" + blob;
        QCOMPARE(paths.size(), 8);
        for (const QString &path : paths) {
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
            // Owner bits only (Qt reports the owner's bits twice, as user and owner).
            const auto perms = QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser |
                                                            QFileDevice::ExeUser);
            QVERIFY2(perms == (QFileInfo(path).isDir() ? folder : file), qPrintable(path));
        }
    }
};

VORMELD_TEST_MAIN(TstHardening)
#include "tst_hardening.moc"
