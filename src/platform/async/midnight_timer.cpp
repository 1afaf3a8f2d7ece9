#include "platform/async/midnight_timer.h"

#include "platform/format/date_format.h"

namespace vormeld {

MidnightTimer::MidnightTimer(Clock &clock, std::function<void()> onNewDay)
    : m_clock(clock), m_onNewDay(std::move(onNewDay))
{
    arm();
}

QDateTime MidnightTimer::nextLocalMidnight(const QDateTime &now)
{
    return localDateTime(now.toLocalTime().date().addDays(1), QTime(0, 0));
}

void MidnightTimer::arm()
{
    m_timer = m_clock.callAt(nextLocalMidnight(m_clock.now()), [this] {
        // Re-arming replaces the handle of this very call: keep nothing of the
        // call itself past that point.
        MidnightTimer *timer = this;
        timer->arm();
        timer->m_onNewDay();
    });
}

} // namespace vormeld
