#pragma once

#include "localbackend/catalog.h"
#include "localbackend/shared_commit.h"

#include <QDateTime>
#include <QObject>
#include <QSqlDatabase>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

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
    using SteadyTime = std::chrono::steady_clock::time_point;
    // While one stands, this connection's statements stop with SQLITE_INTERRUPT
    // once `until` has passed: SQLite's progress handler checks between the
    // steps of a statement, and the LIKE and regular expression functions
    // while they work on one long value. Nested limits keep the earlier time.
    class StatementLimit
    {
    public:
        StatementLimit(Database &db, SteadyTime until);
        ~StatementLimit();
        StatementLimit(const StatementLimit &) = delete;
        StatementLimit &operator=(const StatementLimit &) = delete;
        // Whether a statement stopped on this limit.
        bool reached() const;

    private:
        Database &m_db;
        SteadyTime m_was;
        bool m_wasReached;
    };
    // Lifts the limit while it stands, for write statements: SQLite rolls an
    // interrupted write's whole transaction back, and with it the other
    // requests that share its commit.
    class Unlimited
    {
    public:
        explicit Unlimited(Database &db) : m_db(db), m_was(db.m_limit.until) { db.m_limit.until = SteadyTime::max(); }
        ~Unlimited() { m_db.m_limit.until = m_was; }
        Unlimited(const Unlimited &) = delete;
        Unlimited &operator=(const Unlimited &) = delete;

    private:
        Database &m_db;
        SteadyTime m_was;
    };
    // What the progress handler and the functions read: no limit by default.
    struct Limit
    {
        SteadyTime until = SteadyTime::max();
        bool reached = false;
        bool passed()
        {
            if (until != SteadyTime::max() && std::chrono::steady_clock::now() >= until)
                reached = true;
            return reached;
        }
    };

    Database() = default;
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    bool open(const QString &path, Clock *clock, QString *error);
    void close();
    bool isOpen() const { return m_db.isOpen(); }

    // The connection, with any shared commit settled first: whoever takes it
    // neither reads writes that are not on disk yet nor joins their transaction.
    // It waits, too, while another connection of this process holds the
    // write lock (a long insert on its worker, see LongWrites), since a
    // write begun now would fail on the lock or on a read it made before.
    QSqlDatabase &db()
    {
        waitForOtherWriter();
        m_shared.settle();
        return m_db;
    }
    // The writes that share one commit; the store's REST writes join it.
    SharedCommit &shared() { return m_shared; }
    // The connection as it stands, for the store's own statements.
    QSqlDatabase &connection() { return m_db; }
    const Catalog &catalog() const { return m_catalog; }
    Clock &clock() const { return *m_clock; }

    // The file this connection opened.
    QString path() const { return m_path; }

    // Marks the span in which another connection writes to the file; the
    // waits of this connection's users end with it.
    void beginOtherWriter();
    void endOtherWriter();
    bool otherWriterRunning() const;
    void waitForOtherWriter();

    // A number that moves when a commit of any connection of this process
    // begins and again once it is in the file, for any thread to tell what
    // was read before a commit from what was read after it; std::nullopt
    // while a commit is between the two, when what a read sees depends on
    // the moment it began.
    static std::optional<quint64> commitGeneration();

    // While one stands, what this connection's transactions delete is
    // overwritten with zeros in the file rather than left in free space.
    class SecureDelete
    {
    public:
        explicit SecureDelete(Database &db);
        ~SecureDelete();
        SecureDelete(const SecureDelete &) = delete;
        SecureDelete &operator=(const SecureDelete &) = delete;

    private:
        Database &m_db;
        int m_was = 0;
    };
    // Copies the write-ahead log into the file and empties it, so that the
    // earlier versions of pages it holds are gone; false (nothing waited for)
    // while a reader or writer on another connection still needs it.
    bool truncateLog();

    // The schema's newest version number.
    static int latestVersion();

private:
    bool migrate(QString *error);
    static void commitBegins(Database *db);
    static void commitEnds(Database *db);

    QSqlDatabase m_db;
    Limit m_limit;
    SharedCommit m_shared{m_db};
    QString m_connectionName;
    Catalog m_catalog;
    Clock *m_clock = nullptr;
    QString m_path;
    mutable std::mutex m_writerMutex;
    std::condition_variable m_writerDone;
    bool m_otherWriter = false;
    // From this connection's commit hook to the end of the commit (on its
    // thread, as is the context the end is posted to).
    bool m_committing = false;
    QObject m_commitContext;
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
