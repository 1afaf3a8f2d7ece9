#include "localbackend/filter_match.h"

#include "localbackend/values.h"

#include <QVariant>

namespace vormeld::localbackend {

namespace {

enum class Truth { False, True, Unknown };

Truth truth(bool b)
{
    return b ? Truth::True : Truth::False;
}

Truth negate(Truth t)
{
    return t == Truth::Unknown ? t : truth(t == Truth::False);
}

bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

// SQLite's `=` between two values bound without affinity: numbers compare by
// value, text by its characters, and a number never equals a text.
std::optional<bool> sameValue(const QVariant &a, const QVariant &b)
{
    if (isNumber(a) && isNumber(b)) {
        if (a.typeId() != QMetaType::Double && b.typeId() != QMetaType::Double)
            return a.toLongLong() == b.toLongLong();
        return a.toDouble() == b.toDouble();
    }
    const bool aText = a.typeId() == QMetaType::QString;
    const bool bText = b.typeId() == QMetaType::QString;
    if (aText && bText)
        return a.toString() == b.toString();
    if ((aText && isNumber(b)) || (bText && isNumber(a)))
        return false;
    return std::nullopt;
}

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
            Truth acc = isAnd ? Truth::True : Truth::False;
            for (const Filter &child : f.children) {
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
        ApiError ignored;
        // The record's value as the SQL path binds it: a value that does not
        // convert is NULL there too.
        const auto converted = storageFromJson(m_table, *column, m_record.value(column->name), &ignored);
        const QVariant value = converted ? *converted : QVariant();
        auto operand = [&](const QString &text) { return storageFromText(*column, text, &ignored); };
        switch (c.op) {
        case FilterOp::Eq:
        case FilterOp::Neq:
        case FilterOp::IsDistinct: {
            const auto other = operand(c.operands.value(0));
            if (!other)
                return std::nullopt;
            if (c.op == FilterOp::IsDistinct) {
                if (value.isNull() || other->isNull())
                    return truth(value.isNull() != other->isNull());
                const auto same = sameValue(value, *other);
                return same ? std::optional<Truth>(truth(!*same)) : std::nullopt;
            }
            if (value.isNull() || other->isNull())
                return Truth::Unknown;
            const auto same = sameValue(value, *other);
            if (!same)
                return std::nullopt;
            return truth(c.op == FilterOp::Eq ? *same : !*same);
        }
        case FilterOp::In: {
            if (c.operands.isEmpty())
                return Truth::False;
            bool anyNull = false;
            QList<QVariant> others;
            for (const QString &text : c.operands) {
                const auto other = operand(text);
                if (!other)
                    return std::nullopt;
                anyNull = anyNull || other->isNull();
                others << *other;
            }
            if (value.isNull())
                return Truth::Unknown;
            for (const QVariant &other : others) {
                if (other.isNull())
                    continue;
                const auto same = sameValue(value, other);
                if (!same)
                    return std::nullopt;
                if (*same)
                    return Truth::True;
            }
            return anyNull ? Truth::Unknown : Truth::False;
        }
        case FilterOp::Is: {
            const QString keyword = c.operands.value(0);
            if (keyword == "null" || keyword == "unknown")
                return truth(value.isNull());
            if (keyword == "not_null")
                return truth(!value.isNull());
            if (column->type != ColumnType::Boolean || (!value.isNull() && !isNumber(value)))
                return std::nullopt;
            // IS TRUE / IS FALSE are never unknown.
            const bool isTrue = !value.isNull() && value.toDouble() != 0;
            const bool isFalse = !value.isNull() && value.toDouble() == 0;
            return truth(keyword == "true" ? isTrue : isFalse);
        }
        default:
            return std::nullopt;
        }
    }

    const TableInfo &m_table;
    const Row &m_record;
};

} // namespace

std::optional<bool> matchInMemory(const Filter &filter, const TableInfo &table, const Row &record)
{
    const auto t = Matcher(table, record).node(filter);
    if (!t)
        return std::nullopt;
    return *t == Truth::True;
}

} // namespace vormeld::localbackend
