#include "localbackend/mail_functions.h"

#include "localbackend/database.h"
#include "localbackend/jwt.h"
#include "localbackend/query.h"
#include "localbackend/store.h"

#include "platform/async/clock.h"

#include <QJsonDocument>
#include <QSqlQuery>

namespace vormeld::localbackend {

namespace {

constexpr qint64 stateLifetimeSeconds = 10 * 60;
// Marks the backend's sign-in states, so that no other token of ours passes as one.
const QString stateRole = QStringLiteral("gmail_oauth_state");

const QStringList &unavailableFunctions()
{
    static const QStringList names{
        "gmail_fetch_inbox", "gmail_fetch_thread", "gmail_mark_read", "gmail_ai_reply",
        "gmail_send_reply",  "gmail_send_email",   "gmail_compose_ai",
    };
    return names;
}

FunctionReply jsonReply(int status, const QJsonObject &body)
{
    return FunctionReply{status, QJsonDocument(body).toJson(QJsonDocument::Compact), "application/json", {}};
}

// What the browser shows at the end of a sign-in. Only fixed texts: nothing of
// the request is written back.
FunctionReply page(int status, const QString &title, const QString &text)
{
    const QString html = QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                                        "<body><h1>%1</h1><p>%2</p></body></html>")
                             .arg(title, text);
    return FunctionReply{status, html.toUtf8(), "text/html; charset=utf-8", {}};
}

FunctionReply notCompleted(int status, const QString &text)
{
    return page(status, QStringLiteral("Gmail was not connected"), text);
}

QString queryValue(const QueryItems &items, const QString &name)
{
    for (const auto &[key, value] : items) {
        if (key == name)
            return value;
    }
    return {};
}

} // namespace

MailFunctions::MailFunctions(std::function<Database *()> database, std::function<Store *()> store)
    : m_database(std::move(database)), m_store(std::move(store)), m_stateKey(randomBytes(32))
{
}

void MailFunctions::registerIn(FunctionsApi &functions)
{
    functions.setHandler("gmail_oauth_state",
                         [this](const FunctionCall &call, FunctionContext &) { return issueState(call); });
    functions.setOpenHandler("gmail_oauth_callback",
                             [this](const FunctionCall &call, FunctionContext &) { return completeSignIn(call); });
    for (const QString &name : unavailableFunctions()) {
        functions.setHandler(name, [](const FunctionCall &, FunctionContext &) {
            return jsonReply(501, QJsonObject{{"error", "Mail is not available on the local backend"}});
        });
    }
}

FunctionReply MailFunctions::issueState(const FunctionCall &call)
{
    Database *db = m_database();
    if (call.userId.isEmpty())
        return jsonReply(401, QJsonObject{{"error", "Not authenticated"}});
    const QDateTime now = db->clock().now();
    const QDateTime expires = now.addSecs(stateLifetimeSeconds);
    const QString nonce = randomToken(32);

    Transaction tx(db->db());
    QSqlQuery q(db->db());
    q.prepare("DELETE FROM gmail_oauth_states WHERE user_id = ? OR expires_at <= ?");
    q.addBindValue(call.userId);
    q.addBindValue(isoTimestamp(now));
    bool ok = q.exec();
    q.prepare("INSERT INTO gmail_oauth_states (nonce, user_id, expires_at, created_at) VALUES (?, ?, ?, ?)");
    for (const QString &value : {nonce, call.userId, isoTimestamp(expires), isoTimestamp(now)})
        q.addBindValue(value);
    ok = ok && q.exec() && tx.commit();
    if (!ok)
        return jsonReply(500, QJsonObject{{"error", "Could not start the Gmail sign-in"}});

    const QByteArray state = Jwt(m_stateKey).sign(QJsonObject{{"role", stateRole},
                                                             {"sub", call.userId},
                                                             {"jti", nonce},
                                                             {"iat", now.toSecsSinceEpoch()},
                                                             {"exp", expires.toSecsSinceEpoch()}});
    return jsonReply(200, QJsonObject{{"state", QString::fromLatin1(state)}});
}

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
    q.prepare("DELETE FROM gmail_oauth_states WHERE nonce = ? AND user_id = ? AND expires_at > ?");
    q.addBindValue(nonce);
    q.addBindValue(userId);
    q.addBindValue(isoTimestamp(now));
    if (!q.exec() || q.numRowsAffected() != 1)
        return std::nullopt;
    return userId;
}

bool MailFunctions::storeGrant(Database &db, Store &store, const QString &userId, const GmailGrant &grant)
{
    const QJsonValue address = grant.emailAddress.isEmpty() ? QJsonValue(QJsonValue::Null) : grant.emailAddress;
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
    q.addBindValue(grant.accessToken);
    q.addBindValue(grant.refreshToken.isEmpty() ? QVariant() : QVariant(grant.refreshToken));
    q.addBindValue(isoTimestamp(now.addSecs(grant.expiresIn.count())));
    q.addBindValue(isoTimestamp(now));
    if (q.exec())
        return true;
    // An address without tokens would look connected and could do nothing.
    store.remove(Principal::service(), "gmail_tokens", Filter::leaf(Condition{"user_id", FilterOp::Eq, {userId}}, false),
                 {}, &error);
    return false;
}

FunctionReply MailFunctions::completeSignIn(const FunctionCall &call)
{
    Database *db = m_database();
    Store *store = m_store();
    const QueryItems query = decodeQuery(call.query);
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
