/*
 * Draws the customer screens' pictures in code, so that each can be made in the colour a caller
 * asks for. customerIcon() hands icons::drawn() a callback, and the callback runs paintOnGrid(),
 * which picks the shapes by a switch. The shapes rest on two painter states, stroked without a
 * brush or filled without a pen, which last until the next helper call, so each case sets its own
 * before drawing. Cases that change the opacity or the composition mode put it back before they
 * end.
 */
#include "features/customers/customer_icons.h"

#include "ui/widgets/icons.h"

#include <QPainter>
#include <QPainterPath>

namespace vormeld {

namespace {

// Round caps and joins let lines that share an end point meet without a notch. They also lengthen
// a line by half its width: a 2.2 wide line that ends at x = 20 reaches 21.1.
QPen stroke(const QColor &color, qreal width = 2.0)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Clears the brush as well, since one left by an earlier filled() would fill the closed shapes
// drawn next.
void outlined(QPainter &p, const QColor &color, qreal width = 2.0)
{
    p.setPen(stroke(color, width));
    p.setBrush(Qt::NoBrush);
}

// Drops the pen so that a shape covers just its given geometry; a 2.0 wide pen would add 1.0 on
// every side.
void filled(QPainter &p, const QColor &color)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
}

// A head and shoulders, filled.
void person(QPainter &p, const QColor &color, qreal cx, qreal scale = 1.0)
{
    filled(p, color);
    // Only the head's radius and the body's half width follow the scale; the heights are fixed. At
    // scale 1 the head reaches from y = 4.2 to 11.8, which leaves a gap of 1.7 above the shoulders
    // at 13.5.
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

// Expects a painter scaled to the icon grid, at full opacity and in SourceOver mode, as no case
// sets these at its start. The resets at the end of a case go back to these fixed values, not to
// what was found on entry.
void paintOnGrid(QPainter &p, CustomerIcon icon, const QColor &c)
{
    // There is no default branch: an enumerator added without a case of its own would give an
    // empty picture.
    switch (icon) {
    case CustomerIcon::Search:
        outlined(p, c, 2.2);
        p.drawEllipse(QPointF(10, 10), 6, 6);
        p.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
        break;
    case CustomerIcon::Close:
        outlined(p, c, 2.2);
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    case CustomerIcon::People:
        person(p, c, 9);
        // The second figure is fainter, so it seems to stand behind the first. Its body starts at
        // x = 15.5, half a unit inside the first one's right edge at 16.
        p.setOpacity(0.7);
        filled(p, c);
        p.drawEllipse(QPointF(17, 9), 3, 3);
        p.drawRoundedRect(QRectF(15.5, 14, 6.5, 6), 3, 3);
        p.setOpacity(1.0);
        break;
    case CustomerIcon::PersonAdd:
        person(p, c, 9.5);
        // person() leaves the painter without a pen; unless one is set again here, the lines of
        // the plus would not show.
        outlined(p, c, 2.2);
        p.drawLine(QPointF(19.5, 7), QPointF(19.5, 13));
        p.drawLine(QPointF(16.5, 10), QPointF(22.5, 10));
        break;
    case CustomerIcon::Person:
        person(p, c, 12);
        break;
    case CustomerIcon::Business: {
        filled(p, c);
        p.drawRect(QRectF(3, 4, 10, 17));
        p.drawRect(QRectF(13, 9, 8, 12));
        // Windows cut out of the towers.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        // Clear mode makes the covered pixels transparent whatever the brush's colour, but a brush
        // must be set for the rectangles to cover anything. The windows lie at x = 5 and 9 and at
        // y = 6.5, 10, 13.5 and 17, which leaves 2 units free on either side of the tower from 3
        // to 13.
        for (int row = 0; row < 4; ++row) {
            for (int col = 0; col < 2; ++col)
                p.drawRect(QRectF(5 + col * 4, 6.5 + row * 3.5, 2, 2));
        }
        for (int row = 0; row < 3; ++row)
            p.drawRect(QRectF(16, 11.5 + row * 3, 2, 1.8));
        // Clear would otherwise stay on and erase with whatever the same painter draws next.
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
    }
    case CustomerIcon::Edit: {
        filled(p, c);
        QPainterPath pen;
        pen.moveTo(4, 20);
        pen.lineTo(4.8, 16);
        pen.lineTo(15.5, 5.3);
        pen.lineTo(18.7, 8.5);
        pen.lineTo(8, 19.2);
        pen.closeSubpath();
        p.drawPath(pen);
        p.drawRoundedRect(QRectF(16.2, 3, 4.6, 4.6), 1, 1);
        break;
    }
    case CustomerIcon::Info:
        outlined(p, c);
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.setPen(stroke(c, 2.4));
        p.drawLine(QPointF(12, 11), QPointF(12, 16.5));
        // With a round cap, a point comes out as a dot as wide as the pen, here 2.4.
        p.drawPoint(QPointF(12, 7.5));
        break;
    case CustomerIcon::Mail:
        outlined(p, c);
        p.drawRoundedRect(QRectF(3, 5.5, 18, 13), 2, 2);
        p.drawPolyline(QPolygonF({QPointF(3.5, 7), QPointF(12, 13), QPointF(20.5, 7)}));
        break;
    case CustomerIcon::Phone: {
        filled(p, c);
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
    case CustomerIcon::Globe:
        outlined(p, c, 1.8);
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawEllipse(QPointF(12, 12), 4, 9);
        p.drawLine(QPointF(3, 12), QPointF(21, 12));
        // At 4.5 above the centre the circle of radius 9 is about 7.8 wide to each side, so a line
        // that ends 7.5 from the middle meets the rim without sticking out.
        p.drawLine(QPointF(4.5, 7.5), QPointF(19.5, 7.5));
        p.drawLine(QPointF(4.5, 16.5), QPointF(19.5, 16.5));
        break;
    case CustomerIcon::LocationPin: {
        filled(p, c);
        QPainterPath pin;
        pin.moveTo(12, 22);
        pin.cubicTo(7, 16, 5, 12.5, 5, 9.5);
        pin.cubicTo(5, 5.5, 8.1, 2.5, 12, 2.5);
        pin.cubicTo(15.9, 2.5, 19, 5.5, 19, 9.5);
        pin.cubicTo(19, 12.5, 17, 16, 12, 22);
        pin.closeSubpath();
        QPainterPath hole;
        hole.addEllipse(QPointF(12, 9.5), 2.6, 2.6);
        // The hole is taken out of the path itself, so this case needs no Clear mode and the
        // background shows through.
        p.drawPath(pin.subtracted(hole));
        break;
    }
    case CustomerIcon::Cake:
        filled(p, c);
        p.drawRoundedRect(QRectF(4, 12, 16, 9), 2, 2);
        p.drawRect(QRectF(11, 7.5, 2, 4.5));
        p.drawEllipse(QPointF(12, 5), 1.6, 2.2);
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        // The pen must be set for the wave to be cut, but its colour has no effect in Clear mode.
        // The wave runs from x = 4 to 20, the full width of the cake.
        outlined(p, Qt::black, 1.4);
        p.drawPolyline(QPolygonF({QPointF(4, 16), QPointF(7, 14.5), QPointF(10, 16), QPointF(13, 14.5),
                                  QPointF(16, 16), QPointF(20, 14.5)}));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
    case CustomerIcon::Label: {
        filled(p, c);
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
    case CustomerIcon::Target:
        outlined(p, c, 1.8);
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawEllipse(QPointF(12, 12), 5.5, 5.5);
        filled(p, c);
        p.drawEllipse(QPointF(12, 12), 2.2, 2.2);
        break;
    case CustomerIcon::Notes:
        outlined(p, c);
        p.drawRoundedRect(QRectF(4.5, 3, 15, 18), 2, 2);
        p.drawLine(QPointF(8, 8.5), QPointF(16, 8.5));
        p.drawLine(QPointF(8, 12.5), QPointF(16, 12.5));
        p.drawLine(QPointF(8, 16.5), QPointF(13, 16.5));
        break;
    case CustomerIcon::ArrowDown:
        outlined(p, c, 2.2);
        p.drawPolyline(QPolygonF({QPointF(6.5, 9.5), QPointF(12, 15), QPointF(17.5, 9.5)}));
        break;
    case CustomerIcon::ArrowUp:
        outlined(p, c, 2.2);
        p.drawPolyline(QPolygonF({QPointF(6.5, 14.5), QPointF(12, 9), QPointF(17.5, 14.5)}));
        break;
    case CustomerIcon::OpenInNew:
        outlined(p, c);
        // The frame stays open between (11, 4.5) and (19.5, 13), so that the arrow can pass
        // through the upper right corner.
        p.drawPolyline(QPolygonF({QPointF(11, 4.5), QPointF(4.5, 4.5), QPointF(4.5, 19.5), QPointF(19.5, 19.5),
                                  QPointF(19.5, 13)}));
        p.drawLine(QPointF(11, 13), QPointF(19.5, 4.5));
        p.drawPolyline(QPolygonF({QPointF(14, 4.5), QPointF(19.5, 4.5), QPointF(19.5, 10)}));
        break;
    case CustomerIcon::Back:
        outlined(p, c, 2.2);
        p.drawLine(QPointF(19, 12), QPointF(5.5, 12));
        p.drawPolyline(QPolygonF({QPointF(11.5, 6), QPointF(5.5, 12), QPointF(11.5, 18)}));
        break;
    case CustomerIcon::ChevronRight:
        outlined(p, c, 2.2);
        p.drawPolyline(QPolygonF({QPointF(9.5, 6.5), QPointF(15, 12), QPointF(9.5, 17.5)}));
        break;
    case CustomerIcon::ChatBubble: {
        filled(p, c);
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(3, 3.5, 18, 13.5), 3, 3);
        QPainterPath tail;
        tail.moveTo(6, 16);
        tail.lineTo(6, 21);
        tail.lineTo(11.5, 16);
        tail.closeSubpath();
        // The tail starts at y = 16, one unit above the bubble's lower edge at 17. united() merges
        // the two outlines; if both were added to one path, the default odd-even fill would leave
        // the overlap empty.
        p.drawPath(bubble.united(tail));
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(QPointF(8 + 4 * i, 10.25), 1.3, 1.3);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
    }
    case CustomerIcon::Receipt: {
        filled(p, c);
        QPainterPath paper;
        paper.moveTo(5, 2.5);
        paper.lineTo(19, 2.5);
        paper.lineTo(19, 21.5);
        // Each pass draws one tooth of the lower edge and moves 3.5 to the left. The teeth end at
        // x = 15.5, 12, 8.5 and 5, so the last one lands on the left edge; count times width must
        // stay 14, the width of the paper.
        for (int i = 0; i < 4; ++i) {
            paper.lineTo(17.25 - 3.5 * i, 19.75);
            paper.lineTo(15.5 - 3.5 * i, 21.5);
        }
        paper.lineTo(5, 21.5);
        paper.closeSubpath();
        p.drawPath(paper);
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        outlined(p, Qt::black, 1.6);
        p.drawLine(QPointF(8, 7.5), QPointF(16, 7.5));
        p.drawLine(QPointF(8, 11.5), QPointF(16, 11.5));
        p.drawLine(QPointF(8, 15.5), QPointF(13, 15.5));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
    }
    case CustomerIcon::CalendarMonth:
    case CustomerIcon::Event: {
        outlined(p, c);
        p.drawRoundedRect(QRectF(3.5, 5, 17, 15.5), 2, 2);
        p.drawLine(QPointF(8, 3), QPointF(8, 7));
        p.drawLine(QPointF(16, 3), QPointF(16, 7));
        filled(p, c);
        p.drawRect(QRectF(3.5, 5, 17, 4));
        if (icon == CustomerIcon::Event) {
            p.drawRoundedRect(QRectF(13, 13.5, 4, 4), 0.8, 0.8);
        } else {
            for (int row = 0; row < 2; ++row) {
                for (int col = 0; col < 3; ++col)
                    p.drawRect(QRectF(6.5 + col * 4.25, 11.5 + row * 4, 2.5, 2.5));
            }
        }
        break;
    }
    case CustomerIcon::Sparkle: {
        filled(p, c);
        // The control point of all four curves is the centre, which pulls the sides inwards. With
        // r = 8 around (10, 13), the side from the top tip to the right tip passes through (12,
        // 11), just 2 units off either axis.
        const auto star = [&p](QPointF centre, qreal r) {
            QPainterPath s;
            s.moveTo(centre.x(), centre.y() - r);
            s.quadTo(centre.x(), centre.y(), centre.x() + r, centre.y());
            s.quadTo(centre.x(), centre.y(), centre.x(), centre.y() + r);
            s.quadTo(centre.x(), centre.y(), centre.x() - r, centre.y());
            s.quadTo(centre.x(), centre.y(), centre.x(), centre.y() - r);
            p.drawPath(s);
        };
        star(QPointF(10, 13), 8);
        star(QPointF(18.5, 5.5), 3.5);
        break;
    }
    case CustomerIcon::Group:
        person(p, c, 12);
        p.setOpacity(0.7);
        filled(p, c);
        p.drawEllipse(QPointF(5, 10), 2.5, 2.5);
        p.drawEllipse(QPointF(19, 10), 2.5, 2.5);
        p.drawRoundedRect(QRectF(1, 14.5, 4.5, 5.5), 2, 2);
        p.drawRoundedRect(QRectF(18.5, 14.5, 4.5, 5.5), 2, 2);
        p.setOpacity(1.0);
        break;
    case CustomerIcon::MailUnread:
        filled(p, c);
        p.drawRoundedRect(QRectF(2.5, 6, 16, 12.5), 2, 2);
        p.drawEllipse(QPointF(19, 5.5), 3.2, 3.2);
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        outlined(p, Qt::black, 1.6);
        p.drawPolyline(QPolygonF({QPointF(3.5, 7.5), QPointF(10.5, 12.5), QPointF(17.5, 7.5)}));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
    case CustomerIcon::Camera:
        filled(p, c);
        p.drawRoundedRect(QRectF(2.5, 6.5, 19, 14), 2.5, 2.5);
        p.drawRoundedRect(QRectF(8, 4, 8, 4), 1, 1);
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        // Clears a disc of radius 4.3; the disc of 2.6 painted after the mode is reset leaves a
        // transparent ring 1.7 wide around the lens.
        p.drawEllipse(QPointF(12, 13.5), 4.3, 4.3);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.drawEllipse(QPointF(12, 13.5), 2.6, 2.6);
        break;
    case CustomerIcon::Facebook: {
        filled(p, c);
        p.drawEllipse(QPointF(12, 12), 10, 10);
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        QPainterPath f;
        // The stem runs down to y = 22.5, past the disc's lowest point at 22, so the cut letter is
        // open at the rim.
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
        p.drawPath(f);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
    }
    case CustomerIcon::Clock:
        outlined(p, c);
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawPolyline(QPolygonF({QPointF(12, 7), QPointF(12, 12), QPointF(15.5, 14)}));
        break;
    case CustomerIcon::Delete:
    case CustomerIcon::DeleteForever: {
        filled(p, c);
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
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        outlined(p, Qt::black, 1.6);
        if (icon == CustomerIcon::DeleteForever) {
            p.drawLine(QPointF(9.5, 12), QPointF(14.5, 17.5));
            p.drawLine(QPointF(14.5, 12), QPointF(9.5, 17.5));
        } else {
            p.drawLine(QPointF(10, 11.5), QPointF(10, 18.5));
            p.drawLine(QPointF(14, 11.5), QPointF(14, 18.5));
        }
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
    }
    case CustomerIcon::LinkOff:
        outlined(p, c);
        // drawArc() takes sixteenths of a degree, counter-clockwise from three o'clock. A start at
        // 90 and a sweep of 180 degrees give the left half, from (7, 7.5) to (7, 16.5), where the
        // two straight lines take over. The second arc starts at -90 and gives the right half.
        p.drawArc(QRectF(2.5, 7.5, 9, 9), 90 * 16, 180 * 16);
        p.drawLine(QPointF(7, 7.5), QPointF(9.5, 7.5));
        p.drawLine(QPointF(7, 16.5), QPointF(9.5, 16.5));
        p.drawArc(QRectF(12.5, 7.5, 9, 9), -90 * 16, 180 * 16);
        p.drawLine(QPointF(14.5, 7.5), QPointF(17, 7.5));
        p.drawLine(QPointF(14.5, 16.5), QPointF(17, 16.5));
        p.drawLine(QPointF(4, 3.5), QPointF(20, 20.5));
        break;
    case CustomerIcon::Warning: {
        filled(p, c);
        QPainterPath triangle;
        triangle.moveTo(12, 2.5);
        triangle.lineTo(22.5, 20.5);
        triangle.lineTo(1.5, 20.5);
        triangle.closeSubpath();
        p.drawPath(triangle);
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.drawRect(QRectF(11, 9, 2, 6));
        p.drawRect(QRectF(11, 16.5, 2, 2));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
    }
    }
}

} // namespace

// The callback holds copies of the icon and the colour, so it stays valid if it runs after this
// call has returned.
QIcon customerIcon(CustomerIcon icon, const QColor &color)
{
    return icons::drawn([icon, color](QPainter &p) { paintOnGrid(p, icon, color); });
}

} // namespace vormeld
