#pragma once

#include "platform/backend/json.h"
#include "platform/backend/row_list.h"
#include "platform/state/async_value.h"

#include <QFrame>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace vormeld {

class ChunkedColumn;
class ProviderContainer;
class ScreenRegistry;

// One invoice of the list: the status square, the number (or "—") with its
// status pill, the customer, the dates as stored, and a chevron. A click or
// Return/Space asks to open it.
//
// Children by objectName: "number", "statusPill", "customer", "dates".
class InvoiceCard : public QFrame
{
    Q_OBJECT
public:
    explicit InvoiceCard(const Row &invoice, QWidget *parent = nullptr);
    QString invoiceId() const { return m_id; }
    // The row's status, as the summary counts it.
    QString status() const { return m_status; }

signals:
    void activated(const QString &id);

private:
    QString m_id;
    QString m_status;
};

// The Invoices tab ("/invoices"): the live list of the user's invoices with the
// Total, Outstanding and Paid counts; a card opens its invoice, "New Invoice"
// the form. A change of the list touches only the cards it names (the live
// rows tell the steps): the others stay the same widgets, and the scroll
// position stays where it was.
//
// Children by objectName: "searchButton", "loader", "errorText", "emptyCard"
// (with "emptyNewInvoiceButton"), "invoiceList" (a scroll area with
// "summaryBar" — "totalCount", "outstandingCount", "paidCount" — and one
// InvoiceCard per row), "newInvoiceButton".
class InvoicesScreen : public QWidget
{
    Q_OBJECT
public:
    explicit InvoicesScreen(ProviderContainer &container, QWidget *parent = nullptr);

    // The cards shown, in the list's order (none while loading, failed or empty).
    QList<InvoiceCard *> cards() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showInvoices(const AsyncValue<RowList> &invoices);
    bool patchCards(const RowList &rows);
    void rebuildCards(const RowList &rows);
    InvoiceCard *makeCard(const Row &row);
    void count(const QString &status, int delta);
    void showCounts();
    void openNewInvoice();
    void updateStyle();

    ProviderContainer &m_container;
    QStackedWidget *m_body;
    QWidget *m_loader;
    QWidget *m_error = nullptr;
    QWidget *m_empty;
    QFrame *m_emptyCard;
    QLabel *m_emptyIcon;
    QScrollArea *m_scroll;
    QFrame *m_summary;
    QLabel *m_total;
    QLabel *m_outstanding;
    QLabel *m_paid;
    ChunkedColumn *m_column; // the cards, below the summary bar
    QList<InvoiceCard *> m_cards;
    RowList m_shownRows; // the rows m_cards show
    int m_outstandingCount = 0;
    int m_paidCount = 0;
    QPushButton *m_emptyNew;
    QPushButton *m_new;
};

// Registers InvoicesScreen for "/invoices".
void registerInvoicesScreen(ScreenRegistry &registry);

} // namespace vormeld
