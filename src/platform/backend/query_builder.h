#pragma once

#include "platform/backend/client_context.h"
#include "platform/backend/json.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <utility>

namespace vormeld {

class AuthClient;

// One condition on a column, for QueryBuilder::filter and for the items of or_().
class Filter
{
public:
    static Filter eq(const QString &column, const QVariant &value);
    static Filter neq(const QString &column, const QVariant &value);
    static Filter gt(const QString &column, const QVariant &value);
    static Filter gte(const QString &column, const QVariant &value);
    static Filter lt(const QString &column, const QVariant &value);
    static Filter lte(const QString &column, const QVariant &value);
    // Patterns use `%` and `_`; pass user text through query::likeEscape first.
    static Filter like(const QString &column, const QString &pattern);
    static Filter ilike(const QString &column, const QString &pattern);
    static Filter in(const QString &column, const QVariantList &values);
    // `value`: a null QVariant (IS NULL), true or false.
    static Filter is(const QString &column, const QVariant &value);

private:
    friend class QueryBuilder;
    Filter(QString column, QString op, QVariant value);
    // "op.value" of a query parameter: the value as it is, lists quoted.
    QString parameterValue() const;
    // "column.op.value" inside or=(…): text quoted.
    QString treeItem() const;
    QString valuePart(bool inTree) const;

    QString m_column;
    QString m_op;
    QVariant m_value;
};

enum class Nulls { Default, First, Last };

// A REST request on one table, built fluently and sent by a terminal call:
//   co_await client.from("customers").select("id,name").eq("id", id).single();
// A value type: copy it to branch, and keep the client alive until the call ends.
class QueryBuilder
{
public:
    QueryBuilder(QPointer<AuthClient> auth, detail::ClientContext context, QString table);

    // Alone: a read of these columns. After a write: return the written rows.
    QueryBuilder &select(const QString &columns = QStringLiteral("*"));
    QueryBuilder &insert(const Row &row);
    QueryBuilder &insert(const QList<Row> &rows);
    // Null values are sent, so they set the column to null.
    QueryBuilder &update(const Row &values);
    QueryBuilder &upsert(const Row &row, const QString &onConflict = {}, bool ignoreDuplicates = false);
    QueryBuilder &upsert(const QList<Row> &rows, const QString &onConflict = {}, bool ignoreDuplicates = false);
    QueryBuilder &remove();

    QueryBuilder &filter(const Filter &filter);
    QueryBuilder &eq(const QString &column, const QVariant &value) { return filter(Filter::eq(column, value)); }
    QueryBuilder &neq(const QString &column, const QVariant &value) { return filter(Filter::neq(column, value)); }
    QueryBuilder &gt(const QString &column, const QVariant &value) { return filter(Filter::gt(column, value)); }
    QueryBuilder &gte(const QString &column, const QVariant &value) { return filter(Filter::gte(column, value)); }
    QueryBuilder &lt(const QString &column, const QVariant &value) { return filter(Filter::lt(column, value)); }
    QueryBuilder &lte(const QString &column, const QVariant &value) { return filter(Filter::lte(column, value)); }
    QueryBuilder &like(const QString &column, const QString &pattern) { return filter(Filter::like(column, pattern)); }
    QueryBuilder &ilike(const QString &column, const QString &pattern) { return filter(Filter::ilike(column, pattern)); }
    QueryBuilder &in(const QString &column, const QVariantList &values) { return filter(Filter::in(column, values)); }
    QueryBuilder &is(const QString &column, const QVariant &value) { return filter(Filter::is(column, value)); }
    // Any of the conditions (a disjunction); several or_() calls are ANDed.
    QueryBuilder &or_(const QList<Filter> &anyOf);

    QueryBuilder &order(const QString &column, bool ascending = true, Nulls nulls = Nulls::Default);
    QueryBuilder &limit(int count);
    // Rows from..to, both included, counted from 0.
    QueryBuilder &range(int from, int to);

    // The rows of the reply; empty for a write without select().
    QCoro::Task<QList<Row>> execute() const;
    // A read of every matching row, however the server caps its replies (the
    // hosted one answers at most its max rows, 1,000 by default): the first
    // page asks for the exact count, and the pages the count in its
    // Content-Range leaves follow at once, four at a time. Ordered by `id`
    // after any order given, so pages neither overlap nor skip a row; a limit
    // or range set before caps the whole read.
    QCoro::Task<QList<Row>> executeAll() const;
    // executeAll() then leaves null columns out of the rows (json::NullColumns::Omit).
    QueryBuilder &omitNullColumns();
    // executeAll() then asks for no count: after the first page it keeps
    // several pages of the first one's length in flight and stops at the first
    // page that comes short. For a read that is usually long, whose exact
    // count the server would work out over every row before the first page;
    // a read that fits one page costs one more, empty, request.
    QueryBuilder &pagesUntilShort();
    // The number of matching rows, as the server counts them, without reading
    // any: a HEAD request with `Prefer: count=exact`, the total taken from
    // Content-Range. A reply without a total throws a RestError.
    QCoro::Task<qint64> count() const;
    // Exactly one row, else RestError PGRST116.
    QCoro::Task<Row> single() const;
    // No row gives std::nullopt; more than one gives RestError PGRST116.
    QCoro::Task<std::optional<Row>> maybeSingle() const;

    // Hands one page's reply body to its reader with the page's number (0
    // first); gives the number of rows the page held. Runs on a worker for a
    // long body, for several pages at once, each with its own number.
    using PageParser = std::function<qsizetype(qsizetype page, const QByteArray &body)>;
    struct PagesRead
    {
        qsizetype pages = 0; // the read is pages 0 to pages - 1; any later one parsed is to be dropped
        qsizetype rows = 0;  // in those pages
    };
    // executeAll() into the reader's own form: the same requests, each page's
    // body given to `parse` instead of being read into rows.
    QCoro::Task<PagesRead> executeAllPages(PageParser parse) const;

private:
    friend QCoro::Task<PagesRead> readAllPages(QueryBuilder query, PageParser parse);
    enum class Method { Select, Insert, Update, Upsert, Delete };
    detail::HttpRequest request(bool single) const;
    void setBody(Method method, const QVariant &body, bool bulk);

    QPointer<AuthClient> m_auth;
    detail::ClientContext m_context;
    QString m_table;
    Method m_method = Method::Select;
    QString m_columns;
    bool m_returning = false;
    QByteArray m_body;
    QString m_bulkColumns;
    QString m_onConflict;
    bool m_ignoreDuplicates = false;
    QList<std::pair<QString, QString>> m_filters;
    QStringList m_order;
    std::optional<int> m_limit;
    std::optional<int> m_offset;
    json::NullColumns m_nulls = json::NullColumns::Keep;
    bool m_untilShort = false;
};

// executeAll() for a reader that follows the rows' changes: pages are read
// one request each, not as one snapshot, so a row inserted, removed or moved
// while they are read shifts the rows after it across a page boundary, and a
// row that no change names can be missed. While `changedMeanwhile()` tells
// that a change arrived during a read of more than one page, `startOver()`
// forgets those changes (the next read holds them) and the rows are read
// again, at most `reads` times in all; the last read is kept as it is.
QCoro::Task<QList<Row>> readAllSettled(QueryBuilder query, std::function<bool()> changedMeanwhile,
                                       std::function<void()> startOver, int reads = 3);

// The rows of `query` whose `column` is one of `values`, read in chunks of at
// most `chunkSize` values, each chunk through executeAll(): a list filter of
// thousands of ids would exceed any request line. Four chunks are in flight
// at a time; rows come in chunk order.
QCoro::Task<QList<Row>> selectInChunks(QueryBuilder query, QString column, QVariantList values,
                                       int chunkSize = 100);

} // namespace vormeld
