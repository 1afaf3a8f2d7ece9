#pragma once

#include "ui/theme/style_roles.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/message_bar.h"

#include <QColor>
#include <QString>

#include <chrono>

class QLabel;

namespace vormeld {
class ProviderContainer;
}

namespace vormeld::settings {

// A plain-text, word-wrapping label in a text style, named when `name` is given.
QLabel *styledLabel(const QString &text, TextStyle style, const QString &name = {});
// A label showing one icon of the set at `size` pixels.
QLabel *iconLabel(icons::AppIcon icon, const QColor &color, int size = 20);
// A message of `kind` over `anchor` for `duration` on the container's clock, in
// `background` when given instead of the kind's colour.
void showBar(QWidget *anchor, ProviderContainer &container, const QString &text, MessageKind kind,
             std::chrono::milliseconds duration, QColor background = {});

} // namespace vormeld::settings
