#include "platform/async/fire_and_forget.h"

#include "platform/error/error.h"

#include <QDebug>

namespace vormeld {

void logUncaughtError(const std::exception_ptr &error, const QString &context)
{
    qWarning().noquote() << QStringLiteral("Uncaught error: ") + errorText(error) + QLatin1Char('\n')
                                + (context.isEmpty() ? QStringLiteral("(no context)") : context);
}

namespace {

QCoro::Task<> guarded(QCoro::Task<> task, QString context)
{
    try {
        co_await std::move(task);
    } catch (...) {
        logUncaughtError(std::current_exception(), context);
    }
}

} // namespace

void fireAndForget(QCoro::Task<> &&task, const QString &context)
{
    // The returned task may be dropped: QCoro keeps a running coroutine alive
    // until it finishes and then frees it.
    guarded(std::move(task), context);
}

} // namespace vormeld
