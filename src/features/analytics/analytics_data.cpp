#include "features/analytics/analytics_data.h"

#include "data/repositories/signed_in_user.h"
#include "data/row_reader.h"
#include "features/invoices/invoice_status.h"
#include "platform/async/clock.h"
#include "platform/async/fire_and_forget.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/query_builder.h"
#include "platform/backend/realtime_client.h"

#include <QLocale>
#include <QMap>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace vormeld {

namespace {

const QString invoicesTable = QStringLiteral("invoices");
const QString itemsTable = QStringLiteral("invoice_items");
const QString invoiceIdColumn = QStringLiteral("invoice_id");

QString label(const QDate &date, const QString &pattern)
{
    static const QLocale enUs(QLocale::English, QLocale::UnitedStates);
    return enUs.toString(date, pattern);
}

// The issue date, or nothing when missing or not a year-month-day text.
std::optional<QDate> issueDate(const RowReader &r)
{
    const auto text = r.optionalText(QStringLiteral("issue_date"));
    if (!text)
        return std::nullopt;
    const QDate date = QDate::fromString(text->left(10), Qt::ISODate);
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

struct Dated
{
    QDate date;
    Money total;
};

QList<RevenuePoint> dailyPoints(const QList<Dated> &rows, const QDate &today)
{
    // Keyed by calendar date and kept only for the 30 window days, so a date of
    // another year never joins a window day.
    const QDate first = today.addDays(-29);
    QMap<QDate, Money> buckets;
    for (const Dated &row : rows) {
        if (row.date >= first && row.date <= today)
            buckets[row.date] += row.total;
    }
    QList<RevenuePoint> points;
    if (buckets.isEmpty())
        return points;
    for (QDate day = buckets.firstKey(); day <= buckets.lastKey(); day = day.addDays(1))
        points.append({label(day, QStringLiteral("MMM d")), buckets.value(day)});
    return points;
}

QList<RevenuePoint> monthlyPoints(const QList<Dated> &rows, const QDate &today)
{
    QList<RevenuePoint> points;
    for (const Dated &row : rows) {
        const int distance = (today.year() - row.date.year()) * 12 + (today.month() - row.date.month());
        if (distance <= 11)
            points.append({label(row.date, QStringLiteral("MMM d")), row.total});
    }
    return points;
}

QList<RevenuePoint> yearlyPoints(const QList<Dated> &rows)
{
    struct Month
    {
        QDate firstSeen;
        RevenuePoint point;
    };
    QList<Month> months;
    QHash<QString, qsizetype> index;
    for (const Dated &row : rows) {
        const QString name = label(row.date, QStringLiteral("MMM yy"));
        const auto it = index.constFind(name);
        if (it == index.cend()) {
            index.insert(name, months.size());
            months.append({row.date, {name, row.total}});
        } else {
            months[*it].point.value += row.total;
        }
    }
    std::stable_sort(months.begin(), months.end(),
                     [](const Month &a, const Month &b) { return a.firstSeen < b.firstSeen; });
    QList<RevenuePoint> points;
    for (const Month &month : months)
        points.append(month.point);
    return points;
}

} // namespace

AnalyticsData computeAnalytics(const QList<Row> &invoices, const QHash<QString, QList<Row>> &itemsByInvoice,
                               AnalyticsPeriod period, const QDateTime &now)
{
    AnalyticsData data;
    QList<Dated> dated;
    for (const Row &invoice : invoices) {
        const RowReader r(invoice);
        const Money total = summaryInvoiceTotal(invoice, itemsByInvoice.value(r.text(QStringLiteral("id"))));
        const QString status = r.optionalText(QStringLiteral("status")).value_or(QStringLiteral("draft"));
        if (status == QLatin1String("paid")) {
            data.billed += total;
            data.collected += total;
            ++data.paidCount;
        } else if (status != QLatin1String("draft") && status != QLatin1String("cancelled")) {
            data.billed += total;
            data.outstanding += total;
            ++data.unpaidCount;
        }
        if (const auto date = issueDate(r))
            dated.append({*date, total});
    }
    data.invoiceCount = int(invoices.size());
    const QDate today = now.toLocalTime().date();
    switch (period) {
    case AnalyticsPeriod::day: data.points = dailyPoints(dated, today); break;
    case AnalyticsPeriod::month: data.points = monthlyPoints(dated, today); break;
    case AnalyticsPeriod::year: data.points = yearlyPoints(dated); break;
    }
    return data;
}

namespace {

struct AnalyticsStreamState
{
    QPointer<BackendClient> client;
    Clock *clock = nullptr;
    AnalyticsPeriod period = AnalyticsPeriod::month;
    Stream<AnalyticsData>::DataFn onData;
    Stream<AnalyticsData>::ErrorFn onError;
    bool active = true;
    std::optional<QList<Row>> rows; // the newest emission of the invoices
    int generation = 0;
    std::unique_ptr<ClockTimer> debounce;
};

QCoro::Task<> compute(std::shared_ptr<AnalyticsStreamState> state)
{
    const int generation = ++state->generation;
    state->debounce.reset();
    const QList<Row> rows = state->rows.value_or(QList<Row>());
    try {
        QHash<QString, QList<Row>> items;
        if (!rows.isEmpty()) {
            if (!state->client)
                co_return;
            QVariantList ids;
            ids.reserve(rows.size());
            for (const Row &row : rows)
                ids.append(row.value(QStringLiteral("id")));
            QueryBuilder query = state->client->from(itemsTable);
            query.select(QStringLiteral("invoice_id, quantity, unit_price"));
            const QString column = invoiceIdColumn;
            const QList<Row> found = co_await selectInChunks(query, column, ids);
            if (!state->active || generation != state->generation)
                co_return;
            for (const Row &item : found)
                items[item.value(invoiceIdColumn).toString()].append(item);
        }
        const AnalyticsData data = computeAnalytics(rows, items, state->period, state->clock->now());
        state->onData(data);
    } catch (...) {
        if (state->active && generation == state->generation)
            state->onError(std::current_exception());
    }
}

} // namespace

Stream<AnalyticsData> analyticsDataStream(BackendClient &client, Clock &clock, AnalyticsPeriod period)
{
    QPointer<BackendClient> guarded = &client;
    Clock *clockPtr = &clock;
    return Stream<AnalyticsData>([guarded, clockPtr, period](Stream<AnalyticsData>::DataFn onData,
                                                            Stream<AnalyticsData>::ErrorFn onError) {
        auto state = std::make_shared<AnalyticsStreamState>();
        state->client = guarded;
        state->clock = clockPtr;
        state->period = period;
        state->onData = std::move(onData);
        state->onError = std::move(onError);
        const auto userId = guarded ? signedInUserId(*guarded) : std::nullopt;
        if (!userId) {
            // Delivered from the event loop, after the listener has its subscription.
            QTimer::singleShot(0, [state] {
                if (state->active)
                    state->onData(AnalyticsData());
            });
            return Subscription([state] { state->active = false; });
        }

        StreamOptions options;
        options.eqColumn = QStringLiteral("user_id");
        options.eqValue = *userId;
        options.orderColumn = QStringLiteral("issue_date");
        options.ascending = true;
        auto invoices = std::make_shared<Subscription>(guarded->realtime().stream(invoicesTable, options).listen(
            [state](const QList<Row> &rows) {
                if (!state->active)
                    return;
                state->rows = rows;
                fireAndForget(compute(state), QStringLiteral("analytics"));
            },
            [state](const std::exception_ptr &error) {
                if (state->active)
                    state->onError(error);
            }));

        // Item changes only say that the figures are stale: no rows are read here.
        static int channels = 0;
        QPointer<RealtimeChannel> channel =
            guarded->realtime().channel(QStringLiteral("public:invoice_items:analytics:%1").arg(++channels));
        channel->onPostgresChanges(PostgresChangeEvent::All, QStringLiteral("public"), itemsTable, QString(),
                                   [state](const PostgresChange &) {
                                       if (!state->active || !state->rows)
                                           return;
                                       state->debounce = state->clock->callAfter(kItemsDebounce, [state] {
                                           if (state->active)
                                               fireAndForget(compute(state), QStringLiteral("analytics"));
                                       });
                                   });
        channel->subscribe();
        return Subscription([state, invoices, guarded, channel] {
            state->active = false;
            state->debounce.reset();
            invoices->cancel();
            if (guarded && channel)
                guarded->realtime().removeChannel(channel);
        });
    });
}

void refreshAnalytics(ProviderContainer &container)
{
    for (const AnalyticsPeriod period : {AnalyticsPeriod::day, AnalyticsPeriod::month, AnalyticsPeriod::year})
        container.invalidate(analyticsDataProvider(period));
}

} // namespace vormeld
