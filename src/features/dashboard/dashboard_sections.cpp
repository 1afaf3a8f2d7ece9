#include "features/dashboard/dashboard_sections.h"

namespace vormeld {

DashboardSections::DashboardSections(ProviderContainer &container, QWidget *parent)
    : QWidget(parent), m_container(container)
{
}

void DashboardSections::setStats(const DashboardStats &stats) { m_stats = stats; }

} // namespace vormeld
