#include "localbackend/long_writes.h"

#include "localbackend/database.h"

namespace vormeld::localbackend {

LongWrites::LongWrites(Database &main, std::shared_ptr<PageCursors> pages, QObject *parent)
    : WorkerStore(main, std::move(pages), QStringLiteral("vormeld-long-writes"), parent)
{
}

void LongWrites::release(Changes changes)
{
    post([changes = std::move(changes)](Store *) {});
}

void LongWrites::run(std::function<void(Store &)> work, std::function<void(Changes changes)> done, Store &fallback)
{
    m_running = true;
    m_main.beginOtherWriter();
    post([this, work = std::move(work), done = std::move(done), &fallback](Store *worker) mutable {
        if (!worker) {
            m_main.endOtherWriter();
            back([this, work = std::move(work), done = std::move(done), &fallback] {
                m_running = false;
                work(fallback);
                done(std::make_shared<QList<Change>>());
            });
            return;
        }
        // The store announces right after its own commit, on this
        // thread: its changes are kept and handed over instead.
        auto changes = std::make_shared<QList<Change>>();
        worker->m_kept = changes.get();
        work(*worker);
        worker->m_kept = nullptr;
        // The write lock is free from here: whoever waited may write.
        m_main.endOtherWriter();
        back([this, changes = std::move(changes), done = std::move(done)]() mutable {
            m_running = false;
            done(std::move(changes));
        });
    });
}

} // namespace vormeld::localbackend
