#pragma once

#include "features/dashboard/dashboard_data.h"

#include <QWidget>

namespace vormeld {

class ProviderContainer;

// Everything below the dashboard's stat cards: scheduled posts, the appointment
// overview, upcoming appointments, recent conversations, the invoice overview,
// unread mail and the quick actions. The page hands it the loaded statistics;
// the other sections watch their own providers.
class DashboardSections : public QWidget
{
    Q_OBJECT
public:
    explicit DashboardSections(ProviderContainer &container, QWidget *parent = nullptr);

    void setStats(const DashboardStats &stats);

private:
    ProviderContainer &m_container;
    DashboardStats m_stats;
};

} // namespace vormeld
