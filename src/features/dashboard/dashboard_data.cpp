#include "features/dashboard/dashboard_data.h"

#include "data/repositories/signed_in_user.h"
#include "data/row_reader.h"
#include "features/invoices/invoice_status.h"
#include "platform/async/clock.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/query_builder.h"
#include "platform/format/date_format.h"

#include <QHash>

namespace vormeld {

namespace {

const QString userIdColumn = QStringLiteral("user_id");
const QString idColumn = QStringLiteral("id");
const QString statusColumn = QStringLiteral("status");
const QString invoiceIdColumn = QStringLiteral("invoice_id");
constexpr int kListLength = 5;

QueryBuilder ownRows(BackendClient &client, const QString &table, const QString &userId,
                     const QString &columns = QStringLiteral("*"))
{
    QueryBuilder query = client.from(table);
    query.select(columns).eq(userIdColumn, userId);
    return query;
}

// The item query of the invoice totals, built before any wait so that no
// reference to the client is needed after one.
QueryBuilder itemsQuery(BackendClient &client)
{
    QueryBuilder query = client.from(QStringLiteral("invoice_items"));
    query.select(QStringLiteral("*"));
    return query;
}

// Every invoice's total through its items, read in chunks of ids: one list
// filter per hundred invoices instead of one query per invoice.
QCoro::Task<QHash<QString, Money>> invoiceTotals(QueryBuilder items, QList<Row> invoices)
{
    QVariantList ids;
    ids.reserve(invoices.size());
    for (const Row &invoice : invoices)
        ids.append(invoice.value(idColumn));
    const QString column = invoiceIdColumn;
    const QList<Row> found = co_await selectInChunks(std::move(items), column, ids);
    QHash<QString, QList<Row>> byInvoice;
    for (const Row &item : found)
        byInvoice[item.value(invoiceIdColumn).toString()].append(item);
    QHash<QString, Money> totals;
    for (const Row &invoice : invoices) {
        const QString id = invoice.value(idColumn).toString();
        totals.insert(id, summaryInvoiceTotal(invoice, byInvoice.value(id)));
    }
    co_return totals;
}

} // namespace

DashboardDayBounds dashboardDayBounds(const QDateTime &now)
{
    const QDate today = now.toLocalTime().date();
    DashboardDayBounds bounds;
    bounds.todayStart = today.startOfDay();
    bounds.tomorrowStart = today.addDays(1).startOfDay();
    bounds.nextMondayStart = today.addDays(8 - today.dayOfWeek()).startOfDay();
    return bounds;
}

std::pair<QDateTime, QDateTime> currentMonthBounds(const QDateTime &now)
{
    const QDate today = now.toLocalTime().date();
    const QDate first(today.year(), today.month(), 1);
    return {first.startOfDay(), first.addMonths(1).startOfDay()};
}

QCoro::Task<DashboardStats> loadDashboardStats(BackendClient &client, Clock &clock)
{
    const auto userId = signedInUserId(client);
    if (!userId)
        co_return DashboardStats{};
    const QDateTime now = clock.now().toLocalTime();
    const DashboardDayBounds bounds = dashboardDayBounds(now);
    const QString customersTable = QStringLiteral("customers");
    const QString conversationsTable = QStringLiteral("conversations");

    // Started together (each task runs up to its request at once), awaited in turn.
    QCoro::Task<qint64> customers = ownRows(client, customersTable, *userId, idColumn).count();
    QCoro::Task<qint64> conversations = ownRows(client, conversationsTable, *userId, idColumn).count();
    QueryBuilder entriesQuery = ownRows(client, QStringLiteral("appointments"), *userId);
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
        const QString status = r.optionalText(statusColumn).value_or(QStringLiteral("scheduled"));
        if (const auto start = r.optionalDateTime(startColumn)) {
            if (*start >= bounds.todayStart && *start < bounds.tomorrowStart)
                ++stats.appointmentsToday;
            if (*start >= bounds.todayStart && *start < bounds.nextMondayStart)
                ++stats.appointmentsThisWeek;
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

QCoro::Task<InvoiceDashboardData> loadInvoiceDashboard(BackendClient &client)
{
    const auto userId = signedInUserId(client);
    if (!userId)
        co_return InvoiceDashboardData{};
    QueryBuilder invoicesQuery = ownRows(client, QStringLiteral("invoices"), *userId);
    invoicesQuery.order(QStringLiteral("created_at"), false);
    QueryBuilder items = itemsQuery(client);

    const QList<Row> invoices = co_await invoicesQuery.executeAll();
    InvoiceDashboardData data;
    if (invoices.isEmpty())
        co_return data;
    const QHash<QString, Money> totals = co_await invoiceTotals(std::move(items), invoices);
    for (const Row &invoice : invoices) {
        const Money total = totals.value(invoice.value(idColumn).toString());
        const QString status = invoiceStatus(invoice);
        if (status != QLatin1String("draft") && status != QLatin1String("cancelled"))
            data.billedTotal += total;
        if (status == QLatin1String("sent") || status == QLatin1String("overdue")) {
            if (data.openInvoices.size() < kListLength) {
                Row open = invoice;
                open.insert(QStringLiteral("_total"), total.toDouble());
                data.openInvoices.append(open);
            }
            ++data.openCount;
            data.outstandingTotal += total;
        }
        if (status == QLatin1String("overdue"))
            ++data.overdueCount;
    }
    co_return data;
}

QCoro::Task<Money> loadMonthlyProfit(BackendClient &client, Clock &clock)
{
    const auto userId = signedInUserId(client);
    if (!userId)
        co_return Money();
    const auto [monthStart, nextMonthStart] = currentMonthBounds(clock.now());
    const QString updatedColumn = QStringLiteral("updated_at");
    QueryBuilder paidQuery = ownRows(client, QStringLiteral("invoices"), *userId);
    paidQuery.eq(statusColumn, QStringLiteral("paid"))
        .gte(updatedColumn, toIsoUtc(monthStart))
        .lt(updatedColumn, toIsoUtc(nextMonthStart));
    QueryBuilder items = itemsQuery(client);

    const QList<Row> paid = co_await paidQuery.executeAll();
    if (paid.isEmpty())
        co_return Money();
    const QHash<QString, Money> totals = co_await invoiceTotals(std::move(items), paid);
    Money sum;
    for (const Row &invoice : paid)
        sum += totals.value(invoice.value(idColumn).toString());
    co_return sum;
}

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
