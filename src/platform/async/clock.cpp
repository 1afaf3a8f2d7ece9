/*
 * Provides real and virtual time behind one interface. Waits come down to callAt: callAfter turns
 * a delay into a moment, and delay() suspends a coroutine on callAfter. SystemClock leaves the
 * waiting to a LongTimer, while ManualClock keeps its calls in an ordered map that advance() works
 * through. The returned handle owns the pending call, so dropping it cancels the call.
 */
#include "platform/async/clock.h"

#include "platform/async/long_timer.h"

#include <QCoroTimer>
#include <QPointer>
#include <QTimer>

#include <coroutine>

namespace vormeld {

std::unique_ptr<ClockTimer> Clock::callAfter(std::chrono::milliseconds delay, std::function<void()> fn)
{
    return callAt(now().addMSecs(delay.count()), std::move(fn));
}

namespace {

// Suspends the coroutine until the clock calls back. The awaiter is trivially
// copyable (QCoro copies awaiters, and g++ 12 may destroy a temporary one twice);
// the timer handle lives in the coroutine frame, and the clocks allow destroying
// it during the call.
struct DelayAwaiter
{
    Clock *clock;
    std::chrono::milliseconds delay;
    std::unique_ptr<ClockTimer> *timer;

    bool await_ready() const noexcept { return false; }
    // The clock must not call back from inside callAfter: resuming would end delay() and its
    // `timer` before the assignment writes to it. Both clocks call back later.
    void await_suspend(std::coroutine_handle<> handle)
    {
        *timer = clock->callAfter(delay, [handle] { handle.resume(); });
    }
    void await_resume() noexcept {}
};

} // namespace

QCoro::Task<> Clock::delay(std::chrono::milliseconds delay)
{
    // This yields to the real event loop, so under ManualClock it passes without advance().
    if (delay.count() <= 0) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_return;
    }
    std::unique_ptr<ClockTimer> timer;
    co_await DelayAwaiter{this, delay, &timer};
}

Clock &Clock::system()
{
    static SystemClock clock;
    return clock;
}

// ---- SystemClock

namespace {

class SystemTimer final : public ClockTimer
{
public:
    SystemTimer(const Clock &clock, qint64 dueMs, std::function<void()> fn) : m_timer(new LongTimer(clock))
    {
        QObject::connect(m_timer, &LongTimer::timeout, m_timer, [fn = std::move(fn)] {
            // Copy first: the call may destroy this handle and its timer.
            auto call = fn;
            call();
        });
        m_timer->startAt(dueMs);
    }
    ~SystemTimer() override
    {
        // The handle may die during this timer's own timeout signal, so the sender is deleted
        // later; stopping it first prevents another timeout.
        m_timer->stop();
        m_timer->deleteLater();
    }

private:
    LongTimer *m_timer;
};

} // namespace

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

std::unique_ptr<ClockTimer> SystemClock::callAt(const QDateTime &due, std::function<void()> fn)
{
    return std::make_unique<SystemTimer>(*this, due.toMSecsSinceEpoch(), std::move(fn));
}

// ---- ManualClock

struct ManualClock::State
{
    qint64 nowMs = 0;
    quint64 nextSeq = 0;
    // Keyed by due moment, then sequence number, so the first entry is the next to run and ties
    // keep their order.
    std::map<std::pair<qint64, quint64>, std::function<void()>> pending;
    QObject context; // target of queued "due now" calls; dies with the clock
};

class ManualClock::Timer final : public ClockTimer
{
public:
    Timer(std::weak_ptr<State> state, std::pair<qint64, quint64> key)
        : m_state(std::move(state)), m_key(key)
    {
    }
    ~Timer() override
    {
        // The handle may outlive the clock, and erasing the key of a call that already ran does
        // nothing.
        if (auto state = m_state.lock())
            state->pending.erase(m_key);
    }

private:
    std::weak_ptr<State> m_state;
    std::pair<qint64, quint64> m_key;
};

ManualClock::ManualClock(const QDateTime &start) : m_state(std::make_shared<State>())
{
    m_state->nowMs = start.toMSecsSinceEpoch();
}

ManualClock::~ManualClock() = default;

QDateTime ManualClock::now() const
{
    return QDateTime::fromMSecsSinceEpoch(m_state->nowMs, Qt::UTC);
}

std::unique_ptr<ClockTimer> ManualClock::callAt(const QDateTime &due, std::function<void()> fn)
{
    const auto key = std::make_pair(due.toMSecsSinceEpoch(), m_state->nextSeq++);
    m_state->pending.emplace(key, std::move(fn));
    // Queued, so the caller holds its handle before the call runs and can still cancel it.
    if (key.first <= m_state->nowMs)
        QTimer::singleShot(0, &m_state->context, [this] { fireDueNow(); });
    return std::make_unique<Timer>(m_state, key);
}

void ManualClock::fireDueNow()
{
    advance(std::chrono::milliseconds(0));
}

void ManualClock::advance(std::chrono::milliseconds by)
{
    const qint64 target = m_state->nowMs + by.count();
    // Keep the state alive even if a call destroys the clock's owner mid-way.
    const auto state = m_state;
    // The first entry is read anew each round, so calls added on the way run too. Advancing 10
    // minutes from 9:00, a call at 9:04 that asks for 3 more minutes gets its second call at 9:07.
    while (!state->pending.empty() && state->pending.begin()->first.first <= target) {
        // Taken out before it runs, so the function survives its own handle being destroyed.
        auto node = state->pending.extract(state->pending.begin());
        // An overdue call does not turn time back.
        state->nowMs = std::max(state->nowMs, node.key().first);
        node.mapped()();
    }
    state->nowMs = std::max(state->nowMs, target);
}

void ManualClock::advanceTo(const QDateTime &moment)
{
    advance(std::chrono::milliseconds(std::max<qint64>(0, moment.toMSecsSinceEpoch() - m_state->nowMs)));
}

void ManualClock::setNow(const QDateTime &moment)
{
    // Calls that are passed over stay pending until the next advance().
    m_state->nowMs = moment.toMSecsSinceEpoch();
}

int ManualClock::pendingCount() const
{
    return int(m_state->pending.size());
}

QDateTime ManualClock::nextDue() const
{
    if (m_state->pending.empty())
        return {};
    return QDateTime::fromMSecsSinceEpoch(m_state->pending.begin()->first.first, Qt::UTC);
}

} // namespace vormeld
