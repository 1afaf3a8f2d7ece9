#pragma once

#include "platform/backend/json.h"
#include "platform/state/async_value.h"

#include <QCoroTask>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QVBoxLayout;

namespace vormeld {

class AsyncTab;
class CenteredLoader;
class CustomerAppBar;
class ProviderContainer;
class ScreenRegistry;
class TeamMembersTab;

// The customer page once its record is there: the app bar (back, the name,
// "Edit" and "Delete") with the tabs under it, the header card, the "Email
// Customer" and "Call" actions, and the tab bodies. The tabs' lists are watched
// from the start, whichever tab is shown; the posts and threads are keyed by
// the name and the address, so a record with new ones fetches them anew. A
// company has a sixth tab, "Team", which comes and goes with the company flag.
class CustomerDetailView : public QWidget
{
    Q_OBJECT
public:
    enum Tab { Conversations, Invoices, Appointments, Social, Emails, Team };

    CustomerDetailView(QString customerId, Row record, ProviderContainer &container, QWidget *parent = nullptr);
    ~CustomerDetailView() override;

    // Shows a newer copy of the record, in place.
    void setRecord(Row record);
    const Row &record() const { return m_record; }

    QTabBar *tabBar() const { return m_tabBar; }
    AsyncTab *tab(Tab tab) const;
    TeamMembersTab *teamTab() const { return m_team; }

    void _emailCustomer();
    void _callCustomer();
    QCoro::Task<> _showEditDialog();
    QCoro::Task<> _showDeleteDialog();
    void _showAppointmentDetail(const Row &entry);

private:
    struct KeyedWatch;

    QWidget *buildHeader();
    void rebuildHeader();
    void showTeamTab(bool company);
    void watchKeyed(KeyedWatch &watch, const QString &key);
    void applyTabLook();

    const QString m_customerId;
    Row m_record;
    ProviderContainer &m_container;
    CustomerAppBar *m_bar;
    QTabBar *m_tabBar;
    QVBoxLayout *m_layout;
    QWidget *m_header = nullptr;
    QStackedWidget *m_bodies;
    AsyncTab *m_tabs[5];
    TeamMembersTab *m_team;
    std::unique_ptr<KeyedWatch> m_posts;
    std::unique_ptr<KeyedWatch> m_threads;
    std::unique_ptr<QObject> m_membersWatch;
};

// The routed customer page ("/customers/:id"): the loader while the record
// comes, "Error: " and the error's text under an app bar "Customer" when it
// cannot be fetched (also for an id with no row), else the loaded view. A
// record fetched again after an edit keeps the view shown until it is there.
class CustomerDetailScreen : public QWidget
{
    Q_OBJECT
public:
    CustomerDetailScreen(QString customerId, ProviderContainer &container, QWidget *parent = nullptr);

    const QString &customerId() const { return m_customerId; }
    // Null until the record has been fetched.
    CustomerDetailView *view() const { return m_view; }

private:
    void showRecord(const AsyncValue<Row> &record);

    const QString m_customerId;
    ProviderContainer &m_container;
    QStackedWidget *m_stack;
    CenteredLoader *m_loading;
    QWidget *m_failed = nullptr;
    CustomerDetailView *m_view = nullptr;
};

// Registers CustomerDetailScreen for "/customers/:id".
void registerCustomerDetailScreen(ScreenRegistry &registry);

} // namespace vormeld
