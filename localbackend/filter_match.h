#pragma once

#include "localbackend/catalog.h"
#include "localbackend/query.h"
#include "localbackend/row.h"

#include <QSet>

#include <optional>
#include <unordered_set>

namespace vormeld::localbackend {

// Whether `record` of `table` passes `filter`, decided in C++ with the same
// result SQLite gives for the compiled filter: values compared in their
// storage form, NULL making a comparison unknown, and NOT, AND and OR over
// unknown as SQL has them. Covers eq, neq, lt, lte, gt, gte, in, is and
// isdistinct, whose result needs no collation or SQL function; std::nullopt
// for a filter with any other operator (or anything unexpected), which the
// caller then asks SQLite.
std::optional<bool> matchInMemory(const Filter &filter, const TableInfo &table, const Row &record);

// The filter of a realtime subscription, made ready once when the channel is
// joined: conditions ANDed, each eq, neq, lt, lte, gt, gte or in (negated or
// not), their operands already in their storage form, so that each change is
// checked in C++ without SQL, parsing or allocation per operand.
class RealtimeFilter
{
public:
    enum class Problem { None, UnsupportedOperator, Invalid };
    // `filter` as parseRealtimeFilter gives it. On failure `*error` says why:
    // for an operator realtime does not filter by, in the words of the hosted
    // service ("Error parsing `filter` params: [...]").
    static std::optional<RealtimeFilter> prepare(const Filter &filter, const TableInfo &table, Problem *problem,
                                                 ApiError *error);
    // `record` is a row of `table`, the table the filter was made for.
    bool matches(const TableInfo &table, const Row &record) const;
    bool isEmpty() const { return m_terms.isEmpty(); }

private:
    struct Term
    {
        Column column;
        FilterOp op = FilterOp::Eq;
        bool negated = false;
        QList<QVariant> operands;
        // An `in` list looked up rather than walked (up to 100 values, for
        // every change and channel): its texts, its numbers by value, and
        // whether it holds a NULL.
        QSet<QString> texts;
        std::unordered_set<long double> numbers;
        bool anyNull = false;
    };
    QList<Term> m_terms;
};

} // namespace vormeld::localbackend
