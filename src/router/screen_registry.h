#pragma once

#include "platform/navigation/route_table.h"

#include <QHash>
#include <QString>

#include <functional>

class QWidget;

namespace vormeld {

class ProviderContainer;
class ShellFrame;

// What RouterView builds for each screen name of the route table, and the frame
// around the shell's pages. Each feature registers its screens (and the shell
// feature its MainShell); placeholders stand in for the screens not built yet.
//   registry.registerScreen("ConversationDetailScreen", [](const RouteMatch &m, ProviderContainer &c) {
//       return new ConversationDetailScreen(*screenArguments(m).id, c);
//   });
class ScreenRegistry
{
public:
    // Builds the page of one stack entry; RouterView owns the widget it returns.
    // The match carries the location, path parameters and extra (see
    // screenArguments). A factory that throws gets the error page instead.
    using ScreenFactory = std::function<QWidget *(const RouteMatch &match, ProviderContainer &container)>;
    // A factory that builds its page as a child of `parent`, the place it is
    // shown in (null: apart). A page built in its place is styled once: one
    // built apart is styled again, with all it holds, when it is put in.
    using PlacedScreenFactory =
        std::function<QWidget *(const RouteMatch &match, ProviderContainer &container, QWidget *parent)>;
    // Builds the shell frame around `child`, the first page shown in it.
    using ShellFactory = std::function<ShellFrame *(QWidget *child, ProviderContainer &container)>;

    // Registers the factory of `name`, replacing one registered before.
    void registerScreen(const QString &name, ScreenFactory factory);
    void registerScreen(const QString &name, PlacedScreenFactory factory);
    // Registers the shell frame; without one, the shell's pages are shown in a
    // plain ShellFrame.
    void registerShell(ShellFactory factory);

    bool hasScreen(const QString &name) const { return m_screens.contains(name); }
    // The factory of `name`, empty when none is registered; screen() builds
    // the page apart.
    PlacedScreenFactory placedScreen(const QString &name) const { return m_screens.value(name); }
    ScreenFactory screen(const QString &name) const;
    ShellFactory shell() const;

private:
    QHash<QString, PlacedScreenFactory> m_screens;
    ShellFactory m_shell;
};

} // namespace vormeld
