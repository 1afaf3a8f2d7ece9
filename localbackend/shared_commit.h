#pragma once

#include <QObject>
#include <QSqlQuery>

#include <functional>
#include <optional>
#include <vector>

namespace vormeld::localbackend {

// One transaction shared by the writes that arrive together, so that they pay
// for one sync of the write-ahead log between them instead of one each. Each
// write runs in a savepoint of it, so a failed write undoes only its own
// changes. Nothing is acknowledged before it is on disk: whatever a write
// answers waits (whenCommitted) until the commit that holds it has returned.
// The commit runs from the event loop once the requests already read have
// been handled, or at once (settle) before anything else uses the connection
// or when no other write is on its way.
class SharedCommit : public QObject
{
public:
    explicit SharedCommit(QSqlDatabase &db) : m_db(db) {}
    ~SharedCommit() override;

    bool isOpen() const { return m_open; }
    // Opens the shared transaction when none is, then a savepoint for one
    // write; false when either could not begin. With `gather` false the
    // caller settles right after the write (nothing else is on its way to
    // join), so the commit is not also left to the event loop.
    bool beginWrite(bool gather = true);
    // Ends the write begun last: kept, or undone. False when it could not be kept.
    bool endWrite(bool keep);
    // Opens the shared transaction when none is, for statements of the
    // caller's own that must commit or be undone with the writes joining it.
    bool begin();
    // Undoes the open transaction, every write of it; what waited on it runs
    // with committed false. Only when the caller opened it after settle().
    void abandon();
    // Runs `done(committed)` after the commit of the open transaction, or at
    // once (committed) when none is open.
    void whenCommitted(std::function<void(bool committed)> done);
    // Commits the open transaction now and runs what waited on it; false when
    // the commit failed and every write of it was undone.
    bool settle();
    // Settles, then gives up the kept statements, before the connection closes.
    void close();

private:
    bool run(std::optional<QSqlQuery> &statement, const QString &sql);

    QSqlDatabase &m_db;
    // The transaction's and savepoints' statements, prepared once.
    std::optional<QSqlQuery> m_begin;
    std::optional<QSqlQuery> m_commit;
    std::optional<QSqlQuery> m_savepoint;
    std::optional<QSqlQuery> m_release;
    std::optional<QSqlQuery> m_rollbackTo;
    bool m_open = false;
    bool m_inWrite = false;
    bool m_scheduled = false;
    std::vector<std::function<void(bool)>> m_waiting;
};

} // namespace vormeld::localbackend
