/*
 * Trades passwords, refresh tokens and PKCE codes for sessions over HTTP, holds the current one in
 * memory and mirrors it in the secret store. Sign-in, refresh, update and sign-out pass through
 * setSession(), which swaps the value, plans the next refresh and emits the state; persist() then
 * stores whatever is current. Refreshes wanted by start-up, timers and callers meet in one shared
 * flight, which runRefresh() completes. The client can be destroyed while a coroutine waits, so
 * the context is copied beforehand and a QPointer is tested before members are used again.
 */
#include "platform/backend/auth_client.h"

#include "platform/async/fire_and_forget.h"
#include "platform/backend/backend_error.h"
#include "platform/backend/json.h"
#include "platform/backend/query_encoding.h"
#include "platform/secrets/secret_store.h"

#include <QCoroSignal>
#include <QCryptographicHash>
#include <QDebug>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <array>

using namespace std::chrono_literals;

namespace vormeld {

namespace {

// Sent with each request; authErrorFrom() looks for the same header in a reply to learn which
// error shape it carries.
constexpr auto apiVersion = "2024-01-01";
// Refresh this long before expiry, or half the lifetime for short-lived tokens,
// so a 30-second token is not refreshed in a loop.
constexpr qint64 refreshMarginMs = 60000;
// Waits between failed refreshes, indexed by m_retries; the last one repeats once the list is used
// up.
constexpr std::array retryDelays{1s, 2s, 5s, 10s, 30s};
// Marks a stored verifier as belonging to a password reset. Base64url text has no slash, so a
// random verifier cannot end with this by chance.
const auto recoverySuffix = QStringLiteral("/passwordRecovery");

using Query = QList<std::pair<QString, QString>>;

AuthError authErrorFrom(const detail::HttpResponse &response)
{
    const QVariantMap object = json::parse(response.body).toMap();
    // The `code` field carries the error code only in the versioned error shape;
    // older servers send the HTTP status there and the code in `error_code`.
    QString code;
    const QVariant newCode = object.value(QStringLiteral("code"));
    // The type test matters as much as the header: with `code` 400 as a number and `error_code`
    // "x", the result is "x". `error` is read only when neither of the two applies.
    if (!response.header("X-Supabase-Api-Version").isEmpty() && newCode.typeId() == QMetaType::QString)
        code = newCode.toString();
    else if (object.contains(QStringLiteral("error_code")))
        code = object.value(QStringLiteral("error_code")).toString();
    else
        code = object.value(QStringLiteral("error")).toString();
    return AuthError(response.status, code, backendtext::serverMessage(response.body, response.status, response.reasonPhrase));
}

// One request of the auth server. Built apart from the co_await that sends it:
// GCC 12 cannot keep string-literal temporaries across a suspension.
detail::HttpRequest authRequest(const detail::ClientContext &context, const QByteArray &method, const QString &path,
                                const Query &query, const QByteArray &body, const QString &bearer = {})
{
    detail::HttpRequest request;
    request.method = method;
    request.url = context.endpoint(QStringLiteral("auth/v1/") + path, query::encode(query));
    request.headers = context.apiHeaders(bearer);
    request.headers.emplaceBack("X-Supabase-Api-Version", apiVersion);
    // Any method but GET gets the type, even with an empty body as in signOut().
    if (method != "GET")
        request.headers.emplaceBack("Content-Type", "application/json;charset=UTF-8");
    request.body = body;
    request.timeout = context.config.requestTimeout;
    return request;
}

// Sends it; a reply outside 2xx throws AuthError.
QCoro::Task<QVariantMap> authCall(detail::ClientContext context, detail::HttpRequest request)
{
    const detail::HttpResponse response = co_await detail::send(context.network, std::move(request));
    if (!response.isSuccess())
        throw authErrorFrom(response);
    // A reply that is not a JSON object becomes an empty map, which is fine for calls that ignore
    // it. Those that need fields check them through sessionFrom() or userFrom().
    co_return json::parse(response.body).toMap();
}

// An empty URL adds no parameter at all, rather than an empty `redirect_to`.
Query redirectQuery(const QUrl &redirectTo)
{
    if (redirectTo.isEmpty())
        return {};
    return {{QStringLiteral("redirect_to"), redirectTo.toString(QUrl::FullyEncoded)}};
}

// PKCE wants the URL alphabet without padding: 32 bytes become 43 characters, 64 bytes become 86.
QString base64Url(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// 64 random bytes give 86 characters, inside the 43 to 128 that PKCE allows for a verifier. They
// come from the system generator because the verifier must not be predictable.
QString newCodeVerifier()
{
    QByteArray random(64, Qt::Uninitialized);
    QRandomGenerator::system()->generate(random.begin(), random.end());
    return base64Url(random);
}

// The margin is the smaller of one minute and half the lifetime, so the two meet at 120 seconds. A
// 3600-second token is refreshed 60 s early, a 30-second one 15 s early: with expiresAt 1000 that
// is 985000 ms. Without a known lifetime the full minute applies.
qint64 refreshAtMs(const Session &session)
{
    const qint64 margin = session.expiresIn > 0 ? std::min(refreshMarginMs, session.expiresIn * 1000 / 2)
                                                : refreshMarginMs;
    return session.expiresAt * 1000 - margin;
}

// The status is 200 because the request itself succeeded and only its content is unusable.
User userFrom(const QVariantMap &object)
{
    const auto user = User::fromJson(object);
    if (!user)
        throw AuthError(200, QStringLiteral("invalid_user"), QString::fromLatin1(backendtext::unexpectedReply));
    return *user;
}

// All flows share this one key, so a newer challenge replaces the verifier of an earlier one, and
// only the latest e-mailed link can still be exchanged.
QString codeVerifierKey(const BackendConfig &config)
{
    return config.sessionKey + QStringLiteral("-code-verifier");
}

// A failed removal is only logged, since the callers have already obtained their session by then.
QCoro::Task<> forgetCodeVerifier(detail::ClientContext context)
{
    try {
        co_await context.secrets->remove(codeVerifierKey(context.config));
    } catch (const std::exception &error) {
        qWarning().noquote() << "Could not remove the PKCE verifier:" << errorText(error);
    }
}

// The clock supplies the moment from which the reply's relative lifetime is counted.
Session sessionFrom(const QVariantMap &object, const Clock &clock)
{
    auto session = Session::fromResponse(object, clock.nowMs());
    if (!session)
        throw AuthError(200, QStringLiteral("invalid_session"), QString::fromLatin1(backendtext::unexpectedReply));
    return *session;
}

} // namespace

AuthClient::AuthClient(detail::ClientContext context, QObject *parent)
    : QObject(parent), m_context(std::move(context))
{
}

AuthClient::~AuthClient() = default;

QCoro::Task<> AuthClient::initialize()
{
    QPointer self = this;
    // While this is Running, setSession() neither emits nor plans a refresh, so subscribers do not
    // see the intermediate states of the restore.
    m_init = Init::Running;
    std::optional<QString> stored;
    try {
        stored = co_await m_context.secrets->read(m_context.config.sessionKey);
    } catch (const std::exception &error) {
        qWarning().noquote() << "Could not read the stored session:" << errorText(error);
    }
    if (!self)
        co_return;
    // A failed read and unusable stored text both leave no session, and the start goes on as
    // signed out.
    if (stored)
        m_session = Session::fromStored(stored->toUtf8());

    // This is the same threshold the timer uses, so a token already inside its margin is refreshed
    // now instead of being checked first.
    if (m_session && m_context.clock->nowMs() >= refreshAtMs(*m_session)) {
        try {
            co_await refreshSession();
        } catch (const BackendError &) {
            // Refused: the session is gone. Network: it is kept and retried.
        }
        if (!self)
            co_return;
    } else if (m_session) {
        co_await checkRestoredSession();
        if (!self)
            co_return;
    }
    // Must come before setSession(), which would otherwise return before announcing anything.
    m_init = Init::Done;
    // InitialSession is the one event for which setSession() leaves the timer alone, so a retry
    // planned during the restore survives.
    setSession(m_session, AuthChangeEvent::InitialSession);
    if (!m_refreshTimer) // a failed refresh above has already planned its retry
        scheduleRefresh();
}

// Needs a session on entry, as its token is read at once; initialize() calls it only with one. It
// returns normally in every handled case, and the outcome is whatever m_session holds afterwards.
QCoro::Task<> AuthClient::checkRestoredSession()
{
    QPointer self = this;
    const auto context = m_context;
    const auto request = authRequest(context, "GET", QStringLiteral("user"), {}, {}, m_session->accessToken);
    try {
        co_await authCall(context, request);
        co_return; // accepted
    } catch (const AuthError &error) {
        // 401 and 403 say the token is not accepted; other answers (rate limits,
        // server faults) say nothing about it.
        if (error.status() != 401 && error.status() != 403)
            co_return;
    } catch (const BackendError &) {
        co_return; // no answer: kept, as an offline start needs it
    }
    // The session may have been dropped during the request, and refreshSession() would then have
    // nothing to refresh.
    if (!self || !m_session)
        co_return;
    try {
        co_await refreshSession();
    } catch (const BackendError &) {
        // Refused: runRefresh has dropped the session. Network: kept for a retry.
    }
}

QCoro::Task<AuthResponse> AuthClient::signUp(QString email, QString password, QVariantMap data, QUrl redirectTo)
{
    QPointer self = this;
    const auto context = m_context;
    // The verifier is written before the request goes out, because the link in the resulting
    // e-mail can be completed only with it.
    const QString challenge = co_await newCodeChallenge({});
    const QByteArray body = JsonObjectBuilder{{QStringLiteral("email"), email},
                                              {QStringLiteral("password"), password},
                                              {QStringLiteral("data"), data},
                                              {QStringLiteral("code_challenge"), challenge},
                                              {QStringLiteral("code_challenge_method"), QStringLiteral("s256")}}
                                .toJson();
    const auto request = authRequest(context, "POST", QStringLiteral("signup"), redirectQuery(redirectTo), body);
    const QVariantMap reply = co_await authCall(context, request);
    if (!self)
        throw NetworkError::clientClosed();

    AuthResponse response;
    // An empty result is not an error here: the server may create the account and hold the session
    // back until the address is confirmed.
    response.session = Session::fromResponse(reply, context.clock->nowMs());
    if (response.session) {
        response.user = response.session->user;
        setSession(response.session, AuthChangeEvent::SignedIn);
        co_await persist();
        // The session came at once; no link will need the verifier.
        co_await forgetCodeVerifier(context);
    } else {
        // Without a session the user is either nested under `user` or is the reply itself. If
        // neither has an id, the response carries no user.
        response.user = User::fromJson(reply.contains(QStringLiteral("user")) ? reply.value(QStringLiteral("user")).toMap()
                                                                               : reply);
    }
    co_return response;
}

QCoro::Task<Session> AuthClient::signInWithPassword(QString email, QString password)
{
    QPointer self = this;
    const auto context = m_context;
    const QByteArray body =
        JsonObjectBuilder{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}}.toJson();
    const auto request = authRequest(context, "POST", QStringLiteral("token"),
                                     {{QStringLiteral("grant_type"), QStringLiteral("password")}}, body);
    const QVariantMap reply = co_await authCall(context, request);
    const Session session = sessionFrom(reply, *context.clock);
    if (!self)
        throw NetworkError::clientClosed();
    // Memory first, then the store: persist() takes no argument and writes what m_session holds
    // when it is called.
    setSession(session, AuthChangeEvent::SignedIn);
    co_await persist();
    co_return session;
}

QCoro::Task<Session> AuthClient::refreshSession()
{
    QPointer self = this;
    // A flight can be joined even when the session is already gone; its own outcome then tells the
    // caller.
    if (!m_session && !m_flight)
        throw AuthError::sessionMissing();
    const std::shared_ptr<detail::RefreshFlight> flight = m_flight ? m_flight : startRefresh();
    // finished() is emitted once, so a flight that is already done must not be waited for. The
    // local shared_ptr keeps the flight alive after m_flight is cleared.
    if (!flight->done)
        co_await qCoro(flight.get(), &detail::RefreshFlight::finished);
    // The wait resumes through the event loop: the client may have gone meanwhile,
    // and a caller that goes on would reach it.
    if (!self)
        throw NetworkError::clientClosed();
    if (flight->error)
        std::rethrow_exception(flight->error);
    // A copy: QCoro moves from a returned lvalue, and every waiter reads this one.
    co_return Session(*flight->session);
}

// Needs a session, which refreshSession() has checked. The refresh token is passed by value, so
// runRefresh() can later compare it with the one then current.
std::shared_ptr<detail::RefreshFlight> AuthClient::startRefresh()
{
    m_flight = std::make_shared<detail::RefreshFlight>();
    // This refresh replaces the planned one. The next is planned by setSession() on success or by
    // scheduleRetry() after a temporary failure.
    m_refreshTimer.reset();
    fireAndForget(runRefresh(m_flight, m_session->refreshToken), QStringLiteral("session refresh"));
    return m_flight;
}

// Completes the flight on every path: it ends with either a session or an error, and the waiters
// are woken even when the client has gone. That is why exceptions are kept in the flight and not
// thrown from here.
QCoro::Task<> AuthClient::runRefresh(std::shared_ptr<detail::RefreshFlight> flight, QString refreshToken)
{
    QPointer self = this;
    const auto context = m_context;
    // Whether the session this refresh started from is still the current one:
    // a sign-out or a new sign-in meanwhile wins over the late result.
    const auto stillCurrent = [&] { return self && m_session && m_session->refreshToken == refreshToken; };
    const auto request = authRequest(context, "POST", QStringLiteral("token"),
                                     {{QStringLiteral("grant_type"), QStringLiteral("refresh_token")}},
                                     JsonObjectBuilder{{QStringLiteral("refresh_token"), refreshToken}}.toJson());
    try {
        const QVariantMap reply = co_await authCall(context, request);
        const Session session = sessionFrom(reply, *context.clock);
        if (stillCurrent()) {
            m_retries = 0;
            setSession(session, AuthChangeEvent::TokenRefreshed);
            // Stored before anyone proceeds: the old refresh token is dead now.
            co_await persist();
        }
        // After a sign-out meanwhile this lands in the AuthError handler below. With no session
        // stillCurrent() is false there, so the error only reaches the waiters.
        if (!self || !m_session)
            throw AuthError::sessionMissing();
        // Taken from m_session and not from the reply: if a new sign-in won, the waiters receive
        // that newer session.
        flight->session = m_session;
    } catch (const AuthError &error) {
        if (stillCurrent()) {
            if (error.isRetryable()) {
                scheduleRetry();
            } else {
                setSession(std::nullopt, AuthChangeEvent::SignedOut);
                // Started without waiting because C++ forbids co_await inside a handler. With
                // m_session empty, persist() removes the stored entry.
                fireAndForget(persist(), QStringLiteral("session removal"));
            }
        }
        flight->error = std::current_exception();
    } catch (const NetworkError &) {
        if (stillCurrent())
            scheduleRetry();
        flight->error = std::current_exception();
    } catch (...) {
        // Other failures keep the session and plan no retry; the waiters still get the exception.
        flight->error = std::current_exception();
    }
    // The outcome is in place before `done`, and the slot is cleared before the signal, so a
    // caller that asks again afterwards starts a new refresh instead of joining this finished one.
    flight->done = true;
    if (self && m_flight == flight)
        m_flight.reset();
    Q_EMIT flight->finished();
}

// Entry point of the timers. No caller could receive the exception, so it is logged; runRefresh()
// has already planned a retry where one is due.
QCoro::Task<> AuthClient::autoRefresh()
{
    try {
        co_await refreshSession();
    } catch (const std::exception &error) {
        qWarning().noquote() << "Session refresh failed:" << errorText(error);
    }
}

// Dropping the old timer comes first, so a signed-out client is left without one. During the
// restore nothing is planned, as initialize() does it at the end.
void AuthClient::scheduleRefresh()
{
    m_refreshTimer.reset();
    if (!m_session || m_init == Init::Running)
        return;
    m_refreshTimer = m_context.clock->callAt(QDateTime::fromMSecsSinceEpoch(refreshAtMs(*m_session), Qt::UTC),
                                             [this] { fireAndForget(autoRefresh(), QStringLiteral("auto refresh")); });
}

// Waits 1, 2, 5, 10 and 30 seconds, then 30 each time: with m_retries at 7 the index is min(7, 4)
// = 4. Only a successful refresh resets the count. Unlike scheduleRefresh() it also works during
// the restore.
void AuthClient::scheduleRetry()
{
    const auto delay = retryDelays[std::min<size_t>(m_retries++, retryDelays.size() - 1)];
    m_refreshTimer = m_context.clock->callAfter(delay, [this] {
        fireAndForget(autoRefresh(), QStringLiteral("auto refresh"));
    });
}

QCoro::Task<User> AuthClient::getUser()
{
    QPointer self = this;
    const QString token = co_await bearerToken();
    if (!self)
        throw NetworkError::clientClosed();
    // Tested after the wait, because bearerToken() falls back to the anon key when signed out and
    // a refused refresh inside it may have dropped the session.
    if (!m_session)
        throw AuthError::sessionMissing();
    const auto request = authRequest(m_context, "GET", QStringLiteral("user"), {}, {}, token);
    co_return userFrom(co_await authCall(m_context, request));
}

QCoro::Task<User> AuthClient::updateUser(UserAttributes attributes)
{
    QPointer self = this;
    const auto context = m_context;
    const QString token = co_await bearerToken();
    if (!self)
        throw NetworkError::clientClosed();
    if (!m_session)
        throw AuthError::sessionMissing();

    JsonObjectBuilder body;
    // Only a change of address needs a challenge, since it is confirmed by an e-mailed link.
    // Attributes that are not set stay out of the body entirely.
    if (attributes.email) {
        body.set(QStringLiteral("email"), *attributes.email);
        const QString challenge = co_await newCodeChallenge({});
        body.set(QStringLiteral("code_challenge"), challenge);
        body.set(QStringLiteral("code_challenge_method"), QStringLiteral("s256"));
    }
    if (attributes.password)
        body.set(QStringLiteral("password"), *attributes.password);
    if (attributes.currentPassword)
        body.set(QStringLiteral("current_password"), *attributes.currentPassword);
    if (attributes.data)
        body.set(QStringLiteral("data"), *attributes.data);
    const auto request = authRequest(context, "PUT", QStringLiteral("user"), {}, body.toJson(), token);
    const User user = userFrom(co_await authCall(context, request));
    if (!self)
        throw NetworkError::clientClosed();
    // Another account may have signed in during the request; its session must not receive this
    // user. The copy starts from the current session, so tokens refreshed meanwhile are kept.
    if (m_session && m_session->user.id == user.id) {
        Session session = *m_session;
        session.user = user;
        setSession(session, AuthChangeEvent::UserUpdated);
        co_await persist();
    }
    co_return user;
}

QCoro::Task<> AuthClient::resetPasswordForEmail(QString email, QUrl redirectTo)
{
    const auto context = m_context;
    // The suffix goes into the stored verifier only; the challenge sent to the server is computed
    // without it.
    const QString challenge = co_await newCodeChallenge(recoverySuffix);
    const QByteArray body = JsonObjectBuilder{{QStringLiteral("email"), email},
                                              {QStringLiteral("code_challenge"), challenge},
                                              {QStringLiteral("code_challenge_method"), QStringLiteral("s256")}}
                                .toJson();
    const auto request = authRequest(context, "POST", QStringLiteral("recover"), redirectQuery(redirectTo), body);
    co_await authCall(context, request);
}

QCoro::Task<Session> AuthClient::exchangeCodeForSession(QString authCode)
{
    QPointer self = this;
    const auto context = m_context;
    const QString key = codeVerifierKey(context.config);
    QString verifier = (co_await context.secrets->read(key)).value_or(QString());
    // Covers both a missing and an empty entry. Status 0 says that no request was made. A failure
    // of the read itself goes to the caller.
    if (verifier.isEmpty())
        throw AuthError(0, QStringLiteral("pkce_verifier_missing"), QString::fromLatin1(backendtext::verifierMissing));
    // "abc/passwordRecovery" becomes "abc" and the event PasswordRecovery. The suffix has to go
    // before sending, because the server compares the hash of the bare verifier with the
    // challenge.
    const bool recovery = verifier.endsWith(recoverySuffix);
    if (recovery)
        verifier.chop(recoverySuffix.size());

    const QByteArray body =
        JsonObjectBuilder{{QStringLiteral("auth_code"), authCode}, {QStringLiteral("code_verifier"), verifier}}.toJson();
    const auto request =
        authRequest(context, "POST", QStringLiteral("token"), {{QStringLiteral("grant_type"), QStringLiteral("pkce")}}, body);
    const QVariantMap reply = co_await authCall(context, request);
    const Session session = sessionFrom(reply, *context.clock);
    // Reached only after a successful exchange, so a network failure leaves the verifier in place
    // for another attempt.
    co_await forgetCodeVerifier(context);
    if (!self)
        throw NetworkError::clientClosed();
    setSession(session, recovery ? AuthChangeEvent::PasswordRecovery : AuthChangeEvent::SignedIn);
    co_await persist();
    co_return session;
}

QCoro::Task<> AuthClient::signOut(SignOutScope scope)
{
    const auto context = m_context;
    // Copied before the session is cleared, as the server call below still has to identify it.
    const QString token = m_session ? m_session->accessToken : QString();
    // Others ends the sessions elsewhere and keeps this one, so nothing changes locally.
    if (scope != SignOutScope::Others) {
        setSession(std::nullopt, AuthChangeEvent::SignedOut);
        co_await persist();
    }
    if (token.isEmpty())
        co_return;
    // Indexed by the value of SignOutScope, so the order here must follow that enum.
    static const char *const names[] = {"local", "global", "others"};
    const auto request = authRequest(context, "POST", QStringLiteral("logout"),
                                     {{QStringLiteral("scope"), QString::fromLatin1(names[int(scope)])}}, {}, token);
    try {
        co_await authCall(context, request);
    } catch (const BackendError &) {
        // The local sign-out stands whatever the server says.
    }
}

// Listening after the client is gone gives an inactive Subscription. The error callback is
// ignored, because this stream reports no errors.
Stream<AuthState> AuthClient::onAuthStateChange()
{
    QPointer<AuthClient> self = this;
    return Stream<AuthState>([self](Stream<AuthState>::DataFn onData, Stream<AuthState>::ErrorFn) {
        if (!self)
            return Subscription();
        // `primed`: this subscriber has seen a state, so the replay is not due.
        auto primed = std::make_shared<bool>(false);
        const auto connection = QObject::connect(self, &AuthClient::authStateChanged, self,
                                                 [onData, primed](const AuthState &state) {
                                                     *primed = true;
                                                     onData(state);
                                                 });
        // The replay waits for a turn of the event loop, so it does not call back before listen()
        // has returned. A state emitted in the meantime takes its place.
        QTimer::singleShot(0, self, [self, onData, primed] {
            // While the stored session is being restored, its InitialSession is the replay.
            if (*primed || self->m_init == Init::Running)
                return;
            *primed = true;
            onData(self->currentState());
        });
        // Disconnecting does not stop a replay already queued; setting the flag does.
        return Subscription([connection, primed] {
            *primed = true;
            QObject::disconnect(connection);
        });
    });
}

QCoro::Task<QString> AuthClient::bearerToken()
{
    QPointer self = this;
    // Copied before the wait, since it is also the answer when the client has been destroyed by
    // then.
    const QString anonKey = m_context.config.anonKey;
    // Compares with the expiry itself and not with the refresh margin: for expiresAt 1000 and an
    // hour's lifetime the timer aims at 940000 ms, while this acts from 1000000 ms. It catches a
    // refresh that failed or came too late.
    if (m_session && m_context.clock->nowMs() >= m_session->expiresAt * 1000) {
        try {
            co_await refreshSession();
        } catch (const BackendError &) {
            // The call goes out with whatever is left; the server will say no.
        }
        if (!self)
            co_return anonKey;
    }
    co_return QString(m_session ? m_session->accessToken : anonKey); // a copy, see refreshSession()
}

// Changes memory only; callers follow it with persist() where the store has to match. The timer is
// planned before the signal, so slots see a client that is already consistent.
void AuthClient::setSession(std::optional<Session> session, AuthChangeEvent event)
{
    m_session = std::move(session);
    if (m_init == Init::Running)
        return; // initialize() announces the outcome once
    m_lastEvent = event;
    if (event != AuthChangeEvent::InitialSession)
        scheduleRefresh();
    Q_EMIT authStateChanged(currentState());
}

// Reads m_session before its first suspension and uses the copied context, so it needs no check
// for a destroyed client. A store failure is logged and the session goes on for this run.
QCoro::Task<> AuthClient::persist()
{
    const auto context = m_context;
    try {
        if (m_session)
            co_await context.secrets->write(context.config.sessionKey, QString::fromUtf8(m_session->toStored()));
        else
            co_await context.secrets->remove(context.config.sessionKey);
    } catch (const std::exception &error) {
        qWarning().noquote() << "Could not store the session:" << errorText(error);
    }
}

// Stores the verifier with its suffix and returns the S256 challenge: the SHA-256 of the
// verifier's ASCII text, 32 bytes, as 43 base64url characters.
QCoro::Task<QString> AuthClient::newCodeChallenge(QString suffix)
{
    const auto context = m_context;
    const QString verifier = newCodeVerifier();
    try {
        co_await context.secrets->write(codeVerifierKey(context.config), verifier + suffix);
    } catch (const std::exception &error) {
        // Without it only the completion of an e-mailed link fails, not the request.
        qWarning().noquote() << "Could not store the PKCE verifier:" << errorText(error);
    }
    co_return base64Url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256));
}

} // namespace vormeld
