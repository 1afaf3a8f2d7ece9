/*
 * Derives the dashboard's texts, colours and amounts from loosely typed rows. Two helpers decide
 * how gaps are treated: textOf accepts only a stored string and gives an empty text for anything
 * else, while textOr replaces only a missing or null value. Moments are read through momentOf, and
 * where the day matters they are compared by local calendar date with the `now` handed in. Nothing
 * here reads the clock or keeps state.
 */
#include "features/dashboard/dashboard_texts.h"

#include "features/customers/customer_info.h"
#include "features/mail/mailboxes.h"
#include "platform/format/date_format.h"
#include "platform/format/day_label.h"

namespace vormeld::dashboard {

namespace {

// The column read as a moment in local time; none when missing or unreadable.
std::optional<QDateTime> momentOf(const QVariantMap &row, const char *column)
{
    // A column stored as something other than a string counts as missing too.
    const QString text = textOf(row, column);
    if (text.isEmpty())
        return std::nullopt;
    return parseIsoDateTime(text);
}

bool isToday(const QDateTime &moment, const QDateTime &now)
{
    // Both sides are converted first: where local time is two hours ahead of UTC, 22:30 UTC on Mar
    // 3 already belongs to Mar 4.
    return moment.toLocalTime().date() == now.toLocalTime().date();
}

// The column's text, or `fallback` when the column is missing or null.
QString textOr(const QVariantMap &row, const char *column, const QString &fallback)
{
    // An absent key yields an invalid variant, which is null as well. An empty string is not null
    // and comes back empty, without the fallback.
    const QVariant value = row.value(QLatin1String(column));
    return value.isNull() ? fallback : value.toString();
}

} // namespace

QString textOf(const QVariantMap &row, const char *column)
{
    const QVariant value = row.value(QLatin1String(column));
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

PostPlatform postPlatform(const QVariantMap &post)
{
    const QString platform = textOr(post, "platform", QStringLiteral("both"));
    // The match is exact and case-sensitive: "Facebook" would fall through to the last return.
    if (platform == QLatin1String("facebook"))
        return {QStringLiteral("Facebook"), icons::AppIcon::Facebook, kFacebookBlue};
    if (platform == QLatin1String("instagram"))
        return {QStringLiteral("Instagram"), icons::AppIcon::Camera, kInstagramPink};
    return {QStringLiteral("FB + IG"), icons::AppIcon::Sparkles, kPurple};
}

QString postContent(const QVariantMap &post)
{
    const QString content = textOf(post, "content");
    return content.isEmpty() ? QStringLiteral("(No content)") : content;
}

QString postTime(const QVariantMap &post, const QDateTime &now)
{
    const auto at = momentOf(post, "scheduled_for");
    if (!at)
        return {};
    if (const auto day = todayOrTomorrow(*at, now))
        return *day + QStringLiteral(" · ") + formatDateTime(*at, u"h:mm a");
    return formatDateTime(*at, u"MMM d · h:mm a");
}

QString appointmentTitle(const QVariantMap &entry)
{
    return textOr(entry, "title", QStringLiteral("Appointment"));
}

QString appointmentTime(const QVariantMap &entry)
{
    const auto start = momentOf(entry, "start_time");
    return start ? formatDateTime(*start, u"EEE, MMM d · h:mm a") : QString();
}

QString conversationName(const QVariantMap &conversation)
{
    return textOr(conversation, "customer_name", QStringLiteral("Customer"));
}

QString conversationInitial(const QVariantMap &conversation)
{
    // Reads the raw column instead of conversationName, so a missing name does not turn into the
    // "C" of "Customer".
    return customerinfo::initial(textOf(conversation, "customer_name"));
}

QString conversationTime(const QVariantMap &conversation, const QDateTime &now)
{
    const auto at = momentOf(conversation, "last_message_at");
    if (!at)
        return {};
    return formatDateTime(*at, isToday(*at, now) ? u"h:mm a" : u"MMM d");
}

QColor invoiceColour(const QVariantMap &invoice)
{
    return textOf(invoice, "status") == QLatin1String("overdue") ? kRed : kOrange;
}

QString invoiceHeadline(const QVariantMap &invoice)
{
    // Numbers and strings both work: 17 and "17" each give "#17".
    const QVariant number = invoice.value(QStringLiteral("invoice_number"));
    QString headline = u'#' + (number.isNull() ? QStringLiteral("—") : number.toString());
    const QString customer = textOf(invoice, "customer_name");
    if (!customer.isEmpty())
        headline += QStringLiteral(" · ") + customer;
    return headline;
}

std::optional<DueLine> invoiceDue(const QVariantMap &invoice, const QDateTime &now)
{
    // Calendar dates are compared, without a time of day: due on Mar 3, the line is not overdue on
    // Mar 2 and is from Mar 3 on.
    const auto due = customerinfo::storedDate(textOf(invoice, "due_date"));
    if (!due)
        return std::nullopt;
    // Local midnight of the due day lies before now from that day on.
    return DueLine{QStringLiteral("Due ") + formatDate(*due, u"MMM d"), *due <= now.toLocalTime().date()};
}

Money invoiceTotal(const QVariantMap &invoice)
{
    // An amount that cannot be read counts as zero, like a missing one.
    return Money::fromStored(invoice.value(QStringLiteral("_total"))).value_or(Money());
}

QString mailSender(const QString &from)
{
    // In "Help Desk <...>" the bracket is at index 10, and the ten characters before it trim to
    // "Help Desk". With the bracket at 0, or only blanks before it, the whole text is used.
    const qsizetype bracket = from.indexOf(u'<');
    QString sender = bracket > 0 ? from.left(bracket).trimmed() : from;
    if (sender.isEmpty())
        sender = from;
    return sender.isEmpty() ? QStringLiteral("(Unknown sender)") : sender;
}

QString mailDate(const QVariantMap &thread, const QDateTime &now)
{
    const auto at = momentOf(thread, "date");
    if (!at)
        return {};
    // Today is tested before the year. On Jan 1 a mail from the day before falls in another year
    // and shows as "12/31" with its year, not as "Dec 31".
    if (isToday(*at, now))
        return formatDateTime(*at, u"h:mm a");
    const bool thisYear = at->toLocalTime().date().year() == now.toLocalTime().date().year();
    return formatDateTime(*at, thisYear ? u"MMM d" : u"MM/dd/yy");
}

QString mailSubject(const QVariantMap &thread)
{
    return textOr(thread, "subject", QStringLiteral("(No subject)"));
}

QList<QVariantMap> unreadThreads(bool gmailConnected, const QList<QVariantMap> &gmailThreads, bool domainConnected,
                                 const QList<QVariantMap> &domainThreads)
{
    QList<QVariantMap> taken;
    // Both calls fill the same list, and the limit is checked before each thread: three unread in
    // Gmail and four in the domain mailbox give three and two. Five from Gmail leave no room for
    // the other.
    const auto take = [&taken](const QList<QVariantMap> &threads) {
        for (const QVariantMap &thread : threads) {
            if (taken.size() >= kMaxUnreadTiles)
                return;
            if (isUnread(thread))
                taken << thread;
        }
    };
    if (gmailConnected)
        take(gmailThreads);
    if (domainConnected)
        take(domainThreads);
    return taken;
}

} // namespace vormeld::dashboard
