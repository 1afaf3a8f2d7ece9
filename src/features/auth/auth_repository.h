#pragma once

#include "platform/backend/auth_types.h"

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

namespace vormeld {

class BackendClient;

// The backend's e-mail and password accounts, over the application's one client.
class AuthRepository
{
public:
    explicit AuthRepository(BackendClient &client) : m_client(client) {}

    // The password sign-in; the response carries the new session and its user.
    QCoro::Task<AuthResponse> signIn(QString email, QString password) const;
    // Creates the account. `data` becomes the user's metadata on the server, so
    // it is kept even when the project confirms addresses by e-mail first and the
    // response has a user but no session.
    QCoro::Task<AuthResponse> signUp(QString email, QString password, QVariantMap data = {}) const;

private:
    BackendClient &m_client;
};

} // namespace vormeld
