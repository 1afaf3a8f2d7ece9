#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;

namespace vormeld {
struct MaterialScheme;
}

namespace vormeld::style {

// Small helpers for the colours and type sizes of the screens that style their
// widgets by hand.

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

// The application font at a size of `units`.
QFont unitFont(qreal units, int weight = QFont::Normal);

// The colour scheme of the theme last applied.
MaterialScheme currentScheme();

// The theme's own primary colour, for surfaces that carry white content. The
// generated scheme's primary of a dark preset is a pale tone on which white
// does not read, so these take the preset's colour, as the top bars do.
QColor brandPrimary();

// A label of outside text (always plain text) at `units` in the application font.
QLabel *plainLabel(const QString &text, qreal units, int weight = QFont::Normal);

} // namespace vormeld::style
