#include "ui/widgets/floating_button.h"

#include "ui/theme/material_scheme.h"
#include "ui/theme/style_helpers.h"

#include "ui/widgets/painted_shadow.h"

#include <QPushButton>

#include <algorithm>

namespace vormeld {

void softShadow(QWidget *widget, const QColor &color, int blur, int radius)
{
    castShadow(widget, color, radius, std::max(1, blur / 2), QPoint(0, 2));
}

void styleFilledButton(QPushButton *button, int radius, const QString &padding)
{
    // The brand colour is the one white reads on in every preset (the dark
    // presets deepen it until it does); the scheme's onPrimary belongs to the
    // scheme's own primary, which in a dark preset is a light tone.
    const QColor primary = style::brandPrimary();
    const QColor onPrimary(Qt::white);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: %3px; "
                                         "padding: %4; } QPushButton:hover { background: %5; }")
                              .arg(style::css(primary), style::css(onPrimary), QString::number(radius), padding,
                                   style::css(primary.darker(110))));
}

void styleFloatingButton(QPushButton *button, int radius, const QString &padding)
{
    styleFilledButton(button, radius, padding);
    softShadow(button, style::withAlpha(style::brandPrimary(), 0.4), 16, radius);
}

} // namespace vormeld
