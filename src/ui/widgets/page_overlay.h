#pragma once

#include <QPointer>

#include <functional>

class QWidget;

namespace vormeld {

// Sheets, pop-ups and dialogs belong to the page that opened them: when that
// page goes (another page is shown over it, it is closed or destroyed, as on
// a sign-out), they close with it, so nothing it showed stays over what comes
// next.
//
// The host of the pages (the router's view) marks each page with markAsPage().
// Every dialog (a QDialog window) opened from inside a marked page, or from an
// overlay of it, is rejected when the page goes; a dialog that refuses (a
// write under way) goes when the page is destroyed, as its child. An overlay
// drawn inside the window over the page registers itself with closeWithPage().
// An overlay that steps aside for a route it pushed itself (OverlayStepAside)
// stays while that route is shown, and comes back when it returns.

// Marks `page`; idempotent.
void markAsPage(QWidget *page);

// The marked page `widget` stands in: its nearest marked ancestor, or the page
// of the overlay it stands in. Null when there is none.
QWidget *pageOf(QWidget *widget);

// Calls `close` once when the page that `anchor` stands in goes (or, without
// one, when `anchor`'s window does). The watch ends when `overlay` is destroyed.
// `close` must not touch the page: it may run while the page is being destroyed.
void closeWithPage(QWidget *overlay, QWidget *anchor, std::function<void()> close);

// Held by an overlay registered with closeWithPage() while a route it pushed
// itself is shown: its page going under that route does not close it. When the
// guard ends (the route returned) and the page has not been shown again since
// it went (the route was replaced, the user signed out), the overlay closes
// then. The page's destruction closes it at once, as always. Guards nest; one
// taken for an overlay without a registration does nothing.
class OverlayStepAside
{
public:
    explicit OverlayStepAside(QWidget *overlay);
    ~OverlayStepAside();
    OverlayStepAside(const OverlayStepAside &) = delete;
    OverlayStepAside &operator=(const OverlayStepAside &) = delete;

private:
    QPointer<QObject> m_watch;
};

} // namespace vormeld
