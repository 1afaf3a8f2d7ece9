#pragma once

#include "localbackend/catalog.h"
#include "localbackend/shared_commit.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

namespace vormeld {
class Clock;
}

namespace vormeld::localbackend {

// The SQLite file of one data folder, opened through Qt Sql with WAL, foreign
// keys on, the migrations of schema.sql applied and the helper functions the
// schema and the queries use registered on the connection:
//   gen_random_uuid()        a random version-4 UUID
//   now()                    the backend clock's time as UTC ISO-8601 text
//   vm_like(text, pattern, case_insensitive)   LIKE with PostgreSQL's rules
//   vm_regex(text, pattern, case_insensitive)  POSIX-style regular expression match
class Database
{
public:
    Database() = default;
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    bool open(const QString &path, Clock *clock, QString *error);
    void close();
    bool isOpen() const { return m_db.isOpen(); }

    // The connection, with any shared commit settled first: whoever takes it
    // neither reads writes that are not on disk yet nor joins their transaction.
    QSqlDatabase &db()
    {
        m_shared.settle();
        return m_db;
    }
    // The writes that share one commit; the store's REST writes join it.
    SharedCommit &shared() { return m_shared; }
    // The connection as it stands, for the store's own statements.
    QSqlDatabase &connection() { return m_db; }
    const Catalog &catalog() const { return m_catalog; }
    Clock &clock() const { return *m_clock; }

    // The schema's newest version number.
    static int latestVersion();

private:
    bool migrate(QString *error);

    QSqlDatabase m_db;
    SharedCommit m_shared{m_db};
    QString m_connectionName;
    Catalog m_catalog;
    Clock *m_clock = nullptr;
};

// RAII transaction: rolls back unless commit() was called.
class Transaction
{
public:
    explicit Transaction(QSqlDatabase &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    bool commit();
    // Whether it began (and is not yet committed).
    bool isOpen() const { return m_open; }

private:
    QSqlDatabase &m_db;
    bool m_open = false;
};

// The text form of times everywhere: UTC, ISO-8601 with milliseconds and "Z".
QString isoTimestamp(const QDateTime &time);

QString newUuid();

} // namespace vormeld::localbackend
