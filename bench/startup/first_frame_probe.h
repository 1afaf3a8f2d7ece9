#pragma once

// Reports the moment a program's first window has painted its first frame:
// one line "frame <CLOCK_MONOTONIC ns> rss <kB>" on stdout. Shared by the
// application under measurement and the bare window it is compared with, so
// both are timed the same way.

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>
#include <malloc.h>
#include <functional>

namespace vormeld::bench {

inline qint64 monotonicNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The resident set of this process, in kB.
inline qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// What the program's heap holds in use, in kB (the rest of its resident heap is
// free memory the allocator keeps).
inline qint64 heapInUseKb()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64((info.uordblks + info.hblkhd) / 1024);
}

inline void report(const char *what, qint64 ns)
{
    std::printf("%s %lld rss %lld heap %lld\n", what, static_cast<long long>(ns), static_cast<long long>(residentKb()),
                static_cast<long long>(heapInUseKb()));
    std::fflush(stdout);
}

// Calls `onFrame` once, right after the first paint of a window (the paint
// and the flush to the screen happen in the same pass of the event loop,
// before the zero timer runs).
class FirstFrameProbe : public QObject
{
public:
    explicit FirstFrameProbe(std::function<void(qint64 ns)> onFrame) : m_onFrame(std::move(onFrame))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Any widget's paint: a window covered by opaque children gets none itself.
        if (!m_done && event->type() == QEvent::Paint && watched->isWidgetType()) {
            m_done = true;
            QCoreApplication::instance()->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] { m_onFrame(monotonicNs()); });
        }
        return false;
    }

private:
    std::function<void(qint64)> m_onFrame;
    bool m_done = false;
};

} // namespace vormeld::bench
