#pragma once

// Local times as the dashboard cases write them.

#include "platform/format/date_format.h"

#include <QDateTime>
#include <QString>

namespace vormeld::test {

// "2026-03-10T09:00:00" read as a wall-clock time of the test's zone.
inline QDateTime local(const QString &text)
{
    return parseIsoDateTime(text).value();
}

} // namespace vormeld::test
