#pragma once

#include <QAbstractButton>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

namespace vormeld {

// Gives `button` its icon with `gap` pixels of free room after it: the style
// sheet's buttons put only 4 pixels between icon and label, which reads as none.
inline void setButtonIcon(QAbstractButton *button, const QIcon &icon, int gap = 4)
{
    const int side = button->iconSize().height();
    const qreal ratio = button->devicePixelRatioF();
    QPixmap room(QSize(side + gap, side) * ratio);
    room.setDevicePixelRatio(ratio);
    room.fill(Qt::transparent);
    QPainter painter(&room);
    icon.paint(&painter, QRect(0, 0, side, side));
    painter.end();
    button->setIcon(QIcon(room));
    button->setIconSize(QSize(side + gap, side));
}

} // namespace vormeld
