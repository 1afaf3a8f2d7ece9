/*
 * Builds each icon from a painter callback handed to icons::drawn, with coordinates written
 * straight onto a 24-unit square whose centre is (12, 12) and whose y grows downwards. The
 * callbacks capture the colour by value, so they do not depend on the caller's argument staying
 * alive. stroke and fill each replace pen and brush together, so the one called last decides how
 * the next shapes look, and an icon that mixes outlines with solid shapes has to call them in
 * drawing order.
 */
#include "features/messages/message_icons.h"

#include "ui/widgets/icons.h"

#include <QPainter>
#include <QPainterPath>

namespace vormeld::messageicons {

using icons::drawn;

namespace {

// The empty brush matters as much as the pen: Qt fills an open path as if it were closed, so a
// leftover brush would turn arrow heads into solid triangles. Round caps add half the width at
// each end, so at width 2 a line from x = 5 to 19 covers 4 to 20.
void stroke(QPainter &p, const QColor &color, qreal width = 2.0)
{
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
}

// Without a pen a shape ends exactly at its coordinates, but lines and arcs drawn in this state
// leave no mark.
void fill(QPainter &p, const QColor &color)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
}

// A four-pointed star with concave sides.
QPainterPath star(QPointF c, qreal r)
{
    // Offset of each side's control point from the centre. At r * 0.5 the sides would be straight;
    // smaller values pull them inwards. For r = 7.5 it is 1.65.
    const qreal k = r * 0.22;
    QPainterPath path;
    path.moveTo(c.x(), c.y() - r);
    path.quadTo(c.x() + k, c.y() - k, c.x() + r, c.y());
    path.quadTo(c.x() + k, c.y() + k, c.x(), c.y() + r);
    path.quadTo(c.x() - k, c.y() + k, c.x() - r, c.y());
    path.quadTo(c.x() - k, c.y() - k, c.x(), c.y() - r);
    return path;
}

// The speaker's box and cone, outlined.
void speakerBody(QPainter &p, const QColor &color)
{
    // The pen set here stays in force after the return; speaker and speakerMuted rely on it for
    // their waves and cross.
    stroke(p, color);
    QPainterPath body;
    body.moveTo(4, 9.5);
    body.lineTo(7.5, 9.5);
    body.lineTo(12, 5.5);
    body.lineTo(12, 18.5);
    body.lineTo(7.5, 14.5);
    body.lineTo(4, 14.5);
    body.closeSubpath();
    p.drawPath(body);
}

} // namespace

QIcon back(const QColor &color)
{
    return drawn([color](QPainter &p) {
        stroke(p, color);
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        QPainterPath head;
        head.moveTo(11, 6);
        head.lineTo(5, 12);
        head.lineTo(11, 18);
        p.drawPath(head);
    });
}

QIcon download(const QColor &color)
{
    return drawn([color](QPainter &p) {
        stroke(p, color);
        p.drawLine(QPointF(12, 4), QPointF(12, 15));
        QPainterPath head;
        head.moveTo(7.5, 10.5);
        head.lineTo(12, 15);
        head.lineTo(16.5, 10.5);
        p.drawPath(head);
        p.drawLine(QPointF(5, 19.5), QPointF(19, 19.5));
    });
}

QIcon speaker(const QColor &color)
{
    return drawn([color](QPainter &p) {
        speakerBody(p, color);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock.
        // Starting at -60 and spanning 120 degrees gives a wave that bulges to the right,
        // symmetric about y = 12.
        p.drawArc(QRectF(11, 8.5, 5, 7), -60 * 16, 120 * 16);
        p.drawArc(QRectF(10, 5, 10, 14), -60 * 16, 120 * 16);
    });
}

QIcon speakerMuted(const QColor &color)
{
    return drawn([color](QPainter &p) {
        speakerBody(p, color);
        p.drawLine(QPointF(15, 9.5), QPointF(20, 14.5));
        p.drawLine(QPointF(20, 9.5), QPointF(15, 14.5));
    });
}

QIcon deleteOutlined(const QColor &color)
{
    return drawn([color](QPainter &p) {
        stroke(p, color);
        p.drawLine(QPointF(4.5, 6.5), QPointF(19.5, 6.5));
        p.drawLine(QPointF(9.5, 6.5), QPointF(10, 4));
        p.drawLine(QPointF(10, 4), QPointF(14, 4));
        p.drawLine(QPointF(14, 4), QPointF(14.5, 6.5));
        QPainterPath can;
        // Left open at the top, where the lid line at y = 6.5 closes the shape.
        can.moveTo(6.5, 6.5);
        can.lineTo(7.5, 20);
        can.lineTo(16.5, 20);
        can.lineTo(17.5, 6.5);
        p.drawPath(can);
        p.drawLine(QPointF(10.25, 10), QPointF(10.25, 16.5));
        p.drawLine(QPointF(13.75, 10), QPointF(13.75, 16.5));
    });
}

QIcon microphone(const QColor &color)
{
    return drawn([color](QPainter &p) {
        fill(p, color);
        // The corner radius is half the width of 6, which makes both ends full half circles.
        p.drawRoundedRect(QRectF(9, 3, 6, 11), 3, 3);
        stroke(p, color);
        // The lower half of an ellipse: it starts at nine o'clock and runs through the bottom at y
        // = 17, where the stem begins.
        p.drawArc(QRectF(5.5, 5, 13, 12), 180 * 16, 180 * 16);
        p.drawLine(QPointF(12, 17), QPointF(12, 20.5));
        p.drawLine(QPointF(9, 20.5), QPointF(15, 20.5));
    });
}

QIcon stopSquare(const QColor &color)
{
    return drawn([color](QPainter &p) {
        fill(p, color);
        p.drawRoundedRect(QRectF(6.5, 6.5, 11, 11), 1.5, 1.5);
    });
}

QIcon sparkles(const QColor &color)
{
    return drawn([color](QPainter &p) {
        fill(p, color);
        p.drawPath(star(QPointF(9.5, 14), 7.5));
        p.drawPath(star(QPointF(18, 5.5), 3.5));
        p.drawPath(star(QPointF(18.5, 18.5), 3));
    });
}

QIcon send(const QColor &color)
{
    return drawn([color](QPainter &p) {
        fill(p, color);
        QPainterPath plane;
        plane.moveTo(3, 4);
        plane.lineTo(21, 12);
        plane.lineTo(3, 20);
        // The next three points cut a notch into the tail, reaching in to x = 13.
        plane.lineTo(4.5, 13.5);
        plane.lineTo(13, 12);
        plane.lineTo(4.5, 10.5);
        plane.closeSubpath();
        p.drawPath(plane);
    });
}

QIcon stopCircle(const QColor &color)
{
    return drawn([color](QPainter &p) {
        stroke(p, color);
        p.drawEllipse(QPointF(12, 12), 9, 9);
        // Needed after the ring, or the square would be outlined too.
        fill(p, color);
        p.drawRect(QRectF(8.5, 8.5, 7, 7));
    });
}

QIcon flag(const QColor &color)
{
    return drawn([color](QPainter &p) {
        stroke(p, color);
        p.drawLine(QPointF(5.5, 3.5), QPointF(5.5, 21));
        QPainterPath banner;
        banner.moveTo(5.5, 4.5);
        banner.lineTo(18.5, 4.5);
        // The notch lies midway between the banner's edges: (4.5 + 13) / 2 = 8.75.
        banner.lineTo(16, 8.75);
        banner.lineTo(18.5, 13);
        banner.lineTo(5.5, 13);
        p.drawPath(banner);
    });
}

} // namespace vormeld::messageicons
