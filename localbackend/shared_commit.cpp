/*
 * Groups writes into one transaction on a borrowed connection. beginWrite opens it if needed and
 * sets a savepoint, endWrite keeps or undoes what followed that savepoint, and settle commits and
 * then runs the callbacks that whenCommitted queued. While a write is in progress, settle and
 * abandon do nothing, so a beginWrite that succeeded must be followed by endWrite.
 */
#include "localbackend/shared_commit.h"

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <utility>

namespace vormeld::localbackend {

SharedCommit::~SharedCommit()
{
    close();
}

bool SharedCommit::beginWrite(bool gather)
{
    if (!m_open) {
        if (!run(m_begin, QStringLiteral("BEGIN")))
            return false;
        m_open = true;
        if (gather && !m_scheduled) {
            m_scheduled = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Cleared first, so that a callback run by settle can start a new write and
                    // schedule the next commit.
                    m_scheduled = false;
                    settle();
                },
                Qt::QueuedConnection);
        }
    }
    m_inWrite = run(m_savepoint, QStringLiteral("SAVEPOINT shared_write"));
    return m_inWrite;
}

bool SharedCommit::begin()
{
    if (!m_open)
        m_open = run(m_begin, QStringLiteral("BEGIN"));
    return m_open;
}

void SharedCommit::abandon()
{
    if (!m_open || m_inWrite)
        return;
    m_open = false;
    m_db.rollback();
    // Taken out before the calls, since a callback may queue new ones through whenCommitted while
    // this loop runs.
    const auto waiting = std::exchange(m_waiting, {});
    for (const auto &done : waiting)
        done(false);
}

bool SharedCommit::endWrite(bool keep)
{
    if (!m_inWrite)
        return false;
    m_inWrite = false;
    if (keep && run(m_release, QStringLiteral("RELEASE shared_write")))
        return true;
    // Undone: the transaction goes on without this write's changes.
    run(m_rollbackTo, QStringLiteral("ROLLBACK TO shared_write"));
    // ROLLBACK TO undoes the changes but leaves the savepoint itself in place; this removes it.
    run(m_release, QStringLiteral("RELEASE shared_write"));
    return false;
}

void SharedCommit::whenCommitted(std::function<void(bool committed)> done)
{
    if (m_open)
        m_waiting.push_back(std::move(done));
    else
        done(true);
}

bool SharedCommit::run(std::optional<QSqlQuery> &statement, const QString &sql)
{
    if (!statement) {
        statement.emplace(m_db);
        if (!statement->prepare(sql)) {
            // Dropped so that the next call prepares it again instead of executing a query that
            // never prepared.
            statement.reset();
            return false;
        }
    }
    return statement->exec();
}

void SharedCommit::close()
{
    settle();
    m_begin.reset();
    m_commit.reset();
    m_savepoint.reset();
    m_release.reset();
    m_rollbackTo.reset();
}

bool SharedCommit::settle()
{
    // Never in the middle of a write: its savepoint would be committed half done.
    if (!m_open || m_inWrite)
        return true;
    m_open = false;
    const bool committed = run(m_commit, QStringLiteral("COMMIT"));
    if (!committed) {
        // m_commit is empty when COMMIT could not even be prepared, as run drops it then, so the
        // connection's error is logged instead.
        qWarning().noquote() << "[localbackend] a shared commit failed:"
                             << (m_commit ? m_commit->lastError().text() : m_db.lastError().text());
        if (m_commit)
            m_commit->finish();
        m_db.rollback();
    }
    // What waited may use the connection again.
    const auto waiting = std::exchange(m_waiting, {});
    for (const auto &done : waiting)
        done(committed);
    return committed;
}

} // namespace vormeld::localbackend
