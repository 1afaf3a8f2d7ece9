#pragma once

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

// Marks `page`; idempotent.
void markAsPage(QWidget *page);

// The marked page `widget` stands in: its nearest marked ancestor, or the page
// of the overlay it stands in. Null when there is none.
QWidget *pageOf(QWidget *widget);

// Calls `close` once when the page that `anchor` stands in goes (or, without
// one, when `anchor`'s window does). The watch ends when `overlay` is destroyed.
// `close` must not touch the page: it may run while the page is being destroyed.
void closeWithPage(QWidget *overlay, QWidget *anchor, std::function<void()> close);

} // namespace vormeld
