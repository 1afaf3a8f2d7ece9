#pragma once

#include "platform/async/clock.h"
#include "platform/async/stream.h"
#include "platform/backend/auth_types.h"
#include "platform/backend/client_context.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>

#include <exception>
#include <memory>

namespace vormeld {

namespace detail {

// The one refresh in flight; every caller waits on the same one, because a
// refresh token is accepted only once.
class RefreshFlight : public QObject
{
    Q_OBJECT
public:
    bool done = false;
    std::optional<Session> session;
    std::exception_ptr error;

Q_SIGNALS:
    void finished();
};

} // namespace detail

// E-mail and password accounts of the backend, and the one session of the
// application: persisted in the secret store after every change, restored by
// initialize(), refreshed ahead of its expiry by the injected clock.
class AuthClient : public QObject
{
    Q_OBJECT
public:
    AuthClient(detail::ClientContext context, QObject *parent = nullptr);
    ~AuthClient() override;

    // Restores the session stored by an earlier run. A restored session that has
    // expired or is about to is refreshed first: a refused refresh drops it, a
    // network failure keeps it and retries later. Any other restored session is
    // shown to the auth server once; when it refuses the token (signed by
    // another project, or revoked), the session is refreshed, and dropped when
    // that is refused too. Ends with InitialSession.
    QCoro::Task<> initialize();

    QCoro::Task<AuthResponse> signUp(QString email, QString password, QVariantMap data = {}, QUrl redirectTo = {});
    QCoro::Task<Session> signInWithPassword(QString email, QString password);
    // Joins the refresh in flight or starts one. Throws AuthError
    // "Auth session missing!" without a session, and the client-closed
    // NetworkError when this client was destroyed during the wait.
    QCoro::Task<Session> refreshSession();
    QCoro::Task<User> getUser();
    // Changes the password (or e-mail, metadata); emits UserUpdated.
    QCoro::Task<User> updateUser(UserAttributes attributes);
    // Sends the recovery e-mail (PKCE: the verifier is kept for the exchange).
    QCoro::Task<> resetPasswordForEmail(QString email, QUrl redirectTo = {});
    // Completes a link of the PKCE flow with the `code` it carried.
    QCoro::Task<Session> exchangeCodeForSession(QString authCode);
    // Clears the local session and reports SignedOut first, then tells the
    // server; a failing server call changes nothing locally.
    QCoro::Task<> signOut(SignOutScope scope = SignOutScope::Local);

    const std::optional<Session> &currentSession() const { return m_session; }
    AuthState currentState() const { return {m_lastEvent, m_session}; }

    // Every auth change; each new subscriber first receives the current state.
    Stream<AuthState> onAuthStateChange();

    // The token for REST, storage, functions: the access token (refreshed first
    // when it has already expired) or the anon key when signed out.
    QCoro::Task<QString> bearerToken();

Q_SIGNALS:
    void authStateChanged(const vormeld::AuthState &state);

private:
    enum class Init { NotStarted, Running, Done };

    QCoro::Task<> checkRestoredSession();
    void setSession(std::optional<Session> session, AuthChangeEvent event);
    QCoro::Task<> persist();
    std::shared_ptr<detail::RefreshFlight> startRefresh();
    QCoro::Task<> runRefresh(std::shared_ptr<detail::RefreshFlight> flight, QString refreshToken);
    QCoro::Task<> autoRefresh();
    void scheduleRefresh();
    void scheduleRetry();
    QCoro::Task<QString> newCodeChallenge(QString suffix);

    detail::ClientContext m_context;
    std::optional<Session> m_session;
    AuthChangeEvent m_lastEvent = AuthChangeEvent::InitialSession;
    Init m_init = Init::NotStarted;
    std::shared_ptr<detail::RefreshFlight> m_flight;
    std::unique_ptr<ClockTimer> m_refreshTimer;
    int m_retries = 0;
};

} // namespace vormeld
