#include "features/search/search_queries.h"

#include "data/repositories/signed_in_user.h"
#include "platform/backend/backend_client.h"


namespace vormeld {

namespace {

constexpr int kRowsPerTable = 5;

// "%text%". A backslash of the text is doubled, since the pattern language
// reads a lone one as "take the next character literally" and would drop it;
// the filter's quoting (Filter::ilike inside or_()) keeps commas, dots,
// parentheses and quotes from touching the filter's structure.
QString containsPattern(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

QueryBuilder tableQuery(BackendClient &client, const QString &table, const QString &columns,
                        const QStringList &matched, const QString &userId, const QString &pattern)
{
    QList<Filter> anyOf;
    for (const QString &column : matched)
        anyOf << Filter::ilike(column, pattern);
    QueryBuilder query = client.from(table);
    query.select(columns).eq(QStringLiteral("user_id"), userId).or_(anyOf).limit(kRowsPerTable);
    return query;
}

} // namespace

QCoro::Task<QList<Row>> safeQuery(QueryBuilder query)
{
    try {
        co_return co_await query.execute();
    } catch (...) {
        co_return QList<Row>();
    }
}

QCoro::Task<SearchResults> searchEverything(BackendClient &client, QString text)
{
    const auto userId = signedInUserId(client);
    if (!userId)
        co_return SearchResults();
    const QString pattern = containsPattern(text);
    // Every request starts before the first wait, so the four run together and
    // the client is not touched again once they are under way.
    QCoro::Task<QList<Row>> customers = safeQuery(
        tableQuery(client, QStringLiteral("customers"), QStringLiteral("id,name,email,phone"),
                   {QStringLiteral("name"), QStringLiteral("email"), QStringLiteral("phone")}, *userId, pattern));
    QCoro::Task<QList<Row>> conversations = safeQuery(
        tableQuery(client, QStringLiteral("conversations"), QStringLiteral("id,customer_name,subject,status"),
                   {QStringLiteral("customer_name"), QStringLiteral("subject")}, *userId, pattern));
    QCoro::Task<QList<Row>> appointments = safeQuery(
        tableQuery(client, QStringLiteral("appointments"), QStringLiteral("id,title,customer_name,start_time"),
                   {QStringLiteral("title"), QStringLiteral("customer_name")}, *userId, pattern));
    QCoro::Task<QList<Row>> invoices = safeQuery(
        tableQuery(client, QStringLiteral("invoices"), QStringLiteral("id,invoice_number,customer_name,status"),
                   {QStringLiteral("invoice_number"), QStringLiteral("customer_name")}, *userId, pattern));
    SearchResults results;
    results.customers = co_await std::move(customers);
    results.conversations = co_await std::move(conversations);
    results.appointments = co_await std::move(appointments);
    results.invoices = co_await std::move(invoices);
    co_return results;
}

} // namespace vormeld
