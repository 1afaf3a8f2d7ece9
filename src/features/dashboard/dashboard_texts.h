#pragma once

// How the dashboard's tiles read their rows: each text and colour as a pure
// function of the row (and of now, where the day matters), so the tiles stay
// thin. Missing and unreadable values fall back as each function says; a date
// that does not parse is left out, never shown as an error.

#include "platform/format/money.h"
#include "ui/widgets/icons.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace vormeld::dashboard {

// The colours of the dashboard (Material swatches).
inline const QColor kBlue{0x21, 0x96, 0xF3};
inline const QColor kGreen{0x4C, 0xAF, 0x50};
inline const QColor kOrange{0xFF, 0x98, 0x00};
inline const QColor kOrange700{0xF5, 0x7C, 0x00};
inline const QColor kRed{0xF4, 0x43, 0x36};
inline const QColor kTeal{0x00, 0x96, 0x88};
inline const QColor kDeepPurple{0x67, 0x3A, 0xB7};
inline const QColor kPurple{0x9C, 0x27, 0xB0};
inline const QColor kGrey600{0x75, 0x75, 0x75};
inline const QColor kGreen100{0xC8, 0xE6, 0xC9};
inline const QColor kGreen800{0x2E, 0x7D, 0x32};
inline const QColor kFacebookBlue{0x18, 0x77, 0xF2};
inline const QColor kInstagramPink{0xE1, 0x30, 0x6C};

// The column's text; empty when it is missing, null or not a text.
QString textOf(const QVariantMap &row, const char *column);

// A scheduled post's platform line: "Facebook", "Instagram", or "FB + IG" for
// "both" (a missing platform) and any other value.
struct PostPlatform
{
    QString label;
    icons::AppIcon icon;
    QColor colour;
};
PostPlatform postPlatform(const QVariantMap &post);
// `content`, or "(No content)" when it is empty or missing.
QString postContent(const QVariantMap &post);
// "Today · 9:00 AM" / "Tomorrow · 9:00 AM" by local calendar day, else
// "Mar 3 · 9:00 AM"; empty without a readable `scheduled_for`.
QString postTime(const QVariantMap &post, const QDateTime &now);

// `title`, or "Appointment" when missing.
QString appointmentTitle(const QVariantMap &entry);
// The local start as "Tue, Mar 3 · 9:00 AM"; empty without a readable `start_time`.
QString appointmentTime(const QVariantMap &entry);

// `customer_name`, or "Customer" when missing.
QString conversationName(const QVariantMap &conversation);
// The avatar's letter: the first whole character of the customer name in upper
// case, "?" for an empty name.
QString conversationInitial(const QVariantMap &conversation);
// `last_message_at` as "9:00 AM" on today's local date, else "Mar 3"; empty
// without a readable value.
QString conversationTime(const QVariantMap &conversation, const QDateTime &now);

// Red for an "overdue" invoice, orange for any other (a missing status counts as "sent").
QColor invoiceColour(const QVariantMap &invoice);
// "#" and the number ("—" without one), then " · " and the customer when there is one.
QString invoiceHeadline(const QVariantMap &invoice);
// "Due Mar 3", overdue once the due day has begun (a due date has no time, so
// an invoice due today is overdue); none without a readable `due_date`.
struct DueLine
{
    QString text;
    bool overdue = false;
};
std::optional<DueLine> invoiceDue(const QVariantMap &invoice, const QDateTime &now);
// "_total" as a number, 0 when missing.
Money invoiceTotal(const QVariantMap &invoice);

// The sender of a mail `from`: the display name before the address in angle
// brackets, else the whole text; "(Unknown sender)" for an empty one.
QString mailSender(const QString &from);
// The thread's `date` as "9:00 AM" on today's local date, "Mar 3" in this
// year, "03/03/25" before; empty without a readable date.
QString mailDate(const QVariantMap &thread, const QDateTime &now);
// `subject`, or "(No subject)" when missing.
QString mailSubject(const QVariantMap &thread);

// The unread threads the dashboard lists, at most five: Gmail's first (only
// while it is connected), then the own-domain mailbox's while it is connected.
inline constexpr int kMaxUnreadTiles = 5;
QList<QVariantMap> unreadThreads(bool gmailConnected, const QList<QVariantMap> &gmailThreads, bool domainConnected,
                                 const QList<QVariantMap> &domainThreads);

} // namespace vormeld::dashboard
