#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QList>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vormeld::test {

namespace detail {

template<typename T>
struct RunState
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
};

template<typename T>
QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<RunState<T>> state)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            state->value = co_await std::move(task);
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    state->loop.quit();
}

} // namespace detail

// Runs a task to completion on a local event loop and returns its value; the
// task's exception is rethrown. A task that has not finished after `timeout`
// throws instead of hanging the test.
template<typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(15))
{
    auto state = std::make_shared<detail::RunState<T>>();
    auto driver = detail::drive(std::move(task), state);
    if (!state->done) {
        QTimer::singleShot(timeout, &state->loop, [loop = &state->loop] { loop->quit(); });
        state->loop.exec();
    }
    if (!state->done)
        throw std::runtime_error("runTask: the task did not finish within "
                                 + std::to_string(timeout.count()) + " ms");
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->value);
}

// Awaits the tasks in turn, which are all under way already, and gives their
// results in the same order.
template<typename T>
QCoro::Task<QList<T>> awaitAll(std::vector<QCoro::Task<T>> tasks)
{
    QList<T> results;
    for (auto &task : tasks)
        results.append(co_await std::move(task));
    co_return results;
}

} // namespace vormeld::test
