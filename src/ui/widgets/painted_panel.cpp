/*
 * Paints a rounded rectangle in one fill colour with an optional outline; the setters store the
 * colour and schedule a repaint.
 */
#include "ui/widgets/painted_panel.h"

#include <QPainter>

namespace vormeld {

RoundedPanel::RoundedPanel(const QColor &fill, int radius, QWidget *parent)
    : QFrame(parent), m_fill(fill), m_radius(radius)
{
    setFrameShape(QFrame::NoFrame);
}

void RoundedPanel::setFill(const QColor &fill)
{
    if (fill == m_fill)
        return;
    m_fill = fill;
    update();
}

void RoundedPanel::setOutline(const QColor &outline)
{
    m_outline = outline;
    update();
}

void RoundedPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(m_fill);
    if (m_outline.isValid())
        painter.setPen(QPen(m_outline, 1));
    else
        painter.setPen(Qt::NoPen);
    // Inset by half the pen width so the outline is not clipped: at width 100 the path runs from
    // 0.5 to 99.5 and its stroke covers 0 to 100.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
}

} // namespace vormeld
