/*
 * Builds the client's typed errors and chooses the text each one carries. The constructors pass
 * kind, status, code and message up to BackendError and keep only their extra fields, while named
 * factories fill in fixed cases. When a reply arrived, serverMessage() reduces its body to a short
 * message; when none did, network() maps Qt's error code to a fixed text.
 */
#include "platform/backend/backend_error.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace vormeld {

BackendError::BackendError(Kind kind, int status, QString code, QString message)
    : m_kind(kind), m_status(status), m_code(std::move(code)), m_message(std::move(message))
{
}

AuthError::AuthError(int status, QString code, QString message)
    : BackendError(Kind::Auth, status, std::move(code), std::move(message))
{
}

AuthError AuthError::sessionMissing()
{
    return AuthError(0, QStringLiteral("session_missing"), QString::fromLatin1(backendtext::sessionMissing));
}

RestError::RestError(int status, QString code, QString message, QString details, QString hint)
    : BackendError(Kind::Rest, status, std::move(code), std::move(message)),
      m_details(std::move(details)),
      m_hint(std::move(hint))
{
}

RestError RestError::notSingle(qsizetype rowCount)
{
    // Made here from a row count, not read from a reply, so the status and code are set by hand. A
    // count of 0 gives the details "The result contains 0 rows".
    return RestError(406, QStringLiteral("PGRST116"), QString::fromLatin1(backendtext::notSingleMessage),
                     QStringLiteral("The result contains %1 rows").arg(rowCount));
}

// The code is left empty, so callers have the status and the body to tell failures apart.
FunctionError::FunctionError(int status, QVariant body, QByteArray rawBody, QString reasonPhrase, QString message)
    : BackendError(Kind::Function, status, {}, std::move(message)),
      m_body(std::move(body)),
      m_rawBody(std::move(rawBody)),
      m_reasonPhrase(std::move(reasonPhrase))
{
}

StorageError::StorageError(int status, QString statusCode, QString code, QString message)
    : BackendError(Kind::Storage, status, std::move(code), std::move(message)), m_statusCode(std::move(statusCode))
{
}

RealtimeError::RealtimeError(QString message) : BackendError(Kind::Realtime, 0, {}, std::move(message)) {}

NetworkError::NetworkError(QNetworkReply::NetworkError error) : NetworkError(error, backendtext::network(error)) {}

NetworkError::NetworkError(QNetworkReply::NetworkError error, QString message)
    : BackendError(Kind::Network, 0, {}, std::move(message)), m_error(error)
{
}

NetworkError NetworkError::clientClosed()
{
    // Uses the overload that takes a text, since network() would describe this same error code as
    // a time-out.
    return NetworkError(QNetworkReply::OperationCanceledError, QString::fromLatin1(backendtext::clientClosed));
}

namespace backendtext {

// Fixed texts rather than QNetworkReply::errorString(), which can quote the
// request's address and with it filter values.
QString network(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("Connection refused");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("The server closed the connection");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("Host not found");
    case QNetworkReply::TimeoutError:
    // Qt aborts a request that passes its transfer timeout and reports it with this code, so it
    // shares the time-out text.
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("The request timed out");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("The secure connection failed");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return QStringLiteral("The network is not available");
    default:
        return QStringLiteral("Network error");
    }
}

QString serverMessage(const QByteArray &body, int status, const QString &reasonPhrase)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    // A JSON object with no usable text goes on to the reason phrase at the end; a JSON array or
    // unparsable text is described by its size instead.
    if (parseError.error == QJsonParseError::NoError && doc.isObject()) {
        const QJsonObject object = doc.object();
        // The order decides when several are present, and empty or non-string values are passed
        // over: {"msg": "", "error": "denied"} gives "denied".
        for (const auto key : {"msg", "message", "error_description", "error"}) {
            const QJsonValue value = object.value(QLatin1String(key));
            if (value.isString() && !value.toString().isEmpty())
                return value.toString();
        }
    } else if (!body.trimmed().isEmpty()) {
        // Counts the body untrimmed. With status 502, no reason phrase and 1530 bytes the result
        // is "502 (1530 bytes)".
        const QString size = QStringLiteral("(%1 bytes)").arg(body.size());
        const QString head = reasonPhrase.isEmpty() ? QString::number(status)
                                                    : QString::number(status) + QLatin1Char(' ') + reasonPhrase;
        return head + QLatin1Char(' ') + size;
    }
    // HTTP/2 replies carry no reason phrase, so an empty body there ends in the fixed text.
    return reasonPhrase.isEmpty() ? QString::fromLatin1(unexpectedReply) : reasonPhrase;
}

} // namespace backendtext

} // namespace vormeld
