#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace vormeld::test {

// Puts the test process in `zone` (an IANA name) before anything reads local
// time, for tests whose cases are written for one zone: they then pass however
// they are started, not only under a zone given from outside. A test file puts
// its whole run in a zone with VORMELD_TEST_TIME_ZONE("America/New_York") at
// namespace scope, which sets it before the test's main runs.
inline bool useTimeZone(const char *zone)
{
    qputenv("TZ", zone);
    tzset();
    return true;
}

} // namespace vormeld::test

#ifdef VORMELD_GROUPED_TESTS
#include "support/test_main.h"
// In a program that holds a folder's tests, only the test that runs sets its zone.
#define VORMELD_TEST_TIME_ZONE_NAME2(count) vormeldTestZoneSet##count
#define VORMELD_TEST_TIME_ZONE_NAME(count) VORMELD_TEST_TIME_ZONE_NAME2(count)
#define VORMELD_TEST_TIME_ZONE(zone)                                                          \
    [[maybe_unused]] static const bool VORMELD_TEST_TIME_ZONE_NAME(__COUNTER__) =                \
        ::vormeld::test::registerTestStartup(__FILE__, [] { ::vormeld::test::useTimeZone(zone); })
#else
#define VORMELD_TEST_TIME_ZONE(zone) \
    [[maybe_unused]] const bool zoneSet = ::vormeld::test::useTimeZone(zone)
#endif
