#include "features/settings/card_widgets.h"

#include "data/core_providers.h"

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

void showBar(QWidget *anchor, ProviderContainer &container, const QString &text, MessageKind kind,
             std::chrono::milliseconds duration, QColor background)
{
    MessageBarOptions options;
    options.kind = kind;
    options.duration = duration;
    options.background = background;
    MessageBar::show(anchor, text, options, *container.read(clockProvider));
}

} // namespace vormeld::settings
