#pragma once

#include "features/customers/customer_cards.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <functional>

namespace vormeld {

// The cards of one tab of the customer page, each with the row it stands for.
class InfoCardModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { RowRole = Qt::UserRole + 1 };

    using CardFunction = std::function<customercards::InfoCard(const Row &)>;

    InfoCardModel(CardFunction card, QObject *parent = nullptr);

    void setRows(const QList<Row> &rows);
    const customercards::InfoCard &card(int row) const { return m_cards.at(row); }
    Row row(int row) const { return m_rows.at(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    // The title as the display text, the row under RowRole.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    CardFunction m_cardOf;
    QList<Row> m_rows;
    QList<customercards::InfoCard> m_cards;
};

// Paints one card: a round icon (or initial), the bold title over its lines,
// the status chip or date when there is one, and a chevron; 8 of gap below.
class InfoCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The card inside its item (the rest is the gap below it).
    static QRect cardRect(const QRect &itemRect);
};

// The scrolling list of cards; only the cards in view are painted. A click on
// a card (or Enter on the current one) asks to open its row.
class InfoCardList : public QListView
{
    Q_OBJECT
public:
    explicit InfoCardList(InfoCardModel *model, QWidget *parent = nullptr);

    InfoCardModel *cards() const { return m_model; }
    // Where the card of `row` stands, in the viewport.
    QRect cardRect(int row) const;
    // Room below the last card that the list scrolls into, so that a button
    // floating over the list's bottom never hides it.
    void setBottomRoom(int room);

signals:
    void cardClicked(const Row &row);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void updateGeometries() override;

private:
    QModelIndex cardAt(const QPoint &pos) const;

    InfoCardModel *m_model;
    QPersistentModelIndex m_pressed;
    int m_bottomRoom = 0;
};

} // namespace vormeld
