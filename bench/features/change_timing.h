#pragma once

// What the change benchmarks measure with: the main thread's CPU time, and the
// median of a run's changes.
#include <QList>

#include <algorithm>
#include <ctime>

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

} // namespace vormeld::bench
