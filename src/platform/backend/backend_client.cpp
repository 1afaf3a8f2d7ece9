/*
 * Wires the backend client together. One context, holding the config, the borrowed clock and
 * secret store and the shared network manager, is made first and handed to each part, and the
 * other parts also get the auth client. The initialisers therefore depend on the member order in
 * the class.
 */
#include "platform/backend/backend_client.h"

#include <QNetworkAccessManager>

namespace vormeld {

namespace {

detail::ClientContext makeContext(BackendConfig config, Clock &clock, SecretStore &secrets, QObject *owner)
{
    detail::ClientContext context;
    context.config = std::move(config);
    context.clock = &clock;
    context.secrets = &secrets;
    // Owned by the client through its QObject parent, so the QPointer in each copy of the context
    // turns null once the client goes.
    context.network = new QNetworkAccessManager(owner);
    return context;
}

} // namespace

BackendClient::BackendClient(BackendConfig config, Clock &clock, SecretStore &secrets, QObject *parent)
    : QObject(parent),
      m_context(makeContext(std::move(config), clock, secrets, this)),
      m_auth(new AuthClient(m_context, this)),
      m_functions(m_auth, m_context),
      m_storage(m_auth, m_context),
      m_realtime(new RealtimeClient(m_context, m_auth, this))
{
}

BackendClient::~BackendClient() = default;

QueryBuilder BackendClient::from(const QString &table) const
{
    return QueryBuilder(m_auth, m_context, table);
}

} // namespace vormeld
