/*
 * Paints the rounded boxes and builds the labels of the analytics page. Card leaves its painting
 * to paintCard(), which any other widget can call for the same look, while Tinted paints a flat
 * fill itself. sectionHeader() and elidedTextLabel() return widgets without a parent, so the
 * caller must give them an owner.
 */
#include "features/analytics/analytics_cards.h"

#include "ui/theme/adaptive.h"
#include "ui/theme/style_helpers.h"
#include "ui/widgets/elided_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace vormeld::analytics {

Card::Card(int radius, std::optional<QColor> border, QWidget *parent)
    : QFrame(parent), m_radius(radius), m_border(std::move(border))
{
    // Room for the shadow below.
    setContentsMargins(0, 0, 0, 4);
}

QRectF paintCard(QPainter &painter, const QWidget *widget, int radius, const std::optional<QColor> &border)
{
    painter.setRenderHint(QPainter::Antialiasing);
    // For a 100 x 50 widget the box spans (1, 0.5) to (99, 46). The wider shadow, 3 lower and 1
    // taller, then ends exactly at 50, so a larger offset would be cut off.
    const QRectF box = QRectF(widget->rect()).adjusted(1, 0.5, -1, -4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 10));
    painter.drawRoundedRect(box.translated(0, 3).adjusted(-0.5, 0, 0.5, 1), radius, radius);
    painter.setBrush(QColor(0, 0, 0, 8));
    painter.drawRoundedRect(box.translated(0, 1.5), radius, radius);
    painter.setBrush(VormeldAdaptive(widget).cardBg());
    // Set after both shadows, which must stay without an outline.
    if (border)
        painter.setPen(QPen(*border, 1));
    painter.drawRoundedRect(box, radius, radius);
    painter.setPen(Qt::NoPen);
    return box;
}

void Card::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintCard(painter, this, m_radius, m_border);
}

Tinted::Tinted(const QColor &fill, std::optional<QColor> border, int radius, QWidget *parent)
    : QFrame(parent), m_fill(fill), m_border(std::move(border)), m_radius(radius)
{
}

void Tinted::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(m_border ? QPen(*m_border, 1) : QPen(Qt::NoPen));
    painter.setBrush(m_fill);
    // Qt limits a radius for each axis alone, which would make a wide box an ellipse. Half the
    // shorter side gives a pill: 60 x 20 with radius 99 gets 10.
    const double radius = std::min<double>(m_radius, std::min(width(), height()) / 2.0);
    // The half-pixel inset keeps a border 1 wide, centred on the edge, inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

QLabel *textLabel(const QString &text, qreal units, const QColor &color, int weight)
{
    QLabel *label = style::plainLabel(text, units, weight);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(style::css(color)));
    return label;
}

ElidedLabel *elidedTextLabel(const QString &text, qreal units, const QColor &color, int weight, int lines)
{
    auto *label = new ElidedLabel(text);
    label->setFont(style::unitFont(units, weight));
    label->setMaximumLines(lines);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(style::css(color)));
    return label;
}

QWidget *sectionHeader(icons::AppIcon icon, const QString &title, const QColor &color)
{
    auto *header = new QWidget;
    auto *layout = new QHBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(iconLabel(icon, color, 18));
    // The stretch gives the title the spare width, so the icon stays beside it.
    layout->addWidget(textLabel(title, 15, color, QFont::Bold), 1);
    return header;
}

} // namespace vormeld::analytics
