#pragma once

#include "platform/backend/json.h"
#include "platform/backend/row_list.h"
#include "ui/widgets/tile_list_view.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QStyledItemDelegate>

#include <qcoro/qcorotask.h>

#include <memory>

namespace vormeld {

// The invoices of the list, in the stream's order, with the counts of the
// summary bar. A live row stream's next snapshot patches the rows by its steps;
// any other list is compared with the last one. A long list shown whole is
// summed (statuses, customer lines) on a worker first, so the window goes on
// meanwhile; rowsChanged() tells when the rows and counts are the new ones.
class InvoiceListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        RowRole = Qt::UserRole + 1, // the whole row
        IdRole,
        StatusRole,       // as the counts see it (invoiceStatus)
        PillRole,         // the status pill's text
        CustomerRole,     // empty: no customer line
        DatesRole,        // "Issued <date>[ · Due <date>]", as stored
        WithCustomerRole, // whether the card has a customer line
    };

    explicit InvoiceListModel(QObject *parent = nullptr);

    void setRows(const RowList &rows);
    // A list given to setRows() is still being summed: the rows and counts are
    // the ones before it.
    bool isSumming() const { return m_summing; }
    // Sent and overdue; paid.
    int outstandingCount() const { return m_outstanding; }
    int paidCount() const { return m_paid; }

    int rowCount(const QModelIndex &parent = {}) const override;
    // Qt::DisplayRole: the number, or "—" without one.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // What the list keeps of each row beside it: how it counts, whether it
    // has a customer line.
    struct Summary
    {
        QList<quint8> marks;
        int outstanding = 0;
        int paid = 0;
    };
    static Summary summarize(const RowList &rows);

signals:
    // The rows given to setRows() are shown, patched or whole.
    void rowsChanged();

private:
    static QCoro::Task<> sumOnWorker(QPointer<InvoiceListModel> self, quint64 generation, RowList rows);
    void startSumming(const RowList &rows);
    void showWhole(const RowList &rows, Summary summary);
    void count(quint8 mark, int delta);
    void apply(const RowChange &step);

    RowList m_rows;        // what the rows are now; after a patch, the snapshot set
    QList<quint8> m_marks; // m_marks.at(i) belongs to m_rows.at(i)
    bool m_loaded = false;
    bool m_summing = false;
    quint64 m_generation = 0; // of the newest list being summed
    int m_outstanding = 0;
    int m_paid = 0;
};

// Paints one invoice: a card with the status square, the number with its
// status pill, the customer, the dates and a chevron.
class InvoiceCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit InvoiceCardDelegate(QObject *parent = nullptr);
    ~InvoiceCardDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The card inside its item (the rest is the gap below it).
    static QRect cardRect(const QRect &itemRect);
    static void paintShadow(QPainter &painter, const QRect &itemRect);
    // How far a card's shadow reaches past it.
    static int shadowReach();

private:
    struct Fonts;
    const Fonts &fonts(const QFont &font) const;
    mutable std::unique_ptr<Fonts> m_fonts;
};

// The scrolling list of invoice cards under a header (the summary bar). A
// click on a card, or Return, Enter or Space on the current one, asks to open
// the invoice.
class InvoiceListView : public TileListView
{
    Q_OBJECT
public:
    explicit InvoiceListView(QWidget *parent = nullptr);

signals:
    void openRequested(const QString &id);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool onTile(const QRect &itemRect, const QPoint &pos) const override;
    void paintBeneath(QPainter &painter, const QRect &itemRect, const QModelIndex &index) const override;
    int beneathReach() const override;

private:
    QPersistentModelIndex m_pressed;
};

} // namespace vormeld
