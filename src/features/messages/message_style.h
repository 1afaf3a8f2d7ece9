#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include "ui/theme/theme.h"

namespace vormeld::messagestyle {

// Small helpers for the colours and type sizes of the conversation page.

inline QColor withAlpha(QColor color, qreal opacity)
{
    color.setAlphaF(opacity);
    return color;
}

// A colour as a style sheet writes it.
inline QString css(const QColor &c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// `base` (the application font, the 14-unit body text at the current text
// scale) at a size of `units` on the same scale.
inline QFont unitFont(QFont base, qreal units, int weight = QFont::Normal)
{
    base.setPointSizeF(base.pointSizeF() * units / 14.0);
    base.setWeight(QFont::Weight(weight));
    return base;
}

// The theme's own primary colour, for surfaces that carry white content (the
// user's bubbles, the composer's buttons) and accents on the always-light AI
// card. The generated scheme's primary of a dark preset is a pale tone on which
// white does not read, so these take the preset's colour, as the top bars do.
inline QColor brandPrimary()
{
    return ThemeController::instance()->preset().primaryColor;
}

inline const QColor kRedAccent = QColor(0xEF, 0x53, 0x50); // #EF5350

} // namespace vormeld::messagestyle
