#pragma once

#include "data/core_providers.h"
#include "data/signed_in_user_provider.h"
#include "platform/async/stream.h"
#include "platform/backend/json.h"
#include "platform/format/money.h"
#include "platform/state/providers.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

namespace vormeld {

class BackendClient;
class Clock;

// The revenue figures of the signed-in user's invoices, computed live from the
// rows (nothing is stored). The chart's series depends on the period.
enum class AnalyticsPeriod { day, month, year };

struct RevenuePoint
{
    QString label;
    Money value;
    bool operator==(const RevenuePoint &) const = default;
};

// One computation's result; the default value is the empty one.
struct AnalyticsData
{
    Money billed;      // every status but "draft" and "cancelled"
    Money collected;   // "paid"
    Money outstanding; // neither "paid", "draft" nor "cancelled"
    int invoiceCount = 0;   // every row
    int paidCount = 0;
    int unpaidCount = 0;
    QList<RevenuePoint> points; // oldest first
};

// The figures of `invoices` (ascending issue date) with their items grouped by
// invoice id, for `period`, `now` being the local date and time. Totals count
// every missing value as 0; a value of the wrong type throws naming its column.
//   day:   one point per calendar day of the last 30 (today included), from the
//          first to the last day that has invoices, 0 on the days between;
//   month: one point per invoice of the last 12 calendar months (future ones
//          included), in row order, labelled "MMM d";
//   year:  one point per calendar month of the whole history, "MMM yy".
AnalyticsData computeAnalytics(const QList<Row> &invoices, const QHash<QString, QList<Row>> &itemsByInvoice,
                               AnalyticsPeriod period, const QDateTime &now);

// The figures after every change of the user's invoices, and, debounced by
// kItemsDebounce on `clock`, after every change of their items (they arrive after
// their invoice, and replacing items touches no invoice row). A newer change
// supersedes a computation still running. Signed out: the empty value once.
Stream<AnalyticsData> analyticsDataStream(BackendClient &client, Clock &clock, AnalyticsPeriod period);
inline constexpr std::chrono::milliseconds kItemsDebounce{300};

// The chosen period; it lives as long as the application, so the choice
// survives leaving the page.
inline const auto analyticsPeriodProvider = StateProvider<AnalyticsPeriod>([](Ref &) {
    return AnalyticsPeriod::month;
});

// One live computation per watched period; the page's refresh invalidates all
// three (refreshAnalytics).
inline const auto analyticsDataProvider = StreamProvider<AnalyticsData>::family<AnalyticsPeriod>(
    [](Ref &ref, const AnalyticsPeriod &period) {
        ref.watch(mailUserIdProvider);
        return analyticsDataStream(*ref.read(backendClientProvider), *ref.read(clockProvider), period);
    },
    Lifetime::AutoDispose);

void refreshAnalytics(ProviderContainer &container);

} // namespace vormeld
