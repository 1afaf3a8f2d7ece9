#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>

namespace vormeld {

// The application's locale: English (United States).
QLocale appLocale();

// The local moment of a wall-clock date and time: the one way the application
// makes a user's local time. A time the clock skips (the hour lost when summer
// time begins, a midnight some zones skip) moves forward by the gap, so 02:30 on
// a day that jumps from 02:00 to 03:00 is 03:30; a time the clock shows twice
// (when summer time ends) is its first occurrence. An invalid date or time gives
// an invalid QDateTime.
QDateTime localDateTime(QDate date, QTime time);

// Formats a moment in local time, whatever its Qt::TimeSpec, with a pattern in the
// notation the product's texts use (the Unicode date-field symbols):
//   EEEE Tuesday   EEE Tue   MMMM March   MMM Mar   MM 03   M 3   dd 05   d 5
//   yyyy 2026   yy 26   hh 03   h 3 (12-hour)   HH 15   H 15 (24-hour)
//   mm 07   ss 09   SSS 123 (fraction)   a PM
// Text between single quotes is literal ('' is a quote); every other character,
// letters without a meaning above included, is copied as it is. Names are those
// of appLocale().
QString formatDateTime(const QDateTime &moment, QStringView pattern);

// The same for a calendar date without a time of day (no time-zone conversion).
// Time fields read as midnight.
QString formatDate(QDate date, QStringView pattern);

// Reads an ISO-8601 date-time: "2026-01-05T09:00:00Z", with "T" or a blank
// between date and time, seconds and fraction optional (digits beyond
// milliseconds are cut off), the zone as "Z", "±hh:mm", "±hhmm" or "±hh", or no
// zone, which means local time; a date alone means local midnight of that day.
// The basic forms without '-' and ':' are read too. The result is in local time.
// Anything else, out-of-range fields included, gives std::nullopt.
std::optional<QDateTime> parseIsoDateTime(QStringView text);

// A timestamp in the form the server writes it, "2026-01-05T09:00:00" (the
// change feed puts a blank for the "T"), a fraction of any length, then "Z" or
// an offset "±hh" or "±hh:mm", as milliseconds since the epoch. It is read
// without a general parser, since a long list has one on every row. The
// fraction counts to the millisecond, rounded on its fourth digit as
// QDateTime::fromString rounds it, or cut as parseIsoDateTime cuts it. Any
// other form, one without a zone included, gives std::nullopt: the caller
// then reads it the general way.
enum class FractionDigits { Rounded, Cut };
std::optional<qint64> serverTimestampMs(QStringView text, FractionDigits fraction);

// The moment as UTC ISO-8601 text with milliseconds: "2026-01-05T09:00:00.000Z".
// An invalid QDateTime throws AppException, so no request carries an empty
// timestamp.
QString toIsoUtc(const QDateTime &moment);

// A calendar date as "yyyy-MM-dd" and back, with no time zone involved, so the
// date read back is the date written in every zone.
QString toIsoDate(QDate date);
std::optional<QDate> parseIsoDate(QStringView text);

} // namespace vormeld
