/*
 * Builds addresses and credential headers from the shared context, and sends requests under the
 * session's token.
 */
#include "platform/backend/client_context.h"

#include "platform/backend/auth_client.h"
#include "platform/backend/backend_error.h"

namespace vormeld::detail {

QUrl ClientContext::endpoint(const QString &path, const QByteArray &query) const
{
    QUrl url = config.url;
    QString base = url.path(QUrl::FullyEncoded);
    // Avoids a double slash: a base path of "/api/" and the path "rest/v1/x" give
    // "/api/rest/v1/x".
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    url.setPath(base + QLatin1Char('/') + path, QUrl::StrictMode);
    url.setQuery(query.isEmpty() ? QString() : QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

Headers ClientContext::apiHeaders(const QString &bearer) const
{
    return {{"apikey", config.anonKey.toUtf8()},
            {"Authorization", "Bearer " + (bearer.isEmpty() ? config.anonKey : bearer).toUtf8()}};
}

QCoro::Task<HttpResponse> sendAuthorized(QPointer<AuthClient> auth, ClientContext context, HttpRequest request)
{
    if (!auth)
        throw NetworkError::clientClosed();
    const QString token = co_await auth->bearerToken();
    // The request's own headers come last: send() sets them in order and a later setRawHeader
    // replaces an earlier one, so a request can override these two.
    request.headers = context.apiHeaders(token) + request.headers;
    co_return co_await send(context.network, std::move(request));
}

} // namespace vormeld::detail
