#pragma once

#include "router/screen_registry.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <memory>

class QStackedWidget;

namespace vormeld {

class ProviderContainer;
class Router;
class ShellFrame;

// Shows the router's pages: the page of the top entry of routerProvider's stack,
// built by the registry under its route's screen name.
//
// - Pages are retained widgets: each stack entry keeps its page while the entry
//   stays on the stack, so a pop shows the page below as it was left (typed
//   text, scroll position). A page whose entry left the stack is closed at once
//   (it gets its closeEvent, so it can release what it holds) and deleted from
//   the event loop, never inside the navigation that dropped it.
// - Pages of shell routes are shown inside one shell frame (MainShell), which
//   stays while any entry stands inside the shell, so moving between tabs keeps
//   it; when no entry does any more (a sign-out to "/login") it is closed and
//   deleted like a page.
// - Every page and the shell frame are marked as pages (page_overlay.h): the
//   sheets, pop-ups and dialogs a page opens close when it is hidden under
//   another page, closed or deleted.
// - An unknown location, a screen nobody registered or a factory that throws
//   shows the router's standard error page ("routerErrorPage").
//
// The container must outlive the view.
class RouterView : public QWidget
{
    Q_OBJECT
public:
    RouterView(ProviderContainer &container, ScreenRegistry registry, QWidget *parent = nullptr);
    ~RouterView() override;

    Router &router() const { return *m_router; }
    // The page of the top entry.
    QWidget *currentPage() const;
    // The shell frame while one stands, else null.
    ShellFrame *shell() const { return m_shell; }

private:
    void sync();
    void ensureShell();
    QWidget *buildPage(const RouteMatch &match, QWidget *parent);
    QWidget *errorPage(const QString &error);
    static void drop(QWidget *widget);

    ProviderContainer &m_container;
    const ScreenRegistry m_registry;
    const std::shared_ptr<Router> m_router;
    QStackedWidget *m_root;
    QPointer<ShellFrame> m_shell;
    QHash<quint64, QPointer<QWidget>> m_pages; // by stack entry key
};

} // namespace vormeld
