#pragma once

#include <QColor>

namespace vormeld {

// A colour in the HCT space of Material Design 3: hue and chroma from the CAM16
// colour appearance model, tone from CIE L*. Tone alone decides contrast, which is
// what makes tonal palettes work: any two colours 50 tones apart are legible on
// each other whatever their hue.
struct Hct
{
    double hue = 0.0;    // degrees, [0, 360)
    double chroma = 0.0; // colourfulness, 0 = grey
    double tone = 0.0;   // L*, 0 = black, 100 = white

    static Hct fromColor(const QColor &color);

    // The sRGB colour with this hue and tone whose chroma is the requested one, or
    // the largest chroma below it that sRGB can show at that hue and tone.
    QColor toColor() const;
};

// One hue and one chroma; a colour for any tone.
class TonalPalette
{
public:
    TonalPalette(double hue, double chroma) : m_hue(hue), m_chroma(chroma) {}

    QColor tone(double tone) const { return Hct{m_hue, m_chroma, tone}.toColor(); }

private:
    double m_hue;
    double m_chroma;
};

// The Material 3 colour roles of one brightness, generated from a seed colour with
// the "tonal spot" variant (the default of Material 3 generated schemes).
struct MaterialScheme
{
    bool dark = false;

    QColor primary, onPrimary, primaryContainer, onPrimaryContainer, inversePrimary;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor background, onBackground;
    QColor surface, onSurface, surfaceVariant, onSurfaceVariant;
    QColor surfaceDim, surfaceBright;
    QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer,
        surfaceContainerHigh, surfaceContainerHighest;
    QColor inverseSurface, onInverseSurface;
    QColor outline, outlineVariant, shadow, scrim, surfaceTint;

    static MaterialScheme fromSeed(const QColor &seed, bool dark);
};

} // namespace vormeld
