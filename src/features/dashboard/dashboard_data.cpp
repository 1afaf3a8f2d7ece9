#include "features/dashboard/dashboard_data.h"

#include "data/repositories/signed_in_user.h"
#include "data/row_reader.h"
#include "features/invoices/invoice_status.h"
#include "platform/async/clock.h"
#include "platform/async/fire_and_forget.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/query_builder.h"
#include "platform/format/date_format.h"

#include <QHash>
#include <QtConcurrent/QtConcurrentRun>

#include <qcorofuture.h>
#include <qcorosignal.h>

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

// The columns the invoice figures use: the totals, the open list and the
// monthly profit.
const QString invoiceColumns =
    QStringLiteral("id, invoice_number, customer_name, status, due_date, tax_rate, discount, created_at, updated_at");
const QString itemColumns = QStringLiteral("invoice_id, quantity, unit_price");

// Every invoice's total through the items read beside it.
QHash<QString, Money> invoiceTotals(const DashboardInvoiceRows &rows)
{
    QHash<QString, Money> totals;
    for (const Row &invoice : rows.invoices) {
        const QString id = invoice.value(idColumn).toString();
        totals.insert(id, summaryInvoiceTotal(invoice, rows.itemsByInvoice.value(id)));
    }
    return totals;
}

QHash<QString, Money> totalsOf(const DashboardInvoiceRows &rows)
{
    return rows.totals ? *rows.totals : invoiceTotals(rows);
}

// Worked out on a worker; a row that does not read fails the read with its
// own message, handed back rather than thrown across the thread.
struct Grouped
{
    DashboardInvoiceRows rows;
    std::exception_ptr error;
};

Grouped grouped(DashboardInvoiceRows rows, const QList<Row> &itemRows)
{
    Grouped out;
    try {
        for (const Row &item : itemRows)
            rows.itemsByInvoice[item.value(invoiceIdColumn).toString()].append(item);
        rows.totals = invoiceTotals(rows);
        out.rows = std::move(rows);
    } catch (...) {
        out.error = std::current_exception();
    }
    return out;
}

QCoro::Task<DashboardInvoiceRows> awaitRead(std::shared_ptr<DashboardInvoiceRead> read)
{
    if (!read->done)
        co_await qCoro(read.get(), &DashboardInvoiceRead::finished);
    if (read->error)
        std::rethrow_exception(read->error);
    co_return DashboardInvoiceRows(*read->rows);
}

QCoro::Task<> runRead(std::shared_ptr<DashboardInvoiceRead> read, QCoro::Task<DashboardInvoiceRows> rows)
{
    try {
        read->rows = co_await std::move(rows);
    } catch (...) {
        read->error = std::current_exception();
    }
    read->done = true;
    Q_EMIT read->finished();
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

QCoro::Task<DashboardInvoiceRows> readDashboardInvoices(BackendClient &client)
{
    const auto userId = signedInUserId(client);
    if (!userId)
        co_return DashboardInvoiceRows{};
    QueryBuilder invoicesQuery = ownRows(client, QStringLiteral("invoices"), *userId, invoiceColumns);
    invoicesQuery.order(QStringLiteral("created_at"), false);
    // Row security gives a user only the items of their own invoices, so the
    // items are read by pages of their own, beside the invoices, instead of by
    // lists of invoice ids after them.
    QueryBuilder itemsQuery = client.from(QStringLiteral("invoice_items"));
    itemsQuery.select(itemColumns);

    QCoro::Task<QList<Row>> invoices = invoicesQuery.executeAll();
    QCoro::Task<QList<Row>> items = itemsQuery.executeAll();
    DashboardInvoiceRows rows;
    rows.invoices = co_await std::move(invoices);
    QList<Row> itemRows = co_await std::move(items);
    // Grouping and totals of a long history take longer than a frame: on a
    // worker, with rows that no other thread touches meanwhile.
    Grouped done = co_await QtConcurrent::run(grouped, std::move(rows), std::move(itemRows));
    if (done.error)
        std::rethrow_exception(done.error);
    co_return std::move(done.rows);
}

std::shared_ptr<DashboardInvoiceRead> startDashboardInvoiceRead(BackendClient &client)
{
    auto read = std::make_shared<DashboardInvoiceRead>();
    fireAndForget(runRead(read, readDashboardInvoices(client)), QStringLiteral("dashboard invoices"));
    return read;
}

InvoiceDashboardData invoiceOverview(const DashboardInvoiceRows &rows)
{
    InvoiceDashboardData data;
    const QHash<QString, Money> totals = totalsOf(rows);
    for (const Row &invoice : rows.invoices) {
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
    return data;
}

Money monthlyProfit(const DashboardInvoiceRows &rows, const QDateTime &now)
{
    const auto [monthStart, nextMonthStart] = currentMonthBounds(now);
    const QString updatedColumn = QStringLiteral("updated_at");
    const QHash<QString, Money> totals = totalsOf(rows);
    Money sum;
    for (const Row &invoice : rows.invoices) {
        if (invoice.value(statusColumn).toString() != QLatin1String("paid"))
            continue;
        const auto updated = RowReader(invoice).optionalDateTime(updatedColumn);
        if (updated && *updated >= monthStart && *updated < nextMonthStart)
            sum += totals.value(invoice.value(idColumn).toString());
    }
    return sum;
}

QCoro::Task<InvoiceDashboardData> loadInvoiceDashboard(BackendClient &client)
{
    co_return invoiceOverview(co_await readDashboardInvoices(client));
}

QCoro::Task<Money> loadMonthlyProfit(BackendClient &client, Clock &clock)
{
    const QDateTime now = clock.now();
    co_return monthlyProfit(co_await readDashboardInvoices(client), now);
}

QCoro::Task<InvoiceDashboardData> invoiceOverviewOf(std::shared_ptr<DashboardInvoiceRead> read)
{
    co_return invoiceOverview(co_await awaitRead(std::move(read)));
}

QCoro::Task<Money> monthlyProfitOf(std::shared_ptr<DashboardInvoiceRead> read, QDateTime now)
{
    co_return monthlyProfit(co_await awaitRead(std::move(read)), now);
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
