/*
 * Compares two moments by their local calendar dates, so 23:59 and 00:01 two minutes later are
 * already "Today" and "Tomorrow".
 */
#include "platform/format/day_label.h"

namespace vormeld {

std::optional<QString> todayOrTomorrow(const QDateTime &moment, const QDateTime &now)
{
    const QDate day = moment.toLocalTime().date();
    const QDate today = now.toLocalTime().date();
    if (day == today)
        return QStringLiteral("Today");
    if (day == today.addDays(1))
        return QStringLiteral("Tomorrow");
    return std::nullopt;
}

} // namespace vormeld
