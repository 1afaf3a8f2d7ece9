/*
 * Checks the conversions between text and date values in both directions: ISO text into moments
 * and plain dates, those back into ISO text for the backend, and moments into display text by
 * pattern. Inputs with a zone are compared as UTC text and inputs without one as wall-clock text,
 * so one expectation holds wherever the test runs. Most slots are tables of accepted or rejected
 * input; the summer time test instead works out its input from the rules of the system's own zone.
 * Some checks use one conversion to verify another, so a fault in toIsoUtc can also show up as a
 * failed parsing row.
 */
#include "platform/format/date_format.h"

#include "platform/error/error.h"
#include "support/test_main.h"

#include <QTest>
#include <QTimeZone>

using namespace vormeld;

namespace {

// Prints the digits of the local clock without an offset, which makes the text the same in every
// zone.
QString wallClock(const QDateTime &local)
{
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

} // namespace

// Runs in several time zones (see CMakeLists.txt); expectations are written so
// that they hold in each of them.
class TestDateFormat : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row fills exactly one of the two result columns, and the empty one tells the test which
    // comparison to make.
    void parsesIsoDateTimes_data()
    {
        QTest::addColumn<QString>("text");
        // With a zone: the instant, as UTC text. Without one: the local wall clock.
        QTest::addColumn<QString>("utc");
        QTest::addColumn<QString>("local");

        QTest::newRow("Z") << "2026-01-05T09:00:00Z" << "2026-01-05T09:00:00.000Z" << "";
        QTest::newRow("lower-case z") << "2026-01-05T09:00:00z" << "2026-01-05T09:00:00.000Z" << "";
        QTest::newRow("milliseconds") << "2026-01-05T09:00:00.123Z" << "2026-01-05T09:00:00.123Z" << "";
        // The digits are a decimal fraction, not a count of milliseconds: .5 is 500 ms, not 5.
        QTest::newRow("one fraction digit") << "2026-01-05T09:00:00.5Z" << "2026-01-05T09:00:00.500Z" << "";
        // Rounding .123999999 would give .124; cutting keeps a moment from moving forward, which
        // near midnight could even change its date.
        QTest::newRow("nanoseconds are cut, not rounded")
            << "2026-01-05T09:00:00.123999999Z" << "2026-01-05T09:00:00.123Z" << "";
        QTest::newRow("comma fraction") << "2026-01-05T09:00:00,25Z" << "2026-01-05T09:00:00.250Z" << "";
        QTest::newRow("blank separator") << "2026-01-05 09:00:00Z" << "2026-01-05T09:00:00.000Z" << "";
        QTest::newRow("no seconds") << "2026-01-05T09:30Z" << "2026-01-05T09:30:00.000Z" << "";
        QTest::newRow("hour only") << "2026-01-05T09Z" << "2026-01-05T09:00:00.000Z" << "";
        QTest::newRow("+00:00 with microseconds (PostgREST)")
            << "2026-01-05T09:00:00.123456+00:00" << "2026-01-05T09:00:00.123Z" << "";
        // The offset is subtracted to reach UTC: 09:00 minus 5:30 is 03:30. A negative offset, as
        // in the next row, adds: 09:00 plus 8:00 is 17:00.
        QTest::newRow("+05:30") << "2026-01-05T09:00:00+05:30" << "2026-01-05T03:30:00.000Z" << "";
        QTest::newRow("-0800") << "2026-01-05T09:00:00-0800" << "2026-01-05T17:00:00.000Z" << "";
        QTest::newRow("+05 hours only") << "2026-01-05T09:00:00+05" << "2026-01-05T04:00:00.000Z" << "";
        QTest::newRow("blank before zone") << "2026-01-05 09:00:00 +01:00" << "2026-01-05T08:00:00.000Z" << "";
        QTest::newRow("offset crosses midnight forward")
            << "2026-01-05T23:30:00-05:00" << "2026-01-06T04:30:00.000Z" << "";
        QTest::newRow("offset crosses midnight backward")
            << "2026-01-06T01:00:00+02:00" << "2026-01-05T23:00:00.000Z" << "";
        // 2026 is no leap year, so going back an hour from half past midnight on March 1 lands on
        // February 28.
        QTest::newRow("offset crosses a month end")
            << "2026-03-01T00:30:00+01:00" << "2026-02-28T23:30:00.000Z" << "";
        QTest::newRow("offset crosses a year end")
            << "2024-12-31T23:59:59.999-01:00" << "2025-01-01T00:59:59.999Z" << "";
        QTest::newRow("leap day") << "2024-02-29T12:00:00Z" << "2024-02-29T12:00:00.000Z" << "";
        QTest::newRow("basic form") << "20260105T093000Z" << "2026-01-05T09:30:00.000Z" << "";
        QTest::newRow("surrounding blanks") << "  2026-01-05T09:00:00Z \n" << "2026-01-05T09:00:00.000Z" << "";

        QTest::newRow("no zone is local") << "2026-01-05T09:00:00" << "" << "2026-01-05T09:00:00.000";
        // A July date, so zones with summer time apply another offset than in the January rows;
        // the wall clock has to read the same all the same.
        QTest::newRow("no zone, blank, no seconds") << "2026-07-05 18:45" << "" << "2026-07-05T18:45:00.000";
        QTest::newRow("no zone with fraction") << "2026-01-05T09:00:00.1234" << "" << "2026-01-05T09:00:00.123";
        // A missing time means midnight on the local clock, not midnight UTC, which would show as
        // the previous day west of Greenwich.
        QTest::newRow("date alone is local midnight") << "2026-01-05" << "" << "2026-01-05T00:00:00.000";
        QTest::newRow("leap day alone") << "2024-02-29" << "" << "2024-02-29T00:00:00.000";
    }
    void parsesIsoDateTimes()
    {
        QFETCH(QString, text);
        QFETCH(QString, utc);
        QFETCH(QString, local);
        const std::optional<QDateTime> parsed = parseIsoDateTime(text);
        QVERIFY(parsed.has_value());
        // Whatever zone the text names, the result is expressed in local time, so callers can show
        // its date and time directly.
        QCOMPARE(parsed->timeSpec(), Qt::LocalTime);
        if (!utc.isEmpty())
            QCOMPARE(toIsoUtc(*parsed), utc);
        else
            QCOMPARE(wallClock(*parsed), local);
    }

    // Two groups: text of the right shape with a value out of range, and text of another shape.
    // Neither may be repaired into a nearby date.
    void rejectsBadText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("blanks") << "   ";
        QTest::newRow("words") << "not a date";
        QTest::newRow("month 13") << "2026-13-01";
        // The day is checked against the actual month and year; 2024-02-29 is accepted in the
        // table above.
        QTest::newRow("Feb 29 in a common year") << "2026-02-29";
        QTest::newRow("Feb 30 with time") << "2026-02-30T10:00:00Z";
        // Some forms of ISO 8601 allow 24:00 for the end of a day, but here hours stop at 23.
        QTest::newRow("hour 24") << "2026-01-05T24:00:00Z";
        QTest::newRow("minute 60") << "2026-01-05T09:60:00Z";
        // Leap seconds are not accepted either.
        QTest::newRow("second 60") << "2026-01-05T09:00:60Z";
        QTest::newRow("offset hour 24") << "2026-01-05T09:00:00+24:00";
        QTest::newRow("offset minute 60") << "2026-01-05T09:00:00+05:60";
        QTest::newRow("one-digit month and day") << "2026-1-5";
        QTest::newRow("T without time") << "2026-01-05T";
        QTest::newRow("point without fraction") << "2026-01-05T09:00:00.Z";
        QTest::newRow("two zones") << "2026-01-05T09:00:00ZZ";
        QTest::newRow("trailing garbage") << "2026-01-05x";
        QTest::newRow("mail header date") << "Tue, 04 Mar 2025 10:15:00 +0000";
        // A run of digits must not be mistaken for the basic form, which has eight digits for the
        // date and then a T.
        QTest::newRow("milliseconds since epoch") << "1767603600000";
        QTest::newRow("US date") << "01/05/2026";
    }
    void rejectsBadText()
    {
        QFETCH(QString, text);
        QCOMPARE(parseIsoDateTime(text), std::nullopt);
    }

    // A wall-clock time the local clock skips (the hour lost when summer time
    // starts) still reads, as the moment that far after the change.
    void readsSkippedLocalTimeAfterTheChange()
    {
        const QTimeZone zone = QTimeZone::systemTimeZone();
        // The search starts at a fixed date, so the chosen transition does not depend on the day
        // the test runs.
        const QDateTime from(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
        QTimeZone::OffsetData change = zone.nextTransition(from);
        // Passes over transitions that set the clock back or leave the offset as it was, and stops
        // at the first that moves it forward. In southern zones the first change of 2026 is the
        // end of summer time, so one step may not be enough.
        while (change.atUtc.isValid() && change.offsetFromUtc <= zone.offsetFromUtc(change.atUtc.addSecs(-1)))
            change = zone.nextTransition(change.atUtc);
        if (!change.atUtc.isValid())
            QSKIP("the local time zone has no summer time");
        // One second before the change the old offset still applies; asking at the change itself
        // would return the new one.
        const int before = zone.offsetFromUtc(change.atUtc.addSecs(-1));
        const int half = (change.offsetFromUtc - before) / 2;
        // The wall clock shows [change + before, change + after) never; take its middle.
        const QDateTime skipped = change.atUtc.addSecs(before + half);
        const QString text = skipped.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));

        const std::optional<QDateTime> parsed = parseIsoDateTime(text);
        QVERIFY(parsed.has_value());
        // Continuing the example, 02:30 read with the old offset is 07:30 UTC, half an hour after
        // the change, and the clock then shows 03:30.
        QCOMPARE(parsed->toUTC(), change.atUtc.addSecs(half));
    }

    void writesUtcWithMilliseconds_data()
    {
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<QString>("expected");
        QTest::newRow("UTC") << QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC) << "2026-01-05T09:00:00.000Z";
        // Seven milliseconds must be written as .007; without the padding .7 would read as 700.
        QTest::newRow("milliseconds padded")
            << QDateTime(QDate(2026, 1, 5), QTime(9, 0, 1, 7), Qt::UTC) << "2026-01-05T09:00:01.007Z";
        // 01:30 at two hours ahead is 23:30 UTC on the day before, so the date has to change with
        // the time.
        QTest::newRow("offset converted")
            << QDateTime(QDate(2026, 1, 5), QTime(1, 30), Qt::OffsetFromUTC, 2 * 3600) << "2026-01-04T23:30:00.000Z";
    }
    void writesUtcWithMilliseconds()
    {
        QFETCH(QDateTime, moment);
        QFETCH(QString, expected);
        QCOMPARE(toIsoUtc(moment), expected);
    }

    // An empty timestamp would reach the backend as text it cannot read.
    void invalidMomentHasNoUtcText()
    {
        QVERIFY_THROWS_EXCEPTION(AppException, toIsoUtc(QDateTime()));
        // February 30 and hour 25 yield an invalid moment instead of rolling over into the next
        // month or day.
        QVERIFY(!localDateTime(QDate(2026, 2, 30), QTime(9, 0)).isValid());
        QVERIFY(!localDateTime(QDate(2026, 2, 3), QTime(25, 0)).isValid());
    }

    void localMomentRoundTripsThroughUtcText()
    {
        // The 250 ms survive because the text carries three fraction digits; anything finer could
        // not make the round trip.
        const QDateTime local(QDate(2026, 7, 14), QTime(14, 30, 5, 250), Qt::LocalTime);
        const QString text = toIsoUtc(local);
        QVERIFY(text.endsWith(u'Z'));
        QCOMPARE(parseIsoDateTime(text), local);
    }

    // A date goes to the backend as the date itself: in a zone ahead of UTC,
    // local midnight is still the previous day in UTC, and that day must not leak in.
    void dateOnlyTextKeepsTheDate_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("text");
        // Early January and the last of December are where a slip of one day would change the
        // month or the year as well.
        QTest::newRow("January") << QDate(2026, 1, 5) << "2026-01-05";
        QTest::newRow("first of the year") << QDate(2026, 1, 1) << "2026-01-01";
        QTest::newRow("leap day") << QDate(2024, 2, 29) << "2024-02-29";
        QTest::newRow("last of the year") << QDate(2025, 12, 31) << "2025-12-31";
    }
    void dateOnlyTextKeepsTheDate()
    {
        QFETCH(QDate, date);
        QFETCH(QString, text);
        QCOMPARE(toIsoDate(date), text);
        QCOMPARE(parseIsoDate(text), date);
        // The same text is read as a moment too, which must be local midnight of that very date.
        // Reading it as UTC would fail the time check in any zone with an offset.
        const std::optional<QDateTime> midnight = parseIsoDateTime(text);
        QVERIFY(midnight.has_value());
        QCOMPARE(midnight->date(), date);
        QCOMPARE(midnight->time(), QTime(0, 0));
    }

    void rejectsBadDateOnlyText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        // The plain date parser takes nothing beyond the date, even when the time is midnight;
        // dropping it silently could pick the wrong day for the local zone.
        QTest::newRow("date-time") << "2026-01-05T00:00:00Z";
        QTest::newRow("Feb 29 in a common year") << "2026-02-29";
        QTest::newRow("day 32") << "2026-01-32";
        QTest::newRow("one-digit day") << "2026-01-5";
    }
    void rejectsBadDateOnlyText()
    {
        QFETCH(QString, text);
        QCOMPARE(parseIsoDate(text), std::nullopt);
    }

    void formatsPatterns_data()
    {
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");
        // Thursday, March 5, 2026, 15:07:09.123 local time.
        const QDateTime afternoon(QDate(2026, 3, 5), QTime(15, 7, 9, 123), Qt::LocalTime);
        QTest::newRow("h:mm a") << afternoon << "h:mm a" << "3:07 PM";
        QTest::newRow("MMM d") << afternoon << "MMM d" << "Mar 5";
        QTest::newRow("MMM d, yyyy") << afternoon << "MMM d, yyyy" << "Mar 5, 2026";
        QTest::newRow("MMM d, h:mm a") << afternoon << "MMM d, h:mm a" << "Mar 5, 3:07 PM";
        QTest::newRow("EEEE, MMMM d, yyyy") << afternoon << "EEEE, MMMM d, yyyy" << "Thursday, March 5, 2026";
        QTest::newRow("EEEE, MMMM d") << afternoon << "EEEE, MMMM d" << "Thursday, March 5";
        QTest::newRow("EEE, MMM d, yyyy") << afternoon << "EEE, MMM d, yyyy" << "Thu, Mar 5, 2026";
        QTest::newRow("EEE, MMM d") << afternoon << "EEE, MMM d" << "Thu, Mar 5";
        // Characters that are not pattern letters are copied as they stand, including those
        // outside ASCII.
        QTest::newRow("middle dot") << afternoon << "EEE, MMM d · h:mm a" << "Thu, Mar 5 · 3:07 PM";
        QTest::newRow("bullet") << afternoon << "EEE, MMM d • h:mm a" << "Thu, Mar 5 • 3:07 PM";
        QTest::newRow("MMM d · h:mm a") << afternoon << "MMM d · h:mm a" << "Mar 5 · 3:07 PM";
        QTest::newRow("MMMM yyyy") << afternoon << "MMMM yyyy" << "March 2026";
        QTest::newRow("MMM yy") << afternoon << "MMM yy" << "Mar 26";
        QTest::newRow("MM/dd/yy") << afternoon << "MM/dd/yy" << "03/05/26";
        QTest::newRow("EEE") << afternoon << "EEE" << "Thu";
        QTest::newRow("yyyy-MM-dd HH:mm") << afternoon << "yyyy-MM-dd HH:mm" << "2026-03-05 15:07";
        QTest::newRow("yyyyMMdd") << afternoon << "yyyyMMdd" << "20260305";
        // In Qt's own format strings h means the 24-hour clock unless an AM/PM marker is present,
        // and would give 15:07. Here h is 12-hour by itself and H is 24-hour.
        QTest::newRow("h:mm stays 12-hour without a") << afternoon << "h:mm" << "3:07";
        QTest::newRow("a alone") << afternoon << "a" << "PM";
        QTest::newRow("ss") << afternoon << "ss" << "09";
        QTest::newRow("SSS") << afternoon << "HH:mm:ss.SSS" << "15:07:09.123";
        // Without the quotes the a in "at" would be replaced by the AM/PM marker.
        QTest::newRow("quoted literal") << afternoon << "'at' h a" << "at 3 PM";
        // Two quotes in a row stand for one apostrophe, also inside a quoted part.
        QTest::newRow("doubled quote") << afternoon << "h 'o''clock'" << "3 o'clock";

        const QDate day(2026, 11, 30);
        // Hour 0 is written as 12 on the 12-hour clock, with AM; noon is also 12, with PM. Taking
        // the hour modulo 12 without this case would print 0:00.
        QTest::newRow("midnight") << QDateTime(day, QTime(0, 0), Qt::LocalTime) << "h:mm a" << "12:00 AM";
        QTest::newRow("noon") << QDateTime(day, QTime(12, 0), Qt::LocalTime) << "h:mm a" << "12:00 PM";
        QTest::newRow("morning") << QDateTime(day, QTime(9, 5), Qt::LocalTime) << "h:mm a" << "9:05 AM";
        QTest::newRow("hh") << QDateTime(day, QTime(21, 5), Qt::LocalTime) << "hh:mm a" << "09:05 PM";
        // The 24-hour form has no such exception and keeps the padded 00.
        QTest::newRow("HH at midnight") << QDateTime(day, QTime(0, 5), Qt::LocalTime) << "HH:mm" << "00:05";
        // Some English locale data shortens this month to Sept; the expected text has three
        // letters like the other months.
        QTest::newRow("September is Sep") << QDateTime(QDate(2026, 9, 1), QTime(8, 0), Qt::LocalTime)
                                          << "EEEE, MMM d" << "Tuesday, Sep 1";
    }
    void formatsPatterns()
    {
        QFETCH(QDateTime, moment);
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        QCOMPARE(formatDateTime(moment, pattern), expected);
    }

    // Callers hand over parsed moments as they come; the text is always local.
    void formatsMomentsInLocalTime()
    {
        // At 23:30 UTC, zones ahead of UTC are already in January 6, so the weekday and date in
        // the text may differ as well as the hour.
        const QDateTime utc(QDate(2026, 1, 5), QTime(23, 30), Qt::UTC);
        const QString pattern = QStringLiteral("EEE, MMM d · h:mm a");
        // The expected text depends on the zone, so the same instant given in local time serves as
        // the reference instead of a literal.
        QCOMPARE(formatDateTime(utc, pattern), formatDateTime(utc.toLocalTime(), pattern));
    }

    void formatsDates()
    {
        // A plain date has no zone to convert from, so the output can be written out in full here.
        QCOMPARE(formatDate(QDate(2024, 2, 29), u"EEEE, MMMM d, yyyy"), QStringLiteral("Thursday, February 29, 2024"));
        QCOMPARE(formatDate(QDate(2026, 1, 5), u"MMM d, yyyy"), QStringLiteral("Jan 5, 2026"));
    }
};

VORMELD_TEST_GUILESS_MAIN(TestDateFormat)
#include "tst_date_format.moc"
