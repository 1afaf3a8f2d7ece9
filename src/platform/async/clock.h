#pragma once

#include <QCoroTask>
#include <QDateTime>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

namespace vormeld {

// A pending call scheduled on a Clock. Destroying the handle cancels the call;
// it is safe to destroy it from inside the call itself.
class ClockTimer
{
public:
    virtual ~ClockTimer() = default;
};

// Every "now" and every wait of the application goes through a Clock, so that
// tests can drive minutes of waiting in microseconds with ManualClock.
class Clock
{
public:
    virtual ~Clock() = default;

    // The current moment, in UTC.
    virtual QDateTime now() const = 0;
    qint64 nowMs() const { return now().toMSecsSinceEpoch(); }

    // Calls `fn` once at `due` (at once, via the event loop, if `due` has passed).
    [[nodiscard]] virtual std::unique_ptr<ClockTimer> callAt(const QDateTime &due,
                                                             std::function<void()> fn) = 0;
    [[nodiscard]] std::unique_ptr<ClockTimer> callAfter(std::chrono::milliseconds delay,
                                                        std::function<void()> fn);

    // Resumes the awaiting coroutine after `delay`. A delay of zero or less still
    // yields to the event loop once.
    QCoro::Task<> delay(std::chrono::milliseconds delay);

    // The process-wide wall clock.
    static Clock &system();
};

class SystemClock final : public Clock
{
public:
    QDateTime now() const override;
    std::unique_ptr<ClockTimer> callAt(const QDateTime &due, std::function<void()> fn) override;
};

// Virtual time for tests. Time moves only through advance()/setNow(); due calls
// run in time order (calls due at the same moment in the order they were made).
class ManualClock final : public Clock
{
public:
    explicit ManualClock(const QDateTime &start = QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC));
    ~ManualClock() override;

    QDateTime now() const override;
    std::unique_ptr<ClockTimer> callAt(const QDateTime &due, std::function<void()> fn) override;

    // Moves time forward, running every call that falls due on the way with
    // now() set to its own due moment.
    void advance(std::chrono::milliseconds by);
    void advanceTo(const QDateTime &moment);
    // Jumps to a moment without running anything (for setting up a test).
    void setNow(const QDateTime &moment);

    int pendingCount() const;
    // The due moment of the earliest pending call, or an invalid QDateTime.
    QDateTime nextDue() const;

private:
    struct State;
    class Timer;
    void fireDueNow();

    std::shared_ptr<State> m_state;
};

} // namespace vormeld
