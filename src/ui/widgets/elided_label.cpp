/*
 * Lays out and paints label text that is shortened to the room it has. linesAt is the one place
 * that breaks and elides; the size hints, shownText, isElided and painting all ask it, so measured
 * height and painted lines agree for the same width. Nothing is cached: each call lays the text
 * out again from the current font, text and width.
 */
#include "ui/widgets/elided_label.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace vormeld {

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // Ignored makes layouts disregard the hint's width, while the height still counts.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setMaximumLines(int lines)
{
    // At least one line is kept because linesAt compares with m_maxLines - 1, which a zero would
    // make unreachable.
    m_maxLines = std::max(1, lines);
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(m_maxLines > 1);
    setSizePolicy(policy);
    updateGeometry();
    update();
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

QSize ElidedLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    // The height depends on the width the label has now. The outer max keeps one line's height
    // even if linesAt returned none.
    const int lines = std::max<int>(1, int(linesAt(std::max(1, contentsRect().width())).size()));
    // The advance in whole pixels is rounded to the nearest; the ellipsis test
    // measures the exact advance, which a width rounded down would cut.
    const int advance = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(oneLine())));
    return {advance + m.left() + m.right(),
            lines * fontMetrics().lineSpacing() + m.top() + m.bottom()};
}

int ElidedLabel::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    const int lines = std::max<int>(1, int(linesAt(std::max(1, width - m.left() - m.right())).size()));
    return lines * fontMetrics().lineSpacing() + m.top() + m.bottom();
}

QString ElidedLabel::oneLine() const
{
    QString line = text();
    if (m_maxLines == 1)
        line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

QStringList ElidedLabel::linesAt(int width, bool *cut) const
{
    const QString whole = oneLine();
    const QFontMetrics metrics = fontMetrics();
    if (m_maxLines == 1) {
        // The comparison is with the text after its line breaks became blanks, so that replacement
        // alone does not count as a cut.
        const QString shown = metrics.elidedText(whole, Qt::ElideRight, width);
        if (cut)
            *cut = shown != whole;
        return {shown};
    }
    QString flat = whole;
    // QTextLayout breaks at the line separator character, not at a newline. Each replacement is
    // one character for one, so positions in the layout match those in flat.
    flat.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(flat, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    bool wasCut = false;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Setting the width is what breaks the line, so it must come before textLength is read and
        // before the next createLine.
        line.setLineWidth(width);
        // With two lines allowed, the first pass adds a normal line and the second, with one line
        // stored, takes all that is left. Hard breaks in that rest become blanks, even when it
        // fits.
        if (int(lines.size()) == m_maxLines - 1) {
            // The last line allowed takes the rest of the text, cut to fit.
            const QString rest = flat.mid(line.textStart()).replace(QChar::LineSeparator, QLatin1Char(' '));
            const QString shown = metrics.elidedText(rest, Qt::ElideRight, width);
            wasCut = shown != rest;
            lines << shown;
            break;
        }
        lines << flat.mid(line.textStart(), line.textLength()).replace(QChar::LineSeparator, QString()).trimmed();
    }
    layout.endLayout();
    if (cut)
        *cut = wasCut;
    return lines;
}

QString ElidedLabel::shownText() const
{
    return linesAt(contentsRect().width()).join(QLatin1Char('\n'));
}

bool ElidedLabel::isElided() const
{
    bool cut = false;
    linesAt(contentsRect().width(), &cut);
    return cut;
}

bool ElidedLabel::event(QEvent *event)
{
    // The whole text as the tooltip only while it is cut; a tooltip the
    // owner set itself wins.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        const auto *help = static_cast<QHelpEvent *>(event);
        if (isElided())
            QToolTip::showText(help->globalPos(), text(), this);
        else
            QToolTip::hideText();
        // Returning true ends the event here, so QLabel does not handle it as well. The label's
        // own toolTip() stays empty, which keeps the test above valid next time.
        return true;
    }
    return QLabel::event(event);
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    const QStringList lines = linesAt(area.width());
    const int lineHeight = fontMetrics().lineSpacing();
    const int total = int(lines.size()) * lineHeight;
    int top = area.top();
    // Without a vertical flag the block is centred. If it is taller than the area the offset turns
    // negative and it overflows evenly above and below.
    if (alignment() & Qt::AlignVCenter || !(alignment() & (Qt::AlignTop | Qt::AlignBottom)))
        top += (area.height() - total) / 2;
    else if (alignment() & Qt::AlignBottom)
        top += area.height() - total;
    const int horizontal = int(alignment() & Qt::AlignHorizontal_Mask);
    for (const QString &line : lines) {
        style()->drawItemText(&painter, QRect(area.left(), top, area.width(), lineHeight),
                              horizontal | Qt::AlignVCenter, palette(), isEnabled(), line, foregroundRole());
        top += lineHeight;
    }
}

} // namespace vormeld
