#pragma once

// What the change benchmarks share: the main thread's CPU time, the median of
// a run's changes, their arguments, a stream they feed themselves, and one
// change timed as the live row stream applies it.
#include "platform/async/stream.h"
#include "platform/backend/live_rows.h"

#include <QApplication>
#include <QList>
#include <QStringList>

#include <algorithm>
#include <ctime>
#include <memory>
#include <utility>

namespace vormeld::bench {

inline qint64 threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

inline double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// The row counts to measure and "-n N", the changes of each kind; `flag` (such
// as "--repaint"), when given, is set if it is among the arguments.
struct ChangeArguments
{
    QList<int> counts;
    int changes;
};

inline ChangeArguments changeArguments(QList<int> defaultCounts, int defaultChanges, const char *flag = nullptr,
                                       bool *flagGiven = nullptr)
{
    ChangeArguments out{{}, defaultChanges};
    const QStringList args = QApplication::arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (flag && args.at(i) == QLatin1String(flag))
            *flagGiven = true;
        else if (args.at(i) == QLatin1String("-n") && i + 1 < args.size())
            out.changes = std::max(1, args.at(++i).toInt());
        else if (args.at(i).toInt() > 0)
            out.counts.append(args.at(i).toInt());
    }
    if (out.counts.isEmpty())
        out.counts = std::move(defaultCounts);
    return out;
}

// A stream whose values the benchmark hands over itself: the listener's data
// function goes into `deliver` when the screen subscribes.
template<typename T>
Stream<T> fedStream(std::shared_ptr<typename Stream<T>::DataFn> deliver)
{
    return Stream<T>([deliver](typename Stream<T>::DataFn onData, typename Stream<T>::ErrorFn) {
        *deliver = std::move(onData);
        return Subscription();
    });
}

inline PostgresChange insertOf(Row row)
{
    PostgresChange change;
    change.eventType = QStringLiteral("INSERT");
    change.newRecord = std::move(row);
    return change;
}

inline PostgresChange updateOf(Row row)
{
    PostgresChange change;
    change.eventType = QStringLiteral("UPDATE");
    change.oldRecord = {{"id", row.value("id")}};
    change.newRecord = std::move(row);
    return change;
}

inline PostgresChange deleteOf(const QVariant &id)
{
    PostgresChange change;
    change.eventType = QStringLiteral("DELETE");
    change.oldRecord = {{"id", id}};
    return change;
}

// One change as the live row stream hands it over: its steps go beside the new
// snapshot, which `handOver(snapshot)` delivers (and keeps as `shown`); then the
// view's delayed layout and paint run, and `after()`. The main thread's CPU
// time, in milliseconds.
template<typename HandOver, typename After>
double timedChange(detail::LiveRows &live, const RowList &shown, const PostgresChange &change, HandOver &&handOver,
                   After &&after)
{
    const qint64 start = threadCpuNs();
    const bool changed = live.apply(change) != detail::LiveRows::Outcome::Unchanged;
    QList<RowChange> steps = live.takeChanges();
    if (changed) {
        RowList now = live.visible();
        now.setSteps(shown, std::move(steps));
        handOver(now);
    }
    QApplication::processEvents();
    after();
    return (threadCpuNs() - start) / 1e6;
}

} // namespace vormeld::bench
