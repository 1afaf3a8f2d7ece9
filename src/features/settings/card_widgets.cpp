#include "features/settings/card_widgets.h"

#include <QLabel>

namespace vormeld::settings {

QLabel *styledLabel(const QString &text, TextStyle style, const QString &name)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    setTextStyle(label, style);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

QLabel *iconLabel(icons::AppIcon icon, const QColor &color, int size)
{
    auto *label = new QLabel;
    label->setPixmap(icons::appIconPixmap(icon, color, size, label->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

} // namespace vormeld::settings
