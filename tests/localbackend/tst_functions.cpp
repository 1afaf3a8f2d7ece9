/*
 * Drives the local backend's functions over real HTTP requests and checks who they act for, how
 * they answer or time out, and what deleting an account leaves behind. A test starts a
 * WireBackend, signs users up, registers handlers directly on b.backend and then calls them under
 * /functions/v1. Results are read from three places: the reply, the backend's list of recorded
 * calls, and the database and stored files in its data folder. The server shares the test's
 * thread, so waiting has to keep the event loop turning. Tests about time use a ManualClock, moved
 * only once the request concerned is known to have arrived.
 */
#include "wire_client.h"

#include "localbackend/social_functions.h"
#include "platform/async/clock.h"
#include "support/test_main.h"

#include <QDir>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>

#include <thread>

using namespace vormeld;
using namespace vormeld::test;
using vormeld::localbackend::FunctionCall;
using vormeld::localbackend::FunctionContext;
using vormeld::localbackend::FunctionReply;

// Test functions build a backend of their own, so accounts, handlers and recorded calls do not
// carry over between them. The rows of functionsRefuseADeletedAccount are the exception and share
// the two members below.
class TstFunctions : public QObject
{
    Q_OBJECT

    // One backend with one deleted account for the rows of functionsRefuseADeletedAccount.
    std::unique_ptr<WireBackend> m_afterDeletion;
    // Keeps the access token issued before the deletion, which is what the rows send. It is filled
    // in together with m_afterDeletion by whichever row runs first.
    WireUser m_gone;

private slots:
    // Follows one function name through its life: answered by a handler for a user, then for the
    // anon key, then called again after the handler is removed.
    void handlersAnswerAndCallsAreRecorded()
    {
        WireBackend b;
        const WireUser a = b.signUp("a@example.com");
        const WireUser other = b.signUp("b@example.com");
        // The status is 202 because a default FunctionReply already gives 200; only a different
        // number shows that the handler's own status reaches the client.
        b.backend.setFunctionHandler("generate_ai2", [](const FunctionCall &, FunctionContext &) {
            return FunctionReply{202, "{\"skipped\":true}", "application/json", {}};
        });
        // The caller comes from the token, never from the body.
        const QByteArray body = json({{"conversationId", "c1"}, {"userId", other.id}});
        const WireReply r = b.request("POST", "/functions/v1/generate_ai2", body, WireBackend::as(a, {{"x-region", "eu"}}));
        QCOMPARE(r.status, 202);
        QCOMPARE(r.object(), (QJsonObject{{"skipped", true}}));
        QCOMPARE(r.header("content-type"), QByteArray("application/json"));
        // QCOMPARE leaves the test function when it fails, so the size check on the next line also
        // keeps calls[0] from reading an empty list.
        const QList<FunctionCall> calls = b.backend.functionCalls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].name, QString("generate_ai2"));
        QCOMPARE(calls[0].userId, a.id);
        QCOMPARE(calls[0].body, body);
        QCOMPARE(calls[0].headers.value("x-region"), QByteArray("eu"));
        QCOMPARE(calls[0].headers.value("authorization"), "Bearer " + a.accessToken.toLatin1());

        // The anon key reaches a function with no user.
        b.request("POST", "/functions/v1/generate_ai2", "{}", WireBackend::bearer(b.anonKey()));
        // A null and an empty QString compare equal, so this accepts either form of "no user".
        QCOMPARE(b.backend.functionCalls().last().userId, QString());
        b.backend.clearFunctionCalls();
        QVERIFY(b.backend.functionCalls().isEmpty());

        b.backend.removeFunctionHandler("generate_ai2");
        // The name stays known without its handler, so the answer is 501 and not the 404 of an
        // unknown function.
        const WireReply none = b.request("POST", "/functions/v1/generate_ai2", "{}", WireBackend::as(a));
        QCOMPARE(none.status, 501);
        QVERIFY(none.object().value("error").toString().contains("generate_ai2"));
    }

    // The token column holds a keyword that refusals() turns into headers. The field column names
    // the JSON key that carries the text, which differs by refusal: "error" for a 501, "message"
    // for a 404 or 401.
    void refusals_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("token"); // "user", "none", "forged"
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("field");
        QTest::newRow("unknown function") << QByteArray("/functions/v1/nope") << "user" << 404 << "message";
        QTest::newRow("no local behaviour") << QByteArray("/functions/v1/gmail_fetch_inbox") << "user" << 501 << "error";
        QTest::newRow("no bearer") << QByteArray("/functions/v1/gmail_fetch_inbox") << "none" << 401 << "message";
        QTest::newRow("forged bearer") << QByteArray("/functions/v1/gmail_fetch_inbox") << "forged" << 401 << "message";
    }
    void refusals()
    {
        QFETCH(QByteArray, path);
        QFETCH(QString, token);
        QFETCH(int, status);
        QFETCH(QString, field);
        WireBackend b;
        WireUser u = b.signUp("a@example.com");
        // Cutting three characters off the end damages the token's signature while its header and
        // payload stay readable, so the refusal has to come from checking the signature.
        if (token == "forged")
            u.accessToken.chop(3);
        const WireReply r = b.request("POST", path, "{}", token == "none" ? Headers{} : WireBackend::as(u));
        QCOMPARE(r.status, status);
        QVERIFY(r.object().value(field).isString());
        // Authentication comes before recording: the 401 rows leave no call, while the 404 and 501
        // rows are recorded although nothing handled them.
        QCOMPARE(b.backend.functionCalls().size(), token == "user" ? 1 : 0);
    }

    void tooLargeBodiesAreRefused()
    {
        WireBackend b;
        const WireUser u = b.signUp("a@example.com");
        // The body is 10,485,760 bytes and no handler is registered, so a 413 in place of a 501
        // shows that the size is checked before the function is looked at.
        const WireReply r = b.request("POST", "/functions/v1/generate_ai2", QByteArray(10 * 1024 * 1024, 'x'), WireBackend::as(u));
        QCOMPARE(r.status, 413);
        QVERIFY(r.object().value("error").isString());
        QVERIFY(b.backend.functionCalls().isEmpty());
    }

    // Contrasts the two ways a handler can write: ctx.insert is held to the caller's row-level
    // rules, ctx.insertAsService is not. The same handler runs twice, first on the caller's own
    // conversation and then on another user's.
    void handlersWorkAsTheCaller()
    {
        WireBackend b;
        const WireUser a = b.signUp("a@example.com");
        const WireUser other = b.signUp("b@example.com");
        const QString mine = b.insert(a, "conversations", {{"user_id", a.id}}).value("id").toString();
        const QString theirs = b.insert(other, "conversations", {{"user_id", other.id}}).value("id").toString();
        QString asUserError;
        QVariantMap asService;
        // Starts at -1 so that a handler that never ran cannot pass for one that found 0 rows.
        int seen = -1;
        // The locals are captured by reference. That works because b.request returns only after
        // the reply, so they outlive both calls and already hold the results when they are
        // checked.
        b.backend.setFunctionHandler("generate_ai2", [&](const FunctionCall &call, FunctionContext &ctx) {
            const QString conversation = QJsonDocument::fromJson(call.body).object().value("conversationId").toString();
            ctx.insert("messages", {{"conversation_id", conversation}, {"sender", "ai"}, {"content", "Reply"}}, &asUserError);
            asService = ctx.insertAsService("ai_drafts", {{"conversation_id", conversation}, {"draft_text", "Draft"}});
            seen = int(ctx.select("messages", "conversation_id=eq." + conversation).size());
            // The reply is 200 whatever happened to the insert above: a refused write reaches the
            // handler as text in asUserError and does not fail the request by itself.
            return FunctionReply{};
        });
        QCOMPARE(b.request("POST", "/functions/v1/generate_ai2", json({{"conversationId", mine}}), WireBackend::as(a)).status, 200);
        QVERIFY(asUserError.isEmpty());
        QCOMPARE(seen, 1);
        QCOMPARE(b.request("GET", "/rest/v1/messages", {}, WireBackend::as(a)).array().size(), 1);

        // Aimed at another user's conversation, the user's write is refused.
        QCOMPARE(b.request("POST", "/functions/v1/generate_ai2", json({{"conversationId", theirs}}), WireBackend::as(a)).status, 200);
        QVERIFY(asUserError.contains("row-level security"));
        QCOMPARE(seen, 0);
        QCOMPARE(b.request("GET", "/rest/v1/messages", {}, WireBackend::as(other)).array(), QJsonArray());
        // The second call overwrote asService, and a failed insert would have left no draft_text
        // in it. So this shows that the service write went through on the conversation where the
        // user's write was refused.
        QCOMPARE(asService.value("draft_text").toString(), QString("Draft"));
    }

    // The delay is counted on the ManualClock, so half a minute passes here without real waiting.
    void repliesWaitForTheirDelayOnTheBackendClock()
    {
        ManualClock clock;
        WireBackend b(&clock);
        const WireUser u = b.signUp("a@example.com");
        b.backend.setFunctionHandler("slow", [](const FunctionCall &, FunctionContext &) {
            return FunctionReply{200, "{\"done\":true}", "application/json", std::chrono::seconds(30)};
        });
        QNetworkReply *reply = b.startPost("/functions/v1/slow", "{}", u);
        // The clock may move only after the handler has run. Advanced earlier, the 30 seconds
        // would be counted from a later start and the reply would still be pending at the end.
        QVERIFY(QTest::qWaitFor([&] { return b.backend.functionCalls().size() == 1; }, 5000));
        QVERIFY(!reply->isFinished());
        // 29 seconds leave the reply one second short. The next step makes exactly 30, so reaching
        // the moment is enough and it need not be passed.
        clock.advance(std::chrono::seconds(29));
        QVERIFY(!reply->isFinished());
        clock.advance(std::chrono::seconds(1));
        QVERIFY(QTest::qWaitFor([&] { return reply->isFinished(); }, 5000));
        QCOMPARE(reply->readAll(), QByteArray("{\"done\":true}"));
        reply->deleteLater();
    }

    // A handler that answers from a worker, and one that never answers: the
    // first gets its reply, the second a 504 at its limit, and the server goes
    // on serving others while both wait. A late answer changes nothing.
    void asynchronousHandlersAnswerLaterOrTimeOut()
    {
        ManualClock clock;
        WireBackend b(&clock);
        const WireUser u = b.signUp("a@example.com");
        // Holds the stalled request's answer after its handler has returned, which is what keeps
        // that request open. It is declared after b and so is destroyed before it.
        localbackend::FunctionAnswer held;
        b.backend.setAsyncFunctionHandler(
            "worker",
            [&b](const FunctionCall &call, FunctionContext &context, localbackend::FunctionAnswer answer) {
                // User id and body are copied for the thread, because call and context are
                // references that cannot be relied on once the handler has returned.
                const QString who = context.userId();
                // Serves as the target of the queued call below, which makes the answer run on the
                // backend's thread and not on the worker.
                QObject *home = &b.backend;
                std::thread([home, who, body = call.body, answer] {
                    // This is real time, so the handler has returned long before the answer comes.
                    // The manual clock stands still meanwhile, and the 10 second limit does not
                    // come any closer.
                    QThread::msleep(20);
                    QMetaObject::invokeMethod(home, [answer, who, body] {
                        answer(FunctionReply{200, json({{"user", who}, {"echo", QString::fromUtf8(body)}}),
                                             "application/json", {}});
                    }, Qt::QueuedConnection);
                }).detach();
            },
            std::chrono::seconds(10));
        b.backend.setAsyncFunctionHandler(
            "stalled", [&held](const FunctionCall &, FunctionContext &, localbackend::FunctionAnswer answer) {
                held = std::move(answer);
            },
            std::chrono::seconds(5));

        QNetworkReply *stalled = b.startPost("/functions/v1/stalled", "{}", u);
        // Once the answer is held, the request is known to be waiting, and its 5 second limit has
        // started before the clock is moved.
        QVERIFY(QTest::qWaitFor([&] { return bool(held); }, 5000));

        // This request blocks the test until it is answered, so getting past it proves that the
        // stalled one does not hold up the server.
        const WireReply fromWorker = b.request("POST", "/functions/v1/worker", R"({"n":1})", WireBackend::as(u));
        QCOMPARE(fromWorker.status, 200);
        QCOMPARE(fromWorker.object().value("user").toString(), u.id);
        QCOMPARE(fromWorker.object().value("echo").toString(), QString(R"({"n":1})"));
        QVERIFY(!stalled->isFinished());

        // Exactly the limit of "stalled". The worker's request has already been answered, so its
        // longer limit plays no part.
        clock.advance(std::chrono::seconds(5));
        QVERIFY(QTest::qWaitFor([&] { return stalled->isFinished(); }, 5000));
        QCOMPARE(stalled->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 504);
        QVERIFY(!QJsonDocument::fromJson(stalled->readAll()).object().value("error").toString().isEmpty());
        held(FunctionReply{200, "{}", "application/json", {}}); // too late: dropped
        stalled->deleteLater();

        // A test's recording handler still replaces an asynchronous one.
        b.backend.setFunctionHandler("worker", [](const FunctionCall &, FunctionContext &) {
            return FunctionReply{201, "{}", "application/json", {}};
        });
        // The worker answered 200, so 201 can come only from the handler that replaced it.
        QCOMPARE(b.request("POST", "/functions/v1/worker", "{}", WireBackend::as(u)).status, 201);
    }

    // Gives the caller rows in tables that are tied to a user in different ways, then expects none
    // of them left while the other user's rows remain.
    void deleteAccountRemovesEverythingOfTheCaller()
    {
        WireBackend b;
        const WireUser a = b.signUp("a@example.com");
        const WireUser other = b.signUp("b@example.com");
        b.insert(a, "customers", {{"user_id", a.id}, {"name", "Mine"}});
        b.insert(other, "customers", {{"user_id", other.id}, {"name", "Theirs"}});
        // A message names only its conversation, a profile uses the user's id as its own id, and
        // team_members has owner_user_id. Deleting by a user_id column alone would miss all three.
        const QString conv = b.insert(a, "conversations", {{"user_id", a.id}}).value("id").toString();
        b.insert(a, "messages", {{"conversation_id", conv}, {"sender", "user"}});
        b.insert(a, "profiles", {{"id", a.id}});
        b.insert(a, "team_members", {{"owner_user_id", a.id}, {"member_email", "c@example.com"}});
        // Both users invite the same address, so a deletion that went by member_email would take
        // this row too and the total of 1 below would fail.
        b.insert(other, "team_members", {{"owner_user_id", other.id}, {"member_email", "c@example.com"}});
        b.insert(a, "oauth_debug_logs", {{"user_id", a.id}, {"log", "step 1"}, {"pages_found", 0}});
        b.insert(a, "social_accounts", {{"user_id", a.id}, {"platform", "facebook"}, {"account_name", "Page"},
                                        {"page_id", "p1"}});
        QCOMPARE(b.request("POST", "/storage/v1/object/social-images/a.png", "png", WireBackend::as(a, {{"Content-Type", "image/png"}}))
                     .status,
                 200);

        // The body cannot name someone else.
        const WireReply r = b.request("POST", "/functions/v1/delete_account", json({{"userId", other.id}}), WireBackend::as(a));
        QCOMPARE(r.status, 200);
        QCOMPARE(b.request("POST", "/auth/v1/token?grant_type=password",
                           json({{"email", "a@example.com"}, {"password", "secret123"}}))
                     .status,
                 400);
        // Storage reports its status inside the JSON body as a string, hence "404" in quotes and
        // not the number.
        QCOMPARE(b.request("GET", "/storage/v1/object/public/social-images/a.png", {}, {}, false).object().value("statusCode"),
                 QJsonValue("404"));
        // The counts read the database in the data folder directly, because over REST a caller
        // sees only the rows the access rules allow. The folder belongs to b and outlasts the
        // stop.
        b.backend.stop();
        const QString dir = b.dir.path();
        QCOMPARE(countRows(dir, "SELECT count(*) FROM customers WHERE user_id = '" + a.id + "'"), 0);
        QCOMPARE(countRows(dir, "SELECT count(*) FROM conversations"), 0);
        QCOMPARE(countRows(dir, "SELECT count(*) FROM messages"), 0);
        QCOMPARE(countRows(dir, "SELECT count(*) FROM profiles"), 0);
        QCOMPARE(countRows(dir, "SELECT count(*) FROM team_members WHERE owner_user_id = '" + a.id + "'"), 0);
        // The row left is the other user's. Totals of 1 here and below, next to 0 for the caller,
        // show that the deletion did not reach too far.
        QCOMPARE(countRows(dir, "SELECT count(*) FROM team_members"), 1);
        QCOMPARE(countRows(dir, "SELECT count(*) FROM oauth_debug_logs"), 0);
        QCOMPARE(countRows(dir, "SELECT count(*) FROM social_accounts"), 0);
        QCOMPARE(countRows(dir, "SELECT count(*) FROM storage_objects"), 0);
        QCOMPARE(countRows(dir, "SELECT count(*) FROM auth_sessions WHERE user_id = '" + a.id + "'"), 0);
        QCOMPARE(countRows(dir, "SELECT count(*) FROM customers"), 1);
        QCOMPARE(countRows(dir, "SELECT count(*) FROM auth_users"), 1);
    }

    // This backend cannot publish: at each scheduled post's time it marks the
    // post failed, with the reason, and leaves every other post alone. A post
    // that fell due while the backend was stopped fails when it starts.
    void scheduledPostsFailAtTheirTime()
    {
        ManualClock clock;
        WireBackend b(&clock);
        const WireUser u = b.signUp("a@example.com");
        // Stores a post due the given number of minutes after the clock's present time: 10 minutes
        // become 600 seconds. ISODate drops the milliseconds, so a post is due no later than the
        // minute asked for.
        auto post = [&](const QString &status, std::chrono::minutes in) {
            return b.insert(u, "social_posts", {{"user_id", u.id}, {"status", status},
                                                {"scheduled_for", clock.now().addSecs(in.count() * 60).toString(Qt::ISODate)}})
                .value("id")
                .toString();
        };
        // All within the hour of the session's access token.
        const QString soon = post("scheduled", std::chrono::minutes(10));
        const QString later = post("scheduled", std::chrono::minutes(40));
        const QString draft = post("draft", std::chrono::minutes(5));
        // Joins both columns into one string, so a single comparison also covers the reason. A
        // post without an error reads "scheduled|", with nothing after the bar.
        auto state = [&](const QString &id) {
            const QJsonObject row = b.request("GET", "/rest/v1/social_posts?select=status,post_error&id=eq." + id.toLatin1(),
                                              {}, WireBackend::as(u))
                                        .array()
                                        .first()
                                        .toObject();
            return row.value("status").toString() + '|' + row.value("post_error").toString();
        };
        const QString failed = "failed|" + QString::fromUtf8(localbackend::kNoSocialPublishing);
        // At minute 9 the draft's time, minute 5, has already gone by, while the first scheduled
        // post is still a minute away.
        clock.advance(std::chrono::minutes(9));
        QCOMPARE(state(soon), QString("scheduled|"));
        clock.advance(std::chrono::minutes(1));
        QCOMPARE(state(soon), failed);
        QCOMPARE(state(later), QString("scheduled|"));
        QCOMPARE(state(draft), QString("draft|"));
        // One scheduled after the others, but due before the next of them.
        const QString sooner = post("scheduled", std::chrono::minutes(5));
        // Now minute 15, the due time of the post just added. The backend must have brought its
        // next check forward, since the only other scheduled post is due at minute 40.
        clock.advance(std::chrono::minutes(5));
        QCOMPARE(state(sooner), failed);
        QCOMPARE(state(later), QString("scheduled|"));

        b.backend.stop();
        // Moves from minute 15 to 45, past the remaining post's time at 40 but still within the
        // hour for which the user's token is good.
        clock.advance(std::chrono::minutes(30));
        QString error;
        // Starting again on the same folder brings back the stored posts. Port 0 lets the system
        // choose a free port.
        QVERIFY2(b.backend.start(b.dir.path(), 0, QHostAddress::LocalHost, &error), qPrintable(error));
        QCOMPARE(state(later), failed);
        QCOMPARE(state(draft), QString("draft|"));
    }

    // Qt Test calls this once after the last test function, so the shared backend lasts through
    // all its rows. If none of them ran, the reset does nothing.
    void cleanupTestCase() { m_afterDeletion.reset(); }

    // Rows of the user wherever they are, found by their ids in any column
    // of any table (the backend's own tables included), and the stored files.
    void deletionLeavesNoTraceOfTheUser()
    {
        WireBackend b;
        const WireUser a = b.signUp("a@example.com");
        const WireUser other = b.signUp("b@example.com");
        // Rows may refer to the session and not to the user, so its id is taken from the token now
        // and searched for as well.
        const QString session = jwtPayload(a.accessToken).value("session_id").toString();
        // Both users get the same set of rows. The second set is the control that shows the
        // deletion stopped at its own account.
        for (const WireUser &u : {a, other}) {
            const QString conv = b.insert(u, "conversations", {{"user_id", u.id}}).value("id").toString();
            QVERIFY(!b.insert(u, "messages", {{"conversation_id", conv}, {"sender", "user"}}).isEmpty());
            QVERIFY(!b.insert(u, "ai_drafts", {{"conversation_id", conv}, {"draft_text", "Hi"}}).isEmpty());
            const QString invoice = b.insert(u, "invoices", {{"user_id", u.id}}).value("id").toString();
            QVERIFY(!b.insert(u, "invoice_items", {{"invoice_id", invoice}}).isEmpty());
            for (const char *table : {"customers", "appointments", "social_posts", "social_accounts", "gmail_threads",
                                      "oauth_debug_logs"})
                QVERIFY2(!b.insert(u, table, {{"user_id", u.id}}).isEmpty(), table);
            QVERIFY(!b.insert(u, "profiles", {{"id", u.id}}).isEmpty());
            QVERIFY(!b.insert(u, "team_members", {{"owner_user_id", u.id}, {"member_email", "c@example.com"}}).isEmpty());
            // Users may not insert into these two tables themselves, so the rows go in as the
            // service.
            QVERIFY(!b.backend.insertRowAsService("gmail_tokens", {{"user_id", u.id}}).isEmpty());
            QVERIFY(!b.backend.insertRowAsService("domain_mail_accounts", {{"user_id", u.id}}).isEmpty());
            // Leaves a row in gmail_oauth_states for the user, which is counted again at the end.
            QCOMPARE(b.request("POST", "/functions/v1/gmail_oauth_state", "{}", WireBackend::as(u)).status, 200);
            QCOMPARE(b.request("POST", "/storage/v1/object/social-images/" + u.id.toLatin1() + ".png", "png",
                               WireBackend::as(u, {{"Content-Type", "image/png"}}))
                         .status,
                     200);
        }
        {
            // The backend's own rows behind the mail connections.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "secrets");
            db.setDatabaseName(b.dir.path() + "/backend.sqlite3");
            QVERIFY(db.open());
            QSqlQuery q(db);
            // Only user_id matters to the scan; the other values are there to fill the columns.
            QVERIFY(q.exec("INSERT INTO gmail_oauth_grants (user_id, access_token, expires_at, updated_at) VALUES ('" +
                           a.id + "', 'x', 'now', 'now')"));
            QVERIFY(q.exec("INSERT INTO domain_mail_secrets (user_id, imap_host, imap_port, smtp_host, smtp_port, "
                           "imap_implicit_tls, smtp_implicit_tls, password_sealed, updated_at) VALUES ('" +
                           a.id + "', 'h', 993, 'h', 465, 1, 1, 'x', 'now')"));
        }
        // The braces above end the connection handle and its query first, because Qt warns when a
        // connection is removed while still in use.
        QSqlDatabase::removeDatabase("secrets");

        QCOMPARE(b.request("POST", "/functions/v1/delete_account", "{}", WireBackend::as(a)).status, 200);
        b.backend.stop();

        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "scan");
        db.setDatabaseName(b.dir.path() + "/backend.sqlite3");
        QVERIFY(db.open());
        QSqlQuery tables(db);
        QVERIFY(tables.exec("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"));
        int scanned = 0;
        while (tables.next()) {
            const QString table = tables.value(0).toString();
            QSqlQuery columns(db);
            QVERIFY(columns.exec("SELECT name FROM pragma_table_info('" + table + "')"));
            while (columns.next()) {
                const QString column = columns.value(0).toString();
                for (const QString &id : {a.id, session}) {
                    QSqlQuery hits(db);
                    // Searches inside the value and not for equality, so an id within a path or
                    // JSON text is found too, such as the stored image named after the user. A
                    // NULL gives NULL and is not counted. Passing all three values to one arg()
                    // call keeps a value containing a place marker from being substituted again.
                    QVERIFY(hits.exec(QStringLiteral("SELECT count(*) FROM \"%1\" WHERE instr(CAST(\"%2\" AS TEXT), '%3') > 0")
                                          .arg(table, column, id)));
                    QVERIFY(hits.next());
                    QVERIFY2(hits.value(0).toInt() == 0, qPrintable(table + '.' + column));
                }
                ++scanned;
            }
        }
        // Without this the test would pass if the table query returned nothing, because the loop
        // would then check no column at all.
        QVERIFY(scanned > 100);
        // The other user keeps everything.
        QSqlQuery theirs(db);
        QVERIFY(theirs.exec("SELECT (SELECT count(*) FROM messages) + (SELECT count(*) FROM invoice_items) + "
                            "(SELECT count(*) FROM gmail_oauth_states) + (SELECT count(*) FROM storage_objects)"));
        QVERIFY(theirs.next());
        // One row of the other user in each of the four tables: 1 + 1 + 1 + 1.
        QCOMPARE(theirs.value(0).toInt(), 4);
        db.close();
        // Gives up the last handle to the connection before its name is removed.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("scan");
        QCOMPARE(QDir(b.dir.path() + "/storage/objects").entryList(QDir::Files).size(), 1);
    }

    // A deleted account's rows leave the files at once: the write-ahead log is
    // emptied into the database file, and the pages they stood in there are
    // overwritten, while the other user's rows stay.
    void deletedAccountLeavesNothingInTheFiles()
    {
        WireBackend b;
        // The address and the names are unusual strings, so a match in the raw bytes can come only
        // from these rows.
        const WireUser a = b.signUp("gone-7q2@example.com");
        const WireUser other = b.signUp("kept@example.com");
        QVERIFY(!b.insert(a, "customers", {{"user_id", a.id}, {"name", "Gone-Marker-7Q2"}}).isEmpty());
        QVERIFY(!b.insert(other, "customers", {{"user_id", other.id}, {"name", "Kept-Marker-9Z4"}}).isEmpty());
        const QString path = b.dir.path() + "/backend.sqlite3";
        // Reads the raw bytes of the database and its write-ahead log together, since a fresh row
        // may so far stand only in the log. A log that cannot be opened counts as empty.
        const auto stored = [&] {
            QByteArray bytes;
            for (const QString &file : {path, path + "-wal"}) {
                QFile f(file);
                if (f.open(QIODevice::ReadOnly))
                    bytes += f.readAll();
            }
            return bytes;
        };
        // The markers must be found before the deletion, otherwise their absence afterwards would
        // prove nothing.
        QVERIFY(stored().contains("Gone-Marker-7Q2"));
        QVERIFY(stored().contains("gone-7q2@example.com"));

        QCOMPARE(b.request("POST", "/functions/v1/delete_account", "{}", WireBackend::as(a)).status, 200);
        QCOMPARE(QFileInfo(path + "-wal").size(), 0);
        const QByteArray after = stored();
        QVERIFY(!after.contains("Gone-Marker-7Q2"));
        QVERIFY(!after.contains("gone-7q2@example.com"));
        QVERIFY(!after.contains(a.id.toLatin1()));
        // Shows that the files were really read and still hold data, so the missing markers are
        // not the result of an empty buffer.
        QVERIFY(after.contains("Kept-Marker-9Z4"));
        QCOMPARE(b.request("GET", "/rest/v1/customers?select=name", {}, WireBackend::as(other)).body,
                 QByteArray("[{\"name\":\"Kept-Marker-9Z4\"}]"));
    }

    // A read on a worker connection holds the log while it runs: the deletion
    // answers without waiting for it, and the log is emptied once it ends.
    void aDeletionDuringALongReadEmptiesTheLogAfterIt()
    {
        WireBackend b;
        // Bounds the slow read below, so the test ends even if the read would run far longer.
        b.backend.setStatementTimeout(std::chrono::seconds(4));
        const WireUser a = b.signUp("gone@example.com");
        const WireUser reader = b.signUp("reader@example.com");
        QVERIFY(!b.insert(a, "customers", {{"user_id", a.id}, {"name", "Gone-Marker-7Q2"}}).isEmpty());
        QVERIFY(!b.insert(reader, "customers", {{"user_id", reader.id}, {"notes", QString(1 << 20, 'a')}}).isEmpty());
        const int offTheLoop = b.backend.longRequestCount();
        // The notes are 1,048,576 times "a", and the pattern wants 9,999 characters ending in "b".
        // There is no "b", so the match fails, but only after long comparisons at place after
        // place.
        QNetworkReply *slow = b.start(
            "GET", "/rest/v1/customers?select=id&notes=like.*" + QByteArray("a_").repeated(4999) + "b*", reader);
        // The counter rises when a request leaves the event loop. Deleting before that could
        // finish before the read holds the log, and the case would not be tested.
        QVERIFY(QTest::qWaitFor([&] { return b.backend.longRequestCount() == offTheLoop + 1; }, 10000));

        QCOMPARE(b.request("POST", "/functions/v1/delete_account", "{}", WireBackend::as(a)).status, 200);
        QVERIFY2(!slow->isFinished(), "the deletion waited for the read");
        const QString wal = b.dir.path() + "/backend.sqlite3-wal";
        // The log can be emptied only after the read has ended, by its result or by the statement
        // timeout, so this polls in real time.
        QTRY_COMPARE_WITH_TIMEOUT(QFileInfo(wal).size(), 0, 20000);
        QFile file(b.dir.path() + "/backend.sqlite3");
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("Gone-Marker-7Q2"));
        QVERIFY(QTest::qWaitFor([&] { return slow->isFinished(); }, 20000));
        slow->deleteLater();
    }

    // A stored file that could not be removed with its account is logged and
    // removed at the next start; the account is gone either way.
    void aFileLeftByADeletionGoesAtTheNextStart()
    {
        WireBackend b;
        const WireUser a = b.signUp("a@example.com");
        QCOMPARE(b.request("POST", "/storage/v1/object/social-images/a.png", "png",
                           WireBackend::as(a, {{"Content-Type", "image/png"}}))
                     .status,
                 200);
        const QDir objects(b.dir.path() + "/storage/objects");
        // The upload above is the only stored file, so the first entry is its blob.
        const QString blob = objects.filePath(objects.entryList(QDir::Files).value(0));
        // A folder in the file's place cannot be removed as a file.
        QVERIFY(QFile::remove(blob) && QDir().mkpath(blob + "/inside"));
        // Has to stand before the request. It keeps the expected warning out of the output and
        // also fails the test if the warning never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not remove the stored file"));
        QCOMPARE(b.request("POST", "/functions/v1/delete_account", "{}", WireBackend::as(a)).status, 200);
        QVERIFY(b.backend.userId("a@example.com").isEmpty());
        b.backend.stop();

        // Puts an ordinary file back at the same path, so that this time the removal at the start
        // can succeed.
        QVERIFY(QDir(blob).removeRecursively());
        QFile left(blob);
        QVERIFY(left.open(QIODevice::WriteOnly) && left.write("png") == 3);
        left.close();
        QString error;
        QVERIFY2(b.backend.start(b.dir.path(), 0, QHostAddress::LocalHost, &error), qPrintable(error));
        QVERIFY(!QFile::exists(blob));
    }

    // A token outlives its account: no function acts for an account that is gone.
    void functionsRefuseADeletedAccount_data()
    {
        QTest::addColumn<QString>("name");
        // The list is kept by hand, so a new function is covered only once its name is added here.
        // delete_account is in it as well: an account cannot be deleted twice.
        for (const char *name :
             {"generate_ai2", "gmail_ai_reply", "gmail_compose_ai", "generate_social_post", "generate_ai_image",
              "gmail_fetch_inbox", "gmail_fetch_thread", "gmail_mark_read", "gmail_send_reply", "gmail_send_email",
              "domain_mail_connect", "mail_imap_fetch", "mail_imap_thread", "mail_imap_mark_read", "mail_smtp_send",
              "send_invoice_email", "send_appointment_confirmation", "meta_oauth", "post_to_social",
              "fetch_fb_insights", "delete_account", "gmail_oauth_state"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void functionsRefuseADeletedAccount()
    {
        QFETCH(QString, name);
        // The first row to run creates and deletes the account, so a row also works when it is run
        // alone. Sharing is possible because a refused call leaves nothing behind for the next
        // row.
        if (!m_afterDeletion) {
            m_afterDeletion = std::make_unique<WireBackend>();
            m_gone = m_afterDeletion->signUp("gone@example.com");
            QCOMPARE(m_afterDeletion->request("POST", "/functions/v1/delete_account", "{}", WireBackend::as(m_gone))
                         .status,
                     200);
        }
        WireBackend &b = *m_afterDeletion;
        const WireUser &gone = m_gone;
        // One body with the fields of many functions, so that a refusal comes from the missing
        // account and not from a missing field.
        const QJsonObject body{{"email", "gone@example.com"}, {"password", "mailbox-secret"},
                               {"imapHost", "127.0.0.1"}, {"smtpHost", "127.0.0.1"}, {"conversationId", gone.id},
                               {"action", "get_oauth_url"}, {"user_id", gone.id}, {"toEmail", "c@example.com"}};
        const WireReply r = b.request("POST", "/functions/v1/" + name.toLatin1(), json(body), WireBackend::as(gone));
        // For a living user gmail_fetch_inbox answers 501, yet here it must be 401: the account is
        // checked before the function's behaviour.
        QCOMPARE(r.status, 401);
        QCOMPARE(r.object().value("error").toString(), QString("This account no longer exists"));
        // Counts cannot be negative, so a sum of 0 means that each of the three tables is empty.
        QCOMPARE(countRows(b.dir.path(), "SELECT (SELECT count(*) FROM domain_mail_accounts) + "
                                         "(SELECT count(*) FROM gmail_oauth_states) + (SELECT count(*) FROM auth_users)"),
                 0);
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the code that moc generates for it has to be
// included at the end, after the class is complete.
VORMELD_TEST_MAIN(TstFunctions)
#include "tst_functions.moc"
