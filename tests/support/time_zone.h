#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace vormeld::test {

// Puts the test process in `zone` (an IANA name) before anything reads local
// time, for tests whose cases are written for one zone: they then pass however
// they are started, not only under a zone given from outside. Call it from a
// namespace-scope initialiser, so it runs before main():
//   [[maybe_unused]] const bool zoneSet = useTimeZone("America/New_York");
inline bool useTimeZone(const char *zone)
{
    qputenv("TZ", zone);
    tzset();
    return true;
}

} // namespace vormeld::test
