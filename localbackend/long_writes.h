#pragma once

#include "localbackend/store.h"
#include "localbackend/worker_store.h"

#include <QList>

#include <functional>
#include <memory>

namespace vormeld::localbackend {

class Database;

// Long writes (a bulk insert of thousands of rows) run on a thread of their
// own, on a second connection to the same file, so that the event loop goes
// on serving every other client meanwhile. The write is one transaction of
// that connection: with the write-ahead log, the main connection's readers
// see the last committed state and never half of the write, and a failed
// write leaves nothing. SQLite lets one connection write at a time, so for
// as long as the write runs the main database is marked (see
// Database::beginOtherWriter): REST writes queue behind it, other writers
// wait, and reads go on. The worker's connection opens at the first long
// write and stays until this object is destroyed.
class LongWrites : public WorkerStore
{
public:
    LongWrites(Database &main, std::shared_ptr<PageCursors> pages, QObject *parent = nullptr);

    bool running() const { return m_running; }
    using Changes = std::shared_ptr<QList<Change>>;
    // Runs `work` on the worker's thread with the worker's store, then
    // `done` on this object's thread with the changes the work committed, in
    // order. When the worker's connection cannot open, `work` runs here on
    // `fallback` (which announces its changes itself) and `done` gets none.
    void run(std::function<void(Store &)> work, std::function<void(Changes changes)> done, Store &fallback);
    // Frees the changes on the worker: tens of thousands of rows would hold
    // the event loop a while.
    void release(Changes changes);

private:
    bool m_running = false;
};

} // namespace vormeld::localbackend
