/*
 * Runs a mail server function and reads its reply by type. A caller awaits invoke, lets expectOk
 * reject a bad status and then takes fields through textOf, as composeEmailWithAi does; objectOf
 * and textOf answer empty or absent for a value of the wrong type instead of throwing.
 */
#include "features/mail/mail_calls.h"

#include "platform/error/error.h"

namespace vormeld::mail_detail {

QCoro::Task<FunctionResponse> invoke(BackendClient &client, QString function, JsonObjectBuilder body,
                                     bool refreshFirst)
{
    // Not a coroutine: the client is read now, and the call holds copies only.
    const FunctionsClient &functions = client.functions();
    return refreshFirst ? functions.invokeAfterRefresh(function, body) : functions.invoke(function, body);
}

QVariantMap objectOf(const FunctionResponse &reply)
{
    return reply.data.typeId() == QMetaType::QVariantMap ? reply.data.toMap() : QVariantMap();
}

std::optional<QString> textOf(const QVariantMap &object, const QString &key)
{
    const QVariant value = object.value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

void expectOk(const FunctionResponse &reply, const QString &fallback)
{
    // Stricter than invoke, which returns every 2xx reply: a 204 throws here, with the fallback as
    // its text when the reply carries no error.
    if (reply.status == 200)
        return;
    const std::optional<QString> error = textOf(objectOf(reply), QStringLiteral("error"));
    throw AppException(error && !error->isEmpty() ? *error : fallback);
}

std::optional<QString> emailAddressOf(const Row &row)
{
    return textOf(row, QStringLiteral("email_address"));
}

} // namespace vormeld::mail_detail
