/*
 * Draws a set of line icons in code, each in the colour the caller passes. Every public function
 * hands a painting function to icons::drawn and returns the resulting QIcon; the helpers at the
 * top set the pen and draw the shapes that several icons share. The coordinates lie between 2 and
 * 22 on both axes, with (12, 12) as the middle. The colour is captured by value, so the painting
 * function does not depend on the caller's object.
 */
#include "features/conversations/conversation_icons.h"

#include "ui/widgets/icons.h"

#include <QPainter>
#include <QPainterPath>

namespace vormeld::conversationicons {

using icons::drawn;

namespace {

// Round caps matter beyond looks: they turn drawPoint() into a round dot as wide as the pen, which
// info and warning use.
QPen line(const QColor &color, qreal width = 2.0)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Also clears the brush, so closed shapes drawn next stay outlines.
void stroke(QPainter &p, const QColor &color, qreal width = 2.0)
{
    p.setPen(line(color, width));
    p.setBrush(Qt::NoBrush);
}

void magnifier(QPainter &p, const QColor &color, QPointF centre, qreal radius)
{
    stroke(p, color);
    p.drawEllipse(centre, radius, radius);
    // The handle runs diagonally from just outside the ring, as 0.72 is slightly more than the
    // 0.707 of a point on the circle. With centre (10, 10) and radius 6 it goes from about 14.3 to
    // 19.1 on both axes.
    const qreal reach = radius * 0.72;
    p.drawLine(centre + QPointF(reach, reach), centre + QPointF(reach * 2.1, reach * 2.1));
}

void head(QPainter &p, const QColor &color, QPointF centre, qreal radius, qreal shoulderWidth, qreal bottom)
{
    stroke(p, color);
    p.drawEllipse(centre, radius, radius);
    QPainterPath body;
    // This is the height of the control points, which the curve does not reach. For person(), top
    // is 7.5 + 4 + 2.5 = 14 and bottom 20, so the shoulders peak at 15.5, clear of the head, which
    // ends at 11.5.
    const qreal top = centre.y() + radius + 2.5;
    body.moveTo(centre.x() - shoulderWidth / 2, bottom);
    body.cubicTo(centre.x() - shoulderWidth / 2, top, centre.x() + shoulderWidth / 2, top,
                 centre.x() + shoulderWidth / 2, bottom);
    p.drawPath(body);
}

} // namespace

QIcon search(const QColor &color)
{
    return drawn([color](QPainter &p) { magnifier(p, color, QPointF(10, 10), 6); });
}

QIcon logout(const QColor &color)
{
    return drawn([color](QPainter &p) {
        stroke(p, color);
        QPainterPath door;
        // The frame stays open on the right, where the arrow leaves it.
        door.moveTo(13, 4);
        door.lineTo(5, 4);
        door.lineTo(5, 20);
        door.lineTo(13, 20);
        p.drawPath(door);
        p.drawLine(QPointF(10, 12), QPointF(20, 12));
        QPainterPath head;
        head.moveTo(16.5, 8.5);
        head.lineTo(20, 12);
        head.lineTo(16.5, 15.5);
        p.drawPath(head);
    });
}

QIcon info(const QColor &color)
{
    return drawn([color](QPainter &p) {
        stroke(p, color);
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.setPen(line(color, 2.4));
        p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
        p.drawPoint(QPointF(12, 7.5));
    });
}

QIcon close(const QColor &color)
{
    return drawn([color](QPainter &p) {
        stroke(p, color);
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
    });
}

QIcon add(const QColor &color)
{
    return drawn([color](QPainter &p) {
        stroke(p, color, 2.4);
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
    });
}

QIcon warning(const QColor &color)
{
    return drawn([color](QPainter &p) {
        QPainterPath triangle;
        triangle.moveTo(12, 3);
        triangle.lineTo(22, 20.5);
        triangle.lineTo(2, 20.5);
        triangle.closeSubpath();
        // The outline has the fill's colour; its round joins soften the corners of the triangle.
        p.setPen(line(color, 1.5));
        p.setBrush(color);
        p.drawPath(triangle);
        // The mark must come after the fill, which would cover it otherwise.
        p.setPen(line(Qt::white, 2.2));
        p.drawLine(QPointF(12, 9), QPointF(12, 14));
        p.drawPoint(QPointF(12, 17.3));
    });
}

QIcon timer(const QColor &color)
{
    return drawn([color](QPainter &p) {
        stroke(p, color);
        p.drawEllipse(QPointF(12, 13.5), 7.5, 7.5);
        p.drawLine(QPointF(9.5, 2.5), QPointF(14.5, 2.5));
        p.drawLine(QPointF(12, 13.5), QPointF(12, 9));
        p.drawLine(QPointF(18, 6.5), QPointF(19.5, 5));
    });
}

QIcon link(const QColor &color)
{
    return drawn([color](QPainter &p) {
        stroke(p, color);
        // The two links overlap between 11.5 and 12.5, and the bar joins them across the middle.
        p.drawRoundedRect(QRectF(2.5, 8, 10, 8), 4, 4);
        p.drawRoundedRect(QRectF(11.5, 8, 10, 8), 4, 4);
        p.drawLine(QPointF(8, 12), QPointF(16, 12));
    });
}

QIcon personSearch(const QColor &color)
{
    return drawn([color](QPainter &p) {
        head(p, color, QPointF(9, 7.5), 3.5, 12, 19);
        p.setBrush(Qt::NoBrush);
        magnifier(p, color, QPointF(17, 15), 3);
    });
}

QIcon person(const QColor &color)
{
    return drawn([color](QPainter &p) { head(p, color, QPointF(12, 7.5), 4, 14, 20); });
}

QIcon subject(const QColor &color)
{
    return drawn([color](QPainter &p) {
        stroke(p, color);
        p.drawLine(QPointF(4, 6), QPointF(20, 6));
        p.drawLine(QPointF(4, 10.5), QPointF(20, 10.5));
        p.drawLine(QPointF(4, 15), QPointF(20, 15));
        // The shorter last line makes the strokes read as a paragraph.
        p.drawLine(QPointF(4, 19.5), QPointF(13, 19.5));
    });
}

QIcon phone(const QColor &color)
{
    return drawn([color](QPainter &p) {
        stroke(p, color);
        p.drawRoundedRect(QRectF(6.5, 2.5, 11, 19), 2.5, 2.5);
        p.drawLine(QPointF(10.5, 18.5), QPointF(13.5, 18.5));
    });
}

} // namespace vormeld::conversationicons
