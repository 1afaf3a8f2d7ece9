/*
 * Turns the auth server's JSON into users and sessions, and sessions into the text kept in the
 * secret store and back. Each parser returns nothing when a required field is missing, so a
 * Session obtained here has both tokens, a positive expiry and a user with an id. Replies and
 * stored text have separate parsers because only a fresh reply may have its expiry counted from
 * now.
 */
#include "platform/backend/auth_types.h"

#include "platform/backend/json.h"

namespace vormeld {

std::optional<User> User::fromJson(const QVariantMap &object)
{
    const QString id = object.value(QStringLiteral("id")).toString();
    if (id.isEmpty())
        return std::nullopt;
    User user;
    user.id = id;
    user.email = object.value(QStringLiteral("email")).toString();
    user.appMetadata = object.value(QStringLiteral("app_metadata")).toMap();
    user.userMetadata = object.value(QStringLiteral("user_metadata")).toMap();
    // The whole object is kept so that toStored() can write back fields this type does not hold.
    user.raw = object;
    return user;
}

std::optional<Session> Session::fromResponse(const QVariantMap &object, qint64 nowMs)
{
    Session session;
    session.accessToken = object.value(QStringLiteral("access_token")).toString();
    session.refreshToken = object.value(QStringLiteral("refresh_token")).toString();
    session.tokenType = object.value(QStringLiteral("token_type"), QStringLiteral("bearer")).toString();
    session.expiresIn = object.value(QStringLiteral("expires_in")).toLongLong();
    if (session.accessToken.isEmpty() || session.refreshToken.isEmpty())
        return std::nullopt;
    // Counting from the local clock avoids depending on the server's. At 1700000000500 ms with
    // 3600 s the expiry is 1700003600; the half second is cut off. `expires_at` serves only when
    // no positive lifetime is given.
    session.expiresAt = session.expiresIn > 0 ? nowMs / 1000 + session.expiresIn
                                              : object.value(QStringLiteral("expires_at")).toLongLong();
    if (session.expiresAt <= 0)
        return std::nullopt;
    const auto user = User::fromJson(object.value(QStringLiteral("user")).toMap());
    if (!user)
        return std::nullopt;
    session.user = *user;
    return session;
}

QByteArray Session::toStored() const
{
    return JsonObjectBuilder{{QStringLiteral("access_token"), accessToken},
                             {QStringLiteral("token_type"), tokenType},
                             {QStringLiteral("expires_in"), expiresIn},
                             {QStringLiteral("expires_at"), expiresAt},
                             {QStringLiteral("refresh_token"), refreshToken},
                             {QStringLiteral("user"), user.raw}}
        .toJson();
}

std::optional<Session> Session::fromStored(const QByteArray &text)
{
    const QVariantMap object = json::parse(text).toMap();
    Session session;
    session.accessToken = object.value(QStringLiteral("access_token")).toString();
    session.refreshToken = object.value(QStringLiteral("refresh_token")).toString();
    session.tokenType = object.value(QStringLiteral("token_type")).toString();
    session.expiresIn = object.value(QStringLiteral("expires_in")).toLongLong();
    // Taken as stored: counting again from `expires_in` would give an old token a new lifetime at
    // every start.
    session.expiresAt = object.value(QStringLiteral("expires_at")).toLongLong();
    const auto user = User::fromJson(object.value(QStringLiteral("user")).toMap());
    if (session.accessToken.isEmpty() || session.refreshToken.isEmpty() || session.expiresAt <= 0 || !user)
        return std::nullopt;
    session.user = *user;
    return session;
}

} // namespace vormeld
