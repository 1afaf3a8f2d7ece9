/*
 * Paints the tour's icons as vector shapes on a 24-unit square centred on (12, 12). icon wraps a
 * single paint call in a callback for icons::drawn, capturing the choice and the colour by value,
 * and paint's switch runs the drawing steps for that choice. outline and fill each replace both
 * pen and brush, so a shape takes the style set last and the order of steps matters. star, person
 * and arrow set no style themselves and draw with whatever their caller chose.
 */
#include "features/onboarding/onboarding_icons.h"

#include "ui/widgets/icons.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace vormeld::tour {

namespace {

// Clearing the brush keeps open paths, such as the envelope's flap, from being filled as if they
// were closed.
void outline(QPainter &p, const QColor &color, qreal width = 1.8)
{
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
}

// Lines and arcs vanish without a pen, so an icon that mixes styles has to draw them before
// switching to this one.
void fill(QPainter &p, const QColor &color)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
}

// A four-pointed star centred on (x, y) with arms of length r.
void star(QPainter &p, qreal x, qreal y, qreal r)
{
    QPainterPath path;
    path.moveTo(x, y - r);
    // Each side uses the centre itself as control point, which bends it deeply inwards: its
    // midpoint lies only r / 4 from the centre on each axis. For the star at (10, 13) with r = 8,
    // the upper right side runs from (10, 5) through (12, 11) to (18, 13).
    path.quadTo(x, y, x + r, y);
    path.quadTo(x, y, x, y + r);
    path.quadTo(x, y, x - r, y);
    path.quadTo(x, y, x, y - r);
    p.drawPath(path);
}

// A head and shoulders with its head centred on (x, y).
void person(QPainter &p, qreal x, qreal y, qreal scale)
{
    p.drawEllipse(QPointF(x, y), 3.2 * scale, 3.2 * scale);
    QPainterPath body;
    body.moveTo(x - 6 * scale, y + 11 * scale);
    // The shoulders peak 6.5 * scale below the head's centre, clear of the head's radius of 3.2 *
    // scale. The pen width does not follow the scale, so smaller figures look relatively bolder.
    body.cubicTo(x - 6 * scale, y + 5 * scale, x + 6 * scale, y + 5 * scale, x + 6 * scale, y + 11 * scale);
    p.drawPath(body);
}

void arrow(QPainter &p, bool forward)
{
    // Mirrors the arrow about x = 12. With s = 1 the tip is at (19, 12) and the head starts at x =
    // 13; with s = -1 they are at (5, 12) and x = 11.
    const qreal s = forward ? 1 : -1;
    p.drawLine(QPointF(12 - 7 * s, 12), QPointF(12 + 7 * s, 12));
    QPainterPath head;
    head.moveTo(12 + 1 * s, 6);
    head.lineTo(12 + 7 * s, 12);
    head.lineTo(12 + 1 * s, 18);
    p.drawPath(head);
}

void paint(QPainter &p, TourIcon which, const QColor &c)
{
    // There is no default: a value without a case would paint nothing and leave an empty icon.
    switch (which) {
    case TourIcon::Sparkle:
        fill(p, c);
        star(p, 10, 13, 8);
        star(p, 18.5, 5.5, 3.5);
        star(p, 19, 18, 2.5);
        break;
    case TourIcon::Robot:
        outline(p, c);
        p.drawRoundedRect(QRectF(4, 8, 16, 12), 3, 3);
        p.drawLine(QPointF(12, 8), QPointF(12, 4.5));
        p.drawLine(QPointF(2, 13), QPointF(2, 16));
        p.drawLine(QPointF(22, 13), QPointF(22, 16));
        p.drawLine(QPointF(9.5, 16.5), QPointF(14.5, 16.5));
        // Switched only after the antenna, ears and mouth, which need the pen. The ball reaches
        // down to y = 5 and so covers the antenna's upper end at 4.5.
        fill(p, c);
        p.drawEllipse(QPointF(12, 3.5), 1.5, 1.5);
        p.drawEllipse(QPointF(9, 12.5), 1.6, 1.6);
        p.drawEllipse(QPointF(15, 12.5), 1.6, 1.6);
        break;
    case TourIcon::Calendar:
        outline(p, c);
        p.drawRoundedRect(QRectF(3.5, 5, 17, 15.5), 2, 2);
        p.drawLine(QPointF(3.5, 9.5), QPointF(20.5, 9.5));
        p.drawLine(QPointF(8, 3), QPointF(8, 6.5));
        p.drawLine(QPointF(16, 3), QPointF(16, 6.5));
        fill(p, c);
        // Six day squares, 4 units apart: left edges at 6.5, 10.5 and 14.5, tops at 12 and 16. The
        // last one ends at (16.9, 18.4), inside the frame.
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 3; ++col)
                p.drawRect(QRectF(6.5 + col * 4, 12 + row * 4, 2.4, 2.4));
        break;
    case TourIcon::Group:
        outline(p, c);
        // The second figure is smaller and higher, so it seems to stand behind; the two overlap
        // between x = 12 and 13.9.
        person(p, 8.5, 8, 0.9);
        person(p, 16.5, 7, 0.75);
        break;
    // Cases that declare a path need their own braces, since C++ forbids jumping to a later label
    // past the initialisation of a variable still in scope.
    case TourIcon::Receipt: {
        outline(p, c);
        QPainterPath paper;
        paper.moveTo(5, 3);
        paper.lineTo(19, 3);
        paper.lineTo(19, 21);
        // Cuts the torn lower edge from right to left. Each pass rises to y = 19.5 and returns to
        // 21, moving 3.5 units, so four passes cover the width of 14: the first ends at x = 15.5,
        // the last at 5.
        for (int i = 0; i < 4; ++i) {
            paper.lineTo(17.25 - i * 3.5, 19.5);
            paper.lineTo(15.5 - i * 3.5, 21);
        }
        paper.lineTo(5, 21);
        paper.closeSubpath();
        p.drawPath(paper);
        p.drawLine(QPointF(8.5, 8), QPointF(15.5, 8));
        p.drawLine(QPointF(8.5, 12), QPointF(15.5, 12));
        p.drawLine(QPointF(8.5, 16), QPointF(12.5, 16));
        break;
    }
    case TourIcon::Megaphone: {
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
    case TourIcon::Mail: {
        outline(p, c);
        p.drawRoundedRect(QRectF(3, 5.5, 18, 13), 2, 2);
        QPainterPath flap;
        // Starts half a unit inside the frame because the envelope's corners are rounded.
        flap.moveTo(3.5, 6.5);
        flap.lineTo(12, 13);
        flap.lineTo(20.5, 6.5);
        p.drawPath(flap);
        break;
    }
    case TourIcon::PersonAdd:
        outline(p, c);
        person(p, 9.5, 7.5, 1.0);
        p.drawLine(QPointF(19, 7), QPointF(19, 13));
        p.drawLine(QPointF(16, 10), QPointF(22, 10));
        break;
    case TourIcon::Gear: {
        outline(p, c);
        QPainterPath teeth;
        for (int i = 0; i < 8; ++i) {
            // Eight teeth, 45 degrees apart, each its own subpath from the ring's radius of 6.5
            // out to 9.5. The first runs from (18.5, 12) to (21.5, 12).
            const qreal a = i * std::numbers::pi / 4;
            teeth.moveTo(12 + 6.5 * std::cos(a), 12 + 6.5 * std::sin(a));
            teeth.lineTo(12 + 9.5 * std::cos(a), 12 + 9.5 * std::sin(a));
        }
        // A thicker pen for the teeth alone; its round caps carry them 1.5 units further, to a
        // radius of 11. The outline call after them restores the normal pen for the two rings.
        p.setPen(QPen(c, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(teeth);
        outline(p, c);
        p.drawEllipse(QPointF(12, 12), 6.5, 6.5);
        p.drawEllipse(QPointF(12, 12), 2.5, 2.5);
        break;
    }
    case TourIcon::Dashboard:
        outline(p, c);
        // Both columns run from y = 3.5 to 20.5, with the tall tile on top at the left and at the
        // bottom at the right.
        p.drawRoundedRect(QRectF(3.5, 3.5, 7.5, 9), 1.5, 1.5);
        p.drawRoundedRect(QRectF(13, 3.5, 7.5, 5.5), 1.5, 1.5);
        p.drawRoundedRect(QRectF(3.5, 15, 7.5, 5.5), 1.5, 1.5);
        p.drawRoundedRect(QRectF(13, 11, 7.5, 9.5), 1.5, 1.5);
        break;
    case TourIcon::Compass: {
        outline(p, c);
        p.drawEllipse(QPointF(12, 12), 9, 9);
        QPainterPath needle;
        // The needle maps onto itself under a half turn about (12, 12), so moving one point means
        // moving its opposite: (15.5, 8.5) pairs with (8.5, 15.5), and (13.2, 13.2) with (10.8,
        // 10.8).
        needle.moveTo(15.5, 8.5);
        needle.lineTo(13.2, 13.2);
        needle.lineTo(8.5, 15.5);
        needle.lineTo(10.8, 10.8);
        needle.closeSubpath();
        fill(p, c);
        p.drawPath(needle);
        break;
    }
    case TourIcon::Palette: {
        outline(p, c);
        QPainterPath board;
        board.moveTo(12, 3);
        board.cubicTo(4, 3, 2.5, 10, 3.5, 14);
        board.cubicTo(4.5, 19, 9, 21, 12, 21);
        // This curve and the next two lines form the bay at the lower right. The outline then
        // returns to its start at (12, 3), so it needs no closing call.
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
    case TourIcon::PlusCircle:
        outline(p, c);
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 7.5), QPointF(12, 16.5));
        p.drawLine(QPointF(7.5, 12), QPointF(16.5, 12));
        break;
    case TourIcon::Send: {
        outline(p, c);
        QPainterPath plane;
        plane.moveTo(3, 11);
        plane.lineTo(21, 3);
        plane.lineTo(14, 21);
        plane.lineTo(11, 13);
        plane.closeSubpath();
        p.drawPath(plane);
        // The fold, from the notch in the tail to the nose.
        p.drawLine(QPointF(11, 13), QPointF(21, 3));
        break;
    }
    case TourIcon::Link:
        outline(p, c, 2);
        // The two links are laid out flat around the origin, then moved to the centre and turned
        // so that they rise to the right. They overlap by one unit, from -0.5 to 0.5. Without the
        // restore, the shift and turn would stay on the painter after this icon.
        p.save();
        p.translate(12, 12);
        p.rotate(-45);
        p.drawRoundedRect(QRectF(-9.5, -3.5, 10, 7), 3.5, 3.5);
        p.drawRoundedRect(QRectF(-0.5, -3.5, 10, 7), 3.5, 3.5);
        p.restore();
        break;
    case TourIcon::Bell: {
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
        // The clapper: the lower half of a small ellipse, hanging from y = 19.25 to 21, below the
        // rim at 17.
        p.drawArc(QRectF(10, 17.5, 4, 3.5), 180 * 16, 180 * 16);
        break;
    }
    case TourIcon::History:
        outline(p, c);
        // The negative span runs clockwise: from 200 degrees over 310 to 250, leaving a gap of 50
        // degrees at the lower left. The arc starts near (3.5, 15.1), which is where the two
        // strokes of the arrow head below meet.
        p.drawArc(QRectF(3, 3, 18, 18), 200 * 16, -310 * 16);
        p.drawLine(QPointF(12, 7.5), QPointF(12, 12));
        p.drawLine(QPointF(12, 12), QPointF(15, 14));
        p.drawLine(QPointF(3.6, 15.2), QPointF(3.3, 11.5));
        p.drawLine(QPointF(3.6, 15.2), QPointF(6.6, 13.6));
        break;
    case TourIcon::Search:
        outline(p, c, 2);
        p.drawEllipse(QPointF(10, 10), 6, 6);
        // Starts about 6.4 units from the lens's centre, just past its radius of 6, so the thick
        // strokes join without the handle entering the glass.
        p.drawLine(QPointF(14.5, 14.5), QPointF(20.5, 20.5));
        break;
    case TourIcon::Document: {
        outline(p, c);
        QPainterPath page;
        page.moveTo(6, 3);
        page.lineTo(14, 3);
        page.lineTo(19, 8);
        page.lineTo(19, 21);
        page.lineTo(6, 21);
        page.closeSubpath();
        p.drawPath(page);
        // The turned-down corner; its ends meet the slanted edge between (14, 3) and (19, 8).
        p.drawPolyline(QPolygonF({QPointF(14, 3), QPointF(14, 8), QPointF(19, 8)}));
        p.drawLine(QPointF(9, 13), QPointF(16, 13));
        p.drawLine(QPointF(9, 17), QPointF(16, 17));
        break;
    }
    case TourIcon::Shield: {
        outline(p, c);
        QPainterPath shield;
        shield.moveTo(12, 2.5);
        shield.lineTo(19.5, 5.5);
        shield.cubicTo(19.5, 13, 17, 18.5, 12, 21.5);
        // Mirrors the curve above about x = 12, so both have to change together.
        shield.cubicTo(7, 18.5, 4.5, 13, 4.5, 5.5);
        shield.closeSubpath();
        p.drawPath(shield);
        p.drawPolyline(QPolygonF({QPointF(8.5, 12), QPointF(11, 14.5), QPointF(15.5, 9.5)}));
        break;
    }
    case TourIcon::Briefcase:
        outline(p, c);
        p.drawRoundedRect(QRectF(3, 7.5, 18, 12.5), 2, 2);
        // The handle's lower edge lies on the case's top edge at y = 7.5.
        p.drawRoundedRect(QRectF(8.5, 4, 7, 3.5), 1, 1);
        p.drawLine(QPointF(3, 13), QPointF(21, 13));
        break;
    case TourIcon::ArrowBack:
    case TourIcon::ArrowForward:
        outline(p, c, 2);
        arrow(p, which == TourIcon::ArrowForward);
        break;
    case TourIcon::Rocket: {
        outline(p, c);
        QPainterPath body;
        body.moveTo(12, 2.5);
        body.cubicTo(16.5, 6, 16.5, 12, 15, 16);
        body.lineTo(9, 16);
        body.cubicTo(7.5, 12, 7.5, 6, 12, 2.5);
        p.drawPath(body);
        p.drawEllipse(QPointF(12, 9), 1.8, 1.8);
        // The fins mirror each other about x = 12: 8.6 pairs with 15.4, and 5.5 with 18.5.
        // drawPolyline leaves them open on the hull's side.
        p.drawPolyline(QPolygonF({QPointF(8.6, 12), QPointF(5.5, 15), QPointF(5.5, 18), QPointF(9, 16)}));
        p.drawPolyline(QPolygonF({QPointF(15.4, 12), QPointF(18.5, 15), QPointF(18.5, 18), QPointF(15, 16)}));
        p.drawLine(QPointF(12, 18), QPointF(12, 21.5));
        break;
    }
    }
}

} // namespace

QIcon icon(TourIcon which, const QColor &color)
{
    return icons::drawn([which, color](QPainter &p) { paint(p, which, color); });
}

} // namespace vormeld::tour
