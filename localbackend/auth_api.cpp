/*
 * Signs users up and in, issues and renews their tokens, and changes their accounts and sessions
 * over HTTP. handle parses the body, notes the reply shape the client wants in m_newErrorShape and
 * picks the route. Password hashing goes through onHashingThread, so signUp, passwordGrant and
 * updateUser may answer later from a callback, which checks the database again before it writes.
 * m_signInAttempts ties overSignInRate, startPasswordCheck and endPasswordCheck together, called
 * in that order. Sign-up, password, refresh and code grants meet in session, which stores a hashed
 * refresh token and signs the access token that authenticate later accepts.
 */
#include "localbackend/auth_api.h"

#include "localbackend/database.h"
#include "localbackend/json_strict.h"

#include "platform/async/clock.h"

#include <QCryptographicHash>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtConcurrent>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

#include <openssl/evp.h>
#include <stdexcept>

namespace vormeld::localbackend {

namespace {

// Written into each new hash by hashPassword. verifyPassword reads the count back from the stored
// text, so another value here leaves existing hashes valid.
constexpr int pbkdf2Iterations = 100000;
constexpr int refreshTokenBytes = 24;
constexpr qint64 flowStateLifetimeSeconds = 300;
// Serves both as the threshold in handle and as the value sent back in the reply header. Its ten
// characters are the length handle asks of the client's header.
const QByteArray apiVersion = "2024-01-01";

// OpenSSL's PBKDF2 gives the same key as any other (stored hashes stay valid)
// in a fifth of the time of Qt's, which runs the HMAC through its generic hash
// object once per round: every sign-up, sign-in and password change costs
// 100,000 rounds.
QByteArray derive(const QString &password, const QByteArray &salt, int iterations)
{
    // Kept in a named local because constData() points into it: the buffer has to live until the
    // OpenSSL call returns.
    const QByteArray secret = password.toUtf8();
    // 32 bytes is exactly one SHA-256 output. PBKDF2 repeats all its rounds for each further
    // block, so a longer key would double the cost, and it would no longer equal the stored keys.
    QByteArray key(32, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()), reinterpret_cast<const unsigned char *>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), int(key.size()),
                          reinterpret_cast<unsigned char *>(key.data())) != 1)
        throw std::runtime_error("the password could not be hashed");
    return key;
}

// A control, format or separator character (NUL, U+2028, a zero-width or
// no-break space) makes an address that looks like another, or cuts a mail
// header in two.
bool hasHiddenCharacter(const QString &text)
{
    // The text is read as whole code points. In UTF-16 units a character beyond U+FFFF, such as an
    // emoji, would show up as two surrogates and be refused by the Other_Surrogate case.
    for (const char32_t c : text.toUcs4()) {
        switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Separator_Space:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return true;
        default:
            break;
        }
    }
    return false;
}

bool validEmail(const QString &email)
{
    static const QRegularExpression re(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return email.size() <= 255 && !hasHiddenCharacter(email) && re.match(email).hasMatch();
}

// Text that is not a JSON object, an empty column included, gives an empty object and no error.
QJsonObject parseJsonObject(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

QString compact(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// User_metadata past maxUserMetadataBytes is refused unless it shrinks what
// is stored (an account may hold more from before the limit).
bool metadataTooLarge(const QJsonObject &metadata, const QJsonObject &before = {})
{
    // Measured in the compact form that saveUser stores, so the client's own spacing does not
    // count. A result of the same size as before passes too, which lets an account already over
    // the limit change a value without growing. Sign-up passes no earlier metadata, so there the
    // plain limit decides.
    const qsizetype size = QJsonDocument(metadata).toJson(QJsonDocument::Compact).size();
    return size > maxUserMetadataBytes && size > QJsonDocument(before).toJson(QJsonDocument::Compact).size();
}

QString metadataTooLargeMessage()
{
    return QStringLiteral("user_metadata is too large: at most %1 bytes of JSON are allowed").arg(maxUserMetadataBytes);
}

// Turns the verifier into what the client should have sent as its challenge. For s256 that is the
// SHA-256 hash in base64url without padding, so 32 bytes become 43 characters; with padding or the
// ordinary alphabet the comparison in pkceGrant would fail. The method arrives in lower case, as
// recover stored it, and is s256 or plain because checkPkceParams lets nothing else through.
QString pkceChallengeOf(const QString &verifier, const QString &method)
{
    if (method == "plain")
        return verifier;
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

// Gives four fields parted by "$": scheme, iterations, salt and key. Base64 has no "$", so
// verifyPassword can split the text again without escaping. The salt is new on each call, so one
// password hashed twice gives two different texts; compare with verifyPassword, not by equality.
// This is slow by design and belongs on the hashing thread.
QString hashPassword(const QString &password)
{
    const QByteArray salt = randomBytes(16);
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(pbkdf2Iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(derive(password, salt, pbkdf2Iterations).toBase64()));
}

// Derives the key again with the salt and iteration count held in the stored text, then compares
// the two keys in constant time. A text with another scheme or number of fields counts as a wrong
// password.
bool verifyPassword(const QString &password, const QString &stored)
{
    const QStringList parts = stored.split('$');
    if (parts.size() != 4 || parts[0] != "pbkdf2-sha256")
        return false;
    // toInt gives 0 for text that is not a number or does not fit, so the test below refuses a
    // damaged count as well as a zero or negative one.
    const int iterations = parts[1].toInt();
    if (iterations < 1)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    return constantTimeEquals(derive(password, salt, iterations), QByteArray::fromBase64(parts[3].toLatin1()));
}

// The form in which sign-up and e-mail changes store an address and by which sign-in attempts are
// counted. NFC joins a letter and its combining mark: "e" followed by U+0301 becomes the single
// U+00E9, so both ways of typing it reach one account.
QString normalizedEmail(const QString &email)
{
    return email.trimmed().toLower().normalized(QString::NormalizationForm_C);
}

AuthApi::AuthApi(Database &db, const Jwt &jwt, const Gateway &gateway) : m_db(db), m_jwt(jwt), m_gateway(gateway) {}

// Rewrites older addresses to the form normalizedEmail gives. It first groups the accounts by that
// form, then leaves out those already in it or in conflict, and last writes the remaining changes
// in one transaction. A second run finds nothing more to change, apart from repeating the warnings
// about conflicts.
void AuthApi::normalizeStoredEmails()
{
    // Only an address with a character past ASCII can have another form.
    QSqlQuery q(m_db.db());
    // The GLOB set runs from space to tilde, the printable ASCII characters, and ^ turns it round:
    // a row matches when at least one character lies outside.
    if (!q.exec("SELECT id, email FROM auth_users WHERE email GLOB '*[^ -~]*'"))
        return;
    QHash<QString, QStringList> idsByForm;
    QHash<QString, QString> storedById;
    while (q.next()) {
        idsByForm[normalizedEmail(q.value(1).toString())] << q.value(0).toString();
        storedById.insert(q.value(0).toString(), q.value(1).toString());
    }
    // Ends the SELECT before the same query object is used for the updates and before the
    // transaction begins.
    q.finish();
    QList<QPair<QString, QString>> changes; // id, normal form
    for (auto it = idsByForm.cbegin(); it != idsByForm.cend(); ++it) {
        const QString &id = it.value().first();
        if (it.value().size() == 1 && storedById.value(id) == it.key())
            continue;
        // Two accounts whose addresses are one in normal form were both
        // signed up before: neither is merged into the other nor renamed.
        if (it.value().size() > 1 || findUser("email", it.key())) {
            qWarning().noquote() << "[localbackend] accounts" << it.value().join(", ")
                                 << "share an address with another account in another Unicode form; they stay as stored";
            continue;
        }
        changes.append({id, it.key()});
    }
    if (changes.isEmpty())
        return;
    // Has to come before the Transaction is made, as in saveUserUpdate.
    m_db.shared().settle();
    Transaction tx(m_db.db());
    q.prepare("UPDATE auth_users SET email = ? WHERE id = ?");
    // Stays true only while the transaction is open and each update has worked. The first failure
    // ends the loop, and commit is then not reached.
    bool ok = tx.isOpen();
    for (const auto &[id, email] : std::as_const(changes)) {
        if (!ok)
            break;
        q.addBindValue(email);
        q.addBindValue(id);
        ok = q.exec();
    }
    if (!ok || !tx.commit())
        qWarning().noquote() << "[localbackend] stored addresses could not be put in normal form:"
                             << q.lastError().text();
}

QString AuthApi::now() const
{
    return isoTimestamp(m_db.clock().now());
}

// Builds a successful JSON reply. The version header is added just for clients that asked for the
// newer shape, as failure does for errors.
HttpResponse AuthApi::ok(int status, const QJsonObject &body) const
{
    HttpResponse r = HttpResponse::json(status, QJsonDocument(body).toJson(QJsonDocument::Compact));
    if (m_newErrorShape)
        r.setHeader("X-Supabase-Api-Version", apiVersion);
    return r;
}

// Writes one Failure in one of three shapes. With 422 and weak_password, a newer client gets
// "code": "weak_password" and "message"; an older one gets "code": 422, "error_code":
// "weak_password" and "msg", plus the x-sb-error-code header. The code "oauth" is a marker that
// picks the third shape and is not itself sent.
HttpResponse AuthApi::failure(const Failure &f) const
{
    // The extra fields go in first, so the standard fields written below win if a name is the
    // same.
    QJsonObject body = f.extra;
    HttpResponse r;
    if (f.code == "oauth") {
        // The OAuth-style refusal of the token endpoint is always a 400.
        body.insert("error", "invalid_request");
        body.insert("error_description", f.message);
        r = HttpResponse::json(400, QJsonDocument(body).toJson(QJsonDocument::Compact));
    } else if (m_newErrorShape) {
        body.insert("code", f.code);
        body.insert("message", f.message);
        r = HttpResponse::json(f.status, QJsonDocument(body).toJson(QJsonDocument::Compact));
    } else {
        body.insert("code", f.status);
        body.insert("error_code", f.code);
        body.insert("msg", f.message);
        r = HttpResponse::json(f.status, QJsonDocument(body).toJson(QJsonDocument::Compact));
        r.setHeader("x-sb-error-code", f.code.toUtf8());
    }
    if (m_newErrorShape)
        r.setHeader("X-Supabase-Api-Version", apiVersion);
    return r;
}

// Entry point for each request. The routes that hash a password get the responder and return at
// once, since their reply may come later; the others give back a response that is sent at the end.
// A new route has to follow one of the two ways, or the client gets two replies or none.
void AuthApi::handle(const HttpRequest &request, const QString &route, const HttpResponder &responder)
{
    const QByteArray version = request.header("x-supabase-api-version");
    // Dates written as year-month-day sort as text in the order of time, so a plain comparison
    // will do: "2023-12-31" selects the older shape, "2024-01-01" and later the newer one. The
    // length test keeps out headers that are not of that form. The member is set before the body
    // is parsed because failure already reads it for a bad body.
    m_newErrorShape = version.size() == 10 && version >= apiVersion;

    QJsonObject body;
    // A request without a body, such as a logout, is treated as an empty object, so the routes see
    // missing fields and not a parse error.
    if (!request.body.trimmed().isEmpty()) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
        if (error.error != QJsonParseError::NoError || !(doc.isObject() || doc.isNull())
            || hasLoneSurrogateEscape(request.body)) {
            responder.send(failure({400, "bad_json", "Could not parse request body as JSON"}));
            return;
        }
        body = doc.object();
    }
    const QByteArray &method = request.method;
    HttpResponse response;
    if (route == "signup" && method == "POST") {
        signUp(body, responder);
        // Must stand before the general token branch: token has no password grant and would answer
        // that it is unsupported. The request is counted here because it does not pass through
        // token, which counts the others.
        return;
    } else if (route == "token" && method == "POST" && request.queryValue("grant_type") == "password") {
        ++m_tokenRequests["password"];
        passwordGrant(body, responder);
        return;
    } else if (route == "token" && method == "POST")
        response = token(request, body);
    else if (route == "recover" && method == "POST")
        response = recover(body);
    else if (route == "user" && method == "GET")
        response = getUser(request);
    else if (route == "user" && method == "PUT") {
        updateUser(request, body, responder);
        return;
    }
    else if (route == "logout" && method == "POST")
        response = logout(request);
    else if (route == "settings" && method == "GET")
        response = ok(200, QJsonObject{{"external", QJsonObject{{"email", true}, {"phone", false}}},
                                       {"disable_signup", false},
                                       {"mailer_autoconfirm", true},
                                       {"phone_autoconfirm", false},
                                       {"sms_provider", ""},
                                       {"saml_enabled", false}});
    else if (route == "health" && method == "GET")
        response = ok(200, QJsonObject{{"version", "local"}, {"name", "GoTrue"},
                                       {"description", "The local backend's auth service"}});
    else
        response = failure({404, "not_found", "Unhandled request"});
    responder.send(response);
}

// Tries the address as typed, apart from outer spaces and case, and then its normal form. The
// order matters where two accounts hold the two forms: looking for the normal form first would
// hide the other account from its owner. Callers must therefore pass the raw text and not the
// result of normalizedEmail.
std::optional<AuthApi::User> AuthApi::findUserByEmail(const QString &typed) const
{
    // Two accounts signed up before addresses were kept in normal form may
    // hold one address in two forms: each is still found by its own.
    const QString asTyped = typed.trimmed().toLower();
    if (auto user = findUser("email", asTyped))
        return user;
    const QString normal = normalizedEmail(typed);
    // When both forms are equal the first lookup has already answered, so a second query is
    // spared.
    return normal == asTyped ? std::nullopt : findUser("email", normal);
}

// Loads one account by "email" or by id. A failed query and a missing row both give nullopt, so
// callers cannot tell them apart.
std::optional<AuthApi::User> AuthApi::findUser(const QString &column, const QString &value) const
{
    QSqlQuery q(m_db.db());
    // A column name cannot be bound as a parameter, so it is put into the text, but solely as one
    // of two fixed words; a column other than "email" means id. The order of the selected columns
    // must follow the fields of User, which is filled by position below.
    q.prepare(QStringLiteral("SELECT id, email, encrypted_password, app_metadata, user_metadata, email_confirmed_at, "
                             "last_sign_in_at, recovery_sent_at, created_at, updated_at FROM auth_users WHERE %1 = ?")
                  .arg(column == "email" ? "email" : "id"));
    q.addBindValue(value);
    if (!q.exec() || !q.next())
        return std::nullopt;
    return User{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                parseJsonObject(q.value(3).toString()), parseJsonObject(q.value(4).toString()),
                q.value(5).toString(), q.value(6).toString(), q.value(7).toString(), q.value(8).toString(),
                q.value(9).toString()};
}

// Inserts the account, or overwrites the row with the same id. Every column but id and created_at
// is replaced, so u should come from a fresh findUser: an old copy would undo changes made in
// between. Just a clash on id becomes an update; a clash with another constraint makes the call
// fail.
bool AuthApi::saveUser(const User &u)
{
    QSqlQuery q(m_db.db());
    q.prepare("INSERT INTO auth_users (id, email, encrypted_password, app_metadata, user_metadata, email_confirmed_at, "
              "last_sign_in_at, recovery_sent_at, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
              "ON CONFLICT (id) DO UPDATE SET email = excluded.email, encrypted_password = excluded.encrypted_password, "
              "app_metadata = excluded.app_metadata, user_metadata = excluded.user_metadata, "
              "email_confirmed_at = excluded.email_confirmed_at, last_sign_in_at = excluded.last_sign_in_at, "
              "recovery_sent_at = excluded.recovery_sent_at, updated_at = excluded.updated_at");
    // The values are bound by position and must keep the order of the column list. Empty times are
    // stored as NULL, which findUser reads back as empty strings.
    for (const QVariant &v : QVariantList{u.id, u.email, u.passwordHash, compact(u.appMetadata), compact(u.userMetadata),
                                          u.emailConfirmedAt.isEmpty() ? QVariant() : u.emailConfirmedAt,
                                          u.lastSignInAt.isEmpty() ? QVariant() : u.lastSignInAt,
                                          u.recoverySentAt.isEmpty() ? QVariant() : u.recoverySentAt, u.createdAt,
                                          u.updatedAt})
        q.addBindValue(v);
    return q.exec();
}

// The account as clients see it, without the password hash. Times that are not set are left out of
// the outer object, whereas the identity keeps last_sign_in_at as null.
QJsonObject AuthApi::userJson(const User &u) const
{
    const QJsonObject identity{
        {"identity_id", u.id},
        {"id", u.id},
        {"user_id", u.id},
        {"identity_data", QJsonObject{{"email", u.email}, {"email_verified", true}, {"phone_verified", false}, {"sub", u.id}}},
        {"provider", "email"},
        {"last_sign_in_at", u.lastSignInAt.isEmpty() ? QJsonValue() : QJsonValue(u.lastSignInAt)},
        {"created_at", u.createdAt},
        {"updated_at", u.updatedAt},
        {"email", u.email},
    };
    QJsonObject o{{"id", u.id},
                  {"aud", "authenticated"},
                  {"role", "authenticated"},
                  {"email", u.email},
                  {"phone", ""},
                  {"app_metadata", u.appMetadata},
                  {"user_metadata", u.userMetadata},
                  {"identities", QJsonArray{identity}},
                  {"created_at", u.createdAt},
                  {"updated_at", u.updatedAt},
                  {"is_anonymous", false}};
    if (!u.emailConfirmedAt.isEmpty()) {
        o.insert("email_confirmed_at", u.emailConfirmedAt);
        o.insert("confirmed_at", u.emailConfirmedAt);
    }
    if (!u.lastSignInAt.isEmpty())
        o.insert("last_sign_in_at", u.lastSignInAt);
    if (!u.recoverySentAt.isEmpty())
        o.insert("recovery_sent_at", u.recoverySentAt);
    return o;
}

// Tells whether the session was opened by a recovery code and is still young enough to set a
// password without the current one. The age runs from created_at, which session writes once when
// it opens the session, so refreshing tokens does not lengthen the window. An empty or unknown id,
// a failed query or an unreadable time gives false.
bool AuthApi::recentRecovery(const QString &sessionId) const
{
    QSqlQuery q(m_db.db());
    q.prepare("SELECT amr_method, created_at FROM auth_sessions WHERE id = ?");
    q.addBindValue(sessionId);
    if (!q.exec() || !q.next() || q.value(0).toString() != QLatin1String("recovery"))
        return false;
    const QDateTime signedIn = QDateTime::fromString(q.value(1).toString(), Qt::ISODateWithMs);
    return signedIn.isValid()
        && signedIn.secsTo(m_db.clock().now()) < std::chrono::seconds(recoveryPasswordWindow).count();
}

// An empty result means that the session is missing, the query failed or no method is stored;
// session then falls back to "password" in the claim.
QString AuthApi::sessionMethod(const QString &sessionId) const
{
    QSqlQuery q(m_db.db());
    q.prepare("SELECT amr_method FROM auth_sessions WHERE id = ?");
    q.addBindValue(sessionId);
    return q.exec() && q.next() ? q.value(0).toString() : QString();
}

// Issues a token pair. Without existingSessionId it opens a session marked with newMethod; with
// one, as in refreshGrant, it adds a refresh token to that session and keeps the method it was
// opened with.
HttpResponse AuthApi::session(const User &user, const QString &existingSessionId, const QString &newMethod)
{
    const QString sessionId = existingSessionId.isEmpty() ? newUuid() : existingSessionId;
    const QString method = existingSessionId.isEmpty() ? newMethod : sessionMethod(existingSessionId);
    const QString refreshToken = randomToken(refreshTokenBytes);
    // The session row and its first refresh token belong to one transaction, so that a session is
    // not left without a token to renew it.
    Transaction tx(m_db.db());
    QSqlQuery q(m_db.db());
    if (existingSessionId.isEmpty()) {
        q.prepare("INSERT INTO auth_sessions (id, user_id, created_at, amr_method) VALUES (?, ?, ?, ?)");
        q.addBindValue(sessionId);
        q.addBindValue(user.id);
        q.addBindValue(now());
        q.addBindValue(newMethod);
        q.exec();
    }
    q.prepare("INSERT INTO auth_refresh_tokens (token_hash, session_id, revoked, created_at) VALUES (?, ?, 0, ?)");
    // Only the hash is stored. The token itself leaves in the reply below and cannot be read back
    // from the database; refreshGrant hashes what the client sends and looks for that.
    q.addBindValue(sha256Hex(refreshToken.toUtf8()));
    q.addBindValue(sessionId);
    q.addBindValue(now());
    if (!q.exec() || !tx.commit())
        return failure({500, "unexpected_failure", "Could not create the session"});

    const qint64 issued = m_db.clock().now().toSecsSinceEpoch();
    // Whole seconds since 1970, as JWT times require. With a lifetime of 3600, a token issued at
    // 1,000,000 expires at 1,003,600, and the reply gives both numbers as expires_in and
    // expires_at.
    const qint64 expires = issued + m_lifetime.count();
    // The claims are a copy of the account at this moment. A role set later through setRole
    // appears in tokens signed after that, not in those already handed out. The "role" claim is
    // the fixed "authenticated"; the role that setRole manages lies inside app_metadata.
    const QJsonObject claims{
        {"iss", m_issuer},
        {"sub", user.id},
        {"aud", "authenticated"},
        {"exp", expires},
        {"iat", issued},
        {"email", user.email},
        {"phone", ""},
        {"app_metadata", user.appMetadata},
        {"user_metadata", user.userMetadata},
        {"role", "authenticated"},
        {"aal", "aal1"},
        {"amr", QJsonArray{QJsonObject{{"method", method.isEmpty() ? QStringLiteral("password") : method},
                                        {"timestamp", issued}}}},
        {"session_id", sessionId},
        {"is_anonymous", false},
    };
    return ok(200, QJsonObject{{"access_token", QString::fromLatin1(m_jwt.sign(claims))},
                               {"token_type", "bearer"},
                               {"expires_in", qint64(m_lifetime.count())},
                               {"expires_at", expires},
                               {"refresh_token", refreshToken},
                               {"user", userJson(user)}});
}

// The lower limit counts UTF-16 units and the upper one UTF-8 bytes. Forty letters "é" have 40
// units but 80 bytes, and are refused as too long.
std::optional<AuthApi::Failure> AuthApi::checkPassword(const QString &password) const
{
    if (password.size() < 6) {
        return Failure{422, "weak_password", "Password should be at least 6 characters.",
                       QJsonObject{{"weak_password", QJsonObject{{"reasons", QJsonArray{"length"}}}}}};
    }
    if (password.toUtf8().size() > 72)
        return Failure{400, "validation_failed", "Password cannot be longer than 72 characters", {}};
    return std::nullopt;
}

// Neither field means a request without PKCE, which is fine; one without the other is refused. The
// method is compared in lower case, so "S256" passes, and recover stores it in lower case for
// pkceGrant.
std::optional<AuthApi::Failure> AuthApi::checkPkceParams(const QJsonObject &body) const
{
    const QString challenge = body.value("code_challenge").toString();
    const QString method = body.value("code_challenge_method").toString().toLower();
    if (challenge.isEmpty() && method.isEmpty())
        return std::nullopt;
    if (challenge.isEmpty() || method.isEmpty())
        return Failure{400, "validation_failed", "PKCE flow requires code_challenge_method and code_challenge", {}};
    static const QRegularExpression allowed(QStringLiteral("^[a-zA-Z._~0-9-]+$"));
    // An s256 challenge has 43 characters. The wider range is needed for "plain", where the
    // challenge is the verifier itself.
    if (challenge.size() < 43 || challenge.size() > 128 || !allowed.match(challenge).hasMatch())
        return Failure{400, "validation_failed", "code challenge has to be between 43 and 128 characters", {}};
    if (method != "s256" && method != "plain")
        return Failure{400, "validation_failed", QStringLiteral("code challenge method not supported: %1").arg(method), {}};
    return std::nullopt;
}

// Runs work on a pool thread and hands its result to done on the thread of m_hashing. work must
// hold copies of what it needs and keep away from the database, whose connection may be used only
// on the thread that opened it. Lookups and writes belong in done.
template <typename Result>
void AuthApi::onHashingThread(std::function<Result()> work, std::function<void(const Result &)> done)
{
    // The watcher is a child of m_hashing, which is also the context of the connection. When
    // m_hashing is destroyed, the callback goes with it and cannot run on an AuthApi that is gone.
    auto *watcher = new QFutureWatcher<Result>(&m_hashing);
    // Connected before setFuture, so that work which ends at once cannot finish unnoticed. The
    // reply shape is copied here because other requests may set m_newErrorShape while the hash is
    // being made.
    QObject::connect(watcher, &QFutureWatcher<Result>::finished, &m_hashing,
                     [this, watcher, done = std::move(done), newShape = m_newErrorShape] {
                         watcher->deleteLater();
                         m_newErrorShape = newShape; // the reply's shape is that of its own request
                         done(watcher->result());
                     });
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

// Collects the reasons to refuse a sign-up without changing anything, so signUp can run it before
// and again after the hashing. email must be in normal form. The database is asked last, when the
// cheaper checks have passed.
std::optional<AuthApi::Failure> AuthApi::signUpProblem(const QJsonObject &body, const QString &email) const
{
    if (email.isEmpty()) {
        if (!body.value("phone").toString().isEmpty())
            return Failure{422, "phone_provider_disabled", "Phone signups are disabled", {}};
        return Failure{400, "validation_failed", "To signup, please provide your email", {}};
    }
    if (!validEmail(email))
        return Failure{400, "validation_failed", "Unable to validate email address: invalid format", {}};
    if (const auto pkce = checkPkceParams(body))
        return pkce;
    if (const auto weak = checkPassword(body.value("password").toString()))
        return weak;
    if (metadataTooLarge(body.value("data").toObject()))
        return Failure{400, "validation_failed", metadataTooLargeMessage(), {}};
    if (findUser("email", email))
        return Failure{422, "user_already_exists", "User already registered", {}};
    return std::nullopt;
}

// Checks first, so that a request bound to fail costs no hashing, then hashes on the other thread
// and stores the user in the callback.
void AuthApi::signUp(const QJsonObject &body, const HttpResponder &responder)
{
    const QString email = normalizedEmail(body.value("email").toString());
    if (const auto problem = signUpProblem(body, email)) {
        responder.send(failure(*problem));
        return;
    }
    const QString password = body.value("password").toString();
    onHashingThread<QString>([password] { return hashPassword(password); },
                             [this, body, email, responder](const QString &hash) {
                                 // Another sign-up of the address may have finished meanwhile.
                                 if (const auto problem = signUpProblem(body, email)) {
                                     responder.send(failure(*problem));
                                     return;
                                 }
                                 const QString at = now();
                                 // Filled by position, in the order of User's fields. The one time
                                 // serves as confirmation, sign-in, creation and update, since an
                                 // address counts as confirmed at once; the empty field is
                                 // recoverySentAt.
                                 const User user{newUuid(),
                                                 email,
                                                 hash,
                                                 QJsonObject{{"provider", "email"}, {"providers", QJsonArray{"email"}}},
                                                 body.value("data").toObject(),
                                                 at,
                                                 at,
                                                 {},
                                                 at,
                                                 at};
                                 if (!saveUser(user))
                                     responder.send(failure({500, "unexpected_failure", "Could not create the user"}));
                                 else
                                     responder.send(session(user));
                             });
}

// Handles the grants that need no password hashing and can answer directly.
HttpResponse AuthApi::token(const HttpRequest &request, const QJsonObject &body)
{
    const QString grant = request.queryValue("grant_type");
    ++m_tokenRequests[grant];
    if (grant == "refresh_token")
        return refreshGrant(body);
    if (grant == "pkce")
        return pkceGrant(body);
    return failure({400, "invalid_credentials", "unsupported_grant_type"});
}

// Refuses addresses with too many attempts before any hashing is paid for, then verifies on the
// other thread. finishPasswordGrant completes the answer.
void AuthApi::passwordGrant(const QJsonObject &body, const HttpResponder &responder)
{
    // The normal form is the key for counting attempts, while the lookup below takes the raw text.
    // Typing an address in another Unicode form therefore does not open a fresh count.
    const QString email = normalizedEmail(body.value("email").toString());
    const QString password = body.value("password").toString();
    if (email.isEmpty() && body.value("phone").toString().isEmpty()) {
        responder.send(failure({400, "validation_failed", "missing email or phone"}));
        return;
    }
    if (overSignInRate(email)) {
        responder.send(failure({429, "over_request_rate_limit", "Request rate limit reached"}));
        return;
    }
    const auto user = findUserByEmail(body.value("email").toString());
    // An unknown address costs the same hashing as a wrong password, so the
    // time of the answer does not tell which addresses have accounts.
    static const QString unknownUserHash = QStringLiteral("pbkdf2-sha256$%1$%2$")
                                               .arg(pbkdf2Iterations)
                                               .arg(QString::fromLatin1(randomBytes(16).toBase64()));
    const QString stored = user ? user->passwordHash : unknownUserHash;
    // An empty id carries "no such account" through the hashing. finishPasswordGrant refuses on it
    // whatever the hash check said.
    const QString userId = user ? user->id : QString();
    // Counted before the work starts, so that attempts arriving while this one is hashing already
    // see it. endPasswordCheck takes the count back.
    startPasswordCheck(email);
    onHashingThread<bool>([password, stored] { return verifyPassword(password, stored); },
                          [this, userId, email, responder](const bool &verified) {
                              finishPasswordGrant(userId, verified, email, responder);
                          });
}

// Tells whether an attempt for this address must be refused now. It also clears expired entries
// but does not count the attempt: the caller does that with startPasswordCheck once it goes ahead.
// A refused attempt thus leaves the delay as it was.
bool AuthApi::overSignInRate(const QString &email)
{
    const QDateTime now = m_db.clock().now();
    const qint64 memory = std::chrono::seconds(signInFailureMemory).count();
    // Guesses at many addresses must not pile up here for ever.
    if (m_signInAttempts.size() > 1024) {
        // Entries with a check still running stay, however old their last failure is:
        // endPasswordCheck needs them to take its count back.
        m_signInAttempts.removeIf([&](const auto &it) {
            return it.value().checking == 0 && it.value().lastFailure.addSecs(memory) <= now;
        });
    }
    const auto it = m_signInAttempts.find(email);
    if (it == m_signInAttempts.end())
        return false;
    if (it->failures > 0 && it->lastFailure.addSecs(memory) <= now)
        it->failures = 0;
    // Running checks count as if they had failed; otherwise many guesses sent at once would all
    // pass before the first failure is known. Were the maximum 5, then 3 failures and 2 running
    // checks would use up the free guesses.
    if (it->failures + it->checking < maxSignInFailuresPerEmail)
        return false;
    // Beyond the free guesses, one at a time, each after its delay.
    if (it->checking > 0)
        return true;
    // With a last failure at 12:00:00 and a delay of 8 seconds, attempts are refused up to
    // 12:00:07 and let through from 12:00:08.
    return now < it->lastFailure.addSecs(signInDelay(it->failures).count());
}

// Closes one startPasswordCheck. True clears the failures, false adds one and restarts the delay,
// and nullopt does neither, for a check whose result no longer means anything. Each started check
// has to end here once, or the address keeps a running check that blocks it after its free
// guesses.
void AuthApi::endPasswordCheck(const QString &email, std::optional<bool> verified)
{
    const auto it = m_signInAttempts.find(email);
    if (it == m_signInAttempts.end())
        return;
    --it->checking;
    if (verified == true) {
        it->failures = 0;
    } else if (verified == false) {
        ++it->failures;
        it->lastFailure = m_db.clock().now();
    }
    // An entry with nothing running and no failures says the same as no entry, so it is removed.
    if (it->checking <= 0 && it->failures == 0)
        m_signInAttempts.erase(it);
}

// Ends a password sign-in on the database's thread. The attempt is closed before any return, and
// an unknown address, a wrong password and an account deleted meanwhile get the same answer.
void AuthApi::finishPasswordGrant(const QString &userId, bool verified, const QString &email,
                                  const HttpResponder &responder)
{
    endPasswordCheck(email, verified);
    // The account may have gone while its password was being checked.
    auto user = verified && !userId.isEmpty() ? findUser("id", userId) : std::nullopt;
    if (!user) {
        responder.send(failure({400, "invalid_credentials", "Invalid login credentials"}));
        return;
    }
    user->lastSignInAt = now();
    saveUser(*user);
    responder.send(session(*user));
}

// Swaps a refresh token for a new pair in the same session. The used token is marked, not deleted,
// so that a second use can be recognised: after R1 gave R2, sending R1 again revokes R2 as well,
// and the user has to sign in anew.
HttpResponse AuthApi::refreshGrant(const QJsonObject &body)
{
    const QString token = body.value("refresh_token").toString();
    if (token.isEmpty())
        return failure({400, "oauth", "refresh_token required"});
    QSqlQuery q(m_db.db());
    // The join means that a token whose session was deleted, by logout or a password change, is
    // reported as not found.
    q.prepare("SELECT t.session_id, t.revoked, s.user_id FROM auth_refresh_tokens t "
              "JOIN auth_sessions s ON s.id = t.session_id WHERE t.token_hash = ?");
    q.addBindValue(sha256Hex(token.toUtf8()));
    if (!q.exec() || !q.next())
        return failure({400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found"});
    const QString sessionId = q.value(0).toString();
    const bool revoked = q.value(1).toBool();
    const auto user = findUser("id", q.value(2).toString());
    // The values have been copied out above, so the SELECT can end before the same query object
    // runs an UPDATE.
    q.finish();
    if (revoked) {
        // A reused token means it leaked or a client raced: the whole session's
        // tokens stop working.
        q.prepare("UPDATE auth_refresh_tokens SET revoked = 1 WHERE session_id = ?");
        q.addBindValue(sessionId);
        q.exec();
        return failure({400, "refresh_token_already_used", "Invalid Refresh Token: Already Used"});
    }
    if (!user)
        return failure({400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found"});
    // The old token is spent before session issues its successor, so the session does not gain a
    // second usable token by refreshing.
    q.prepare("UPDATE auth_refresh_tokens SET revoked = 1 WHERE token_hash = ?");
    q.addBindValue(sha256Hex(token.toUtf8()));
    q.exec();
    return session(*user, sessionId);
}

// Exchanges a code from recover for a session, provided the caller knows the verifier behind the
// challenge stored with it. The table holds the code's hash, so the received code is hashed for
// the lookup.
HttpResponse AuthApi::pkceGrant(const QJsonObject &body)
{
    const QString code = body.value("auth_code").toString();
    const QString verifier = body.value("code_verifier").toString();
    if (code.isEmpty() || verifier.isEmpty())
        return failure({400, "validation_failed", "invalid request: both auth code and code verifier should be non-empty"});
    QSqlQuery q(m_db.db());
    q.prepare("SELECT user_id, code_challenge, code_challenge_method, created_at, flow_type FROM auth_flow_states "
              "WHERE auth_code_hash = ?");
    q.addBindValue(sha256Hex(code.toUtf8()));
    if (!q.exec() || !q.next())
        return failure({404, "flow_state_not_found", "invalid flow state, no valid flow state found"});
    const QString userId = q.value(0).toString();
    const QString challenge = q.value(1).toString();
    const QString method = q.value(2).toString();
    const QDateTime created = QDateTime::fromString(q.value(3).toString(), Qt::ISODateWithMs);
    const QString flowType = q.value(4).toString();
    q.finish();
    // Removes the code's row. It reuses q, so the values needed later have been copied out
    // beforehand.
    auto drop = [&] {
        q.prepare("DELETE FROM auth_flow_states WHERE auth_code_hash = ?");
        q.addBindValue(sha256Hex(code.toUtf8()));
        q.exec();
    };
    // A code aged exactly 300 seconds is still taken; at 301 it has expired and its row is
    // removed.
    if (created.secsTo(m_db.clock().now()) > flowStateLifetimeSeconds) {
        drop();
        return failure({422, "flow_state_expired", "invalid flow state, flow state has expired"});
    }
    // A wrong verifier does not use up the code: the row stays, and the right verifier still works
    // until the code expires.
    if (!constantTimeEquals(pkceChallengeOf(verifier, method).toUtf8(), challenge.toUtf8()))
        return failure({400, "bad_code_verifier", "code challenge does not match previously saved code verifier"});
    // Removed before the session is made, so a code opens at most one session.
    drop();
    const auto user = findUser("id", userId);
    if (!user)
        return failure({404, "flow_state_not_found", "invalid flow state, no valid flow state found"});
    // The method stored here is what recentRecovery reads later: "recovery" lets updateUser set a
    // new password without the current one. The empty session id asks for a new session.
    return session(*user, {}, flowType == QLatin1String("recovery") ? QStringLiteral("recovery") : QStringLiteral("password"));
}

// Records a recovery request and, when the client sent a PKCE challenge, creates a code for
// pkceGrant. The checks on the input come before the lookup, so their errors do not depend on
// whether the account exists.
HttpResponse AuthApi::recover(const QJsonObject &body)
{
    const QString email = normalizedEmail(body.value("email").toString());
    if (email.isEmpty())
        return failure({422, "validation_failed", "Password recovery requires an email"});
    if (!validEmail(email))
        return failure({400, "validation_failed", "Unable to validate email address: invalid format"});
    if (const auto pkce = checkPkceParams(body))
        return failure(*pkce);
    // The same empty answer whether or not the address has an account.
    if (auto user = findUserByEmail(body.value("email").toString())) {
        user->recoverySentAt = now();
        saveUser(*user);
        const QString challenge = body.value("code_challenge").toString();
        if (!challenge.isEmpty()) {
            // The database gets the hash of the code, so m_pendingCodes is where the plain code is
            // kept. It goes there only after the row is stored; otherwise it would name a code
            // that pkceGrant cannot find.
            const QString code = newUuid();
            QSqlQuery q(m_db.db());
            q.prepare("INSERT INTO auth_flow_states (auth_code_hash, user_id, code_challenge, code_challenge_method, "
                      "flow_type, created_at) VALUES (?, ?, ?, ?, 'recovery', ?)");
            for (const QVariant &v : QVariantList{sha256Hex(code.toUtf8()), user->id, challenge,
                                                  body.value("code_challenge_method").toString().toLower(), now()})
                q.addBindValue(v);
            if (q.exec())
                m_pendingCodes.insert(email, code);
        }
    }
    return ok(200, QJsonObject{});
}

// Finds the account behind the request's bearer token. On success sessionId holds the token's
// session claim, which may be empty; on nullopt f holds the refusal to send: 401 without a token,
// 403 for one that is not accepted.
std::optional<AuthApi::User> AuthApi::authenticate(const HttpRequest &request, QString *sessionId, Failure *f)
{
    const QByteArray token = Gateway::bearerToken(request);
    if (token.isEmpty()) {
        *f = {401, "no_authorization", "This endpoint requires a valid Bearer token", {}};
        return std::nullopt;
    }
    Gateway::TokenProblem problem;
    const auto caller = m_gateway.callerFromToken(token, &problem);
    if (!caller) {
        const QString detail = problem.failure == Jwt::Failure::Expired ? "token has invalid claims: token is expired"
                                                                        : "token signature is invalid";
        *f = {403, "bad_jwt", "invalid JWT: unable to parse or verify signature, " + detail, {}};
        return std::nullopt;
    }
    const QString sub = caller->claims.value("sub").toString();
    if (sub.isEmpty()) {
        *f = {403, "bad_jwt", "invalid claim: missing sub claim", {}};
        return std::nullopt;
    }
    *sessionId = caller->claims.value("session_id").toString();
    // A signed token stays valid until it expires, so signing out works through this lookup: once
    // the session row is deleted, its access tokens are refused here. The user id is compared too,
    // so the session must be the token owner's own.
    if (!sessionId->isEmpty()) {
        QSqlQuery q(m_db.db());
        q.prepare("SELECT 1 FROM auth_sessions WHERE id = ? AND user_id = ?");
        q.addBindValue(*sessionId);
        q.addBindValue(sub);
        if (!q.exec() || !q.next()) {
            *f = {403, "session_not_found", "Session from session_id claim in JWT does not exist", {}};
            return std::nullopt;
        }
    }
    // The account comes from the database and not from the claims, so callers see its present
    // e-mail, metadata and password hash.
    auto user = findUser("id", sub);
    if (!user)
        *f = {403, "user_not_found", "User from sub claim in JWT does not exist", {}};
    return user;
}

HttpResponse AuthApi::getUser(const HttpRequest &request)
{
    QString sessionId;
    Failure f;
    const auto user = authenticate(request, &sessionId, &f);
    return user ? ok(200, userJson(*user)) : failure(f);
}

// Changes e-mail, metadata or password. Without a password field it saves and answers at once.
// With one, the current password is checked and the new one hashed on the other thread, and the
// callback saves everything together, so a refused password also leaves the e-mail and metadata as
// they were.
void AuthApi::updateUser(const HttpRequest &request, const QJsonObject &body, const HttpResponder &responder)
{
    QString sessionId;
    Failure f;
    auto user = authenticate(request, &sessionId, &f);
    if (!user) {
        responder.send(failure(f));
        return;
    }
    // Roles live in app_metadata; only the backend's own command line sets them.
    if (body.contains("app_metadata")) {
        responder.send(failure({403, "not_admin", "Updating app_metadata requires admin privileges"}));
        return;
    }
    if (!body.contains("password")) {
        responder.send(saveUserUpdate(*user, body));
        return;
    }
    const QString password = body.value("password").toString();
    // A stolen session alone must not be enough to take the account over;
    // a session opened by a recovery link stands in for the forgotten one.
    const QString current = body.value("current_password").toString();
    const bool recovery = recentRecovery(sessionId);
    if (!recovery && current.isEmpty()) {
        responder.send(
            failure({400, "current_password_required", "Current password required when setting new password."}));
        return;
    }
    // A wrong current password is a guess like a wrong sign-in, and counts with them.
    const QString guessedEmail = user->email;
    // A recovery session makes no guess at the current password, so it is neither limited nor
    // counted. The callback tests the same flag, so that each startPasswordCheck has its
    // endPasswordCheck.
    if (!recovery) {
        if (overSignInRate(guessedEmail)) {
            responder.send(failure({429, "over_request_rate_limit", "Request rate limit reached"}));
            return;
        }
        startPasswordCheck(guessedEmail);
    }
    // Found out now but reported after the current password has been checked, so a weak new
    // password does not spare a wrong guess from being counted.
    const std::optional<Failure> weak = checkPassword(password);
    // What the hashing thread reports. hash is filled only when the current password matched and
    // the new one is both acceptable and different.
    struct Checked
    {
        bool currentMatches = false;
        bool unchanged = false;
        QString hash;
    };
    const QString stored = user->passwordHash;
    onHashingThread<Checked>(
        [recovery, current, password, stored, weak = weak.has_value()] {
            Checked c;
            c.currentMatches = recovery || verifyPassword(current, stored);
            // Stops as soon as the answer is settled, since each further step costs a full
            // derivation. A successful change without recovery takes three: the current password,
            // the new one against the old hash, and the new hash.
            if (!c.currentMatches || weak)
                return c;
            c.unchanged = verifyPassword(password, stored);
            if (!c.unchanged)
                c.hash = hashPassword(password);
            return c;
        },
        [this, request, body, responder, stored, weak, recovery, guessedEmail, sessionId,
         userId = user->id](const Checked &c) {
            // The user may have gone, or the password changed, while the
            // passwords were checked: then the request is taken from the start.
            auto user = findUser("id", userId);
            const bool restart = !user || user->passwordHash != stored;
            // On a restart the result belongs to a password that is no longer in force, so it
            // counts neither as a failure nor as a success. The running check must still be closed
            // first, because updateUser applies the limit and starts a check of its own.
            if (!recovery)
                endPasswordCheck(guessedEmail, restart ? std::nullopt : std::optional<bool>(c.currentMatches));
            if (restart) {
                updateUser(request, body, responder);
                return;
            }
            if (!c.currentMatches)
                responder.send(failure({400, "current_password_mismatch", "Current password is incorrect."}));
            else if (weak)
                responder.send(failure(*weak));
            else if (c.unchanged)
                responder.send(
                    failure({422, "same_password", "New password should be different from the old password."}));
            else {
                user->passwordHash = c.hash;
                // The caller's own session is passed on as the one to keep; the account's other
                // sessions end.
                responder.send(saveUserUpdate(*user, body, true, sessionId));
            }
        });
}

// Applies the e-mail and metadata from body to a copy of the user and stores it. The checks come
// before the write, so a refusal changes nothing. A new password hash must already be in user,
// with passwordChanged set so that the other sessions are ended in the same transaction.
HttpResponse AuthApi::saveUserUpdate(User user, const QJsonObject &body, bool passwordChanged,
                                     const QString &keptSession)
{
    if (body.contains("email")) {
        const QString email = normalizedEmail(body.value("email").toString());
        if (!validEmail(email))
            return failure({400, "validation_failed", "Unable to validate email address: invalid format"});
        // Finding the account itself is no conflict: a client may send its present address again.
        if (const auto other = findUser("email", email); other && other->id != user.id)
            return failure({422, "email_exists", "A user with this email address has already been registered"});
        user.email = email;
    }
    const QJsonObject data = body.value("data").toObject();
    const QJsonObject before = user.userMetadata;
    // Merges key by key at the top level; a nested object is replaced whole. With {"a":1,"b":2}
    // stored, the data {"a":null,"c":3} gives {"b":2,"c":3}. A body without data changes nothing.
    for (auto it = data.begin(); it != data.end(); ++it) {
        if (it.value().isNull())
            user.userMetadata.remove(it.key());
        else
            user.userMetadata.insert(it.key(), it.value());
    }
    // Measured after the merge, because a small change can push the stored total over the limit.
    if (metadataTooLarge(user.userMetadata, before))
        return failure({400, "validation_failed", metadataTooLargeMessage()});
    user.updatedAt = now();
    // Writes of other clients waiting on a shared commit go to disk first,
    // so that this transaction can begin.
    m_db.shared().settle();
    Transaction tx(m_db.db());
    bool saved = tx.isOpen() && saveUser(user);
    if (saved && passwordChanged) {
        // Whoever holds another session (perhaps the reason for the change)
        // is signed out with the old password; the refresh tokens go with
        // their sessions.
        QSqlQuery q(m_db.db());
        // IS NOT also holds against NULL, so without a session to keep the user's sessions are all
        // deleted. With <> the comparison would give NULL and delete none.
        q.prepare("DELETE FROM auth_sessions WHERE user_id = ? AND id IS NOT ?");
        q.addBindValue(user.id);
        q.addBindValue(keptSession);
        saved = q.exec();
    }
    if (!saved || !tx.commit())
        return failure({500, "unexpected_failure", "Could not update the user"});
    return ok(200, userJson(user));
}

// Signs out by deleting session rows: "global", the default, ends the user's sessions including
// this one, "local" just this one, and "others" the rest. refreshGrant and authenticate both look
// for the row, so refresh and access tokens of a deleted session stop working.
HttpResponse AuthApi::logout(const HttpRequest &request)
{
    const QString scope = request.queryValue("scope").isEmpty() ? "global" : request.queryValue("scope");
    if (scope != "global" && scope != "local" && scope != "others")
        return failure({400, "validation_failed", QStringLiteral("Unsupported logout scope \"%1\"").arg(scope)});
    QString sessionId;
    Failure f;
    const auto user = authenticate(request, &sessionId, &f);
    if (!user)
        return failure(f);
    QSqlQuery q(m_db.db());
    if (scope == "global") {
        q.prepare("DELETE FROM auth_sessions WHERE user_id = ?");
        q.addBindValue(user->id);
    } else if (scope == "local") {
        q.prepare("DELETE FROM auth_sessions WHERE id = ?");
        q.addBindValue(sessionId);
    } else {
        q.prepare("DELETE FROM auth_sessions WHERE user_id = ? AND id <> ?");
        q.addBindValue(user->id);
        q.addBindValue(sessionId);
    }
    q.exec();
    HttpResponse r;
    // A 204 reply has no body, so it is not built with ok, and the version header has to be added
    // here.
    r.status = 204;
    if (m_newErrorShape)
        r.setHeader("X-Supabase-Api-Version", apiVersion);
    return r;
}

// Gives an empty string when the address has no account.
QString AuthApi::userId(const QString &email) const
{
    const auto user = findUserByEmail(email);
    return user ? user->id : QString();
}

// Sets or removes "role" in app_metadata, the field that updateUser refuses to change. "none"
// removes the key and is not stored as a value. error is written only when the result is false.
bool AuthApi::setRole(const QString &email, const QString &role, QString *error)
{
    if (role != "admin" && role != "tester" && role != "none") {
        *error = QStringLiteral("the role must be admin, tester or none");
        return false;
    }
    auto user = findUserByEmail(email);
    if (!user) {
        *error = QStringLiteral("no user has that e-mail address");
        return false;
    }
    if (role == "none")
        user->appMetadata.remove("role");
    else
        user->appMetadata.insert("role", role);
    user->updatedAt = now();
    if (!saveUser(*user)) {
        *error = m_db.db().lastError().text();
        return false;
    }
    return true;
}

// True means that the statement ran, not that an account was there: an unknown id gives true as
// well.
bool AuthApi::deleteUser(const QString &userId)
{
    QSqlQuery q(m_db.db());
    q.prepare("DELETE FROM auth_users WHERE id = ?");
    q.addBindValue(userId);
    return q.exec();
}

} // namespace vormeld::localbackend
