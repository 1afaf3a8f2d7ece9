#pragma once

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorotask.h>

#include <exception>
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
    Outcome outcome = co_await QtConcurrent::run([work = std::move(work)]() mutable {
        Outcome done;
        try {
            done.value.emplace(work());
        } catch (...) {
            done.error = std::current_exception();
        }
        return done;
    });
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.value);
}

} // namespace vormeld
