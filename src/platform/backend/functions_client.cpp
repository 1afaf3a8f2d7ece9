/*
 * Calls named server functions by POST and turns each reply into a FunctionResponse or a
 * FunctionError. The public methods build the whole request first and pass it by value to a
 * coroutine, which refreshes the session if asked, sends the request and then judges the reply.
 */
#include "platform/backend/functions_client.h"

#include "platform/backend/auth_client.h"
#include "platform/backend/backend_error.h"

#include <QUrl>

namespace vormeld {

namespace {

QCoro::Task<FunctionResponse> run(QPointer<AuthClient> auth, detail::ClientContext context, detail::HttpRequest request)
{
    const detail::HttpResponse reply = co_await detail::sendAuthorized(auth, context, std::move(request));
    FunctionResponse response;
    response.status = reply.status;
    response.reasonPhrase = reply.reasonPhrase;
    response.rawBody = reply.body;
    response.data = json::parse(reply.body);
    // An empty body does not parse either, so a 204 leaves an empty string in data, not an invalid
    // variant.
    if (!response.data.isValid())
        response.data = response.bodyText();

    // Tested before the status, so a reply with this header fails even when its status is 200.
    if (reply.header("x-relay-error").compare("true", Qt::CaseInsensitive) == 0)
        throw FunctionError(reply.status, response.data, reply.body, reply.reasonPhrase,
                            QString::fromLatin1(backendtext::functionRelay));
    if (!reply.isSuccess())
        throw FunctionError(reply.status, response.data, reply.body, reply.reasonPhrase,
                            backendtext::serverMessage(reply.body, reply.status, reply.reasonPhrase));
    co_return response;
}

// Everything it needs travels in its arguments: nothing here reaches the
// FunctionsClient that started it, which may be a temporary.
QCoro::Task<FunctionResponse> refreshThenRun(QPointer<AuthClient> auth, detail::ClientContext context,
                                             detail::HttpRequest request)
{
    if (!auth)
        throw NetworkError::clientClosed();
    co_await auth->refreshSession(); // throws once the client has gone
    // No token is passed on: sendAuthorized() checks the auth pointer again and asks it for the
    // current token.
    co_return co_await run(auth, context, std::move(request));
}

} // namespace

FunctionsClient::FunctionsClient(QPointer<AuthClient> auth, detail::ClientContext context)
    : m_auth(std::move(auth)), m_context(std::move(context))
{
}

detail::HttpRequest FunctionsClient::request(const QString &name, const JsonObjectBuilder &body) const
{
    detail::HttpRequest request;
    request.method = "POST";
    // Encoding keeps the name a single path segment: "a/b" becomes "functions/v1/a%2Fb".
    request.url = m_context.endpoint(QStringLiteral("functions/v1/") + QString::fromLatin1(QUrl::toPercentEncoding(name)));
    request.headers.emplaceBack("Content-Type", "application/json");
    request.body = body.toJson();
    // Replaces the request's default of 30 seconds, as functions may run longer.
    request.timeout = m_context.config.functionTimeout;
    return request;
}

QCoro::Task<FunctionResponse> FunctionsClient::invoke(const QString &name, const JsonObjectBuilder &body) const
{
    // This method is no coroutine, so request() runs at once and the caller's name and body need
    // not outlive the call.
    return run(m_auth, m_context, request(name, body));
}

QCoro::Task<FunctionResponse> FunctionsClient::invokeAfterRefresh(const QString &name, const JsonObjectBuilder &body) const
{
    return refreshThenRun(m_auth, m_context, request(name, body));
}

} // namespace vormeld
