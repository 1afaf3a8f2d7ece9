/*
 * Drives the local auth backend through its HTTP paths and checks the status, the error code, the
 * message and the returned JSON of sign-up, sign-in, refresh, update, recovery and logout. Tests
 * that talk to the server start a fresh WireBackend, sign up the accounts they need and feed
 * tokens from one reply into the next request, so the order of requests within a test matters.
 * Passing the `version` headers selects the newer error shape, and leaving them out selects the
 * legacy one. Where lifetimes matter, a ManualClock stands in for real time, and a few tests go
 * below HTTP to the SQLite file, the secret file or the token cache.
 */
#include "wire_client.h"

#include "localbackend/auth_api.h"
#include "localbackend/database.h"
#include "localbackend/gateway.h"
#include "platform/async/clock.h"
#include "support/test_main.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

using namespace vormeld;
using namespace vormeld::test;

namespace {

// Asks for a recovery link in the PKCE flow, with the S256 challenge of `verifier`.
int requestRecovery(WireBackend &b, const QString &email, const QByteArray &verifier)
{
    // The digest is sent as base64url without padding, the form PKCE defines for S256: 32 bytes of
    // SHA-256 become 43 characters. A trailing "=" or the plain base64 alphabet would give a text
    // that differs from the specified challenge.
    const QString challenge = QString::fromLatin1(
        QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    // Only the status is handed back, because the reply to a recovery carries no code. Callers
    // fetch the code afterwards with pendingAuthCode and must keep `verifier` to exchange it.
    return b.request("POST", "/auth/v1/recover",
                     json({{"email", email}, {"code_challenge", challenge}, {"code_challenge_method", "s256"}}), version)
        .status;
}
}

// Qt Test runs the private slots as tests. A slot ending in _data only fills a table, and the slot
// of the same name without the suffix then runs once for each row. Backends are local variables,
// so no account or token passes from one test or row to another.
class TstAuth : public QObject
{
    Q_OBJECT

private slots:
    // Follows one sign-up through the whole session reply, then decodes the access token and
    // checks that its claims agree with the user object and the expiry beside it.
    void signUpAnswersASessionWithARealJwt()
    {
        // Declared before the backend that receives its address, so it is destroyed after it.
        // Because the time moves only when a test advances it, the expiry below can be compared
        // exactly instead of within a tolerance.
        ManualClock clock;
        WireBackend b(&clock);
        // The address goes in with capitals and must come back in lower case, both in the user
        // object and in the token.
        const WireReply r = b.signUpRaw("Ann@Example.com", "secret123", QJsonObject{{"first_name", "Ann"}});
        QCOMPARE(r.status, 200);
        const QJsonObject s = r.object();
        QCOMPARE(s.value("token_type").toString(), QString("bearer"));
        QCOMPARE(s.value("expires_in").toInt(), 3600);
        QCOMPARE(s.value("expires_at").toInteger(), clock.now().toSecsSinceEpoch() + 3600);
        QVERIFY(!s.value("refresh_token").toString().isEmpty());
        const QJsonObject user = s.value("user").toObject();
        QCOMPARE(user.value("email").toString(), QString("ann@example.com"));
        QCOMPARE(user.value("aud").toString(), QString("authenticated"));
        QCOMPARE(user.value("user_metadata").toObject().value("first_name").toString(), QString("Ann"));
        QCOMPARE(user.value("identities").toArray().size(), 1);
        // The address counts as confirmed as soon as the account exists, so tests can sign in
        // right after a sign-up without a confirmation step.
        QVERIFY(!user.value("email_confirmed_at").toString().isEmpty());

        // A signed JWT is header, payload and signature joined by dots, hence three parts.
        const QStringList parts = s.value("access_token").toString().split('.');
        QCOMPARE(parts.size(), 3);
        const QJsonObject claims = jwtPayload(s.value("access_token").toString());
        QCOMPARE(claims.value("sub").toString(), user.value("id").toString());
        QCOMPARE(claims.value("role").toString(), QString("authenticated"));
        QCOMPARE(claims.value("aud").toString(), QString("authenticated"));
        QCOMPARE(claims.value("email").toString(), QString("ann@example.com"));
        // The reply and the token must name the same second. A client that schedules its refresh
        // by expires_at would otherwise be early or late for the token it holds.
        QCOMPARE(claims.value("exp").toInteger(), s.value("expires_at").toInteger());
        QVERIFY(claims.value("app_metadata").isObject());
        QCOMPARE(claims.value("user_metadata").toObject().value("first_name").toString(), QString("Ann"));
        QVERIFY(!claims.value("session_id").toString().isEmpty());
        QCOMPARE(r.header("x-supabase-api-version"), QByteArray("2024-01-01"));
    }

    void refusalsCarryTheHostedCodes_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        const QJsonObject known{{"email", "known@example.com"}, {"password", "secret123"}};
        QTest::newRow("existing user") << QByteArray("/auth/v1/signup") << known << 422
                                       << "user_already_exists" << "User already registered";
        // Differs from the row above only in letter case, so it fails if the duplicate check
        // compares addresses as typed.
        QTest::newRow("existing user, other case")
            << QByteArray("/auth/v1/signup") << QJsonObject{{"email", "KNOWN@example.com"}, {"password", "secret123"}}
            << 422 << "user_already_exists" << "User already registered";
        // Five characters, one short of the minimum of six. A password that is too short answers
        // 422, while one that is too long answers 400.
        QTest::newRow("weak password") << QByteArray("/auth/v1/signup")
                                       << QJsonObject{{"email", "new@example.com"}, {"password", "12345"}} << 422
                                       << "weak_password" << "Password should be at least 6 characters.";
        // 73 characters, one past the limit of 72.
        QTest::newRow("long password") << QByteArray("/auth/v1/signup")
                                       << QJsonObject{{"email", "new@example.com"}, {"password", QString(73, 'x')}}
                                       << 400 << "validation_failed" << "Password cannot be longer than 72 characters";
        QTest::newRow("bad address") << QByteArray("/auth/v1/signup")
                                     << QJsonObject{{"email", "not-an-address"}, {"password", "secret123"}} << 400
                                     << "validation_failed" << "Unable to validate email address: invalid format";
        // The text alone is as long as the limit, and the {"bio":""} around it adds ten bytes, so
        // the compact JSON is 16394 bytes against 16384. The expected message spells the limit
        // out, so a change of maxUserMetadataBytes has to be made here too.
        QTest::newRow("user_metadata past its limit")
            << QByteArray("/auth/v1/signup")
            << QJsonObject{{"email", "new@example.com"}, {"password", "secret123"},
                           {"data", QJsonObject{{"bio", QString(localbackend::maxUserMetadataBytes, 'x')}}}}
            << 400 << "validation_failed" << "user_metadata is too large: at most 16384 bytes of JSON are allowed";
        // Builds a sign-up that is valid apart from its address, so the refusal can only come from
        // the hidden character in it.
        const auto hidden = [](const QString &email) {
            return QJsonObject{{"email", email}, {"password", "secret123"}};
        };
        const QString badFormat = "Unable to validate email address: invalid format";
        // The character is joined on as a QChar because a NUL inside a plain literal would end the
        // string there, leaving just "an" to be tested.
        QTest::newRow("NUL in the address") << QByteArray("/auth/v1/signup") << hidden(QString("an") + QChar(0) + "n@example.com")
                                            << 400 << "validation_failed" << badFormat;
        QTest::newRow("line separator in the address")
            << QByteArray("/auth/v1/signup") << hidden(QString("an") + QChar(0x2028) + "n@example.com") << 400
            << "validation_failed" << badFormat;
        QTest::newRow("no-break space in the address")
            << QByteArray("/auth/v1/signup") << hidden(QString("ann@exa") + QChar(0xA0) + "mple.com") << 400
            << "validation_failed" << badFormat;
        QTest::newRow("zero-width space in the address")
            << QByteArray("/auth/v1/signup") << hidden(QString("ann@exa") + QChar(0x200B) + "mple.com") << 400
            << "validation_failed" << badFormat;
        // Recovery has to apply the same address check as sign-up, here against U+0085, a control
        // character outside ASCII.
        QTest::newRow("control character in a recovery")
            << QByteArray("/auth/v1/recover") << QJsonObject{{"email", QString("ann\u0085@example.com")}} << 400
            << "validation_failed" << badFormat;
        // The challenge has the 43 characters of a real one, so only the method is at fault: a
        // JSON null counts as not given, and one half without the other is refused. Both halves
        // null is accepted, as recoverAnswersTheSameForEveryAddress shows.
        QTest::newRow("half a PKCE pair")
            << QByteArray("/auth/v1/signup")
            << QJsonObject{{"email", "new@example.com"}, {"password", "secret123"}, {"code_challenge", QString(43, 'a')},
                           {"code_challenge_method", QJsonValue::Null}}
            << 400 << "validation_failed" << "PKCE flow requires code_challenge_method and code_challenge";
        // This row and the next must answer with the same status, code and message. A difference
        // would tell a caller which addresses have an account.
        QTest::newRow("wrong password") << QByteArray("/auth/v1/token?grant_type=password")
                                        << QJsonObject{{"email", "known@example.com"}, {"password", "wrong-one"}} << 400
                                        << "invalid_credentials" << "Invalid login credentials";
        QTest::newRow("unknown user") << QByteArray("/auth/v1/token?grant_type=password")
                                      << QJsonObject{{"email", "nobody@example.com"}, {"password", "secret123"}} << 400
                                      << "invalid_credentials" << "Invalid login credentials";
        QTest::newRow("unknown refresh token")
            << QByteArray("/auth/v1/token?grant_type=refresh_token") << QJsonObject{{"refresh_token", "nope"}} << 400
            << "refresh_token_not_found" << "Invalid Refresh Token: Refresh Token Not Found";
        // The code is the general invalid_credentials, and only the message names the actual
        // problem, so clients cannot tell this case apart by code.
        QTest::newRow("unknown grant") << QByteArray("/auth/v1/token?grant_type=magic") << QJsonObject{} << 400
                                       << "invalid_credentials" << "unsupported_grant_type";
        QTest::newRow("PKCE without code") << QByteArray("/auth/v1/token?grant_type=pkce") << QJsonObject{} << 400
                                           << "validation_failed"
                                           << "invalid request: both auth code and code verifier should be non-empty";
        // A code that was never issued answers 404, the same status as a code that has already
        // been exchanged.
        QTest::newRow("unknown PKCE code")
            << QByteArray("/auth/v1/token?grant_type=pkce")
            << QJsonObject{{"auth_code", "nope"}, {"code_verifier", "verifier"}} << 404 << "flow_state_not_found"
            << "invalid flow state, no valid flow state found";
    }
    void refusalsCarryTheHostedCodes()
    {
        QFETCH(QByteArray, path);
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, message);
        WireBackend b;
        b.signUp("known@example.com");
        const WireReply r = b.request("POST", path, json(body), version);
        QCOMPARE(r.status, status);
        QCOMPARE(r.object().value("code").toString(), code);
        QCOMPARE(r.object().value("message").toString(), message);
        QCOMPARE(r.header("x-supabase-api-version"), QByteArray("2024-01-01"));
        // Only this refusal carries an extra object listing the rules the password broke; for a
        // short password the list is exactly "length".
        if (code == "weak_password")
            QCOMPARE(r.object().value("weak_password").toObject().value("reasons").toArray(), QJsonArray{"length"});
    }

    // An address is one account in every Unicode form and letter case.
    void addressFormsAreOneAccount()
    {
        WireBackend b;
        // The accented letter is one code point here, U+00E9. In the next line it is a capital E
        // followed by the combining accent U+0301, so the two addresses differ in both Unicode
        // form and letter case.
        const QString composed = QString::fromUtf8("jos\u00e9@example.com");
        const QString decomposed = QString::fromUtf8("JOSE\u0301@EXAMPLE.COM");
        // Guards the test itself: lower-casing alone must not make the two equal, otherwise the
        // checks below would pass without any Unicode normalisation.
        QVERIFY(composed != decomposed.toLower());
        const WireUser jose = b.signUp(composed);
        WireReply r = b.signUpRaw(decomposed, "secret123");
        QCOMPARE(r.status, 422);
        QCOMPARE(r.object().value("code").toString(), QString("user_already_exists"));
        // Signing in with the decomposed capitals has to find the same id and report the address
        // in its composed, lower-case form.
        r = b.request("POST", "/auth/v1/token?grant_type=password", json({{"email", decomposed}, {"password", "secret123"}}));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.object().value("user").toObject().value("id").toString(), jose.id);
        QCOMPARE(r.object().value("user").toObject().value("email").toString(), composed);
        // Changing to another form of a taken address is refused too.
        const WireUser other = b.signUp("other@example.com");
        // A clash on update is reported as email_exists, not as the user_already_exists that
        // sign-up uses.
        r = b.request("PUT", "/auth/v1/user", json({{"email", decomposed}}), WireBackend::as(other, version));
        QCOMPARE(r.status, 422);
        QCOMPARE(r.object().value("code").toString(), QString("email_exists"));
    }

    // Addresses stored before they were kept in normal form take it at the
    // next start, and sign in in either form; two accounts stored with one
    // address in two forms stay apart, each found by its own form.
    void storedAddressesTakeTheNormalForm()
    {
        WireBackend b;
        const WireUser renee = b.signUp(QString::fromUtf8("ren\u00e9e@example.com"));
        const WireUser noel = b.signUp(QString::fromUtf8("no\u00ebl@example.com"));
        const WireUser twin = b.signUp("twin@example.com");
        // The stored addresses are taken into normal form at start, so the backend is stopped, the
        // rows are edited behind its back, and it is started again on the same folder.
        b.backend.stop();
        const QString reneeStored = QString::fromUtf8("rene\u0301e@example.com");
        const QString twinStored = QString::fromUtf8("noe\u0308l@example.com");
        // Writes an address straight into the table. Going through the API would normalise it
        // first, and the old state could not be reproduced.
        const auto setEmail = [&](const QString &id, const QString &email) {
            {
                // The handle and the query live in an inner block because Qt requires them to be
                // gone before removeDatabase is called for their connection. The connection name
                // can then be used again by the second call.
                QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "forms");
                db.setDatabaseName(b.dir.path() + "/backend.sqlite3");
                QVERIFY(db.open());
                QSqlQuery q(db);
                q.prepare("UPDATE auth_users SET email = ? WHERE id = ?");
                q.addBindValue(email);
                q.addBindValue(id);
                QVERIFY(q.exec());
                QCOMPARE(q.numRowsAffected(), 1);
            }
            QSqlDatabase::removeDatabase("forms");
        };
        setEmail(renee.id, reneeStored);
        // This is the decomposed form of noel's address, whose composed form is already in the
        // table. Normalising it would give two accounts one address, so this row is the one that
        // must be left alone.
        setEmail(twin.id, twinStored);
        QString error;
        // Has to be registered before the start that logs the warning. It also makes the warning
        // compulsory, since Qt Test fails a test whose expected message never arrives.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("another account in another Unicode form"));
        QVERIFY2(b.backend.start(b.dir.path(), 0, QHostAddress::LocalHost, &error), qPrintable(error));

        // Returns the user object of the reply, which is empty when the sign-in is refused, so the
        // id comparisons below fail in that case.
        const auto signIn = [&](const QString &email) {
            const WireReply r = b.request("POST", "/auth/v1/token?grant_type=password",
                                          json({{"email", email}, {"password", "secret123"}}));
            return r.object().value("user").toObject();
        };
        // Both forms must reach renee, and both must report the composed address, which shows that
        // the stored value was replaced and not merely matched.
        for (const QString &form : {renee.email, reneeStored}) {
            const QJsonObject user = signIn(form);
            QCOMPARE(user.value("id").toString(), renee.id);
            QCOMPARE(user.value("email").toString(), renee.email);
        }
        QCOMPARE(signIn(noel.email).value("id").toString(), noel.id);
        // The twin is found by its exact stored form, while the composed form just above leads to
        // noel. The address it reports is still decomposed.
        const QJsonObject stillTwin = signIn(twinStored);
        QCOMPARE(stillTwin.value("id").toString(), twin.id);
        QCOMPARE(stillTwin.value("email").toString(), twinStored);
        // The address kept in its old form still blocks a new account, even when it is typed in
        // capitals.
        QCOMPARE(b.signUpRaw(twinStored.toUpper(), "secret123").status, 422);
    }

    // user_metadata goes into every access token: it is held to
    // maxUserMetadataBytes of compact JSON at sign-up and at every update,
    // except that an update may shrink what an account already holds.
    void userMetadataIsCapped()
    {
        WireBackend b;
        // {"bio":"…"} is the text and ten bytes more.
        const QString full(localbackend::maxUserMetadataBytes - 10, 'x');
        // 16374 characters and the ten bytes around them make exactly 16384, the largest size
        // accepted. The token must then carry the text uncut.
        WireReply r = b.signUpRaw("full@example.com", "secret123", {{"bio", full}});
        QCOMPARE(r.status, 200);
        const QString token = r.object().value("access_token").toString();
        QCOMPARE(jwtPayload(token).value("user_metadata").toObject().value("bio").toString(), full);

        // Update data is merged key by key into what is stored, so this adds ,"more":"y", eleven
        // bytes, to an object already at its limit: 16395 is refused.
        r = b.request("PUT", "/auth/v1/user", json({{"data", QJsonObject{{"more", "y"}}}}),
                      WireBackend::bearer(token, version));
        QCOMPARE(r.status, 400);
        QCOMPARE(r.object().value("code").toString(), QString("validation_failed"));
        // A refused update must leave the stored object exactly as it was, without the new key.
        r = b.request("GET", "/auth/v1/user", {}, WireBackend::bearer(token));
        QCOMPARE(r.object().value("user_metadata").toObject(), (QJsonObject{{"bio", full}}));

        // Replacing a value with a shorter one, or removing it, is taken.
        r = b.request("PUT", "/auth/v1/user", json({{"data", QJsonObject{{"bio", "short"}, {"more", "y"}}}}),
                      WireBackend::bearer(token));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.object().value("user_metadata").toObject(), (QJsonObject{{"bio", "short"}, {"more", "y"}}));
        // A null removes the key rather than storing null. "more" stays although this request does
        // not mention it, because the update merges instead of replacing the whole object.
        r = b.request("PUT", "/auth/v1/user", json({{"data", QJsonObject{{"bio", QJsonValue::Null}}}}),
                      WireBackend::bearer(token));
        QCOMPARE(r.object().value("user_metadata").toObject(), (QJsonObject{{"more", "y"}}));
    }

    // Every verified token is kept until it expires, within a bound on the
    // memory of them all however long the tokens are.
    void verifiedTokensAreCachedWithinABound()
    {
        // Works on a Gateway directly, without a server, because the size of its token cache is
        // not visible in any reply.
        ManualClock clock;
        const localbackend::Jwt jwt(QByteArray(32, 's'));
        const localbackend::Gateway gateway(jwt, clock);
        const qint64 exp = clock.now().toSecsSinceEpoch() + 3600;
        // Fills the metadata to its limit to make the tokens as long as that field allows. In
        // base64 it takes over 21000 characters, so the thousand tokens below come to more than 21
        // million bytes.
        const QString metadata(localbackend::maxUserMetadataBytes - 10, 'x');
        for (int i = 0; i < 1000; ++i) {
            // The running number in `sub` makes each token different, so each pass brings the
            // cache a token it has not seen, and the returned user id shows that the caller
            // belongs to this very token.
            const QByteArray token = jwt.sign({{"sub", QString::number(i)}, {"role", "authenticated"}, {"exp", exp},
                                               {"user_metadata", QJsonObject{{"bio", metadata}}}});
            localbackend::Gateway::TokenProblem problem;
            const auto caller = gateway.callerFromToken(token, &problem);
            QVERIFY(caller);
            QCOMPARE(caller->principal.userId, QString::number(i));
            // Checked after every token and not just at the end, so that a bound exceeded for a
            // moment is noticed as well.
            QVERIFY(gateway.cachedTokenBytes() <= localbackend::Gateway::maxCachedTokenBytes);
            // Keeps the bound from being met trivially: right after a token has been verified, the
            // cache must hold something.
            QVERIFY(gateway.cachedTokenBytes() > 0);
        }
    }

    // Without the version headers `code` is the HTTP status as a number, the name moves to
    // error_code and the text to msg. The name is repeated in a response header.
    void legacyClientsGetTheOldErrorShape()
    {
        WireBackend b;
        const WireReply r = b.request("POST", "/auth/v1/token?grant_type=password",
                                      json({{"email", "nobody@example.com"}, {"password", "secret123"}}));
        QCOMPARE(r.status, 400);
        QCOMPARE(r.object().value("code").toInt(), 400);
        QCOMPARE(r.object().value("error_code").toString(), QString("invalid_credentials"));
        QCOMPARE(r.object().value("msg").toString(), QString("Invalid login credentials"));
        QCOMPARE(r.header("x-sb-error-code"), QByteArray("invalid_credentials"));
    }

    // A missing token is answered in the OAuth shape, error and error_description, even though the
    // version headers are sent. The whole object is compared, so no further key may appear.
    void missingRefreshTokenIsAnOAuthError()
    {
        WireBackend b;
        const WireReply r = b.request("POST", "/auth/v1/token?grant_type=refresh_token", "{}", version);
        QCOMPARE(r.status, 400);
        QCOMPARE(r.object(), (QJsonObject{{"error", "invalid_request"}, {"error_description", "refresh_token required"}}));
    }

    // One body is cut off and does not parse; the other is valid JSON but not an object. Both must
    // be refused as bad_json before any field is looked at.
    void malformedBodiesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("not json") << QByteArray("{\"email\":");
        QTest::newRow("a list") << QByteArray("[1,2]");
    }
    void malformedBodiesAreRefused()
    {
        QFETCH(QByteArray, body);
        WireBackend b;
        const WireReply r = b.request("POST", "/auth/v1/signup", body, version);
        QCOMPARE(r.status, 400);
        QCOMPARE(r.object().value("code").toString(), QString("bad_json"));
    }

    void passwordSignInAndCounts()
    {
        WireBackend b;
        b.signUp("ann@example.com");
        // Includes an extra field, gotrue_meta_security, which must not get in the way of the
        // sign-in.
        const WireReply r = b.request("POST", "/auth/v1/token?grant_type=password",
                                      json({{"email", "ann@example.com"}, {"password", "secret123"},
                                            {"gotrue_meta_security", QJsonObject{}}}),
                                      version);
        QCOMPARE(r.status, 200);
        QVERIFY(!r.object().value("user").toObject().value("last_sign_in_at").toString().isEmpty());
        b.request("POST", "/auth/v1/token?grant_type=password", json({{"email", "ann@example.com"}, {"password", "x"}}));
        // The counter counts requests, not successes: one good and one refused sign-in make two.
        // The sign-up also returned a session but is not counted.
        QCOMPARE(b.backend.tokenRequestCount("password"), 2);
        QCOMPARE(b.backend.tokenRequestCount("refresh_token"), 0);
    }

    // Walks one session through a refresh, a second use of the spent token and an attempt with its
    // replacement. The order matters, since the replacement is good until the spent token is shown
    // again.
    void refreshTokensRotateAndAreSingleUse()
    {
        WireBackend b;
        const WireUser u = b.signUp("ann@example.com");
        auto refresh = [&](const QString &token) {
            return b.request("POST", "/auth/v1/token?grant_type=refresh_token", json({{"refresh_token", token}}),
                             version);
        };
        const WireReply first = refresh(u.refreshToken);
        QCOMPARE(first.status, 200);
        const QString rotated = first.object().value("refresh_token").toString();
        QVERIFY(!rotated.isEmpty() && rotated != u.refreshToken);
        // A refresh continues the session instead of opening a new one, so the session_id claim
        // stays the same while both tokens are replaced.
        QCOMPARE(jwtPayload(first.object().value("access_token").toString()).value("session_id"),
                 jwtPayload(u.accessToken).value("session_id"));

        const WireReply reused = refresh(u.refreshToken);
        QCOMPARE(reused.status, 400);
        QCOMPARE(reused.object().value("code").toString(), QString("refresh_token_already_used"));
        QCOMPARE(reused.object().value("message").toString(), QString("Invalid Refresh Token: Already Used"));
        // Reuse revokes the session's tokens, the rotated one included.
        QCOMPARE(refresh(rotated).object().value("code").toString(), QString("refresh_token_already_used"));
        // All three refreshes count, the two refused ones included.
        QCOMPARE(b.backend.tokenRequestCount("refresh_token"), 3);
    }

    // Separates the ways a bearer can fail: absent gives 401, while altered, naming no user, or
    // expired gives 403 with bad_jwt.
    void getUserChecksTheBearer()
    {
        ManualClock clock;
        WireBackend b(&clock);
        const WireUser u = b.signUp("ann@example.com");
        const WireReply ok = b.request("GET", "/auth/v1/user", {}, WireBackend::as(u, version));
        QCOMPARE(ok.status, 200);
        QCOMPARE(ok.object().value("id").toString(), u.id);

        // The project key is still sent here and only the bearer is missing, which is why the code
        // is no_authorization and not a complaint about the key.
        const WireReply none = b.request("GET", "/auth/v1/user", {}, version);
        QCOMPARE(none.status, 401);
        QCOMPARE(none.object().value("code").toString(), QString("no_authorization"));

        QString forged = u.accessToken;
        // Alters the signature near its end but not in the last character, some bits of which can
        // be unused in base64url, so that changing it might decode to the same bytes. Choosing
        // between A and B guarantees a real change.
        forged[forged.size() - 3] = forged[forged.size() - 3] == 'A' ? 'B' : 'A';
        const WireReply bad = b.request("GET", "/auth/v1/user", {}, WireBackend::bearer(forged, version));
        QCOMPARE(bad.status, 403);
        QCOMPARE(bad.object().value("code").toString(), QString("bad_jwt"));

        // The anon key is a valid token of the project but names nobody.
        const WireReply anon = b.request("GET", "/auth/v1/user", {}, WireBackend::bearer(b.anonKey(), version));
        QCOMPARE(anon.status, 403);
        QCOMPARE(anon.object().value("code").toString(), QString("bad_jwt"));

        // One second past the 3600 the token was given. The code is the same bad_jwt as for a
        // forged token, so the message is what tells a client that the token has merely run out.
        clock.advance(std::chrono::seconds(3601));
        const WireReply expired = b.request("GET", "/auth/v1/user", {}, WireBackend::as(u, version));
        QCOMPARE(expired.status, 403);
        QCOMPARE(expired.object().value("code").toString(), QString("bad_jwt"));
        QVERIFY(expired.object().value("message").toString().contains("expired"));
    }

    void accessTokenLifetimeIsAHook()
    {
        ManualClock clock;
        WireBackend b(&clock);
        // Set before the sign-up, because the lifetime goes into the exp claim when a token is
        // signed.
        b.backend.setAccessTokenLifetime(std::chrono::seconds(5));
        const WireUser u = b.signUp("ann@example.com");
        QCOMPARE(jwtPayload(u.accessToken).value("exp").toInteger(), clock.now().toSecsSinceEpoch() + 5);
    }

    // Sends a series of updates with the same access token: first the refused ones, then one that
    // succeeds. The password must survive each refusal, since the successful change still gives
    // secret123 as the current one.
    void updateUserChangesThePassword()
    {
        WireBackend b;
        const WireUser u = b.signUp("ann@example.com");
        auto put = [&](const QJsonObject &body) {
            return b.request("PUT", "/auth/v1/user", json(body), WireBackend::as(u, version));
        };
        // The current password is demanded, and must be right.
        QCOMPARE(put({{"password", "better-secret"}}).object().value("code").toString(),
                 QString("current_password_required"));
        const WireReply wrong = put({{"password", "better-secret"}, {"current_password", "secret1234"}});
        QCOMPARE(wrong.status, 400);
        QCOMPARE(wrong.object().value("message").toString(), QString("Current password is incorrect."));
        // The current password is right here, so the refusal concerns only the new one being no
        // different.
        QCOMPARE(put({{"password", "secret123"}, {"current_password", "secret123"}}).object().value("code").toString(),
                 QString("same_password"));
        QCOMPARE(put({{"password", "123"}, {"current_password", "secret123"}}).status, 422);
        // A user cannot give themselves a role.
        const WireReply role = put({{"app_metadata", QJsonObject{{"role", "admin"}}}});
        QCOMPARE(role.status, 403);
        QCOMPARE(role.object().value("code").toString(), QString("not_admin"));

        // Password and metadata change in one request, and both must take effect.
        const WireReply changed = put({{"password", "better-secret"}, {"current_password", "secret123"},
                                       {"data", QJsonObject{{"theme", "dark"}}}});
        QCOMPARE(changed.status, 200);
        QCOMPARE(changed.object().value("user_metadata").toObject().value("theme").toString(), QString("dark"));
        QCOMPARE(b.request("POST", "/auth/v1/token?grant_type=password",
                           json({{"email", "ann@example.com"}, {"password", "secret123"}}))
                     .status,
                 400);
        QCOMPARE(b.request("POST", "/auth/v1/token?grant_type=password",
                           json({{"email", "ann@example.com"}, {"password", "better-secret"}}))
                     .status,
                 200);
        // The address still leads to the same account after the password change.
        QVERIFY(b.backend.userId("ann@example.com") == u.id);
        QVERIFY(!put({{"app_metadata", QJsonObject{}}}).object().isEmpty());
        // The role is set through the backend object, not over HTTP, where the same change was
        // refused above with not_admin.
        QVERIFY(b.backend.setUserRole("ann@example.com", "admin"));
        // The token was signed before the role was given, so finding the role here shows that the
        // reply comes from the stored account and not from the claims.
        QCOMPARE(b.request("GET", "/auth/v1/user", {}, WireBackend::as(u)).object().value("app_metadata").toObject().value("role"),
                 QJsonValue("admin"));
        // Not every name is a role: an unknown one is reported by returning false.
        QVERIFY(!b.backend.setUserRole("ann@example.com", "owner"));
    }

    // A new password signs out whoever else holds a session of the account;
    // the session that set it stays, and a refused change signs out nobody.
    void passwordChangeEndsOtherSessions_data()
    {
        // The columns give the expected statuses for the other session first and then for the one
        // changing the password, each time for a refresh and for reading the user. An ended
        // session answers 400 to the refresh and 403 to the read.
        QTest::addColumn<bool>("rightCurrent");
        QTest::addColumn<int>("otherRefresh");
        QTest::addColumn<int>("otherUser");
        QTest::addColumn<int>("changerRefresh");
        QTest::addColumn<int>("changerUser");
        QTest::newRow("changed") << true << 400 << 403 << 200 << 200;
        QTest::newRow("refused: wrong current password") << false << 200 << 200 << 200 << 200;
    }
    void passwordChangeEndsOtherSessions()
    {
        QFETCH(bool, rightCurrent);
        QFETCH(int, otherRefresh);
        QFETCH(int, otherUser);
        QFETCH(int, changerRefresh);
        QFETCH(int, changerUser);
        WireBackend b;
        const WireUser changer = b.signUp("ann@example.com");
        // A second sign-in with the same password opens a second session of the account, standing
        // for another device.
        const QJsonObject second = b.request("POST", "/auth/v1/token?grant_type=password",
                                             json({{"email", "ann@example.com"}, {"password", "secret123"}}))
                                       .object();
        // Same id, address and password as the changer, but the tokens of the second session, so
        // the helpers below can act as either one.
        const WireUser other{changer.id, changer.email, changer.password, second.value("access_token").toString(),
                             second.value("refresh_token").toString()};
        const WireReply change = b.request(
            "PUT", "/auth/v1/user",
            json({{"password", "better-secret"}, {"current_password", rightCurrent ? "secret123" : "wrong-one"}}),
            WireBackend::as(changer, version));
        QCOMPARE(change.status, rightCurrent ? 200 : 400);

        auto refresh = [&](const WireUser &u) {
            return b.request("POST", "/auth/v1/token?grant_type=refresh_token", json({{"refresh_token", u.refreshToken}}),
                             version);
        };
        auto user = [&](const WireUser &u) { return b.request("GET", "/auth/v1/user", {}, WireBackend::as(u, version)); };
        const WireReply r1 = refresh(other);
        QCOMPARE(r1.status, otherRefresh);
        // The code is refresh_token_not_found, not refresh_token_already_used: tokens of a session
        // ended this way are treated as unknown rather than as spent.
        if (otherRefresh == 400)
            QCOMPARE(r1.object().value("code").toString(), QString("refresh_token_not_found"));
        // This access token has not expired and its signature is good; it is refused because its
        // session is gone. A check of the token alone would let it through.
        const WireReply r2 = user(other);
        QCOMPARE(r2.status, otherUser);
        if (otherUser == 403)
            QCOMPARE(r2.object().value("code").toString(), QString("session_not_found"));
        QCOMPARE(refresh(changer).status, changerRefresh);
        // Uses the access token from before the refresh on the line above. Refreshing spends the
        // refresh token but leaves the earlier access token usable.
        QCOMPARE(user(changer).status, changerUser);
    }

    // A recovery link's session may set a password without the forgotten one
    // only for a short while after it signed in; refreshing it does not
    // lengthen that.
    void recoverySessionSkipsTheCurrentPasswordOnlyForAWhile_data()
    {
        // The rows at 9 and 11 minutes enclose the end of the allowed time. In the last row the
        // access token is brand new but the sign-in is still 11 minutes old, so measuring from the
        // token's issue would wrongly answer 200.
        QTest::addColumn<int>("minutes");
        QTest::addColumn<bool>("refreshFirst");
        QTest::addColumn<int>("status");
        QTest::newRow("at once") << 0 << false << 200;
        QTest::newRow("after 9 minutes") << 9 << false << 200;
        QTest::newRow("after 11 minutes") << 11 << false << 400;
        QTest::newRow("after 11 minutes, refreshed") << 11 << true << 400;
    }
    void recoverySessionSkipsTheCurrentPasswordOnlyForAWhile()
    {
        QFETCH(int, minutes);
        QFETCH(bool, refreshFirst);
        QFETCH(int, status);
        ManualClock clock;
        WireBackend b(&clock);
        b.signUp("ann@example.com");
        const QByteArray verifier = QByteArray(56, 'v');
        QCOMPARE(requestRecovery(b, "ann@example.com", verifier), 200);
        // Exchanging the code is the moment the session signs in, so the clock is advanced only
        // after this. Time spent before the exchange would not test the limit.
        QJsonObject session = b.request("POST", "/auth/v1/token?grant_type=pkce",
                                        json({{"auth_code", b.backend.pendingAuthCode("ann@example.com")},
                                              {"code_verifier", QString::fromLatin1(verifier)}}),
                                        version)
                                  .object();
        QVERIFY(session.contains("access_token"));
        // Eleven minutes is far below the default token lifetime of 3600 seconds, so a refusal in
        // the later rows comes from the recovery limit and not from an expired token.
        clock.advance(std::chrono::minutes(minutes));
        if (refreshFirst) {
            session = b.request("POST", "/auth/v1/token?grant_type=refresh_token",
                                json({{"refresh_token", session.value("refresh_token")}}), version)
                          .object();
            QVERIFY(session.contains("access_token"));
        }
        // Sends no current password on purpose. Once the allowed time is over, the session is
        // treated like any other and gets current_password_required.
        const WireReply r = b.request("PUT", "/auth/v1/user", json({{"password", "new-secret-1"}}),
                                      WireBackend::bearer(session.value("access_token").toString(), version));
        QCOMPARE(r.status, status);
        if (status == 400)
            QCOMPARE(r.object().value("code").toString(), QString("current_password_required"));
    }

    // `first` is the session that sends the logout and `second` another one of the same account:
    // "local" ends only the sender, "others" spares only the sender, and "global" ends both.
    void logoutScopes_data()
    {
        QTest::addColumn<QByteArray>("scope");
        QTest::addColumn<bool>("firstStays");
        QTest::addColumn<bool>("secondStays");
        QTest::newRow("global") << QByteArray("global") << false << false;
        QTest::newRow("default is global") << QByteArray() << false << false;
        QTest::newRow("local") << QByteArray("local") << false << true;
        QTest::newRow("others") << QByteArray("others") << true << false;
    }
    void logoutScopes()
    {
        QFETCH(QByteArray, scope);
        QFETCH(bool, firstStays);
        QFETCH(bool, secondStays);
        WireBackend b;
        const WireUser first = b.signUp("ann@example.com");
        const WireReply second = b.request("POST", "/auth/v1/token?grant_type=password",
                                           json({{"email", "ann@example.com"}, {"password", "secret123"}}));
        const QString secondRefresh = second.object().value("refresh_token").toString();
        // An empty scope leaves the query out altogether, which tests the default rather than an
        // empty value.
        const QByteArray path = scope.isEmpty() ? "/auth/v1/logout" : "/auth/v1/logout?scope=" + scope;
        const WireReply out = b.request("POST", path, {}, WireBackend::as(first, version));
        QCOMPARE(out.status, 204);
        QVERIFY(out.body.isEmpty());
        // Whether a session is still alive is judged by whether its refresh token is taken. Asking
        // spends the token, so each one is tried only once.
        auto refreshes = [&](const QString &token) {
            return b.request("POST", "/auth/v1/token?grant_type=refresh_token", json({{"refresh_token", token}}))
                       .status
                == 200;
        };
        QCOMPARE(refreshes(first.refreshToken), firstStays);
        QCOMPARE(refreshes(secondRefresh), secondStays);
        // Logging out must also stop the access token at once, although it has most of its hour
        // left.
        if (!firstStays) {
            const WireReply gone = b.request("GET", "/auth/v1/user", {}, WireBackend::as(first, version));
            QCOMPARE(gone.status, 403);
            QCOMPARE(gone.object().value("code").toString(), QString("session_not_found"));
        }
    }

    // The refused scope is quoted back in the message, so a caller sees which value was not
    // understood.
    void logoutRefusesAnUnknownScope()
    {
        WireBackend b;
        const WireUser u = b.signUp("ann@example.com");
        const WireReply r = b.request("POST", "/auth/v1/logout?scope=everywhere", {}, WireBackend::as(u, version));
        QCOMPARE(r.status, 400);
        QCOMPARE(r.object().value("message").toString(), QString("Unsupported logout scope \"everywhere\""));
    }

    // A known and an unknown address must get the same status and the same empty object, so the
    // reply does not give away who has an account.
    void recoverAnswersTheSameForEveryAddress()
    {
        WireBackend b;
        b.signUp("ann@example.com");
        for (const QString &email : {QStringLiteral("ann@example.com"), QStringLiteral("nobody@example.com")}) {
            const WireReply r = b.request("POST", "/auth/v1/recover?redirect_to=vormeld%3A%2F%2Freset",
                                          json({{"email", email}, {"code_challenge", QJsonValue::Null},
                                                {"code_challenge_method", QJsonValue::Null}}),
                                          version);
            QCOMPARE(r.status, 200);
            QCOMPARE(r.object(), QJsonObject{});
        }
        // With both PKCE fields null there is no challenge to tie a code to, so no auth code is
        // pending even for the address that has an account.
        QVERIFY(b.backend.pendingAuthCode("ann@example.com").isEmpty());
    }

    // Takes a recovery from the request to a session: ask with a challenge, read the pending code,
    // then exchange it together with the verifier the challenge was made from.
    void recoveryWithPkceExchangesForASession()
    {
        WireBackend b;
        const WireUser u = b.signUp("ann@example.com");
        // 56 characters, within the 43 to 128 that PKCE allows for a verifier.
        const QByteArray verifier = QByteArray(56, 'v');
        QCOMPARE(requestRecovery(b, "ann@example.com", verifier), 200);
        const QString code = b.backend.pendingAuthCode("ann@example.com");
        QVERIFY(!code.isEmpty());
        // A wrong verifier is refused without using up the code, since the exchange right after
        // it, with the same code, succeeds.
        const WireReply wrong = b.request("POST", "/auth/v1/token?grant_type=pkce",
                                          json({{"auth_code", code}, {"code_verifier", "another-verifier"}}), version);
        QCOMPARE(wrong.status, 400);
        QCOMPARE(wrong.object().value("code").toString(), QString("bad_code_verifier"));
        const WireReply ok = b.request("POST", "/auth/v1/token?grant_type=pkce",
                                       json({{"auth_code", code}, {"code_verifier", QString::fromLatin1(verifier)}}),
                                       version);
        QCOMPARE(ok.status, 200);
        QCOMPARE(ok.object().value("user").toObject().value("id").toString(), u.id);
        // A code works once.
        QCOMPARE(b.request("POST", "/auth/v1/token?grant_type=pkce",
                           json({{"auth_code", code}, {"code_verifier", QString::fromLatin1(verifier)}}))
                     .status,
                 404);
    }

    // The last argument, false, keeps the client from adding the project key itself, so each
    // request carries only the key written out here.
    void apiKeyIsRequired()
    {
        WireBackend b;
        const WireReply none = b.request("GET", "/auth/v1/settings", {}, {}, false);
        QCOMPARE(none.status, 401);
        QCOMPARE(none.object().value("message").toString(), QString("No API key found in request"));
        const WireReply wrong = b.request("GET", "/auth/v1/settings", {}, {{"apikey", "not-a-key"}}, false);
        QCOMPARE(wrong.status, 401);
        QCOMPARE(wrong.object().value("message").toString(), QString("Invalid API key"));
        // A user's token is not a project key.
        const WireUser u = b.signUp("ann@example.com");
        QCOMPARE(b.request("GET", "/auth/v1/settings", {}, {{"apikey", u.accessToken.toLatin1()}}, false).status, 401);
        // The key may also come as a query parameter instead of a header.
        QCOMPARE(b.request("GET", "/auth/v1/settings?apikey=" + b.anonKey(), {}, {}, false).status, 200);
    }

    // Looks at what is left on disk after one sign-up: the permissions of the secret file, the
    // stored form of the password and the stored form of the refresh token.
    void secretsAreKeptSafely()
    {
        WireBackend b;
        b.signUp("ann@example.com", "my-password-1");
        const QFileInfo secret(b.dir.path() + "/jwt-secret.json");
        // Masks out everything but the group and other bits, which must all be clear; the owner's
        // own permissions are not restricted here.
        QCOMPARE(secret.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        {
            // A second connection to the file of the running backend. It sits in its own block so
            // that the handle and query are destroyed before removeDatabase.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "peek");
            db.setDatabaseName(b.dir.path() + "/backend.sqlite3");
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec("SELECT encrypted_password FROM auth_users"));
            QVERIFY(q.next());
            // The stored text is split at "$" into the scheme, the iteration count and the rest.
            // The count is held to a minimum rather than an exact number, so it can be raised
            // without touching this test.
            const QStringList parts = q.value(0).toString().split('$');
            QCOMPARE(parts.value(0), QString("pbkdf2-sha256"));
            QVERIFY(parts.value(1).toInt() >= 100000);
            QVERIFY(!q.value(0).toString().contains("my-password-1"));
            // One sign-up issues one refresh token, so exactly one row may match.
            QVERIFY(q.exec("SELECT count(*) FROM auth_refresh_tokens WHERE length(token_hash) = 64"));
            QVERIFY(q.next() && q.value(0).toInt() == 1);
        }
        QSqlDatabase::removeDatabase("peek");
        // Each data folder signs with its own secret.
        WireBackend other;
        QVERIFY(other.anonKey() != b.anonKey());
        // A key signed with one folder's secret must be refused by a backend running on another,
        // so keys cannot be carried between data folders.
        QCOMPARE(other.request("GET", "/auth/v1/settings", {}, {{"apikey", b.anonKey()}}, false).status, 401);
    }
};

// The class is declared in a source file and uses Q_OBJECT, so the moc output has to be included
// after it, as the last line does; without it the meta-object code would not be linked.
VORMELD_TEST_MAIN(TstAuth)
#include "tst_auth.moc"
