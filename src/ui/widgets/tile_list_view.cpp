/*
 * Keeps one measured height per model row in m_heights and derives the whole view from it: scroll
 * range, tile rectangles, hit tests, selection and painting. Inserted, removed, moved and changed
 * rows edit those heights first and then call afterLayoutChange, which refreshes the scroll range
 * and repaints the tiles that shifted. A reset, a layout change or a new model clears m_laidOut
 * instead, and the next doItemsLayout measures every row again. Heights count from the top of the
 * first tile, so a viewport y becomes a position among them by adding verticalOffset() and
 * subtracting tilesTop().
 */
#include "ui/widgets/tile_list_view.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace vormeld {

TileListView::TileListView(QWidget *parent) : QAbstractItemView(parent)
{
    // This stops selection by mouse and keys only; the current index still moves, and paintEvent
    // still marks rows selected through the selection model.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // Without tracking, mouseMoveEvent would run only while a button is held, and the hover mark
    // would not follow the cursor.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    viewport()->setAttribute(Qt::WA_Hover);
}

void TileListView::setModel(QAbstractItemModel *model)
{
    // Left connected, the previous model would go on editing the heights of the new one.
    for (const QMetaObject::Connection &connection : std::as_const(m_modelConnections))
        disconnect(connection);
    m_modelConnections.clear();
    // Cleared before the base class takes the model, so that no layout it asks for trusts the old
    // heights.
    m_laidOut = false;
    QAbstractItemView::setModel(model);
    if (!model)
        return;
    // Inserts and data changes come through the view's own handlers; these have
    // none that is told the rows.
    m_modelConnections = {
        connect(model, &QAbstractItemModel::rowsRemoved, this, &TileListView::rowsRemoved),
        connect(model, &QAbstractItemModel::rowsMoved, this, &TileListView::rowsMoved),
        connect(model, &QAbstractItemModel::layoutChanged, this, [this] { m_laidOut = false; }),
    };
}

// Only positions change here; the measured heights are kept.
void TileListView::setContentMargins(const QMargins &margins, int headerGap)
{
    m_margins = margins;
    m_headerGap = headerGap;
    updateGeometries();
    viewport()->update();
}

void TileListView::setHeader(QWidget *header)
{
    // Setting the same header again must stop here, or the delete below would destroy the widget
    // being installed.
    if (m_header == header)
        return;
    delete m_header;
    m_header = header;
    if (header) {
        header->setParent(viewport());
        // A child added to a parent that is already visible stays hidden until it is shown.
        header->show();
    }
    updateGeometries();
    viewport()->update();
}

// The gap counts only when there is a header: a top margin of 16, a header of 40 and a gap of 8
// give 64, and without the header 16.
int TileListView::tilesTop() const
{
    return m_margins.top() + (m_header ? m_header->sizeHint().height() + m_headerGap : 0);
}

void TileListView::placeHeader()
{
    if (!m_header)
        return;
    const int width = viewport()->width() - m_margins.left() - m_margins.right();
    // The header is a real widget in the viewport, so it scrolls by being moved: with a top margin
    // of 16 and a scroll value of 50 its top stands at -34.
    m_header->setGeometry(m_margins.left(), m_margins.top() - verticalOffset(), std::max(0, width),
                          m_header->sizeHint().height());
}

// Asks the delegate with the same kind of option as relayout, so a row measured alone gets its
// height in the same way as in a full layout.
int TileListView::measure(int row) const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    return itemDelegate()->sizeHint(option, model()->index(row, 0, rootIndex())).height();
}

void TileListView::relayout()
{
    m_heights.clear();
    // The font is remembered because doItemsLayout compares it to find out whether the heights are
    // out of date.
    m_layoutFont = font();
    m_laidOut = model() != nullptr;
    if (!model())
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int rows = model()->rowCount(rootIndex());
    for (int row = 0; row < rows; ++row)
        m_heights.append(itemDelegate()->sizeHint(option, model()->index(row, 0, rootIndex())).height());
}

void TileListView::doItemsLayout()
{
    // Also asked for after every move: only a new font or a new model measures
    // anew and repaints every tile; a move repainted its own tiles already.
    if (!m_laidOut || m_layoutFont != font() || (model() && m_heights.count() != model()->rowCount(rootIndex()))) {
        relayout();
        QAbstractItemView::doItemsLayout();
        return;
    }
    updateGeometries();
}

void TileListView::reset()
{
    m_laidOut = false;
    QAbstractItemView::reset();
}

// Expects m_heights to hold the new heights already. With toRow at -1 the repaint runs to the
// bottom of the viewport; otherwise it ends just above the row after toRow.
void TileListView::afterLayoutChange(int fromRow, int toRow)
{
    // This comes first because a shorter content can lower the scroll value, and the edges below
    // are computed from that value.
    updateGeometries();
    // The tiles above the change stay where they were; a change out of sight
    // repaints nothing but the scroll bar. A painting beneath the tiles
    // reaches past them.
    const int reach = beneathReach();
    // The y in the viewport where a row starts, or where the tiles end for a row past the last.
    // With tilesTop 10, rows of 40 and no scrolling, rows 2 to 3 span edge(2) = 90 to edge(4) - 1
    // = 169.
    const auto edge = [this](int row) {
        return tilesTop() + (row < m_heights.count() ? m_heights.top(row) : m_heights.total()) - verticalOffset();
    };
    const QRect area = viewport()->rect();
    const int top = std::max(area.top(), edge(fromRow) - reach);
    const int bottom = toRow < 0 ? area.bottom() : std::min(area.bottom(), edge(toRow + 1) - 1 + reach);
    if (top <= bottom)
        viewport()->update(QRect(area.left(), top, area.width(), bottom - top + 1));
}

void TileListView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    // While no layout is valid the change is skipped, since the coming relayout reads all rows
    // from the model anyway.
    if (m_laidOut && parent == rootIndex()) {
        // Ascending order puts each height straight at its final row, which the model already
        // holds.
        for (int row = start; row <= end; ++row)
            m_heights.insert(row, measure(row));
        afterLayoutChange(start);
    }
    QAbstractItemView::rowsInserted(parent, start, end);
}

void TileListView::rowsRemoved(const QModelIndex &parent, int start, int end)
{
    if (!m_laidOut || parent != rootIndex())
        return;
    // From the last row back, so that the rows still to be removed keep their numbers.
    for (int row = end; row >= start; --row)
        m_heights.remove(row);
    afterLayoutChange(start);
}

void TileListView::rowsMoved(const QModelIndex &parent, int start, int end, const QModelIndex &destination, int row)
{
    if (!m_laidOut || parent != rootIndex() || destination != rootIndex())
        return;
    // The rows start..end now stand before what was row `row`.
    const int count = end - start + 1;
    // `row` is numbered as before the move, so a block moving down lands `count` rows earlier:
    // rows 1 to 2 moved before row 5 end up at 3 to 4, with `to` = 3.
    const int to = row > start ? row - count : row;
    for (int i = 0; i < count; ++i) {
        // Going down, each move brings the next row of the block to `start`, so the same move is
        // repeated: for that example move(1, 4) runs twice. Going up, the rows not yet moved keep
        // their places, so both indexes advance.
        if (to > start)
            m_heights.move(start, to + count - 1);
        else
            m_heights.move(start + i, to + i);
    }
    // The heights between the old and new places add up to the same total, so rows outside that
    // span do not shift.
    afterLayoutChange(std::min(start, to), std::max(end, to + count - 1));
}

void TileListView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    if (m_laidOut && topLeft.isValid() && bottomRight.isValid() && topLeft.parent() == rootIndex()) {
        // set() stands before `|| resized` on purpose: the other way round, the first changed
        // height would keep the later rows from being stored.
        bool resized = false;
        for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
            resized = m_heights.set(row, measure(row)) || resized;
        if (resized)
            afterLayoutChange(topLeft.row());
    }
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

void TileListView::updateGeometries()
{
    const int page = viewport()->height();
    const int content = tilesTop() + m_heights.total() + m_margins.bottom();
    verticalScrollBar()->setPageStep(page);
    verticalScrollBar()->setSingleStep(24);
    // The range is in pixels: a content of 900 in a page of 600 scrolls from 0 to 300. Narrowing
    // it can change the scroll value, so the header is placed afterwards.
    verticalScrollBar()->setRange(0, std::max(0, content - page));
    horizontalScrollBar()->setRange(0, 0);
    placeHeader();
    QAbstractItemView::updateGeometries();
}

void TileListView::scrollContentsBy(int dx, int dy)
{
    QAbstractItemView::scrollContentsBy(dx, dy);
    placeHeader();
}

bool TileListView::viewportEvent(QEvent *event)
{
    // Qt sends this event to the parent of a widget whose size hint changed, which for the header
    // is the viewport.
    if (event->type() == QEvent::LayoutRequest && m_header) // the header's height may have changed
        updateGeometries();
    return QAbstractItemView::viewportEvent(event);
}

int TileListView::verticalOffset() const
{
    return verticalScrollBar()->value();
}

// In viewport coordinates, so the top is negative for a tile scrolled partly out above. Rows
// without a measured height give an empty rectangle, which scrollTo takes as nothing to do.
QRect TileListView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.parent() != rootIndex() || index.row() >= m_heights.count())
        return {};
    return QRect(m_margins.left(), tilesTop() + m_heights.top(index.row()) - verticalOffset(),
                 viewport()->width() - m_margins.left() - m_margins.right(), m_heights.height(index.row()));
}

QModelIndex TileListView::indexAt(const QPoint &point) const
{
    if (!model() || point.x() < m_margins.left() || point.x() >= viewport()->width() - m_margins.right())
        return {};
    // A point over the header or the top margin gives a negative position and so no row.
    const qsizetype row = m_heights.rowAt(point.y() + verticalOffset() - tilesTop());
    return row < 0 ? QModelIndex() : model()->index(int(row), 0, rootIndex());
}

bool TileListView::onTile(const QRect &, const QPoint &) const
{
    return true;
}

QModelIndex TileListView::tileAt(const QPoint &pos) const
{
    const QModelIndex index = indexAt(pos);
    return index.isValid() && onTile(visualRect(index), pos) ? index : QModelIndex();
}

void TileListView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    const QRect rect = visualRect(index);
    if (!rect.isValid())
        return;
    const int page = viewport()->height();
    // The tile's top in content coordinates, header and margin included, which is the scale of the
    // scroll bar.
    const int top = rect.top() + verticalOffset();
    int value = verticalOffset();
    switch (hint) {
    // A tile already in full view leaves the value alone; otherwise the scroll is the shortest
    // that shows it. In a page of 600, a tile of 80 at 700 gives 700 + 80 - 600 = 180.
    case EnsureVisible:
        if (rect.top() < 0)
            value = top;
        else if (rect.bottom() >= page)
            value = top + rect.height() - page;
        break;
    case PositionAtTop: value = top; break;
    case PositionAtBottom: value = top + rect.height() - page; break;
    case PositionAtCenter: value = top + rect.height() / 2 - page / 2; break;
    }
    verticalScrollBar()->setValue(value);
}

QModelIndex TileListView::moveCursor(CursorAction action, Qt::KeyboardModifiers)
{
    if (!model())
        return {};
    const int rows = model()->rowCount(rootIndex());
    // Besides having nowhere to go, an empty model would give std::clamp below an upper bound
    // under its lower one.
    if (rows == 0)
        return {};
    const QModelIndex current = currentIndex();
    // With no current tile, -1 makes both Down and Up land on row 0.
    int row = current.isValid() ? current.row() : -1;
    switch (action) {
    case MoveUp:
    case MovePrevious: row = row < 0 ? 0 : row - 1; break;
    case MoveDown:
    case MoveNext: row = row + 1; break;
    case MoveHome: row = 0; break;
    case MoveEnd: row = rows - 1; break;
    case MovePageUp:
    case MovePageDown: {
        // A page is a distance in pixels, not a number of rows: with rows of 100 and a page of
        // 250, row 5 starts at 500, so Page Down looks up 750 and reaches row 7, and Page Up looks
        // up 250 and reaches row 2.
        const int page = viewport()->height();
        const int from = row < 0 ? 0 : m_heights.top(row);
        const int y = action == MovePageUp ? std::max(0, from - page) : std::min(m_heights.total() - 1, from + page);
        row = int(m_heights.rowAt(y));
        break;
    }
    default: return current;
    }
    return model()->index(std::clamp(row, 0, rows - 1), 0, rootIndex());
}

void TileListView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    if (!model() || !selectionModel())
        return;
    const QRect area = rect.normalized().translated(0, verticalOffset() - tilesTop());
    // A rectangle that starts above the first tile, over the header say, begins with row 0.
    const qsizetype first = m_heights.rowAt(std::max(0, area.top()));
    qsizetype last = m_heights.rowAt(area.bottom());
    if (first < 0)
        return;
    // A bottom edge that meets no row extends the selection to the last tile.
    if (last < 0)
        last = m_heights.count() - 1;
    selectionModel()->select(
        QItemSelection(model()->index(int(first), 0, rootIndex()), model()->index(int(last), 0, rootIndex())), command);
}

QRegion TileListView::visualRegionForSelection(const QItemSelection &selection) const
{
    QRegion region;
    const QRect shown = viewport()->rect();
    for (const QItemSelectionRange &range : selection) {
        if (range.parent() != rootIndex())
            continue;
        // Tiles follow one another without a break, so the first and last rectangles of a range
        // enclose all those between.
        const QRect top = visualRect(model()->index(range.top(), 0, rootIndex()));
        const QRect bottom = visualRect(model()->index(range.bottom(), 0, rootIndex()));
        region += top.united(bottom).intersected(shown);
    }
    return region;
}

void TileListView::paintEvent(QPaintEvent *event)
{
    if (!model())
        return;
    QPainter painter(viewport());
    const QRect area = event->rect();
    const int offset = verticalOffset() - tilesTop();
    const int left = m_margins.left();
    const int width = viewport()->width() - m_margins.left() - m_margins.right();
    // Only the tiles in the area (and, beneath them, those whose painting
    // reaches into it) are painted: the rest cost nothing.
    const auto walk = [&](int from, int to, const auto &visit) {
        // An area that starts in the header or margin begins with row 0. With rows of 40, tilesTop
        // 10 and a scroll value of 50, `offset` is 40: a paint from y 0 to 99 starts at row 1 and
        // visits rows 1, 2 and 3 at 0, 40 and 80.
        qsizetype row = m_heights.rowAt(std::max(0, from + offset));
        if (row < 0)
            return;
        for (int y = m_heights.top(row) - offset; row < m_heights.count() && y <= to; ++row) {
            const int height = m_heights.height(row);
            visit(QRect(left, y, width, height), model()->index(int(row), 0, rootIndex()));
            y += height;
        }
    };
    const int reach = beneathReach();
    // The area grows by the reach at both ends: for y 100 to 199 and a reach of 12, tiles from 88
    // to 211 are visited.
    if (reach > 0) {
        walk(area.top() - reach, area.bottom() + reach,
             [&](const QRect &rect, const QModelIndex &index) { paintBeneath(painter, rect, index); });
    }
    QStyleOptionViewItem base;
    initViewItemOption(&base);
    const QModelIndex current = currentIndex();
    walk(area.top(), area.bottom(), [&](const QRect &rect, const QModelIndex &index) {
        // A fresh copy for each tile, so that the hover, selection or focus state of one does not
        // carry over to the next.
        QStyleOptionViewItem option = base;
        option.rect = rect;
        option.state |= QStyle::State_Enabled;
        if (index == m_hovered)
            option.state |= QStyle::State_MouseOver;
        if (selectionModel() && selectionModel()->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (index == current && hasFocus())
            option.state |= QStyle::State_HasFocus;
        itemDelegateForIndex(index)->paint(&painter, option, index);
    });
}

void TileListView::setHovered(const QModelIndex &index)
{
    if (m_hovered == index)
        return;
    // A copy, because m_hovered is overwritten before the old tile is repainted. Being persistent
    // it follows its row as others come and go, and turns invalid when that row is removed.
    const QPersistentModelIndex previous = m_hovered;
    m_hovered = index;
    if (previous.isValid())
        update(previous);
    if (index.isValid())
        update(index);
}

void TileListView::mouseMoveEvent(QMouseEvent *event)
{
    setHovered(tileAt(event->position().toPoint()));
    QAbstractItemView::mouseMoveEvent(event);
}

void TileListView::leaveEvent(QEvent *event)
{
    // No more mouse moves come once the cursor is outside, so the last tile would stay marked.
    setHovered({});
    QAbstractItemView::leaveEvent(event);
}

} // namespace vormeld
