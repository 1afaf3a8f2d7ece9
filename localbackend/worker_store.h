#pragma once

#include <QObject>
#include <QThread>

#include <functional>
#include <memory>

namespace vormeld::localbackend {

class Database;
class PageCursors;
class Store;

// A second connection to the main database's file, with a store of its own,
// on a thread of its own: the work that would hold the event loop too long
// (LongWrites, LongReads) runs there while every other client is served.
// The connection opens at the first work and closes with this object, on
// its thread.
class WorkerStore : public QObject
{
public:
    // `pages`: the page ends the worker's store shares with the main one.
    WorkerStore(Database &main, std::shared_ptr<PageCursors> pages, const QString &threadName,
                QObject *parent = nullptr);
    ~WorkerStore() override;
    WorkerStore(const WorkerStore &) = delete;
    WorkerStore &operator=(const WorkerStore &) = delete;

protected:
    // Runs `work` on the worker's thread with its store, or with nullptr when
    // the connection did not open.
    void post(std::function<void(Store *worker)> work);
    // Runs `work` on this object's thread at its next turn.
    void back(std::function<void()> work);

    Database &m_main;
    std::shared_ptr<PageCursors> m_pages;

private:
    struct Worker;

    QThread m_thread;
    QObject *m_context = nullptr; // lives on m_thread
    std::unique_ptr<Worker> m_worker; // used on m_thread only
};

} // namespace vormeld::localbackend
