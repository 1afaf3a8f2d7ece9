#pragma once

#include "platform/backend/json.h"
#include "platform/backend/row_list.h"
#include "platform/state/async_value.h"

#include <QCoroTask>
#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;

namespace vormeld {

class Clock;
class CustomerListModel;
class CustomerListView;
class ProviderContainer;
class ScreenRegistry;

// The Customers tab ("/customers"): the signed-in user's customers, live and by
// name, filtered by the search text as it is typed. A tile opens the customer's
// info sheet, its edit button the customer form; the floating button adds a
// customer. The list and the search text live in customersProvider and
// customerSearchProvider; the page keeps nothing of its own.
class CustomersScreen : public QWidget
{
    Q_OBJECT
public:
    explicit CustomersScreen(ProviderContainer &container, QWidget *parent = nullptr);

    CustomerListModel *model() const { return m_model; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showCustomers(const AsyncValue<RowList> &customers);
    void showSearch(const QString &search);
    void showBody();
    void applyTheme();
    QCoro::Task<> showCustomerForm(std::optional<Row> existing);
    QCoro::Task<> showCustomerInfoSheet(Row customer);

    ProviderContainer &m_container;
    Clock &m_clock;
    AsyncValue<RowList> m_customers;
    CustomerListModel *m_model;
    QLineEdit *m_searchField;
    QAction *m_searchIcon;
    QAction *m_clear;
    QToolButton *m_searchButton;
    QStackedWidget *m_body;
    QWidget *m_loading;
    QWidget *m_error = nullptr;
    QWidget *m_empty;
    QLabel *m_emptyIcon;
    QLabel *m_emptyTitle;
    QLabel *m_emptyHint;
    CustomerListView *m_list;
    QToolButton *m_newCustomer;
};

// Registers CustomersScreen for "/customers".
void registerCustomersScreen(ScreenRegistry &registry);

} // namespace vormeld
