/*
 * Derives one boolean from the role in the session's app metadata, starting from the current
 * session and working it out again on each auth event.
 */
#include "data/admin_role_provider.h"

#include "platform/backend/backend_client.h"

namespace vormeld {

bool isAdminUser(const std::optional<Session> &session)
{
    if (!session)
        return false;
    const QVariant role = session->user.appMetadata.value(QStringLiteral("role"));
    // A role that is not text, such as a number, counts as none.
    if (role.typeId() != QMetaType::QString)
        return false;
    return role.toString() == QLatin1String("admin") || role.toString() == QLatin1String("tester");
}

AdminRoleNotifier::AdminRoleNotifier(BackendClient &client) : StateNotifier(isAdminUser(client.auth().currentSession()))
{
    m_authEvents = client.auth().onAuthStateChange().listen([this](const AuthState &auth) {
        setState(isAdminUser(auth.session));
    });
}

} // namespace vormeld
