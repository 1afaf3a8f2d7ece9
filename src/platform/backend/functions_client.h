#pragma once

#include "platform/backend/client_context.h"
#include "platform/backend/json.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QVariant>

namespace vormeld {

class AuthClient;

struct FunctionResponse
{
    int status = 0;
    QString reasonPhrase;
    // Parsed JSON (QVariantMap or QVariantList) when the body parses, else its text.
    QVariant data;
    QByteArray rawBody;

    QString bodyText() const { return QString::fromUtf8(rawBody); }
};

// Named server functions. The caller refreshes the session first where its flow
// asks for that; invoke() itself does not.
class FunctionsClient
{
public:
    FunctionsClient(QPointer<AuthClient> auth, detail::ClientContext context);

    // POST /functions/v1/<name> with the body as JSON, keys in the given order.
    // A status outside 2xx throws FunctionError (status, body, reason phrase);
    // every 2xx status is returned, and the caller decides what a 201 or 204 means.
    QCoro::Task<FunctionResponse> invoke(const QString &name, const JsonObjectBuilder &body = {}) const;
    // The same after a session refresh (a failed refresh fails the call). A
    // caller that waits before the call keeps a copy of this client, taken while
    // the backend client stands: the copy never reaches a destroyed client, and
    // its calls end with the client-closed error once that client has gone.
    QCoro::Task<FunctionResponse> invokeAfterRefresh(const QString &name, const JsonObjectBuilder &body = {}) const;

private:
    detail::HttpRequest request(const QString &name, const JsonObjectBuilder &body) const;

    QPointer<AuthClient> m_auth;
    detail::ClientContext m_context;
};

} // namespace vormeld
