/*
 * Works out colours and fonts from the theme that ThemeController holds and puts them on labels
 * directly, through font and palette. The colour half rests on contrastRatio(), which flattens a
 * translucent foreground with composite() before it compares luminances, and which
 * readableUnderWhite() uses as its stopping test. The font half scales sizes with the current text
 * scale. A font or colour handed out here holds for the moment of the call; setTypeStyle() alone
 * renews its font when the theme changes.
 */
#include "ui/theme/control_look.h"
#include "ui/theme/style_helpers.h"

#include "ui/theme/material_scheme.h"
#include "ui/theme/style_roles.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QLabel>

#include <cmath>

namespace vormeld::style {

QFont unitFont(qreal units, int weight)
{
    return unitFont(QApplication::font(), units, weight);
}

MaterialScheme currentScheme()
{
    // themeData() keeps the last look it composed, so repeated calls under one theme do not solve
    // the scheme again.
    const ThemeController *theme = ThemeController::instance();
    return themeData(theme->preset(), theme->textScale()).scheme;
}

QColor brandPrimary()
{
    const AppThemeConfig &preset = ThemeController::instance()->preset();
    return brandPrimaryFor(preset.isDark, preset.primaryColor);
}

QColor brandPrimaryFor(bool dark, const QColor &presetPrimary)
{
    // The light presets' colours are the brand's own and stay as given.
    return dark ? readableUnderWhite(presetPrimary) : presetPrimary;
}

QColor readableUnderWhite(const QColor &color)
{
    const QColor white(Qt::white);
    if (contrastRatio(white, color) >= 4.5)
        return color;
    Hct hct = Hct::fromColor(color);
    // Tries whole tones downwards, so from tone 62.7 it tests 62, then 61. Darker tones contrast
    // more with white, so the first that passes is the lightest whole tone that does.
    for (double tone = std::floor(hct.tone); tone > 0; tone -= 1) {
        hct.tone = tone;
        const QColor candidate = hct.toColor();
        if (contrastRatio(white, candidate) >= 4.5)
            return candidate;
    }
    return QColor(Qt::black);
}

QColor composite(const QColor &over, const QColor &under)
{
    const double a = over.alphaF();
    // White at alpha 0.25 over black gives 0.25 in each channel. The alpha of `under` is not read,
    // and the result is opaque.
    const auto mix = [a](double top, double bottom) { return top * a + bottom * (1.0 - a); };
    return QColor::fromRgbF(float(mix(over.redF(), under.redF())), float(mix(over.greenF(), under.greenF())),
                            float(mix(over.blueF(), under.blueF())));
}

namespace {

double relativeLuminance(const QColor &color)
{
    // The sRGB curve is undone before weighting, as luminance adds up only in linear light. The
    // weights sum to 1, so white gives 1 and black 0.
    const auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

} // namespace

double contrastRatio(const QColor &foreground, const QColor &background)
{
    QColor bg = background;
    bg.setAlpha(255);
    const double a = relativeLuminance(composite(foreground, bg));
    const double b = relativeLuminance(bg);
    // Taking the larger luminance as numerator keeps the ratio at 1 or above: white on black is
    // 1.05 / 0.05 = 21, equal colours give 1.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QLabel *plainLabel(const QString &text, qreal units, int weight)
{
    auto *label = new QLabel(text);
    // QLabel's default format guesses, and would render text that looks like HTML as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(unitFont(units, weight));
    return label;
}

void setTextColour(QWidget *label, const QColor &colour)
{
    QPalette palette = label->palette();
    // A label inside a button draws in ButtonText (its background role is the
    // button's), elsewhere in WindowText.
    palette.setColor(QPalette::WindowText, colour);
    // Without a colour group, setColor() covers the disabled state too.
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::ButtonText, colour);
    label->setPalette(palette);
}

QFont typeStyleFont(TextStyle style, QFont base, int weight)
{
    const TypeScaleEntry entry = typeScale(style);
    // 14 units at scale 1.12 are 15.68, so 16 pixels. The floor of 1 is there because Qt rejects a
    // pixel size of zero.
    base.setPixelSize(std::max(1, int(std::lround(entry.size * ThemeController::instance()->textScale()))));
    base.setWeight(QFont::Weight(weight > 0 ? weight : entry.weight));
    return base;
}

void setTypeStyle(QLabel *label, TextStyle style, const QColor &colour, int weight)
{
    // The font as given (family, letter spacing, italics) under the style's
    // size and weight, which win as the sheet's did.
    const QFont own = label->font();
    label->setFont(typeStyleFont(style, own, weight));
    setTextColour(label, colour);
    // Each change starts again from the captured font, so scales do not pile up. The label as
    // context ends the connection when it is destroyed; the colour is not renewed.
    QObject::connect(ThemeController::instance(), &ThemeController::themeChanged, label,
                     [label, style, own, weight] { label->setFont(typeStyleFont(style, own, weight)); });
}

} // namespace vormeld::style
