/*
 * Builds small text and box widgets whose look is set in code, and forwards messages to the
 * message bar. The painted classes keep their colours as members; a setter stores new ones and
 * calls update(), so the next paint event draws them. Both paint a rounded rectangle over their
 * whole area, and PaintedBox also moves its contents inward when it has a border.
 */
#include "features/settings/card_widgets.h"

#include "data/core_providers.h"
#include "ui/theme/style_helpers.h"

#include <QPainter>

namespace vormeld::settings {

QLabel *styledLabel(const QString &text, TextStyle style, const QString &name)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    setTextStyle(label, style);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

QLabel *colouredLabel(const QString &text, TextStyle style, const QColor &colour, const QString &name)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    style::setTypeStyle(label, style, colour);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

void showBar(QWidget *anchor, ProviderContainer &container, const QString &text, MessageKind kind,
             std::chrono::milliseconds duration, QColor background)
{
    MessageBarOptions options;
    options.kind = kind;
    options.duration = duration;
    options.background = background;
    MessageBar::show(anchor, text, options, *container.read(clockProvider));
}

PillLabel::PillLabel(const QColor &fill, qreal radius, QWidget *parent)
    : QLabel(parent), m_fill(fill), m_radius(radius)
{
}

void PillLabel::setFill(const QColor &fill)
{
    m_fill = fill;
    update();
}

void PillLabel::paintEvent(QPaintEvent *event)
{
    {
        // The inner block ends this painter before QLabel::paintEvent opens its own, since Qt
        // allows one active painter on a widget at a time.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_fill);
        p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    }
    QLabel::paintEvent(event);
}

PaintedBox::PaintedBox(const QColor &fill, const QColor &edge, qreal radius, QWidget *parent)
    : QFrame(parent), m_radius(radius)
{
    setColours(fill, edge);
}

void PaintedBox::setColours(const QColor &fill, const QColor &edge)
{
    m_fill = fill;
    m_edge = edge;
    const int inset = edge.isValid() ? 1 : 0;
    // Replaces margins set earlier, so a caller's own padding has to be applied after this call.
    setContentsMargins(inset, inset, inset, inset);
    update();
}

void PaintedBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(m_edge.isValid() ? QPen(m_edge, 1) : QPen(Qt::NoPen));
    p.setBrush(m_fill.isValid() ? QBrush(m_fill) : QBrush(Qt::NoBrush));
    // A 1-pixel pen is centred on its path: moved in by 0.5, the left line covers x from 0 to 1
    // instead of being cut in half at the widget's edge.
    const qreal half = m_edge.isValid() ? 0.5 : 0;
    p.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), m_radius, m_radius);
}

} // namespace vormeld::settings
