/*
 * Connects a user's Gmail account through a Google sign-in and keeps the tokens sealed in the
 * database. A signed state is issued first and its nonce stored; the callback redeems that state
 * once, trades the code through the exchange that was set, and stores the grant. The address goes
 * to gmail_tokens through the store, the sealed tokens to gmail_oauth_grants by plain SQL, and
 * reading a grant needs both rows. Sealing and opening share the data folder's secret key.
 * Functions that would need Google or a model are registered with a fixed 501 answer.
 */
#include "localbackend/mail_functions.h"

#include "localbackend/ai_functions.h"
#include "localbackend/database.h"
#include "localbackend/jwt.h"
#include "localbackend/query.h"
#include "localbackend/secret_box.h"
#include "localbackend/store.h"

#include "platform/async/clock.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSqlError>
#include <QSqlQuery>

namespace vormeld::localbackend {

namespace {

// Sets both the token's `exp` and the row's `expires_at`: a state issued at 12:00:00 is refused
// from 12:10:00 on.
constexpr qint64 stateLifetimeSeconds = 10 * 60;
// Marks the backend's sign-in states, so that no other token of ours passes as one.
const QString stateRole = QStringLiteral("gmail_oauth_state");

// The functions that need a service the local backend cannot reach, and what
// each one says so with.
struct Unavailable
{
    const char *name;
    const char *error;
};

constexpr auto kNoGoogle = "Gmail is not available on the local backend: it has no way to reach Google.";

constexpr Unavailable unavailableFunctions[]{
    {"gmail_fetch_inbox", kNoGoogle},
    {"gmail_fetch_thread", kNoGoogle},
    {"gmail_mark_read", kNoGoogle},
    {"gmail_send_reply", kNoGoogle},
    {"gmail_send_email", kNoGoogle},
    // Drafting is the model's work, whichever mailbox the draft is for.
    {"gmail_ai_reply", kNoAiModelForReplies},
    {"gmail_compose_ai", kNoAiModelForMail},
};

// What the browser shows at the end of a sign-in. Only fixed texts: nothing of
// the request is written back.
FunctionReply page(int status, const QString &title, const QString &text)
{
    // `title` and `text` go in as they are, so callers must pass text that is already valid HTML.
    // The two-argument arg() replaces both places in one pass, so a "%2" inside the title would
    // stay as written.
    const QString html = QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                                        "<body><h1>%1</h1><p>%2</p></body></html>")
                             .arg(title, text);
    return FunctionReply{status, html.toUtf8(), "text/html; charset=utf-8", {}};
}

FunctionReply notCompleted(int status, const QString &text)
{
    return page(status, QStringLiteral("Gmail was not connected"), text);
}

Q_LOGGING_CATEGORY(lcGrants, "vormeld.localbackend.gmail")

// Marks a sealed token; Google's tokens never hold a colon, so a value
// without it is one stored plain before tokens were sealed.
const QByteArray sealedPrefix = "sealed:";

// Each token is bound to its user and its column.
QByteArray associated(const QString &userId, const char *column)
{
    // For user "u1" this gives "u1/access_token". Sealing and opening must build the same bytes: a
    // value copied to another user or column does not open, and a change of this format would make
    // every stored token unreadable.
    return userId.toUtf8() + '/' + column;
}

// Returns an empty string when sealing fails, which callers must check before they store the
// result.
QString sealToken(const QByteArray &key, const QString &token, const QString &userId, const char *column)
{
    const QByteArray sealed = seal(key, token.toUtf8(), associated(userId, column));
    return sealed.isEmpty() ? QString() : QString::fromLatin1(sealedPrefix + sealed);
}

// A value without the prefix is returned unchanged; std::nullopt means that a sealed value did not
// open with this key, user and column.
std::optional<QString> openToken(const QByteArray &key, const QString &stored, const QString &userId,
                                 const char *column)
{
    const QByteArray bytes = stored.toUtf8();
    if (!bytes.startsWith(sealedPrefix))
        return stored;
    const auto plain = unseal(key, bytes.mid(sealedPrefix.size()), associated(userId, column));
    return plain ? std::optional(QString::fromUtf8(*plain)) : std::nullopt;
}

// The first item of that name wins. A missing name and an empty value both give an empty string,
// so callers cannot tell them apart.
QString queryValue(const QueryItems &items, const QString &name)
{
    for (const auto &[key, value] : items) {
        if (key == name)
            return value;
    }
    return {};
}

} // namespace

// The database and the store are asked for at each use instead of being held, since there may be
// none at times. The state key is random for each object, so a state signed by an earlier object
// no longer verifies.
MailFunctions::MailFunctions(std::function<Database *()> database, std::function<Store *()> store,
                             std::function<QString()> dataDir)
    : m_database(std::move(database)), m_store(std::move(store)), m_dataDir(std::move(dataDir)),
      m_stateKey(randomBytes(32))
{
}

// The callback is registered as an open handler because it takes the user from the redeemed state
// and not from the call's own `userId`.
void MailFunctions::registerIn(FunctionsApi &functions)
{
    functions.setHandler("gmail_oauth_state",
                         [this](const FunctionCall &call, FunctionContext &) { return issueState(call); });
    functions.setOpenHandler("gmail_oauth_callback",
                             [this](const FunctionCall &call, FunctionContext &) { return completeSignIn(call); });
    for (const Unavailable &function : unavailableFunctions) {
        const QString error = QString::fromUtf8(function.error);
        functions.setHandler(QString::fromLatin1(function.name), [error](const FunctionCall &, FunctionContext &) {
            return FunctionReply::error(501, error);
        });
    }
}

// Stores a fresh nonce for the caller and returns it inside a signed token. The row makes the
// state usable once; the signature ties it to the user.
FunctionReply MailFunctions::issueState(const FunctionCall &call)
{
    Database *db = m_database();
    if (call.userId.isEmpty())
        return FunctionReply::json(401, QJsonObject{{"error", "Not authenticated"}});
    const QDateTime now = db->clock().now();
    const QDateTime expires = now.addSecs(stateLifetimeSeconds);
    const QString nonce = randomToken(32);

    Transaction tx(db->db());
    QSqlQuery q(db->db());
    // Removes the user's earlier states even when they have not expired, so only the latest
    // sign-in started can finish. Expired rows of other users go with them, which keeps the table
    // small.
    q.prepare("DELETE FROM gmail_oauth_states WHERE user_id = ? OR expires_at <= ?");
    q.addBindValue(call.userId);
    q.addBindValue(isoTimestamp(now));
    bool ok = q.exec();
    q.prepare("INSERT INTO gmail_oauth_states (nonce, user_id, expires_at, created_at) VALUES (?, ?, ?, ?)");
    // The order must follow the column list of the INSERT, as the values are bound by position.
    for (const QString &value : {nonce, call.userId, isoTimestamp(expires), isoTimestamp(now)})
        q.addBindValue(value);
    // A failed DELETE skips the INSERT and the commit, so no state is handed out without its
    // stored row.
    ok = ok && q.exec() && tx.commit();
    if (!ok)
        return FunctionReply::json(500, QJsonObject{{"error", "Could not start the Gmail sign-in"}});

    const QByteArray state = Jwt(m_stateKey).sign(QJsonObject{{"role", stateRole},
                                                             {"sub", call.userId},
                                                             {"jti", nonce},
                                                             {"iat", now.toSecsSinceEpoch()},
                                                             {"exp", expires.toSecsSinceEpoch()}});
    return FunctionReply::json(200, QJsonObject{{"state", QString::fromLatin1(state)}});
}

// Returns the user a state was issued to and uses the state up. The signature and role are checked
// first, so the database is only touched for a token this object signed as a sign-in state.
std::optional<QString> MailFunctions::redeemState(Database &db, const QByteArray &state)
{
    const QDateTime now = db.clock().now();
    Jwt::Failure failure;
    const auto verified = Jwt(m_stateKey).verify(state, now, &failure);
    if (!verified || verified->claims.value("role").toString() != stateRole)
        return std::nullopt;
    const QString userId = verified->claims.value("sub").toString();
    const QString nonce = verified->claims.value("jti").toString();
    if (userId.isEmpty() || nonce.isEmpty())
        return std::nullopt;
    QSqlQuery q(db.db());
    // Checking and using up are one statement: when the same state comes twice, the first DELETE
    // removes one row and the second removes none, which counts as refused. A state replaced by a
    // newer one or past its expiry ends the same way.
    q.prepare("DELETE FROM gmail_oauth_states WHERE nonce = ? AND user_id = ? AND expires_at > ?");
    q.addBindValue(nonce);
    q.addBindValue(userId);
    q.addBindValue(isoTimestamp(now));
    if (!q.exec() || q.numRowsAffected() != 1)
        return std::nullopt;
    return userId;
}

// Seals both tokens before the first write, so a missing key or a failed sealing leaves the
// database as it was. An empty refresh token is accepted, while one that was given but could not
// be sealed is an error.
bool MailFunctions::storeGrant(Database &db, Store &store, const QString &userId, const GmailGrant &grant)
{
    const QByteArray key = folderSecretKey(m_dataDir());
    const QString access = key.isEmpty() ? QString() : sealToken(key, grant.accessToken, userId, "access_token");
    const QString refresh = grant.refreshToken.isEmpty() || access.isEmpty()
        ? QString()
        : sealToken(key, grant.refreshToken, userId, "refresh_token");
    if (access.isEmpty() || (refresh.isEmpty() && !grant.refreshToken.isEmpty()))
        return false;
    const QJsonValue address = grant.emailAddress.isEmpty() ? QJsonValue(QJsonValue::Null) : grant.emailAddress;
    // Merging on `user_id` lets a user connect again: the existing row takes the new address
    // instead of causing a conflict.
    const QJsonArray rows{QJsonObject{{"user_id", userId}, {"email_address", address}}};
    ApiError error;
    if (!store.insert(Principal::service(), "gmail_tokens", rows,
                      Store::InsertOptions{Store::Resolution::MergeDuplicates, {"user_id"}, {}}, {}, &error))
        return false;

    const QDateTime now = db.clock().now();
    QSqlQuery q(db.db());
    q.prepare("INSERT INTO gmail_oauth_grants (user_id, access_token, refresh_token, expires_at, updated_at) "
              "VALUES (?, ?, ?, ?, ?) ON CONFLICT (user_id) DO UPDATE SET access_token = excluded.access_token, "
              "refresh_token = COALESCE(excluded.refresh_token, gmail_oauth_grants.refresh_token), "
              "expires_at = excluded.expires_at, updated_at = excluded.updated_at");
    q.addBindValue(userId);
    q.addBindValue(access);
    // NULL makes the COALESCE above keep the refresh token already stored. If a second sign-in
    // brings only an access token, the access token and expiry are replaced and the old refresh
    // token stays.
    q.addBindValue(refresh.isEmpty() ? QVariant() : QVariant(refresh));
    q.addBindValue(isoTimestamp(now.addSecs(grant.expiresIn.count())));
    q.addBindValue(isoTimestamp(now));
    if (q.exec())
        return true;
    // An address without tokens would look connected and could do nothing.
    store.remove(Principal::service(), "gmail_tokens", Filter::leaf(Condition{"user_id", FilterOp::Eq, {userId}}, false),
                 {}, &error);
    return false;
}

// Seals tokens that were stored plain. True means that nothing is left to seal, so a repeated run
// finds no rows and returns early without reading the key.
bool MailFunctions::sealStoredGrants()
{
    Database *db = m_database();
    if (!db)
        return false;
    QSqlQuery q(db->db());
    // The 7 characters compared are the length of "sealed:", and the literal must stay equal to
    // `sealedPrefix`. A NULL refresh token compares as NULL and so does not select a row by
    // itself.
    q.prepare("SELECT user_id, access_token, refresh_token FROM gmail_oauth_grants "
              "WHERE substr(access_token, 1, 7) <> 'sealed:' OR substr(refresh_token, 1, 7) <> 'sealed:'");
    if (!q.exec())
        return false;
    struct Plain
    {
        QString userId;
        QString access;
        QVariant refresh;
    };
    QList<Plain> plain;
    // The rows are copied out first, so that the SELECT is finished before the same query object
    // updates the table it read.
    while (q.next())
        plain.append({q.value(0).toString(), q.value(1).toString(), q.value(2)});
    q.finish();
    if (plain.isEmpty())
        return true;
    const QByteArray key = folderSecretKey(m_dataDir());
    if (key.isEmpty()) {
        qCWarning(lcGrants) << "the secret key cannot be read: Google tokens stay unsealed";
        return false;
    }
    // The plain values must not stay behind in freed pages or the log.
    q.exec("PRAGMA secure_delete = ON");
    bool ok = true;
    {
        Transaction tx(db->db());
        q.prepare("UPDATE gmail_oauth_grants SET access_token = ?, refresh_token = ? WHERE user_id = ?");
        for (const Plain &row : std::as_const(plain)) {
            // A row is selected when either token is plain, so the other may be sealed already.
            // That one is kept, since sealing it twice would make openToken return sealed text.
            const auto sealAgain = [&](const QString &value, const char *column) {
                return value.toUtf8().startsWith(sealedPrefix) ? value : sealToken(key, value, row.userId, column);
            };
            const QString access = sealAgain(row.access, "access_token");
            const QString refresh = row.refresh.isNull() ? QString() : sealAgain(row.refresh.toString(), "refresh_token");
            if (access.isEmpty() || (refresh.isEmpty() && !row.refresh.isNull())) {
                ok = false;
                break;
            }
            q.addBindValue(access);
            q.addBindValue(row.refresh.isNull() ? QVariant() : QVariant(refresh));
            q.addBindValue(row.userId);
            ok = q.exec();
            if (!ok) {
                qCWarning(lcGrants) << "stored Google tokens could not be sealed:" << q.lastError().text();
                break;
            }
        }
        // The commit is reached only when every row was sealed and updated; one failure keeps the
        // whole batch from being committed.
        ok = ok && tx.commit();
    }
    // Moves the log's content into the database file and cuts the log to zero length, so that old
    // pages with plain tokens do not remain there.
    if (ok)
        q.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    // The setting outlives the statement on this shared connection, so it is reset after a failure
    // too.
    q.exec("PRAGMA secure_delete = OFF");
    return ok;
}

// Returns the address and the opened tokens, or std::nullopt when either row is missing or a
// stored token does not open.
std::optional<GmailGrant> MailFunctions::storedGrant(const QString &userId)
{
    Database *db = m_database();
    if (!db)
        return std::nullopt;
    QSqlQuery q(db->db());
    q.prepare("SELECT t.email_address, g.access_token, g.refresh_token, g.expires_at FROM gmail_oauth_grants g "
              "JOIN gmail_tokens t ON t.user_id = g.user_id WHERE g.user_id = ?");
    q.addBindValue(userId);
    if (!q.exec() || !q.next())
        return std::nullopt;
    const QByteArray key = folderSecretKey(m_dataDir());
    const auto access = openToken(key, q.value(1).toString(), userId, "access_token");
    // NULL is a valid case, a grant without a refresh token, and becomes an empty string; only a
    // value that fails to open rejects the grant.
    const auto refresh = q.value(2).isNull() ? std::optional(QString())
                                             : openToken(key, q.value(2).toString(), userId, "refresh_token");
    if (!access || !refresh)
        return std::nullopt;
    const QDateTime expires = QDateTime::fromString(q.value(3).toString(), Qt::ISODateWithMs);
    // Turns the stored moment back into a remaining time: 20 minutes before expiry gives 1200 s,
    // and after expiry the result is 0, not negative.
    return GmailGrant{q.value(0).toString(), *access, *refresh,
                      std::chrono::seconds(std::max<qint64>(0, db->clock().now().secsTo(expires)))};
}

// Answers the browser with a page at each exit. The order matters: the state is redeemed before
// the exchange is called, so no code is traded for a request without a valid state.
FunctionReply MailFunctions::completeSignIn(const FunctionCall &call)
{
    Database *db = m_database();
    Store *store = m_store();
    const QueryItems query = decodeQuery(call.query);
    // Checked before the code, so that a refusal is shown as cancelled and not as unfinished. The
    // state is not used up on this path.
    if (!queryValue(query, "error").isEmpty())
        return notCompleted(400, QStringLiteral("The sign-in was cancelled. You can close this window."));
    const QString code = queryValue(query, "code");
    if (code.isEmpty())
        return notCompleted(400, QStringLiteral("The sign-in did not finish. Start connecting Gmail again in Vormeld AI."));
    const std::optional<QString> userId = redeemState(*db, queryValue(query, "state").toLatin1());
    if (!userId) {
        return notCompleted(400, QStringLiteral("This sign-in is not valid any more. Start connecting Gmail again in "
                                                "Vormeld AI."));
    }
    // By now the state is spent, so another try needs a new one from gmail_oauth_state.
    if (!m_exchange) {
        return notCompleted(501, QStringLiteral("Gmail cannot be connected on the local backend: it has no way to "
                                                "reach Google."));
    }
    const std::optional<GmailGrant> grant = m_exchange(code);
    if (!grant)
        return notCompleted(502, QStringLiteral("Google did not accept the sign-in. Start connecting Gmail again in "
                                                "Vormeld AI."));
    if (!storeGrant(*db, *store, *userId, *grant))
        return notCompleted(500, QStringLiteral("The account could not be saved. Please try again."));
    return page(200, QStringLiteral("Gmail is connected"),
                QStringLiteral("You can close this window and return to Vormeld AI."));
}

} // namespace vormeld::localbackend
