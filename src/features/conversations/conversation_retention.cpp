/*
 * Turns the text columns of a conversation row into what its list entry shows. The creation time
 * becomes a day count in daysRemaining, and retentionLabel picks wording, icon and colour from
 * that count; formatMessageTime shortens the last message's time. Missing or unparsable input
 * passes through as std::nullopt or an empty text.
 */
#include "features/conversations/conversation_retention.h"

#include "platform/format/date_format.h"

#include <algorithm>

namespace vormeld {

namespace {

constexpr qint64 kMsPerDay = 24LL * 60 * 60 * 1000;

} // namespace

std::optional<QString> optionalText(const Row &row, const QString &column)
{
    const QVariant value = row.value(column);
    if (value.isNull())
        return std::nullopt;
    return value.toString();
}

std::optional<int> daysRemaining(const std::optional<QString> &createdAt, const QDateTime &now)
{
    if (!createdAt)
        return std::nullopt;
    const std::optional<QDateTime> created = parseIsoDateTime(*createdAt);
    if (!created)
        return std::nullopt;
    // Created 1 June 12:00, it expires 1 July 12:00.
    const QDateTime expiry = created->addSecs(kConversationRetentionSeconds);
    // Integer division truncates toward zero: 1 day 23 hours is 1, minus 5 hours is 0.
    const qint64 days = now.msecsTo(expiry) / kMsPerDay;
    // An overdue row still present gives 0; a creation time ahead of `now` gives at most 30.
    return int(std::clamp<qint64>(days, 0, 30));
}

std::optional<RetentionLabel> retentionLabel(std::optional<int> days)
{
    if (!days)
        return std::nullopt;
    const int d = *days;
    if (d == 0)
        return RetentionLabel{QStringLiteral("Expires today!"), RetentionIcon::Warning, QColor(0xF44336), true};
    if (d == 1)
        return RetentionLabel{QStringLiteral("Expires tomorrow!"), RetentionIcon::Warning, QColor(0xF44336), true};
    const QString text = QStringLiteral("Expires in %1 days").arg(d);
    // 0 and 1 have returned above, so this band is 2 to 5.
    if (d <= 5)
        return RetentionLabel{text, RetentionIcon::Timer, QColor(0xEF5350), true};
    if (d <= 10)
        return RetentionLabel{text, RetentionIcon::Timer, QColor(0xFF9800), false};
    return RetentionLabel{text, RetentionIcon::Timer, std::nullopt, false};
}

QString formatMessageTime(const std::optional<QString> &lastMessageAt, const QDateTime &now)
{
    if (!lastMessageAt)
        return {};
    const std::optional<QDateTime> moment = parseIsoDateTime(*lastMessageAt);
    if (!moment)
        return {};
    // Both are converted first, since a UTC evening can already be tomorrow locally.
    const bool today = moment->toLocalTime().date() == now.toLocalTime().date();
    return formatDateTime(*moment, today ? u"h:mm a" : u"MMM d");
}

} // namespace vormeld
