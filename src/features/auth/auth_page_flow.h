#pragma once

#include "router/auth_navigation_hold.h"

#include <QString>

#include <memory>

namespace vormeld {

class ProviderContainer;
class Router;

// The navigation side of a sign-in or sign-up page: holds the redirect off while
// the page's flow runs (see AuthNavigationHold) and leads on when it is done.
// A member of the page, so closing the page ends the hold.
class AuthPageFlow
{
public:
    explicit AuthPageFlow(ProviderContainer &container);
    ~AuthPageFlow();
    AuthPageFlow(const AuthPageFlow &) = delete;
    AuthPageFlow &operator=(const AuthPageFlow &) = delete;

    // The flow starts: the redirect leaves the page alone from now on.
    void begin();
    // The flow ended without leaving the page (a failure shown on it).
    void end();
    // The flow succeeded: replaces the location with `location`. The page may be
    // gone when this returns; touch nothing of it afterwards.
    void finish(const QString &location);
    // The page closes while its flow runs: nobody will lead on from here, so the
    // redirect looks at the location again. Also done on destruction.
    void abandon();
    bool isRunning() const { return m_token.isActive(); }

private:
    std::shared_ptr<AuthNavigationHold> m_hold;
    std::weak_ptr<Router> m_router;
    AuthNavigationHold::Token m_token;
};

} // namespace vormeld
