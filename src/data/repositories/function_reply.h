#pragma once

#include "platform/backend/functions_client.h"
#include "platform/backend/json.h"
#include "platform/error/error.h"

namespace vormeld {

// The body of a server function's 2xx reply as a map: status 200 gives it (a body
// that is no map fails); any other 2xx fails with the body's `error`, else with
// `fallback` (both as AppException).
inline QVariantMap functionReplyMap(const FunctionResponse &reply, const QString &fallback)
{
    const bool isMap = reply.data.typeId() == QMetaType::QVariantMap;
    if (reply.status != 200) {
        const QVariant error = isMap ? reply.data.toMap().value(QStringLiteral("error")) : QVariant();
        if (error.isNull())
            throw AppException(fallback);
        throw AppException(error.typeId() == QMetaType::QString ? error.toString()
                                                                : QString::fromUtf8(json::write(error)));
    }
    if (!isMap)
        throw AppException(QStringLiteral("The reply is not a JSON object"));
    return reply.data.toMap();
}

} // namespace vormeld
