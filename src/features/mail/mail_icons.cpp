/*
 * Turns a MailIcon and a colour into a QIcon. mailIcon first asks shared() for the same picture in
 * the application's set, and only when there is none does it hand icons::drawn a painter that
 * calls paintOnGrid. The two switches complement each other: an icon needs a case in one of them,
 * because paintOnGrid draws nothing for a value it does not list.
 */
#include "features/mail/mail_icons.h"

#include "ui/widgets/icons.h"

#include <QPainter>
#include <QPainterPath>

namespace vormeld {

namespace {

void outlined(QPainter &p, const QColor &color, qreal width = 2.0)
{
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
}

// The head is built pointing right with its tip at the origin, then moved to `tip` and turned
// clockwise: 0 points right, 180 left. Its fill is the pen's colour, so outlined must run first;
// save and restore keep the transform away from later strokes.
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

void paintOnGrid(QPainter &p, MailIcon icon, const QColor &c)
{
    switch (icon) {
    default:
        break;
    case MailIcon::Refresh:
        outlined(p, c, 2.2);
        // Qt takes arc angles in sixteenths of a degree, counter-clockwise from three o'clock. The
        // arc starts at 60 degrees and sweeps 300, which leaves a gap at the upper right; the head
        // sits near the starting end, at about (15.5, 5.9).
        p.drawArc(QRectF(5, 5, 14, 14), 60 * 16, 300 * 16);
        arrowHead(p, QPointF(16.8, 5.6), -30);
        break;
    case MailIcon::Swap:
        outlined(p, c, 2.0);
        // The line stops at 18 while the head reaches from 15.5 to 20, so the round cap does not
        // blunt the tip.
        p.drawLine(QPointF(4, 8), QPointF(18, 8));
        arrowHead(p, QPointF(20, 8), 0);
        p.drawLine(QPointF(20, 16), QPointF(6, 16));
        arrowHead(p, QPointF(4, 16), 180);
        break;
    case MailIcon::Inbox:
        outlined(p, c, 2.0);
        p.drawRoundedRect(QRectF(4, 4, 16, 16), 2, 2);
        p.drawPolyline(QPolygonF({QPointF(4, 14), QPointF(8.5, 14), QPointF(10, 16.5), QPointF(14, 16.5),
                                  QPointF(15.5, 14), QPointF(20, 14)}));
        break;
    case MailIcon::Reply:
        outlined(p, c, 2.2);
        p.drawPolyline(QPolygonF({QPointF(9, 5), QPointF(3.5, 10.5), QPointF(9, 16)}));
        {
            QPainterPath tail;
            tail.moveTo(4, 10.5);
            tail.lineTo(13, 10.5);
            tail.quadTo(20.5, 10.5, 20.5, 19);
            p.drawPath(tail);
        }
        break;
    case MailIcon::Check:
        outlined(p, c, 2.4);
        p.drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(10, 17.5), QPointF(19, 7)}));
        break;
    }
}

// The pictures the application's shared set has.
std::optional<icons::AppIcon> shared(MailIcon icon)
{
    using icons::AppIcon;
    switch (icon) {
    case MailIcon::Back: return AppIcon::ArrowBack;
    case MailIcon::Mail: return AppIcon::EnvelopeBold;
    case MailIcon::Globe: return AppIcon::Globe;
    case MailIcon::LinkOff: return AppIcon::LinkOff;
    case MailIcon::Link: return AppIcon::LinkTilted;
    case MailIcon::Edit: return AppIcon::Edit;
    case MailIcon::Send: return AppIcon::SendFilled;
    case MailIcon::Sparkle: return AppIcon::SparklePair;
    case MailIcon::Error: return AppIcon::Error;
    case MailIcon::ArrowUp: return AppIcon::ChevronUp;
    case MailIcon::ArrowDown: return AppIcon::ChevronDown;
    case MailIcon::Close: return AppIcon::Close;
    case MailIcon::Info: return AppIcon::Info;
    default: return std::nullopt;
    }
}

} // namespace

QIcon mailIcon(MailIcon icon, const QColor &color)
{
    if (const std::optional<icons::AppIcon> same = shared(icon))
        return icons::appIcon(*same, color);
    return icons::drawn([icon, color](QPainter &p) { paintOnGrid(p, icon, color); });
}

} // namespace vormeld
