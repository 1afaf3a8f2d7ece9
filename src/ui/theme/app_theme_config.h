#pragma once

#include <QColor>
#include <QList>
#include <QString>

namespace vormeld {

// One look of the application: a primary colour, the page background colour and,
// for the image presets, a background picture drawn over it at some opacity.
// Presets are constants; the accent of the plain presets gives a modified copy.
struct AppThemeConfig
{
    QString id;
    QString displayName;
    QColor primaryColor;
    QColor backgroundColor;
    QString backgroundImage; // asset path such as "assets/backgrounds/greenIce.png"; empty = none
    bool darkBrightness = false;
    bool isDark = false; // equal to darkBrightness in every preset
    double imageOpacity = 0.6;

    bool hasImage() const { return !backgroundImage.isEmpty(); }

    // All twelve presets, light ones first.
    static const QList<AppThemeConfig> &presets();
    // The preset with this id; "plain_light" when there is none.
    static AppThemeConfig fromId(const QString &id);
    // As fromId, with the plain presets' primary replaced by a non-zero accent
    // (ARGB): the light accent for "plain_light", the dark one for "plain_dark".
    static AppThemeConfig fromIdWithAccent(const QString &id, quint32 accentColorDark,
                                           quint32 accentColorLight);
    static QList<AppThemeConfig> lightThemes();
    static QList<AppThemeConfig> darkThemes();
};

} // namespace vormeld
