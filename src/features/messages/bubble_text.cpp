/*
 * Measures and paints wrapped plain text through one shared layout routine, so the size hint and
 * the painted lines follow the same rules. A new width limit, font or style measures the text
 * again and stores the size that sizeHint() returns. Painting lays the text out anew, while a
 * colour change only repaints.
 */
#include "features/messages/bubble_text.h"

#include "ui/theme/style_helpers.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace vormeld {

namespace {

constexpr qreal kUnlimited = 100000;

// Lays `text` out in lines no wider than `width`, `spacing` apart, each line
// centred in its band, and hands the finished layout to `use`.
template<typename Use>
void layOut(const QString &text, const QFont &font, qreal width, qreal spacing, Use use)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal top = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, top + (spacing - line.height()) / 2));
        top += spacing;
    }
    layout.endLayout();
    use(layout);
}

} // namespace

BubbleText::BubbleText(const QString &text, qreal fontSize, qreal lineHeight, QWidget *parent)
    : QWidget(parent), m_text(text), m_fontSize(fontSize), m_lineHeight(lineHeight)
{
    setObjectName(QStringLiteral("bubbleText"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    relayout();
}

void BubbleText::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void BubbleText::setMaximumTextWidth(int width)
{
    if (width == m_maxWidth)
        return;
    m_maxWidth = width;
    relayout();
}

QSize BubbleText::sizeHint() const
{
    return m_size;
}

QFont BubbleText::textFont() const
{
    return style::unitFont(font(), m_fontSize);
}

qreal BubbleText::lineSpacing() const
{
    const QFont f = textFont();
    // Points become pixels here: 10.5 pt at 96 dpi gives 14, and a factor of 1.5 makes that 21.
    // The font's own height is the floor, so a small factor can't push lines into each other.
    const qreal em = f.pointSizeF() * logicalDpiY() / 72.0;
    return std::max(QFontMetricsF(f).height(), em * m_lineHeight);
}

void BubbleText::relayout()
{
    const qreal spacing = lineSpacing();
    layOut(m_text, textFont(), m_maxWidth > 0 ? m_maxWidth : kUnlimited, spacing, [&](const QTextLayout &layout) {
        qreal widest = 0;
        for (int i = 0; i < layout.lineCount(); ++i)
            widest = std::max(widest, layout.lineAt(i).naturalTextWidth());
        const int lines = std::max(1, layout.lineCount());
        // Rounded up, since a width short by a fraction could wrap the last word once the text is
        // painted at this size.
        m_size = QSize(int(std::ceil(widest)), int(std::ceil(lines * spacing)));
    });
    // Tells the parent layout to ask for the new hint; update() alone would repaint at the old
    // size.
    updateGeometry();
    update();
}

void BubbleText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(m_color);
    // Laid out again at the width actually given: the hint, unless a layout
    // squeezed the widget.
    layOut(m_text, textFont(), std::max(1, width()), lineSpacing(),
           [&](const QTextLayout &layout) { layout.draw(&painter, QPointF(0, 0)); });
}

void BubbleText::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        relayout();
    QWidget::changeEvent(event);
}

} // namespace vormeld
