#pragma once

#include "ui/theme/style_roles.h"
#include "ui/widgets/icons.h"

#include <QColor>
#include <QString>

class QPushButton;

namespace vormeld::social {

// A button of the social pages with its icon; the icon is kept so that
// setButtonBusy can put it back.
QPushButton *actionButton(const QString &objectName, const QString &text, icons::AppIcon icon, ButtonStyle kind,
                          const QColor &iconColour);

// Shows a small loader in place of the button's icon while `busy`, and
// `busyText` (when given) as its label.
void setButtonBusy(QPushButton *button, bool busy, const QString &busyText = {});

} // namespace vormeld::social
