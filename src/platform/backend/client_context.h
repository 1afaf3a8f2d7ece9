#pragma once

#include "platform/backend/http.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>

namespace vormeld {

class AuthClient;
class Clock;
class SecretStore;

// How the application reaches its backend project.
struct BackendConfig
{
    QUrl url;        // the project's address, e.g. https://<ref>.supabase.co
    QString anonKey; // the public anonymous key
    // Secret-store key of the persisted session; the PKCE verifier lives beside it.
    QString sessionKey = QStringLiteral("supabase_session");
    // Qt aborts a request after this long without any bytes moving.
    std::chrono::milliseconds requestTimeout{30000};
    // Server functions (AI generation, mail transport) may think for a while.
    std::chrono::milliseconds functionTimeout{150000};
};

namespace detail {

// What every part of the client shares. Copied into coroutines, so a call that
// outlives the client never reads freed memory.
struct ClientContext
{
    BackendConfig config;
    Clock *clock = nullptr;
    SecretStore *secrets = nullptr;
    QPointer<QNetworkAccessManager> network;

    // <url>/<path>?<query>; `query` is already encoded (see query::encode).
    QUrl endpoint(const QString &path, const QByteArray &query = {}) const;
    // apikey and Authorization: Bearer <token, or the anon key when empty>.
    Headers apiHeaders(const QString &bearer) const;
};

// Sends a request of REST, storage or functions with the apikey and the
// session's bearer token (refreshed first when it has expired).
QCoro::Task<HttpResponse> sendAuthorized(QPointer<AuthClient> auth, ClientContext context, HttpRequest request);

} // namespace detail

} // namespace vormeld
