/*
 * Decides in C++ whether a row passes a filter, using SQL's three-valued logic. The record's
 * column value is brought to its storage form, ordered against the operands the way SQLite orders
 * bound values, and turned into true, false or unknown; only true lets the row pass. There are two
 * ways in. matchInMemory walks a whole filter tree, converts the operands on each call and reports
 * std::nullopt for what it cannot decide. RealtimeFilter converts the operands once in prepare,
 * and matches then tests record after record, counting an undecidable term as no match.
 */
#include "localbackend/filter_match.h"

#include "localbackend/values.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QVariant>

#include <cmath>

namespace vormeld::localbackend {

namespace {

// The result of an SQL condition. Around it, std::optional adds a fourth case: an empty optional
// means that this code cannot decide, which is not the same as Unknown, a settled result caused by
// NULL.
enum class Truth { False, True, Unknown };

Truth truth(bool b)
{
    return b ? Truth::True : Truth::False;
}

// NOT leaves Unknown as it is, so a row whose comparison met a NULL passes neither a condition nor
// its negation.
Truth negate(Truth t)
{
    return t == Truth::Unknown ? t : truth(t == Truth::False);
}

bool isNumber(const QVariant &v)
{
    // Only these storage types count as numbers. A value that is neither one of them nor a QString
    // cannot be ordered, and sqliteOrder gives std::nullopt for it.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

// A number's value, exact for every integer and every double.
long double numberOf(const QVariant &v)
{
    return v.typeId() == QMetaType::Double ? static_cast<long double>(v.toDouble())
                                           : static_cast<long double>(v.toLongLong());
}

// UTF-16 code units in the order of their code points (and so of the UTF-8
// bytes SQLite compares): a surrogate stands for a code point above U+FFFF.
int compareCodePoints(QStringView a, QStringView b)
{
    // Moves the surrogates above all other units and closes the gap they leave: D800 to DFFF
    // become F800 to FFFF, and E000 to FFFF become D800 to F7FF. Example: U+1F600 starts with the
    // unit D83D, which is below FFFD as a plain number; ranked they are F83D and F7FD, so U+1F600
    // sorts after U+FFFD, as its code point does.
    auto rank = [](char16_t u) -> char16_t {
        if (u >= 0xD800 && u <= 0xDFFF)
            return char16_t(u + 0x2000);
        return u >= 0xE000 ? char16_t(u - 0x800) : u;
    };
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x != y)
            return rank(x) < rank(y) ? -1 : 1;
    }
    // With no differing unit in the common length, the shorter text comes first: "ab" before
    // "abc".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// SQLite's order of two values bound without affinity: numbers by value
// (an integer and a real exactly), every number before every text, text by
// its characters (BINARY). NULL (and a NaN, which SQLite binds as NULL) is
// for the caller; std::nullopt for a value of another kind.
std::optional<int> sqliteOrder(const QVariant &a, const QVariant &b)
{
    if (isNumber(a) && isNumber(b)) {
        // Two integers are compared as 64-bit integers and never pass through floating point; only
        // a pair with a real in it takes the long double path below.
        if (a.typeId() != QMetaType::Double && b.typeId() != QMetaType::Double) {
            const qlonglong x = a.toLongLong();
            const qlonglong y = b.toLongLong();
            return x == y ? 0 : (x < y ? -1 : 1);
        }
        const long double x = numberOf(a);
        const long double y = numberOf(b);
        return x == y ? 0 : (x < y ? -1 : 1);
    }
    const bool aText = a.typeId() == QMetaType::QString;
    const bool bText = b.typeId() == QMetaType::QString;
    if (aText && bText)
        return compareCodePoints(a.toString(), b.toString());
    // A text is greater than a number whatever its digits say: the text "10" against the number 9
    // gives 1, and so does the text "1" against 9. Nothing is parsed here, so operands must
    // already have the column's storage type.
    if ((aText && isNumber(b)) || (bText && isNumber(a)))
        return aText ? 1 : -1;
    return std::nullopt;
}

bool isSqlNull(const QVariant &v)
{
    return v.isNull() || (v.typeId() == QMetaType::Double && std::isnan(v.toDouble()));
}

// `value` against operands already in their storage form, for the
// operators that compare values: eq, neq, the orderings, isdistinct and in.
std::optional<Truth> compareValues(FilterOp op, const QVariant &value, const QList<QVariant> &operands)
{
    if (op == FilterOp::In) {
        // This test has to come before the NULL test: in SQLite even NULL IN () is false, not
        // unknown, so its negation is true for every row.
        if (operands.isEmpty())
            return Truth::False;
        if (isSqlNull(value))
            return Truth::Unknown;
        bool anyNull = false;
        for (const QVariant &other : operands) {
            // A NULL in the list does not end the walk, since a later operand may still match. For
            // the list (NULL, 3) the value 3 gives True, while 4 gives Unknown, because the NULL
            // might have been a 4.
            if (isSqlNull(other)) {
                anyNull = true;
                continue;
            }
            const auto order = sqliteOrder(value, other);
            if (!order)
                return std::nullopt;
            if (*order == 0)
                return Truth::True;
        }
        return anyNull ? Truth::Unknown : Truth::False;
    }
    if (operands.size() != 1)
        return std::nullopt;
    const QVariant &other = operands.first();
    // isdistinct treats NULL as an ordinary value and so never gives Unknown: NULL against NULL is
    // False, NULL against 5 is True. It must be handled before the general NULL test below, which
    // would make both Unknown.
    if (op == FilterOp::IsDistinct) {
        if (isSqlNull(value) || isSqlNull(other))
            return truth(isSqlNull(value) != isSqlNull(other));
        const auto order = sqliteOrder(value, other);
        return order ? std::optional<Truth>(truth(*order != 0)) : std::nullopt;
    }
    if (isSqlNull(value) || isSqlNull(other))
        return Truth::Unknown;
    const auto order = sqliteOrder(value, other);
    if (!order)
        return std::nullopt;
    switch (op) {
    case FilterOp::Eq: return truth(*order == 0);
    case FilterOp::Neq: return truth(*order != 0);
    case FilterOp::Lt: return truth(*order < 0);
    case FilterOp::Lte: return truth(*order <= 0);
    case FilterOp::Gt: return truth(*order > 0);
    case FilterOp::Gte: return truth(*order >= 0);
    default: return std::nullopt;
    }
}

// The record's value as the SQL path binds it: a value that does not convert
// is NULL there too.
QVariant recordValue(const TableInfo &table, const Column &column, const Row &record)
{
    ApiError ignored;
    // The conversion error is dropped on purpose: the value then counts as NULL and is no reason
    // to give up on the filter.
    const auto converted = storageFromJson(table, column, record.value(column.name), &ignored);
    return converted ? *converted : QVariant();
}

// The gate in front of compareValues, for both matchInMemory and RealtimeFilter::prepare. An
// operator listed here needs a branch in compareValues too; otherwise it ends in std::nullopt
// there, which RealtimeFilter::matches turns into a row that does not match.
bool comparesValues(FilterOp op)
{
    switch (op) {
    case FilterOp::Eq:
    case FilterOp::Neq:
    case FilterOp::Lt:
    case FilterOp::Lte:
    case FilterOp::Gt:
    case FilterOp::Gte:
    case FilterOp::In:
    case FilterOp::IsDistinct:
        return true;
    default:
        return false;
    }
}

// Evaluates a filter tree for one record. It keeps references to the table and the record, so both
// must outlive it; matchInMemory uses it as a temporary within one expression.
class Matcher
{
public:
    Matcher(const TableInfo &table, const Row &record) : m_table(table), m_record(record) {}

    std::optional<Truth> node(const Filter &f)
    {
        std::optional<Truth> result;
        if (f.kind == Filter::Kind::Condition) {
            result = condition(f.condition);
        } else {
            const bool isAnd = f.kind == Filter::Kind::And;
            // AND: false wins, then unknown; OR: true wins, then unknown.
            const Truth decisive = isAnd ? Truth::False : Truth::True;
            // Starts from the neutral value, so a group without children is True for AND and False
            // for OR. Example for AND: children True, Unknown, False take it from True to Unknown
            // to False, and nothing after that changes it.
            Truth acc = isAnd ? Truth::True : Truth::False;
            for (const Filter &child : f.children) {
                // The loop goes on after the decisive value is reached, because one undecidable
                // child makes the whole group undecidable, even next to a False in an AND.
                const auto t = node(child);
                if (!t)
                    return std::nullopt;
                if (*t == decisive)
                    acc = decisive;
                else if (*t == Truth::Unknown && acc != decisive)
                    acc = Truth::Unknown;
            }
            result = acc;
        }
        // Negation comes last and applies to conditions and groups alike, so a negated AND inverts
        // the combined result and not its children.
        if (result && f.negated)
            result = negate(*result);
        return result;
    }

private:
    std::optional<Truth> condition(const Condition &c)
    {
        const Column *column = m_table.column(c.column);
        if (!column)
            return std::nullopt;
        const QVariant value = recordValue(m_table, *column, m_record);
        // IS takes a keyword instead of a value, so its operand must not go through
        // storageFromText like those of the comparisons below.
        if (c.op == FilterOp::Is) {
            const QString keyword = c.operands.value(0);
            if (keyword == "null" || keyword == "unknown")
                return truth(value.isNull());
            if (keyword == "not_null")
                return truth(!value.isNull());
            // The truth keywords need a boolean column whose stored value is a number or NULL. A
            // NULL passes this test and then makes both isTrue and isFalse false.
            if (column->type != ColumnType::Boolean || (!value.isNull() && !isNumber(value)))
                return std::nullopt;
            // IS TRUE / IS FALSE are never unknown.
            const bool isTrue = !value.isNull() && value.toDouble() != 0;
            const bool isFalse = !value.isNull() && value.toDouble() == 0;
            return truth(keyword == "true" ? isTrue : isFalse);
        }
        if (!comparesValues(c.op))
            return std::nullopt;
        ApiError ignored;
        QList<QVariant> operands;
        for (const QString &text : c.operands) {
            const auto other = storageFromText(*column, text, &ignored);
            // An operand that does not convert to the column's type leaves the decision to the
            // caller; it is not taken as a mismatch.
            if (!other)
                return std::nullopt;
            operands << *other;
        }
        return compareValues(c.op, value, operands);
    }

    const TableInfo &m_table;
    const Row &m_record;
};

} // namespace

// Unknown becomes false here, as a WHERE clause keeps only rows whose condition is true. An empty
// result still means undecided and must not be read as false.
std::optional<bool> matchInMemory(const Filter &filter, const TableInfo &table, const Row &record)
{
    const auto t = Matcher(table, record).node(filter);
    if (!t)
        return std::nullopt;
    return *t == Truth::True;
}

namespace {

// The operator's name as a filter spells it, for the refusal.
QString operatorName(FilterOp op)
{
    // Covers the operators that RealtimeFilter::prepare refuses, among them isdistinct, which
    // compareValues could handle.
    switch (op) {
    case FilterOp::Like: return QStringLiteral("like");
    case FilterOp::ILike: return QStringLiteral("ilike");
    case FilterOp::Match: return QStringLiteral("match");
    case FilterOp::IMatch: return QStringLiteral("imatch");
    case FilterOp::Is: return QStringLiteral("is");
    case FilterOp::IsDistinct: return QStringLiteral("isdistinct");
    default: return {};
    }
}

QString quotedForRefusal(const QString &text)
{
    // QJsonDocument takes only an array or object at its top, so the text is wrapped in an array
    // and the brackets are cut off again: ["like"] becomes "like", with quotes and escapes in
    // place.
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

} // namespace

// Reads only the direct children and takes them as ANDed; the root's own kind and negation are not
// looked at. The problem starts as Invalid and becomes None only at the end, so each early return
// already reports a failure.
std::optional<RealtimeFilter> RealtimeFilter::prepare(const Filter &filter, const TableInfo &table,
                                                      Problem *problem, ApiError *error)
{
    *problem = Problem::Invalid;
    RealtimeFilter prepared;
    for (const Filter &leaf : filter.children) {
        const Condition &c = leaf.condition;
        if (leaf.kind != Filter::Kind::Condition)
            return std::nullopt;
        // The hosted service filters changes by comparisons only; a pattern
        // or regular expression per change and channel would also cost the
        // server far more than a subscriber should be able to ask of it.
        if (!comparesValues(c.op) || c.op == FilterOp::IsDistinct) {
            *problem = Problem::UnsupportedOperator;
            *error = ApiError::badRequest("PGRST100",
                                          QStringLiteral("Error parsing `filter` params: [%1, %2]")
                                              .arg(quotedForRefusal(operatorName(c.op)),
                                                   quotedForRefusal(c.operands.value(0))));
            return std::nullopt;
        }
        const Column *column = table.column(c.column);
        if (!column) {
            *error = ApiError::unknownColumn(table.name, c.column);
            return std::nullopt;
        }
        // The term holds its own copy of the column, so matches needs no lookup by name for each
        // record.
        Term term{*column, c.op, leaf.negated, {}, {}, {}, false};
        for (const QString &text : c.operands) {
            const auto v = storageFromText(*column, text, error);
            if (!v)
                return std::nullopt;
            term.operands << *v;
            if (c.op != FilterOp::In)
                continue;
            // A NULL goes into neither set, as it equals nothing; the flag alone records that a
            // failed lookup is Unknown and not False.
            if (isSqlNull(*v))
                term.anyNull = true;
            else if (isNumber(*v))
                term.numbers.insert(numberOf(*v));
            else
                term.texts.insert(v->toString());
        }
        prepared.m_terms << term;
    }
    *problem = Problem::None;
    return prepared;
}

namespace {

// The same answer as compareValues gives for `in`, from the list's sets.
std::optional<Truth> inList(bool empty, const QSet<QString> &texts, const std::unordered_set<long double> &numbers,
                            bool anyNull, const QVariant &value)
{
    // The order of the tests is that of compareValues: the empty list first, then a NULL value,
    // then the lookup.
    if (empty)
        return Truth::False;
    if (isSqlNull(value))
        return Truth::Unknown;
    const bool text = value.typeId() == QMetaType::QString;
    if (!text && !isNumber(value))
        return std::nullopt;
    // Numbers are looked up by value, so a stored real 3.0 finds the integer 3 in the list. A text
    // is sought only among the texts, so "3" does not.
    if (text ? texts.contains(value.toString()) : numbers.count(numberOf(value)) > 0)
        return Truth::True;
    return anyNull ? Truth::Unknown : Truth::False;
}

} // namespace

// Stops at the first term that is not True. Without terms every record matches.
bool RealtimeFilter::matches(const TableInfo &table, const Row &record) const
{
    for (const Term &term : m_terms) {
        const QVariant value = recordValue(table, term.column, record);
        auto t = term.op == FilterOp::In
                     ? inList(term.operands.isEmpty(), term.texts, term.numbers, term.anyNull, value)
                     : compareValues(term.op, value, term.operands);
        // There is no fallback to SQL here, so an undecidable term drops the record, negated or
        // not; the test therefore has to precede the negation.
        if (!t)
            return false;
        // Unknown survives the negation: for "not in (1, NULL)" the value 2 gives Unknown, and the
        // record does not match.
        if (term.negated)
            t = negate(*t);
        if (*t != Truth::True)
            return false;
    }
    return true;
}

} // namespace vormeld::localbackend
