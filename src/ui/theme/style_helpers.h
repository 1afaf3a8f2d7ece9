#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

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

// The theme's own primary colour, for surfaces that carry white content (top
// bars, filled mail buttons, the user's bubbles): the preset's colour, or on a
// dark preset whose colour is too pale for white text a deeper tone of it
// (see readableUnderWhite). The generated scheme's primary of a dark preset is
// a pale tone on which white does not read either.
QColor brandPrimary();

// The preset's primary colour as brandPrimary() gives it for that preset.
QColor brandPrimaryFor(bool dark, const QColor &presetPrimary);

// `color`, or when white text on it reads below 4.5:1 the same hue and chroma
// at the lightest tone where it reads.
QColor readableUnderWhite(const QColor &color);

// `over` drawn on the opaque `under` (alpha blending).
QColor composite(const QColor &over, const QColor &under);

// The contrast ratio of two colours as WCAG 2 defines it (1 to 21); a
// translucent `foreground` counts as drawn on `background`.
double contrastRatio(const QColor &foreground, const QColor &background);

// A label of outside text (always plain text) at `units` in the application font.
QLabel *plainLabel(const QString &text, qreal units, int weight = QFont::Normal);

// Colours a label's text through its palette. A style sheet of its own would
// be matched against the whole application sheet each time the label, or a
// widget round it, is polished or put into its parent: in a page of many
// labels most of the cost of building it.
void setTextColour(QWidget *label, const QColor &colour);

} // namespace vormeld::style
