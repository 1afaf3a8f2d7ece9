#include "localbackend/page_cursors.h"

#include <QStringList>

namespace vormeld::localbackend {

bool PageCursors::resumable(const TableInfo &table, const QList<OrderTerm> &order)
{
    if (order.isEmpty())
        return false;
    const Column *last = table.column(order.last().column);
    return last && last->notNull && table.uniqueKeys.contains(QStringList{last->name});
}

PageCursors::Later PageCursors::after(const TableInfo &table, const QList<OrderTerm> &order,
                                      const QVariantList &after)
{
    // Lexicographic: equal in every term before term i and after in term i,
    // for some i. PostgreSQL sorts a null above every value unless told
    // otherwise, as compileOrder does; a column that is never null needs no
    // alternative for one, and one would keep SQLite from seeking its index.
    QStringList alternatives;
    QVariantList binds;
    QStringList equalSoFar;
    QVariantList equalBinds;
    QString leading;
    QVariantList leadingBinds;
    std::optional<SqlFragment> nulls;
    for (qsizetype i = 0; i < order.size() && i < after.size(); ++i) {
        const OrderTerm &term = order[i];
        const QString column = quoteIdentifier(term.column);
        const Column *info = table.column(term.column);
        const bool notNull = info && info->notNull;
        const bool nullsFirst = term.nullsFirst.value_or(term.descending);
        const QVariant &value = after[i];
        QString later;
        QVariantList laterBinds;
        if (value.isNull()) {
            if (nullsFirst && !notNull)
                later = column + " IS NOT NULL";
        } else {
            later = column + (term.descending ? " < ?" : " > ?");
            if (!nullsFirst && !notNull) {
                if (i == 0)
                    nulls = SqlFragment{column + " IS NULL", {}};
                else
                    later = '(' + later + " OR " + column + " IS NULL)";
            }
            laterBinds << value;
        }
        if (i == 0) {
            // Every later row with a value is at or beyond the first term's
            // value: a range SQLite seeks, where the alternatives alone make
            // it walk from the start of the index.
            if (!value.isNull()) {
                leading = column + (term.descending ? " <= ?" : " >= ?");
                leadingBinds << value;
            } else if (value.isNull() && !nullsFirst) {
                leading = column + " IS NULL";
            }
        }
        if (!later.isEmpty()) {
            alternatives << '(' + QStringList(equalSoFar + QStringList{later}).join(" AND ") + ')';
            binds += equalBinds + laterBinds;
        }
        if (value.isNull()) {
            equalSoFar << column + " IS NULL";
        } else {
            equalSoFar << column + " = ?";
            equalBinds << value;
        }
    }
    if (alternatives.isEmpty())
        return {SqlFragment{"0", {}}, nulls};
    if (leading.isEmpty() || alternatives.size() == 1)
        return {SqlFragment{alternatives.join(" OR "), binds}, nulls};
    return {SqlFragment{leading + " AND (" + alternatives.join(" OR ") + ')', leadingBinds + binds}, nulls};
}

bool PageCursors::settle(Stamp stamp)
{
    // A read that began before the latest commit another thread saw is older
    // than the entries: it neither uses nor replaces them.
    if (stamp < m_stamp)
        return false;
    if (stamp > m_stamp) {
        m_reads.clear();
        m_ruleChecks.clear();
        m_ruleLetsAll.clear();
        m_stamp = stamp;
    }
    return true;
}

std::optional<PageCursors::Resume> PageCursors::find(const QString &key, qint64 offset, Stamp stamp)
{
    const std::lock_guard lock(m_mutex);
    if (!settle(stamp))
        return std::nullopt;
    const auto read = m_reads.constFind(key);
    if (read == m_reads.cend())
        return std::nullopt;
    auto at = read->upper_bound(offset);
    if (at == read->begin())
        return std::nullopt;
    --at;
    return Resume{at->first, at->second};
}

void PageCursors::remember(const QString &key, qint64 offset, QVariantList after, Stamp stamp)
{
    const std::lock_guard lock(m_mutex);
    if (!settle(stamp))
        return;
    if (!m_reads.contains(key) && m_reads.size() >= kMaxReads)
        m_reads.clear();
    m_reads[key].insert_or_assign(offset, std::move(after));
}

bool PageCursors::ruleLetsAll(const QString &key, Stamp stamp)
{
    const std::lock_guard lock(m_mutex);
    return settle(stamp) && m_ruleLetsAll.contains(key);
}

std::optional<PageCursors::RuleRange> PageCursors::claimRuleRange(const QString &key, Stamp stamp, qint64 first,
                                                                  qint64 last, qint64 rows)
{
    const std::lock_guard lock(m_mutex);
    if (!settle(stamp) || m_ruleLetsAll.contains(key))
        return std::nullopt;
    auto check = m_ruleChecks.find(key);
    if (check == m_ruleChecks.end()) {
        // Not cleared to make room: a range handed out before would end on
        // the check begun anew.
        if (m_ruleChecks.size() >= kMaxReads)
            return std::nullopt;
        check = m_ruleChecks.insert(key, RuleCheck{first - 1, last});
    }
    if (check->failed)
        return std::nullopt;
    if (!check->again.isEmpty()) {
        ++check->open;
        return check->again.takeLast();
    }
    if (check->next >= check->last)
        return std::nullopt;
    const RuleRange range{check->next, check->next + std::min(rows, check->last - check->next)};
    check->next = range.to;
    ++check->open;
    return range;
}

void PageCursors::endRuleRange(const QString &key, Stamp stamp, RuleRange range, RuleRangeEnd end)
{
    const std::lock_guard lock(m_mutex);
    if (!settle(stamp))
        return;
    const auto check = m_ruleChecks.find(key);
    if (check == m_ruleChecks.end())
        return;
    --check->open;
    if (end == RuleRangeEnd::Found)
        check->failed = true;
    if (end == RuleRangeEnd::Unfinished) {
        // A busy machine stops a range that needs a fraction of the time;
        // halves fit the next pages' budgets better.
        const qint64 middle = range.from + (range.to - range.from) / 2;
        if (middle > range.from && middle < range.to)
            check->again << RuleRange{middle, range.to} << RuleRange{range.from, middle};
        else
            check->again << range;
    }
    if (!check->failed && check->open == 0 && check->again.isEmpty() && check->next >= check->last)
        m_ruleLetsAll.insert(key);
}

} // namespace vormeld::localbackend
