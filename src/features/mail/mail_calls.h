#pragma once

// What every mail state holder does with the mail server functions: the call
// itself (after a session refresh, as the mail calls ask for) and the reading of
// the replies. Internal to the mail feature.

#include "platform/backend/backend_client.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace vormeld::mail_detail {

// Calls `function` with `body`, refreshing the session first unless
// `refreshFirst` is false. A status outside 2xx throws the client's error; every
// 2xx reply is returned. Bodies are never logged (one carries a password).
QCoro::Task<FunctionResponse> invoke(BackendClient &client, QString function, JsonObjectBuilder body,
                                     bool refreshFirst = true);

// The reply as a JSON object; empty when it is none.
QVariantMap objectOf(const FunctionResponse &reply);
// A text field of a reply or row: present only when it is a string.
std::optional<QString> textOf(const QVariantMap &object, const QString &key);
// Throws AppException with the reply's `error` text, or `fallback` when it has
// none, unless the status is 200.
void expectOk(const FunctionResponse &reply, const QString &fallback);

// The `email_address` of a connection row (absent when null).
std::optional<QString> emailAddressOf(const Row &row);

template<typename T>
QCoro::Task<T> ready(T value)
{
    co_return value;
}

} // namespace vormeld::mail_detail
