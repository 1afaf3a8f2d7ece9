#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;

namespace vormeld {
struct MaterialScheme;
}

namespace vormeld::customerstyle {

// Small helpers for the type sizes and colours of the customer screens.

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

// `base` (the application font: the 14-unit body text at the current text
// scale) at a size of `units` on the same scale.
inline QFont unitFont(QFont base, qreal units, int weight = QFont::Normal)
{
    base.setPointSizeF(base.pointSizeF() * units / 14.0);
    base.setWeight(QFont::Weight(weight));
    return base;
}

// The colour scheme of the theme last applied.
MaterialScheme currentScheme();

// A label of outside text (always plain text) at `units` in the application font.
QLabel *plainLabel(const QString &text, qreal units, int weight = QFont::Normal);

} // namespace vormeld::customerstyle
