#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace vormeld::localbackend {

// What the mail functions read of a received message, decoded: headers with
// their encoded words and charsets undone, the date as ISO-8601 UTC, and the
// body as plain text: the text or HTML part a mail reader shows (of
// alternatives the plain one), HTML turned into text; parts with a file name
// or marked as attachments are listed in `attachments` instead.
struct ParsedMail
{
    QString from;
    QString to;
    QString replyTo;
    QString subject;
    QString date; // empty when the message has no readable date
    QString body;
    // One line naming the attachments with their sizes ("Attachment:
    // invoice.pdf (120.5 KB)"); empty when there are none.
    QString attachments;
    QString messageId;  // with its angle brackets
    QString references; // as the header gives it

    // The body as a reader sees it: the text, then the attachments line.
    QString bodyWithAttachments() const;
};

std::optional<ParsedMail> parseMail(const QByteArray &raw);
// The start of a body on one line, for list rows.
QString snippetOf(const QString &body);
// The text of an HTML body, through a real HTML parser (linear in the
// input): every entity decoded, script, style and head dropped, links as
// "text (address)" where the two differ. Only the first 2 MiB are read.
QString htmlToText(const QString &html);

struct OutgoingMail
{
    QString fromName;
    QString fromAddress;
    QString toName; // used only for a single recipient
    QStringList to; // addresses
    QString replyTo;
    QString subject;
    QString body;
    QString inReplyTo;  // a message id with its brackets
    QString references; // message ids, space separated
    struct Attachment
    {
        QString fileName;
        QByteArray contentType; // "type/subtype"
        QByteArray data;
    };
    QList<Attachment> attachments; // after the text, in base64
};

// The message in wire form (CRLF line ends): UTF-8 text/plain in
// quoted-printable or base64 as fits, headers with RFC 2047 words; with
// attachments, multipart/mixed with the text first.
QByteArray buildMail(const OutgoingMail &mail);

// One bare address from "a@b.c" or "Name <a@b.c>"; empty when the
// text is not exactly one plain mailbox.
QString mailboxAddress(const QString &text);
// Every mailbox of a comma-separated list; std::nullopt when any is not one.
std::optional<QStringList> mailboxAddresses(const QString &text);

} // namespace vormeld::localbackend
