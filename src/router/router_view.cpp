/*
 * Keeps the widgets on screen in step with the router's stack. Each stack change runs sync, which
 * drops the pages whose entries are gone, then finds or builds the page of the top entry and
 * brings it to the front, in the shell frame or directly in the root stack. Pages are kept by
 * entry key and not by location, so two entries for one location have separate widgets. An entry
 * gets its page only once it is on top.
 */
#include "router/router_view.h"

#include "platform/error/error.h"
#include "router/app_routes.h"
#include "router/router_provider.h"
#include "router/shell_frame.h"
#include "ui/theme/style_roles.h"
#include "ui/widgets/page_overlay.h"

#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vormeld {

namespace {

// The router's standard error page: what went wrong and a way back home.
class RouterErrorPage : public QWidget
{
public:
    RouterErrorPage(const QString &error, Router &router)
    {
        setObjectName(QStringLiteral("routerErrorPage"));
        auto *title = new QLabel(QStringLiteral("Page Not Found"));
        title->setObjectName(QStringLiteral("routerErrorTitle"));
        setTextStyle(title, TextStyle::HeadlineSmall);
        auto *text = new QLabel(error);
        text->setObjectName(QStringLiteral("routerErrorText"));
        // The error can quote a location or an exception's text, so it is shown literally and not
        // read as rich text.
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        setTextStyle(text, TextStyle::BodyMedium);
        auto *home = new QPushButton(QStringLiteral("Go to home"));
        home->setObjectName(QStringLiteral("routerErrorHome"));
        setButtonStyle(home, ButtonStyle::Filled);
        connect(home, &QPushButton::clicked, this,
                [&router] { router.go(QString::fromLatin1(kInitialLocation)); });

        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(32, 32, 32, 32);
        layout->setSpacing(16);
        layout->addStretch();
        layout->addWidget(title, 0, Qt::AlignHCenter);
        layout->addWidget(text);
        layout->addWidget(home, 0, Qt::AlignHCenter);
        layout->addStretch();
    }
};

} // namespace

RouterView::RouterView(ProviderContainer &container, ScreenRegistry registry, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_registry(std::move(registry))
    , m_router(container.read(routerProvider))
    , m_root(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("routerView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_root);
    // The signal reports only later changes, so the stack as it stands now is shown by the direct
    // call below.
    connect(m_router.get(), &Router::stackChanged, this, &RouterView::sync);
    sync();
}

RouterView::~RouterView() = default;

QWidget *RouterView::currentPage() const
{
    return m_pages.value(m_router->currentMatch().key);
}

void RouterView::sync()
{
    const QList<RouteMatch> &stack = m_router->stack();
    QSet<quint64> keys;
    bool anyInShell = false;
    // With entries 1 and 2 on the stack, popping 2 leaves only key 1 here: page 2 is dropped and
    // page 1 is found again further down.
    for (const RouteMatch &entry : stack) {
        keys.insert(entry.key);
        anyInShell = anyInShell || entry.inShell;
    }
    for (auto it = m_pages.begin(); it != m_pages.end();) {
        if (keys.contains(it.key())) {
            ++it;
        } else {
            drop(it.value());
            it = m_pages.erase(it);
        }
    }
    // This comes after the loop so that the pages inside have already had their own close. The
    // pointer is cleared by hand because deleteLater leaves the frame alive for now, and
    // ensureShell would otherwise reuse it.
    if (!anyInShell && m_shell) {
        drop(m_shell);
        m_shell = nullptr;
    }

    const RouteMatch top = stack.last(); // a copy: building a page may navigate
    // The shell stands before its page is built: a page built in its place
    // is styled once, under the ancestors it keeps.
    if (top.inShell)
        ensureShell();
    // This is also null when the widget was deleted elsewhere; the page is then built anew under
    // the same key.
    QPointer<QWidget> page = m_pages.value(top.key);
    if (!page) {
        page = buildPage(top, top.inShell ? m_shell->pageParent() : m_root);
        markAsPage(page); // what it opens goes with it
        m_pages.insert(top.key, page);
    }
    if (top.inShell) {
        ensureShell(); // again, if a navigation while the page was built dropped it
        m_shell->setChild(page);
        m_root->setCurrentWidget(m_shell);
    } else {
        // Being a child of the stacked widget does not make a page one of its entries, so a page
        // built in place still has to be added, once.
        if (m_root->indexOf(page) < 0)
            m_root->addWidget(page);
        m_root->setCurrentWidget(page);
    }
}

void RouterView::ensureShell()
{
    if (m_shell)
        return;
    // No child is passed, because the frame must exist first to be the parent of the page; sync
    // puts the page in afterwards.
    m_shell = m_registry.shell()(nullptr, m_container);
    markAsPage(m_shell);
    m_root->addWidget(m_shell);
}

// An unmatched location, an unregistered name, a null result and a std::exception each end in an
// error page, so sync can use the returned widget without a null check.
QWidget *RouterView::buildPage(const RouteMatch &match, QWidget *parent)
{
    if (match.isError())
        return errorPage(match.error);
    const ScreenRegistry::PlacedScreenFactory factory = m_registry.placedScreen(match.name());
    if (!factory)
        return errorPage(QStringLiteral("No screen registered for: ") + match.name());
    try {
        if (QWidget *page = factory(match, m_container, parent))
            return page;
        return errorPage(QStringLiteral("No page built for: ") + match.name());
    } catch (const std::exception &error) {
        return errorPage(errorText(error));
    }
}

QWidget *RouterView::errorPage(const QString &error)
{
    return new RouterErrorPage(error, *m_router);
}

void RouterView::drop(QWidget *widget)
{
    if (!widget)
        return;
    // The result of close() is not read: a page that ignores its closeEvent is deleted all the
    // same.
    widget->close();
    widget->deleteLater();
}

} // namespace vormeld
