// Load and kill on loopback: bursts of one-row inserts (six in flight) against
// the backend's own executable with a realtime subscriber, the process killed
// (SIGKILL) mid-burst, restarted on the same folder, and the rows counted.
// Prints rows acknowledged / lost and change events sent / received. Bounded:
// three kills, 400 inserts each, 60 s at most. Run by hand.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>

#include <cstdio>

namespace {

// Rounds 0, 1 and 2 each end in a kill; a fourth start only counts what the third kill left
// behind.
constexpr int kills = 3;
constexpr int insertsPerBurst = 400;
// Must stay below insertsPerBurst: the kill is triggered by this many acknowledgements, with
// inserts still left to send.
constexpr int killAfterAcks = 200;
constexpr int inFlight = 6;

// Polls `done` between 5 ms slices of a local event loop, so replies, frames and process output
// are handled while it waits. Slots may therefore run inside any call to it. The condition is
// tested once more at the end, so one met in the last slice still counts.
bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

// One run of the backend. Each round makes a new one, since the address and the key are read
// afresh at every start.
struct Server
{
    QProcess process;
    QString base;
    QByteArray key;
    bool start(const QString &exe, const QString &dir)
    {
        // Port 0 lets the system pick a free port, so the real address has to be read back from
        // the first line printed.
        process.start(exe, {"--data", dir, "--port", "0"});
        if (!process.waitForStarted(10000) || !waitFor([&] { return process.canReadLine(); }, 10000))
            return false;
        const auto m = QRegularExpression("listening on (\\S+) anon key (\\S+)").match(QString::fromUtf8(process.readLine()));
        base = m.captured(1);
        key = m.captured(2).toLatin1();
        return m.hasMatch();
    }
};

// The caller owns the reply and must release it with deleteLater. Without a token no Authorization
// header is sent, as for signup and login.
QNetworkReply *post(QNetworkAccessManager &nam, const Server &s, const QString &path, const QByteArray &body,
                    const QByteArray &token = {})
{
    QNetworkRequest req(QUrl(s.base + path));
    req.setRawHeader("Prefer", "return=representation");
    req.setRawHeader("apikey", s.key);
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    if (!token.isEmpty())
        req.setRawHeader("Authorization", "Bearer " + token);
    return nam.post(req, body);
}

// Releases the reply, so `r` must not be used afterwards. An array yields its first element; a
// body that is missing or not JSON yields an empty object.
QJsonObject waitJson(QNetworkReply *r, int *status = nullptr)
{
    waitFor([r] { return r->isFinished(); }, 10000);
    if (status)
        *status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QJsonDocument doc = QJsonDocument::fromJson(r->readAll());
    r->deleteLater();
    return doc.isArray() ? doc.array().first().toObject() : doc.object();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString exe = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("localbackend/vormeld-local-backend");
    // Outlives every Server, so each restart opens the data the killed process left.
    QTemporaryDir dir;
    QNetworkAccessManager nam;
    QElapsedTimer total;
    total.start();
    const QByteArray account = R"({"email":"load@example.com","password":"secret123"})";
    QSet<QString> acknowledged;
    int eventsSent = 0, eventsReceived = 0;
    for (int round = 0; round <= kills && total.elapsed() < 60000; ++round) {
        Server s;
        if (!s.start(exe, dir.path())) {
            std::fprintf(stderr, "the backend did not start\n");
            return 1;
        }
        // The account is created once; later rounds log in to it, which also needs the account
        // itself to have survived the kill.
        const QJsonObject session = round == 0 ? waitJson(post(nam, s, "/auth/v1/signup", account))
                                               : waitJson(post(nam, s, "/auth/v1/token?grant_type=password", account));
        const QByteArray token = session.value("access_token").toString().toLatin1();
        const QString userId = session.value("user").toObject().value("id").toString();
        // Every acknowledged row so far is still there.
        QNetworkRequest list(QUrl(s.base + "/rest/v1/customers?select=id"));
        list.setRawHeader("apikey", s.key);
        list.setRawHeader("Authorization", "Bearer " + token);
        QNetworkReply *all = nam.get(list);
        waitFor([all] { return all->isFinished(); }, 20000);
        QSet<QString> present;
        for (const QJsonValue &v : QJsonDocument::fromJson(all->readAll()).array())
            present << v.toObject().value("id").toString();
        all->deleteLater();
        // Compared by id, not by count: a row can be stored although its reply never arrived. With
        // 200 acknowledged and 203 present, lost is still 0.
        int lost = 0;
        for (const QString &id : acknowledged)
            lost += present.contains(id) ? 0 : 1;
        std::printf("start %d: %lld rows acknowledged so far, %lld present, %d lost\n", round,
                    qint64(acknowledged.size()), qint64(present.size()), lost);
        if (round == kills) {
            s.process.terminate();
            s.process.waitForFinished(5000);
            break;
        }

        QWebSocket ws;
        // A set, so a row announced twice counts once.
        QSet<QString> events;
        QObject::connect(&ws, &QWebSocket::textMessageReceived, [&](const QString &t) {
            const QJsonObject f = QJsonDocument::fromJson(t.toUtf8()).object();
            if (f.value("event") == "postgres_changes")
                events << f.value("payload").toObject().value("data").toObject().value("record").toObject()
                              .value("id").toString();
        });
        ws.open(QUrl(QString(s.base).replace("http", "ws") + "/realtime/v1/websocket?vsn=1.0.0&apikey=" + s.key));
        waitFor([&] { return ws.state() == QAbstractSocket::ConnectedState; }, 10000);
        const QJsonObject config{{"postgres_changes", QJsonArray{QJsonObject{
                                     {"event", "INSERT"}, {"schema", "public"}, {"table", "customers"}}}}};
        ws.sendTextMessage(QJsonDocument(QJsonObject{{"topic", "realtime:load"}, {"event", "phx_join"}, {"ref", "1"},
                                                     {"join_ref", "1"},
                                                     {"payload", QJsonObject{{"config", config},
                                                                             {"access_token", QString(token)}}}})
                               .toJson(QJsonDocument::Compact));
        // The condition is never true, so this spends the full 300 ms with the event loop running,
        // which also lets the join go out.
        waitFor([] { return false; }, 300); // the join settles

        QSet<QString> burstAcks;
        int started = 0, pending = 0;
        bool killed = false;
        // A std::function because the reply handler inside calls it again. The handlers refer to
        // this round's locals, which is why the round waits for pending to reach 0.
        std::function<void()> next = [&] {
            while (!killed && pending < inFlight && started < insertsPerBurst) {
                ++started;
                ++pending;
                const QByteArray row = QJsonDocument(QJsonObject{{"name", QStringLiteral("Load %1-%2").arg(round).arg(started)},
                                                                 {"user_id", userId}})
                                           .toJson(QJsonDocument::Compact);
                QNetworkReply *r = post(nam, s, "/rest/v1/customers", row, token);
                QObject::connect(r, &QNetworkReply::finished, [&, r] {
                    // `finished` also comes for requests cut off by the kill, so pending still
                    // drains; only a 201 counts as acknowledged.
                    --pending;
                    if (r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 201)
                        burstAcks << QJsonDocument::fromJson(r->readAll()).array().first().toObject().value("id").toString();
                    r->deleteLater();
                    // The flag is set before waiting because the wait runs other reply handlers:
                    // it keeps them from sending more or entering this block again. They can still
                    // add acknowledgements, so 200 may grow to 205, and the wait compares against
                    // the grown set.
                    if (!killed && burstAcks.size() >= killAfterAcks) {
                        // Events already on their way are read before the kill.
                        killed = true;
                        waitFor([&] { return events.size() >= burstAcks.size(); }, 2000);
                        eventsSent += int(burstAcks.size());
                        // Only events of acknowledged rows count, so received can't exceed sent.
                        eventsReceived += int((events & burstAcks).size());
                        s.process.kill();
                    }
                    next();
                });
            }
        };
        next();
        waitFor([&] { return killed && pending == 0; }, 20000);
        // The old process must be gone before the next round opens the same folder.
        s.process.waitForFinished(5000);
        acknowledged += burstAcks;
        std::printf("kill %d: %d inserts sent, %lld acknowledged before the kill\n", round + 1, started,
                    qint64(burstAcks.size()));
    }
    // "Sent" is the number of acknowledged rows at each kill, each expected to cause one event.
    std::printf("total: %lld rows acknowledged; change events sent %d, received %d\n", qint64(acknowledged.size()),
                eventsSent, eventsReceived);
    return 0;
}
