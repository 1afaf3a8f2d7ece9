/*
 * Runs posted work on a dedicated thread that has its own database connection and store. post
 * queues each piece of work to a context object living on that thread, so pieces run one at a time
 * in the order posted, and back queues results to the thread of this object. The first piece opens
 * the connection.
 */
#include "localbackend/worker_store.h"

#include "localbackend/database.h"
#include "localbackend/store.h"

#include <QDebug>

namespace vormeld::localbackend {

struct WorkerStore::Worker
{
    // The store is built on the database, so it is declared later and goes first, as in the
    // destructor.
    std::unique_ptr<Database> db;
    std::unique_ptr<Store> store;
    bool tried = false;
};

WorkerStore::WorkerStore(Database &main, std::shared_ptr<PageCursors> pages, const QString &threadName,
                         QObject *parent)
    : QObject(parent), m_main(main), m_pages(std::move(pages)), m_worker(std::make_unique<Worker>())
{
    m_thread.setObjectName(threadName);
    // Made without a parent, since Qt refuses to move an object that has one to another thread.
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    m_thread.start();
}

// Must not run on the worker's thread, where the blocking call would wait for itself.
WorkerStore::~WorkerStore()
{
    // After the work under way, if any: the worker's connection closes on
    // the thread that opened it.
    QMetaObject::invokeMethod(
        m_context,
        [worker = m_worker.get()] {
            worker->store.reset();
            worker->db.reset();
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_context;
}

void WorkerStore::post(std::function<void(Store *worker)> work)
{
    QMetaObject::invokeMethod(
        m_context,
        [this, worker = m_worker.get(), work = std::move(work)] {
            if (!worker->tried) {
                // Set before the attempt, so a failed open is not repeated and later work gets
                // nullptr too.
                worker->tried = true;
                auto db = std::make_unique<Database>();
                QString error;
                if (db->open(m_main.path(), &m_main.clock(), &error)) {
                    worker->db = std::move(db);
                    worker->store = std::make_unique<Store>(*worker->db, m_pages);
                } else {
                    qWarning().noquote() << "[localbackend] the connection of" << m_context->thread()->objectName()
                                         << "did not open:" << error;
                }
            }
            work(worker->store.get());
        },
        Qt::QueuedConnection);
}

void WorkerStore::back(std::function<void()> work)
{
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

} // namespace vormeld::localbackend
