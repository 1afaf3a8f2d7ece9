#pragma once

#include "localbackend/functions_api.h"
#include "localbackend/local_backend.h"
#include "localbackend/mail_transport.h"

#include <QObject>
#include <QThreadPool>

#include <QHash>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace vormeld {
class ClockTimer;
}

namespace vormeld::localbackend {

class Database;

// Whether the provider behind an SMTP host files every message submitted
// through it in the sent folder itself (Gmail and Google Workspace, Microsoft
// 365 and Outlook), so that the backend files no second copy.
bool filesSentMail(const QString &smtpHost);
class Store;

// The own-domain mailbox of a user, on real IMAP and SMTP servers:
// domain_mail_connect, mail_imap_fetch, mail_imap_thread, mail_imap_mark_read,
// mail_smtp_send, and the e-mailed invoices and appointment confirmations when
// the user has a mailbox connected.
//
// Every exchange with a mail server runs on a worker thread of its own pool
// and answers through an asynchronous handler, so the backend keeps serving
// while a server is slow. Each user's calls wait in a queue of their own, one
// running at a time (more than a few waiting are answered 429). A call that
// outlasts its limit has its transfers stopped and is answered 504, unless
// the server had already accepted the message it sends.
// The mailbox password is stored encrypted (AES-256-GCM, bound to the user)
// with a key beside the JWT secret, in a table REST never serves; it is never
// logged and never returned.
class DomainMailFunctions : public QObject
{
public:
    DomainMailFunctions(std::function<Database *()> database, std::function<Store *()> store,
                        std::function<QString()> dataDir);
    ~DomainMailFunctions() override;

    void registerIn(FunctionsApi &functions);
    void setOptions(const MailTransportOptions &options) { m_options = options; }

    struct Account
    {
        QString email;
        QString displayName;
        MailServer imap;
        MailServer smtp;
        QString password;
    };

    // What a worker and the call's time limit share.
    struct CallControl
    {
        std::atomic<bool> cancelled{false}; // stops the call's transfers
        std::atomic<bool> committed{false}; // a message was accepted: the call succeeds
    };

private:
    // Work on one message a call names by `uid`, on a worker; std::nullopt
    // reports `failure` under the caller's text.
    using MessageWork = std::function<std::optional<FunctionReply>(ImapClient &, const QString &folder, bool sent,
                                                                   quint32 uid, MailFailure *failure)>;
    // What an e-mailed document starts from: the mailbox, the record (read
    // as the caller), who signs and where replies go.
    struct DocumentRequest
    {
        Account mailbox;
        QString id;
        QString businessName;
        QString replyTo;
        QVariantMap row;
    };

    void onMessage(const FunctionCall &call, const FunctionAnswer &answer, const QString &what, MessageWork work);
    // Answers and gives std::nullopt when the call cannot go on.
    std::optional<DocumentRequest> documentRequest(const FunctionCall &call, FunctionContext &context, const char *idKey,
                                                   const QString &table, const QString &notFound,
                                                   const FunctionAnswer &answer);
    void connectMailbox(const FunctionCall &call, FunctionContext &context, const FunctionAnswer &answer);
    void fetchPage(const FunctionCall &call, const FunctionAnswer &answer);
    void fetchThread(const FunctionCall &call, const FunctionAnswer &answer);
    void markRead(const FunctionCall &call, const FunctionAnswer &answer);
    void sendMail(const FunctionCall &call, const FunctionAnswer &answer);
    void sendInvoice(const FunctionCall &call, FunctionContext &context, const FunctionAnswer &answer);
    void sendAppointment(const FunctionCall &call, FunctionContext &context, const FunctionAnswer &answer);

    using Work = std::function<FunctionReply(CallControl &)>;
    // Runs `work` on a worker in the user's turn; its reply goes through
    // `then` (back on this thread) to the answer.
    void onWorker(const QString &userId, const FunctionAnswer &answer, Work work,
                  std::function<FunctionReply(const FunctionReply &)> then = {});
    struct Call
    {
        quint64 id = 0;
        std::shared_ptr<CallControl> control;
        FunctionAnswer answer;
        Work work;
        std::function<FunctionReply(const FunctionReply &)> then;
        std::unique_ptr<ClockTimer> limit;
    };
    struct UserCalls
    {
        std::shared_ptr<Call> running;
        std::deque<std::shared_ptr<Call>> waiting;
    };
    void start(const QString &userId, std::shared_ptr<Call> call);
    void limitReached(const QString &userId, quint64 id);
    void finished(const QString &userId, quint64 id, const FunctionReply &result);
    std::optional<Account> account(const QString &userId, QString *problem);
    bool storeAccount(const QString &userId, const Account &account, QString *problem);

    std::function<Database *()> m_database;
    std::function<Store *()> m_store;
    std::function<QString()> m_dataDir;
    MailTransportOptions m_options;
    QHash<QString, UserCalls> m_calls; // per user, on this thread only
    quint64 m_nextCall = 0;
    QThreadPool m_pool;
};

} // namespace vormeld::localbackend
