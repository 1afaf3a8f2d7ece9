#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

namespace vormeld::localbackend {

// One mail server of a mailbox. TLS is always required, either from the
// first byte (implicit) or through STARTTLS; the certificate must verify
// against the system's authorities (or the file the backend was given) and
// name the host.
struct MailServer
{
    QString host;
    int port = 0;
    bool implicitTls = true;
};

// How a port speaks TLS: the well-known ports decide (993 and 465 implicit;
// 143, 587, 25 and the mail bridges' 1143 and 1025 STARTTLS); on any other
// port the user's "secure" flag means implicit TLS.
bool implicitTlsFor(int port, bool secure);

struct MailLogin
{
    QString user;
    QString password;
};

struct MailTransportOptions
{
    QString caFile; // extra authorities (PEM); empty: the system's only
    // Up to a logged-in session (greeting, TLS, login).
    std::chrono::milliseconds connectTimeout{15000};
    // A transfer that receives nothing for this long is given up.
    std::chrono::milliseconds stallTimeout{20000};
    // The longest one transfer (one command, one message sent) may take.
    std::chrono::milliseconds transferLimit{45000};
    // A mail call's time limit: past it the call's transfers are stopped and
    // it answers 504. Longer than every limit above, so a 504 means a hang.
    std::chrono::milliseconds functionLimit{60000};
};

// A user-facing text for a failed libcurl exchange with `server`; `detail`
// (libcurl's own words) where no better text exists.
QString mailFailureText(int curlCode, const MailServer &server, const QString &detail);

// What a read asks of each message.
enum class MailPart {
    HeaderAndStart, // the whole header, and the body's first `limit` bytes
    Header,
    Whole, // the message's first `limit` bytes (all of it when limit <= 0)
};

// One message as read, with its flag as the server holds it.
struct FetchedMail
{
    quint32 uid = 0;
    bool seen = false;
    QByteArray header; // the header section, when asked for
    QByteArray text;   // the body's start, or the whole message
    // Header and body together, as one message to parse.
    QByteArray raw() const { return header + text; }
};

// What a failed exchange reports: a text the user can act on, or the
// server's own words on a refused login.
struct MailFailure
{
    QString message;
    bool loginRefused = false;
};

// A blocking IMAP client on libcurl for one worker thread. Calls on one
// client reuse its connection.
class ImapClient
{
public:
    ImapClient(MailServer server, MailLogin login, const MailTransportOptions &options,
               const std::atomic<bool> *cancelled);
    ~ImapClient();
    ImapClient(const ImapClient &) = delete;
    ImapClient &operator=(const ImapClient &) = delete;

    // Logs in (and out again).
    bool check(MailFailure *failure);
    // The mailbox with the \Sent attribute, else "Sent".
    std::optional<QString> sentFolder(MailFailure *failure);
    std::optional<QList<quint32>> uids(const QString &folder, MailFailure *failure);
    // uid -> seen, for the given uids.
    std::optional<QHash<quint32, bool>> seen(const QString &folder, const QList<quint32> &uids, MailFailure *failure);
    // The given messages still in the folder, in the order asked. Reading
    // never changes a flag: the folder is opened read-only and every section
    // peeked.
    std::optional<QList<FetchedMail>> read(const QString &folder, const QList<quint32> &uids, MailPart part,
                                          qint64 limit, MailFailure *failure);
    bool setSeen(const QString &folder, const QList<quint32> &uids, bool seen, MailFailure *failure);
    bool append(const QString &folder, const QByteArray &message, MailFailure *failure);
    // The server as last used: a port first tried with implicit TLS that
    // turned out to speak STARTTLS says so here.
    const MailServer &server() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Submits one message over SMTP (blocking).
class SmtpClient
{
public:
    SmtpClient(MailServer server, MailLogin login, const MailTransportOptions &options,
               const std::atomic<bool> *cancelled);
    ~SmtpClient();
    SmtpClient(const SmtpClient &) = delete;
    SmtpClient &operator=(const SmtpClient &) = delete;

    // Connects and authenticates, sending nothing.
    bool check(MailFailure *failure);
    bool send(const QString &from, const QStringList &recipients, const QByteArray &message, MailFailure *failure);
    const MailServer &server() const; // as for ImapClient

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace vormeld::localbackend
