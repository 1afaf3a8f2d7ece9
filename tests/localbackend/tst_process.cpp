/*
 * Tests the local backend as a program of its own and through its start and stop. One test runs
 * the executable and follows it from its printed status line through HTTP requests and a websocket
 * to SIGTERM. The others restart a backend in the test process, pass bad number options to the
 * executable, and start a second backend on a port in use. The runs of the executable in the first
 * test share nothing but a data folder, and that is how the printed key agrees with the server's
 * and how a role set by one process reaches another.
 */
#include "wire_client.h"
#include "support/test_main.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>

using namespace vormeld;
using namespace vormeld::test;

class TstProcess : public QObject
{
    Q_OBJECT

    QNetworkAccessManager m_nam;

    // Sends one request and runs the event loop for up to 20 seconds until the reply is finished.
    // Without a user's token the key itself goes in as the bearer, as in the signup below. If no
    // response came, the status attribute is unset and `status` is 0, so the caller's comparison
    // fails.
    WireReply send(const QUrl &url, const QByteArray &key, const QByteArray &method, const QByteArray &body,
                   const QByteArray &bearer = {})
    {
        QNetworkRequest req(url);
        req.setRawHeader("apikey", key);
        req.setRawHeader("Authorization", "Bearer " + (bearer.isEmpty() ? key : bearer));
        req.setRawHeader("Prefer", "return=representation");
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply *reply = m_nam.sendCustomRequest(req, method, body);
        [[maybe_unused]] const bool done = QTest::qWaitFor([&] { return reply->isFinished(); }, 20000);
        WireReply r;
        r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        r.body = reply->readAll();
        // The reply belongs to the caller of sendCustomRequest, and its status and body have been
        // copied out by now.
        reply->deleteLater();
        return r;
    }

private slots:
    void commandLineBackendServesAndStopsCleanly()
    {
        QTemporaryDir dir;
        QProcess keyTool;
        keyTool.start(LOCAL_BACKEND_EXECUTABLE, {"--data", dir.path(), "--print-anon-key"});
        QVERIFY(keyTool.waitForFinished(20000));
        const QByteArray printedKey = keyTool.readAllStandardOutput().trimmed();
        // Two dots mean the three parts of a signed JWT.
        QCOMPARE(printedKey.count('.'), 2);

        QProcess server;
        // Port 0 lets the system pick a free port, so the test cannot clash with another server;
        // the real number is read from the status line.
        server.start(LOCAL_BACKEND_EXECUTABLE, {"--data", dir.path(), "--port", "0"});
        QVERIFY(server.waitForStarted(20000));
        // Waits for a whole line, as the output of a process may arrive in pieces.
        QVERIFY(QTest::qWaitFor([&] { return server.canReadLine(); }, 20000));
        const QString line = QString::fromUtf8(server.readLine()).trimmed();
        const auto m = QRegularExpression("^vormeld-local-backend listening on (http://127\\.0\\.0\\.1:\\d+) anon key (\\S+)$")
                           .match(line);
        QVERIFY2(m.hasMatch(), qPrintable(line));
        const QString base = m.captured(1);
        // The key tool had ended before the server started, so equal keys mean that the key is
        // kept in the data folder.
        QCOMPARE(m.captured(2).toLatin1(), printedKey);
        const QByteArray key = printedKey;

        WireReply r = send(QUrl(base + "/auth/v1/signup"), key, "POST",
                           "{\"email\":\"cli@example.com\",\"password\":\"secret123\"}");
        QCOMPARE(r.status, 200);
        const QByteArray token = r.object().value("access_token").toString().toLatin1();
        const QString id = r.object().value("user").toObject().value("id").toString();

        QWebSocket ws;
        // Frames are gathered in the order they arrive. The join reply and the system message are
        // the first two, which makes the insert frames[2].
        QList<QJsonObject> frames;
        connect(&ws, &QWebSocket::textMessageReceived, this,
                [&](const QString &t) { frames << QJsonDocument::fromJson(t.toUtf8()).object(); });
        ws.open(QUrl(QString(base).replace("http", "ws") + "/realtime/v1/websocket?vsn=1.0.0&apikey=" + key));
        QVERIFY(QTest::qWaitFor([&] { return ws.state() == QAbstractSocket::ConnectedState; }, 10000));
        const QJsonObject join{{"topic", "realtime:customers"}, {"event", "phx_join"}, {"ref", "1"}, {"join_ref", "1"},
                               {"payload", QJsonObject{{"access_token", QString::fromLatin1(token)},
                                                       {"config", QJsonObject{{"postgres_changes",
                                                                               QJsonArray{QJsonObject{{"event", "INSERT"},
                                                                                                      {"schema", "public"},
                                                                                                      {"table", "customers"}}}}}}}}};
        ws.sendTextMessage(QString::fromUtf8(QJsonDocument(join).toJson(QJsonDocument::Compact)));
        QVERIFY(QTest::qWaitFor([&] { return frames.size() == 2; }, 10000)); // reply and system

        // Sent only after the system message has confirmed the subscription; an earlier insert
        // might go unreported.
        r = send(QUrl(base + "/rest/v1/customers"), key, "POST",
                 QJsonDocument(QJsonObject{{"user_id", id}, {"name", "From the command line"}}).toJson(), token);
        QCOMPARE(r.status, 201);
        r = send(QUrl(base + "/rest/v1/customers?select=name"), key, "GET", {}, token);
        QCOMPARE(r.body, QByteArray("[{\"name\":\"From the command line\"}]"));
        // The change comes over another connection than the REST replies, so it has to be waited
        // for separately.
        QVERIFY(QTest::qWaitFor([&] { return frames.size() == 3; }, 10000));
        QCOMPARE(frames[2].value("event").toString(), QString("postgres_changes"));
        QCOMPARE(frames[2].value("payload").toObject().value("data").toObject().value("record").toObject().value("name"),
                 QJsonValue("From the command line"));

        // Roles can be set while the backend runs.
        QProcess roleTool;
        roleTool.start(LOCAL_BACKEND_EXECUTABLE, {"--data", dir.path(), "--role", "cli@example.com", "admin"});
        QVERIFY(roleTool.waitForFinished(20000));
        QCOMPARE(roleTool.exitCode(), 0);
        // `token` dates from the signup, before the role was set, so the running server has to
        // apply the new role without a new sign-in.
        r = send(QUrl(base + "/rest/v1/app_versions"), key, "POST", "{\"platform\":\"windows\",\"version\":\"2.0.0.1\"}", token);
        QCOMPARE(r.status, 201);

        ::kill(pid_t(server.processId()), SIGTERM);
        // A process killed by the signal itself would report CrashExit. NormalExit with code 0
        // means that the server handled SIGTERM and returned on its own.
        QVERIFY(QTest::qWaitFor([&] { return server.state() == QProcess::NotRunning; }, 20000));
        QCOMPARE(server.exitStatus(), QProcess::NormalExit);
        QCOMPARE(server.exitCode(), 0);
        QVERIFY(server.readAllStandardOutput().contains("stopped"));
        // Nothing of the run was printed but the two status lines.
        QVERIFY(!server.readAllStandardError().contains("secret123"));
    }

    void restartOnTheSamePortKeepsTheData()
    {
        WireBackend b;
        const WireUser u = b.signUp("ann@example.com");
        b.insert(u, "customers", {{"user_id", u.id}, {"name", "Kept"}});
        // Sent for its effect on the request counter checked at the end; its own answer does not
        // matter here.
        b.request("POST", "/auth/v1/token?grant_type=password", "{\"email\":\"ann@example.com\",\"password\":\"x\"}");
        WireSocket before(b, "1.0.0");
        QVERIFY(before.isConnected());
        const quint16 port = b.backend.port();
        const QString key = b.backend.anonKey();
        b.backend.stop();
        // stop() drops the open websocket, but the client learns of it through the event loop,
        // hence the wait.
        QVERIFY(QTest::qWaitFor([&] { return !before.isConnected(); }, 10000));
        QVERIFY(b.backend.start(b.dir.path(), port));
        QCOMPARE(b.backend.port(), port);
        QCOMPARE(b.backend.anonKey(), key);
        // The access token was issued before the restart, so the key that signs tokens must have
        // been kept as well.
        const WireReply r = b.request("GET", "/rest/v1/customers?select=name", {}, WireBackend::as(u));
        QCOMPARE(r.body, QByteArray("[{\"name\":\"Kept\"}]"));
        WireSocket after(b, "2.0.0");
        QVERIFY(after.isConnected());
        // The one password request was made before the restart, so the counter outlives stop() and
        // start().
        QCOMPARE(b.backend.tokenRequestCount("password"), 1);
    }

    // The row cap and the statement deadline (in milliseconds, at least 1).
    void aNumberOptionThatIsNoNumberIsRefused_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("value");
        QTest::newRow("row cap, text") << "--max-rows" << "many";
        QTest::newRow("row cap, negative") << "--max-rows" << "-1";
        QTest::newRow("row cap, empty") << "--max-rows" << "";
        QTest::newRow("statement deadline, text") << "--statement-timeout" << "8s";
        QTest::newRow("statement deadline, zero") << "--statement-timeout" << "0";
        QTest::newRow("statement deadline, empty") << "--statement-timeout" << "";
    }
    void aNumberOptionThatIsNoNumberIsRefused()
    {
        QFETCH(QString, option);
        QFETCH(QString, value);
        QTemporaryDir dir;
        QProcess server;
        // An empty value still goes in as an argument of its own, so the option is given with a
        // value that is no number.
        server.start(LOCAL_BACKEND_EXECUTABLE, {"--data", dir.path(), "--port", "0", option, value});
        // The program has to end by itself: had it accepted the value it would go on serving, and
        // this wait would time out.
        QVERIFY(server.waitForFinished(20000));
        QCOMPARE(server.exitCode(), 2);
        QVERIFY(server.readAllStandardError().contains(option.toLatin1()));
    }

    void startReportsWhatWentWrong()
    {
        WireBackend b;
        localbackend::LocalBackend second;
        QString error;
        QTemporaryDir other;
        // The second backend has a folder of its own, so the port already taken is what makes the
        // start fail. The reason comes back through `error`, and the backend must not count as
        // running afterwards.
        QVERIFY(!second.start(other.path(), b.backend.port(), QHostAddress::LocalHost, &error));
        QVERIFY(error.contains("cannot listen"));
        QVERIFY(!second.isRunning());
    }
};

VORMELD_TEST_MAIN(TstProcess)
#include "tst_process.moc"
