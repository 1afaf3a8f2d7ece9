#pragma once

#include "data/core_providers.h"
#include "platform/async/stream.h"
#include "platform/backend/auth_types.h"
#include "platform/state/providers.h"

namespace vormeld {

class BackendClient;

// Whether a user may see the administrator cards: only the server-set
// `app_metadata.role` counts ("admin" or "tester", exactly), never anything the
// user can write (user metadata, profile, preferences). The backend checks the
// role again on every administrator request.
bool isAdminUser(const std::optional<Session> &session);

// Follows every auth event (sign-in, refresh, user update, sign-out), so a role
// given on the backend shows after the next sign-in or session refresh.
class AdminRoleNotifier : public StateNotifier<bool>
{
public:
    explicit AdminRoleNotifier(BackendClient &client);

private:
    Subscription m_authEvents;
};

inline const auto isAdminProvider = StateNotifierProvider<AdminRoleNotifier>(
    [](Ref &ref) { return std::make_unique<AdminRoleNotifier>(*ref.read(backendClientProvider)); });

} // namespace vormeld
