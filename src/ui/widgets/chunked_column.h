#pragma once

#include <QList>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace vormeld {

// A column of many widgets, one below the other with `spacing` between them,
// that looks like one QVBoxLayout of them but holds them in boxes of about a
// hundred. Qt works out what a widget that moves uncovers by walking the
// widgets beside it (with their graphics effects), so inserting at the top of
// one layout of 10,000 cards walks 10,000 siblings for each of 10,000 moves;
// here a change moves the widgets of one box and the boxes below it.
class ChunkedColumn : public QWidget
{
public:
    explicit ChunkedColumn(int spacing, QWidget *parent = nullptr);

    qsizetype count() const { return m_count; }
    QWidget *widgetAt(qsizetype index) const;
    // Puts `widget` at `index` (0..count()) and shows it; the column owns it.
    void insertWidget(qsizetype index, QWidget *widget);
    // Takes the widget at `index` out of the column, alive; the caller owns it
    // (to delete it, or to insert it elsewhere).
    QWidget *takeAt(qsizetype index);
    // Deletes every widget.
    void clear();
    // Calls `visit` with each widget whose geometry meets `area` (in the
    // column's coordinates), top to bottom: what a paint of that area shows.
    void forEachWidgetIn(const QRect &area, const std::function<void(QWidget *)> &visit) const;

private:
    struct Box
    {
        QWidget *widget;
        QVBoxLayout *layout;
        QList<QWidget *> items;
    };
    // The box holding `index` and the place in it; an index past the end is
    // the last box's end.
    std::pair<qsizetype, qsizetype> locate(qsizetype index) const;
    Box &addBox(qsizetype at);
    void resized(Box &box);

    int m_spacing;
    QVBoxLayout *m_layout;
    QList<Box> m_boxes; // none empty
    qsizetype m_count = 0;
};

} // namespace vormeld
