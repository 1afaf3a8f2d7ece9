#pragma once

// The dashboard's figures. The statistics and the scheduled posts are one-shot
// queries of the signed-in user's rows, read again whenever the dashboard is
// shown after having been left; the invoice cards follow the live invoice rows
// the analytics keep. Signed out, each gives its empty value at once without a
// query. Nothing here writes to the backend.

#include "data/core_providers.h"
#include "data/signed_in_user_provider.h"
#include "features/analytics/analytics_data.h"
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

QCoro::Task<DashboardStats> loadDashboardStats(BackendClient &client, Clock &clock);
// The invoice cards' figures from every invoice's figure (see AnalyticsRows,
// whose live rows they share with the analytics).
InvoiceDashboardData invoiceOverview(const QList<InvoiceFigure> &figures);
// The totals of the invoices paid whose row was last updated in the local
// calendar month of `now`.
Money monthlyProfit(const QList<InvoiceFigure> &figures, const QDateTime &now);
// One reading of the invoice cards' figures from rows read for it alone;
// signed out, the empty values and no query.
QCoro::Task<InvoiceDashboardData> loadInvoiceDashboard(BackendClient &client, Clock &clock);
QCoro::Task<Money> loadMonthlyProfit(BackendClient &client, Clock &clock);
// The figures of every new set of the rows' figures, each worked out once on a
// worker; one that a newer set or an error overtook is dropped.
Stream<InvoiceDashboardData> invoiceDashboardStream(Stream<InvoiceFigureSet> sets);
Stream<Money> monthlyProfitStream(Stream<InvoiceFigureSet> sets, const QDate &month);
Stream<InvoiceDashboardData> invoiceDashboardStream(const AnalyticsRows &rows);
Stream<Money> monthlyProfitStream(const AnalyticsRows &rows, const QDate &month);
QCoro::Task<QList<QVariantMap>> loadUpcomingScheduledPosts(BackendClient &client, Clock &clock);

// Kept after the page is left: a later visit shows the last figures at once
// while it reads them anew (DashboardScreen).
inline const auto dashboardStatsProvider = FutureProvider<DashboardStats>([](Ref &ref) {
    ref.watch(mailUserIdProvider);
    return loadDashboardStats(*ref.read(backendClientProvider), *ref.read(clockProvider));
});

// The invoice cards follow the live rows while the application runs: a
// second visit shows them at once, and a change elsewhere updates them.
inline const auto invoiceDashboardProvider = StreamProvider<InvoiceDashboardData>(
    [](Ref &ref) { return invoiceDashboardStream(*ref.watch(analyticsRowsProvider)); });

// Keyed by the first day of the local month the profit is summed for. Kept,
// like the invoice cards, after the page is left: a second visit shows the
// profit at once instead of summing a long history again.
inline const auto monthlyProfitProvider = StreamProvider<Money>::family<QDate>(
    [](Ref &ref, const QDate &month) { return monthlyProfitStream(*ref.watch(analyticsRowsProvider), month); });

inline const auto upcomingScheduledPostsProvider = FutureProvider<QList<QVariantMap>>([](Ref &ref) {
    ref.watch(mailUserIdProvider);
    return loadUpcomingScheduledPosts(*ref.read(backendClientProvider), *ref.read(clockProvider));
});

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
