/*
 * Turns a mail's raw sender and date texts into what the screens show. The label and the initial
 * both start from senderDisplayName and fall back when that comes out empty. A date is tried as
 * ISO-8601 first, then in the header form, whose zone offset is applied to give UTC; parseMailDate
 * puts the caller's time in when both fail.
 */
#include "features/mail/mail_text.h"

#include <QRegularExpression>
#include <QStringList>

namespace vormeld {

namespace {

// The header form's zone as seconds east of UTC.
int zoneOffsetSeconds(const QString &zone)
{
    static const QRegularExpression numeric(QStringLiteral("^([+-])(\\d\\d)(\\d\\d)$"));
    const auto m = numeric.match(zone);
    if (!m.hasMatch())
        return 0; // "GMT", "UT", "Z", and names we do not know
    const int minutes = m.captured(2).toInt() * 60 + m.captured(3).toInt();
    // "-0500" gives 5 * 60 + 0 = 300 minutes, so -18000 seconds.
    return (m.captured(1) == u"-" ? -minutes : minutes) * 60;
}

// "Tue, 4 Mar 2025 10:15:00 -0500" loses "Tue, ", splits into five parts and comes out as 15:15:00
// UTC on that day.
std::optional<QDateTime> readHeaderDate(const QString &text)
{
    static const QRegularExpression weekday(QStringLiteral("^[A-Za-z]+,\\s*"));
    static const QStringList months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QString rest = text;
    rest.remove(weekday);
    const QStringList parts = rest.split(blanks, Qt::SkipEmptyParts);
    if (parts.size() < 4)
        return std::nullopt;
    bool dayOk = false;
    bool yearOk = false;
    const int day = parts[0].toInt(&dayOk);
    const int month = int(months.indexOf(parts[1])) + 1; // another spelling reads as January
    const int year = parts[2].toInt(&yearOk);
    const QStringList clock = parts[3].split(u':');
    if (!dayOk || !yearOk || clock.size() < 2)
        return std::nullopt;
    bool hourOk = false;
    bool minuteOk = false;
    // Starts true so that a clock without seconds, "10:15", passes the check below.
    bool secondOk = true;
    const int hour = clock[0].toInt(&hourOk);
    const int minute = clock[1].toInt(&minuteOk);
    const int second = clock.size() > 2 ? clock[2].toInt(&secondOk) : 0;
    const QDate date(year, month == 0 ? 1 : month, day);
    const QTime time(hour, minute, second);
    // toInt gives 0 for text that is no number; without the flags "xx:15" would pass as 00:15.
    if (!hourOk || !minuteOk || !secondOk || !date.isValid() || !time.isValid())
        return std::nullopt;
    const int offset = parts.size() > 4 ? zoneOffsetSeconds(parts[4]) : 0;
    return QDateTime(date, time, Qt::OffsetFromUTC, offset).toUTC();
}

} // namespace

QString senderDisplayName(const QString &from)
{
    const qsizetype bracket = from.indexOf(u'<');
    return bracket < 0 ? from : from.left(bracket).trimmed();
}

QString senderLabel(const QString &from)
{
    const QString name = senderDisplayName(from);
    return name.isEmpty() ? from : name;
}

QString senderInitial(const QString &from)
{
    const QString name = senderDisplayName(from);
    return name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
}

std::optional<QDateTime> readMailDate(const QString &text)
{
    const QString trimmed = text.trimmed();
    const QDateTime iso = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (iso.isValid())
        return iso;
    return readHeaderDate(trimmed);
}

QDateTime parseMailDate(const QString &text, const QDateTime &now)
{
    return readMailDate(text).value_or(now);
}

} // namespace vormeld
