#pragma once

#include "localbackend/api_error.h"
#include "localbackend/catalog.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

namespace vormeld::localbackend {

// The filter language of the hosted REST server (and of realtime
// postgres_changes filters), parsed into a tree and turned into SQL whose every
// value is a bound parameter. Column names are checked against the table.

// The most logic trees one filter may nest (`or=(and(or(...)))` is 3 deep)
// and the most conditions one query may hold; beyond them a query is refused
// with PGRST100.
inline constexpr int maxFilterDepth = 16;
inline constexpr int maxFilterConditions = 500;

enum class FilterOp { Eq, Neq, Gt, Gte, Lt, Lte, Like, ILike, Match, IMatch, In, Is, IsDistinct };

struct Condition
{
    QString column;
    FilterOp op = FilterOp::Eq;
    QStringList operands; // one value; the list of `in`; the lower-cased keyword of `is`
};

struct Filter
{
    enum class Kind { Condition, And, Or };
    Kind kind = Kind::And;
    bool negated = false;
    Condition condition;
    QList<Filter> children;

    static Filter leaf(const Condition &c, bool negated);
};

struct OrderTerm
{
    QString column;
    bool descending = false;
    std::optional<bool> nullsFirst;
};

struct SelectItem
{
    QString column;
    QString alias;
};

struct ReadQuery
{
    QList<SelectItem> columns; // empty means every column, as does an item "*"
    Filter filter;
    QList<OrderTerm> order;
    std::optional<qint64> limit;
    qint64 offset = 0;
};

using QueryItems = QList<QPair<QString, QString>>;

// The query string as the REST server reads it: split at `&` and `=`, `+`
// decoded as a blank, then percent-decoded.
QueryItems decodeQuery(const QByteArray &rawQuery);

// Parses the select, filter, logic-tree, order, limit and offset parameters of
// a REST query; `ignored` names parameters that are not filters (on_conflict,
// columns, apikey).
std::optional<ReadQuery> parseReadQuery(const QueryItems &items, const QStringList &ignored, ApiError *error);
// Only the filters (for PATCH and DELETE, and the functions' helpers).
std::optional<Filter> parseFilters(const QueryItems &items, const QStringList &ignored, ApiError *error);
// A realtime postgres_changes filter: `col=op.value` conditions joined by
// commas outside quotes and parentheses, all of which must hold.
std::optional<Filter> parseRealtimeFilter(const QString &text, ApiError *error);

struct SqlFragment
{
    QString sql;
    QVariantList binds;
};

// SQL for a filter over the columns of `table` (an empty filter is "1").
std::optional<SqlFragment> compileFilter(const Filter &filter, const TableInfo &table, ApiError *error);
std::optional<QString> compileOrder(const QList<OrderTerm> &order, const TableInfo &table, ApiError *error);

QString quoteIdentifier(const QString &name);

} // namespace vormeld::localbackend
