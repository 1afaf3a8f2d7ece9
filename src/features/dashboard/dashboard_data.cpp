#include "features/dashboard/dashboard_data.h"

// Empty values until the queries are written.
namespace vormeld {

QCoro::Task<DashboardStats> loadDashboardStats(BackendClient &, Clock &) { co_return DashboardStats{}; }
QCoro::Task<InvoiceDashboardData> loadInvoiceDashboard(BackendClient &) { co_return InvoiceDashboardData{}; }
QCoro::Task<double> loadMonthlyProfit(BackendClient &, Clock &) { co_return 0.0; }
QCoro::Task<QList<QVariantMap>> loadUpcomingScheduledPosts(BackendClient &, Clock &) { co_return QList<QVariantMap>{}; }

} // namespace vormeld
