/*
 * Takes and releases the navigation hold around a page's flow; the router is held weakly, so a
 * flow that outlives it just skips the navigation.
 */
#include "features/auth/auth_page_flow.h"

#include "router/router_provider.h"

namespace vormeld {

AuthPageFlow::AuthPageFlow(ProviderContainer &container)
    : m_hold(container.read(authNavigationHoldProvider)), m_router(container.read(routerProvider))
{
}

AuthPageFlow::~AuthPageFlow() { abandon(); }

void AuthPageFlow::abandon()
{
    if (!m_token.isActive())
        return;
    // Released before the refresh, which would otherwise still meet the hold.
    m_token.release();
    if (const auto router = m_router.lock())
        router->refresh();
}

void AuthPageFlow::begin() { m_token = m_hold->acquire(); }

void AuthPageFlow::end() { m_token.release(); }

void AuthPageFlow::finish(const QString &location)
{
    m_token.release();
    if (const auto router = m_router.lock())
        router->go(location);
}

} // namespace vormeld
