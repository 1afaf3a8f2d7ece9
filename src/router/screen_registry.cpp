/*
 * Stores page factories by screen name in one form, the one that takes a parent, and converts to
 * and from the simpler form at the edges. A shell factory is kept beside them, with a plain frame
 * as the fallback.
 */
#include "router/screen_registry.h"

#include "router/shell_frame.h"

namespace vormeld {

void ScreenRegistry::registerScreen(const QString &name, ScreenFactory factory)
{
    m_screens.insert(name, [factory = std::move(factory)](const RouteMatch &match, ProviderContainer &container,
                                                          QWidget *) { return factory(match, container); });
}

void ScreenRegistry::registerScreen(const QString &name, PlacedScreenFactory factory)
{
    m_screens.insert(name, std::move(factory));
}

ScreenRegistry::ScreenFactory ScreenRegistry::screen(const QString &name) const
{
    PlacedScreenFactory placed = m_screens.value(name);
    // Wrapping an empty factory would give a callable that looks usable and throws when called, so
    // emptiness is passed on instead.
    if (!placed)
        return {};
    return [placed = std::move(placed)](const RouteMatch &match, ProviderContainer &container) {
        return placed(match, container, nullptr);
    };
}

void ScreenRegistry::registerShell(ShellFactory factory)
{
    m_shell = std::move(factory);
}

ScreenRegistry::ShellFactory ScreenRegistry::shell() const
{
    if (m_shell)
        return m_shell;
    return [](QWidget *child, ProviderContainer &) { return new ShellFrame(child); };
}

} // namespace vormeld
