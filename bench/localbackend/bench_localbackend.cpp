// Insert and select-by-id throughput of the local backend's REST service over
// 10,000 rows, through plain HTTP on 127.0.0.1 with a few requests in flight.
// Prints requests per second; asserts nothing.
#include "localbackend/local_backend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

constexpr int rowCount = 10000;
constexpr int inFlight = 6;

struct Client
{
    QNetworkAccessManager nam;
    QUrl base;
    QByteArray key;
    QByteArray token;

    QNetworkRequest request(const QString &pathAndQuery) const
    {
        QNetworkRequest r(QUrl(base.toString() + pathAndQuery));
        r.setRawHeader("apikey", key);
        r.setRawHeader("Authorization", "Bearer " + (token.isEmpty() ? key : token));
        r.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        return r;
    }

    // Sends `count` requests made by `make`, keeping `inFlight` of them open;
    // returns the seconds taken.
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
            QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply] {
                if (bodies)
                    (*bodies)[reply->property("index").toInt()] = reply->readAll();
                reply->deleteLater();
                if (++finished == count)
                    loop.quit();
                else if (started < count)
                    next();
            });
            reply->setProperty("index", i);
        };
        for (int i = 0; i < std::min(inFlight, count); ++i)
            next();
        loop.exec();
        return timer.nsecsElapsed() / 1e9;
    }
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

    QList<QByteArray> inserted(rowCount);
    const double insertSeconds = client.run(rowCount, [&](int i) {
        QNetworkRequest r = client.request("/rest/v1/customers?select=id");
        r.setRawHeader("Prefer", "return=representation");
        const QJsonObject row{{"user_id", userId}, {"name", QStringLiteral("Customer %1").arg(i)},
                              {"email", QStringLiteral("c%1@example.com").arg(i)}};
        return client.nam.post(r, QJsonDocument(row).toJson(QJsonDocument::Compact));
    }, &inserted);

    QStringList ids;
    for (const QByteArray &body : inserted)
        ids << QJsonDocument::fromJson(body).array().first().toObject().value("id").toString();
    const double selectSeconds = client.run(rowCount, [&](int) {
        const QString &id = ids[QRandomGenerator::global()->bounded(qsizetype(ids.size()))];
        return client.nam.get(client.request("/rest/v1/customers?select=*&id=eq." + id));
    });

    std::printf("insert, one row per request: %.0f requests/s (%d rows in %.2f s)\n", rowCount / insertSeconds, rowCount,
                insertSeconds);
    std::printf("select by id over %d rows:   %.0f requests/s (%d requests in %.2f s)\n", rowCount,
                rowCount / selectSeconds, rowCount, selectSeconds);
    backend.stop();
    return 0;
}
