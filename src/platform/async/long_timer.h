#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

namespace vormeld {

class Clock;

// A single-shot timer for a wall-clock moment that may lie months ahead.
// QTimer runs on the monotonic clock, which stands still while the machine
// sleeps and ignores changes of the wall clock, so the wait is cut into short
// steps and the wall clock is read again after each: the timer fires within one
// step of its moment after a suspend or a clock step, and never before it.
// Where logind is on the system bus, waking from sleep reads it at once.
class LongTimer : public QObject
{
    Q_OBJECT
public:
    // `wallClock` tells the moment; it must outlive the timer.
    explicit LongTimer(const Clock &wallClock, QObject *parent = nullptr);

    void startAt(qint64 dueMsSinceEpoch);
    void stop();
    bool isActive() const { return m_active; }

    // Reads the wall clock now: fires when the moment has come, else waits on.
    void recheck();

    // The longest wait before the wall clock is read again.
    static constexpr std::chrono::milliseconds defaultRecheckInterval = std::chrono::minutes(1);
    void setRecheckInterval(std::chrono::milliseconds interval) { m_recheck = interval; }

Q_SIGNALS:
    void timeout();

private:
    void arm();

    const Clock &m_clock;
    QTimer m_timer;
    qint64 m_dueMs = 0;
    bool m_active = false;
    std::chrono::milliseconds m_recheck = defaultRecheckInterval;
};

} // namespace vormeld
