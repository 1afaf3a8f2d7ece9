#pragma once

#include <QCoroFuture>
#include <QCoroTimer>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace vormeld {

// Runs `work` on a thread of the global pool (decoding, scaling, encoding a
// picture: work that would freeze the window) and resumes the awaiting
// coroutine on its own thread with the result; what `work` throws is thrown
// there. `work` must own everything it touches: it may outlive the caller.
template<typename Work>
QCoro::Task<std::invoke_result_t<Work>> onWorker(Work work)
{
    using Result = std::invoke_result_t<Work>;
    struct Outcome
    {
        std::optional<Result> value;
        std::exception_ptr error;
    };
    auto promise = std::make_shared<QPromise<Outcome>>();
    QFuture<Outcome> future = promise->future();
    promise->start();
    auto job = std::make_shared<Work>(std::move(work));
    QThreadPool::globalInstance()->start([promise, job] {
        Outcome done;
        try {
            done.value.emplace((*job)());
        } catch (...) {
            done.error = std::current_exception();
        }
        promise->addResult(std::move(done));
        promise->finish();
    });
    // The caller goes on at a later turn of its event loop even when the work
    // is done before it waits (a short job on an idle pool thread while this
    // thread was preempted): resumed in place, the rest of the caller would run
    // inside the frame that started the work, sometimes, and a loader it shows
    // after the start would come only after the result.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    Outcome outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.value);
}

// Frees `value` (a long list of rows, say) on a thread of the global pool
// instead of in the caller's frame. It waits one turn of the caller's event
// loop first, so that the caller's other copies sharing its data (a provider's
// value, a view's rows), dropped in that same turn, are gone and the pool's
// thread frees the data itself rather than only a reference. Nothing else may
// write to `value`'s data meanwhile.
template<typename T>
void releaseOnWorker(T value)
{
    auto held = std::make_shared<T>(std::move(value));
    QTimer::singleShot(0, [held]() mutable {
        QThreadPool::globalInstance()->start([last = std::move(held)]() mutable { last.reset(); });
    });
}

} // namespace vormeld
