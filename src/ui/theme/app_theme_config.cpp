/*
 * Holds the table of built-in looks and answers lookups by id and by brightness from it. Every
 * lookup goes through presets() and hands out copies, so an accent changes the caller's copy and
 * leaves the table as it was.
 */
#include "ui/theme/app_theme_config.h"

namespace vormeld {
namespace {

// Fills the struct by position, so the values must follow its member order; `dark` goes in twice
// to keep darkBrightness and isDark equal.
AppThemeConfig preset(const char *id, const char *name, QRgb primary, QRgb background,
                      const char *image, bool dark, double opacity)
{
    return {QString::fromLatin1(id), QString::fromLatin1(name), QColor::fromRgba(primary),
            QColor::fromRgba(background), QString::fromLatin1(image), dark, dark, opacity};
}

// Keeps the table's order, so plain_light leads the light list and plain_dark the dark one.
QList<AppThemeConfig> presetsWhere(bool dark)
{
    QList<AppThemeConfig> result;
    for (const auto &p : AppThemeConfig::presets())
        if (p.isDark == dark)
            result.append(p);
    return result;
}

// These must match the ids in the table letter for letter, or the accent is silently ignored.
const QString kPlainLight = QStringLiteral("plain_light");
const QString kPlainDark = QStringLiteral("plain_dark");

} // namespace

const QList<AppThemeConfig> &AppThemeConfig::presets()
{
    // Built on the first call and kept until exit, so the returned reference stays valid. Light
    // and dark variants share one picture, drawn at 0.6 or 0.25.
    static const QList<AppThemeConfig> all{
        preset("plain_light", "Plain Light", 0xFF1565C0, 0xFFF5F5F5, "", false, 0.6),
        preset("plain_dark", "Plain Dark", 0xFF42A5F5, 0xFF121212, "", true, 0.6),
        preset("green_ice", "Green Ice", 0xFF569F6D, 0xFFFFFFFF, "assets/backgrounds/greenIce.png", false, 0.6),
        preset("pink_ice", "Pink Ice", 0xFFD81B60, 0xFFFFF0F5, "assets/backgrounds/pinkIce.png", false, 0.6),
        preset("blue_ice", "Blue Ice", 0xFF1565C0, 0xFFF0F4FF, "assets/backgrounds/blueIce.png", false, 0.6),
        preset("red_ice", "Red Ice", 0xFFC62828, 0xFFFFF5F5, "assets/backgrounds/redIce.png", false, 0.6),
        preset("purple_ice", "Purple Ice", 0xFF6A1B9A, 0xFFF8F0FF, "assets/backgrounds/purpleIce.png", false, 0.6),
        preset("green_ice_dark", "Green Ice (dark)", 0xFF4CAF50, 0xFF0D1B0F, "assets/backgrounds/greenIce.png", true, 0.25),
        preset("pink_ice_dark", "Pink Ice (dark)", 0xFFF06292, 0xFF1A0A10, "assets/backgrounds/pinkIce.png", true, 0.25),
        preset("blue_ice_dark", "Blue Ice (dark)", 0xFF42A5F5, 0xFF0A0E1A, "assets/backgrounds/blueIce.png", true, 0.25),
        preset("red_ice_dark", "Red Ice (dark)", 0xFFEF5350, 0xFF1A0A0A, "assets/backgrounds/redIce.png", true, 0.25),
        preset("purple_ice_dark", "Purple Ice (dark)", 0xFFAB47BC, 0xFF0F0A1A, "assets/backgrounds/purpleIce.png", true, 0.25),
    };
    return all;
}

AppThemeConfig AppThemeConfig::fromId(const QString &id)
{
    for (const auto &p : presets())
        if (p.id == id)
            return p;
    // Relies on plain_light staying the first entry.
    return presets().constFirst(); // plain_light
}

AppThemeConfig AppThemeConfig::fromIdWithAccent(const QString &id, quint32 accentColorDark,
                                                quint32 accentColorLight)
{
    // The requested id decides, not the preset found: an unknown id falls back to
    // plain_light but takes no accent.
    AppThemeConfig config = fromId(id);
    // Zero means no accent: "plain_dark" with 0 keeps 0xFF42A5F5. Alpha is kept, so an accent
    // needs its 0xFF; 0x001565C0 would count as set yet be fully transparent.
    if (id == kPlainLight && accentColorLight != 0)
        config.primaryColor = QColor::fromRgba(accentColorLight);
    else if (id == kPlainDark && accentColorDark != 0)
        config.primaryColor = QColor::fromRgba(accentColorDark);
    return config;
}

QList<AppThemeConfig> AppThemeConfig::lightThemes() { return presetsWhere(false); }

QList<AppThemeConfig> AppThemeConfig::darkThemes() { return presetsWhere(true); }

} // namespace vormeld
