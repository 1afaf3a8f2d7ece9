#include "platform/async/long_timer.h"

#include "platform/async/clock.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QPointer>
#include <QThread>

#include <algorithm>

namespace vormeld {

namespace {

// logind's announcement that the machine goes to sleep (true) or has woken
// (false). One listener for the process; without a system bus or logind it
// never speaks, and the timers' own steps still catch up within a minute.
class SleepWatch : public QObject
{
    Q_OBJECT
public:
    explicit SleepWatch(QObject *parent) : QObject(parent)
    {
        QDBusConnection bus = QDBusConnection::systemBus();
        if (bus.isConnected())
            bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                        SLOT(onPrepareForSleep(bool)));
    }

    // The watch of the application's thread, or null elsewhere (and before the
    // application object exists).
    static SleepWatch *instance()
    {
        QCoreApplication *app = QCoreApplication::instance();
        if (!app || QThread::currentThread() != app->thread())
            return nullptr;
        static QPointer<SleepWatch> watch;
        if (!watch)
            watch = new SleepWatch(app);
        return watch;
    }

Q_SIGNALS:
    void woke();

private Q_SLOTS:
    void onPrepareForSleep(bool goingToSleep)
    {
        if (!goingToSleep)
            Q_EMIT woke();
    }
};

} // namespace

LongTimer::LongTimer(const Clock &wallClock, QObject *parent) : QObject(parent), m_clock(wallClock)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &LongTimer::recheck);
    if (SleepWatch *watch = SleepWatch::instance())
        connect(watch, &SleepWatch::woke, this, &LongTimer::recheck);
}

void LongTimer::startAt(qint64 dueMsSinceEpoch)
{
    m_dueMs = dueMsSinceEpoch;
    m_active = true;
    arm();
}

void LongTimer::stop()
{
    m_active = false;
    m_timer.stop();
}

void LongTimer::recheck()
{
    if (!m_active)
        return;
    if (m_clock.nowMs() < m_dueMs) {
        arm();
        return;
    }
    m_active = false;
    m_timer.stop();
    Q_EMIT timeout();
}

void LongTimer::arm()
{
    // At least 1 ms: a wait of 0 would spin while the monotonic clock runs a
    // little ahead of the wall clock.
    const qint64 remaining = std::max<qint64>(1, m_dueMs - m_clock.nowMs());
    m_timer.start(static_cast<int>(std::min<qint64>(remaining, m_recheck.count())));
}

} // namespace vormeld

#include "long_timer.moc"
