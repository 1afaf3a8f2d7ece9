// The local backend against bare anchors on the same loopback, in one run:
//  - select by id and one-row insert against a bare Qt HTTP server that answers
//    the very bytes the backend answered; inserts six in flight (they share
//    commits) and one at a time (each commits alone);
//  - the 10,000-row ordered list against a bare transfer of the same bytes;
//  - a realtime change event (a write until its frame reaches a subscriber)
//    against a bare websocket echo of a frame of the same size;
//  - beside them, one page written and synced to the same disk, the cost each
//    durable commit (a lone insert, every event) pays at least once.
// Ours and the anchors run interleaved in rounds; the medians of the rounds are
// printed with their ratios. Asserts nothing. Run a Release build.
#include "localbackend/local_backend.h"

#include <QCoreApplication>
#include <QFile>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QUrlQuery>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int rowCount = 10000;
constexpr int inFlight = 6;
constexpr int rounds = 5;
constexpr int selectsPerRound = 2000;
constexpr int insertsPerRound = 500;
constexpr int lonePerRound = 200;
constexpr int listsPerRound = 10;
constexpr int eventsPerRound = 500;
constexpr int syncsPerRound = 100;

// One HTTP request as the benchmark sends it.
struct Request
{
    QByteArray method;
    QByteArray path;
    QByteArray body;
    bool representation = false;
};

// A lean HTTP/1.1 client: `inFlight` keep-alive connections on raw sockets,
// one request at a time on each, so that the client's own cost stays small
// beside either server's.
struct Client
{
    quint16 port = 0;
    QByteArray key;
    QByteArray token;

    struct Connection
    {
        QTcpSocket socket;
        QByteArray buffer;
        int index = -1;
    };
    std::vector<std::unique_ptr<Connection>> connections;

    QByteArray bytesOf(const Request &r) const
    {
        QByteArray out = r.method + ' ' + r.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + key
            + "\r\nAuthorization: Bearer " + (token.isEmpty() ? key : token)
            + "\r\nContent-Type: application/json\r\nAccept: */*\r\n";
        if (r.representation)
            out += "Prefer: return=representation\r\n";
        if (!r.body.isEmpty() || r.method == "POST")
            out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
        return out + "\r\n" + r.body;
    }

    // A whole response at the front of `buffer`: its status and body; the
    // bytes are taken off the buffer.
    static bool takeResponse(QByteArray &buffer, int *status, QByteArray *body)
    {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return false;
        const QByteArray head = buffer.left(headEnd);
        qint64 length = 0;
        for (const QByteArray &line : head.split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        if (buffer.size() < headEnd + 4 + length)
            return false;
        *status = head.mid(9, 3).toInt();
        *body = buffer.mid(headEnd + 4, length);
        buffer.remove(0, headEnd + 4 + length);
        return true;
    }

    // Sends `count` requests made by `make`, keeping `parallel` of them open;
    // returns the seconds taken. Bodies are kept when `bodies` is given.
    double run(int count, const std::function<Request(int)> &make, QList<QByteArray> *bodies = nullptr,
               int parallel = inFlight)
    {
        QEventLoop loop;
        int started = 0;
        int finished = 0;
        while (connections.size() < size_t(inFlight))
            connections.push_back(std::make_unique<Connection>());
        auto send = [&](Connection &c) {
            if (c.socket.state() != QAbstractSocket::ConnectedState) {
                c.socket.abort();
                c.buffer.clear();
                c.socket.connectToHost(QHostAddress::LocalHost, port);
                c.socket.waitForConnected(5000);
            }
            c.index = started++;
            c.socket.write(bytesOf(make(c.index)));
        };
        std::vector<QMetaObject::Connection> links;
        for (auto &c : connections) {
            Connection *conn = c.get();
            links.push_back(QObject::connect(&conn->socket, &QTcpSocket::readyRead, &loop, [&, conn] {
                conn->buffer += conn->socket.readAll();
                int status = 0;
                QByteArray body;
                while (conn->index >= 0 && takeResponse(conn->buffer, &status, &body)) {
                    if (status >= 400)
                        std::fprintf(stderr, "request failed: %d %s\n", status, body.left(200).constData());
                    if (bodies)
                        (*bodies)[conn->index] = body;
                    conn->index = -1;
                    if (++finished == count)
                        loop.quit();
                    else if (started < count)
                        send(*conn);
                }
            }));
        }
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < std::min(parallel, count); ++i)
            send(*connections[size_t(i)]);
        loop.exec();
        const double seconds = timer.nsecsElapsed() / 1e9;
        for (const auto &link : links)
            QObject::disconnect(link);
        return seconds;
    }
};

// A websocket client that waits for frames one at a time.
struct Socket
{
    QWebSocket ws;
    QList<QString> frames;

    bool open(const QUrl &url)
    {
        QObject::connect(&ws, &QWebSocket::textMessageReceived, [this](const QString &m) { frames << m; });
        QEventLoop loop;
        QObject::connect(&ws, &QWebSocket::connected, &loop, &QEventLoop::quit);
        QObject::connect(&ws, &QWebSocket::disconnected, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        ws.open(url);
        loop.exec();
        return ws.state() == QAbstractSocket::ConnectedState;
    }
    QString next()
    {
        if (frames.isEmpty()) {
            QEventLoop loop;
            auto c = QObject::connect(&ws, &QWebSocket::textMessageReceived, &loop, &QEventLoop::quit,
                                      Qt::QueuedConnection);
            QTimer::singleShot(10000, &loop, &QEventLoop::quit);
            loop.exec();
            QObject::disconnect(c);
        }
        return frames.isEmpty() ? QString() : frames.takeFirst();
    }
};

// One 4 KiB page written into a file of the database's folder and synced to
// the disk, as each durable commit syncs its write-ahead log: the floor under
// any acknowledged write on this disk. The pages go over a file already
// written once, as the log's frames do after a checkpoint. Microseconds per
// page, or -1 when the file cannot be written.
double syncedPages(const QString &path, int count)
{
    constexpr int pageSize = 4096;
    constexpr int pages = 256;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    std::vector<char> page(pageSize, 'x');
    bool ok = ::ftruncate(fd, off_t(pageSize) * pages) == 0 && ::fdatasync(fd) == 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; ok && i < count; ++i) {
        ok = ::pwrite(fd, page.data(), pageSize, off_t(pageSize) * (i % pages)) == pageSize
            && ::fdatasync(fd) == 0;
    }
    const double micros = timer.nsecsElapsed() / 1e3 / count;
    ::close(fd);
    return ok ? micros : -1;
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

// The process's processor time (every thread), in seconds.
double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

struct Figure
{
    const char *name;
    const char *anchor;
    QList<double> ours; // microseconds per operation, one per round
    QList<double> bare;
    // Processor time per operation (both ends, client and server, run in
    // this process): what is left of the wall time is waiting.
    QList<double> oursCpu;
    QList<double> bareCpu;

    // `run` does `count` operations and answers the wall microseconds per one.
    static void measure(QList<double> &wall, QList<double> &cpu, int count, const std::function<double()> &run)
    {
        const double before = cpuSeconds();
        wall << run();
        cpu << (cpuSeconds() - before) * 1e6 / count;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // As the backend's executable does.
    vormeld::localbackend::LocalBackend::keepFreedMemory();
    QTemporaryDir dir;
    vormeld::localbackend::LocalBackend backend;
    QString error;
    if (!backend.start(dir.path(), 0, QHostAddress::LocalHost, &error)) {
        std::fprintf(stderr, "cannot start the backend: %s\n", qPrintable(error));
        return 1;
    }
    Client client;
    client.port = backend.port();
    client.key = backend.anonKey().toLatin1();

    QList<QByteArray> session(1);
    client.run(1, [&](int) {
        return Request{"POST", "/auth/v1/signup", R"({"email":"bench@example.com","password":"secret123"})"};
    }, &session);
    const QJsonObject s = QJsonDocument::fromJson(session.first()).object();
    client.token = s.value("access_token").toString().toLatin1();
    const QString userId = s.value("user").toObject().value("id").toString();

    auto customer = [&](int i) {
        return QJsonDocument(QJsonObject{{"user_id", userId},
                                         {"name", QStringLiteral("Customer %1").arg((i * 7919) % rowCount)},
                                         {"email", QStringLiteral("c%1@example.com").arg(i)},
                                         {"phone", "+49 30 1234567"},
                                         {"city", "Berlin"},
                                         {"is_company", (i % 3) == 0},
                                         {"notes", "Met at the fair; prefers e-mail."}})
            .toJson(QJsonDocument::Compact);
    };
    auto insertRequest = [&](int i) { return Request{"POST", "/rest/v1/customers", customer(i), true}; };
    auto selectRequest = [&](const QString &id) {
        return Request{"GET", "/rest/v1/customers?select=*&id=eq." + id.toLatin1(), {}};
    };

    // The fill goes in batches: one commit (one sync to disk) per batch
    // rather than per row, since it is not what is measured.
    constexpr int fillBatch = 500;
    QList<QByteArray> inserted(rowCount / fillBatch);
    const double fillSeconds = client.run(rowCount / fillBatch, [&](int b) {
        QByteArray body = "[";
        for (int i = b * fillBatch; i < (b + 1) * fillBatch; ++i)
            body += (i > b * fillBatch ? "," : "") + customer(i);
        return Request{"POST", "/rest/v1/customers", body + ']', true};
    }, &inserted);
    QStringList ids;
    for (const QByteArray &body : inserted) {
        for (const QJsonValue &row : QJsonDocument::fromJson(body).array())
            ids << row.toObject().value("id").toString();
    }
    std::printf("filled %d rows in %.2f s\n", rowCount, fillSeconds);

    const Request listRequest{"GET", "/rest/v1/customers?select=*&order=name.asc&limit=" + QByteArray::number(rowCount), {}};
    QList<QByteArray> samples(2);
    client.run(1, [&](int) { return selectRequest(ids[0]); }, &samples);
    const QByteArray selectBody = samples[0];
    client.run(1, [&](int) { return listRequest; }, &samples);
    const QByteArray listBody = samples[0];
    client.run(1, [&](int) { return insertRequest(rowCount); }, &samples);
    const QByteArray insertBody = samples[0];

    // The anchors: a bare Qt HTTP server answering the same bytes, and a bare
    // websocket echo.
    QHttpServer bare;
    // It is sent the very requests ours gets.
    bare.route("/rest/v1/customers", [&](const QHttpServerRequest &request) {
        if (request.method() == QHttpServerRequest::Method::Post)
            return QHttpServerResponse("application/json; charset=utf-8", insertBody,
                                       QHttpServerResponse::StatusCode::Created);
        const bool list = request.query().hasQueryItem("order");
        return QHttpServerResponse("application/json; charset=utf-8", list ? listBody : selectBody);
    });
    Client bareClient;
    bareClient.port = bare.listen(QHostAddress::LocalHost, 0);
    bareClient.key = client.key;
    bareClient.token = client.token;

    QWebSocketServer echo(QStringLiteral("echo"), QWebSocketServer::NonSecureMode);
    echo.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&echo, &QWebSocketServer::newConnection, [&echo] {
        while (QWebSocket *ws = echo.nextPendingConnection()) {
            QObject::connect(ws, &QWebSocket::textMessageReceived, ws, [ws](const QString &m) { ws->sendTextMessage(m); });
            QObject::connect(ws, &QWebSocket::disconnected, ws, &QObject::deleteLater);
        }
    });

    // A subscriber as the app makes one: every change of the user's customers.
    Socket subscriber;
    if (!subscriber.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/realtime/v1/websocket?apikey=%2&vsn=1.0.0")
                                  .arg(backend.port())
                                  .arg(QString::fromLatin1(client.key))))) {
        std::fprintf(stderr, "cannot open the realtime socket\n");
        return 1;
    }
    const QJsonObject config{{"postgres_changes",
                              QJsonArray{QJsonObject{{"event", "*"},
                                                     {"schema", "public"},
                                                     {"table", "customers"},
                                                     {"filter", "user_id=eq." + userId}}}}};
    subscriber.ws.sendTextMessage(QString::fromUtf8(
        QJsonDocument(QJsonObject{{"topic", "realtime:customers"},
                                  {"event", "phx_join"},
                                  {"payload", QJsonObject{{"config", config}, {"access_token", QString::fromLatin1(client.token)}}},
                                  {"ref", "1"},
                                  {"join_ref", "1"}})
            .toJson(QJsonDocument::Compact)));
    subscriber.next(); // phx_reply
    subscriber.next(); // system: subscribed
    Socket echoClient;
    if (!echoClient.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(echo.serverPort())))) {
        std::fprintf(stderr, "cannot open the echo socket\n");
        return 1;
    }

    int eventSerial = 0;
    QString eventFrame;
    auto realtimeEvents = [&](int count) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("Event %1").arg(eventSerial++);
            const QVariantMap row{{"user_id", userId}, {"name", name}, {"email", "event@example.com"}};
            QString problem;
            if (backend.insertRowAsService("customers", row, &problem).isEmpty())
                std::fprintf(stderr, "event write failed: %s\n", qPrintable(problem));
            // The frames of the inserts measured before (the subscriber sees
            // those too) are passed over: only this write's frame counts.
            const QString quoted = '"' + name + '"';
            do
                eventFrame = subscriber.next();
            while (!eventFrame.isEmpty() && !eventFrame.contains(quoted));
            if (eventFrame.isEmpty())
                std::fprintf(stderr, "no event frame\n");
        }
        return timer.nsecsElapsed() / 1e3 / count;
    };
    realtimeEvents(1);
    const QString echoFrame = eventFrame;
    auto echoes = [&](int count) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < count; ++i) {
            echoClient.ws.sendTextMessage(echoFrame);
            if (echoClient.next().isEmpty())
                std::fprintf(stderr, "no echo\n");
        }
        return timer.nsecsElapsed() / 1e3 / count;
    };

    auto perOp = [](double seconds, int count) { return seconds * 1e6 / count; };
    Figure select{"select by id", "bare HTTP server", {}, {}, {}, {}};
    Figure insert{"one-row insert", "bare HTTP server", {}, {}, {}, {}};
    // The same with one request open at a time: nothing shares a commit.
    Figure lone{"one-row insert, alone", "bare HTTP server", {}, {}, {}, {}};
    Figure list{"10,000-row ordered list", "bare transfer", {}, {}, {}, {}};
    Figure event{"realtime event", "websocket echo", {}, {}, {}, {}};
    QList<double> syncs;
    const QString syncPath = dir.filePath(QStringLiteral("sync-probe"));
    int insertSerial = rowCount + 1;
    // `bench_localbackend insert` (or select, list, event; lone for the
    // inserts one at a time only) runs that figure alone, for a profiler.
    const QString only = app.arguments().value(1);
    auto runs = [&](const char *name) { return only.isEmpty() || only == QLatin1String(name); };
    for (int round = 0; round < rounds; ++round) {
        syncs << syncedPages(syncPath, syncsPerRound);
        if (runs("select")) {
            Figure::measure(select.ours, select.oursCpu, selectsPerRound, [&] {
                return perOp(client.run(selectsPerRound, [&](int) {
                    return selectRequest(ids[QRandomGenerator::global()->bounded(qsizetype(ids.size()))]);
                }), selectsPerRound);
            });
            Figure::measure(select.bare, select.bareCpu, selectsPerRound, [&] {
                return perOp(bareClient.run(selectsPerRound, [&](int) {
                    return selectRequest(ids[QRandomGenerator::global()->bounded(qsizetype(ids.size()))]);
                }), selectsPerRound);
            });
        }
        if (runs("insert")) {
            Figure::measure(insert.ours, insert.oursCpu, insertsPerRound, [&] {
                return perOp(client.run(insertsPerRound, [&](int) { return insertRequest(insertSerial++); }),
                             insertsPerRound);
            });
            Figure::measure(insert.bare, insert.bareCpu, insertsPerRound, [&] {
                return perOp(bareClient.run(insertsPerRound, [&](int) { return insertRequest(insertSerial); }),
                             insertsPerRound);
            });
        }
        if (runs("insert") || runs("lone")) {
            Figure::measure(lone.ours, lone.oursCpu, lonePerRound, [&] {
                return perOp(client.run(lonePerRound, [&](int) { return insertRequest(insertSerial++); }, nullptr, 1),
                             lonePerRound);
            });
            Figure::measure(lone.bare, lone.bareCpu, lonePerRound, [&] {
                return perOp(bareClient.run(lonePerRound, [&](int) { return insertRequest(insertSerial); }, nullptr, 1),
                             lonePerRound);
            });
        }
        if (runs("list")) {
            Figure::measure(list.ours, list.oursCpu, listsPerRound, [&] {
                return perOp(client.run(listsPerRound, [&](int) { return listRequest; }), listsPerRound);
            });
            Figure::measure(list.bare, list.bareCpu, listsPerRound, [&] {
                return perOp(bareClient.run(listsPerRound, [&](int) { return listRequest; }), listsPerRound);
            });
        }
        if (runs("event")) {
            Figure::measure(event.ours, event.oursCpu, eventsPerRound, [&] { return realtimeEvents(eventsPerRound); });
            Figure::measure(event.bare, event.bareCpu, eventsPerRound, [&] { return echoes(eventsPerRound); });
        }
    }

    std::printf("%d rounds, medians; %d-byte select reply, %d-byte list, %d-byte event frame\n", rounds,
                int(selectBody.size()), int(listBody.size()), int(echoFrame.toUtf8().size()));
    for (const Figure *f : {&select, &insert, &lone, &list, &event}) {
        const double ours = median(f->ours);
        const double anchor = median(f->bare);
        std::printf("%-24s %10.1f us   %-17s %10.1f us   ratio %5.1fx   (processor %.1f us, anchor's %.1f us)\n",
                    f->name, ours, f->anchor, anchor, anchor > 0 ? ours / anchor : 0.0, median(f->oursCpu),
                    median(f->bareCpu));
    }
    // A lone insert and every event commit on their own, and a commit that
    // is acknowledged has been synced to the disk first; inserts in flight
    // together share one commit (one sync) between them.
    const double sync = median(syncs);
    std::printf("one page + fdatasync      %10.1f us   = %.1fx the bare insert reply, %.1fx the websocket echo\n", sync,
                sync / median(lone.bare), sync / median(event.bare));
    std::printf("less one sync each: lone insert ratio %.1fx, realtime event ratio %.1fx\n",
                (median(lone.ours) - sync) / median(lone.bare), (median(event.ours) - sync) / median(event.bare));
    subscriber.ws.close();
    echoClient.ws.close();
    backend.stop();
    return 0;
}
