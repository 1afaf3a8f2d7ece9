#include "localbackend/long_writes.h"

#include "localbackend/database.h"

#include <QDebug>

namespace vormeld::localbackend {

struct LongWrites::Worker
{
    std::unique_ptr<Database> db;
    std::unique_ptr<Store> store;
    bool tried = false;
};

LongWrites::LongWrites(Database &main, QObject *parent) : QObject(parent), m_main(main), m_worker(std::make_unique<Worker>())
{
    m_thread.setObjectName(QStringLiteral("vormeld-long-writes"));
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    m_thread.start();
}

LongWrites::~LongWrites()
{
    // After the write under way, if any: the worker's connection closes on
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

void LongWrites::release(Changes changes)
{
    QMetaObject::invokeMethod(m_context, [changes = std::move(changes)] {}, Qt::QueuedConnection);
}

void LongWrites::run(std::function<void(Store &)> work, std::function<void(Changes changes)> done, Store &fallback)
{
    m_running = true;
    m_main.beginOtherWriter();
    QMetaObject::invokeMethod(
        m_context,
        [this, worker = m_worker.get(), work = std::move(work), done = std::move(done), &fallback]() mutable {
            if (!worker->tried) {
                worker->tried = true;
                auto db = std::make_unique<Database>();
                QString error;
                if (db->open(m_main.path(), &m_main.clock(), &error)) {
                    worker->db = std::move(db);
                    worker->store = std::make_unique<Store>(*worker->db);
                } else {
                    qWarning().noquote() << "[localbackend] the connection for long writes did not open:" << error;
                }
            }
            if (!worker->store) {
                m_main.endOtherWriter();
                QMetaObject::invokeMethod(
                    this,
                    [this, work = std::move(work), done = std::move(done), &fallback] {
                        m_running = false;
                        work(fallback);
                        done(std::make_shared<QList<Change>>());
                    },
                    Qt::QueuedConnection);
                return;
            }
            // The store announces right after its own commit, on this
            // thread: its changes are kept and handed over instead.
            auto changes = std::make_shared<QList<Change>>();
            worker->store->m_kept = changes.get();
            work(*worker->store);
            worker->store->m_kept = nullptr;
            // The write lock is free from here: whoever waited may write.
            m_main.endOtherWriter();
            QMetaObject::invokeMethod(
                this,
                [this, changes = std::move(changes), done = std::move(done)]() mutable {
                    m_running = false;
                    done(std::move(changes));
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

} // namespace vormeld::localbackend
