#pragma once

#include "localbackend/connection_limits.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vormeld {
class Clock;
}

namespace vormeld::localbackend {

class Store;
struct MailTransportOptions;

// One call of a server function, as the backend received it. `userId` is the
// subject of the verified token (empty for the anon key).
struct FunctionCall
{
    QString name;
    QString userId;
    QByteArray body;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray query;                      // as sent, without "?"
};

struct FunctionReply
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    std::chrono::milliseconds delay{0};

    // A JSON body; and the function error shape, {"error": text}.
    static FunctionReply json(int status, const QJsonObject &body);
    static FunctionReply error(int status, const QString &text);
};

// A value inside a FunctionContext query: percent-encoded, so that no
// character of it ("&", "=", ",") can end the filter or start another.
QString queryValue(const QString &value);

// What a function handler may do with the database. Every operation but
// insertAsService runs as the calling user, under the same row security as
// REST. `query` is REST query syntax, for example
// "conversation_id=eq.<id>&order=created_at.asc". On failure the result is
// empty and `error` (when given) holds the server's message.
class FunctionContext
{
public:
    FunctionContext(Store &store, const QString &userId);

    QString userId() const { return m_userId; }
    // The caller's `app_metadata.role` as stored now ("" for none or nobody).
    QString appRole() const;

    QList<QVariantMap> select(const QString &table, const QString &query = {}, QString *error = nullptr);
    QVariantMap insert(const QString &table, const QVariantMap &row, QString *error = nullptr);
    QList<QVariantMap> update(const QString &table, const QString &query, const QVariantMap &values,
                              QString *error = nullptr);
    QList<QVariantMap> remove(const QString &table, const QString &query, QString *error = nullptr);
    // Writes as the server itself (no row security), e.g. a reply the server
    // stores in the caller's conversation.
    QVariantMap insertAsService(const QString &table, const QVariantMap &row, QString *error = nullptr);
    // Updates as the server itself, for rows only the server writes.
    QList<QVariantMap> updateAsService(const QString &table, const QString &query, const QVariantMap &values,
                                       QString *error = nullptr);

private:
    Store &m_store;
    QString m_userId;
};

using FunctionHandler = std::function<FunctionReply(const FunctionCall &, FunctionContext &)>;

// An asynchronous handler starts its work and returns at once; the reply comes
// later through the answer, which must be called on the backend's thread (post
// to it from a worker). Only the first answer counts, and none after the
// handler's time limit, when the backend has already answered 504. The
// context is only valid while the handler runs. A reply's delay is ignored.
using FunctionAnswer = std::function<void(const FunctionReply &)>;
using AsyncFunctionHandler = std::function<void(const FunctionCall &, FunctionContext &, FunctionAnswer)>;

// What Google's token endpoint answers for the code of a finished Gmail
// sign-in: the account's address and its tokens.
struct GmailGrant
{
    QString emailAddress;
    QString accessToken;
    QString refreshToken;
    std::chrono::seconds expiresIn{3600};
};

// Trades the code of a Gmail sign-in for the account's grant; std::nullopt when
// Google refuses the code.
using GmailCodeExchange = std::function<std::optional<GmailGrant>(const QString &code)>;

// The local stand-in for the hosted backend: auth, REST, realtime, storage and
// server functions on one port of 127.0.0.1, backed by SQLite in a data folder.
class LocalBackend : public QObject
{
    Q_OBJECT

public:
    explicit LocalBackend(QObject *parent = nullptr);
    ~LocalBackend() override;

    // Opens (or creates) the data folder and listens. Port 0 picks a free port.
    bool start(const QString &dataDir, quint16 port = 0, const QHostAddress &host = QHostAddress::LocalHost,
               QString *error = nullptr);
    // Closes every connection and the database; start() may follow again.
    void stop();
    bool isRunning() const;

    QUrl url() const;
    quint16 port() const;
    QString anonKey() const;
    QString dataDir() const;

    // The time source for tokens, timestamps, expiry and reply delays
    // (default: the system clock). Set it before start(); not owned.
    void setClock(Clock *clock);

    // Time limits and the connection cap (defaults in ConnectionLimits). Set
    // them before start().
    void setConnectionLimits(const ConnectionLimits &limits);

    void setFunctionHandler(const QString &name, FunctionHandler handler); // replaces built-ins too
    void setAsyncFunctionHandler(const QString &name, AsyncFunctionHandler handler, std::chrono::milliseconds limit);
    // How gmail_oauth_callback reaches Google. The local backend has no way
    // there of its own: until one is set, the callback checks the sign-in's
    // state and then answers that Gmail cannot be connected here.
    void setGmailCodeExchange(GmailCodeExchange exchange);
    // The Google account and tokens stored for the user by a finished Gmail
    // sign-in (expiresIn counts from now); std::nullopt when there are none.
    std::optional<GmailGrant> gmailGrant(const QString &userId) const;
    // Authorities and time limits of the own-domain mail functions (they
    // register again, replacing test handlers set before).
    void setMailTransportOptions(const MailTransportOptions &options);
    void removeFunctionHandler(const QString &name);
    QList<FunctionCall> functionCalls() const;
    void clearFunctionCalls();
    // Calls are recorded for tests to inspect. Bodies can carry a mailbox
    // password, so a backend that serves real use turns this off.
    void setRecordsFunctionCalls(bool on);

    // Sets `app_metadata.role` of the user ("admin", "tester"; "none" removes it).
    bool setUserRole(const QString &email, const QString &role, QString *error = nullptr);
    // The id of the user with that e-mail address, empty when there is none.
    QString userId(const QString &email) const;

    // Test hooks: the access-token lifetime (default 3600 s), and the number of
    // token requests seen per grant type ("password", "refresh_token", "pkce").
    void setAccessTokenLifetime(std::chrono::seconds lifetime);
    // Every REST read answers at most `rows` rows (0: no cap), as the hosted
    // backend's max-rows setting cuts its replies; the default is the hosted
    // default, so a read that loses rows past it fails here too. Kept across
    // restarts.
    static constexpr qint64 kDefaultMaxRows = 1000;
    void setMaxRows(qint64 rows);
    // A REST read or write that runs longer stops and answers 57014, as the
    // hosted backend's statement timeout for signed-in sessions (default 8 s).
    // Kept across restarts.
    static constexpr std::chrono::milliseconds kDefaultStatementTimeout{8000};
    void setStatementTimeout(std::chrono::milliseconds timeout);
    // Test hook: how long one REST request may hold the event loop before it
    // runs again off it (default 50 ms; 0 sends every read of more than a few
    // rows off it). Kept across restarts.
    void setEventLoopSlice(std::chrono::milliseconds slice);
    // Test hook: the REST requests that moved off the event loop so far (long
    // inserts, and reads and writes that needed more than a slice of it).
    int longRequestCount() const;
    // Open realtime websockets.
    int webSocketCount() const;
    // Bytes of request bodies being received into memory now.
    qint64 bodyMemoryInUse() const;
    // Accepts that failed for want of a descriptor, each followed by a pause.
    int acceptFailures() const;
    int tokenRequestCount(const QString &grantType) const;
    // The latest code a recovery request with a PKCE challenge would have sent
    // by mail to `email` (no mail leaves the local backend).
    QString pendingAuthCode(const QString &email) const;

    // Writes a row as the server would (no row security); realtime sees it like
    // a REST write. Returns the stored row, or an empty map on failure.
    QVariantMap insertRowAsService(const QString &table, const QVariantMap &row, QString *error = nullptr);

    // For a process whose main work is serving (the backend's executable):
    // keeps freed memory for the next request instead of handing it back to
    // the system after each one. glibc trims the heap top and unmaps large
    // blocks on free, and every such unmap flushes the TLB of every core,
    // which cost more than the rest of a one-row insert.
    static void keepFreedMemory();

    // The public anon key of a data folder, creating its secret when needed.
    static QString anonKeyFor(const QString &dataDir, QString *error = nullptr);
    // Sets a role in a data folder without a running backend (command line).
    static bool setUserRoleIn(const QString &dataDir, const QString &email, const QString &role,
                              QString *error = nullptr);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace vormeld::localbackend
