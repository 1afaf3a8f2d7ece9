/*
 * Hands a read to the worker thread and keeps `done` behind `work` on both paths, with or without
 * a worker store.
 */
#include "localbackend/long_reads.h"

#include "localbackend/store.h"

namespace vormeld::localbackend {

LongReads::LongReads(Database &main, std::shared_ptr<PageCursors> pages, const QString &threadName,
                     QObject *parent)
    : WorkerStore(main, std::move(pages), threadName, parent)
{
}

void LongReads::run(std::function<void(Store &)> work, std::function<void()> done, Store &fallback)
{
    post([this, work = std::move(work), done = std::move(done), &fallback](Store *worker) mutable {
        if (!worker) {
            // Both steps go back together, because `fallback` may only be used on this object's
            // thread.
            back([work = std::move(work), done = std::move(done), &fallback] {
                work(fallback);
                done();
            });
            return;
        }
        work(*worker);
        back(std::move(done));
    });
}

} // namespace vormeld::localbackend
