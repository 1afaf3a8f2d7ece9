/*
 * Builds the router and ties it to the sign-in state. The redirect asks the hold first and then
 * reads the current session afresh on each run, which is why the refresh signal can do without
 * data.
 */
#include "router/router_provider.h"

#include "data/core_providers.h"
#include "platform/backend/backend_client.h"
#include "router/app_routes.h"
#include "router/auth_navigation_hold.h"
#include "router/auth_refresh_notifier.h"

#include <QPointer>

namespace vormeld {

namespace detail {

std::shared_ptr<Router> createAppRouter(Ref &ref)
{
    BackendClient *client = ref.read(backendClientProvider);
    const QPointer<AuthClient> auth = &client->auth();
    const std::shared_ptr<AuthNavigationHold> hold = ref.read(authNavigationHoldProvider);
    const auto redirect = [auth, hold](const RouterState &state) -> std::optional<QString> {
        if (hold->keepsOn(state.location))
            return std::nullopt; // the sign-in or sign-up page leads on by itself
        // A session with an empty user id counts as signed out, and so does an auth client that no
        // longer exists.
        const bool signedIn = auth && auth->currentSession() && !auth->currentSession()->user.id.isEmpty();
        return authRedirect(state.location, signedIn);
    };
    auto router = std::make_shared<Router>(appRouteTable(), QString::fromLatin1(kInitialLocation), redirect);
    auto *notifier = new AuthRefreshNotifier(auth->onAuthStateChange(), router.get());
    router->setRefreshSignal(notifier, &AuthRefreshNotifier::notified);
    // The router is the notifier's parent and may have deleted it before this callback runs, so
    // the pointer is guarded.
    ref.onDispose([notifier = QPointer(notifier)] {
        if (notifier)
            notifier->dispose();
    });
    return router;
}

} // namespace detail

} // namespace vormeld
