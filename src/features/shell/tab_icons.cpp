/*
 * Draws the tab pictures as vector paths on a 24 by 24 grid and renders them into a transparent
 * pixmap of the wanted size. shapeOf() puts an icon's three paths together from the small shape
 * helpers, and tabIconPixmap() scales the painter from the grid to pixels and strokes, fills or
 * cuts out those paths. Nothing is cached or shared, so each call draws the picture afresh.
 */
#include "features/shell/tab_icons.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace vormeld {

namespace {

// An icon is a body (stroked when outlined, filled when filled), details inside
// it (stroked in the colour when outlined, cut out of the body when filled) and
// details outside it (always stroked in the colour).
struct IconShape
{
    QPainterPath body;
    QPainterPath inner;
    QPainterPath outer;
};

QPainterPath roundedRect(qreal x, qreal y, qreal w, qreal h, qreal r)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, w, h), r, r);
    return path;
}

QPainterPath circle(qreal cx, qreal cy, qreal r)
{
    QPainterPath path;
    path.addEllipse(QPointF(cx, cy), r, r);
    return path;
}

QPainterPath line(qreal x1, qreal y1, qreal x2, qreal y2)
{
    QPainterPath path;
    path.moveTo(x1, y1);
    path.lineTo(x2, y2);
    return path;
}

// A four-pointed star with curved sides, centred on (cx, cy).
QPainterPath sparkle(qreal cx, qreal cy, qreal r)
{
    // The control points lie close to the centre, which pulls the sides inwards. With r = 8, k is
    // 1.44, so the side from the top tip to the right tip bends towards a point 1.44 right of and
    // 1.44 above the centre.
    const qreal k = r * 0.18;
    QPainterPath path;
    path.moveTo(cx, cy - r);
    path.quadTo(cx + k, cy - k, cx + r, cy);
    path.quadTo(cx + k, cy + k, cx, cy + r);
    path.quadTo(cx - k, cy + k, cx - r, cy);
    path.quadTo(cx - k, cy - k, cx, cy - r);
    path.closeSubpath();
    return path;
}

// A person: a head and the rounded top of a body below it.
QPainterPath person(qreal cx, qreal headY, qreal headR, qreal width, qreal bottom)
{
    QPainterPath path = circle(cx, headY, headR);
    const qreal top = headY + headR + 1.6;
    QPainterPath body;
    body.moveTo(cx - width / 2, bottom);
    body.lineTo(cx - width / 2, top + width / 3);
    body.quadTo(cx - width / 2, top, cx, top);
    body.quadTo(cx + width / 2, top, cx + width / 2, top + width / 3);
    body.lineTo(cx + width / 2, bottom);
    body.closeSubpath();
    path.addPath(body);
    return path;
}

QPainterPath gear()
{
    constexpr int teeth = 8;
    constexpr qreal outerR = 10.0, innerR = 7.6;
    QPainterPath path;
    // Four points make one tooth, 45 degrees in all, with 11.25 degrees between neighbours. Points
    // 0 and 1 lie at -16.875 and -5.625 degrees on the outer circle, points 2 and 3 at 5.625 and
    // 16.875 on the inner one; the lines between the circles form the flanks.
    for (int i = 0; i < teeth * 4; ++i) {
        // Each tooth: two points on the outer circle, two on the inner one.
        const qreal angle = (i - 1.5) * 2 * std::numbers::pi / (teeth * 4);
        const qreal r = (i % 4 == 0 || i % 4 == 1) ? outerR : innerR;
        const QPointF p(12 + r * std::cos(angle), 12 + r * std::sin(angle));
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

// A path left empty draws nothing, so an icon sets only the parts it needs. The pieces of a body
// must not overlap: a QPainterPath fills by the odd-even rule by default, so a shared area would
// become a hole.
IconShape shapeOf(TabIcon icon)
{
    IconShape s;
    switch (icon) {
    case TabIcon::DashboardTiles:
        s.body = roundedRect(3, 3, 8, 10, 1.5);
        s.body.addPath(roundedRect(3, 15, 8, 6, 1.5));
        s.body.addPath(roundedRect(13, 3, 8, 6, 1.5));
        s.body.addPath(roundedRect(13, 11, 8, 10, 1.5));
        break;
    case TabIcon::RobotFace:
        s.body = roundedRect(4, 8, 16, 13, 3.5);
        s.inner = circle(9, 13.5, 1.6);
        s.inner.addPath(circle(15, 13.5, 1.6));
        s.inner.addPath(line(9.5, 17.5, 14.5, 17.5));
        s.outer = line(12, 4.8, 12, 8);
        s.outer.addPath(circle(12, 3.6, 1.1));
        s.outer.addPath(line(2, 12.5, 2, 16.5));
        s.outer.addPath(line(22, 12.5, 22, 16.5));
        break;
    case TabIcon::MonthCalendar:
        s.body = roundedRect(3, 5, 18, 16, 2.5);
        s.inner = line(3.5, 10, 20.5, 10);
        // Two rows of three dots. Their radius of 0.6 is less than half the 1.8 pen, so stroking
        // leaves no open middle and they come out solid.
        for (qreal y : {13.5, 17.0})
            for (qreal x : {7.5, 12.0, 16.5})
                s.inner.addPath(circle(x, y, 0.6));
        s.outer = line(8, 2.5, 8, 6.5);
        s.outer.addPath(line(16, 2.5, 16, 6.5));
        break;
    case TabIcon::People:
        s.body = person(9, 7.5, 3.3, 11, 20.5);
        s.outer = circle(17.5, 8.5, 2.6);
        s.outer.addPath(line(19, 13.6, 21.5, 16.5));
        s.outer.addPath(line(21.5, 16.5, 21.5, 20.5));
        break;
    case TabIcon::LongReceipt: {
        QPainterPath body;
        body.moveTo(5, 2.5);
        body.lineTo(19, 2.5);
        body.lineTo(19, 21.5);
        // x runs from 18 down to 6 in steps of 2 while y alternates between 19.8 and 21.5, so the
        // notches are at 18, 14, 10 and 6, and the line to (5, 21.5) ends the last tooth.
        for (int i = 0; i < 7; ++i) // the torn edge
            body.lineTo(19 - (i + 0.5) * 2, i % 2 == 0 ? 19.8 : 21.5);
        body.lineTo(5, 21.5);
        body.closeSubpath();
        s.body = body;
        s.inner = line(8.5, 7, 15.5, 7);
        s.inner.addPath(line(8.5, 11, 15.5, 11));
        s.inner.addPath(line(8.5, 15, 13, 15));
        break;
    }
    case TabIcon::Sparkles:
        s.body = sparkle(10, 13.5, 8);
        s.body.addPath(sparkle(18.5, 5.5, 3.5));
        s.body.addPath(sparkle(19, 18.5, 2.5));
        break;
    case TabIcon::BarChart:
        s.body = roundedRect(4, 12, 4, 8.5, 1);
        s.body.addPath(roundedRect(10, 5, 4, 15.5, 1));
        s.body.addPath(roundedRect(16, 9, 4, 11.5, 1));
        s.outer = line(2.5, 21.5, 21.5, 21.5);
        break;
    case TabIcon::Envelope: {
        s.body = roundedRect(2.5, 5, 19, 14, 2);
        QPainterPath flap;
        flap.moveTo(3.5, 6.5);
        flap.lineTo(12, 12.5);
        flap.lineTo(20.5, 6.5);
        s.inner = flap;
        break;
    }
    case TabIcon::Gear:
        s.body = gear();
        s.inner = circle(12, 12, 3.2);
        break;
    }
    return s;
}

} // namespace

QPixmap tabIconPixmap(TabIcon icon, bool filled, const QColor &color, int side, qreal devicePixelRatio)
{
    // The pixmap holds real device pixels, while the ratio set on it lets the painter work in
    // device-independent ones: side 24 at ratio 2 gives 48 by 48 pixels and a painter scale of 1.
    QPixmap pixmap(QSize(side, side) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(side / 24.0, side / 24.0);
    const IconShape shape = shapeOf(icon);
    const QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (filled) {
        p.fillPath(shape.body, color);
        // Clear mode erases what the stroke covers, so the inner details become transparent and
        // the pen's black is not seen. Source-over has to come back before the outer details are
        // stroked, or they would erase too.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.strokePath(shape.inner, QPen(Qt::black, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else {
        p.strokePath(shape.body, pen);
        p.strokePath(shape.inner, pen);
    }
    p.strokePath(shape.outer, pen);
    return pixmap;
}

} // namespace vormeld
