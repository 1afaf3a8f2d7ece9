#pragma once

#include "ui/theme/app_theme_config.h"
#include "ui/theme/material_scheme.h"

#include <QObject>
#include <QPalette>
#include <QString>

class QApplication;

namespace vormeld {

// Everything one preset means for the widgets: the Material 3 scheme generated
// from its primary colour (with the dark presets' white text roles), the palette
// and the one application style sheet.
struct ThemeData
{
    AppThemeConfig preset;
    MaterialScheme scheme;
    QPalette palette;
    QString styleSheet;
};

// The theme of a preset whose accents are already applied (fromIdWithAccent).
// Font sizes in the style sheet (titles, the type scale) are multiplied by
// textScale so that they grow with the application font.
ThemeData themeData(const AppThemeConfig &preset, double textScale = 1.0);

// The text scale of the settings record's text size: "small" 0.85, "large" 1.35,
// anything else (the default "medium" included) 1.12.
double textScaleFor(const QString &textSize);

// The application font's size at text scale 1: the product's 14-unit body text.
inline constexpr double kBaseFontPointSize = 10.5;

// Applies a theme to the whole application at once: palette, style sheet, the
// application font at kBaseFontPointSize × textScale, the "vormeldDark" property
// that VormeldAdaptive reads, and the theme id that every VormeldBackground
// follows. Open windows restyle immediately.
void applyTheme(QApplication &app, const AppThemeConfig &preset, double textScale);

// The theme last applied, for widgets that follow it. Lives as a child of the
// application object; before any applyTheme it reports "plain_light" at scale 1.
class ThemeController : public QObject
{
    Q_OBJECT
public:
    static ThemeController *instance();

    const AppThemeConfig &preset() const { return m_preset; }
    double textScale() const { return m_textScale; }
    // The factor icons are drawn at against their size at the medium text
    // size (text size "large" gives 1.35 / 1.12): the text size setting sizes
    // "all text and icons". 1 before any applyTheme, so that a widget built
    // without a theme keeps the sizes it asks for.
    double iconScale() const { return m_iconScale; }

signals:
    void themeChanged();

private:
    explicit ThemeController(QObject *parent);
    void set(const AppThemeConfig &preset, double textScale);
    friend void applyTheme(QApplication &, const AppThemeConfig &, double);

    AppThemeConfig m_preset;
    double m_textScale = 1.0;
    double m_iconScale = 1.0;
};

} // namespace vormeld
