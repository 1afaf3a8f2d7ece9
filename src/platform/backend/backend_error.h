#pragma once

#include "platform/error/error.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QString>
#include <QVariant>

namespace vormeld {

// Every failure of the backend client. `text()` is the server's own message
// ("Invalid login credentials", "Cannot coerce the result to a single JSON
// object"), never anything taken from the request.
class BackendError : public Error
{
public:
    enum class Kind { Auth, Rest, Function, Storage, Realtime, Network };

    Kind kind() const { return m_kind; }
    // The HTTP status of the reply; 0 when no reply arrived.
    int status() const { return m_status; }
    // The server's error code ("invalid_credentials", "PGRST116", "23505", ...).
    QString code() const { return m_code; }
    QString message() const { return m_message; }
    QString text() const override { return m_message; }

protected:
    BackendError(Kind kind, int status, QString code, QString message);

private:
    Kind m_kind;
    int m_status;
    QString m_code;
    QString m_message;
};

class AuthError : public BackendError
{
public:
    AuthError(int status, QString code, QString message);
    // Network failures and server faults: the session is kept and the call retried.
    bool isRetryable() const { return status() == 0 || status() >= 500; }
    // No session to act on ("Auth session missing!").
    static AuthError sessionMissing();
};

class RestError : public BackendError
{
public:
    RestError(int status, QString code, QString message, QString details = {}, QString hint = {});
    QString details() const { return m_details; }
    QString hint() const { return m_hint; }
    // The cardinality error of single()/maybeSingle(), code PGRST116.
    static RestError notSingle(qsizetype rowCount);

private:
    QString m_details;
    QString m_hint;
};

// A server-function reply outside 2xx (or a relay failure).
class FunctionError : public BackendError
{
public:
    FunctionError(int status, QVariant body, QByteArray rawBody, QString reasonPhrase, QString message);
    // The reply body: parsed JSON (a QVariantMap or QVariantList) when it parses, else text.
    QVariant body() const { return m_body; }
    QByteArray rawBody() const { return m_rawBody; }
    QString reasonPhrase() const { return m_reasonPhrase; }

private:
    QVariant m_body;
    QByteArray m_rawBody;
    QString m_reasonPhrase;
};

class StorageError : public BackendError
{
public:
    // Storage answers 400 for most failures; the real status is `statusCode` in the body.
    StorageError(int status, QString statusCode, QString code, QString message);
    QString statusCode() const { return m_statusCode; }

private:
    QString m_statusCode;
};

// A channel join refused by the realtime server, or a join that timed out.
class RealtimeError : public BackendError
{
public:
    explicit RealtimeError(QString message);
};

// No HTTP reply at all: refused connection, time-out, unknown host, TLS failure.
class NetworkError : public BackendError
{
public:
    explicit NetworkError(QNetworkReply::NetworkError error);
    QNetworkReply::NetworkError networkError() const { return m_error; }
    // The client was destroyed while the call was waiting.
    static NetworkError clientClosed();

private:
    NetworkError(QNetworkReply::NetworkError error, QString message);
    QNetworkReply::NetworkError m_error;
};

namespace backendtext {

// The one place where the client's own texts live; everything else is the server's.
inline constexpr auto sessionMissing = "Auth session missing!";
inline constexpr auto clientClosed = "The backend client was closed";
inline constexpr auto functionNon2xx = "Edge Function returned a non-2xx status code";
inline constexpr auto functionRelay = "Relay Error invoking the Edge Function";
inline constexpr auto notSingleMessage = "Cannot coerce the result to a single JSON object";
inline constexpr auto verifierMissing = "PKCE code verifier not found in storage";
inline constexpr auto joinTimedOut = "Timed out joining the realtime channel";
inline constexpr auto unexpectedReply = "Unexpected reply from the server";

QString network(QNetworkReply::NetworkError error);

// The message of an error reply: the first string among `msg`, `message`,
// `error_description` and `error` of a JSON body, else the reason phrase. A body
// that is not JSON (a proxy's HTML page, a stack trace) never becomes the text:
// it is named by the status, the reason phrase and its size ("502 Bad Gateway
// (1530 bytes)"), as it may be long and may quote the request.
QString serverMessage(const QByteArray &body, int status, const QString &reasonPhrase);

} // namespace backendtext

} // namespace vormeld
