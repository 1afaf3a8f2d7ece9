/*
 * Reads and writes invoices and their line items in two backend tables, and works out the next
 * invoice number from the newest stored one. Creating an invoice and replacing its items each take
 * several requests, so the order of the steps matters: new rows go in first, and when a later step
 * fails, `undo` takes them back before the original error is rethrown. Queries are prepared from
 * the client before the first wait and get their remaining filters or rows once the ids are known.
 * `itemRows` and `fetchInvoice` share one convention, that the creation time carries the order of
 * the items.
 */
#include "data/repositories/invoice_repository.h"

#include "data/repositories/row_values.h"
#include "data/repositories/signed_in_user.h"
#include "platform/async/clock.h"
#include "platform/backend/backend_client.h"
#include "platform/error/error.h"
#include "platform/format/date_format.h"

#include <limits>

namespace vormeld {

// Each operation reads the session and the clock and builds every query it may
// send before its first wait, so the repository is not touched once a request
// is under way.

namespace {

const QString invoices = QStringLiteral("invoices");
const QString invoiceItems = QStringLiteral("invoice_items");
const QString invoiceIdColumn = QStringLiteral("invoice_id");
const QString createdAtColumn = QStringLiteral("created_at");
const QString firstNumber = QStringLiteral("INV-001");

// The number after `previous`: its trailing ASCII digits plus one. Digits that
// do not fit a 64-bit integer, or that cannot be increased within it, count as 0.
QString numberAfter(const QString &previous)
{
    // Scans back from the end, so only the last run of digits counts and everything before it is
    // dropped. "INV-2024-009" leaves "009", which gives "INV-010"; "INV-999" gives "INV-1000",
    // since the padding is a minimum width and never cuts.
    qsizetype start = previous.size();
    while (start > 0 && previous.at(start - 1) >= QLatin1Char('0') && previous.at(start - 1) <= QLatin1Char('9'))
        --start;
    // No trailing digit at all, which includes an empty text.
    if (start == previous.size())
        return firstNumber;
    bool ok = false;
    qlonglong value = QStringView(previous).mid(start).toLongLong(&ok);
    // The largest value has to be caught before the addition below, because signed overflow is
    // undefined in C++. With 0 the result is "INV-001".
    if (!ok || value == std::numeric_limits<qlonglong>::max())
        value = 0;
    return QStringLiteral("INV-") + QString::number(value + 1).rightJustified(3, QLatin1Char('0'));
}

// Rows stored in one request share one creation time on the server, which then
// gives them no order of their own. Each item gets a creation time one
// millisecond after the one before, so reading by creation time gives the items
// back in the order they were given, on every server.
QList<Row> itemRows(const QString &invoiceId, const QList<Row> &items, const QDateTime &writtenAt)
{
    static const QString columns[] = {QStringLiteral("description"), QStringLiteral("quantity"),
                                      QStringLiteral("unit_price")};
    QList<Row> rows;
    rows.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        // The index is the offset: the first item gets `writtenAt` itself, the third gets 2 ms
        // more. The order survives only as long as the text form keeps the milliseconds.
        Row row{{invoiceIdColumn, invoiceId}, {createdAtColumn, toIsoUtc(writtenAt.addMSecs(i))}};
        // Only these three keys are taken over, so an item that was read from the table earlier
        // does not bring its old id or creation time along. A missing key is sent without a value.
        for (const QString &column : columns)
            row.insert(column, items.at(i).value(column));
        rows << row;
    }
    return rows;
}

// Keeps the order of the rows and gives an empty list for no rows; `replaceItems` checks for that
// before it filters by the ids.
QVariantList idsOf(const QList<Row> &rows)
{
    QVariantList ids;
    for (const Row &row : rows)
        ids << row.value(idColumn);
    return ids;
}

// Takes back a write whose operation failed. The operation's own error is the
// one the caller gets; a failing clean-up is only logged.
QCoro::Task<> undo(QueryBuilder removal, QString what)
{
    // Nothing may escape from here, since the callers rethrow the first error only after this
    // returns.
    try {
        co_await removal.execute();
    } catch (...) {
        qWarning().noquote() << QStringLiteral("Could not remove %1: ").arg(what) + errorText(std::current_exception());
    }
}

} // namespace

// Only computes a number and reserves nothing: until a newer invoice is stored, a second call
// gives the same one.
QCoro::Task<QString> InvoiceRepository::nextInvoiceNumber() const
{
    const auto userId = signedInUserId(m_client);
    if (!userId)
        co_return firstNumber;
    const QueryBuilder newest = m_client.from(invoices)
                                    .select(QStringLiteral("invoice_number"))
                                    .eq(QStringLiteral("user_id"), *userId)
                                    .order(createdAtColumn, false)
                                    .limit(1);
    // Asks for a list instead of a single row, so a user without invoices is an empty result and
    // not an error.
    const QList<Row> rows = co_await newest.execute();
    if (rows.isEmpty())
        co_return firstNumber;
    const QVariant number = rows.first().value(QStringLiteral("invoice_number"));
    // A stored invoice without a number counts as 0 and so leads to "INV-001".
    co_return numberAfter(number.isNull() ? QStringLiteral("INV-000") : number.toString());
}

QCoro::Task<Row> InvoiceRepository::fetchInvoice(QString invoiceId) const
{
    const QueryBuilder invoice = m_client.from(invoices).select().eq(idColumn, invoiceId);
    const QueryBuilder items =
        m_client.from(invoiceItems).select().eq(invoiceIdColumn, invoiceId).order(createdAtColumn, true);
    // The invoice is awaited first, so an unknown id fails here and the items are never requested.
    Row row = co_await invoice.single();
    const QList<Row> itemList = co_await items.executeAll();
    row.insert(QStringLiteral("items"), QVariantList(itemList.cbegin(), itemList.cend()));
    co_return row;
}

QCoro::Task<Row> InvoiceRepository::createInvoice(InvoiceValues values, QString invoiceNumber, QList<Row> items) const
{
    // Throws inside the coroutine, so a signed-out caller gets the error through the task, before
    // anything is sent.
    const QString userId = requireSignedInUserId(m_client);
    const Row row{{QStringLiteral("user_id"), userId},
                  {QStringLiteral("customer_name"), values.customerName},
                  {QStringLiteral("customer_email"), nullable(values.customerEmail)},
                  {QStringLiteral("customer_id"), nullable(values.customerId)},
                  {QStringLiteral("invoice_number"), invoiceNumber},
                  {QStringLiteral("status"), values.status},
                  {QStringLiteral("issue_date"), toIsoDate(values.issueDate)},
                  {QStringLiteral("due_date"), values.dueDate ? QVariant(toIsoDate(*values.dueDate)) : QVariant()},
                  {QStringLiteral("notes"), nullable(values.notes)},
                  {QStringLiteral("tax_rate"), values.taxRate.toDouble()},
                  {QStringLiteral("discount"), values.discount.toDouble()}};
    // `select()` makes the insert return the stored row, whose id the items need.
    const QueryBuilder insertInvoice = m_client.from(invoices).insert(row).select();
    QueryBuilder insertItems = m_client.from(invoiceItems);
    // This removal has no filter yet and must not be executed before the invoice id is added to it
    // further down.
    QueryBuilder removeInvoice = m_client.from(invoices).remove();
    const QDateTime writtenAt = m_clock.now();

    const Row invoice = co_await insertInvoice.single();
    if (items.isEmpty())
        co_return invoice;
    const QString invoiceId = invoice.value(idColumn).toString();
    // C++ does not allow `co_await` inside a catch block, so the error is kept here and the
    // clean-up runs after the handler.
    std::exception_ptr failure;
    try {
        insertItems.insert(itemRows(invoiceId, items, writtenAt));
        co_await insertItems.execute();
        co_return invoice;
    } catch (...) {
        failure = std::current_exception();
    }
    // No invoice without its items: a retry would otherwise meet this one.
    removeInvoice.eq(idColumn, invoiceId);
    co_await undo(removeInvoice, QStringLiteral("the invoice whose items failed"));
    std::rethrow_exception(failure);
}

QCoro::Task<> InvoiceRepository::updateInvoice(QString invoiceId, InvoiceValues values, QString invoiceNumber) const
{
    Row row{{QStringLiteral("customer_name"), values.customerName},
            {QStringLiteral("customer_email"), nullable(values.customerEmail)},
            {QStringLiteral("customer_id"), nullable(values.customerId)},
            {QStringLiteral("invoice_number"), invoiceNumber},
            {QStringLiteral("status"), values.status},
            {QStringLiteral("issue_date"), toIsoDate(values.issueDate)},
            {QStringLiteral("notes"), nullable(values.notes)},
            {QStringLiteral("tax_rate"), values.taxRate.toDouble()},
            {QStringLiteral("discount"), values.discount.toDouble()}};
    // Leaving the key out keeps the stored date, whereas a null value would clear it.
    if (values.dueDate)
        row.insert(QStringLiteral("due_date"), toIsoDate(*values.dueDate));
    const QueryBuilder query = m_client.from(invoices).update(row).eq(idColumn, invoiceId);
    co_await query.execute();
}

QCoro::Task<> InvoiceRepository::replaceItems(QString invoiceId, QList<Row> items) const
{
    // The old ids are read before the insert; read afterwards, they would include the new items,
    // and the removal would delete those too. For example, with items 1 and 2 stored and 3 and 4
    // inserted, the removal names 1 and 2, and the clean-up after a failure names 3 and 4.
    const QueryBuilder stored = m_client.from(invoiceItems).select(idColumn).eq(invoiceIdColumn, invoiceId);
    QueryBuilder insertNew = m_client.from(invoiceItems);
    QueryBuilder removeOld = m_client.from(invoiceItems).remove().eq(invoiceIdColumn, invoiceId);
    // Copied before `removeOld` gets its id list, so both start with the invoice filter alone.
    // Executed in that state, either would delete all items of the invoice, so each needs its `in`
    // filter first.
    QueryBuilder removeNew = removeOld;
    const QDateTime writtenAt = m_clock.now();

    const QVariantList oldIds = idsOf(co_await stored.executeAll());
    QVariantList newIds;
    if (!items.isEmpty()) {
        // A failure here goes straight to the caller: the old items are still untouched and there
        // is nothing to take back.
        insertNew.insert(itemRows(invoiceId, items, writtenAt)).select(idColumn);
        newIds = idsOf(co_await insertNew.execute());
    }
    // Without old items the insert was the whole job.
    if (oldIds.isEmpty())
        co_return;
    std::exception_ptr failure;
    try {
        removeOld.in(idColumn, oldIds);
        co_await removeOld.execute();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // The old items stay; without the new ones the invoice is as it was.
    if (!newIds.isEmpty()) {
        removeNew.in(idColumn, newIds);
        co_await undo(removeNew, QStringLiteral("the new items of an invoice whose old items stayed"));
    }
    std::rethrow_exception(failure);
}

QCoro::Task<> InvoiceRepository::updateStatus(QString invoiceId, QString status) const
{
    // Sends a single column, so the other values of the invoice stay as they are.
    const QueryBuilder query =
        m_client.from(invoices).update({{QStringLiteral("status"), status}}).eq(idColumn, invoiceId);
    co_await query.execute();
}

QCoro::Task<> InvoiceRepository::deleteInvoice(QString invoiceId) const
{
    const QueryBuilder query = m_client.from(invoices).remove().eq(idColumn, invoiceId);
    co_await query.execute();
}

Stream<RowList> InvoiceRepository::subscribeToInvoices() const
{
    // The user id is read once and fixed in the options, so the stream stays with the user it was
    // opened for; after a change of user the caller has to subscribe again.
    const auto userId = signedInUserId(m_client);
    if (!userId)
        return {};
    StreamOptions options;
    options.eqColumn = QStringLiteral("user_id");
    options.eqValue = *userId;
    options.orderColumn = createdAtColumn;
    options.ascending = false;
    return m_client.realtime().liveRows(invoices, options);
}

} // namespace vormeld
