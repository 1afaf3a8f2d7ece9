#pragma once

#include "localbackend/worker_store.h"

namespace vormeld::localbackend {

// Reads too long for the event loop (a filter that works on every row for
// seconds) run again on a worker connection (WorkerStore), so that every
// other client goes on being served meanwhile. With the write-ahead log the
// read sees the last committed state, as it would have on the main
// connection. Reads queue here one after another. The same worker, under
// another name, serves the reads beside the event loop (Store::readBeside).
class LongReads : public WorkerStore
{
public:
    LongReads(Database &main, std::shared_ptr<PageCursors> pages,
              const QString &threadName = QStringLiteral("vormeld-long-reads"), QObject *parent = nullptr);

    // Runs `work` on the worker's thread with the worker's store, then `done`
    // on this object's thread. When the worker's connection cannot open,
    // `work` runs on `fallback` on this thread.
    void run(std::function<void(Store &)> work, std::function<void()> done, Store &fallback);
};

} // namespace vormeld::localbackend
