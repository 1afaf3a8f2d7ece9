#pragma once

#include "localbackend/gateway.h"
#include "localbackend/http_server.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QObject>

#include <chrono>
#include <functional>
#include <optional>

namespace vormeld::localbackend {

class Database;

// /auth/v1: e-mail and password accounts with auto-confirmed sign-up, HS256
// access tokens and rotating single-use refresh tokens, answered with the
// hosted auth server's bodies, codes and statuses.
class AuthApi
{
public:
    AuthApi(Database &db, const Jwt &jwt, const Gateway &gateway);

    void handle(const HttpRequest &request, const QString &route, const HttpResponder &responder);

    void setIssuer(const QString &issuer) { m_issuer = issuer; }
    void setAccessTokenLifetime(std::chrono::seconds lifetime) { m_lifetime = lifetime; }
    int tokenRequestCount(const QString &grantType) const { return m_tokenRequests.value(grantType); }
    QString pendingAuthCode(const QString &email) const { return m_pendingCodes.value(email.trimmed().toLower()); }

    QString userId(const QString &email) const;
    bool setRole(const QString &email, const QString &role, QString *error);
    // Removes the user with every session and refresh token.
    bool deleteUser(const QString &userId);

private:
    struct User
    {
        QString id;
        QString email;
        QString passwordHash;
        QJsonObject appMetadata;
        QJsonObject userMetadata;
        QString emailConfirmedAt;
        QString lastSignInAt;
        QString recoverySentAt;
        QString createdAt;
        QString updatedAt;
    };
    struct Failure
    {
        int status;
        QString code;
        QString message;
        QJsonObject extra;
    };

    // Sign-up and password changes hash on a worker thread and answer when
    // done, as the sign-in does.
    void signUp(const QJsonObject &body, const HttpResponder &responder);
    std::optional<Failure> signUpProblem(const QJsonObject &body, const QString &email) const;
    HttpResponse token(const HttpRequest &request, const QJsonObject &body);
    // Checks the password on a worker thread and answers when done, so that
    // the hashing never holds up other clients.
    void passwordGrant(const QJsonObject &body, const HttpRequest &request, const HttpResponder &responder);
    void finishPasswordGrant(const QString &userId, bool verified, const QString &email, const QString &client,
                             const HttpResponder &responder);
    bool overSignInRate(const QString &email, const QString &client);
    HttpResponse refreshGrant(const QJsonObject &body);
    HttpResponse pkceGrant(const QJsonObject &body);
    HttpResponse recover(const QJsonObject &body);
    HttpResponse getUser(const HttpRequest &request);
    void updateUser(const HttpRequest &request, const QJsonObject &body, const HttpResponder &responder);
    // The e-mail and metadata changes of a PUT /user, and the save.
    HttpResponse saveUserUpdate(User user, const QJsonObject &body);
    // Runs `work` (password hashing) on a worker thread and hands its result
    // to `done` back on this thread, unless this service has gone by then.
    template <typename Result>
    void onHashingThread(std::function<Result()> work, std::function<void(const Result &)> done);
    HttpResponse logout(const HttpRequest &request);

    // The signed-in user of the bearer token, or the refusal.
    std::optional<User> authenticate(const HttpRequest &request, QString *sessionId, Failure *failure);
    std::optional<User> findUser(const QString &column, const QString &value) const;
    bool saveUser(const User &user);
    // A new session (signed in by `method`: "password" or "recovery"), or the
    // next tokens of an existing one, which keeps its method.
    HttpResponse session(const User &user, const QString &existingSessionId = {},
                         const QString &method = QStringLiteral("password"));
    // How the session was signed in; "" when unknown.
    QString sessionMethod(const QString &sessionId) const;
    QJsonObject userJson(const User &user) const;
    std::optional<Failure> checkPassword(const QString &password) const;
    std::optional<Failure> checkPkceParams(const QJsonObject &body) const;

    HttpResponse failure(const Failure &f) const;
    HttpResponse ok(int status, const QJsonObject &body) const;
    QString now() const;

    Database &m_db;
    const Jwt &m_jwt;
    const Gateway &m_gateway;
    QString m_issuer;
    std::chrono::seconds m_lifetime{3600};
    QHash<QString, int> m_tokenRequests;
    QHash<QString, QString> m_pendingCodes;
    bool m_newErrorShape = true; // the request carried X-Supabase-Api-Version
    // Sign-in attempts per e-mail address and per client address: failed
    // ones within the window plus those still being checked.
    struct Attempts
    {
        QList<QDateTime> failures;
        int checking = 0;
    };
    QHash<QString, Attempts> m_signInAttempts;
    QObject m_hashing; // parent of the watchers of running checks; their replies die with it
};

// PBKDF2-SHA256 with a random salt; the iteration count is stored with the hash.
QString hashPassword(const QString &password);
bool verifyPassword(const QString &password, const QString &stored);

// Failed sign-ins allowed within the window before 429 over_request_rate_limit:
// per e-mail address, and per client address (every local client shares one).
inline constexpr int maxSignInFailuresPerEmail = 10;
inline constexpr int maxSignInFailuresPerClient = 60;
inline constexpr std::chrono::minutes signInFailureWindow{5};

} // namespace vormeld::localbackend
