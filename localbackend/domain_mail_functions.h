#pragma once

#include "localbackend/functions_api.h"
#include "localbackend/local_backend.h"
#include "localbackend/mail_transport.h"

#include <QObject>
#include <QThreadPool>

#include <QHash>

#include <atomic>
#include <memory>
#include <mutex>
#include <functional>
#include <optional>

namespace vormeld::localbackend {

class Database;
class Store;

// The own-domain mailbox of a user, on real IMAP and SMTP servers:
// domain_mail_connect, mail_imap_fetch, mail_imap_thread, mail_imap_mark_read,
// mail_smtp_send, and the e-mailed invoices and appointment confirmations when
// the user has a mailbox connected.
//
// Every exchange with a mail server runs on a worker thread of its own pool
// and answers through an asynchronous handler, so the backend keeps serving
// while a server is slow; a call that outlasts its limit is answered 504.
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

    // Runs `work` on a worker; its reply goes through `then` (back on this
    // thread) to the answer.
    void onWorker(const QString &userId, const FunctionAnswer &answer, std::function<FunctionReply()> work,
                  std::function<FunctionReply(const FunctionReply &)> then = {});
    std::optional<Account> account(const QString &userId, QString *problem);
    bool storeAccount(const QString &userId, const Account &account, QString *problem);

    std::function<Database *()> m_database;
    std::function<Store *()> m_store;
    std::function<QString()> m_dataDir;
    MailTransportOptions m_options;
    std::atomic<bool> m_cancelled{false};
    QHash<QString, std::shared_ptr<std::mutex>> m_turns; // per user, on this thread only
    QThreadPool m_pool;
};

} // namespace vormeld::localbackend
