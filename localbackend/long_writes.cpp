#include "localbackend/long_writes.h"

#include "localbackend/database.h"

#include <QDebug>

namespace vormeld::localbackend {

struct LongWrites::Worker
{
    std::unique_ptr<Database> db;
    std::unique_ptr<Store> store;
    bool tried = false;
    QList<Change> changes;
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

void LongWrites::run(std::function<void(Store *worker)> work, std::function<void(QList<Change> changes, bool ran)> done)
{
    m_running = true;
    m_main.beginOtherWriter();
    QMetaObject::invokeMethod(
        m_context,
        [this, worker = m_worker.get(), work = std::move(work), done = std::move(done)]() mutable {
            if (!worker->tried) {
                worker->tried = true;
                auto db = std::make_unique<Database>();
                QString error;
                if (db->open(m_main.path(), &m_main.clock(), &error)) {
                    worker->db = std::move(db);
                    worker->store = std::make_unique<Store>(*worker->db);
                    // Outside a sharing scope the store announces right after
                    // its own commit, on this thread: the changes are kept and
                    // handed over with the result.
                    QObject::connect(worker->store.get(), &Store::changed, worker->store.get(),
                                     [worker](const Change &c) { worker->changes << c; }, Qt::DirectConnection);
                } else {
                    qWarning().noquote() << "[localbackend] the connection for long writes did not open:" << error;
                }
            }
            const bool ran = worker->store != nullptr;
            if (ran)
                work(worker->store.get());
            QList<Change> changes = std::exchange(worker->changes, {});
            // The write lock is free from here: whoever waited may write.
            m_main.endOtherWriter();
            QMetaObject::invokeMethod(
                this,
                [this, changes = std::move(changes), done = std::move(done), ran]() mutable {
                    m_running = false;
                    done(std::move(changes), ran);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

} // namespace vormeld::localbackend
