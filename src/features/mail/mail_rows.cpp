/*
 * Turns thread maps and date texts of both mailboxes into what the mail screens display.
 * ThreadRow::of reads the map once and fills in the defaults; nameText, location and routeExtra
 * then work from the row alone. The date functions leave an empty text empty and show a time they
 * can read in local time, but each has its own fallback for other text. Those that depend on the
 * present moment take it as `now` instead of reading the clock.
 */
#include "features/mail/mail_rows.h"

#include "features/mail/mail_calls.h"
#include "features/mail/mail_text.h"
#include "features/mail/mailboxes.h"
#include "platform/format/date_format.h"

#include <QUrl>

namespace vormeld {

namespace {

const QString kMessageDatePattern = QStringLiteral("EEE, MMM d · h:mm a");

QString textOr(const QVariantMap &map, const QString &key, const QString &fallback)
{
    // The fallback covers a missing key and a value that is no string. An empty string is kept, so
    // a thread whose subject is "" does not become "(no subject)".
    return mail_detail::textOf(map, key).value_or(fallback);
}

} // namespace

ThreadRow ThreadRow::of(const QVariantMap &thread)
{
    ThreadRow row;
    const QVariant id = thread.value(QStringLiteral("id"));
    // Own-domain ids may come as numbers.
    row.id = id.isNull() ? QString() : id.toString();
    row.from = textOr(thread, QStringLiteral("from"), QString());
    row.subject = textOr(thread, QStringLiteral("subject"), QStringLiteral("(no subject)"));
    row.snippet = textOr(thread, QStringLiteral("snippet"), QString());
    row.date = textOr(thread, QStringLiteral("date"), QString());
    bool counted = false;
    // toInt gives 0 for a missing or unreadable value, so `counted` decides: "3" as text counts as
    // 3, while "many" falls back to 1.
    const int count = thread.value(QStringLiteral("messageCount")).toInt(&counted);
    row.messageCount = counted ? count : 1;
    row.unread = isUnread(thread);
    row.domain = thread.value(QStringLiteral("source")).toString() == QLatin1String("domain");
    row.sent = thread.value(QStringLiteral("mailbox")).toString() == QLatin1String("Sent");
    return row;
}

QString ThreadRow::nameText() const
{
    const QString name = senderDisplayName(from);
    if (sent && !name.isEmpty())
        return QStringLiteral("To: ") + name;
    return name.isEmpty() ? from : name;
}

QString ThreadRow::location() const
{
    // Percent-encoded: an id may hold "/", "?" or "#", which would change the route.
    return (domain ? QStringLiteral("/mail/domain/") : QStringLiteral("/gmail/"))
        + QString::fromLatin1(QUrl::toPercentEncoding(id));
}

QVariantMap ThreadRow::routeExtra() const
{
    return {{QStringLiteral("subject"), subject}, {QStringLiteral("from"), from}};
}

QString threadRowDate(const QString &date, const QDateTime &now)
{
    if (date.isEmpty())
        return {};
    const std::optional<QDateTime> read = parseIsoDateTime(date);
    if (!read)
        return date.size() > 11 ? date.left(11) : date;
    const QDateTime local = read->toLocalTime();
    const QDateTime localNow = now.toLocalTime();
    // Calendar days are compared, not elapsed hours: at 1:00 AM a message from 11:00 PM is two
    // hours old but shows its weekday, not its time.
    if (local.date() == localNow.date())
        return formatDateTime(local, u"h:mm a");
    // Whole days, the remainder dropped (towards zero, so a date ahead counts 0).
    const qint64 days = local.msecsTo(localNow) / (24LL * 60 * 60 * 1000);
    // An age of 6 days and 23 hours divides to 6 and still shows the weekday; from 7 full days on,
    // month and day appear.
    return formatDateTime(local, days > 6 ? u"MMM d" : u"EEE");
}

QString gmailMessageDate(const QString &date, const QDateTime &now)
{
    if (date.isEmpty())
        return {};
    return formatDateTime(parseMailDate(date, now).toLocalTime(), kMessageDatePattern);
}

QString domainMessageDate(const QString &date)
{
    if (date.isEmpty())
        return {};
    if (const std::optional<QDateTime> read = parseIsoDateTime(date))
        return formatDateTime(read->toLocalTime(), kMessageDatePattern);
    return date.left(30);
}

QString emptyMailboxText(bool domain, const QString &labelOrFolder)
{
    // Only the exact texts "Sent" and "INBOX" are singled out: another own-domain folder reads as
    // the inbox, another Gmail label as a folder.
    QString where;
    if (domain)
        where = labelOrFolder == QLatin1String("Sent") ? QStringLiteral("sent folder") : QStringLiteral("inbox");
    else
        where = labelOrFolder == QLatin1String("INBOX") ? QStringLiteral("inbox") : QStringLiteral("folder");
    return QStringLiteral("No emails in your ") + where;
}

} // namespace vormeld
