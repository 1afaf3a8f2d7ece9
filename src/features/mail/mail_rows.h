#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

namespace vormeld {

// What the mail screens show of a thread or a message, worked out without a
// widget so that the texts can be checked on their own.

// One row of the mail page, read from a thread map with the defaults of a
// missing key applied: no id or sender is the empty text, no subject
// "(no subject)", no count 1, no `unread` read.
struct ThreadRow
{
    QString id;
    QString from;
    QString subject;
    QString snippet;
    QString date;
    int messageCount = 1;
    bool unread = false;
    bool domain = false; // `source` "domain": an own-domain message
    bool sent = false;   // `mailbox` "Sent": a message the user sent

    static ThreadRow of(const QVariantMap &thread);

    // The first line: "To: " and the display name for a sent message that has
    // one, else the display name, else the whole sender text.
    QString nameText() const;
    // Where a click leads: "/gmail/<id>" or "/mail/domain/<id>", the id percent-encoded.
    QString location() const;
    // What the thread page is handed: {"subject", "from"} as the row shows them.
    QVariantMap routeExtra() const;
};

// The row's date: empty for no date; the time ("3:07 PM") on today's date,
// the weekday ("Tue") up to six whole days back and for a date ahead, else
// month and day ("Mar 3"). An ISO-8601 text without a zone is local time. A
// text that is not ISO-8601 is shown as its first 11 characters.
QString threadRowDate(const QString &date, const QDateTime &now);

// A Gmail message's date line, "Tue, Mar 4 · 10:15 AM" in local time: ISO-8601
// or the mail header form (parseMailDate); `now` when neither reads. Empty for
// no date.
QString gmailMessageDate(const QString &date, const QDateTime &now);

// An own-domain message's date line: ISO-8601 as the Gmail line writes it,
// anything else as it came, cut to 30 characters. Empty for no date.
QString domainMessageDate(const QString &date);

// The empty list's text: "No emails in your " and "inbox", "folder" (a Gmail
// label other than the inbox) or "sent folder".
QString emptyMailboxText(bool domain, const QString &labelOrFolder);

} // namespace vormeld
