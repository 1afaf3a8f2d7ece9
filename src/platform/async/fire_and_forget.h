#pragma once

#include <QCoroTask>
#include <QString>

#include <exception>

namespace vormeld {

// Writes the top-level guard's line for an error nobody caught:
// "Uncaught error: " + the error + a line break + the context.
void logUncaughtError(const std::exception_ptr &error, const QString &context);

// Runs a task that nobody awaits. Every exception it raises is caught and logged
// through logUncaughtError; nothing crosses the caller (a slot, an event handler).
void fireAndForget(QCoro::Task<> &&task, const QString &context = {});

template<typename T>
void fireAndForget(QCoro::Task<T> &&task, const QString &context = {})
{
    fireAndForget([](QCoro::Task<T> t) -> QCoro::Task<> { co_await std::move(t); }(std::move(task)),
                  context);
}

} // namespace vormeld
