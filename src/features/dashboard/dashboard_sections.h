#pragma once

#include "features/dashboard/dashboard_data.h"

#include <QWidget>

#include <memory>

class QVBoxLayout;

namespace vormeld {

class MidnightTimer;
class ProviderContainer;

namespace icons {
enum class AppIcon;
}
namespace dashboard {
class UnreadMailSection;
}

// Everything below the dashboard's stat cards: scheduled posts, the appointment
// overview, upcoming appointments, recent conversations, the invoice overview,
// unread mail and the quick actions. The page hands it the loaded statistics;
// the other sections watch their own providers.
//
// Sections by objectName: "scheduledPostsSection", "appointmentOverviewSection",
// "upcomingAppointmentsSection", "recentConversationsSection",
// "invoiceOverview", "unreadMailSection", "quickActionsSection"; a hidden
// section takes no room.
class DashboardSections : public QWidget
{
    Q_OBJECT
public:
    explicit DashboardSections(ProviderContainer &container, QWidget *parent = nullptr);
    ~DashboardSections() override;

    void setStats(const DashboardStats &stats);

private:
    QWidget *addSection(const char *name);
    // A section whose header always stands: the header, a gap of 10, the body
    // (returned, named `bodyName`) and `gapAfter`.
    QWidget *addHeadedSection(const char *name, const char *bodyName, QWidget *header, int gapAfter);
    // A section header whose "View all" goes to `location`.
    QWidget *viewAllHeader(const QString &title, icons::AppIcon icon, const QString &location);
    void showStats();
    void showPosts(const AsyncValue<QList<QVariantMap>> &posts);
    void showInvoices(const AsyncValue<InvoiceDashboardData> &invoices);
    void buildQuickActions();

    void reorderTabs();
    void go(const QString &location);
    void push(const QString &location);
    void openNewConversation();
    // The entry form for a new entry; `refreshAfter` invalidates the statistics
    // once it closes, however it closes.
    void openNewAppointment(bool refreshAfter);
    void openNewCustomer();
    QDateTime now() const;
    // "Today", "Tomorrow" and the red due dates follow the date: at each local
    // midnight the tiles are made again from the values at hand.
    void scheduleDayChange();

    std::unique_ptr<MidnightTimer> m_dayTimer;

    ProviderContainer &m_container;
    DashboardStats m_stats;
    bool m_statsShown = false;

    QWidget *m_posts;
    QWidget *m_overview;
    QWidget *m_upcoming;
    QWidget *m_recent;
    QWidget *m_invoiceBody;
    QWidget *m_mail;
    dashboard::UnreadMailSection *m_mailTiles;
};

} // namespace vormeld
