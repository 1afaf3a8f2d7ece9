#pragma once

// Helpers the repository tests share: a recorder of a stream's events and
// errors, a column of rows, and the error text of a failed task.

#include "platform/async/stream.h"
#include "platform/backend/json.h"
#include "platform/error/error.h"
#include "support/run_task.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <exception>

namespace vormeld::test {

// Every event and error text of `stream` while it lives.
template<typename T>
struct Recorder
{
    QList<T> events;
    QStringList errors;
    Subscription subscription;

    explicit Recorder(const Stream<T> &stream)
    {
        subscription = stream.listen([this](const T &v) { events << v; },
                                     [this](const std::exception_ptr &e) { errors << errorText(e); });
    }
};

inline QStringList column(const QList<Row> &rows, const QString &name)
{
    QStringList values;
    for (const Row &row : rows)
        values << row.value(name).toString();
    return values;
}

// The error text the task fails with, or an empty text when it succeeds.
template<typename T>
QString failureOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const std::exception &e) {
        return errorText(e);
    }
    return {};
}

} // namespace vormeld::test
