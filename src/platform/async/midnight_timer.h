#pragma once

#include "platform/async/clock.h"

#include <QDateTime>

#include <functional>
#include <memory>

namespace vormeld {

// Calls `onNewDay` at every local midnight on `clock` for as long as it lives,
// so a page that stays open moves its "today" to the new day. A day whose
// midnight the clock skips begins at its first moment instead.
class MidnightTimer
{
public:
    MidnightTimer(Clock &clock, std::function<void()> onNewDay);

    // The first moment of the local day after the one `now` falls on.
    static QDateTime nextLocalMidnight(const QDateTime &now);

private:
    void arm();

    Clock &m_clock;
    std::function<void()> m_onNewDay;
    std::unique_ptr<ClockTimer> m_timer;
};

} // namespace vormeld
