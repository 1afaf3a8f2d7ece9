/*
 * Runs SQL through prepared statements kept by their text. exec takes a free entry or prepares
 * one, marks it busy, binds and executes it, and hands it out as an ActiveStatement, whose release
 * resets the query and frees the entry. Cache and handle share ownership, so clearing the cache
 * does not destroy a statement in use.
 */
#include "localbackend/statement_cache.h"

#include <QSqlDatabase>

namespace vormeld::localbackend {

ActiveStatement &ActiveStatement::operator=(ActiveStatement &&other) noexcept
{
    if (this != &other) {
        // Without this, the entry held so far would stay busy in the cache, and its text would be
        // prepared anew on each later call.
        release();
        m_entry = std::move(other.m_entry);
    }
    return *this;
}

void ActiveStatement::release()
{
    if (!m_entry)
        return;
    m_entry->query.finish();
    m_entry->busy = false;
    m_entry.reset();
}

std::optional<ActiveStatement> StatementCache::exec(const QString &sql, const QVariantList &binds, QSqlError *error)
{
    std::shared_ptr<ActiveStatement::Entry> entry = m_entries.value(sql);
    if (!entry || entry->busy) {
        // False when the text is kept but busy: the extra statement then serves this call alone
        // and the kept one stays.
        const bool keep = !entry;
        entry = std::make_shared<ActiveStatement::Entry>(ActiveStatement::Entry{QSqlQuery(m_db), false});
        entry->query.setForwardOnly(true);
        if (!entry->query.prepare(sql)) {
            *error = entry->query.lastError();
            return std::nullopt;
        }
        if (keep) {
            // The texts are few (values are always bound), but a bound keeps
            // an unusual caller from growing the cache without end.
            if (m_entries.size() >= m_capacity)
                m_entries.clear();
            // With the default capacity of 256, a 257th text empties the cache and is then stored
            // alone.
            m_entries.insert(sql, entry);
        }
    }
    entry->busy = true;
    ActiveStatement statement(entry);
    QSqlQuery &q = statement.query();
    for (qsizetype i = 0; i < binds.size(); ++i)
        q.bindValue(int(i), binds[i]);
    if (!q.exec()) {
        *error = q.lastError();
        return std::nullopt;
    }
    return statement;
}

} // namespace vormeld::localbackend
