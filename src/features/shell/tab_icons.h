#pragma once

#include <QColor>
#include <QPixmap>

namespace vormeld {

// The pictures of the shell's tabs, drawn in one colour on a 24-unit grid:
// outlined for an inactive tab, filled for the active one.
enum class TabIcon { DashboardTiles, RobotFace, MonthCalendar, People, LongReceipt, Sparkles, BarChart, Envelope, Gear };

// The icon at `side` × `side` device-independent pixels for a screen of
// `devicePixelRatio`.
QPixmap tabIconPixmap(TabIcon icon, bool filled, const QColor &color, int side, qreal devicePixelRatio);

} // namespace vormeld
