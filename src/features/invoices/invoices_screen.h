#pragma once

#include "platform/backend/row_list.h"
#include "platform/state/async_value.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace vormeld {

class InvoiceListModel;
class InvoiceListView;
class ProviderContainer;
class RoundedPanel;
class ScreenRegistry;

// The Invoices tab ("/invoices"): the live list of the user's invoices with the
// Total, Outstanding and Paid counts; a card opens its invoice, "New Invoice"
// the form. The cards are painted (InvoiceListView): a change of the list
// touches only the rows it names (the live rows tell the steps), and the
// scroll position stays where it was.
//
// Children by objectName: "searchButton", "loader", "errorText", "emptyCard"
// (with "emptyNewInvoiceButton"), "invoiceList" (the InvoiceListView, its
// viewport "invoiceListContent", its header "summaryBar" — "totalCount",
// "outstandingCount", "paidCount"), "newInvoiceButton".
class InvoicesScreen : public QWidget
{
    Q_OBJECT
public:
    explicit InvoicesScreen(ProviderContainer &container, QWidget *parent = nullptr);

    // The invoices the list shows, in its order; the list itself.
    InvoiceListModel *invoiceModel() const { return m_model; }
    InvoiceListView *list() const { return m_list; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showInvoices(const AsyncValue<RowList> &invoices);
    void showRows();
    void showCounts();
    void openNewInvoice();
    void updateStyle();

    ProviderContainer &m_container;
    QStackedWidget *m_body;
    QWidget *m_loader;
    QWidget *m_error = nullptr;
    QWidget *m_empty;
    RoundedPanel *m_emptyCard;
    QLabel *m_emptyIcon;
    InvoiceListModel *m_model;
    InvoiceListView *m_list;
    RoundedPanel *m_summary;
    QLabel *m_total;
    QLabel *m_outstanding;
    QLabel *m_paid;
    QPushButton *m_emptyNew;
    QPushButton *m_new;
    bool m_failed = false; // the stream's last state was an error
};

// Registers InvoicesScreen for "/invoices".
void registerInvoicesScreen(ScreenRegistry &registry);

} // namespace vormeld
