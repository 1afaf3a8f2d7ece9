// The local backend against bare anchors on the same loopback, in one run:
//  - select by id and one-row insert against a bare Qt HTTP server that answers
//    the very bytes the backend answered;
//  - the 10,000-row ordered list against a bare transfer of the same bytes;
//  - a realtime change event (a write until its frame reaches a subscriber)
//    against a bare websocket echo of a frame of the same size.
// Ours and the anchors run interleaved in rounds; the medians of the rounds are
// printed with their ratios. Asserts nothing. Run a Release build.
#include "localbackend/local_backend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int rowCount = 10000;
constexpr int inFlight = 6;
constexpr int rounds = 5;
constexpr int selectsPerRound = 2000;
constexpr int insertsPerRound = 500;
constexpr int listsPerRound = 10;
constexpr int eventsPerRound = 500;

struct Client
{
    QNetworkAccessManager nam;
    QUrl base;
    QByteArray key;
    QByteArray token;

    QNetworkRequest request(const QUrl &root, const QString &pathAndQuery) const
    {
        QNetworkRequest r(QUrl(root.toString() + pathAndQuery));
        r.setRawHeader("apikey", key);
        r.setRawHeader("Authorization", "Bearer " + (token.isEmpty() ? key : token));
        r.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        return r;
    }
    QNetworkRequest request(const QString &pathAndQuery) const { return request(base, pathAndQuery); }

    // Sends `count` requests made by `make`, keeping `inFlight` of them open;
    // returns the seconds taken. Bodies are kept when `bodies` is given.
    double run(int count, const std::function<QNetworkReply *(int)> &make, QList<QByteArray> *bodies = nullptr)
    {
        QEventLoop loop;
        int started = 0;
        int finished = 0;
        QElapsedTimer timer;
        timer.start();
        std::function<void()> next = [&] {
            const int i = started++;
            QNetworkReply *reply = make(i);
            reply->setProperty("index", i);
            QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply] {
                if (reply->error() != QNetworkReply::NoError)
                    std::fprintf(stderr, "request failed: %s %s\n", qPrintable(reply->errorString()),
                                 reply->readAll().left(200).constData());
                if (bodies)
                    (*bodies)[reply->property("index").toInt()] = reply->readAll();
                reply->deleteLater();
                if (++finished == count)
                    loop.quit();
                else if (started < count)
                    next();
            });
        };
        for (int i = 0; i < std::min(inFlight, count); ++i)
            next();
        loop.exec();
        return timer.nsecsElapsed() / 1e9;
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

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

struct Figure
{
    const char *name;
    const char *anchor;
    QList<double> ours;   // microseconds per operation, one per round
    QList<double> bare;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    vormeld::localbackend::LocalBackend backend;
    QString error;
    if (!backend.start(dir.path(), 0, QHostAddress::LocalHost, &error)) {
        std::fprintf(stderr, "cannot start the backend: %s\n", qPrintable(error));
        return 1;
    }
    Client client;
    client.base = backend.url();
    client.key = backend.anonKey().toLatin1();

    QList<QByteArray> session(1);
    client.run(1, [&](int) {
        return client.nam.post(client.request("/auth/v1/signup"),
                               QByteArray(R"({"email":"bench@example.com","password":"secret123"})"));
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
    auto insertRequest = [&](const QUrl &root) {
        QNetworkRequest r = client.request(root, "/rest/v1/customers");
        r.setRawHeader("Prefer", "return=representation");
        return r;
    };

    QList<QByteArray> inserted(rowCount);
    const double fillSeconds = client.run(rowCount, [&](int i) {
        return client.nam.post(insertRequest(client.base), customer(i));
    }, &inserted);
    QStringList ids;
    for (const QByteArray &body : inserted)
        ids << QJsonDocument::fromJson(body).array().first().toObject().value("id").toString();
    std::printf("filled %d rows in %.2f s\n", rowCount, fillSeconds);

    const QString listQuery = QStringLiteral("/rest/v1/customers?select=*&order=name.asc&limit=%1").arg(rowCount);
    QList<QByteArray> samples(2);
    client.run(1, [&](int) { return client.nam.get(client.request("/rest/v1/customers?select=*&id=eq." + ids[0])); },
               &samples);
    const QByteArray selectBody = samples[0];
    client.run(1, [&](int) { return client.nam.get(client.request(listQuery)); }, &samples);
    const QByteArray listBody = samples[0];
    const QByteArray insertBody = inserted.first();

    // The anchors: a bare Qt HTTP server answering the same bytes, and a bare
    // websocket echo.
    QHttpServer bare;
    bare.route("/one", [&] { return QHttpServerResponse("application/json; charset=utf-8", selectBody); });
    bare.route("/list", [&] { return QHttpServerResponse("application/json; charset=utf-8", listBody); });
    bare.route("/rest/v1/customers", [&] {
        return QHttpServerResponse("application/json; charset=utf-8", insertBody, QHttpServerResponse::StatusCode::Created);
    });
    const quint16 barePort = bare.listen(QHostAddress::LocalHost, 0);
    QUrl bareUrl;
    bareUrl.setScheme("http");
    bareUrl.setHost("127.0.0.1");
    bareUrl.setPort(barePort);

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
            const QVariantMap row{{"user_id", userId}, {"name", QStringLiteral("Event %1").arg(eventSerial++)},
                                  {"email", "event@example.com"}};
            QString problem;
            if (backend.insertRowAsService("customers", row, &problem).isEmpty())
                std::fprintf(stderr, "event write failed: %s\n", qPrintable(problem));
            eventFrame = subscriber.next();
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
    Figure select{"select by id", "bare HTTP server", {}, {}};
    Figure insert{"one-row insert", "bare HTTP server", {}, {}};
    Figure list{"10,000-row ordered list", "bare transfer", {}, {}};
    Figure event{"realtime event", "websocket echo", {}, {}};
    int insertSerial = rowCount;
    for (int round = 0; round < rounds; ++round) {
        select.ours << perOp(client.run(selectsPerRound, [&](int) {
            const QString &id = ids[QRandomGenerator::global()->bounded(qsizetype(ids.size()))];
            return client.nam.get(client.request("/rest/v1/customers?select=*&id=eq." + id));
        }), selectsPerRound);
        select.bare << perOp(client.run(selectsPerRound, [&](int) {
            return client.nam.get(client.request(bareUrl, "/one"));
        }), selectsPerRound);
        insert.ours << perOp(client.run(insertsPerRound, [&](int) {
            return client.nam.post(insertRequest(client.base), customer(insertSerial++));
        }), insertsPerRound);
        insert.bare << perOp(client.run(insertsPerRound, [&](int) {
            return client.nam.post(insertRequest(bareUrl), customer(insertSerial));
        }), insertsPerRound);
        list.ours << perOp(client.run(listsPerRound, [&](int) { return client.nam.get(client.request(listQuery)); }),
                           listsPerRound);
        list.bare << perOp(client.run(listsPerRound, [&](int) { return client.nam.get(client.request(bareUrl, "/list")); }),
                           listsPerRound);
        event.ours << realtimeEvents(eventsPerRound);
        event.bare << echoes(eventsPerRound);
    }

    std::printf("%d rounds, medians; %d-byte select reply, %d-byte list, %d-byte event frame\n", rounds,
                int(selectBody.size()), int(listBody.size()), int(echoFrame.toUtf8().size()));
    for (const Figure *f : {&select, &insert, &list, &event}) {
        const double ours = median(f->ours);
        const double anchor = median(f->bare);
        std::printf("%-24s %10.1f us   %-17s %10.1f us   ratio %5.1fx\n", f->name, ours, f->anchor, anchor,
                    anchor > 0 ? ours / anchor : 0.0);
    }
    subscriber.ws.close();
    echoClient.ws.close();
    backend.stop();
    return 0;
}
