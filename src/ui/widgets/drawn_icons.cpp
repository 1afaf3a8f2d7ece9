/*
 * Paints icons from vector shapes given in coordinates of a 24-unit grid; nothing here scales, so
 * the painter must already map that grid to the target. paintDrawn picks the route: paintFacebook
 * for the mark, paintTab for the tab icons. paintTab gets its geometry from tabShape, which builds
 * one shape for both members of a pair, so the outlined and filled looks stay in step. Holes are
 * made by erasing pixels with the Clear composition mode, which needs a target with transparency,
 * best a layer of its own.
 */
#include "ui/widgets/drawn_icons.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace vormeld::icons {

namespace {

QPen pen(const QColor &color, qreal width)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A four-pointed star centred on `c` with arms of length r; `bend` pulls the
// sides out from the centre (0: sharp points).
QPainterPath star(QPointF c, qreal r, qreal bend = 0.0)
{
    // k is the distance of each curve's control point from the centre, along both axes. With r 8
    // and bend 0.18 it is 1.44; with bend 0 the control points fall on the centre itself.
    const qreal k = r * bend;
    QPainterPath path;
    path.moveTo(c.x(), c.y() - r);
    path.quadTo(c.x() + k, c.y() - k, c.x() + r, c.y());
    path.quadTo(c.x() + k, c.y() + k, c.x(), c.y() + r);
    path.quadTo(c.x() - k, c.y() + k, c.x() - r, c.y());
    path.quadTo(c.x() - k, c.y() - k, c.x(), c.y() - r);
    return path;
}

// The parts differ in how paintTab treats them: body is outlined or filled, inner is drawn as
// lines on the outlined icon but cut out of the filled one, and outer is stroked in both.
struct TabShape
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

QPainterPath segment(qreal x1, qreal y1, qreal x2, qreal y2)
{
    QPainterPath path;
    path.moveTo(x1, y1);
    path.lineTo(x2, y2);
    return path;
}

QPainterPath closedStar(qreal cx, qreal cy, qreal r)
{
    QPainterPath path = star(QPointF(cx, cy), r, 0.18);
    path.closeSubpath();
    return path;
}

// A person: a head and the rounded top of a body below it.
QPainterPath personPath(qreal cx, qreal headY, qreal headR, qreal width, qreal bottom)
{
    QPainterPath path = circle(cx, headY, headR);
    // The body starts 1.6 below the head. For the call with headY 7.5, headR 3.3 and width 11, top
    // is 12.4 and the shoulders curve down to the straight sides at about 16.07.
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

QPainterPath gearPath()
{
    constexpr int teeth = 8;
    constexpr qreal outerR = 10.0, innerR = 7.6;
    QPainterPath path;
    // 32 points stand 11.25 degrees apart. Points 0 and 1 lie on the outer circle at -16.875 and
    // -5.625 degrees, points 2 and 3 on the inner one at 5.625 and 16.875, and so on round; the
    // lines between the circles are the teeth's sloping flanks.
    for (int i = 0; i < teeth * 4; ++i) {
        // Each tooth: two points on the outer circle, two on the inner one.
        const qreal angle = (i - 1.5) * 2 * std::numbers::pi / (teeth * 4);
        const qreal r = (i % 4 == 0 || i % 4 == 1) ? outerR : innerR;
        const QPointF pt(12 + r * std::cos(angle), 12 + r * std::sin(angle));
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    path.closeSubpath();
    return path;
}

// The shape of a tab pair, named by its outlined member.
TabShape tabShape(AppIcon icon)
{
    TabShape s;
    switch (icon) {
    case AppIcon::TabDashboard:
        s.body = roundedRect(3, 3, 8, 10, 1.5);
        // The parts of a body are filled as one path under the default odd-even rule, so parts
        // that overlapped would leave a hole where they meet. Keep them apart.
        s.body.addPath(roundedRect(3, 15, 8, 6, 1.5));
        s.body.addPath(roundedRect(13, 3, 8, 6, 1.5));
        s.body.addPath(roundedRect(13, 11, 8, 10, 1.5));
        break;
    case AppIcon::TabRobot:
        s.body = roundedRect(4, 8, 16, 13, 3.5);
        s.inner = circle(9, 13.5, 1.6);
        s.inner.addPath(circle(15, 13.5, 1.6));
        s.inner.addPath(segment(9.5, 17.5, 14.5, 17.5));
        s.outer = segment(12, 4.8, 12, 8);
        s.outer.addPath(circle(12, 3.6, 1.1));
        s.outer.addPath(segment(2, 12.5, 2, 16.5));
        s.outer.addPath(segment(22, 12.5, 22, 16.5));
        break;
    case AppIcon::TabCalendar:
        s.body = roundedRect(3, 5, 18, 16, 2.5);
        s.inner = segment(3.5, 10, 20.5, 10);
        for (qreal y : {13.5, 17.0})
            for (qreal x : {7.5, 12.0, 16.5})
                s.inner.addPath(circle(x, y, 0.6));
        s.outer = segment(8, 2.5, 8, 6.5);
        s.outer.addPath(segment(16, 2.5, 16, 6.5));
        break;
    case AppIcon::TabPeople:
        s.body = personPath(9, 7.5, 3.3, 11, 20.5);
        s.outer = circle(17.5, 8.5, 2.6);
        s.outer.addPath(segment(19, 13.6, 21.5, 16.5));
        s.outer.addPath(segment(21.5, 16.5, 21.5, 20.5));
        break;
    case AppIcon::TabReceipt: {
        QPainterPath body;
        body.moveTo(5, 2.5);
        body.lineTo(19, 2.5);
        body.lineTo(19, 21.5);
        // Runs from right to left, x going 18, 16, down to 6, while y alternates between 19.8 and
        // 21.5. The last point is a high one, so the line to the corner at (5, 21.5) finishes the
        // zigzag.
        for (int i = 0; i < 7; ++i) // the torn edge
            body.lineTo(19 - (i + 0.5) * 2, i % 2 == 0 ? 19.8 : 21.5);
        body.lineTo(5, 21.5);
        body.closeSubpath();
        s.body = body;
        s.inner = segment(8.5, 7, 15.5, 7);
        s.inner.addPath(segment(8.5, 11, 15.5, 11));
        s.inner.addPath(segment(8.5, 15, 13, 15));
        break;
    }
    case AppIcon::TabSparkles:
        s.body = closedStar(10, 13.5, 8);
        s.body.addPath(closedStar(18.5, 5.5, 3.5));
        s.body.addPath(closedStar(19, 18.5, 2.5));
        break;
    case AppIcon::TabBarChart:
        s.body = roundedRect(4, 12, 4, 8.5, 1);
        s.body.addPath(roundedRect(10, 5, 4, 15.5, 1));
        s.body.addPath(roundedRect(16, 9, 4, 11.5, 1));
        s.outer = segment(2.5, 21.5, 21.5, 21.5);
        break;
    case AppIcon::TabMail: {
        s.body = roundedRect(2.5, 5, 19, 14, 2);
        QPainterPath flap;
        flap.moveTo(3.5, 6.5);
        flap.lineTo(12, 12.5);
        flap.lineTo(20.5, 6.5);
        s.inner = flap;
        break;
    }
    case AppIcon::TabGear:
        s.body = gearPath();
        s.inner = circle(12, 12, 3.2);
        break;
    // A value without a shape, a filled member included, yields empty paths, and paintTab then
    // draws nothing.
    default:
        break;
    }
    return s;
}

void paintTab(QPainter &p, AppIcon outlined, bool filled, const QColor &color)
{
    const TabShape shape = tabShape(outlined);
    const QPen line = pen(color, 1.8);
    if (filled) {
        p.fillPath(shape.body, color);
        // Clear wipes whatever lies under the stroke, whatever the pen's colour, so black is
        // arbitrary here. The mode must go back to SourceOver before outer is stroked below, or
        // that stroke would erase too.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.strokePath(shape.inner, pen(Qt::black, 1.8));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else {
        p.strokePath(shape.body, line);
        p.strokePath(shape.inner, line);
    }
    p.strokePath(shape.outer, line);
}

// The Facebook mark: a disc with the "f" cut out.
void paintFacebook(QPainter &p, const QColor &c)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(12, 12), 10, 10);
    QPainterPath f;
    // The stem starts at y 22.5, just below the disc's lowest point at 22, so the cut runs out
    // through the edge and leaves no sliver of colour.
    f.moveTo(13.2, 22.5);
    f.lineTo(13.2, 14);
    f.lineTo(16, 14);
    f.lineTo(16.4, 11);
    f.lineTo(13.2, 11);
    f.lineTo(13.2, 9.3);
    f.quadTo(13.2, 8, 14.6, 8);
    f.lineTo(16.5, 8);
    f.lineTo(16.5, 5.3);
    f.lineTo(14.2, 5.3);
    f.quadTo(10.2, 5.3, 10.2, 9.2);
    f.lineTo(10.2, 11);
    f.lineTo(7.6, 11);
    f.lineTo(7.6, 14);
    f.lineTo(10.2, 14);
    f.lineTo(10.2, 22.5);
    f.closeSubpath();
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.drawPath(f);
    // The painter is left in SourceOver, whatever its mode was before, and without a pen and with
    // the icon's brush. A caller that draws on must save and restore its state.
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

} // namespace

bool paintDrawn(QPainter &p, AppIcon icon, const QColor &c)
{
    switch (icon) {
    case AppIcon::Facebook:
        paintFacebook(p, c);
        return true;
    // The tab bar's pairs: each filled member follows its outlined one.
    case AppIcon::TabDashboard:
    case AppIcon::TabRobot:
    case AppIcon::TabCalendar:
    case AppIcon::TabPeople:
    case AppIcon::TabReceipt:
    case AppIcon::TabSparkles:
    case AppIcon::TabBarChart:
    case AppIcon::TabMail:
    case AppIcon::TabGear:
        paintTab(p, icon, false, c);
        return true;
    case AppIcon::TabDashboardFilled:
    case AppIcon::TabRobotFilled:
    case AppIcon::TabCalendarFilled:
    case AppIcon::TabPeopleFilled:
    case AppIcon::TabReceiptFilled:
    case AppIcon::TabSparklesFilled:
    case AppIcon::TabBarChartFilled:
    case AppIcon::TabMailFilled:
    case AppIcon::TabGearFilled:
        // Subtracting one gives the outlined member, the only one tabShape knows. A new enum
        // member placed inside a pair would select the wrong shape, or an empty one while this
        // still returns true.
        paintTab(p, AppIcon(int(icon) - 1), true, c);
        return true;
    default:
        return false;
    }
}

} // namespace vormeld::icons
