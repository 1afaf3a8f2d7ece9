#pragma once

#include "localbackend/http_server.h"
#include "localbackend/jwt.h"
#include "localbackend/row_security.h"

#include <QHash>
#include <QJsonObject>

#include <optional>

namespace vormeld {
class Clock;
}

namespace vormeld::localbackend {

// What the hosted API gateway and the services check on every request: the
// project's API key, and the bearer token the request runs as.
class Gateway
{
public:
    struct Caller
    {
        Principal principal;
        QJsonObject claims;
        QByteArray token;
    };
    struct TokenProblem
    {
        Jwt::Failure failure = Jwt::Failure::None;
        qint64 expiredSecondsAgo = 0;
        bool missing = false;
    };

    Gateway(const Jwt &jwt, const Clock &clock) : m_jwt(jwt), m_clock(clock) {}

    // The API key from the `apikey` header or query parameter. An error reply
    // in the gateway's shape when it is missing or not this project's.
    std::optional<HttpResponse> refuseApiKey(const HttpRequest &request) const;
    bool isProjectKey(const QByteArray &key) const;

    // The bearer token of `Authorization`, or the API key when there is none.
    std::optional<Caller> caller(const HttpRequest &request, TokenProblem *problem) const;
    std::optional<Caller> callerFromToken(const QByteArray &token, TokenProblem *problem) const;

    static QByteArray bearerToken(const HttpRequest &request);

    // Tokens of a few kilobytes each (user_metadata travels in them) must not
    // add up to gigabytes in the cache of verified tokens.
    static constexpr qsizetype maxCachedTokenBytes = 8 * 1024 * 1024;
    // Test hook: what the cache holds now, by the measure it is bounded by.
    qsizetype cachedTokenBytes() const { return m_verifiedBytes; }

private:
    // A verified token's claims, kept until the token expires: the signature
    // check and the claims' parse are most of a small request's cost. Access
    // tokens carry no state of their own (sign-out ends the session, which the
    // auth service checks where it must), so only the expiry is checked again.
    struct Verified
    {
        QJsonObject claims;
        qint64 expires = 0; // seconds since the epoch
    };
    std::optional<QJsonObject> verifiedClaims(const QByteArray &token, TokenProblem *problem) const;

    const Jwt &m_jwt;
    const Clock &m_clock;
    mutable QHash<QByteArray, Verified> m_verified;
    mutable qsizetype m_verifiedBytes = 0;
};

} // namespace vormeld::localbackend
