#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace vormeld {

// "Today" or "Tomorrow" when `moment` falls on the local calendar day of `now`
// or the day after; nothing for any other day (earlier days included). Lists
// that show "Today · 9:00 AM" and "Tomorrow · 9:00 AM" all go through here, so
// they agree however many hours lie between the two moments.
std::optional<QString> todayOrTomorrow(const QDateTime &moment, const QDateTime &now);

} // namespace vormeld
