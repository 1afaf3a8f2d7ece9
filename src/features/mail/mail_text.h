#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace vormeld {

// How the mail screens show who wrote a message and when.

// The name part of a sender text such as "Ann Lee <ann@example.com>": the text
// before the first "<", trimmed; the whole text when it has no "<".
QString senderDisplayName(const QString &from);
// What a row or card shows for the sender: the display name, or the whole
// sender text when the name comes out empty ("<ann@example.com>").
QString senderLabel(const QString &from);
// The avatar's letter: the display name's first character in upper case, or
// "?" when the display name is empty.
QString senderInitial(const QString &from);

// A mail date: an ISO-8601 date-time (one without a zone counts as local time),
// else the header form "Tue, 4 Mar 2025 10:15:00 -0500" (weekday optional,
// seconds optional). The header form's zone is a numeric offset or "GMT", "UT"
// or "Z"; another zone name, or none, counts as UTC. std::nullopt when the text
// is neither. The result is the instant, in UTC for the header form.
std::optional<QDateTime> readMailDate(const QString &text);
// readMailDate, or `now` when the text cannot be read.
QDateTime parseMailDate(const QString &text, const QDateTime &now);

} // namespace vormeld
