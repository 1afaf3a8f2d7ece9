/*
 * Works out the dashboard's numbers and short lists for the signed-in user. Appointment,
 * conversation, customer and post data come from direct queries, while invoice figures come from
 * AnalyticsRows. The invoice sums are made by two plain functions, invoiceOverview and
 * monthlyProfit, which serve both the one-time loaders and the live streams, so both give the same
 * answer. The loaders wait for the first set of figures and calculate in place; the streams
 * calculate on a worker and use a generation number to drop results that are out of date.
 */
#include "features/dashboard/dashboard_data.h"

#include "data/repositories/signed_in_user.h"
#include "data/row_reader.h"
#include "features/invoices/invoice_status.h"
#include "platform/async/clock.h"
#include "platform/async/fire_and_forget.h"
#include "platform/async/worker.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/query_builder.h"
#include "platform/format/date_format.h"

#include <QPromise>

#include <qcorofuture.h>

#include <algorithm>

namespace vormeld {

namespace {

const QString userIdColumn = QStringLiteral("user_id");
const QString idColumn = QStringLiteral("id");
const QString statusColumn = QStringLiteral("status");
// The length of three lists: upcoming appointments, recent conversations and open invoices.
// Scheduled posts have their own limit of 10.
constexpr int kListLength = 5;

// The queries built here start from this one, which holds the filter on the user; a query made
// without it would not be limited to the user's own rows.
QueryBuilder ownRows(BackendClient &client, const QString &table, const QString &userId,
                     const QString &columns = QStringLiteral("*"))
{
    QueryBuilder query = client.from(table);
    query.select(columns).eq(userIdColumn, userId);
    return query;
}

// One listener's figures: a newer set, an error or the end of the listening
// drops what a worker still works out for an older one.
template<typename T>
struct FigureDelivery
{
    typename Stream<T>::DataFn onData;
    // Raised for each new set and each error. If set 3 arrives while set 2 is still being worked
    // out, the result of 2 finds 3 here and is dropped.
    int generation = 0;
    bool active = true;
};

// Parameters are taken by value because the coroutine outlives the call that starts it; references
// would dangle after the first wait.
template<typename T, typename Fn>
QCoro::Task<> deliverFromWorker(std::shared_ptr<FigureDelivery<T>> delivery, int generation,
                                std::shared_ptr<const QList<InvoiceFigure>> figures, Fn fn)
{
    // The work holds its own share of the figures, so the list lives until the worker is done,
    // even if a newer set has replaced it.
    auto work = [fn, figures = std::move(figures)] { return fn(*figures); };
    QCoro::Task<T> worked = onWorker(std::move(work));
    const T value = co_await std::move(worked);
    // Checked after the wait, since the listener may have left or a newer set arrived meanwhile.
    if (delivery->active && delivery->generation == generation)
        delivery->onData(value);
}

// Each set's figures are worked out on a worker: a long history's pass over
// every invoice would hold the window (the figures themselves are shared and
// never written, so the worker reads them as they are).
template<typename T, typename Fn>
Stream<T> fromFigures(Stream<InvoiceFigureSet> sets, Fn fn)
{
    return Stream<T>([sets, fn](typename Stream<T>::DataFn onData, typename Stream<T>::ErrorFn onError) {
        // Shared by the callbacks, the running tasks and the subscription, so a late task still
        // finds it after the listener has gone.
        auto delivery = std::make_shared<FigureDelivery<T>>();
        delivery->onData = std::move(onData);
        auto inner = std::make_shared<Subscription>(sets.listen(
            [fn, delivery](const InvoiceFigureSet &set) {
                fireAndForget(deliverFromWorker<T>(delivery, ++delivery->generation, set.figures, fn),
                              QStringLiteral("dashboard figures"));
            },
            [delivery, onError = std::move(onError)](const std::exception_ptr &error) {
                // Makes running work outdated, so that older figures do not appear after the
                // error.
                ++delivery->generation;
                onError(error);
            }));
        return Subscription([delivery, inner] {
            // Cancelling stops new sets; the flag stops results a worker is still calculating.
            delivery->active = false;
            inner->cancel();
        });
    });
}

// The first figures of rows read for this call alone, which go with it.
QCoro::Task<InvoiceFigureSet> figuresOnce(BackendClient &client, Clock &clock)
{
    // Rows and subscription live in this coroutine's frame, so they last through the wait and end
    // with the call.
    auto rows = std::make_shared<AnalyticsRows>(client, clock);
    auto promise = std::make_shared<QPromise<InvoiceFigureSet>>();
    promise->start();
    const Subscription subscription = rows->figureSets().listen(
        [promise](const InvoiceFigureSet &set) {
            // The first set or error settles the promise; whatever follows is ignored, as a
            // promise finishes once.
            if (promise->future().isFinished())
                return;
            promise->addResult(set);
            promise->finish();
        },
        [promise](const std::exception_ptr &error) {
            if (promise->future().isFinished())
                return;
            promise->setException(error);
            promise->finish();
        });
    QFuture<InvoiceFigureSet> future = promise->future();
    co_await future;
    // An error stored in the promise is thrown here to the caller.
    co_return future.result();
}

} // namespace

// Local day limits, each meant as an exclusive end or inclusive start. Days are added to the date
// and then turned into a time, so a day of 23 or 25 hours at a clock change still ends at the
// right moment.
DashboardDayBounds dashboardDayBounds(const QDateTime &now)
{
    const QDate today = now.toLocalTime().date();
    DashboardDayBounds bounds;
    bounds.todayStart = today.startOfDay();
    bounds.tomorrowStart = today.addDays(1).startOfDay();
    // dayOfWeek() runs from 1 for Monday to 7 for Sunday: a Wednesday adds 5 days, a Sunday 1 and
    // a Monday 7, so the result is always after today.
    bounds.nextMondayStart = today.addDays(8 - today.dayOfWeek()).startOfDay();
    return bounds;
}

std::pair<QDateTime, QDateTime> currentMonthBounds(const QDateTime &now)
{
    const QDate today = now.toLocalTime().date();
    const QDate first(today.year(), today.month(), 1);
    // The end is exclusive, and addMonths carries over the year: December ends at the start of 1
    // January.
    return {first.startOfDay(), first.addMonths(1).startOfDay()};
}

QCoro::Task<DashboardStats> loadDashboardStats(BackendClient &client, Clock &clock)
{
    const auto userId = signedInUserId(client);
    if (!userId)
        co_return DashboardStats{};
    // One reading of the clock serves all comparisons below, so the counts agree even if midnight
    // passes during the load.
    const QDateTime now = clock.now().toLocalTime();
    const DashboardDayBounds bounds = dashboardDayBounds(now);
    const QString customersTable = QStringLiteral("customers");
    const QString conversationsTable = QStringLiteral("conversations");

    // Started together (each task runs up to its request at once), awaited in turn.
    QCoro::Task<qint64> customers = ownRows(client, customersTable, *userId, idColumn).count();
    QCoro::Task<qint64> conversations = ownRows(client, conversationsTable, *userId, idColumn).count();
    QueryBuilder entriesQuery = ownRows(client, QStringLiteral("appointments"), *userId);
    // The order matters below, where the first matching rows are taken as the next appointments.
    entriesQuery.order(QStringLiteral("start_time"));
    QCoro::Task<QList<Row>> entries = entriesQuery.executeAll();
    // Conversations without a message yet would come first in a plain descending order.
    QueryBuilder recentQuery = ownRows(client, conversationsTable, *userId);
    recentQuery.order(QStringLiteral("last_message_at"), false, Nulls::Last).limit(kListLength);
    QCoro::Task<QList<Row>> recent = recentQuery.execute();

    DashboardStats stats;
    stats.customerCount = int(co_await std::move(customers));
    stats.conversationCount = int(co_await std::move(conversations));
    const QList<Row> entryRows = co_await std::move(entries);
    stats.recentConversations = co_await std::move(recent);

    const QString startColumn = QStringLiteral("start_time");
    for (const Row &row : entryRows) {
        const RowReader r(row);
        // A row without a status counts as scheduled.
        const QString status = r.optionalText(statusColumn).value_or(QStringLiteral("scheduled"));
        // A row without a start time is left out of the day counts and the upcoming list but still
        // counts under its status.
        if (const auto start = r.optionalDateTime(startColumn)) {
            if (*start >= bounds.todayStart && *start < bounds.tomorrowStart)
                ++stats.appointmentsToday;
            // The week runs from today to Sunday: on a Wednesday, Monday's appointments are not
            // counted. Both day counts take rows of any status, including those from earlier
            // today.
            if (*start >= bounds.todayStart && *start < bounds.nextMondayStart)
                ++stats.appointmentsThisWeek;
            // Rows come by start time, so the first five after now are the nearest ones.
            if (*start > now && status == QLatin1String("scheduled")
                && stats.upcomingAppointments.size() < kListLength)
                stats.upcomingAppointments.append(row);
        }
        if (status == QLatin1String("scheduled"))
            ++stats.scheduledCount;
        else if (status == QLatin1String("completed"))
            ++stats.completedCount;
        else if (status == QLatin1String("cancelled"))
            ++stats.cancelledCount;
    }
    co_return stats;
}

// Sums over the whole history. For a draft of 100, paid 200, sent 300 and overdue 50, billed is
// 550 and outstanding 350, with two open and one overdue.
InvoiceDashboardData invoiceOverview(const QList<InvoiceFigure> &figures)
{
    InvoiceDashboardData data;
    // Pointers into figures avoid copying rows that will not be shown; they hold as long as that
    // list is unchanged.
    QList<const InvoiceFigure *> open;
    for (const InvoiceFigure &figure : figures) {
        const QString &status = figure.status;
        if (status != QLatin1String("draft") && status != QLatin1String("cancelled"))
            data.billedTotal += figure.total;
        if (status == QLatin1String("sent") || status == QLatin1String("overdue")) {
            open.append(&figure);
            ++data.openCount;
            data.outstandingTotal += figure.total;
        }
        if (status == QLatin1String("overdue"))
            ++data.overdueCount;
    }
    // The newest created first; only the first few are shown.
    const auto newer = [](const InvoiceFigure *a, const InvoiceFigure *b) { return a->createdAt > b->createdAt; };
    // Keeps the sort range inside the list when fewer than five are open.
    const qsizetype shown = std::min<qsizetype>(kListLength, open.size());
    // Puts just the shown ones in order and leaves the rest unsorted, which is cheaper than a full
    // sort of a long list.
    std::partial_sort(open.begin(), open.begin() + shown, open.end(), newer);
    for (qsizetype i = 0; i < shown; ++i) {
        Row row = open[i]->row;
        // Added to a copy of the row, so the shared figures stay as they are. The sums above stay
        // in Money; the double is for this entry alone.
        row.insert(QStringLiteral("_total"), open[i]->total.toDouble());
        data.openInvoices.append(row);
    }
    return data;
}

// Adds up the paid invoices whose last update falls in the local month of now. One without an
// update time is left out, and any moment within the month gives the same limits.
Money monthlyProfit(const QList<InvoiceFigure> &figures, const QDateTime &now)
{
    const auto [localStart, localEnd] = currentMonthBounds(now);
    // Compared as instants: a local bound would go through the zone rules at
    // every comparison, for every paid invoice of a long history.
    const QDateTime monthStart = localStart.toUTC();
    const QDateTime nextMonthStart = localEnd.toUTC();
    Money sum;
    for (const InvoiceFigure &figure : figures) {
        if (figure.status == QLatin1String("paid") && figure.updatedAt && *figure.updatedAt >= monthStart
            && *figure.updatedAt < nextMonthStart)
            sum += figure.total;
    }
    return sum;
}

QCoro::Task<InvoiceDashboardData> loadInvoiceDashboard(BackendClient &client, Clock &clock)
{
    // The awaited set is a temporary that lives to the end of this statement, long enough for the
    // reference to its figures.
    co_return invoiceOverview(*(co_await figuresOnce(client, clock)).figures);
}

QCoro::Task<Money> loadMonthlyProfit(BackendClient &client, Clock &clock)
{
    // Read before the wait, so a load that runs past the end of the month still reports the month
    // it was asked for.
    const QDateTime now = clock.now();
    co_return monthlyProfit(*(co_await figuresOnce(client, clock)).figures, now);
}

Stream<InvoiceDashboardData> invoiceDashboardStream(Stream<InvoiceFigureSet> sets)
{
    return fromFigures<InvoiceDashboardData>(std::move(sets),
                                             [](const QList<InvoiceFigure> &figures) { return invoiceOverview(figures); });
}

// Any day of the month will do. The month is fixed when the stream is made, so a new month needs a
// new stream.
Stream<Money> monthlyProfitStream(Stream<InvoiceFigureSet> sets, const QDate &month)
{
    const QDateTime inMonth = month.startOfDay();
    return fromFigures<Money>(std::move(sets),
                              [inMonth](const QList<InvoiceFigure> &figures) { return monthlyProfit(figures, inMonth); });
}

Stream<InvoiceDashboardData> invoiceDashboardStream(const AnalyticsRows &rows)
{
    return invoiceDashboardStream(rows.figureSets());
}

Stream<Money> monthlyProfitStream(const AnalyticsRows &rows, const QDate &month)
{
    return monthlyProfitStream(rows.figureSets(), month);
}

// The next posts still waiting to go out, soonest first. Without a signed-in user the list is
// empty and no request is made.
QCoro::Task<QList<QVariantMap>> loadUpcomingScheduledPosts(BackendClient &client, Clock &clock)
{
    const auto userId = signedInUserId(client);
    if (!userId)
        co_return QList<QVariantMap>{};
    const QString scheduledFor = QStringLiteral("scheduled_for");
    const QString columns = QStringLiteral("id, platform, content, scheduled_for, status");
    QueryBuilder query = ownRows(client, QStringLiteral("social_posts"), *userId, columns);
    query.eq(statusColumn, QStringLiteral("scheduled"))
        .gte(scheduledFor, toIsoUtc(clock.now()))
        .order(scheduledFor)
        .limit(10);
    co_return co_await query.execute();
}

} // namespace vormeld
