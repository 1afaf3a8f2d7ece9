#pragma once

#include "platform/backend/backend_client.h"
#include "platform/error/error.h"

#include <optional>

namespace vormeld {

// The user of the client's current session, read at the moment of the call;
// std::nullopt when signed out (no session, or a session without a user id).
inline std::optional<QString> signedInUserId(BackendClient &client)
{
    const auto &session = client.auth().currentSession();
    if (!session || session->user.id.isEmpty())
        return std::nullopt;
    return session->user.id;
}

// The same for an operation that cannot run signed out: throws AppException
// "Not signed in" instead of giving std::nullopt.
inline QString requireSignedInUserId(BackendClient &client)
{
    const auto userId = signedInUserId(client);
    if (!userId)
        throw AppException(QStringLiteral("Not signed in"));
    return *userId;
}

} // namespace vormeld
