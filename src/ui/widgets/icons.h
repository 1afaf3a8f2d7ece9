#pragma once

#include <QColor>
#include <QIcon>

namespace vormeld::icons {

// The few icons the kit needs, drawn in one colour so that they follow the theme
// (no icon theme is assumed on the desktop).

// An eye, open (the text is shown) or struck through (the text is hidden).
QIcon visibility(bool visible, const QColor &color);
// A circled exclamation mark.
QIcon error(const QColor &color);

} // namespace vormeld::icons
