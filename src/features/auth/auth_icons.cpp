/*
 * Draws four icons as vector shapes, each in a lambda given to drawn(), with coordinates laid out
 * around the centre (12, 12). The colour is captured by value, so a lambda keeps no reference to
 * the caller's argument.
 */
#include "features/auth/auth_icons.h"

#include "ui/widgets/icons.h"

#include <QPainter>
#include <QPainterPath>

namespace vormeld::featureicons {

using icons::drawn;

namespace {

// Round caps and joins keep the ends and corners of the open paths soft.
QPen line(const QColor &color, qreal width = 1.8)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

} // namespace

QIcon envelope(const QColor &color)
{
    return drawn([color](QPainter &p) {
        p.setPen(line(color));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(3, 5.5, 18, 13), 2, 2);
        QPainterPath flap;
        flap.moveTo(3.5, 6.5);
        flap.lineTo(12, 13);
        flap.lineTo(20.5, 6.5);
        p.drawPath(flap);
    });
}

QIcon lock(const QColor &color)
{
    return drawn([color](QPainter &p) {
        p.setPen(line(color));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(5, 10.5, 14, 10), 2, 2);
        QPainterPath shackle;
        shackle.moveTo(8, 10.5);
        shackle.lineTo(8, 7.5);
        // Starts at 180 degrees, the left end (8, 7.5), and sweeps clockwise over the top to (16,
        // 7.5), where the right leg goes down.
        shackle.arcTo(QRectF(8, 3.5, 8, 8), 180, -180);
        shackle.lineTo(16, 10.5);
        p.drawPath(shackle);
        p.setBrush(color);
        // Without a pen the keyhole keeps its radius of 1.4; the outline would widen it.
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(12, 15.5), 1.4, 1.4);
    });
}

QIcon checkCircle(const QColor &color)
{
    return drawn([color](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 12), 10, 10);
        QPainterPath check;
        check.moveTo(7.5, 12.3);
        check.lineTo(10.6, 15.3);
        check.lineTo(16.5, 9.2);
        // The tick is white on the filled disc, so `color` sets the disc alone.
        p.setPen(line(Qt::white, 2.2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(check);
    });
}

QIcon emptyCircle(const QColor &color)
{
    return drawn([color](QPainter &p) {
        p.setPen(line(color, 1.8));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(12, 12), 9, 9);
    });
}

} // namespace vormeld::featureicons
