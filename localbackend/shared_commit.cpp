#include "localbackend/shared_commit.h"

#include <QDebug>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <utility>

namespace vormeld::localbackend {

SharedCommit::~SharedCommit()
{
    settle();
}

bool SharedCommit::beginWrite()
{
    if (!m_open) {
        if (!m_db.transaction())
            return false;
        m_open = true;
        if (!m_scheduled) {
            m_scheduled = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_scheduled = false;
                    settle();
                },
                Qt::QueuedConnection);
        }
    }
    QSqlQuery q(m_db);
    m_inWrite = q.exec(QStringLiteral("SAVEPOINT shared_write"));
    return m_inWrite;
}

bool SharedCommit::endWrite(bool keep)
{
    if (!m_inWrite)
        return false;
    m_inWrite = false;
    QSqlQuery q(m_db);
    if (keep && q.exec(QStringLiteral("RELEASE shared_write")))
        return true;
    // Undone: the transaction goes on without this write's changes.
    q.exec(QStringLiteral("ROLLBACK TO shared_write"));
    q.exec(QStringLiteral("RELEASE shared_write"));
    return false;
}

void SharedCommit::whenCommitted(std::function<void(bool committed)> done)
{
    if (m_open)
        m_waiting.push_back(std::move(done));
    else
        done(true);
}

bool SharedCommit::settle()
{
    // Never in the middle of a write: its savepoint would be committed half done.
    if (!m_open || m_inWrite)
        return true;
    m_open = false;
    const bool committed = m_db.commit();
    if (!committed) {
        qWarning().noquote() << "[localbackend] a shared commit failed:" << m_db.lastError().text();
        m_db.rollback();
    }
    // What waited may use the connection again.
    const auto waiting = std::exchange(m_waiting, {});
    for (const auto &done : waiting)
        done(committed);
    return committed;
}

} // namespace vormeld::localbackend
