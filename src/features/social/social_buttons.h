#pragma once

#include "ui/theme/style_roles.h"
#include "ui/widgets/icons.h"

#include <QColor>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QWidget;

namespace vormeld {
class Clock;
}

namespace vormeld::social {

// The small bold caption above a block of the post page and the creator.
QLabel *sectionLabel(const QString &text);
// A white icon button of a page's title bar.
QToolButton *barButton(icons::AppIcon icon, const QString &tooltip, const char *objectName);
// The page's vertical scroll area, see-through, resizing its content.
QScrollArea *pageScroll(const char *objectName);
// A filled edit field with corners of 12, outlined in the primary colour when focused.
QPlainTextEdit *filledEditField(const char *objectName, const QString &hint, int lines);
// A plain message for 3 seconds, or a red one that stays until "✕  Close".
void showMessage(QWidget *anchor, const QString &text, bool error, Clock &clock);

// A button of the social pages with its icon; the icon is kept so that
// setButtonBusy can put it back.
QPushButton *actionButton(const QString &objectName, const QString &text, icons::AppIcon icon, ButtonStyle kind,
                          const QColor &iconColour);

// Shows a small loader in place of the button's icon while `busy`, and
// `busyText` (when given) as its label.
void setButtonBusy(QPushButton *button, bool busy, const QString &busyText = {});

} // namespace vormeld::social
