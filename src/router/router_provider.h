#pragma once

#include "platform/navigation/router.h"
#include "platform/state/providers.h"

#include <memory>

namespace vormeld {

class AuthRefreshNotifier;

namespace detail {
std::shared_ptr<Router> createAppRouter(Ref &ref);
}

// The application's one router: the route table, starting at "/dashboard", with
// the sign-in redirect (authRedirect on the backend client's current session;
// it leaves "/login" and "/signup" alone while authNavigationHoldProvider is
// held by the page finishing a sign-in or sign-up) run for every new location and again on every authentication event, through
// an AuthRefreshNotifier that lives and is disposed with this provider. Kept for
// the whole run. Every screen navigates through it:
//   container.read(routerProvider)->go("/onboarding");
inline const auto routerProvider = Provider<std::shared_ptr<Router>>(&detail::createAppRouter);

} // namespace vormeld
