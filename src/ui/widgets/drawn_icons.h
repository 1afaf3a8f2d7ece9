#pragma once

#include "ui/widgets/icons.h"

class QPainter;

namespace vormeld::icons {

// The few icons the Material set does not have, painted on the 24 × 24 grid in
// `color`: the tab bar's outlined/filled pairs and the Facebook mark. Returns
// false, painting nothing, for an icon that comes from the set.
bool paintDrawn(QPainter &p, AppIcon icon, const QColor &color);

} // namespace vormeld::icons
