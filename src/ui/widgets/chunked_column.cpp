#include "ui/widgets/chunked_column.h"

#include <QVBoxLayout>

namespace vormeld {

namespace {

// About the square root of a long list: a change then moves about as many
// widgets inside its box as there are boxes below it.
constexpr qsizetype kBoxSize = 100;

} // namespace

ChunkedColumn::ChunkedColumn(int spacing, QWidget *parent)
    : QWidget(parent), m_spacing(spacing), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(spacing);
}

std::pair<qsizetype, qsizetype> ChunkedColumn::locate(qsizetype index) const
{
    Q_ASSERT(index >= 0 && index <= m_count);
    qsizetype start = 0;
    for (qsizetype b = 0; b < m_boxes.size(); ++b) {
        const qsizetype size = m_boxes.at(b).items.size();
        if (index < start + size)
            return {b, index - start};
        start += size;
    }
    return {m_boxes.size() - 1, m_boxes.isEmpty() ? 0 : m_boxes.last().items.size()};
}

ChunkedColumn::Box &ChunkedColumn::addBox(qsizetype at)
{
    auto *widget = new QWidget(this);
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(m_spacing);
    m_layout->insertWidget(int(at), widget);
    widget->show();
    m_boxes.insert(at, Box{widget, layout, {}});
    return m_boxes[at];
}

QWidget *ChunkedColumn::widgetAt(qsizetype index) const
{
    const auto [box, offset] = locate(index);
    return m_boxes.at(box).items.at(offset);
}

void ChunkedColumn::insertWidget(qsizetype index, QWidget *widget)
{
    // A widget added at the end starts a new box once the last one is full, so
    // a long list put up whole is never split.
    if (m_boxes.isEmpty() || (index == m_count && m_boxes.last().items.size() >= kBoxSize))
        addBox(m_boxes.size());
    const auto [b, offset] = locate(index);
    Box &box = m_boxes[b];
    box.layout->insertWidget(int(offset), widget);
    box.items.insert(offset, widget);
    widget->show();
    ++m_count;
    resized(box);
    if (box.items.size() < 2 * kBoxSize)
        return;
    // A full box gives its second half to a new one below it.
    const QList<QWidget *> moving = box.items.sliced(kBoxSize);
    box.items.resize(kBoxSize);
    Box &next = addBox(b + 1);
    for (QWidget *item : moving) {
        next.layout->addWidget(item);
        item->show();
    }
    next.items = moving;
    resized(m_boxes[b]);
    resized(next);
}

void ChunkedColumn::resized(Box &box)
{
    // The layouts above a box learn of its new height now rather than one
    // posted layout request per level later, so the list is laid out at once.
    box.widget->updateGeometry();
    updateGeometry();
}

QWidget *ChunkedColumn::takeAt(qsizetype index)
{
    const auto [b, offset] = locate(index);
    Box &box = m_boxes[b];
    QWidget *widget = box.items.takeAt(offset);
    box.layout->removeWidget(widget);
    // Out of the box, which may go before the widget does (hidden by this).
    widget->setParent(this);
    --m_count;
    if (box.items.isEmpty()) {
        delete box.widget;
        m_boxes.removeAt(b);
        updateGeometry();
    } else {
        resized(box);
    }
    return widget;
}

void ChunkedColumn::forEachWidgetIn(const QRect &area, const std::function<void(QWidget *)> &visit) const
{
    for (const Box &box : m_boxes) {
        const QRect boxRect = box.widget->geometry();
        if (boxRect.top() > area.bottom())
            break;
        if (!boxRect.intersects(area))
            continue;
        for (QWidget *item : box.items)
            if (item->geometry().translated(boxRect.topLeft()).intersects(area))
                visit(item);
    }
}

void ChunkedColumn::clear()
{
    for (const Box &box : std::as_const(m_boxes))
        delete box.widget;
    m_boxes.clear();
    m_count = 0;
    updateGeometry();
}

} // namespace vormeld
