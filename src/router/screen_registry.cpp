#include "router/screen_registry.h"

#include "router/shell_frame.h"

namespace vormeld {

void ScreenRegistry::registerScreen(const QString &name, ScreenFactory factory)
{
    m_screens.insert(name, std::move(factory));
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
