// One bulk POST of 60,000 minimal customer rows (about 4 MB), on an empty
// table and on one that already holds 120,000 rows, against the anchor of the
// same rows inserted by plain SQLite into a copy of the same table, in one
// transaction through one prepared statement. Beside it: another user's
// one-row read, sent again and again while the bulk insert runs, and how long
// each waited. The backend runs on a thread of its own; the writer and the
// reader are blocking clients on two more. Asserts nothing. Run a Release
// build; `bench_bulk_insert ROWS BASE` changes the sizes.
#include "localbackend/local_backend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <sqlite3.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// One keep-alive HTTP/1.1 connection answering one request at a time, with
// blocking reads: the backend's loop runs on another thread.
struct BlockingClient
{
    quint16 port = 0;
    QByteArray key;
    QTcpSocket socket;
    QByteArray buffer;

    // The status and body, or status 0 when the connection failed.
    std::pair<int, QByteArray> request(const QByteArray &method, const QByteArray &path, const QByteArray &body,
                                       const QByteArray &token)
    {
        if (socket.state() != QAbstractSocket::ConnectedState) {
            socket.abort();
            buffer.clear();
            socket.connectToHost(QHostAddress::LocalHost, port);
            if (!socket.waitForConnected(5000))
                return {0, {}};
        }
        QByteArray out = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + key
            + "\r\nAuthorization: Bearer " + (token.isEmpty() ? key : token)
            + "\r\nContent-Type: application/json\r\nAccept: application/json\r\n";
        if (method != "GET")
            out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        socket.write(out + "\r\n" + body);
        while (true) {
            const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
            if (headEnd >= 0) {
                const QByteArray head = buffer.left(headEnd);
                qint64 length = 0;
                for (const QByteArray &line : head.split('\n')) {
                    if (line.toLower().startsWith("content-length:"))
                        length = line.mid(15).trimmed().toLongLong();
                }
                if (buffer.size() >= headEnd + 4 + length) {
                    const int status = head.mid(9, 3).toInt();
                    QByteArray reply = buffer.mid(headEnd + 4, length);
                    buffer.remove(0, headEnd + 4 + length);
                    return {status, reply};
                }
            }
            if (!socket.waitForReadyRead(600000))
                return {0, {}};
            buffer += socket.readAll();
        }
    }
};

struct User
{
    QByteArray token;
    QString id;
};

User signUp(BlockingClient &client, const QString &email)
{
    const auto [status, body] = client.request(
        "POST", "/auth/v1/signup",
        QJsonDocument(QJsonObject{{"email", email}, {"password", "secret123"}}).toJson(QJsonDocument::Compact), {});
    const QJsonObject o = QJsonDocument::fromJson(body).object();
    if (status != 200)
        std::fprintf(stderr, "sign-up failed: %d %s\n", status, body.left(200).constData());
    return User{o.value("access_token").toString().toLatin1(), o.value("user").toObject().value("id").toString()};
}

QByteArray minimalRow(const QString &userId, int i)
{
    return "{\"user_id\":\"" + userId.toLatin1() + "\",\"name\":\"Customer " + QByteArray::number(i) + "\"}";
}

QByteArray bulkBody(const QString &userId, int first, int count)
{
    QByteArray body = "[";
    body.reserve(count * 72);
    for (int i = first; i < first + count; ++i)
        body += (i > first ? "," : "") + minimalRow(userId, i);
    return body + ']';
}

bool exec(sqlite3 *db, const char *sql)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s: %s\n", sql, message ? message : "?");
        sqlite3_free(message);
        return false;
    }
    return true;
}

// Inserts `count` customer rows of `userId` with plain SQLite: one
// transaction, one prepared statement, every column the backend would fill
// given. Answers the milliseconds taken, or -1.
double plainInsert(const QString &path, const QString &userId, int first, int count)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK)
        return -1;
    sqlite3_busy_timeout(db, 5000);
    QElapsedTimer timer;
    timer.start();
    bool ok = exec(db, "PRAGMA journal_mode = WAL") && exec(db, "PRAGMA synchronous = FULL")
        && exec(db, "PRAGMA foreign_keys = ON") && exec(db, "PRAGMA cache_size = -32768") && exec(db, "BEGIN");
    sqlite3_stmt *st = nullptr;
    ok = ok
        && sqlite3_prepare_v2(db,
                              "INSERT INTO customers (id, user_id, name, is_company, created_at, updated_at) "
                              "VALUES (?, ?, ?, 0, ?, ?)",
                              -1, &st, nullptr)
            == SQLITE_OK;
    const QByteArray user = userId.toLatin1();
    const QByteArray stamp = "2026-01-01T00:00:00.000Z";
    for (int i = first; ok && i < first + count; ++i) {
        const QByteArray id = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
        const QByteArray name = "Customer " + QByteArray::number(i);
        sqlite3_bind_text(st, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, user.constData(), int(user.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 3, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, stamp.constData(), int(stamp.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 5, stamp.constData(), int(stamp.size()), SQLITE_STATIC);
        ok = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    ok = ok && exec(db, "COMMIT");
    const double ms = timer.nsecsElapsed() / 1e6;
    sqlite3_close(db);
    return ok ? ms : -1;
}

// A copy of the database as it stands, for the anchor to write into.
bool copyDatabase(const QString &from, const QString &to)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(from).constData(), &db) != SQLITE_OK)
        return false;
    const QByteArray sql = "VACUUM INTO '" + QFile::encodeName(to) + "'";
    const bool ok = exec(db, sql.constData());
    sqlite3_close(db);
    return ok;
}

// The process's processor time (every thread), in milliseconds: on a busy
// machine a steadier figure than the wall time.
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + t.tv_nsec / 1e6;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Figures
{
    double bulkMs = -1;
    double bulkCpuMs = -1;
    double anchorMs = -1;
    double anchorCpuMs = -1;
    int readCount = 0;
    double readMedianMs = 0;
    double readMaxMs = 0;
    double readP99Ms = 0;
    double loneReadMs = 0;
};

Figures measure(int rows, int base)
{
    Figures f;
    QTemporaryDir dir;
    QThread serverThread;
    serverThread.start();
    auto *backend = new vormeld::localbackend::LocalBackend;
    backend->moveToThread(&serverThread);
    bool started = false;
    QMetaObject::invokeMethod(backend, [&] {
        QString error;
        started = backend->start(dir.path(), 0, QHostAddress::LocalHost, &error);
        if (!started)
            std::fprintf(stderr, "cannot start the backend: %s\n", qPrintable(error));
    }, Qt::BlockingQueuedConnection);
    auto stop = [&] {
        QMetaObject::invokeMethod(backend, [&] {
            backend->stop();
            delete backend;
        }, Qt::BlockingQueuedConnection);
        serverThread.quit();
        serverThread.wait();
    };
    if (!started) {
        stop();
        return f;
    }
    BlockingClient writer;
    writer.port = backend->port();
    writer.key = backend->anonKey().toLatin1();
    const User owner = signUp(writer, "bulk@example.com");
    const User other = signUp(writer, "reader@example.com");
    const auto [made, madeBody] =
        writer.request("POST", "/rest/v1/customers", minimalRow(other.id, 0), other.token);
    if (made != 201)
        std::fprintf(stderr, "the reader's row failed: %d %s\n", made, madeBody.left(200).constData());
    const auto [found, foundBody] = writer.request(
        "GET", "/rest/v1/customers?select=id&user_id=eq." + other.id.toLatin1(), {}, other.token);
    const QByteArray readerRow = QJsonDocument::fromJson(foundBody).array().at(0).toObject().value("id").toString().toLatin1();
    const QString databasePath = dir.filePath("backend.sqlite3");
    // The table's earlier rows, written by plain SQLite: not what is measured.
    if (base > 0 && plainInsert(databasePath, owner.id, rows, base) < 0)
        std::fprintf(stderr, "the fill failed\n");
    const QString anchorPath = dir.filePath("anchor.sqlite3");
    if (copyDatabase(databasePath, anchorPath)) {
        const double before = cpuMs();
        f.anchorMs = plainInsert(anchorPath, owner.id, 0, rows);
        f.anchorCpuMs = cpuMs() - before;
    }

    const QByteArray readPath = "/rest/v1/customers?select=*&id=eq." + readerRow;
    const QByteArray body = bulkBody(owner.id, 0, rows);
    std::atomic<bool> ready{false};
    std::atomic<bool> writing{true};
    // Each read's start and end, in steady nanoseconds.
    std::vector<std::pair<qint64, qint64>> reads;
    QElapsedTimer clock;
    clock.start();
    // The reader's socket lives on its own thread from first to last.
    std::thread readerThread([&, port = writer.port, key = writer.key] {
        BlockingClient reader;
        reader.port = port;
        reader.key = key;
        // Warm: the connection, the statement, the page.
        for (int i = 0; i < 20; ++i)
            reader.request("GET", readPath, {}, other.token);
        QElapsedTimer alone;
        alone.start();
        for (int i = 0; i < 50; ++i)
            reader.request("GET", readPath, {}, other.token);
        f.loneReadMs = alone.nsecsElapsed() / 1e6 / 50;
        ready = true;
        while (writing.load()) {
            const qint64 begun = clock.nsecsElapsed();
            const auto [status, reply] = reader.request("GET", readPath, {}, other.token);
            reads.emplace_back(begun, clock.nsecsElapsed());
            if (status != 200 || !reply.contains(readerRow)) {
                std::fprintf(stderr, "the read failed: %d %s\n", status, reply.left(200).constData());
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        reader.socket.abort();
    });
    while (!ready.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The reader is under way before the write is sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const double cpuBefore = cpuMs();
    const qint64 sent = clock.nsecsElapsed();
    const auto [status, reply] = writer.request("POST", "/rest/v1/customers", body, owner.token);
    const qint64 answered = clock.nsecsElapsed();
    // The reader's share is in it too, a small one.
    f.bulkCpuMs = cpuMs() - cpuBefore;
    f.bulkMs = (answered - sent) / 1e6;
    writing = false;
    readerThread.join();
    if (status != 201)
        std::fprintf(stderr, "the bulk insert failed: %d %s\n", status, reply.left(200).constData());
    // The reads begun while the bulk insert was on its way or under way.
    std::vector<double> waits;
    for (const auto &[begun, ended] : reads) {
        if (begun >= sent && begun < answered)
            waits.push_back((ended - begun) / 1e6);
    }
    f.readCount = int(waits.size());
    f.readMedianMs = median(waits);
    f.readMaxMs = waits.empty() ? 0 : *std::max_element(waits.begin(), waits.end());
    if (!waits.empty()) {
        std::sort(waits.begin(), waits.end());
        f.readP99Ms = waits[std::min(waits.size() - 1, waits.size() * 99 / 100)];
    }
    writer.socket.abort();
    stop();
    return f;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    vormeld::localbackend::LocalBackend::keepFreedMemory();
    const int rows = argc > 1 ? std::atoi(argv[1]) : 60000;
    const int base = argc > 2 ? std::atoi(argv[2]) : 120000;
    std::printf("one POST of %d minimal rows (%d bytes)\n", rows, int(bulkBody(QUuid::createUuid().toString(QUuid::WithoutBraces), 0, rows).size()));
    for (const int existing : {0, base}) {
        const Figures f = measure(rows, existing);
        std::printf("on %6d rows: bulk insert %9.1f ms   plain SQLite %7.1f ms   ratio %6.1fx   (processor %.0f ms,"
                    " anchor's %.0f ms, ratio %.1fx)\n",
                    existing, f.bulkMs, f.anchorMs, f.anchorMs > 0 ? f.bulkMs / f.anchorMs : 0.0, f.bulkCpuMs,
                    f.anchorCpuMs, f.anchorCpuMs > 0 ? f.bulkCpuMs / f.anchorCpuMs : 0.0);
        std::printf("               another user's one-row read during it: %d reads, median %.1f ms, 99th percentile"
                    " %.1f ms, longest %.1f ms (%.2f ms alone, ratio of the longest %.0fx)\n",
                    f.readCount, f.readMedianMs, f.readP99Ms, f.readMaxMs, f.loneReadMs,
                    f.loneReadMs > 0 ? f.readMaxMs / f.loneReadMs : 0.0);
    }
    return 0;
}
