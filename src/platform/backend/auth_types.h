#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace vormeld {

struct User
{
    QString id;
    QString email;
    QVariantMap appMetadata;  // set by the server only (provider, roles)
    QVariantMap userMetadata; // the sign-up `data`
    QVariantMap raw;          // every field as the server sent it

    static std::optional<User> fromJson(const QVariantMap &object);
};

struct Session
{
    QString accessToken;
    QString tokenType;
    QString refreshToken;
    qint64 expiresIn = 0; // seconds the access token was issued for
    qint64 expiresAt = 0; // seconds since the epoch, on the client's clock
    User user;

    // A session reply of the auth server, received at `nowMs`. The expiry is
    // reckoned from `expires_in` on our own clock, so a skewed machine clock
    // does not make a fresh token look expired; `expires_at` is the fallback.
    static std::optional<Session> fromResponse(const QVariantMap &object, qint64 nowMs);
    // The persisted form; only a session with both tokens and an expiry is restored.
    QByteArray toStored() const;
    static std::optional<Session> fromStored(const QByteArray &text);
};

enum class AuthChangeEvent { InitialSession, SignedIn, SignedOut, TokenRefreshed, UserUpdated, PasswordRecovery };

struct AuthState
{
    AuthChangeEvent event = AuthChangeEvent::InitialSession;
    std::optional<Session> session;
};

// signUp answers with a session when the project confirms addresses itself, and
// with the bare user while a confirmation e-mail is pending.
struct AuthResponse
{
    std::optional<Session> session;
    std::optional<User> user;
};

// The fields of updateUser; unset ones are not sent.
struct UserAttributes
{
    std::optional<QString> email;
    std::optional<QString> password;
    // Sent beside a new password: the server may demand the current one.
    std::optional<QString> currentPassword;
    std::optional<QVariantMap> data;
};

enum class SignOutScope { Local, Global, Others };

} // namespace vormeld

Q_DECLARE_METATYPE(vormeld::AuthState)
