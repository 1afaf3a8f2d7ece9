#pragma once

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <memory>
#include <optional>

class QSqlDatabase;

namespace vormeld::localbackend {

// A statement taken from a StatementCache and executed. It stays the caller's
// until it goes out of scope, when it is reset (its rows given up) so that no
// kept statement left half-read holds an old read snapshot, which would also
// hold back the write-ahead log's checkpoint.
class ActiveStatement
{
public:
    struct Entry
    {
        QSqlQuery query;
        bool busy = false;
    };

    explicit ActiveStatement(std::shared_ptr<Entry> entry) : m_entry(std::move(entry)) {}
    ActiveStatement(ActiveStatement &&other) noexcept = default;
    ActiveStatement &operator=(ActiveStatement &&other) noexcept;
    ActiveStatement(const ActiveStatement &) = delete;
    ActiveStatement &operator=(const ActiveStatement &) = delete;
    ~ActiveStatement() { release(); }

    QSqlQuery &query() const { return m_entry->query; }
    bool next() const { return m_entry->query.next(); }
    QVariant value(int index) const { return m_entry->query.value(index); }
    // Gives the rows up now rather than when the statement goes out of scope.
    void finish() const { m_entry->query.finish(); }

private:
    void release();
    std::shared_ptr<Entry> m_entry;
};

// Prepared statements of one connection, kept by their SQL text: preparing is
// most of the cost of a short statement. A statement still in use when the
// same text comes again (a nested call) is prepared anew for the inner call.
class StatementCache
{
public:
    explicit StatementCache(QSqlDatabase &db, qsizetype capacity = 256) : m_db(db), m_capacity(capacity) {}

    // Prepares `sql` (once), binds `binds` by position and executes it; on
    // failure the error, and a statement that did not prepare is not kept.
    std::optional<ActiveStatement> exec(const QString &sql, const QVariantList &binds, QSqlError *error);
    void clear() { m_entries.clear(); }
    qsizetype size() const { return m_entries.size(); }

private:
    QSqlDatabase &m_db;
    qsizetype m_capacity;
    QHash<QString, std::shared_ptr<ActiveStatement::Entry>> m_entries;
};

} // namespace vormeld::localbackend
