/*
 * Passes the credentials on to the client's auth calls; sign-in returns a bare session, so it is
 * wrapped with its user to give both methods the same response type.
 */
#include "features/auth/auth_repository.h"

#include "platform/backend/backend_client.h"

namespace vormeld {

QCoro::Task<AuthResponse> AuthRepository::signIn(QString email, QString password) const
{
    const Session session = co_await m_client.auth().signInWithPassword(std::move(email), std::move(password));
    co_return AuthResponse{session, session.user};
}

QCoro::Task<AuthResponse> AuthRepository::signUp(QString email, QString password, QVariantMap data) const
{
    co_return co_await m_client.auth().signUp(std::move(email), std::move(password), std::move(data));
}

} // namespace vormeld
