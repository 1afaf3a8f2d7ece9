#pragma once

// The dashboard's figures: four one-shot queries of the signed-in user's rows,
// each an auto-disposed future, so they are read again whenever the dashboard is
// shown after having been left. Signed out, each gives its empty value at once
// without a query. Nothing here writes to the backend.

#include "data/core_providers.h"
#include "data/signed_in_user_provider.h"
#include "platform/format/money.h"
#include "platform/backend/json.h"
#include "platform/state/providers.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace vormeld {

class BackendClient;
class Clock;

struct DashboardStats
{
    int customerCount = 0;
    int conversationCount = 0;
    int appointmentsThisWeek = 0;
    int appointmentsToday = 0;
    int scheduledCount = 0; // "scheduled" or no status
    int completedCount = 0;
    int cancelledCount = 0;
    QList<QVariantMap> upcomingAppointments; // at most five, soonest first
    QList<QVariantMap> recentConversations;  // at most five, newest message first
    bool operator==(const DashboardStats &) const = default;
};

struct InvoiceDashboardData
{
    Money billedTotal;      // neither "draft" nor "cancelled"
    Money outstandingTotal; // "sent" or "overdue"
    int overdueCount = 0;
    int openCount = 0;
    QList<QVariantMap> openInvoices; // at most five, newest first, each with "_total" (a number)
    bool operator==(const InvoiceDashboardData &) const = default;
};

// The invoices and their items that the invoice overview and the monthly
// profit are computed from: read once per visit for both.
struct DashboardInvoiceRows
{
    QList<Row> invoices; // newest created first, only the columns the figures use
    QHash<QString, QList<Row>> itemsByInvoice;
    // Each invoice's total by id, worked out once per read for every figure.
    std::optional<QHash<QString, Money>> totals;
};

// One read of the rows, awaited by every card that needs them.
class DashboardInvoiceRead : public QObject
{
    Q_OBJECT
public:
    bool done = false;
    std::optional<DashboardInvoiceRows> rows;
    std::exception_ptr error;

Q_SIGNALS:
    void finished();
};

QCoro::Task<DashboardStats> loadDashboardStats(BackendClient &client, Clock &clock);
// The invoices (every page, ordered by creation, newest first) and, beside
// them, every item the user may read; signed out, nothing and no query.
QCoro::Task<DashboardInvoiceRows> readDashboardInvoices(BackendClient &client);
std::shared_ptr<DashboardInvoiceRead> startDashboardInvoiceRead(BackendClient &client);
InvoiceDashboardData invoiceOverview(const DashboardInvoiceRows &rows);
// The totals of the invoices paid whose row was last updated in the local
// calendar month of `now`.
Money monthlyProfit(const DashboardInvoiceRows &rows, const QDateTime &now);
QCoro::Task<InvoiceDashboardData> loadInvoiceDashboard(BackendClient &client);
QCoro::Task<Money> loadMonthlyProfit(BackendClient &client, Clock &clock);
QCoro::Task<InvoiceDashboardData> invoiceOverviewOf(std::shared_ptr<DashboardInvoiceRead> read);
QCoro::Task<Money> monthlyProfitOf(std::shared_ptr<DashboardInvoiceRead> read, QDateTime now);
QCoro::Task<QList<QVariantMap>> loadUpcomingScheduledPosts(BackendClient &client, Clock &clock);

inline const auto dashboardStatsProvider = FutureProvider<DashboardStats>(
    [](Ref &ref) {
        ref.watch(mailUserIdProvider);
        return loadDashboardStats(*ref.read(backendClientProvider), *ref.read(clockProvider));
    },
    Lifetime::AutoDispose);

// The read behind both invoice cards; it goes with them when the dashboard is
// left, so the next visit reads again.
inline const auto dashboardInvoiceReadProvider = Provider<std::shared_ptr<DashboardInvoiceRead>>(
    [](Ref &ref) {
        ref.watch(mailUserIdProvider);
        return startDashboardInvoiceRead(*ref.read(backendClientProvider));
    },
    Lifetime::AutoDispose);

inline const auto invoiceDashboardProvider = FutureProvider<InvoiceDashboardData>(
    [](Ref &ref) { return invoiceOverviewOf(ref.watch(dashboardInvoiceReadProvider)); }, Lifetime::AutoDispose);

inline const auto monthlyProfitProvider = FutureProvider<Money>(
    [](Ref &ref) {
        return monthlyProfitOf(ref.watch(dashboardInvoiceReadProvider), ref.read(clockProvider)->now());
    },
    Lifetime::AutoDispose);

inline const auto upcomingScheduledPostsProvider = FutureProvider<QList<QVariantMap>>(
    [](Ref &ref) {
        ref.watch(mailUserIdProvider);
        return loadUpcomingScheduledPosts(*ref.read(backendClientProvider), *ref.read(clockProvider));
    },
    Lifetime::AutoDispose);

// The calendar bounds the statistics count entries in, as local moments:
// today's first moment, the next date's and next Monday's. Taken by calendar
// dates, never as 24-hour spans, so a day of 23 or 25 hours keeps its own
// midnights. Each range includes its start and excludes its end.
struct DashboardDayBounds
{
    QDateTime todayStart;
    QDateTime tomorrowStart;
    QDateTime nextMondayStart; // on a Sunday the same as tomorrowStart
};
DashboardDayBounds dashboardDayBounds(const QDateTime &now);

// The local calendar month of `now`: the first moment of its first day and of
// the following month's first day (January of the next year after December).
std::pair<QDateTime, QDateTime> currentMonthBounds(const QDateTime &now);

} // namespace vormeld
