#pragma once

#include "platform/backend/json.h"

#include <QColor>
#include <QDateTime>
#include <QString>

#include <optional>

namespace vormeld {

// Conversations are kept for 30 days after they were created; the backend
// deletes them then. The list only shows how long is left.
inline constexpr qint64 kConversationRetentionSeconds = 30LL * 24 * 60 * 60;

// A text column of a row; std::nullopt when the column is missing or null (an
// empty text stays an empty text).
std::optional<QString> optionalText(const Row &row, const QString &column);

// Whole days from `now` until the conversation created at `createdAt` expires,
// truncated toward zero and limited to 0..30; std::nullopt when `createdAt` is
// missing or not an ISO-8601 date and time.
std::optional<int> daysRemaining(const std::optional<QString> &createdAt, const QDateTime &now);

enum class RetentionIcon { Warning, Timer };

// The countdown line of a conversation row. Without `color` the line takes the
// theme's hint colour.
struct RetentionLabel
{
    QString text;
    RetentionIcon icon;
    std::optional<QColor> color;
    bool semiBold;

    bool operator==(const RetentionLabel &) const = default;
};

// The line for `days` remaining, std::nullopt (no line) when the days are unknown.
std::optional<RetentionLabel> retentionLabel(std::optional<int> days);

// The time of a conversation's last message: "h:mm a" when it falls on today's
// local date, else "MMM d" (no year, also for earlier years); the empty text when
// it is missing or does not parse.
QString formatMessageTime(const std::optional<QString> &lastMessageAt, const QDateTime &now);

} // namespace vormeld
