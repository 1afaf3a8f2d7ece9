#include "ui/widgets/icons.h"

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

void outline(QPainter &p, const QColor &color, qreal width = 1.8)
{
    p.setPen(pen(color, width));
    p.setBrush(Qt::NoBrush);
}

void fill(QPainter &p, const QColor &color)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
}

// Draws `details` as holes in what is already painted.
void cutOut(QPainter &p, const std::function<void()> &details)
{
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    details();
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// A four-pointed star centred on `c` with arms of length r; `bend` pulls the
// sides out from the centre (0: sharp points).
QPainterPath star(QPointF c, qreal r, qreal bend = 0.0)
{
    const qreal k = r * bend;
    QPainterPath path;
    path.moveTo(c.x(), c.y() - r);
    path.quadTo(c.x() + k, c.y() - k, c.x() + r, c.y());
    path.quadTo(c.x() + k, c.y() + k, c.x(), c.y() + r);
    path.quadTo(c.x() - k, c.y() + k, c.x() - r, c.y());
    path.quadTo(c.x() - k, c.y() - k, c.x(), c.y() - r);
    return path;
}

// A sheet with a torn bottom edge of four teeth.
QPainterPath receiptPaper(qreal top, qreal bottom, qreal toothTop)
{
    QPainterPath paper;
    paper.moveTo(5, top);
    paper.lineTo(19, top);
    paper.lineTo(19, bottom);
    for (int i = 0; i < 4; ++i) {
        paper.lineTo(17.25 - i * 3.5, toothTop);
        paper.lineTo(15.5 - i * 3.5, bottom);
    }
    paper.lineTo(5, bottom);
    paper.closeSubpath();
    return paper;
}

void cross(QPainter &p, const QColor &color, qreal width)
{
    outline(p, color, width);
    p.drawLine(QPointF(6, 6), QPointF(18, 18));
    p.drawLine(QPointF(18, 6), QPointF(6, 18));
}

// A lens at (10, 10) with its handle reaching to (reach, reach).
void magnifier(QPainter &p, const QColor &color, qreal width, qreal reach)
{
    outline(p, color, width);
    p.drawEllipse(QPointF(10, 10), 6, 6);
    p.drawLine(QPointF(14.5, 14.5), QPointF(reach, reach));
}

// A lens whose handle grows with its radius.
void scaledMagnifier(QPainter &p, const QColor &color, QPointF centre, qreal radius)
{
    outline(p, color, 2.0);
    p.drawEllipse(centre, radius, radius);
    const qreal reach = radius * 0.72;
    p.drawLine(centre + QPointF(reach, reach), centre + QPointF(reach * 2.1, reach * 2.1));
}

// An outlined head and shoulders with its head centred on (x, y).
void personOutline(QPainter &p, qreal x, qreal y, qreal scale)
{
    p.drawEllipse(QPointF(x, y), 3.2 * scale, 3.2 * scale);
    QPainterPath body;
    body.moveTo(x - 6 * scale, y + 11 * scale);
    body.cubicTo(x - 6 * scale, y + 5 * scale, x + 6 * scale, y + 5 * scale, x + 6 * scale, y + 11 * scale);
    p.drawPath(body);
}

// An outlined head and the curve of the shoulders down to `bottom`.
void headAndShoulders(QPainter &p, const QColor &color, QPointF centre, qreal radius, qreal shoulderWidth,
                      qreal bottom)
{
    outline(p, color, 2.0);
    p.drawEllipse(centre, radius, radius);
    QPainterPath body;
    const qreal top = centre.y() + radius + 2.5;
    body.moveTo(centre.x() - shoulderWidth / 2, bottom);
    body.cubicTo(centre.x() - shoulderWidth / 2, top, centre.x() + shoulderWidth / 2, top,
                 centre.x() + shoulderWidth / 2, bottom);
    p.drawPath(body);
}

// A filled head and shoulders standing on the grid's line 20.
void personFilled(QPainter &p, const QColor &color, qreal cx, qreal scale = 1.0)
{
    fill(p, color);
    p.drawEllipse(QPointF(cx, 8), 3.8 * scale, 3.8 * scale);
    QPainterPath body;
    const qreal half = 7.0 * scale;
    body.moveTo(cx - half, 20);
    body.lineTo(cx - half, 18);
    body.quadTo(cx - half, 13.5, cx, 13.5);
    body.quadTo(cx + half, 13.5, cx + half, 18);
    body.lineTo(cx + half, 20);
    body.closeSubpath();
    p.drawPath(body);
}

void arrow(QPainter &p, bool forward)
{
    const qreal s = forward ? 1 : -1;
    p.drawLine(QPointF(12 - 7 * s, 12), QPointF(12 + 7 * s, 12));
    QPainterPath head;
    head.moveTo(12 + 1 * s, 6);
    head.lineTo(12 + 7 * s, 12);
    head.lineTo(12 + 1 * s, 18);
    p.drawPath(head);
}

// A filled arrow head in the pen's colour with its tip at `tip`, pointing along
// `angleDegrees` (0: to the right).
void arrowHead(QPainter &p, QPointF tip, qreal angleDegrees)
{
    p.save();
    p.translate(tip);
    p.rotate(angleDegrees);
    QPainterPath head;
    head.moveTo(0, 0);
    head.lineTo(-4.5, -3.2);
    head.lineTo(-4.5, 3.2);
    head.closeSubpath();
    p.fillPath(head, p.pen().color());
    p.restore();
}

// The speaker's box and cone, outlined.
void speakerBody(QPainter &p, const QColor &color)
{
    outline(p, color, 2.0);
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

// A filled bin with two details cut out of the can.
void bin(QPainter &p, const QColor &color, QPointF a1, QPointF a2, QPointF b1, QPointF b2)
{
    fill(p, color);
    p.drawRoundedRect(QRectF(8.5, 3, 7, 2.5), 1, 1);
    p.drawRect(QRectF(4.5, 5, 15, 2.2));
    QPainterPath can;
    can.moveTo(6, 8.5);
    can.lineTo(18, 8.5);
    can.lineTo(17, 20);
    can.quadTo(16.8, 21.5, 15.3, 21.5);
    can.lineTo(8.7, 21.5);
    can.quadTo(7.2, 21.5, 7, 20);
    can.closeSubpath();
    p.drawPath(can);
    cutOut(p, [&] {
        outline(p, Qt::black, 1.6);
        p.drawLine(a1, a2);
        p.drawLine(b1, b2);
    });
}

// A calendar page with a filled header; the days are drawn by the caller.
void calendarWithHeader(QPainter &p, const QColor &color)
{
    outline(p, color, 2.0);
    p.drawRoundedRect(QRectF(3.5, 5, 17, 15.5), 2, 2);
    p.drawLine(QPointF(8, 3), QPointF(8, 7));
    p.drawLine(QPointF(16, 3), QPointF(16, 7));
    fill(p, color);
    p.drawRect(QRectF(3.5, 5, 17, 4));
}

// ---- the tab bar's pairs

// A tab picture is a body (stroked when outlined, filled when filled), details
// inside it (stroked in the colour when outlined, cut out of the body when
// filled) and details outside it (always stroked in the colour).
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
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.strokePath(shape.inner, pen(Qt::black, 1.8));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else {
        p.strokePath(shape.body, line);
        p.strokePath(shape.inner, line);
    }
    p.strokePath(shape.outer, line);
}

// ---- the pictures

void paint(QPainter &p, AppIcon icon, const QColor &c)
{
    switch (icon) {
    // People and accounts
    case AppIcon::Person:
        headAndShoulders(p, c, QPointF(12, 7.5), 4, 14, 20);
        break;
    case AppIcon::PersonFilled:
        personFilled(p, c, 12);
        break;
    case AppIcon::PersonAdd:
        outline(p, c);
        personOutline(p, 9.5, 7.5, 1.0);
        p.drawLine(QPointF(19, 7), QPointF(19, 13));
        p.drawLine(QPointF(16, 10), QPointF(22, 10));
        break;
    case AppIcon::PersonAddFilled:
        personFilled(p, c, 9.5);
        outline(p, c, 2.2);
        p.drawLine(QPointF(19.5, 7), QPointF(19.5, 13));
        p.drawLine(QPointF(16.5, 10), QPointF(22.5, 10));
        break;
    case AppIcon::PersonSearch:
        headAndShoulders(p, c, QPointF(9, 7.5), 3.5, 12, 19);
        p.setBrush(Qt::NoBrush);
        scaledMagnifier(p, c, QPointF(17, 15), 3);
        break;
    case AppIcon::Group:
        outline(p, c);
        personOutline(p, 8.5, 8, 0.9);
        personOutline(p, 16.5, 7, 0.75);
        break;
    case AppIcon::GroupFilled:
        personFilled(p, c, 12);
        p.setOpacity(0.7);
        fill(p, c);
        p.drawEllipse(QPointF(5, 10), 2.5, 2.5);
        p.drawEllipse(QPointF(19, 10), 2.5, 2.5);
        p.drawRoundedRect(QRectF(1, 14.5, 4.5, 5.5), 2, 2);
        p.drawRoundedRect(QRectF(18.5, 14.5, 4.5, 5.5), 2, 2);
        p.setOpacity(1.0);
        break;
    case AppIcon::PeopleFilled:
        personFilled(p, c, 9);
        p.setOpacity(0.7);
        fill(p, c);
        p.drawEllipse(QPointF(17, 9), 3, 3);
        p.drawRoundedRect(QRectF(15.5, 14, 6.5, 6), 3, 3);
        p.setOpacity(1.0);
        break;
    case AppIcon::Business:
        fill(p, c);
        p.drawRect(QRectF(3, 4, 10, 17));
        p.drawRect(QRectF(13, 9, 8, 12));
        cutOut(p, [&] {
            for (int row = 0; row < 4; ++row) {
                for (int col = 0; col < 2; ++col)
                    p.drawRect(QRectF(5 + col * 4, 6.5 + row * 3.5, 2, 2));
            }
            for (int row = 0; row < 3; ++row)
                p.drawRect(QRectF(16, 11.5 + row * 3, 2, 1.8));
        });
        break;
    case AppIcon::Lock: {
        outline(p, c);
        p.drawRoundedRect(QRectF(5, 10.5, 14, 10), 2, 2);
        QPainterPath shackle;
        shackle.moveTo(8, 10.5);
        shackle.lineTo(8, 7.5);
        shackle.arcTo(QRectF(8, 3.5, 8, 8), 180, -180);
        shackle.lineTo(16, 10.5);
        p.drawPath(shackle);
        fill(p, c);
        p.drawEllipse(QPointF(12, 15.5), 1.4, 1.4);
        break;
    }
    case AppIcon::Logout: {
        outline(p, c, 2.0);
        QPainterPath door;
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
        break;
    }
    case AppIcon::Shield: {
        outline(p, c);
        QPainterPath shield;
        shield.moveTo(12, 2.5);
        shield.lineTo(19.5, 5.5);
        shield.cubicTo(19.5, 13, 17, 18.5, 12, 21.5);
        shield.cubicTo(7, 18.5, 4.5, 13, 4.5, 5.5);
        shield.closeSubpath();
        p.drawPath(shield);
        p.drawPolyline(QPolygonF({QPointF(8.5, 12), QPointF(11, 14.5), QPointF(15.5, 9.5)}));
        break;
    }
    case AppIcon::Briefcase:
        outline(p, c);
        p.drawRoundedRect(QRectF(3, 7.5, 18, 12.5), 2, 2);
        p.drawRoundedRect(QRectF(8.5, 4, 7, 3.5), 1, 1);
        p.drawLine(QPointF(3, 13), QPointF(21, 13));
        break;
    case AppIcon::Visibility:
    case AppIcon::VisibilityOff: {
        QPainterPath eye;
        eye.moveTo(2, 12);
        eye.quadTo(12, 2, 22, 12);
        eye.quadTo(12, 22, 2, 12);
        outline(p, c, 2);
        p.drawPath(eye);
        p.setBrush(c);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        if (icon == AppIcon::VisibilityOff)
            p.drawLine(QPointF(4, 3), QPointF(20, 21));
        break;
    }

    // Mail and messages
    case AppIcon::Envelope: {
        outline(p, c);
        p.drawRoundedRect(QRectF(3, 5.5, 18, 13), 2, 2);
        QPainterPath flap;
        flap.moveTo(3.5, 6.5);
        flap.lineTo(12, 13);
        flap.lineTo(20.5, 6.5);
        p.drawPath(flap);
        break;
    }
    case AppIcon::EnvelopeBold:
        outline(p, c, 2.0);
        p.drawRoundedRect(QRectF(3, 5.5, 18, 13), 2, 2);
        p.drawPolyline(QPolygonF({QPointF(3.5, 7), QPointF(12, 13), QPointF(20.5, 7)}));
        break;
    case AppIcon::MailUnread:
        fill(p, c);
        p.drawRoundedRect(QRectF(2.5, 6, 16, 12.5), 2, 2);
        p.drawEllipse(QPointF(19, 5.5), 3.2, 3.2);
        cutOut(p, [&] {
            outline(p, Qt::black, 1.6);
            p.drawPolyline(QPolygonF({QPointF(3.5, 7.5), QPointF(10.5, 12.5), QPointF(17.5, 7.5)}));
        });
        break;
    case AppIcon::Inbox:
        outline(p, c, 2.0);
        p.drawRoundedRect(QRectF(4, 4, 16, 16), 2, 2);
        p.drawPolyline(QPolygonF({QPointF(4, 14), QPointF(8.5, 14), QPointF(10, 16.5), QPointF(14, 16.5),
                                  QPointF(15.5, 14), QPointF(20, 14)}));
        break;
    case AppIcon::ChatBubble: {
        fill(p, c);
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(3, 3.5, 18, 13.5), 3, 3);
        QPainterPath tail;
        tail.moveTo(6, 16);
        tail.lineTo(6, 21);
        tail.lineTo(11.5, 16);
        tail.closeSubpath();
        p.drawPath(bubble.united(tail));
        cutOut(p, [&] {
            for (int i = 0; i < 3; ++i)
                p.drawEllipse(QPointF(8 + 4 * i, 10.25), 1.3, 1.3);
        });
        break;
    }
    case AppIcon::Send: {
        outline(p, c);
        QPainterPath plane;
        plane.moveTo(3, 11);
        plane.lineTo(21, 3);
        plane.lineTo(14, 21);
        plane.lineTo(11, 13);
        plane.closeSubpath();
        p.drawPath(plane);
        p.drawLine(QPointF(11, 13), QPointF(21, 3));
        break;
    }
    case AppIcon::SendFilled: {
        fill(p, c);
        QPainterPath plane;
        plane.moveTo(3, 4);
        plane.lineTo(21, 12);
        plane.lineTo(3, 20);
        plane.lineTo(4.5, 13.5);
        plane.lineTo(13, 12);
        plane.lineTo(4.5, 10.5);
        plane.closeSubpath();
        p.drawPath(plane);
        break;
    }
    case AppIcon::Subject:
        outline(p, c, 2.0);
        p.drawLine(QPointF(4, 6), QPointF(20, 6));
        p.drawLine(QPointF(4, 10.5), QPointF(20, 10.5));
        p.drawLine(QPointF(4, 15), QPointF(20, 15));
        p.drawLine(QPointF(4, 19.5), QPointF(13, 19.5));
        break;
    case AppIcon::Megaphone: {
        outline(p, c);
        QPainterPath horn;
        horn.moveTo(4, 9.5);
        horn.lineTo(9, 9.5);
        horn.lineTo(18, 4.5);
        horn.lineTo(18, 19.5);
        horn.lineTo(9, 14.5);
        horn.lineTo(4, 14.5);
        horn.closeSubpath();
        p.drawPath(horn);
        p.drawLine(QPointF(7, 14.5), QPointF(8.5, 20));
        p.drawLine(QPointF(21, 10), QPointF(21, 14));
        break;
    }
    case AppIcon::Bell: {
        outline(p, c);
        QPainterPath bell;
        bell.moveTo(5, 17);
        bell.lineTo(6.5, 15);
        bell.lineTo(6.5, 10.5);
        bell.cubicTo(6.5, 4, 17.5, 4, 17.5, 10.5);
        bell.lineTo(17.5, 15);
        bell.lineTo(19, 17);
        bell.closeSubpath();
        p.drawPath(bell);
        p.drawArc(QRectF(10, 17.5, 4, 3.5), 180 * 16, 180 * 16);
        break;
    }
    case AppIcon::Flag: {
        outline(p, c, 2.0);
        p.drawLine(QPointF(5.5, 3.5), QPointF(5.5, 21));
        QPainterPath banner;
        banner.moveTo(5.5, 4.5);
        banner.lineTo(18.5, 4.5);
        banner.lineTo(16, 8.75);
        banner.lineTo(18.5, 13);
        banner.lineTo(5.5, 13);
        p.drawPath(banner);
        break;
    }

    // Time
    case AppIcon::Calendar:
        outline(p, c);
        p.drawRoundedRect(QRectF(3.5, 5, 17, 15.5), 2, 2);
        p.drawLine(QPointF(3.5, 9.5), QPointF(20.5, 9.5));
        p.drawLine(QPointF(8, 3), QPointF(8, 6.5));
        p.drawLine(QPointF(16, 3), QPointF(16, 6.5));
        fill(p, c);
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 3; ++col)
                p.drawRect(QRectF(6.5 + col * 4, 12 + row * 4, 2.4, 2.4));
        break;
    case AppIcon::CalendarMonth:
        calendarWithHeader(p, c);
        for (int row = 0; row < 2; ++row) {
            for (int col = 0; col < 3; ++col)
                p.drawRect(QRectF(6.5 + col * 4.25, 11.5 + row * 4, 2.5, 2.5));
        }
        break;
    case AppIcon::CalendarEvent:
        calendarWithHeader(p, c);
        p.drawRoundedRect(QRectF(13, 13.5, 4, 4), 0.8, 0.8);
        break;
    case AppIcon::History:
        outline(p, c);
        p.drawArc(QRectF(3, 3, 18, 18), 200 * 16, -310 * 16);
        p.drawLine(QPointF(12, 7.5), QPointF(12, 12));
        p.drawLine(QPointF(12, 12), QPointF(15, 14));
        p.drawLine(QPointF(3.6, 15.2), QPointF(3.3, 11.5));
        p.drawLine(QPointF(3.6, 15.2), QPointF(6.6, 13.6));
        break;
    case AppIcon::Clock:
        outline(p, c, 2.0);
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawPolyline(QPolygonF({QPointF(12, 7), QPointF(12, 12), QPointF(15.5, 14)}));
        break;
    case AppIcon::Timer:
        outline(p, c, 2.0);
        p.drawEllipse(QPointF(12, 13.5), 7.5, 7.5);
        p.drawLine(QPointF(9.5, 2.5), QPointF(14.5, 2.5));
        p.drawLine(QPointF(12, 13.5), QPointF(12, 9));
        p.drawLine(QPointF(18, 6.5), QPointF(19.5, 5));
        break;

    // Documents
    case AppIcon::Receipt:
        outline(p, c);
        p.drawPath(receiptPaper(3, 21, 19.5));
        p.drawLine(QPointF(8.5, 8), QPointF(15.5, 8));
        p.drawLine(QPointF(8.5, 12), QPointF(15.5, 12));
        p.drawLine(QPointF(8.5, 16), QPointF(12.5, 16));
        break;
    case AppIcon::ReceiptFilled:
        fill(p, c);
        p.drawPath(receiptPaper(2.5, 21.5, 19.75));
        cutOut(p, [&] {
            outline(p, Qt::black, 1.6);
            p.drawLine(QPointF(8, 7.5), QPointF(16, 7.5));
            p.drawLine(QPointF(8, 11.5), QPointF(16, 11.5));
            p.drawLine(QPointF(8, 15.5), QPointF(13, 15.5));
        });
        break;
    case AppIcon::Document: {
        outline(p, c);
        QPainterPath page;
        page.moveTo(6, 3);
        page.lineTo(14, 3);
        page.lineTo(19, 8);
        page.lineTo(19, 21);
        page.lineTo(6, 21);
        page.closeSubpath();
        p.drawPath(page);
        p.drawPolyline(QPolygonF({QPointF(14, 3), QPointF(14, 8), QPointF(19, 8)}));
        p.drawLine(QPointF(9, 13), QPointF(16, 13));
        p.drawLine(QPointF(9, 17), QPointF(16, 17));
        break;
    }
    case AppIcon::Notes:
        outline(p, c, 2.0);
        p.drawRoundedRect(QRectF(4.5, 3, 15, 18), 2, 2);
        p.drawLine(QPointF(8, 8.5), QPointF(16, 8.5));
        p.drawLine(QPointF(8, 12.5), QPointF(16, 12.5));
        p.drawLine(QPointF(8, 16.5), QPointF(13, 16.5));
        break;
    case AppIcon::EditNote:
        outline(p, c, 2.0);
        p.drawLine(QPointF(3, 6), QPointF(14, 6));
        p.drawLine(QPointF(3, 10.5), QPointF(14, 10.5));
        p.drawLine(QPointF(3, 15), QPointF(9, 15));
        p.drawLine(QPointF(12, 20.5), QPointF(20.5, 12));
        p.drawLine(QPointF(12, 20.5), QPointF(12, 18));
        p.drawLine(QPointF(12, 20.5), QPointF(14.5, 20.5));
        break;
    case AppIcon::Label: {
        fill(p, c);
        QPainterPath tag;
        tag.moveTo(3, 6);
        tag.lineTo(15, 6);
        tag.lineTo(21, 12);
        tag.lineTo(15, 18);
        tag.lineTo(3, 18);
        tag.closeSubpath();
        QPainterPath hole;
        hole.addEllipse(QPointF(15, 12), 1.6, 1.6);
        p.drawPath(tag.subtracted(hole));
        break;
    }

    // Actions and navigation
    case AppIcon::Search:
        magnifier(p, c, 2, 20.5);
        break;
    case AppIcon::SearchBold:
        magnifier(p, c, 2.2, 20);
        break;
    case AppIcon::SearchShort:
        scaledMagnifier(p, c, QPointF(10, 10), 6);
        break;
    case AppIcon::SearchOff:
        magnifier(p, c, 2, 20.5);
        p.drawLine(QPointF(3, 3), QPointF(21, 21));
        break;
    case AppIcon::Close:
        cross(p, c, 2.0);
        break;
    case AppIcon::CloseBold:
        cross(p, c, 2.2);
        break;
    case AppIcon::Add:
        outline(p, c, 2.4);
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case AppIcon::PlusCircle:
        outline(p, c);
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 7.5), QPointF(12, 16.5));
        p.drawLine(QPointF(7.5, 12), QPointF(16.5, 12));
        break;
    case AppIcon::Edit: {
        fill(p, c);
        QPainterPath body;
        body.moveTo(4, 20);
        body.lineTo(4.8, 16);
        body.lineTo(15.5, 5.3);
        body.lineTo(18.7, 8.5);
        body.lineTo(8, 19.2);
        body.closeSubpath();
        p.drawPath(body);
        p.drawRoundedRect(QRectF(16.2, 3, 4.6, 4.6), 1, 1);
        break;
    }
    case AppIcon::Delete:
        bin(p, c, QPointF(10, 11.5), QPointF(10, 18.5), QPointF(14, 11.5), QPointF(14, 18.5));
        break;
    case AppIcon::DeleteForever:
        bin(p, c, QPointF(9.5, 12), QPointF(14.5, 17.5), QPointF(14.5, 12), QPointF(9.5, 17.5));
        break;
    case AppIcon::DeleteOutline: {
        outline(p, c, 2.0);
        p.drawLine(QPointF(4.5, 6.5), QPointF(19.5, 6.5));
        p.drawLine(QPointF(9.5, 6.5), QPointF(10, 4));
        p.drawLine(QPointF(10, 4), QPointF(14, 4));
        p.drawLine(QPointF(14, 4), QPointF(14.5, 6.5));
        QPainterPath can;
        can.moveTo(6.5, 6.5);
        can.lineTo(7.5, 20);
        can.lineTo(16.5, 20);
        can.lineTo(17.5, 6.5);
        p.drawPath(can);
        p.drawLine(QPointF(10.25, 10), QPointF(10.25, 16.5));
        p.drawLine(QPointF(13.75, 10), QPointF(13.75, 16.5));
        break;
    }
    case AppIcon::Download: {
        outline(p, c, 2.0);
        p.drawLine(QPointF(12, 4), QPointF(12, 15));
        QPainterPath head;
        head.moveTo(7.5, 10.5);
        head.lineTo(12, 15);
        head.lineTo(16.5, 10.5);
        p.drawPath(head);
        p.drawLine(QPointF(5, 19.5), QPointF(19, 19.5));
        break;
    }
    case AppIcon::OpenInNew:
        outline(p, c, 2.0);
        p.drawPolyline(QPolygonF({QPointF(11, 4.5), QPointF(4.5, 4.5), QPointF(4.5, 19.5), QPointF(19.5, 19.5),
                                  QPointF(19.5, 13)}));
        p.drawLine(QPointF(11, 13), QPointF(19.5, 4.5));
        p.drawPolyline(QPolygonF({QPointF(14, 4.5), QPointF(19.5, 4.5), QPointF(19.5, 10)}));
        break;
    case AppIcon::Copy:
        outline(p, c, 1.8);
        p.drawRoundedRect(QRectF(8.5, 7.5, 11, 13), 1.5, 1.5);
        p.drawPolyline(QPolygonF({QPointF(15.5, 3.5), QPointF(4.5, 3.5), QPointF(4.5, 16.5)}));
        break;
    case AppIcon::Save:
        outline(p, c, 1.8);
        p.drawPolygon(QPolygonF({QPointF(4.5, 4.5), QPointF(16.5, 4.5), QPointF(19.5, 7.5), QPointF(19.5, 19.5),
                                 QPointF(4.5, 19.5)}));
        p.drawRect(QRectF(8, 4.5, 7, 4.5));
        p.drawEllipse(QPointF(12, 14.5), 2.3, 2.3);
        break;
    case AppIcon::MoreVert:
        fill(p, c);
        p.drawEllipse(QPointF(12, 5.5), 2, 2);
        p.drawEllipse(QPointF(12, 12), 2, 2);
        p.drawEllipse(QPointF(12, 18.5), 2, 2);
        break;
    case AppIcon::Refresh:
        outline(p, c, 2.2);
        p.drawArc(QRectF(5, 5, 14, 14), 60 * 16, 300 * 16);
        arrowHead(p, QPointF(16.8, 5.6), -30);
        break;
    case AppIcon::Swap:
        outline(p, c, 2.0);
        p.drawLine(QPointF(4, 8), QPointF(18, 8));
        arrowHead(p, QPointF(20, 8), 0);
        p.drawLine(QPointF(20, 16), QPointF(6, 16));
        arrowHead(p, QPointF(4, 16), 180);
        break;
    case AppIcon::Reply: {
        outline(p, c, 2.2);
        p.drawPolyline(QPolygonF({QPointF(9, 5), QPointF(3.5, 10.5), QPointF(9, 16)}));
        QPainterPath tail;
        tail.moveTo(4, 10.5);
        tail.lineTo(13, 10.5);
        tail.quadTo(20.5, 10.5, 20.5, 19);
        p.drawPath(tail);
        break;
    }
    case AppIcon::Link:
        outline(p, c, 2.0);
        p.drawRoundedRect(QRectF(2.5, 8, 10, 8), 4, 4);
        p.drawRoundedRect(QRectF(11.5, 8, 10, 8), 4, 4);
        p.drawLine(QPointF(8, 12), QPointF(16, 12));
        break;
    case AppIcon::LinkTilted:
        outline(p, c, 2);
        p.save();
        p.translate(12, 12);
        p.rotate(-45);
        p.drawRoundedRect(QRectF(-9.5, -3.5, 10, 7), 3.5, 3.5);
        p.drawRoundedRect(QRectF(-0.5, -3.5, 10, 7), 3.5, 3.5);
        p.restore();
        break;
    case AppIcon::LinkOff:
        outline(p, c, 2.0);
        p.drawArc(QRectF(2.5, 7.5, 9, 9), 90 * 16, 180 * 16);
        p.drawLine(QPointF(7, 7.5), QPointF(9.5, 7.5));
        p.drawLine(QPointF(7, 16.5), QPointF(9.5, 16.5));
        p.drawArc(QRectF(12.5, 7.5, 9, 9), -90 * 16, 180 * 16);
        p.drawLine(QPointF(14.5, 7.5), QPointF(17, 7.5));
        p.drawLine(QPointF(14.5, 16.5), QPointF(17, 16.5));
        p.drawLine(QPointF(4, 3.5), QPointF(20, 20.5));
        break;
    case AppIcon::ArrowBack:
    case AppIcon::ArrowForward:
        outline(p, c, 2);
        arrow(p, icon == AppIcon::ArrowForward);
        break;
    case AppIcon::ArrowBackBold:
        outline(p, c, 2.2);
        p.drawLine(QPointF(19, 12), QPointF(5.5, 12));
        p.drawPolyline(QPolygonF({QPointF(11.5, 6), QPointF(5.5, 12), QPointF(11.5, 18)}));
        break;
    case AppIcon::ChevronDown:
        outline(p, c, 2.2);
        p.drawPolyline(QPolygonF({QPointF(6.5, 9.5), QPointF(12, 15), QPointF(17.5, 9.5)}));
        break;
    case AppIcon::ChevronUp:
        outline(p, c, 2.2);
        p.drawPolyline(QPolygonF({QPointF(6.5, 14.5), QPointF(12, 9), QPointF(17.5, 14.5)}));
        break;
    case AppIcon::ChevronRight:
        outline(p, c, 2.2);
        p.drawPolyline(QPolygonF({QPointF(9.5, 6.5), QPointF(15, 12), QPointF(9.5, 17.5)}));
        break;

    // Voice and media
    case AppIcon::Speaker:
        speakerBody(p, c);
        p.drawArc(QRectF(11, 8.5, 5, 7), -60 * 16, 120 * 16);
        p.drawArc(QRectF(10, 5, 10, 14), -60 * 16, 120 * 16);
        break;
    case AppIcon::SpeakerMuted:
        speakerBody(p, c);
        p.drawLine(QPointF(15, 9.5), QPointF(20, 14.5));
        p.drawLine(QPointF(20, 9.5), QPointF(15, 14.5));
        break;
    case AppIcon::Microphone:
        fill(p, c);
        p.drawRoundedRect(QRectF(9, 3, 6, 11), 3, 3);
        outline(p, c, 2.0);
        p.drawArc(QRectF(5.5, 5, 13, 12), 180 * 16, 180 * 16);
        p.drawLine(QPointF(12, 17), QPointF(12, 20.5));
        p.drawLine(QPointF(9, 20.5), QPointF(15, 20.5));
        break;
    case AppIcon::StopSquare:
        fill(p, c);
        p.drawRoundedRect(QRectF(6.5, 6.5, 11, 11), 1.5, 1.5);
        break;
    case AppIcon::StopCircle:
        outline(p, c, 2.0);
        p.drawEllipse(QPointF(12, 12), 9, 9);
        fill(p, c);
        p.drawRect(QRectF(8.5, 8.5, 7, 7));
        break;
    case AppIcon::Camera:
        fill(p, c);
        p.drawRoundedRect(QRectF(2.5, 6.5, 19, 14), 2.5, 2.5);
        p.drawRoundedRect(QRectF(8, 4, 8, 4), 1, 1);
        cutOut(p, [&] { p.drawEllipse(QPointF(12, 13.5), 4.3, 4.3); });
        p.drawEllipse(QPointF(12, 13.5), 2.6, 2.6);
        break;

    case AppIcon::Videocam: {
        fill(p, c);
        p.drawRoundedRect(QRectF(2.5, 6.5, 13, 11), 2, 2);
        p.drawPolygon(QPolygonF({QPointF(16.5, 10.5), QPointF(21.5, 7), QPointF(21.5, 17), QPointF(16.5, 13.5)}));
        break;
    }
    case AppIcon::PhotoLibrary:
        outline(p, c, 1.8);
        p.drawRoundedRect(QRectF(7, 3, 14, 14), 1.5, 1.5);
        p.drawPolyline(QPolygonF({QPointF(3, 7), QPointF(3, 21), QPointF(17, 21)}));
        p.drawPolyline(QPolygonF({QPointF(9, 14.5), QPointF(12, 10.5), QPointF(14.5, 13), QPointF(16, 11.5),
                                  QPointF(19, 14.5)}));
        break;

    // States
    case AppIcon::Info:
        outline(p, c, 2.0);
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.setPen(pen(c, 2.4));
        p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
        p.drawPoint(QPointF(12, 7.5));
        break;
    case AppIcon::Error:
        p.setPen(QPen(c, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.setPen(QPen(c, 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(12, 7.5), QPointF(12, 13));
        p.drawPoint(QPointF(12, 16.5));
        break;
    case AppIcon::Warning: {
        fill(p, c);
        QPainterPath triangle;
        triangle.moveTo(12, 2.5);
        triangle.lineTo(22.5, 20.5);
        triangle.lineTo(1.5, 20.5);
        triangle.closeSubpath();
        p.drawPath(triangle);
        cutOut(p, [&] {
            p.drawRect(QRectF(11, 9, 2, 6));
            p.drawRect(QRectF(11, 16.5, 2, 2));
        });
        break;
    }
    case AppIcon::WarningWhiteMark: {
        QPainterPath triangle;
        triangle.moveTo(12, 3);
        triangle.lineTo(22, 20.5);
        triangle.lineTo(2, 20.5);
        triangle.closeSubpath();
        p.setPen(pen(c, 1.5));
        p.setBrush(c);
        p.drawPath(triangle);
        p.setPen(pen(Qt::white, 2.2));
        p.drawLine(QPointF(12, 9), QPointF(12, 14));
        p.drawPoint(QPointF(12, 17.3));
        break;
    }
    case AppIcon::CheckCircle: {
        fill(p, c);
        p.drawEllipse(QPointF(12, 12), 10, 10);
        QPainterPath check;
        check.moveTo(7.5, 12.3);
        check.lineTo(10.6, 15.3);
        check.lineTo(16.5, 9.2);
        outline(p, Qt::white, 2.2);
        p.drawPath(check);
        break;
    }
    case AppIcon::Check:
        outline(p, c, 2.4);
        p.drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(10, 17.5), QPointF(19, 7)}));
        break;
    case AppIcon::EmptyCircle:
        outline(p, c);
        p.drawEllipse(QPointF(12, 12), 9, 9);
        break;
    case AppIcon::Cancel:
        outline(p, c, 2.0);
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(5.6, 5.6), QPointF(18.4, 18.4));
        break;
    case AppIcon::Target:
        outline(p, c, 1.8);
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawEllipse(QPointF(12, 12), 5.5, 5.5);
        fill(p, c);
        p.drawEllipse(QPointF(12, 12), 2.2, 2.2);
        break;

    // Things
    case AppIcon::Sparkles:
        fill(p, c);
        p.drawPath(star(QPointF(10, 13), 8));
        p.drawPath(star(QPointF(18.5, 5.5), 3.5));
        p.drawPath(star(QPointF(19, 18), 2.5));
        break;
    case AppIcon::SparklePair:
        fill(p, c);
        p.drawPath(star(QPointF(10, 13), 8));
        p.drawPath(star(QPointF(18.5, 5.5), 3.5));
        break;
    case AppIcon::SparklesRound:
        fill(p, c);
        p.drawPath(star(QPointF(9.5, 14), 7.5, 0.22));
        p.drawPath(star(QPointF(18, 5.5), 3.5, 0.22));
        p.drawPath(star(QPointF(18.5, 18.5), 3, 0.22));
        break;
    case AppIcon::Robot:
        outline(p, c);
        p.drawRoundedRect(QRectF(4, 8, 16, 12), 3, 3);
        p.drawLine(QPointF(12, 8), QPointF(12, 4.5));
        p.drawLine(QPointF(2, 13), QPointF(2, 16));
        p.drawLine(QPointF(22, 13), QPointF(22, 16));
        p.drawLine(QPointF(9.5, 16.5), QPointF(14.5, 16.5));
        fill(p, c);
        p.drawEllipse(QPointF(12, 3.5), 1.5, 1.5);
        p.drawEllipse(QPointF(9, 12.5), 1.6, 1.6);
        p.drawEllipse(QPointF(15, 12.5), 1.6, 1.6);
        break;
    case AppIcon::Gear: {
        outline(p, c);
        QPainterPath teeth;
        for (int i = 0; i < 8; ++i) {
            const qreal a = i * std::numbers::pi / 4;
            teeth.moveTo(12 + 6.5 * std::cos(a), 12 + 6.5 * std::sin(a));
            teeth.lineTo(12 + 9.5 * std::cos(a), 12 + 9.5 * std::sin(a));
        }
        p.setPen(QPen(c, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(teeth);
        outline(p, c);
        p.drawEllipse(QPointF(12, 12), 6.5, 6.5);
        p.drawEllipse(QPointF(12, 12), 2.5, 2.5);
        break;
    }
    case AppIcon::Dashboard:
        outline(p, c);
        p.drawRoundedRect(QRectF(3.5, 3.5, 7.5, 9), 1.5, 1.5);
        p.drawRoundedRect(QRectF(13, 3.5, 7.5, 5.5), 1.5, 1.5);
        p.drawRoundedRect(QRectF(3.5, 15, 7.5, 5.5), 1.5, 1.5);
        p.drawRoundedRect(QRectF(13, 11, 7.5, 9.5), 1.5, 1.5);
        break;
    case AppIcon::Compass: {
        outline(p, c);
        p.drawEllipse(QPointF(12, 12), 9, 9);
        QPainterPath needle;
        needle.moveTo(15.5, 8.5);
        needle.lineTo(13.2, 13.2);
        needle.lineTo(8.5, 15.5);
        needle.lineTo(10.8, 10.8);
        needle.closeSubpath();
        fill(p, c);
        p.drawPath(needle);
        break;
    }
    case AppIcon::Palette: {
        outline(p, c);
        QPainterPath board;
        board.moveTo(12, 3);
        board.cubicTo(4, 3, 2.5, 10, 3.5, 14);
        board.cubicTo(4.5, 19, 9, 21, 12, 21);
        board.cubicTo(14, 21, 14, 18.5, 13, 17.5);
        board.cubicTo(12, 16, 13, 14.5, 15, 14.5);
        board.lineTo(17.5, 14.5);
        board.cubicTo(20, 14.5, 21, 12.5, 21, 11);
        board.cubicTo(21, 6, 17, 3, 12, 3);
        p.drawPath(board);
        fill(p, c);
        p.drawEllipse(QPointF(7.5, 11), 1.5, 1.5);
        p.drawEllipse(QPointF(10, 7), 1.5, 1.5);
        p.drawEllipse(QPointF(15, 7), 1.5, 1.5);
        break;
    }
    case AppIcon::Rocket: {
        outline(p, c);
        QPainterPath body;
        body.moveTo(12, 2.5);
        body.cubicTo(16.5, 6, 16.5, 12, 15, 16);
        body.lineTo(9, 16);
        body.cubicTo(7.5, 12, 7.5, 6, 12, 2.5);
        p.drawPath(body);
        p.drawEllipse(QPointF(12, 9), 1.8, 1.8);
        p.drawPolyline(QPolygonF({QPointF(8.6, 12), QPointF(5.5, 15), QPointF(5.5, 18), QPointF(9, 16)}));
        p.drawPolyline(QPolygonF({QPointF(15.4, 12), QPointF(18.5, 15), QPointF(18.5, 18), QPointF(15, 16)}));
        p.drawLine(QPointF(12, 18), QPointF(12, 21.5));
        break;
    }
    case AppIcon::Globe:
        outline(p, c, 1.8);
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawEllipse(QPointF(12, 12), 4, 9);
        p.drawLine(QPointF(3, 12), QPointF(21, 12));
        p.drawLine(QPointF(4.5, 7.5), QPointF(19.5, 7.5));
        p.drawLine(QPointF(4.5, 16.5), QPointF(19.5, 16.5));
        break;
    case AppIcon::LocationPin: {
        fill(p, c);
        QPainterPath pin;
        pin.moveTo(12, 22);
        pin.cubicTo(7, 16, 5, 12.5, 5, 9.5);
        pin.cubicTo(5, 5.5, 8.1, 2.5, 12, 2.5);
        pin.cubicTo(15.9, 2.5, 19, 5.5, 19, 9.5);
        pin.cubicTo(19, 12.5, 17, 16, 12, 22);
        pin.closeSubpath();
        QPainterPath hole;
        hole.addEllipse(QPointF(12, 9.5), 2.6, 2.6);
        p.drawPath(pin.subtracted(hole));
        break;
    }
    case AppIcon::Cake:
        fill(p, c);
        p.drawRoundedRect(QRectF(4, 12, 16, 9), 2, 2);
        p.drawRect(QRectF(11, 7.5, 2, 4.5));
        p.drawEllipse(QPointF(12, 5), 1.6, 2.2);
        cutOut(p, [&] {
            outline(p, Qt::black, 1.4);
            p.drawPolyline(QPolygonF({QPointF(4, 16), QPointF(7, 14.5), QPointF(10, 16), QPointF(13, 14.5),
                                      QPointF(16, 16), QPointF(20, 14.5)}));
        });
        break;
    case AppIcon::Phone: {
        fill(p, c);
        QPainterPath handset;
        handset.moveTo(6.6, 3.5);
        handset.lineTo(9.5, 3.5);
        handset.lineTo(10.6, 8.2);
        handset.lineTo(8.4, 10.2);
        handset.quadTo(10.2, 14, 13.8, 15.6);
        handset.lineTo(15.8, 13.4);
        handset.lineTo(20.5, 14.5);
        handset.lineTo(20.5, 17.4);
        handset.quadTo(20.5, 20.5, 17.4, 20.5);
        handset.quadTo(4.5, 19.5, 3.5, 6.6);
        handset.quadTo(3.5, 3.5, 6.6, 3.5);
        p.drawPath(handset);
        break;
    }
    case AppIcon::Smartphone:
        outline(p, c, 2.0);
        p.drawRoundedRect(QRectF(6.5, 2.5, 11, 19), 2.5, 2.5);
        p.drawLine(QPointF(10.5, 18.5), QPointF(13.5, 18.5));
        break;
    case AppIcon::Facebook: {
        fill(p, c);
        p.drawEllipse(QPointF(12, 12), 10, 10);
        QPainterPath f;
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
        cutOut(p, [&] { p.drawPath(f); });
        break;
    }

    // Settings and the change log
    case AppIcon::SpeakingHead: {
        fill(p, c);
        QPainterPath head;
        head.moveTo(4, 21);
        head.lineTo(4, 16.5);
        head.cubicTo(2, 14.5, 2, 11, 2.5, 9.5);
        head.cubicTo(3.5, 5, 7, 3, 10, 3);
        head.cubicTo(13.5, 3, 16, 5.5, 16, 8.5);
        head.lineTo(17.8, 12.6);
        head.lineTo(16, 13.2);
        head.lineTo(16, 16);
        head.quadTo(16, 17.5, 14.5, 17.5);
        head.lineTo(12.5, 17.5);
        head.lineTo(12.5, 21);
        head.closeSubpath();
        p.drawPath(head);
        outline(p, c, 1.6);
        p.drawArc(QRectF(16.5, 6.5, 4, 7), -60 * 16, 120 * 16);
        p.drawArc(QRectF(16, 4, 6, 12), -55 * 16, 110 * 16);
        break;
    }
    case AppIcon::AlternateEmail:
        outline(p, c, 1.9);
        p.drawEllipse(QPointF(12, 12), 3.6, 3.6);
        p.drawArc(QRectF(3, 3, 18, 18), -10 * 16, -330 * 16);
        p.drawPolyline(QPolygonF({QPointF(15.6, 9.5), QPointF(15.6, 14), QPointF(17.2, 15.6), QPointF(19, 15.6),
                                  QPointF(20.8, 13.5), QPointF(21, 12)}));
        break;
    case AppIcon::Image:
    case AppIcon::AddPhoto:
    case AppIcon::BrokenImage: {
        outline(p, c, 1.8);
        const bool add = icon == AppIcon::AddPhoto;
        if (icon == AppIcon::BrokenImage) {
            p.drawPolyline(QPolygonF({QPointF(3.5, 11), QPointF(3.5, 3.5), QPointF(20.5, 3.5), QPointF(20.5, 10),
                                      QPointF(16.5, 13), QPointF(12.5, 10), QPointF(8, 13.5), QPointF(3.5, 11)}));
            p.drawPolyline(QPolygonF({QPointF(3.5, 15.5), QPointF(8, 18), QPointF(12.5, 14.5), QPointF(16.5, 17.5),
                                      QPointF(20.5, 14.5), QPointF(20.5, 20.5), QPointF(3.5, 20.5),
                                      QPointF(3.5, 15.5)}));
            break;
        }
        p.drawRoundedRect(QRectF(3.5, add ? 5.5 : 3.5, add ? 14 : 17, add ? 15 : 17), 2, 2);
        fill(p, c);
        QPainterPath hills;
        const qreal base = add ? 18 : 18;
        hills.moveTo(6, base);
        hills.lineTo(9.5, 13);
        hills.lineTo(12, 16);
        hills.lineTo(13.5, 14);
        hills.lineTo(add ? 15.5 : 18, base);
        hills.closeSubpath();
        p.drawPath(hills);
        p.drawEllipse(QPointF(add ? 8 : 8.5, add ? 9.5 : 8.5), 1.5, 1.5);
        if (add) {
            outline(p, c, 2.0);
            p.drawLine(QPointF(19.5, 2), QPointF(19.5, 8));
            p.drawLine(QPointF(16.5, 5), QPointF(22.5, 5));
        }
        break;
    }
    case AppIcon::Upload:
        outline(p, c, 2.0);
        p.drawLine(QPointF(12, 4), QPointF(12, 15));
        p.drawPolyline(QPolygonF({QPointF(7.5, 8.5), QPointF(12, 4), QPointF(16.5, 8.5)}));
        p.drawPolyline(QPolygonF({QPointF(4.5, 15), QPointF(4.5, 19.5), QPointF(19.5, 19.5), QPointF(19.5, 15)}));
        break;
    case AppIcon::ContactCard:
        outline(p, c, 1.8);
        p.drawRoundedRect(QRectF(2.5, 5, 19, 14), 2, 2);
        p.drawEllipse(QPointF(8, 10.5), 2, 2);
        p.drawArc(QRectF(4.5, 13.5, 7, 5), 0, 180 * 16);
        p.drawLine(QPointF(14, 10), QPointF(18.5, 10));
        p.drawLine(QPointF(14, 14), QPointF(18.5, 14));
        break;
    case AppIcon::Minimize:
        outline(p, c, 2.4);
        p.drawLine(QPointF(6, 18), QPointF(18, 18));
        break;
    case AppIcon::PaintRoller:
        fill(p, c);
        p.drawRoundedRect(QRectF(4, 3, 14, 6), 1.5, 1.5);
        outline(p, c, 2.0);
        p.drawPolyline(QPolygonF({QPointF(18, 6), QPointF(20.5, 6), QPointF(20.5, 12), QPointF(11.5, 12),
                                  QPointF(11.5, 14.5)}));
        fill(p, c);
        p.drawRoundedRect(QRectF(10, 14.5, 3, 7), 1, 1);
        break;
    case AppIcon::Sun:
        outline(p, c, 1.9);
        p.drawEllipse(QPointF(12, 12), 4, 4);
        for (int i = 0; i < 8; ++i) {
            const qreal a = i * std::numbers::pi / 4;
            p.drawLine(QPointF(12 + 6.5 * std::cos(a), 12 + 6.5 * std::sin(a)),
                       QPointF(12 + 9 * std::cos(a), 12 + 9 * std::sin(a)));
        }
        break;
    case AppIcon::Moon: {
        fill(p, c);
        QPainterPath disc;
        disc.addEllipse(QPointF(12, 12), 8.5, 8.5);
        QPainterPath bite;
        bite.addEllipse(QPointF(16.5, 8), 7, 7);
        p.drawPath(disc.subtracted(bite));
        break;
    }
    case AppIcon::Smile:
        outline(p, c, 1.8);
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawArc(QRectF(7.5, 8.5, 9, 8), -20 * 16, -140 * 16);
        fill(p, c);
        p.drawEllipse(QPointF(9, 9.5), 1.3, 1.3);
        p.drawEllipse(QPointF(15, 9.5), 1.3, 1.3);
        break;
    case AppIcon::Compress:
        outline(p, c, 2.0);
        p.drawLine(QPointF(4, 12), QPointF(20, 12));
        p.drawLine(QPointF(12, 3), QPointF(12, 8.5));
        p.drawPolyline(QPolygonF({QPointF(9, 6), QPointF(12, 9), QPointF(15, 6)}));
        p.drawLine(QPointF(12, 21), QPointF(12, 15.5));
        p.drawPolyline(QPolygonF({QPointF(9, 18), QPointF(12, 15), QPointF(15, 18)}));
        break;
    case AppIcon::Speed:
        outline(p, c, 1.9);
        p.drawArc(QRectF(3, 4.5, 18, 18), 200 * 16, -220 * 16);
        p.drawLine(QPointF(12, 13.5), QPointF(16.5, 9));
        fill(p, c);
        p.drawEllipse(QPointF(12, 13.5), 1.8, 1.8);
        break;
    case AppIcon::GraphicEq:
        outline(p, c, 2.0);
        p.drawLine(QPointF(4, 10), QPointF(4, 14));
        p.drawLine(QPointF(8, 6), QPointF(8, 18));
        p.drawLine(QPointF(12, 3), QPointF(12, 21));
        p.drawLine(QPointF(16, 7), QPointF(16, 17));
        p.drawLine(QPointF(20, 10), QPointF(20, 14));
        break;
    case AppIcon::TextFields:
        outline(p, c, 2.2);
        p.drawLine(QPointF(3, 5), QPointF(14, 5));
        p.drawLine(QPointF(8.5, 5), QPointF(8.5, 19));
        outline(p, c, 2.0);
        p.drawLine(QPointF(13.5, 11), QPointF(21, 11));
        p.drawLine(QPointF(17.25, 11), QPointF(17.25, 19));
        break;
    case AppIcon::ArrowUpward:
        outline(p, c, 2.0);
        p.drawLine(QPointF(12, 20), QPointF(12, 4.5));
        p.drawPolyline(QPolygonF({QPointF(6, 10.5), QPointF(12, 4.5), QPointF(18, 10.5)}));
        break;
    case AppIcon::WrenchCircle: {
        outline(p, c, 1.8);
        p.drawEllipse(QPointF(12, 12), 9, 9);
        fill(p, c);
        QPainterPath wrench;
        wrench.addEllipse(QPointF(14, 10), 3.4, 3.4);
        QPainterPath mouth;
        mouth.addRect(QRectF(13.2, 5.5, 3.5, 4.2));
        QPainterPath handle;
        handle.moveTo(12.2, 10.6);
        handle.lineTo(7, 15.8);
        handle.lineTo(8.2, 17);
        handle.lineTo(13.4, 11.8);
        handle.closeSubpath();
        p.drawPath(wrench.subtracted(mouth.translated(0.3, 0)).united(handle));
        break;
    }
    case AppIcon::MinusCircle:
        outline(p, c);
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(7.5, 12), QPointF(16.5, 12));
        break;
    case AppIcon::EventAvailable:
        calendarWithHeader(p, c);
        outline(p, c, 2.0);
        p.drawPolyline(QPolygonF({QPointF(8, 15), QPointF(11, 18), QPointF(16.5, 12.5)}));
        break;
    case AppIcon::Celebration: {
        fill(p, c);
        QPainterPath cone;
        cone.moveTo(3, 21);
        cone.lineTo(8, 8);
        cone.lineTo(16, 16);
        cone.closeSubpath();
        p.drawPath(cone);
        p.drawEllipse(QPointF(15, 4.5), 1.3, 1.3);
        p.drawEllipse(QPointF(20, 9), 1.3, 1.3);
        p.drawEllipse(QPointF(19.5, 3.5), 1, 1);
        outline(p, c, 1.8);
        p.drawArc(QRectF(10.5, 6.5, 7, 7), 0, 90 * 16);
        p.drawLine(QPointF(12, 3), QPointF(11, 6));
        p.drawLine(QPointF(21, 13), QPointF(18, 13.5));
        break;
    }
    case AppIcon::MoreHoriz:
        fill(p, c);
        p.drawEllipse(QPointF(5.5, 12), 2, 2);
        p.drawEllipse(QPointF(12, 12), 2, 2);
        p.drawEllipse(QPointF(18.5, 12), 2, 2);
        break;
    case AppIcon::Film:
        outline(p, c, 1.8);
        p.drawRoundedRect(QRectF(4, 3, 16, 18), 1.5, 1.5);
        p.drawLine(QPointF(8, 3), QPointF(8, 21));
        p.drawLine(QPointF(16, 3), QPointF(16, 21));
        p.drawLine(QPointF(8, 12), QPointF(16, 12));
        fill(p, c);
        for (double y : {5.5, 9.5, 13.5, 17.5}) {
            p.drawRect(QRectF(5, y, 2, 1.6));
            p.drawRect(QRectF(17, y, 2, 1.6));
        }
        break;
    case AppIcon::Brush:
        fill(p, c);
        p.drawPolygon(QPolygonF({QPointF(20, 3), QPointF(21, 4), QPointF(12.5, 14), QPointF(10, 11.5)}));
        p.drawPath([] {
            QPainterPath tip;
            tip.moveTo(9, 12.5);
            tip.lineTo(11.5, 15);
            tip.cubicTo(11.5, 18.5, 8.5, 21, 3.5, 20.5);
            tip.cubicTo(5.5, 19, 5, 17.5, 5.5, 16);
            tip.cubicTo(6, 14, 7.5, 12.8, 9, 12.5);
            return tip;
        }());
        break;
    case AppIcon::SquareOutline:
        outline(p, c, 2.0);
        p.drawRoundedRect(QRectF(4.5, 4.5, 15, 15), 2, 2);
        break;
    case AppIcon::Cube:
        outline(p, c, 1.8);
        p.drawPolygon(QPolygonF({QPointF(12, 2.8), QPointF(20, 7.2), QPointF(20, 16.8), QPointF(12, 21.2),
                                 QPointF(4, 16.8), QPointF(4, 7.2)}));
        p.drawPolyline(QPolygonF({QPointF(4, 7.2), QPointF(12, 11.6), QPointF(20, 7.2)}));
        p.drawLine(QPointF(12, 11.6), QPointF(12, 21.2));
        break;
    case AppIcon::Share:
        outline(p, c, 1.8);
        p.drawLine(QPointF(7, 12), QPointF(17, 6));
        p.drawLine(QPointF(7, 12), QPointF(17, 18));
        fill(p, c);
        p.drawEllipse(QPointF(17, 5.5), 3, 3);
        p.drawEllipse(QPointF(6.5, 12), 3, 3);
        p.drawEllipse(QPointF(17, 18.5), 3, 3);
        break;
    case AppIcon::Fullscreen:
        outline(p, c, 2);
        p.drawPolyline(QPolygonF({QPointF(4, 9), QPointF(4, 4), QPointF(9, 4)}));
        p.drawPolyline(QPolygonF({QPointF(15, 4), QPointF(20, 4), QPointF(20, 9)}));
        p.drawPolyline(QPolygonF({QPointF(20, 15), QPointF(20, 20), QPointF(15, 20)}));
        p.drawPolyline(QPolygonF({QPointF(9, 20), QPointF(4, 20), QPointF(4, 15)}));
        break;
    case AppIcon::ChevronLeft:
        outline(p, c, 2.2);
        p.drawPolyline(QPolygonF({QPointF(14.5, 6.5), QPointF(9, 12), QPointF(14.5, 17.5)}));
        break;
    case AppIcon::EventBusy:
        outline(p, c);
        p.drawRoundedRect(QRectF(3.5, 5, 17, 15.5), 2, 2);
        p.drawLine(QPointF(3.5, 9.5), QPointF(20.5, 9.5));
        p.drawLine(QPointF(8, 3), QPointF(8, 6.5));
        p.drawLine(QPointF(16, 3), QPointF(16, 6.5));
        p.drawLine(QPointF(9, 12), QPointF(15, 18));
        p.drawLine(QPointF(15, 12), QPointF(9, 18));
        break;
    case AppIcon::Bolt:
        fill(p, c);
        p.drawPolygon(QPolygonF({QPointF(13.5, 2), QPointF(5, 13.5), QPointF(11, 13.5), QPointF(10, 22),
                                 QPointF(19, 10), QPointF(13, 10)}));
        break;
    case AppIcon::DonutChart: {
        // Three arcs with small gaps between them, clockwise from the top.
        QPen pen(c, 3.6, Qt::SolidLine, Qt::FlatCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const QRectF ring(4.6, 4.6, 14.8, 14.8);
        p.drawArc(ring, 78 * 16, -146 * 16);
        p.drawArc(ring, -92 * 16, -86 * 16);
        p.drawArc(ring, 166 * 16, -64 * 16);
        break;
    }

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
        break;
    case AppIcon::TabDashboardFilled:
    case AppIcon::TabRobotFilled:
    case AppIcon::TabCalendarFilled:
    case AppIcon::TabPeopleFilled:
    case AppIcon::TabReceiptFilled:
    case AppIcon::TabSparklesFilled:
    case AppIcon::TabBarChartFilled:
    case AppIcon::TabMailFilled:
    case AppIcon::TabGearFilled:
        paintTab(p, AppIcon(int(icon) - 1), true, c);
        break;
    }
}

QPixmap pixmapOf(const std::function<void(QPainter &)> &paint, int side, qreal devicePixelRatio)
{
    QPixmap pixmap(QSize(side, side) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(side / 24.0, side / 24.0);
    paint(painter);
    painter.end();
    return pixmap;
}

} // namespace

QIcon drawn(const std::function<void(QPainter &)> &paint)
{
    QIcon icon;
    for (int side : {16, 24, 48})
        icon.addPixmap(pixmapOf(paint, side, 1.0));
    return icon;
}

QIcon appIcon(AppIcon icon, const QColor &color)
{
    return drawn([icon, color](QPainter &p) { paint(p, icon, color); });
}

QPixmap appIconPixmap(AppIcon icon, const QColor &color, int side, qreal devicePixelRatio)
{
    return pixmapOf([icon, color](QPainter &p) { paint(p, icon, color); }, side, devicePixelRatio);
}

QIcon visibility(bool visible, const QColor &color)
{
    return appIcon(visible ? AppIcon::Visibility : AppIcon::VisibilityOff, color);
}

} // namespace vormeld::icons
