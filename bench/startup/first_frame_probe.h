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

// Where the resident set lies, in kB, from /proc/self/smaps: the heap and
// other anonymous memory, the shared libraries (code and their data), fonts,
// other mapped files and the rest. Printed on stderr as one "memory ..." line
// after each report when VORMELD_BENCH_MEMORY is set, so the two programs can
// be compared part by part.
inline void printResidentParts(const char *what)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return;
    enum Part { Heap, Anonymous, Libraries, Fonts, Files, Other, PartCount };
    static const char *const names[PartCount] = {"heap", "anon", "libraries", "fonts", "files", "other"};
    qint64 kb[PartCount] = {};
    Part part = Other;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.isEmpty() || words.at(0).isEmpty())
            continue;
        if (words.at(0) == "Rss:") {
            kb[part] += words.value(1).toLongLong();
        } else if (!words.at(0).endsWith(':') && words.at(0).contains('-')) { // a mapping's header
            const QByteArray path = words.size() > 5 ? words.at(5) : QByteArray();
            if (path.isEmpty())
                part = Anonymous;
            else if (path == "[heap]")
                part = Heap;
            else if (path.startsWith('['))
                part = Other;
            else if (path.contains(".so"))
                part = Libraries;
            else if (path.contains("/fonts/") || path.endsWith(".ttf") || path.endsWith(".otf")
                     || path.endsWith(".ttc") || path.contains("fontconfig"))
                part = Fonts;
            else
                part = Files;
        }
    }
    std::fprintf(stderr, "memory %s", what);
    for (int i = 0; i < PartCount; ++i)
        std::fprintf(stderr, " %s %lld", names[i], static_cast<long long>(kb[i]));
    // The allocator's view: bytes in use and free in its heaps, and its own mappings.
    // (mallinfo2 counts the main thread's heap only.) The peak resident set
    // shows what reading a large reply costs before its transient memory is freed.
    const struct mallinfo2 info = mallinfo2();
    qint64 peakKb = -1;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                peakKb = line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    std::fprintf(stderr, " | malloc used %lld free %lld mapped %lld | peak rss %lld\n",
                 static_cast<long long>(info.uordblks / 1024), static_cast<long long>(info.fordblks / 1024),
                 static_cast<long long>(info.hblkhd / 1024), static_cast<long long>(peakKb));
}

inline void report(const char *what, qint64 ns)
{
    std::printf("%s %lld rss %lld heap %lld\n", what, static_cast<long long>(ns), static_cast<long long>(residentKb()),
                static_cast<long long>(heapInUseKb()));
    std::fflush(stdout);
    if (qEnvironmentVariableIsSet("VORMELD_BENCH_MEMORY"))
        printResidentParts(what);
    // A path in VORMELD_BENCH_MEMORY also keeps the whole map, as <path>-<what>.smaps.
    const QString keep = qEnvironmentVariable("VORMELD_BENCH_MEMORY");
    if (keep.startsWith(u'/')) {
        QFile smaps(QStringLiteral("/proc/self/smaps")); // read, not copied: its size reads as 0
        QFile out(keep + u'-' + QLatin1String(what) + QStringLiteral(".smaps"));
        if (smaps.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly))
            out.write(smaps.readAll());
    }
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
