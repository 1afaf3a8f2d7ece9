/*
 * Tests the Gmail sign-in and the mail functions of the local backend over HTTP. A signed-in user
 * asks gmail_oauth_state for a state, gmail_oauth_callback brings it back with a code, and a
 * stubbed exchange turns the code into tokens, so the tests need no connection to Google. The
 * outcome is then checked from several sides: the HTTP reply, what a user can read over REST, the
 * grant the backend hands out in process, and the files in its data folder. The exchange has to be
 * installed before the callback that relies on it, and the database is edited directly only
 * between stop() and start().
 */
#include "wire_client.h"
#include "localbackend/ai_functions.h"

#include "platform/async/clock.h"
#include "support/test_main.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

using namespace vormeld;
using namespace vormeld::test;
using vormeld::localbackend::FunctionCall;
using vormeld::localbackend::FunctionContext;
using vormeld::localbackend::FunctionReply;
using vormeld::localbackend::GmailGrant;

namespace {

// A state whose payload names someone else, signature left as it was.
QString withSubject(const QString &state, const QString &userId)
{
    // A state is taken as parts joined by dots, with the JSON claims base64url-coded in parts[1].
    // The caller has to pass one with at least two parts, since parts[1] is read without a length
    // check.
    QList<QByteArray> parts = state.toLatin1().split('.');
    // The same options decode and encode the payload. Written back in the URL-safe alphabet and
    // without '=' padding, it is still well formed, so a refusal comes from the signature and not
    // from a payload that cannot be read.
    const auto options = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
    QJsonObject claims = QJsonDocument::fromJson(QByteArray::fromBase64(parts[1], options)).object();
    claims.insert("sub", userId);
    parts[1] = QJsonDocument(claims).toJson(QJsonDocument::Compact).toBase64(options);
    return QString::fromLatin1(parts.join('.'));
}

// Runs one statement on the backend's database file over a connection of its own and returns false
// if the open or the statement fails. The tests call it while the backend is stopped, so that the
// next start() finds the change already in place.
bool execute(const QString &dataDir, const QString &sql)
{
    bool ok = false;
    {
        // The inner block ends the life of `db` and of the temporary query before removeDatabase()
        // runs. Qt requires that no handle to the connection is left by then; otherwise it warns,
        // and what still uses the connection stops working.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "write");
        db.setDatabaseName(dataDir + "/backend.sqlite3");
        ok = db.open() && QSqlQuery(db).exec(sql);
    }
    QSqlDatabase::removeDatabase("write");
    return ok;
}

// Whether any file of the data folder (the database, its log, the keys) holds `text`.
bool onDisk(const QString &dataDir, const QByteArray &text)
{
    // Looks at the raw bytes of the files directly in the folder, without going into subfolders. A
    // value stored encrypted or encoded is not found, which is how the tests tell a sealed token
    // from a plain one.
    for (const QFileInfo &info : QDir(dataDir).entryInfoList(QDir::Files)) {
        QFile file(info.filePath());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            return true;
    }
    return false;
}

} // namespace

class TstMailFunctions : public QObject
{
    Q_OBJECT

    struct Setup
    {
        // The order of these members matters: the backend takes the clock's address, and the users
        // are signed up through the backend. Built from top to bottom and destroyed in reverse,
        // the clock is there before the backend and outlives it.
        ManualClock clock;
        WireBackend b{&clock};
        WireUser a = b.signUp("a@example.com");
        WireUser other = b.signUp("b@example.com");
        QStringList codes; // what the exchange was asked to trade

        Setup()
        {
            // Stands in for Google's token exchange. The tokens are made from the code, "c0de/1"
            // giving "access-c0de/1" and "refresh-c0de/1", so a test can tell which code led to a
            // stored grant and can search the disk for it. The lambda keeps `this`, so a Setup has
            // to stay where it was built.
            b.backend.setGmailCodeExchange([this](const QString &code) -> std::optional<GmailGrant> {
                codes << code;
                if (code == "refused")
                    return std::nullopt;
                return GmailGrant{"owner@gmail.com", "access-" + code, "refresh-" + code, std::chrono::seconds(3600)};
            });
        }

        // Returns an empty string for a status other than 200, which callers can test with
        // isEmpty().
        QString issueState(const WireUser &user)
        {
            const WireReply r = b.request("POST", "/functions/v1/gmail_oauth_state", "{}", WireBackend::as(user));
            return r.status == 200 ? r.object().value("state").toString() : QString();
        }
        // Google's redirect in the browser: no key, no token.
        WireReply callback(const QString &state, const QString &code = "c0de/1", const QString &error = {})
        {
            // An empty value leaves its parameter out of the query altogether, so an empty state
            // means no state and not a blank one. Values are percent-encoded: "c0de/1" travels as
            // "code=c0de%2F1", and the backend has to decode it before the exchange sees it.
            QByteArrayList query;
            for (const auto &[key, value] : {std::pair{"code", code}, {"state", state}, {"error", error}}) {
                if (!value.isEmpty())
                    query << key + ('=' + QUrl::toPercentEncoding(value));
            }
            return b.request("GET", "/functions/v1/gmail_oauth_callback?" + query.join('&'), {}, {}, false);
        }
        // Counts in the database itself and not over REST, so a row stored for the wrong user is
        // found whoever may read it.
        int tokenRows(const WireUser &user)
        {
            return countRows(b.dir.path(), QStringLiteral("SELECT count(*) FROM gmail_tokens WHERE user_id = '%1'").arg(user.id));
        }
    };

private slots:
    void callbackStoresOnlyForAValidUnusedState_data()
    {
        // `kind` picks what the test body does to the state or the request before the callback
        // that is checked, and `storedForA` tells whether a row for user a exists after it. A
        // spoiled state and a cancelled sign-in give 400, while 502 stands for an exchange that
        // returned no grant.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("storedForA");
        QTest::newRow("as issued") << "valid" << 200 << true;
        QTest::newRow("replayed") << "replayed" << 400 << false;
        QTest::newRow("payload names another user") << "other subject" << 400 << false;
        QTest::newRow("signature altered") << "bad signature" << 400 << false;
        QTest::newRow("expired") << "expired" << 400 << false;
        QTest::newRow("replaced by a newer sign-in") << "superseded" << 400 << false;
        QTest::newRow("an access token") << "access token" << 400 << false;
        QTest::newRow("none") << "none" << 400 << false;
        QTest::newRow("sign-in cancelled") << "cancelled" << 400 << false;
        QTest::newRow("code refused by Google") << "refused" << 502 << false;
    }
    void callbackStoresOnlyForAValidUnusedState()
    {
        QFETCH(QString, kind);
        QFETCH(int, status);
        QFETCH(bool, storedForA);
        Setup s;
        // Starts from a good state in each case and spoils one thing. "valid" matches none of the
        // branches below and so goes through as issued.
        QString state = s.issueState(s.a);
        QVERIFY(!state.isEmpty());
        QString code = "c0de/1";
        QString error;
        if (kind == "replayed") {
            // The first use has to succeed, or the second would not be a replay. Its row is then
            // deleted, so that the count of 0 at the end shows that the second callback stored
            // nothing.
            QCOMPARE(s.callback(state).status, 200);
            QCOMPARE(s.b.request("DELETE", "/rest/v1/gmail_tokens?user_id=eq." + s.a.id.toLatin1(), {},
                                 WireBackend::as(s.a)).status, 204);
        } else if (kind == "other subject") {
            state = withSubject(state, s.other.id);
        } else if (kind == "bad signature") {
            // The last character of a base64url text can hold unused bits, so changing it might
            // leave the decoded signature the same. The one before it counts in full. 'A' becomes
            // 'B' and anything else becomes 'A', so the character is sure to change.
            state[state.size() - 2] = state[state.size() - 2] == u'A' ? u'B' : u'A';
        } else if (kind == "expired") {
            // Moves the manual clock 601 seconds on, by which time the state must be refused; no
            // real time is spent waiting.
            s.clock.advance(std::chrono::minutes(10) + std::chrono::seconds(1));
        } else if (kind == "superseded") {
            // A second state for the same user puts the first out of use, and `state` still holds
            // the first.
            QVERIFY(!s.issueState(s.a).isEmpty());
        } else if (kind == "access token") {
            // A token the backend issued to the same user for another purpose must not pass for a
            // state.
            state = s.a.accessToken;
        } else if (kind == "none") {
            state.clear();
        } else if (kind == "cancelled") {
            // The empty code drops out of the query, so the request carries the error and a state
            // that is still good.
            code.clear();
            error = "access_denied";
        } else if (kind == "refused") {
            code = "refused";
        }

        const WireReply r = s.callback(state, code, error);
        QCOMPARE(r.status, status);
        QVERIFY(r.header("content-type").startsWith("text/html"));
        if (!state.isEmpty())
            QVERIFY(!r.body.contains(state.toLatin1())); // nothing of the request is written back
        // The other user is checked in each case as well, because in "other subject" the altered
        // payload names that user: a backend that read the claims before the signature would store
        // the row there.
        QCOMPARE(s.tokenRows(s.a), storedForA ? 1 : 0);
        QCOMPARE(s.tokenRows(s.other), 0);
        if (storedForA) {
            // One entry means that the exchange was asked once, and "c0de/1" that the code reached
            // it decoded.
            QCOMPARE(s.codes, QStringList{"c0de/1"});
            const WireReply row = s.b.request("GET", "/rest/v1/gmail_tokens?select=user_id,email_address", {},
                                              WireBackend::as(s.a));
            QCOMPARE(row.array(), (QJsonArray{QJsonObject{{"user_id", s.a.id}, {"email_address", "owner@gmail.com"}}}));
        }
    }

    void theStateNamesTheUserWhoseAccountIsStored()
    {
        Setup s;
        const QString forOther = s.issueState(s.other);
        // Whoever's browser brings it back, the state decides.
        QCOMPARE(s.callback(forOther).status, 200);
        QCOMPARE(s.tokenRows(s.other), 1);
        QCOMPARE(s.tokenRows(s.a), 0);
        // The caller of gmail_oauth_state is taken from the token, and a state needs one.
        QCOMPARE(s.b.request("POST", "/functions/v1/gmail_oauth_state", "{}", WireBackend::bearer(s.b.anonKey())).status,
                 401);
    }

    void tokensStayWithTheBackend()
    {
        Setup s;
        QCOMPARE(s.callback(s.issueState(s.a)).status, 200);
        const QString dir = s.b.dir.path();
        QCOMPARE(countRows(dir, "SELECT count(*) FROM gmail_oauth_grants"), 1);
        // "c0de/1" is part of the code and of both tokens made by the stub, so this one search
        // covers the three of them.
        QVERIFY(!onDisk(dir, "c0de/1"));
        const auto grant = s.b.backend.gmailGrant(s.a.id);
        QVERIFY(grant);
        QCOMPARE(grant->accessToken, "access-c0de/1");
        QCOMPARE(grant->refreshToken, "refresh-c0de/1");
        QCOMPARE(grant->emailAddress, "owner@gmail.com");

        const QJsonArray all = s.b.request("GET", "/rest/v1/gmail_tokens?select=*", {}, WireBackend::as(s.a)).array();
        QCOMPARE(all.size(), 1);
        for (const QString &column : all.first().toObject().keys())
            QVERIFY2(!column.contains("token"), qPrintable(column));
        // Naming the column gets 400, and the tables that hold grants and states answer 404, so
        // REST does not offer them even to the user they belong to.
        QCOMPARE(s.b.request("GET", "/rest/v1/gmail_tokens?select=access_token", {}, WireBackend::as(s.a)).status, 400);
        QCOMPARE(s.b.request("GET", "/rest/v1/gmail_oauth_grants?select=*", {}, WireBackend::as(s.a)).status, 404);
        QCOMPARE(s.b.request("GET", "/rest/v1/gmail_oauth_states?select=*", {}, WireBackend::as(s.a)).status, 404);

        // Disconnecting deletes the tokens with the row.
        QCOMPARE(s.b.request("DELETE", "/rest/v1/gmail_tokens?user_id=eq." + s.a.id.toLatin1(), {}, WireBackend::as(s.a))
                     .status,
                 204);
        QCOMPARE(countRows(dir, "SELECT count(*) FROM gmail_oauth_grants"), 0);
    }

    void storedTokensOpenAfterARestart_data()
    {
        QTest::addColumn<bool>("plainBefore");
        QTest::newRow("sealed by the sign-in") << false;
        QTest::newRow("plain, from a folder of an older version") << true;
    }
    void storedTokensOpenAfterARestart()
    {
        QFETCH(bool, plainBefore);
        Setup s;
        QCOMPARE(s.callback(s.issueState(s.a)).status, 200);
        const QString dir = s.b.dir.path();
        // The second start gets the same folder and port, so the backend returns to its old
        // address with the rows and keys it had.
        const quint16 port = s.b.backend.port();
        s.b.backend.stop();
        if (plainBefore) {
            QVERIFY(execute(dir, QStringLiteral("UPDATE gmail_oauth_grants SET access_token = 'ya29.legacy-access', "
                                                "refresh_token = '1//legacy-refresh' WHERE user_id = '%1'")
                                     .arg(s.a.id)));
            // Shows that the search does find a plain token, without which the later check that it
            // is gone would prove nothing.
            QVERIFY(onDisk(dir, "legacy-refresh"));
        }
        QVERIFY(s.b.backend.start(dir, port));

        const auto grant = s.b.backend.gmailGrant(s.a.id);
        QVERIFY(grant);
        QCOMPARE(grant->accessToken, plainBefore ? "ya29.legacy-access" : "access-c0de/1");
        QCOMPARE(grant->refreshToken, plainBefore ? "1//legacy-refresh" : "refresh-c0de/1");
        // The manual clock has not moved since the sign-in, so the full hour is still left after
        // the restart.
        QCOMPARE(grant->expiresIn, std::chrono::seconds(3600));
        // Sealed on start, and the plain values are gone from the files.
        QCOMPARE(countRows(dir, "SELECT count(*) FROM gmail_oauth_grants WHERE access_token LIKE 'sealed:%' "
                                "AND refresh_token LIKE 'sealed:%'"),
                 1);
        QVERIFY(!onDisk(dir, "legacy-"));
        QVERIFY(!onDisk(dir, "c0de/1"));
        QVERIFY(!s.b.backend.gmailGrant(s.other.id));

        // A sealed value copied into another user's row does not open there.
        QCOMPARE(s.callback(s.issueState(s.other)).status, 200);
        s.b.backend.stop();
        QVERIFY(execute(dir, QStringLiteral("UPDATE gmail_oauth_grants SET access_token = (SELECT access_token FROM "
                                            "gmail_oauth_grants WHERE user_id = '%1') WHERE user_id = '%2'")
                                 .arg(s.a.id, s.other.id)));
        QVERIFY(s.b.backend.start(dir, port));
        // Only the access token was copied, and the refresh token is still the user's own; one
        // value that does not open is enough to withhold the whole grant. User a's grant still
        // opens, so the key itself is in order.
        QVERIFY(!s.b.backend.gmailGrant(s.other.id));
        QVERIFY(s.b.backend.gmailGrant(s.a.id));
    }

    void withoutAWayToGoogleNothingIsStored()
    {
        // Setup is not used here because it would install an exchange.
        ManualClock clock;
        WireBackend b(&clock);
        const WireUser a = b.signUp("a@example.com");
        const QString state =
            b.request("POST", "/functions/v1/gmail_oauth_state", "{}", WireBackend::as(a)).object().value("state").toString();
        const WireReply r = b.request("GET", "/functions/v1/gmail_oauth_callback?code=x&state=" + state.toLatin1(), {}, {},
                                      false);
        QCOMPARE(r.status, 501);
        QVERIFY(r.body.contains("local backend"));
        QCOMPARE(countRows(b.dir.path(), "SELECT count(*) FROM gmail_tokens"), 0);
        // The state is used up all the same.
        b.backend.setGmailCodeExchange([](const QString &) { return GmailGrant{"x@gmail.com", "a", "r", std::chrono::seconds(60)}; });
        // An exchange is in place by now, so the 400 comes from the spent state; a missing
        // exchange gave 501 above.
        QCOMPARE(b.request("GET", "/functions/v1/gmail_oauth_callback?code=x&state=" + state.toLatin1(), {}, {}, false).status,
                 400);
    }

    void mailFunctionsSayWhatIsMissing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error");
        const QString noGoogle = "Gmail is not available on the local backend: it has no way to reach Google.";
        // These five lack the connection to Google and share one text. The two AI functions lack a
        // model and have texts of their own.
        for (const char *name :
             {"gmail_fetch_inbox", "gmail_fetch_thread", "gmail_mark_read", "gmail_send_reply", "gmail_send_email"})
            QTest::newRow(name) << QString::fromLatin1(name) << noGoogle;
        QTest::newRow("gmail_ai_reply") << "gmail_ai_reply" << QString::fromUtf8(localbackend::kNoAiModelForReplies);
        QTest::newRow("gmail_compose_ai") << "gmail_compose_ai" << QString::fromUtf8(localbackend::kNoAiModelForMail);
    }
    void mailFunctionsSayWhatIsMissing()
    {
        QFETCH(QString, name);
        QFETCH(QString, error);
        WireBackend b;
        const WireUser a = b.signUp("a@example.com");
        const QByteArray path = "/functions/v1/" + name.toLatin1();
        const WireReply r = b.request("POST", path, R"({"uid":"7"})", WireBackend::as(a));
        QCOMPARE(r.status, 501);
        QCOMPARE(r.object(), (QJsonObject{{"error", error}}));
        // A call is recorded with its body unchanged even when the answer is 501.
        QCOMPARE(b.backend.functionCalls().last().body, QByteArray(R"({"uid":"7"})"));

        // A test's own handler takes the function over.
        b.backend.setFunctionHandler(name, [](const FunctionCall &, FunctionContext &) {
            return FunctionReply{200, R"({"ok":true})", "application/json", {}};
        });
        QCOMPARE(b.request("POST", path, "{}", WireBackend::as(a)).status, 200);
        // Mail functions still need the key and a token.
        QCOMPARE(b.request("POST", path, "{}", {}, false).status, 401);
    }
};

VORMELD_TEST_MAIN(TstMailFunctions)
#include "tst_mail_functions.moc"
