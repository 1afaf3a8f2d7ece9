#include "features/social/social_buttons.h"

#include "ui/widgets/vormeld_loader.h"

#include <QPushButton>

namespace vormeld::social {

QPushButton *actionButton(const QString &objectName, const QString &text, icons::AppIcon icon, ButtonStyle kind,
                          const QColor &iconColour)
{
    auto *b = new QPushButton(text);
    b->setObjectName(objectName);
    b->setIcon(icons::appIcon(icon, iconColour));
    b->setProperty("idleIcon", QVariant::fromValue(b->icon()));
    setButtonStyle(b, kind);
    return b;
}

void setButtonBusy(QPushButton *b, bool busy, const QString &busyText)
{
    auto *loader = b->findChild<VormeldLoader *>(QStringLiteral("buttonLoader"));
    if (!loader) {
        loader = new VormeldLoader(16, b);
        loader->setObjectName(QStringLiteral("buttonLoader"));
        loader->hide();
    }
    if (!b->property("idleText").isValid())
        b->setProperty("idleText", b->text());
    b->setIcon(busy ? QIcon() : b->property("idleIcon").value<QIcon>());
    b->setText(busy && !busyText.isEmpty() ? QStringLiteral("     ") + busyText : b->property("idleText").toString());
    loader->setVisible(busy);
    if (busy) {
        const int textWidth = b->fontMetrics().horizontalAdvance(b->text());
        loader->move(std::max(8, (b->width() - textWidth) / 2 - 4), (b->height() - loader->height()) / 2);
        loader->raise();
    }
}

} // namespace vormeld::social
