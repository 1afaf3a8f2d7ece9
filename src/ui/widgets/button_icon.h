#pragma once

#include "ui/widgets/icons.h"

#include <QAbstractButton>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

namespace vormeld {

// Gives `button` its icon, `side` pixels at the medium text size and following
// the text size, with `gap` pixels of free room after it: the style sheet's
// buttons put only 4 pixels between icon and label, which reads as none.
inline void setButtonIcon(QAbstractButton *button, const QIcon &icon, int gap = 4, int side = 16)
{
    icons::followTextSize(button, [button, icon, gap, side] {
        const int scaled = icons::scaledSide(side);
        const qreal ratio = button->devicePixelRatioF();
        QPixmap room(QSize(scaled + gap, scaled) * ratio);
        room.setDevicePixelRatio(ratio);
        room.fill(Qt::transparent);
        QPainter painter(&room);
        icon.paint(&painter, QRect(0, 0, scaled, scaled));
        painter.end();
        button->setIcon(QIcon(room));
        button->setIconSize(QSize(scaled + gap, scaled));
    });
}

} // namespace vormeld
