#pragma once

#include "data/core_providers.h"
#include "data/signed_in_user_provider.h"
#include "platform/async/stream.h"
#include "platform/backend/json.h"
#include "platform/format/money.h"
#include "platform/state/providers.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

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

// One invoice's share of the figures: its status ("draft" when missing), its
// issue date when it has a readable one, and its total; beside them the row
// itself (shared, not copied) and the moments the dashboard's cards use.
struct InvoiceFigure
{
    QString status;
    std::optional<QDate> date;
    Money total;
    Row row;
    QString createdAt;                  // as stored: ISO-8601 text sorts as its instant
    std::optional<QDateTime> updatedAt; // when it has a readable one
};
// Throws, naming the column, on a value of the wrong type.
QList<InvoiceFigure> invoiceFigures(const QList<Row> &invoices, const QHash<QString, QList<Row>> &itemsByInvoice);
// One invoice's items as lines (summaryInvoiceLine), each read once when it
// arrives; `error` is what reading one of them threw, thrown when the
// invoice's total is worked out.
struct InvoiceItemLines
{
    QList<InvoiceLine> lines;
    std::exception_ptr error;
};
QList<InvoiceFigure> invoiceFigures(const QList<Row> &invoices, const QHash<QString, InvoiceItemLines> &itemsByInvoice);
AnalyticsData analyticsOf(const QList<InvoiceFigure> &figures, AnalyticsPeriod period, const QDateTime &now);

// Every invoice's figure after one computation, shared by every reader.
struct InvoiceFigureSet
{
    std::shared_ptr<const QList<InvoiceFigure>> figures;
    bool operator==(const InvoiceFigureSet &other) const { return figures == other.figures; }
};

// The rows the figures are computed from, read once and kept live: the live
// invoice rows and, read beside them by pages of their own, the user's invoice
// items, kept current by their change channel. Every change recomputes the
// invoices' totals once, on a worker, with each period's figures of the day;
// the analytics and the dashboard's invoice cards come from them without a
// read, at once when the rows are there. An item deletion for an item not read
// here changes nothing.
class AnalyticsRows
{
public:
    AnalyticsRows(BackendClient &client, Clock &clock);
    ~AnalyticsRows();
    AnalyticsRows(const AnalyticsRows &) = delete;
    AnalyticsRows &operator=(const AnalyticsRows &) = delete;

    // The figures of `period` after every change; the current ones at once
    // when there are some. Ends with this object.
    Stream<AnalyticsData> figures(AnalyticsPeriod period) const;
    // Every invoice's figure after every change, likewise.
    Stream<InvoiceFigureSet> figureSets() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

// The figures after every change of the user's invoices, and, debounced by
// kItemsDebounce on `clock`, after every change of their items (they arrive after
// their invoice, in one burst per save, and replacing items touches no invoice
// row). A newer change supersedes a computation still running. Signed out: the
// empty value once.
Stream<AnalyticsData> analyticsDataStream(BackendClient &client, Clock &clock, AnalyticsPeriod period);
inline constexpr std::chrono::milliseconds kItemsDebounce{50};

// The chosen period; it lives as long as the application, so the choice
// survives leaving the page.
inline const auto analyticsPeriodProvider = StateProvider<AnalyticsPeriod>([](Ref &) {
    return AnalyticsPeriod::month;
});

// The rows behind every period's figures and the dashboard's invoice cards.
// They stay live while the application runs (a new user reads anew), so a
// second visit of either page shows its figures at once and reads nothing.
inline const auto analyticsRowsProvider = Provider<std::shared_ptr<AnalyticsRows>>([](Ref &ref) {
    ref.watch(mailUserIdProvider);
    return std::make_shared<AnalyticsRows>(*ref.read(backendClientProvider), *ref.read(clockProvider));
});

// The figures of each watched period, from the shared rows; the page's
// refresh reads the rows again (refreshAnalytics).
inline const auto analyticsDataProvider = StreamProvider<AnalyticsData>::family<AnalyticsPeriod>(
    [](Ref &ref, const AnalyticsPeriod &period) { return ref.watch(analyticsRowsProvider)->figures(period); },
    Lifetime::AutoDispose);

void refreshAnalytics(ProviderContainer &container);

} // namespace vormeld
