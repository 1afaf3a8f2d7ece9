#pragma once

#include <QColor>

class QWidget;

namespace vormeld {

// The colours screens use to stay readable on light and dark presets.
//
// Light or dark is decided by the dynamic property "vormeldDark" (a bool): the
// nearest one found on the widget or its ancestors, else the one applyTheme()
// sets on the application. A screen therefore never needs to know the preset,
// and a subtree (a theme preview) can be given its own brightness.
class VormeldAdaptive
{
public:
    explicit VormeldAdaptive(const QWidget *context);
    static VormeldAdaptive forBrightness(bool dark);

    // The property that carries the decision.
    static constexpr const char *kDarkProperty = "vormeldDark";

    bool isDark() const { return m_dark; }
    QColor textPrimary() const;
    QColor textSecondary() const;
    QColor textCaption() const;
    QColor textHint() const;
    QColor cardBg() const;
    QColor cardBgStrong() const;
    QColor cardBgSubtle() const;
    QColor borderNormal() const;
    QColor borderFocused() const;
    QColor inputFill() const;

private:
    explicit VormeldAdaptive(bool dark) : m_dark(dark) {}
    QColor pick(QRgb dark, QRgb light) const { return QColor::fromRgba(m_dark ? dark : light); }

    bool m_dark;
};

} // namespace vormeld
