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

// An e-mail address as accounts are found by it: trimmed, in lower case and
// in Unicode normal form C, so that the composed and decomposed forms of one
// address are one account.
QString normalizedEmail(const QString &email);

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
    QString pendingAuthCode(const QString &email) const { return m_pendingCodes.value(normalizedEmail(email)); }

    // Addresses stored before they were kept in normal form take it, unless
    // another account has it already. Run once at start.
    void normalizeStoredEmails();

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
    void passwordGrant(const QJsonObject &body, const HttpResponder &responder);
    void finishPasswordGrant(const QString &userId, bool verified, const QString &email,
                             const HttpResponder &responder);
    // Password guesses (sign-ins and the current password of a change) are
    // counted per e-mail address: every local client comes from the same
    // loopback address, so a count per client address would let any one of
    // them lock every account out.
    bool overSignInRate(const QString &email);
    void startPasswordCheck(const QString &email) { ++m_signInAttempts[email].checking; }
    // `verified` empty: the check does not count (it was taken again).
    void endPasswordCheck(const QString &email, std::optional<bool> verified);
    HttpResponse refreshGrant(const QJsonObject &body);
    HttpResponse pkceGrant(const QJsonObject &body);
    HttpResponse recover(const QJsonObject &body);
    HttpResponse getUser(const HttpRequest &request);
    void updateUser(const HttpRequest &request, const QJsonObject &body, const HttpResponder &responder);
    // The e-mail and metadata changes of a PUT /user, and the save.
    // A new password ends every other session of the user (and their refresh
    // tokens) in the same transaction; `keptSession` stays.
    HttpResponse saveUserUpdate(User user, const QJsonObject &body, bool passwordChanged = false,
                                const QString &keptSession = {});
    // Runs `work` (password hashing) on a worker thread and hands its result
    // to `done` back on this thread, unless this service has gone by then.
    template <typename Result>
    void onHashingThread(std::function<Result()> work, std::function<void(const Result &)> done);
    HttpResponse logout(const HttpRequest &request);

    // The signed-in user of the bearer token, or the refusal.
    std::optional<User> authenticate(const HttpRequest &request, QString *sessionId, Failure *failure);
    std::optional<User> findUser(const QString &column, const QString &value) const;
    // The account of an address as the user typed it.
    std::optional<User> findUserByEmail(const QString &typed) const;
    bool saveUser(const User &user);
    // A new session (signed in by `method`: "password" or "recovery"), or the
    // next tokens of an existing one, which keeps its method.
    HttpResponse session(const User &user, const QString &existingSessionId = {},
                         const QString &method = QStringLiteral("password"));
    // Whether the session was opened by a recovery link a short while ago:
    // it may then set a password without the forgotten one.
    bool recentRecovery(const QString &sessionId) const;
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
    // Password guesses per e-mail address: the wrong ones in a row, the time
    // of the last, and those still being checked.
    struct Attempts
    {
        int failures = 0;
        QDateTime lastFailure;
        int checking = 0;
    };
    QHash<QString, Attempts> m_signInAttempts;
    QObject m_hashing; // parent of the watchers of running checks; their replies die with it
};

// PBKDF2-SHA256 with a random salt; the iteration count is stored with the hash.
QString hashPassword(const QString &password);
bool verifyPassword(const QString &password, const QString &stored);

// Wrong passwords of one e-mail address in a row that are checked at once;
// after them each further guess waits signInDelay(failures) after the last
// wrong one, or is answered 429 over_request_rate_limit unchecked. The count
// starts again after a right password, or signInFailureMemory after the last
// wrong one.
inline constexpr int maxSignInFailuresPerEmail = 10;
inline constexpr std::chrono::seconds firstSignInDelay{30};
inline constexpr std::chrono::minutes maxSignInDelay{15};
inline constexpr std::chrono::hours signInFailureMemory{1};
// 30 s after the tenth wrong password, doubled with each further one, up to 15 minutes.
constexpr std::chrono::seconds signInDelay(int failures)
{
    if (failures < maxSignInFailuresPerEmail)
        return std::chrono::seconds(0);
    std::chrono::seconds delay = firstSignInDelay;
    for (int i = maxSignInFailuresPerEmail; i < failures && delay < maxSignInDelay; ++i)
        delay *= 2;
    return delay < maxSignInDelay ? delay : std::chrono::seconds(maxSignInDelay);
}
// How long after the recovery sign-in its session may set a new password
// without the current one.
inline constexpr std::chrono::minutes recoveryPasswordWindow{10};
// The most bytes of compact JSON a user's user_metadata may hold: it travels
// in every access token, and a token past the request head's limit is refused.
inline constexpr qsizetype maxUserMetadataBytes = 16 * 1024;

} // namespace vormeld::localbackend
