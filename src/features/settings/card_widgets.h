#pragma once

#include "ui/theme/style_roles.h"
#include "ui/widgets/icons.h"

#include <QColor>
#include <QString>

class QLabel;

namespace vormeld::settings {

// A plain-text, word-wrapping label in a text style, named when `name` is given.
QLabel *styledLabel(const QString &text, TextStyle style, const QString &name = {});
// A label showing one icon of the set at `size` pixels.
QLabel *iconLabel(icons::AppIcon icon, const QColor &color, int size = 20);

} // namespace vormeld::settings
