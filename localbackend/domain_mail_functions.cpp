/*
 * Connects a user's own mailbox and serves the mail functions on it: listing a page, reading a
 * message, marking it read, and sending free mail, invoices and appointment confirmations. A
 * handler checks the request, reads what it needs from the database and hands copies to
 * onWorker(), which runs the IMAP and SMTP work in a thread pool, one call per user at a time. The
 * result returns as a queued event to finished(), which starts the user's next call, runs an
 * optional follow-up and answers. The queues in m_calls have no lock here, so handlers must be
 * called on the thread this object lives in.
 */
#include "localbackend/domain_mail_functions.h"

#include "localbackend/database.h"
#include "localbackend/jwt.h"
#include "localbackend/mail_message.h"
#include "localbackend/secret_box.h"
#include "localbackend/storage_api.h"
#include "localbackend/store.h"

#include "platform/async/clock.h"
#include "platform/format/money.h"
#include "platform/format/money_format.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QLoggingCategory>
#include <QSqlQuery>
#include <QUrl>

#include <algorithm>
#include <mutex>

namespace vormeld::localbackend {

namespace {

Q_LOGGING_CATEGORY(lcMail, "vormeld.localbackend.mail")

constexpr int pageSize = 20;
// A list row needs the headers and the start of the body only.
constexpr qint64 rowBytes = 16 * 1024;
// A message read for its thread page: what providers let one message be.
constexpr qint64 messageBytes = 25 * 1024 * 1024;
// Calls of one user waiting behind the one that runs; more are refused.
constexpr qsizetype waitingPerUser = 8;
// Written by refText() and read back by messageRef(); the two must agree, because clients send
// these references back to name a message.
const QString sentPrefix = QStringLiteral("sent-");
const QString noEmail = QStringLiteral("The local backend sends no e-mail");
// documentRequest() compares against this very text to tell a user without a mailbox from one
// whose mailbox cannot be opened, so account() has to report the constant itself and not a
// reworded copy.
const QString noMailbox = QStringLiteral("No mailbox is connected. Connect your email in Mail first.");

// Gives each error the same body, an object with one "error" text, whatever the status.
FunctionReply problem(int status, const QString &text)
{
    return FunctionReply::json(status, QJsonObject{{"error", text}});
}

FunctionReply success()
{
    return FunctionReply::json(200, QJsonObject{{"success", true}});
}

// Turns a transport failure into a reply. A refused login becomes 400, since the user can correct
// the stored login; anything else becomes 502, with the caller's text in front of the server's own
// message.
FunctionReply failed(const QString &what, const MailFailure &failure)
{
    if (failure.loginRefused)
        return problem(400, QStringLiteral("The mail server refused the login: %1").arg(failure.message));
    return problem(502, QStringLiteral("%1: %2").arg(what, failure.message));
}

// A header value may not end one header and start another.
bool breaksHeader(const QString &value)
{
    return value.contains('\r') || value.contains('\n') || value.contains(QChar(0));
}

// Gives nothing both for text that is not JSON and for JSON that is not an object, such as an
// array or a bare number, so callers can look up keys without a further check.
std::optional<QJsonObject> bodyOf(const FunctionCall &call)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(call.body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

// Reads a field as text whether the client sent a string or a number. This matters for uids, which
// fetchPage() gives out as numbers for the inbox and as strings for the sent folder: 17 and "17"
// both become "17". A fraction such as 1.5 becomes "0", which messageRef() refuses. A missing key,
// null or a boolean gives an empty string.
QString text(const QJsonObject &body, const char *key)
{
    const QJsonValue v = body.value(QLatin1String(key));
    return v.isDouble() ? QString::number(v.toInteger()) : v.toString();
}

// Checks the form of a host name only; nothing is looked up or connected to here. Cheap tests come
// first, then QUrl in strict mode judges the characters.
bool validHost(const QString &host)
{
    if (host.isEmpty() || host.size() > 253 || breaksHeader(host) || host.contains(' ') || host.contains('/'))
        return false;
    QUrl url;
    // The scheme only completes the URL so that isValid() has something whole to judge; the same
    // check serves SMTP hosts too.
    url.setScheme(QStringLiteral("imaps"));
    url.setHost(host, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty();
}

// Where a row's uid points: the inbox by its number, the sent folder behind
// "sent-" (uids are only unique within one folder).
struct MessageRef
{
    bool sent = false;
    // IMAP uids start at 1, so 0 stands for no message and messageRef() never returns it.
    quint32 uid = 0;
};

// Parses the reference a client sends back. "17" is uid 17 in the inbox and "sent-17" is uid 17 in
// the sent folder. An empty text, "sent-" alone, "0", other words and numbers too large for 32
// bits give nothing.
std::optional<MessageRef> messageRef(const QString &text)
{
    MessageRef ref;
    QString number = text.trimmed();
    if (number.startsWith(sentPrefix)) {
        ref.sent = true;
        number = number.mid(sentPrefix.size());
    }
    bool ok = false;
    ref.uid = number.toUInt(&ok);
    return ok && ref.uid > 0 ? std::optional(ref) : std::nullopt;
}

// The reverse of messageRef(): what this returns parses back to the same folder and uid.
QString refText(bool sent, quint32 uid)
{
    return sent ? sentPrefix + QString::number(uid) : QString::number(uid);
}

// INBOX is the name IMAP reserves on every server, so it needs no request. The sent folder is
// named differently from server to server and has to be asked for, which can fail; the reason is
// then in failure.
std::optional<QString> folderOf(ImapClient &imap, bool sent, MailFailure *failure)
{
    return sent ? imap.sentFolder(failure) : std::optional(QStringLiteral("INBOX"));
}

// Builds the block that goes below the message text. Empty fields leave no blank line: a name
// "Ann" with no phone and no e-mail gives the separator line and "Ann" only. Without any field the
// result is empty, so no lone separator is sent.
QString signature(const QJsonObject &body)
{
    QStringList lines;
    for (const char *key : {"sigName", "sigPhone", "sigEmail"}) {
        const QString value = text(body, key).trimmed();
        if (!value.isEmpty())
            lines << value;
    }
    // Two dashes and a space on a line of their own are the usual mark by which mail programs
    // recognise a signature, so the trailing space has to stay.
    return lines.isEmpty() ? QString() : QStringLiteral("\n\n-- \n") + lines.join('\n');
}

FunctionReply timedOut()
{
    return problem(504, QStringLiteral("The request took too long. Please try again."));
}

// Sends one composed message and files a copy in the sent folder, unless the
// provider files every submission itself. Once the server accepted the
// message the call counts as done: past its time limit it still reports the
// success, and a copy that cannot be filed does not undo the sending.
FunctionReply submit(const DomainMailFunctions::Account &account, OutgoingMail mail, const MailTransportOptions &options,
                     DomainMailFunctions::CallControl &control)
{
    // The sender comes from the stored account and never from the request, so callers leave these
    // two fields unset.
    mail.fromAddress = account.email;
    mail.fromName = account.displayName;
    // Built once, so the copy filed in the sent folder has the same bytes as the message that was
    // sent.
    const QByteArray message = buildMail(mail);
    const MailLogin login{account.email, account.password};
    SmtpClient smtp(account.smtp, login, options, &control.cancelled);
    MailFailure failure;
    if (!smtp.send(account.email, mail.to, message, &failure))
        return failed(QStringLiteral("The mail server did not accept the message"), failure);
    // Set right after the server accepted the message and before any more network work. From here
    // on limitReached() no longer cancels the call and finished() reports its real result; set
    // later, a slow filing could turn a delivered mail into a timeout, and the user would send it
    // twice.
    control.committed = true;
    // Filing a copy by hand here would show the message twice in the sent folder.
    if (filesSentMail(account.smtp.host))
        return success();
    ImapClient imap(account.imap, login, options, &control.cancelled);
    const auto sent = imap.sentFolder(&failure);
    // A failure is only logged. The reply stays a success because the recipient's mail is already
    // on its way, and an error would invite a second sending.
    if (!sent || !imap.append(*sent, message, &failure))
        qCWarning(lcMail) << "sent, but no copy was filed in the sent folder:" << failure.message;
    return success();
}

} // namespace

// Tells whether the provider behind this SMTP host files submitted mail itself. A host matches
// when it is a listed domain or lies below one; case and surrounding spaces do not count.
bool filesSentMail(const QString &smtpHost)
{
    const QString host = smtpHost.trimmed().toLower();
    for (const char *domain : {"gmail.com", "googlemail.com", "office365.com", "outlook.com"}) {
        const QString d = QString::fromLatin1(domain);
        // The dot in front keeps the match on whole labels: "smtp.gmail.com" matches "gmail.com",
        // while "notgmail.com" does not.
        if (host == d || host.endsWith('.' + d))
            return true;
    }
    return false;
}

// Database, store and data directory come in as functions and are asked at each use, not kept. The
// first two may give null, so each method that uses them checks the result first.
DomainMailFunctions::DomainMailFunctions(std::function<Database *()> database, std::function<Store *()> store,
                                         std::function<QString()> dataDir)
    : m_database(std::move(database)), m_store(std::move(store)), m_dataDir(std::move(dataDir))
{
    // One running call per user: the threads are the users at work at once.
    m_pool.setMaxThreadCount(64);
}

// Cancels the running calls, then blocks until their workers have returned, since the workers use
// this object to post their results. Waiting calls need no cancelling: only finished() would start
// them, and it runs from an event that is not delivered any more.
DomainMailFunctions::~DomainMailFunctions()
{
    for (const UserCalls &calls : std::as_const(m_calls)) {
        if (calls.running)
            calls.running->control->cancelled = true;
    }
    m_pool.waitForDone();
}

// Ties each function name to its handler. The outer limits are computed here once per
// registration, while onWorker() reads m_options anew for each call, so options have to be set
// before this runs for the two to fit together.
void DomainMailFunctions::registerIn(FunctionsApi &functions)
{
    // The calls keep their own time limit (onWorker); this one only stands
    // behind it, past the last transfer a committed send may still make.
    const auto limit = [this] {
        // Adds up the worst case of a send: its own limit may run out just as the message is
        // accepted, and filing the copy may then still take a connect and a transfer. With limits
        // of 60, 30 and 10 seconds the sum is 105 seconds, the last five being slack.
        return m_options.functionLimit + m_options.transferLimit + m_options.connectTimeout
            + std::chrono::milliseconds(5000);
    };
    functions.setAsyncHandler(
        "domain_mail_connect",
        [this](const FunctionCall &call, FunctionContext &context, FunctionAnswer answer) {
            connectMailbox(call, context, answer);
        },
        limit());
    functions.setAsyncHandler(
        "mail_imap_fetch",
        [this](const FunctionCall &call, FunctionContext &, FunctionAnswer answer) { fetchPage(call, answer); },
        limit());
    functions.setAsyncHandler(
        "mail_imap_thread",
        [this](const FunctionCall &call, FunctionContext &, FunctionAnswer answer) { fetchThread(call, answer); },
        limit());
    functions.setAsyncHandler(
        "mail_imap_mark_read",
        [this](const FunctionCall &call, FunctionContext &, FunctionAnswer answer) { markRead(call, answer); },
        limit());
    functions.setAsyncHandler(
        "mail_smtp_send",
        [this](const FunctionCall &call, FunctionContext &, FunctionAnswer answer) { sendMail(call, answer); },
        limit());
    functions.setAsyncHandler(
        "send_invoice_email",
        [this](const FunctionCall &call, FunctionContext &context, FunctionAnswer answer) {
            sendInvoice(call, context, answer);
        },
        limit());
    functions.setAsyncHandler(
        "send_appointment_confirmation",
        [this](const FunctionCall &call, FunctionContext &context, FunctionAnswer answer) {
            sendAppointment(call, context, answer);
        },
        limit());
}

// Queues one call and sees that it is answered. The work runs in a pool thread and must not use
// the database or the store; what it needs is captured by value beforehand. The optional
// follow-up, then, gets the work's reply back on this object's thread, where it may write, and
// returns the reply that is sent.
void DomainMailFunctions::onWorker(const QString &userId, const FunctionAnswer &answer, Work work,
                                   std::function<FunctionReply(const FunctionReply &)> then)
{
    // One user's calls run one after the other, in a queue of their own in
    // front of the pool: a user whose server stalls holds one thread and
    // delays only their own calls.
    UserCalls &calls = m_calls[userId];
    // The running call is not counted among the waiting ones: with a limit of 8 a user can have
    // nine calls open, and the tenth gets 429 at once without being queued.
    if (calls.running && calls.waiting.size() >= waitingPerUser) {
        answer(problem(429, QStringLiteral("Too many mail requests at once. Please wait a moment and try again.")));
        return;
    }
    auto call = std::make_shared<Call>();
    // Ids are not reused, so a late timer or result can be matched to its own call and ignored
    // once that call is gone.
    call->id = ++m_nextCall;
    call->control = std::make_shared<CallControl>();
    call->answer = answer;
    call->work = std::move(work);
    call->then = std::move(then);
    // The time starts when the call is queued and not when it runs, so waiting behind a slow call
    // uses it up as well. The timer carries the id only and looks the call up when it fires.
    // Without a database there is no clock to ask, and the call has no limit of its own.
    if (Database *db = m_database()) {
        call->limit = db->clock().callAfter(m_options.functionLimit, [this, userId, id = call->id] {
            limitReached(userId, id);
        });
    }
    // Calls wait only while another one runs. start() and finished() keep to this, so a waiting
    // call is always picked up when the running one comes back.
    if (calls.running)
        calls.waiting.push_back(std::move(call));
    else
        start(userId, std::move(call));
}

// Makes this the user's running call and hands its work to the pool. The caller must have made
// sure that no other call of the user is running, because the entry is overwritten.
void DomainMailFunctions::start(const QString &userId, std::shared_ptr<Call> call)
{
    UserCalls &calls = m_calls[userId];
    calls.running = call;
    // The pool is waited for before this object goes, so the worker may post
    // to it; events still queued go with it. The worker holds only what it
    // needs: the call's answer and timer belong to this thread.
    m_pool.start([this, userId, id = call->id, control = call->control, work = call->work] {
        // The control is shared with the call, so the flags stay valid for the worker and can be
        // set from this object's thread while the transfer goes on.
        const FunctionReply result = work(*control);
        // Queued, so that finished() runs in this object's thread and not in the pool's; the
        // queues and the follow-up depend on that.
        QMetaObject::invokeMethod(
            this, [this, userId, id, result] { finished(userId, id, result); }, Qt::QueuedConnection);
    });
}

// Ends a call whose time is up. A running call is only told to stop and gets its answer in
// finished(), so that one place alone answers it. A waiting call has no worker to wait for and is
// answered here. If the id is found in neither place, the call is over already and nothing
// happens.
void DomainMailFunctions::limitReached(const QString &userId, quint64 id)
{
    const auto it = m_calls.find(userId);
    if (it == m_calls.end())
        return;
    if (it->running && it->running->id == id) {
        // Stops its transfers; the worker comes back at once and the call is
        // answered then, unless the server had accepted a message by then.
        if (!it->running->control->committed)
            it->running->control->cancelled = true;
        return;
    }
    for (auto w = it->waiting.begin(); w != it->waiting.end(); ++w) {
        if ((*w)->id == id) {
            // Copied out first, because erasing the entry destroys the call together with its
            // answer. The entry also leaves the queue before the answer goes out, so the call
            // cannot be started afterwards.
            const FunctionAnswer answer = (*w)->answer;
            it->waiting.erase(w);
            answer(timedOut());
            return;
        }
    }
}

// Takes the result of a worker: moves the user's queue on first, then settles the finished call.
// By the time the answer is given the queue is consistent again, so a new call made from inside
// the answer is queued or started correctly.
void DomainMailFunctions::finished(const QString &userId, quint64 id, const FunctionReply &result)
{
    const auto it = m_calls.find(userId);
    if (it == m_calls.end() || !it->running || it->running->id != id)
        return;
    // Keeps the call alive to the end of this method while its place in the entry becomes free for
    // the next one.
    const std::shared_ptr<Call> call = std::move(it->running);
    if (!it->waiting.empty()) {
        std::shared_ptr<Call> next = std::move(it->waiting.front());
        it->waiting.pop_front();
        start(userId, std::move(next));
    } else {
        // With nothing left to run the user's entry goes, so m_calls holds only users who have a
        // call running.
        m_calls.erase(it);
    }
    call->limit.reset();
    // A call stopped at its limit leaves nothing behind, not even a reply
    // that came in meanwhile: it was answered as timed out.
    if (call->control->cancelled && !call->control->committed)
        return call->answer(timedOut());
    call->answer(call->then ? call->then(result) : result);
}

// Loads the user's mailbox with its password opened, or sets problemText and returns nothing. The
// join needs both rows: an address without its secret counts as no mailbox, and so does a query
// that fails.
std::optional<DomainMailFunctions::Account> DomainMailFunctions::account(const QString &userId, QString *problemText)
{
    Database *db = m_database();
    if (!db || userId.isEmpty()) {
        *problemText = QStringLiteral("Not authenticated");
        return std::nullopt;
    }
    QSqlQuery q(db->db());
    // The columns are read by position below, from 0 for the address to 8 for the SMTP TLS flag.
    // The sealed password is number 6, in front of the two flags; a column added in the middle
    // would shift the ones after it.
    q.prepare("SELECT a.email_address, s.display_name, s.imap_host, s.imap_port, s.smtp_host, s.smtp_port, "
              "s.password_sealed, s.imap_implicit_tls, s.smtp_implicit_tls FROM domain_mail_accounts a JOIN domain_mail_secrets s ON s.user_id = a.user_id "
              "WHERE a.user_id = ?");
    q.addBindValue(userId);
    if (!q.exec() || !q.next()) {
        *problemText = noMailbox;
        return std::nullopt;
    }
    const QByteArray key = folderSecretKey(m_dataDir());
    // The user id goes in as it did in storeAccount() when the password was sealed. A missing key
    // and a password that does not open end the same way: the user has to connect again.
    const auto password = key.isEmpty() ? std::nullopt : unseal(key, q.value(6).toByteArray(), userId.toUtf8());
    if (!password) {
        *problemText = QStringLiteral("The stored mailbox password cannot be read. Connect your email again.");
        return std::nullopt;
    }
    return Account{q.value(0).toString(),
                   q.value(1).toString(),
                   MailServer{q.value(2).toString(), q.value(3).toInt(), q.value(7).toBool()},
                   MailServer{q.value(4).toString(), q.value(5).toInt(), q.value(8).toBool()},
                   QString::fromUtf8(*password)};
}

// Saves the address in one table and the server settings with the sealed password in another,
// replacing what an earlier connect left. It returns true only when both writes succeeded;
// otherwise problemText is set.
bool DomainMailFunctions::storeAccount(const QString &userId, const Account &account, QString *problemText)
{
    Database *db = m_database();
    Store *store = m_store();
    // Each step comes out empty when the one before it did, so a missing database, key or seal is
    // caught by the single test below, before any row is touched.
    const QByteArray key = db ? folderSecretKey(m_dataDir()) : QByteArray();
    const QByteArray sealed = key.isEmpty() ? QByteArray() : seal(key, account.password.toUtf8(), userId.toUtf8());
    if (!db || !store || sealed.isEmpty()) {
        *problemText = QStringLiteral("The mailbox could not be saved. Please try again.");
        return false;
    }
    // The row the application reads goes through the store, so realtime
    // subscribers see it, written as the server (sessions only read and
    // delete it); the secret beside it only through SQL.
    FunctionContext context(*store, userId);
    QString error;
    const QString mine = QStringLiteral("user_id=eq.") + userId;
    const QString now = isoTimestamp(db->clock().now());
    // Decides between insert and update, as a user has one address row at most. Both calls return
    // the rows they wrote, so an empty list means that the write failed.
    const QList<QVariantMap> existing = context.select("domain_mail_accounts", mine, &error);
    const bool saved = existing.isEmpty()
        ? !context.insertAsService("domain_mail_accounts", {{"user_id", userId}, {"email_address", account.email}}, &error)
               .isEmpty()
        : !context.updateAsService("domain_mail_accounts", mine, {{"email_address", account.email}, {"updated_at", now}},
                                   &error)
               .isEmpty();
    QSqlQuery q(db->db());
    // One statement covers the first connect and each later one: when the user has a row already,
    // every column but the user id is replaced.
    q.prepare("INSERT INTO domain_mail_secrets (user_id, display_name, imap_host, imap_port, smtp_host, smtp_port, "
              "password_sealed, updated_at, imap_implicit_tls, smtp_implicit_tls) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
              "ON CONFLICT (user_id) DO UPDATE SET "
              "display_name = excluded.display_name, imap_host = excluded.imap_host, imap_port = excluded.imap_port, "
              "smtp_host = excluded.smtp_host, smtp_port = excluded.smtp_port, "
              "imap_implicit_tls = excluded.imap_implicit_tls, smtp_implicit_tls = excluded.smtp_implicit_tls, "
              "password_sealed = excluded.password_sealed, updated_at = excluded.updated_at");
    // The order has to match the column list above, which is not the order of the SELECT in
    // account(): here the time follows the password and the two TLS flags come last.
    for (const QVariant &value : {QVariant(userId), QVariant(account.displayName), QVariant(account.imap.host),
                                  QVariant(account.imap.port), QVariant(account.smtp.host), QVariant(account.smtp.port),
                                  QVariant(QString::fromLatin1(sealed)), QVariant(now),
                                  QVariant(account.imap.implicitTls), QVariant(account.smtp.implicitTls)})
        q.addBindValue(value);
    // The secret is written only after the address row was saved.
    if (saved && q.exec())
        return true;
    // An address without its secret would look connected and could do nothing.
    context.remove("domain_mail_accounts", mine);
    *problemText = QStringLiteral("The mailbox could not be saved. Please try again.");
    return false;
}

// Checks the form of the request, then logs in to both servers on the worker, and stores the
// account only if both accepted it. A typing error therefore shows up here, and not at the first
// mail.
void DomainMailFunctions::connectMailbox(const FunctionCall &call, FunctionContext &, const FunctionAnswer &answer)
{
    const auto body = bodyOf(call);
    if (call.userId.isEmpty())
        return answer(problem(401, QStringLiteral("Not authenticated")));
    if (!body)
        return answer(problem(400, QStringLiteral("Invalid request body")));
    Account account;
    account.email = text(*body, "email").trimmed();
    account.password = text(*body, "password");
    account.displayName = text(*body, "displayName").trimmed();
    // A missing port, or one sent as a string, reads as 0 and is refused by the range check below.
    const int imapPort = body->value("imapPort").toInt();
    const int smtpPort = body->value("smtpPort").toInt();
    account.imap = MailServer{text(*body, "imapHost").trimmed(), imapPort,
                              implicitTlsFor(imapPort, body->value("imapSecure").toBool(true))};
    account.smtp = MailServer{text(*body, "smtpHost").trimmed(), smtpPort,
                              implicitTlsFor(smtpPort, body->value("smtpSecure").toBool(true))};
    if (breaksHeader(account.displayName) || breaksHeader(account.email))
        return answer(problem(400, QStringLiteral("Names and addresses may not contain line breaks")));
    // Holds only for a bare address that mailboxAddress() gives back unchanged; the address is
    // used later as the login name and as the sender.
    if (mailboxAddress(account.email) != account.email)
        return answer(problem(400, QStringLiteral("Enter a valid email address")));
    if (account.password.isEmpty())
        return answer(problem(400, QStringLiteral("Enter the mailbox password")));
    for (const MailServer &server : {account.imap, account.smtp}) {
        if (!validHost(server.host) || server.port < 1 || server.port > 65535)
            return answer(problem(400, QStringLiteral("Enter a valid server host and port")));
    }
    const QString userId = call.userId;
    const MailTransportOptions options = m_options;
    // What the check found out (a port that speaks STARTTLS), read once the
    // worker is done.
    const auto checked = std::make_shared<Account>(account);
    onWorker(
        userId, answer,
        [checked, options](CallControl &control) {
            const MailLogin login{checked->email, checked->password};
            MailFailure failure;
            ImapClient imap(checked->imap, login, options, &control.cancelled);
            if (!imap.check(&failure))
                return failed(QStringLiteral("The IMAP server %1:%2 could not be used").arg(checked->imap.host).arg(checked->imap.port),
                              failure);
            SmtpClient smtp(checked->smtp, login, options, &control.cancelled);
            if (!smtp.check(&failure))
                return failed(QStringLiteral("The SMTP server %1:%2 could not be used").arg(checked->smtp.host).arg(checked->smtp.port),
                              failure);
            // The clients may have settled on other settings than the ones typed in; storing
            // theirs lets later calls connect directly.
            checked->imap = imap.server();
            checked->smtp = smtp.server();
            return success();
        },
        [this, userId, checked](const FunctionReply &result) {
            // A failed check goes back to the user as it is and leaves a mailbox stored earlier
            // untouched.
            if (result.status != 200)
                return result;
            QString problemText;
            return storeAccount(userId, *checked, &problemText) ? result : problem(500, problemText);
        });
}

// Lists one page of a folder, newest first. It fetches all uids of the folder, picks up to 20 and
// reads the start of just those messages.
void DomainMailFunctions::fetchPage(const FunctionCall &call, const FunctionAnswer &answer)
{
    const auto body = bodyOf(call);
    if (!body)
        return answer(problem(400, QStringLiteral("Invalid request body")));
    QString missing;
    const auto mailbox = account(call.userId, &missing);
    if (!mailbox)
        return answer(problem(400, missing));
    const QString folderName = body->value("mailbox").toString(QStringLiteral("INBOX"));
    if (folderName != QLatin1String("INBOX") && folderName != QLatin1String("Sent"))
        return answer(problem(400, QStringLiteral("Unknown mailbox %1").arg(folderName)));
    const bool sent = folderName == QLatin1String("Sent");
    const int page = std::max(1, body->value("page").toInt(1));
    // A later page follows the last message the caller has listed: messages
    // deleted or arriving between pages then move no other across the border
    // of a page. Without it (an older caller), pages go by position.
    std::optional<quint32> before;
    if (body->contains(QLatin1String("beforeUid"))) {
        // The uid must belong to the folder being listed: "sent-17" is refused for the inbox. A
        // key that is present but empty or null is refused as well, so a client asking for the
        // first page has to leave it out.
        const auto ref = messageRef(text(*body, "beforeUid"));
        if (!ref || ref->sent != sent)
            return answer(problem(400, QStringLiteral("Invalid message uid")));
        before = ref->uid;
    }
    // The account is copied in, so a mailbox connected while this call waits does not change the
    // one it reads.
    onWorker(call.userId, answer, [a = *mailbox, sent, page, before, options = m_options](CallControl &control) {
        MailFailure failure;
        ImapClient imap(a.imap, MailLogin{a.email, a.password}, options, &control.cancelled);
        const auto folder = folderOf(imap, sent, &failure);
        auto all = folder ? imap.uids(*folder, &failure) : std::nullopt;
        if (!all)
            return failed(QStringLiteral("The mailbox could not be read"), failure);
        // A folder's uids grow as messages arrive, so descending order puts the newest first. The
        // search below relies on this same order.
        std::sort(all->begin(), all->end(), std::greater<>());
        // With the descending comparison upper_bound finds the first uid below the given one. For
        // 90, 80, 70, 60 and before 80 the page starts at 70, and still does if 80 has been
        // deleted meanwhile. Going by position, page 3 starts at index 40. The page number is
        // widened before it is multiplied, so a huge one cannot overflow; it only gives an empty
        // page.
        const qsizetype start =
            before ? qsizetype(std::upper_bound(all->begin(), all->end(), *before, std::greater<>()) - all->begin())
                   : qsizetype(page - 1) * pageSize;
        const QList<quint32> uids = all->mid(start, pageSize);
        const auto messages = imap.read(*folder, uids, MailPart::HeaderAndStart, rowBytes, &failure);
        if (!messages)
            return failed(QStringLiteral("The mailbox could not be read"), failure);
        QJsonArray threads;
        for (const FetchedMail &message : *messages) {
            const quint32 uid = message.uid;
            // A message that cannot be parsed still gets a row with empty fields, so it stays
            // visible and can be opened by its uid.
            const ParsedMail mail = parseMail(message.raw()).value_or(ParsedMail{});
            const QString ref = refText(sent, uid);
            QJsonObject row{{"id", ref},
                            {"from", sent ? mail.to : mail.from},
                            {"subject", mail.subject},
                            {"snippet", snippetOf(mail.body)},
                            {"date", mail.date},
                            {"messageCount", 1},
                            {"unread", !message.seen},
                            {"source", "domain"},
                            {"mailbox", sent ? "Sent" : "INBOX"}};
            // The inbox keeps a plain number and the sent folder uses the prefixed text;
            // messageRef() accepts both when a client sends them back.
            row.insert("uid", sent ? QJsonValue(ref) : QJsonValue(qint64(uid)));
            threads.append(row);
        }
        // Measured on the full list. With 45 messages, page 2 starts at 20 and 45 is more than 40,
        // so more follow; page 3 starts at 40 and 45 is not more than 60.
        const bool hasMore = all->size() > start + pageSize;
        return FunctionReply::json(200, QJsonObject{{"threads", threads}, {"hasMore", hasMore}});
    });
}

// Common frame for calls on a single message: reads the uid, loads the account, opens the right
// folder on the worker and lets work do the rest. When work returns nothing, failure must hold the
// reason, which is reported together with what. Any reply it does return, an error included, goes
// out unchanged.
void DomainMailFunctions::onMessage(const FunctionCall &call, const FunctionAnswer &answer, const QString &what,
                                    MessageWork work)
{
    const auto body = bodyOf(call);
    const auto ref = body ? messageRef(text(*body, "uid")) : std::nullopt;
    if (!ref)
        return answer(problem(400, QStringLiteral("Invalid message uid")));
    QString missing;
    const auto mailbox = account(call.userId, &missing);
    if (!mailbox)
        return answer(problem(400, missing));
    onWorker(call.userId, answer, [a = *mailbox, ref = *ref, what, work = std::move(work),
                                   options = m_options](CallControl &control) {
        MailFailure failure;
        ImapClient imap(a.imap, MailLogin{a.email, a.password}, options, &control.cancelled);
        const auto folder = folderOf(imap, ref.sent, &failure);
        // If the folder cannot be found, work does not run, and failure already holds the reason
        // from folderOf().
        const auto result = folder ? work(imap, *folder, ref.sent, ref.uid, &failure) : std::nullopt;
        return result ? *result : failed(what, failure);
    });
}

void DomainMailFunctions::fetchThread(const FunctionCall &call, const FunctionAnswer &answer)
{
    onMessage(call, answer, QStringLiteral("The email could not be read"),
              [](ImapClient &imap, const QString &folder, bool sent, quint32 uid,
                 MailFailure *failure) -> std::optional<FunctionReply> {
                  const auto messages = imap.read(folder, {uid}, MailPart::Whole, messageBytes, failure);
                  if (!messages)
                      return std::nullopt;
                  // The read itself succeeded, so this is an answer of its own and not a server
                  // failure: the message was deleted or moved after it was listed.
                  if (messages->isEmpty())
                      return problem(404, QStringLiteral("This email is no longer in the mailbox"));
                  const ParsedMail mail = parseMail(messages->first().raw()).value_or(ParsedMail{});
                  return FunctionReply::json(200, QJsonObject{{"id", refText(sent, uid)},
                                                {"from", mail.from},
                                                {"to", mail.to},
                                                {"replyTo", mail.replyTo},
                                                {"date", mail.date},
                                                {"subject", mail.subject},
                                                {"body", mail.bodyWithAttachments()},
                                                {"snippet", snippetOf(mail.body)},
                                                {"messageId", mail.messageId}});
              });
}

// Sets the seen flag on the server, so the next fetchPage() lists the message as read.
void DomainMailFunctions::markRead(const FunctionCall &call, const FunctionAnswer &answer)
{
    onMessage(call, answer, QStringLiteral("The email could not be marked as read"),
              [](ImapClient &imap, const QString &folder, bool, quint32 uid,
                 MailFailure *failure) -> std::optional<FunctionReply> {
                  return imap.setSeen(folder, {uid}, true, failure) ? std::optional(success()) : std::nullopt;
              });
}

// Sends a mail written by the user, with an optional signature, image and link to the message it
// answers. All checks and the image lookup come before the queue, so a bad request is refused
// without a connection to the mail server.
void DomainMailFunctions::sendMail(const FunctionCall &call, const FunctionAnswer &answer)
{
    const auto body = bodyOf(call);
    if (!body)
        return answer(problem(400, QStringLiteral("Invalid request body")));
    OutgoingMail mail;
    mail.subject = text(*body, "subject");
    mail.toName = text(*body, "toName").trimmed();
    const QString toEmail = text(*body, "toEmail").trimmed();
    // Only values that go into headers are checked; the body may of course hold line breaks.
    if (breaksHeader(mail.subject) || breaksHeader(mail.toName) || breaksHeader(toEmail))
        return answer(problem(400, QStringLiteral("Subject, names and addresses may not contain line breaks")));
    const auto recipients = mailboxAddresses(toEmail);
    if (!recipients)
        return answer(problem(400, QStringLiteral("Enter a valid recipient email address")));
    mail.to = *recipients;
    mail.body = text(*body, "body") + signature(*body);
    // A shared image goes along when it is one of this backend's own objects;
    // any other address could not be fetched, and the mail is not sent without it.
    if (const QString imageUrl = text(*body, "imageUrl").trimmed(); !imageUrl.isEmpty()) {
        Database *db = m_database();
        // The host the client used is passed along, because the image's address is judged against
        // it to tell this backend's own objects from others.
        const auto image = db ? publicObjectAt(*db, m_dataDir(), QUrl(imageUrl),
                                               QString::fromUtf8(call.headers.value("host")))
                              : std::nullopt;
        if (!image)
            return answer(problem(400, QStringLiteral("The image could not be attached: only images stored on "
                                                      "this backend can be sent")));
        mail.attachments << OutgoingMail::Attachment{image->fileName, image->contentType, image->data};
    }
    // originalUid wins when both keys are filled. Either one has to be a folder reference such as
    // "17" or "sent-17", not the Message-ID header of a mail; that header is read from the server
    // below.
    const QString original = text(*body, "originalUid").isEmpty() ? text(*body, "replyToMessageId")
                                                                 : text(*body, "originalUid");
    const auto ref = messageRef(original);
    if (!original.isEmpty() && !ref)
        return answer(problem(400, QStringLiteral("Invalid message uid")));
    QString missing;
    const auto mailbox = account(call.userId, &missing);
    if (!mailbox)
        return answer(problem(400, missing));
    // Mutable because the reply headers are filled in on the worker, in the copy of the mail that
    // this function holds.
    onWorker(call.userId, answer, [a = *mailbox, mail, ref, options = m_options](CallControl &control) mutable {
        if (ref) {
            // A reply names the message it answers, so that mail programs
            // thread it.
            MailFailure failure;
            ImapClient imap(a.imap, MailLogin{a.email, a.password}, options, &control.cancelled);
            const auto folder = folderOf(imap, ref->sent, &failure);
            const auto messages = folder ? imap.read(*folder, {ref->uid}, MailPart::Header, 0, &failure) : std::nullopt;
            // When the original cannot be read the mail is not sent at all. When it is merely
            // gone, the list is empty and the mail goes out as a new conversation.
            if (!messages)
                return failed(QStringLiteral("The email replied to could not be read"), failure);
            if (!messages->isEmpty()) {
                const ParsedMail originalMail = parseMail(messages->first().raw()).value_or(ParsedMail{});
                if (!originalMail.messageId.isEmpty()) {
                    mail.inReplyTo = originalMail.messageId;
                    // Takes the chain of the original and adds its own id at the end: references
                    // "a b" and id "c" give "a b c". Without earlier references the trim removes
                    // the leading space and leaves "c".
                    mail.references = (originalMail.references + ' ' + originalMail.messageId).trimmed();
                }
            }
        }
        return submit(a, mail, options, control);
    });
}

// Does the steps that invoices and appointments share: loads the mailbox, reads the request and
// fetches the row. When it returns nothing it has already answered, so the caller must simply
// return; a second answer would be wrong. An unreadable body counts as an empty one and ends in
// the notFound reply.
std::optional<DomainMailFunctions::DocumentRequest>
DomainMailFunctions::documentRequest(const FunctionCall &call, FunctionContext &context, const char *idKey,
                                     const QString &table, const QString &notFound, const FunctionAnswer &answer)
{
    QString missing;
    auto mailbox = account(call.userId, &missing);
    if (!mailbox) {
        // Without a mailbox the local backend has no way to send; a mailbox
        // whose password no longer opens says what to do about it.
        answer(missing == noMailbox ? problem(501, noEmail) : problem(400, missing));
        return std::nullopt;
    }
    const auto body = bodyOf(call).value_or(QJsonObject{});
    DocumentRequest request{*std::move(mailbox), text(body, idKey), text(body, "businessName").trimmed(),
                            text(body, "replyTo").trimmed(), {}};
    if (breaksHeader(request.businessName) || breaksHeader(request.replyTo)
        || (!request.replyTo.isEmpty() && mailboxAddress(request.replyTo) != request.replyTo)) {
        answer(problem(400, QStringLiteral("Business name and reply address may not contain line breaks")));
        return std::nullopt;
    }
    const QList<QVariantMap> rows = request.id.isEmpty() ? QList<QVariantMap>()
                                                         : context.select(table, QStringLiteral("id=eq.") + queryValue(request.id));
    if (rows.isEmpty()) {
        answer(problem(404, notFound));
        return std::nullopt;
    }
    request.row = rows.first();
    // The name typed in when connecting serves as sender if the request brings none.
    if (request.businessName.isEmpty())
        request.businessName = request.mailbox.displayName;
    return request;
}

// Writes the invoice out as plain text, sends it, and moves a draft to "sent" once the mail was
// accepted.
void DomainMailFunctions::sendInvoice(const FunctionCall &call, FunctionContext &context, const FunctionAnswer &answer)
{
    const auto request = documentRequest(call, context, "invoiceId", QStringLiteral("invoices"),
                                         QStringLiteral("Invoice not found"), answer);
    if (!request)
        return;
    const QVariantMap &invoice = request->row;
    const QString &id = request->id;
    QString to = invoice.value("customer_email").toString().trimmed();
    // The address on the invoice comes first; the customer's record is asked only when the invoice
    // has none.
    if (to.isEmpty() && !invoice.value("customer_id").toString().isEmpty()) {
        const auto customers = context.select("customers", "id=eq." + invoice.value("customer_id").toString());
        to = customers.isEmpty() ? QString() : customers.first().value("email").toString().trimmed();
    }
    if (mailboxAddress(to) != to || to.isEmpty())
        return answer(problem(400, QStringLiteral("The customer has no valid email address")));

    // Stored values are not passed through breaksHeader(); those that reach a header are
    // simplified further down instead.
    const QString number = invoice.value("invoice_number").toString();
    const QString &sender = request->businessName;
    QStringList lines{QStringLiteral("Dear %1,").arg(invoice.value("customer_name").toString().trimmed().isEmpty()
                                                         ? QStringLiteral("customer")
                                                         : invoice.value("customer_name").toString().trimmed()),
                      QString(), QStringLiteral("please find the details of invoice %1 below.").arg(number), QString()};
    // The application's own rule and format, so the e-mail shows the figures of the PDF.
    const QList<QVariantMap> items =
        context.select("invoice_items", "invoice_id=eq." + queryValue(id) + "&order=created_at.asc");
    QVariantList itemList;
    for (const QVariantMap &item : items)
        itemList.append(item);
    const QList<InvoiceLine> invoiceLines = storedInvoiceLines(itemList);
    // Lines and items are matched by index, so storedInvoiceLines() has to return one line for
    // each item, in the same order.
    for (qsizetype i = 0; i < items.size(); ++i) {
        const InvoiceLine &line = invoiceLines.at(i);
        // All four values go into one arg() call, which replaces the places in a single pass. A
        // description that contains "%1" itself is therefore left as it is, which chained calls
        // would not ensure.
        lines << QStringLiteral("%1 x %2 at %3 = %4")
                     .arg(line.quantity.toString(), items.at(i).value("description").toString(),
                          formatUnitPrice(line.unitPrice), formatMoney(line.amount()));
    }
    const InvoiceTotals totals = storedInvoiceTotals(invoice, itemList);
    lines << QString();
    for (const InvoiceTotalRow &row : invoiceTotalRows(totals, u"- "))
        lines << row.label + QStringLiteral(": ") + row.amount;
    lines << QStringLiteral("Total: %1").arg(formatMoney(totals.total));
    if (!invoice.value("due_date").toString().isEmpty())
        lines << QStringLiteral("Due: %1").arg(invoice.value("due_date").toString());
    lines << QString() << QStringLiteral("Kind regards,") << sender;

    OutgoingMail mail;
    mail.to = {to};
    // simplified() turns line breaks and runs of spaces into single spaces, so a stored name stays
    // on one header line. The subject is treated the same way.
    mail.toName = invoice.value("customer_name").toString().simplified();
    mail.replyTo = request->replyTo;
    mail.subject = QStringLiteral("Invoice %1 from %2").arg(number, sender).simplified();
    mail.body = lines.join('\n');
    const QString userId = call.userId;
    // Read before the mail is queued. Only an invoice that was a draft changes its status; one
    // that is already paid, for example, is sent again without being set back.
    const bool draft = invoice.value("status").toString() == QLatin1String("draft");
    onWorker(
        call.userId, answer, [a = request->mailbox, mail, options = m_options](CallControl &control) {
            return submit(a, mail, options, control);
        },
        [this, userId, id, draft](const FunctionReply &sent) {
            // Runs after the worker, when the context of the request may be gone, so it asks for
            // the store again and makes a context of its own for the same user. The reply is the
            // one from the sending, whatever becomes of this update.
            Store *store = m_store();
            if (sent.status == 200 && draft && store) {
                FunctionContext after(*store, userId);
                after.update("invoices", "id=eq." + queryValue(id), {{"status", "sent"}});
            }
            return sent;
        });
}

// Confirms an appointment by mail to its customer. Unlike an invoice the appointment is not
// changed afterwards, so no follow-up is passed to onWorker().
void DomainMailFunctions::sendAppointment(const FunctionCall &call, FunctionContext &context,
                                          const FunctionAnswer &answer)
{
    const auto request = documentRequest(call, context, "appointmentId", QStringLiteral("appointments"),
                                         QStringLiteral("Appointment not found"), answer);
    if (!request)
        return;
    const QVariantMap &entry = request->row;
    const QString customerId = entry.value("customer_id").toString();
    const auto customers = customerId.isEmpty() ? QList<QVariantMap>() : context.select("customers", "id=eq." + customerId);
    const QString to = customers.isEmpty() ? QString() : customers.first().value("email").toString().trimmed();
    // This also covers a missing customer, whose address is empty; the lines below can thus take
    // the first customer without asking again.
    if (to.isEmpty() || mailboxAddress(to) != to)
        return answer(problem(400, QStringLiteral("The customer has no valid email address")));

    const QString &sender = request->businessName;
    // This backend runs on the user's own machine: its zone is the business's,
    // named so the customer knows which clock is meant ("Thu, Dec 17, 10:00 AM EST").
    const auto when = [](const QVariant &value) {
        // A stored time with an offset is converted: 15:00 UTC reads as 10:00 AM in a zone five
        // hours behind. A time without one is taken as local already. Text that is no ISO time is
        // printed as stored, so the customer still sees something.
        const QDateTime t = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
        return t.isValid() ? QLocale(QLocale::English, QLocale::UnitedStates)
                                 .toString(t.toLocalTime(), QStringLiteral("ddd, MMM d, h:mm AP t"))
                           : value.toString();
    };
    QStringList lines{QStringLiteral("Hello %1,").arg(customers.first().value("name").toString().trimmed()), QString(),
                      QStringLiteral("this confirms your appointment:"), QString(),
                      entry.value("title").toString(), QStringLiteral("Starts: %1").arg(when(entry.value("start_time")))};
    if (!entry.value("end_time").toString().isEmpty())
        lines << QStringLiteral("Ends: %1").arg(when(entry.value("end_time")));
    // Each of the two gets a line only if it is filled in; a value of spaces counts as empty.
    for (const auto &[key, label] : {std::pair{"location", "Location"}, {"meeting_link", "Meeting link"}}) {
        if (!entry.value(key).toString().trimmed().isEmpty())
            lines << QStringLiteral("%1: %2").arg(QLatin1String(label), entry.value(key).toString().trimmed());
    }
    lines << QString() << QStringLiteral("Kind regards,") << sender;

    OutgoingMail mail;
    mail.to = {to};
    mail.toName = customers.first().value("name").toString().simplified();
    mail.replyTo = request->replyTo;
    mail.subject = QStringLiteral("Appointment confirmation from %1").arg(sender).simplified();
    mail.body = lines.join('\n');
    onWorker(call.userId, answer, [a = request->mailbox, mail, options = m_options](CallControl &control) {
        return submit(a, mail, options, control);
    });
}

} // namespace vormeld::localbackend
