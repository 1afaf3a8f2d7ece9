#pragma once

#include "ui/widgets/row_heights.h"

#include <QAbstractItemView>
#include <QMargins>
#include <QPersistentModelIndex>
#include <QPointer>

namespace vormeld {

// A scrolling list of painted tiles, one per row of a flat model, each as high
// as its delegate's size hint. The tiles are laid out one by one as the model
// changes (a row inserted, removed, moved or changed is measured alone), so
// one change costs about the same in a list of 100,000 tiles as in one of
// 1,000; a reset measures them all. A paint costs the tiles it shows.
//
// Optionally a header widget stands above the first tile and scrolls with the
// tiles, inside margins round the whole content.
class TileListView : public QAbstractItemView
{
    Q_OBJECT
public:
    explicit TileListView(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;
    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;
    void reset() override;
    void doItemsLayout() override;

    // Room round the header and the tiles, and between the header and the
    // first tile.
    void setContentMargins(const QMargins &margins, int headerGap = 0);
    // A widget shown above the tiles at its size hint's height, across the
    // content's width; the view owns it. Null: none.
    void setHeader(QWidget *header);
    QWidget *header() const { return m_header; }

protected:
    bool viewportEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &) const override { return false; }
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

    // Paints what lies under the tiles of `itemRect` (a shadow reaching past
    // them): called for every tile within `beneathReach()` of the painted area,
    // before any tile is painted. Nothing by default.
    virtual void paintBeneath(QPainter &, const QRect & /*itemRect*/, const QModelIndex &) const {}
    virtual int beneathReach() const { return 0; }
    // Whether `pos` on a tile of `itemRect` counts as the tile (not a gap
    // round it); the whole item by default.
    virtual bool onTile(const QRect &itemRect, const QPoint &pos) const;

    // The tile under `pos`, gaps excluded.
    QModelIndex tileAt(const QPoint &pos) const;
    void setHovered(const QModelIndex &index);
    const QPersistentModelIndex &hovered() const { return m_hovered; }

private:
    int measure(int row) const;
    void relayout();
    // Where the first tile starts, in content coordinates.
    int tilesTop() const;
    void placeHeader();
    // The rows from `fromRow` to `toRow` (every row after `fromRow` when -1)
    // shifted or changed: repaints what of them shows.
    void afterLayoutChange(int fromRow, int toRow = -1);
    void rowsRemoved(const QModelIndex &parent, int start, int end);
    void rowsMoved(const QModelIndex &parent, int start, int end, const QModelIndex &destination, int row);

    QPersistentModelIndex m_hovered;
    RowHeights m_heights; // one per row of the model, while m_laidOut
    bool m_laidOut = false;
    QFont m_layoutFont;
    QList<QMetaObject::Connection> m_modelConnections;
    QMargins m_margins;
    int m_headerGap = 0;
    QPointer<QWidget> m_header;
};

} // namespace vormeld
