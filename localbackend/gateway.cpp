/*
 * Turns the credentials on a request into verified claims: one path checks the project's API key,
 * the other works out whom the request runs as. Both go through verifiedClaims, so keys and bearer
 * tokens share one cache, which these const methods update. A cached token is checked only for
 * expiry, against the clock passed to the constructor.
 */
#include "localbackend/gateway.h"

#include "platform/async/clock.h"

#include <QJsonDocument>

namespace vormeld::localbackend {

QByteArray Gateway::bearerToken(const HttpRequest &request)
{
    const QByteArray auth = request.header("authorization");
    // The scheme matches in any case, and "bearer " is 7 bytes, so at least one more must follow.
    // Any other value gives an empty token, which makes caller() turn to the API key.
    if (auth.size() > 7 && auth.left(7).toLower() == "bearer ")
        return auth.mid(7).trimmed();
    return {};
}

namespace {

// Enough for every session of a busy desktop; the cache starts over beyond
// it or maxCachedTokenBytes.
constexpr qsizetype verifiedTokenLimit = 1024;

// A token's claims take about twice its length again in memory.
qsizetype cachedBytes(const QByteArray &token)
{
    return 3 * token.size();
}

} // namespace

std::optional<QJsonObject> Gateway::verifiedClaims(const QByteArray &token, TokenProblem *problem) const
{
    const QDateTime now = m_clock.now();
    const auto hit = m_verified.constFind(token);
    if (hit != m_verified.constEnd()) {
        // With an `exp` of 1000 the entry still serves at 999; at 1000 it is dropped and the token
        // verified afresh, which lets `problem` be filled in.
        if (hit->expires > now.toSecsSinceEpoch())
            return hit->claims;
        m_verifiedBytes -= cachedBytes(token);
        m_verified.erase(hit);
    }
    const auto verified = m_jwt.verify(token, now, &problem->failure, &problem->expiredSecondsAgo);
    if (!verified)
        return std::nullopt;
    // Checked before the insert: tokens of 4000 bytes count 12000 each, so the 700th clears the
    // cache long before the entry limit.
    if (m_verified.size() >= verifiedTokenLimit || m_verifiedBytes + cachedBytes(token) > maxCachedTokenBytes) {
        m_verified.clear();
        m_verifiedBytes = 0;
    }
    m_verified.insert(token, Verified{verified->claims, qint64(verified->claims.value("exp").toDouble())});
    m_verifiedBytes += cachedBytes(token);
    return verified->claims;
}

bool Gateway::isProjectKey(const QByteArray &key) const
{
    TokenProblem problem;
    const auto claims = verifiedClaims(key, &problem);
    // A valid signature is not enough: a signed-in user's token has another role and is no API
    // key.
    return claims && claims->value("role").toString() == "anon";
}

std::optional<HttpResponse> Gateway::refuseApiKey(const HttpRequest &request) const
{
    QByteArray key = request.header("apikey");
    if (key.isEmpty())
        key = request.queryValue("apikey").toUtf8();
    if (key.isEmpty()) {
        return HttpResponse::json(
            401, R"({"message":"No API key found in request","hint":"No `apikey` request header or url param was found."})");
    }
    if (!isProjectKey(key)) {
        return HttpResponse::json(
            401, R"({"message":"Invalid API key","hint":"Double check your Supabase `anon` or `service_role` API key."})");
    }
    return std::nullopt;
}

std::optional<Gateway::Caller> Gateway::callerFromToken(const QByteArray &token, TokenProblem *problem) const
{
    *problem = TokenProblem();
    if (token.isEmpty()) {
        problem->missing = true;
        return std::nullopt;
    }
    const auto claims = verifiedClaims(token, problem);
    if (!claims)
        return std::nullopt;
    Caller caller;
    caller.claims = *claims;
    caller.token = token;
    const QString sub = caller.claims.value("sub").toString();
    // Any other verified token, the anon key included, still yields a caller, but with the default
    // principal.
    if (caller.claims.value("role").toString() == "authenticated" && !sub.isEmpty())
        caller.principal = Principal::user(sub);
    return caller;
}

std::optional<Gateway::Caller> Gateway::caller(const HttpRequest &request, TokenProblem *problem) const
{
    // The first non-empty source decides: a bearer token that fails verification does not fall
    // back to the API key.
    QByteArray token = bearerToken(request);
    if (token.isEmpty())
        token = request.header("apikey");
    if (token.isEmpty())
        token = request.queryValue("apikey").toUtf8();
    return callerFromToken(token, problem);
}

} // namespace vormeld::localbackend
