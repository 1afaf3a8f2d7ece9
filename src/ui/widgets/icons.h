#pragma once

#include <QColor>
#include <QIcon>

#include <functional>

class QPainter;

namespace vormeld::icons {

// The few icons the kit needs, drawn in one colour so that they follow the theme
// (no icon theme is assumed on the desktop).

// An icon painted on a 24 × 24 grid (the usual icon grid), at a few sizes; for
// the drawn icons of screens too.
QIcon drawn(const std::function<void(QPainter &)> &paint);

// An eye, open (the text is shown) or struck through (the text is hidden).
QIcon visibility(bool visible, const QColor &color);
// A circled exclamation mark.
QIcon error(const QColor &color);

} // namespace vormeld::icons
