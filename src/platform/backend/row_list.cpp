/*
 * Gives row lists snapshot numbers, so that two of them can be compared, or the steps between them
 * found, without going through the rows. Edits take a new number through renew(); setSteps() then
 * records which snapshot the steps lead from.
 */
#include "platform/backend/row_list.h"

#include "platform/backend/live_rows.h"

#include <atomic>

namespace vormeld {

namespace {

// Counting starts at 1, leaving 0 for a list not yet numbered; atomic, so threads never share a
// number.
quint64 nextSnapshot()
{
    static std::atomic<quint64> last{0};
    return ++last;
}

} // namespace

RowList::RowList(const QList<Row> &rows)
{
    m_rows.assign(rows);
    if (!rows.isEmpty())
        renew();
}

QList<Row> RowList::toList() const
{
    QList<Row> rows;
    rows.reserve(size());
    for (const Row &row : m_rows)
        rows.append(row);
    return rows;
}

void RowList::renew()
{
    m_snapshot = nextSnapshot();
    m_from = 0;
    m_steps.reset();
}

void RowList::insert(qsizetype i, Row row)
{
    m_rows.insert(i, std::move(row));
    renew();
}

void RowList::removeAt(qsizetype i)
{
    m_rows.removeAt(i);
    renew();
}

void RowList::replace(qsizetype i, Row row)
{
    m_rows.replace(i, std::move(row));
    renew();
}

// Asking for the whole list or more keeps the number and steps; a shorter one is a new snapshot.
RowList RowList::first(qsizetype count) const
{
    if (count >= size())
        return *this;
    RowList result;
    result.m_rows = m_rows.first(count);
    result.renew();
    return result;
}

// Call this after the last edit, because renew() discards the steps.
void RowList::setSteps(const RowList &before, QList<RowChange> steps)
{
    if (m_snapshot == before.m_snapshot) // nothing changed: no steps to tell
        return;
    if (m_snapshot == 0)
        m_snapshot = nextSnapshot();
    m_from = before.m_snapshot;
    m_steps = std::make_shared<const QList<RowChange>>(std::move(steps));
}

std::optional<QList<RowChange>> RowList::stepsFrom(const RowList &before) const
{
    if (m_snapshot == before.m_snapshot)
        return QList<RowChange>();
    // With steps recorded from snapshot 7, a `before` numbered 8 gets nullopt, and rowSteps()
    // compares the rows instead.
    if (m_steps && m_from != 0 && m_from == before.m_snapshot)
        return *m_steps;
    return std::nullopt;
}

bool RowList::operator==(const RowList &other) const
{
    // Different numbers can still hold equal rows.
    return m_snapshot == other.m_snapshot || m_rows == other.m_rows;
}

std::optional<QList<RowChange>> rowSteps(const RowList &before, const RowList &after)
{
    if (auto steps = after.stepsFrom(before))
        return steps;
    return detail::diffRows(before.toList(), after.toList());
}

} // namespace vormeld
