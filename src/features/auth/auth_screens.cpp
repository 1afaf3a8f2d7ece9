/*
 * Ties the two screen names to factories that create a new page on each call and pass it the
 * container; the route match is not used by either.
 */
#include "features/auth/auth_screens.h"

#include "features/auth/login_screen.h"
#include "features/auth/signup_screen.h"
#include "router/screen_registry.h"

namespace vormeld {

void registerAuthScreens(ScreenRegistry &registry)
{
    registry.registerScreen(QStringLiteral("LoginScreen"),
                            [](const RouteMatch &, ProviderContainer &c) { return new LoginScreen(c); });
    registry.registerScreen(QStringLiteral("SignupScreen"),
                            [](const RouteMatch &, ProviderContainer &c) { return new SignupScreen(c); });
}

} // namespace vormeld
