#include "platform/format/date_format.h"

#include "platform/error/error.h"

#include <QRegularExpression>

namespace vormeld {

namespace {

QString padded(int value, qsizetype width)
{
    return QString::number(value).rightJustified(width, QLatin1Char('0'));
}

// One run of `count` equal pattern characters; anything without a meaning is
// copied as it is.
QString field(QChar letter, qsizetype count, QDate date, QTime time)
{
    static const QLocale locale = appLocale();
    switch (letter.unicode()) {
    case 'E':
        return locale.dayName(date.dayOfWeek(), count >= 4 ? QLocale::LongFormat : QLocale::ShortFormat);
    case 'M':
        if (count >= 4)
            return locale.monthName(date.month(), QLocale::LongFormat);
        if (count == 3)
            return locale.monthName(date.month(), QLocale::ShortFormat);
        return padded(date.month(), count);
    case 'd':
        return padded(date.day(), count);
    case 'y':
        return count == 2 ? padded(date.year() % 100, 2) : padded(date.year(), count);
    case 'h':
        return padded(time.hour() % 12 == 0 ? 12 : time.hour() % 12, count);
    case 'H':
        return padded(time.hour(), count);
    case 'm':
        return padded(time.minute(), count);
    case 's':
        return padded(time.second(), count);
    case 'S':
        return padded(time.msec(), 3).left(count).leftJustified(count, QLatin1Char('0'));
    case 'a':
        return time.hour() < 12 ? locale.amText() : locale.pmText();
    default:
        return QString(count, letter);
    }
}

QString formatFields(QDate date, QTime time, QStringView pattern)
{
    QString out;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        if (c == u'\'') {
            // A quoted literal; a doubled quote stands for one quote, inside or out.
            qsizetype j = i + 1;
            if (j < pattern.size() && pattern[j] == u'\'') {
                out += c;
                i = j + 1;
                continue;
            }
            for (; j < pattern.size(); ++j) {
                if (pattern[j] != u'\'') {
                    out += pattern[j];
                } else if (j + 1 < pattern.size() && pattern[j + 1] == u'\'') {
                    out += c;
                    ++j;
                } else {
                    break;
                }
            }
            i = j + 1;
            continue;
        }
        qsizetype count = 1;
        while (i + count < pattern.size() && pattern[i + count] == c)
            ++count;
        out += field(c, count, date, time);
        i += count;
    }
    return out;
}

int number(const QRegularExpressionMatch &match, int group)
{
    return match.capturedView(group).toInt();
}

// The zone's offset from UTC, in seconds, at one instant.
int localOffsetAt(qint64 msSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch, Qt::LocalTime).offsetFromUtc();
}

} // namespace

QDateTime localDateTime(QDate date, QTime time)
{
    if (!date.isValid() || !time.isValid())
        return {};
    // Qt 6.4 gives an invalid value for a skipped time and the later of two
    // repeated ones, so the offsets are tried by hand: the one in force a day and
    // a half before the wall time and the one a day and a half after it (no zone
    // changes its offset twice within three days). An offset fits when the
    // instant it gives has that offset itself.
    const qint64 wallMs = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
    constexpr qint64 margin = 36LL * 60 * 60 * 1000;
    const int offsetBefore = localOffsetAt(wallMs - margin);
    const int offsetAfter = localOffsetAt(wallMs + margin);
    std::optional<qint64> first;
    for (const int offset : {offsetBefore, offsetAfter}) {
        const qint64 instant = wallMs - qint64(offset) * 1000;
        if (localOffsetAt(instant) == offset && (!first || instant < *first))
            first = instant;
    }
    // No offset fits: the clock skips this time. Read with the offset before
    // the change, it lands as far after the change as it was written after the
    // gap's start.
    return QDateTime::fromMSecsSinceEpoch(first.value_or(wallMs - qint64(offsetBefore) * 1000), Qt::LocalTime);
}

QLocale appLocale()
{
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

QString formatDateTime(const QDateTime &moment, QStringView pattern)
{
    const QDateTime local = moment.toLocalTime();
    return formatFields(local.date(), local.time(), pattern);
}

QString formatDate(QDate date, QStringView pattern)
{
    return formatFields(date, QTime(0, 0), pattern);
}

std::optional<QDateTime> parseIsoDateTime(QStringView text)
{
    // date, then optionally: time (minutes, seconds and fraction optional) and zone
    static const QRegularExpression iso(QStringLiteral(
        R"(^(\d{4})-?(\d\d)-?(\d\d)(?:[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)"
        R"( ?(?:([Zz])|([+-])(\d\d)(?::?(\d\d))?)?)?$)"));
    const QRegularExpressionMatch m = iso.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;

    const QDate date(number(m, 1), number(m, 2), number(m, 3));
    const int msec = m.capturedView(7).left(3).toString().leftJustified(3, QLatin1Char('0')).toInt();
    const QTime time(number(m, 4), number(m, 5), number(m, 6), msec);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    if (m.capturedLength(8) > 0)
        return QDateTime(date, time, Qt::UTC).toLocalTime();
    if (m.capturedLength(9) > 0) {
        const int hours = number(m, 10);
        const int minutes = number(m, 11);
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        const int offset = (hours * 3600 + minutes * 60) * (m.capturedView(9) == u"-" ? -1 : 1);
        return QDateTime(date, time, Qt::OffsetFromUTC, offset).toLocalTime();
    }
    return localDateTime(date, time);
}

namespace {

// The digits of text[from, from + count) as a number; -1 when one is not an ASCII digit.
int digitsAt(QStringView text, qsizetype from, qsizetype count)
{
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

} // namespace

std::optional<qint64> serverTimestampMs(QStringView text, FractionDigits fraction)
{
    if (text.size() < 20 || text[4] != u'-' || text[7] != u'-' || (text[10] != u'T' && text[10] != u' ')
        || text[13] != u':' || text[16] != u':')
        return std::nullopt;
    const int year = digitsAt(text, 0, 4), month = digitsAt(text, 5, 2), day = digitsAt(text, 8, 2);
    const int hour = digitsAt(text, 11, 2), minute = digitsAt(text, 14, 2), second = digitsAt(text, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0
        || second > 59)
        return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    qsizetype at = 19;
    qint64 ms = 0;
    if (text[at] == u'.') {
        const qsizetype from = ++at;
        while (at < text.size() && isAsciiDigit(text[at]))
            ++at;
        const qsizetype count = at - from;
        if (count == 0)
            return std::nullopt;
        for (qsizetype i = 0; i < 3; ++i)
            ms = ms * 10 + (i < count ? text[from + i].unicode() - u'0' : 0);
        if (fraction == FractionDigits::Rounded && count > 3 && text[from + 3] >= u'5')
            ++ms;
    }
    if (at >= text.size())
        return std::nullopt; // no zone: local time, for the general reader
    int offsetMinutes = 0;
    const QStringView zone = text.sliced(at);
    if (zone != u"Z" && zone != u"z") {
        if ((zone.size() != 3 && zone.size() != 6) || (zone[0] != u'+' && zone[0] != u'-')
            || (zone.size() == 6 && zone[3] != u':'))
            return std::nullopt;
        const int hours = digitsAt(zone, 1, 2), minutes = zone.size() == 6 ? digitsAt(zone, 4, 2) : 0;
        if (hours < 0 || hours > 14 || minutes < 0 || minutes > 59)
            return std::nullopt;
        offsetMinutes = (zone[0] == u'-' ? -1 : 1) * (hours * 60 + minutes);
    }
    constexpr qint64 julianDayOfEpoch = 2440588;
    const qint64 days = date.toJulianDay() - julianDayOfEpoch;
    return ((days * 24 + hour) * 60 + minute - offsetMinutes) * 60000 + second * 1000 + ms;
}

QString toIsoUtc(const QDateTime &moment)
{
    // An empty text would reach the backend as a timestamp it cannot read.
    if (!moment.isValid())
        throw AppException(QStringLiteral("The date or time is not valid."));
    return moment.toUTC().toString(Qt::ISODateWithMs);
}

QString toIsoDate(QDate date)
{
    return date.toString(Qt::ISODate);
}

std::optional<QDate> parseIsoDate(QStringView text)
{
    static const QRegularExpression isoDate(QStringLiteral(R"(^(\d{4})-(\d\d)-(\d\d)$)"));
    const QRegularExpressionMatch m = isoDate.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(number(m, 1), number(m, 2), number(m, 3));
    if (!date.isValid())
        return std::nullopt;
    return date;
}

} // namespace vormeld
