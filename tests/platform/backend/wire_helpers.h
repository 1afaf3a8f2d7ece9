/*
 * Gives each wire test a full backend client whose HTTP replies, time and stored secrets the test
 * controls. The fixture starts the server, builds the client on its address, and keeps the current
 * HTTP handler so that signing in can replace it for a moment and put it back. A test normally
 * signs in if it needs a session, sets its replies with route(), and then moves the clock by hand.
 * The free functions build reply bodies and take query strings apart for comparison.
 */
#pragma once

// Shared pieces of the wire tests: a client against the recording server, with a
// manual clock and an in-memory secret store.

#include "platform/async/clock.h"
#include "platform/backend/backend_client.h"
#include "platform/secrets/secret_store.h"
#include "support/recording_server.h"
#include "support/run_task.h"

#include <QTest>

#include <memory>

namespace vormeld::test {

inline const QString anonKey = QStringLiteral("anon-key-for-tests");

inline QVariantMap userObject(const QString &id = QStringLiteral("user-1"))
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("email"), QStringLiteral("owner@example.com")},
            {QStringLiteral("aud"), QStringLiteral("authenticated")},
            {QStringLiteral("role"), QStringLiteral("authenticated")},
            {QStringLiteral("app_metadata"), QVariantMap{{QStringLiteral("provider"), QStringLiteral("email")}}},
            {QStringLiteral("user_metadata"), QVariantMap()}};
}

// `expiresIn` is in seconds and counts from the client's clock, which in these tests is the manual
// one.
inline QByteArray sessionBody(const QString &access, const QString &refresh, int expiresIn = 3600)
{
    return JsonObjectBuilder{{QStringLiteral("access_token"), access},
                             {QStringLiteral("token_type"), QStringLiteral("bearer")},
                             {QStringLiteral("expires_in"), expiresIn},
                             {QStringLiteral("refresh_token"), refresh},
                             {QStringLiteral("user"), userObject()}}
        .toJson();
}

struct WireFixture
{
    RecordingServer server;
    ManualClock clock{QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC)};
    InMemorySecretStore secrets;
    // Declared last, so it is destroyed before the server, clock and secret store it was built
    // with.
    std::unique_ptr<BackendClient> client;

    WireFixture()
    {
        // The server must be running before makeClient() asks for its address. qFatal() ends the
        // program here, since no test could go on without it.
        if (!server.start())
            qFatal("recording server did not start");
        client = makeClient();
    }

    // Each call gives a new client on the same server, clock and secret store, so a test can make
    // a second one that finds what the first has stored.
    std::unique_ptr<BackendClient> makeClient()
    {
        BackendConfig config;
        config.url = server.url();
        config.anonKey = anonKey;
        return std::make_unique<BackendClient>(config, clock, secrets);
    }

    // Signs in through a canned token reply.
    Session signIn(const QString &access = QStringLiteral("access-1"),
                   const QString &refresh = QStringLiteral("refresh-1"), int expiresIn = 3600)
    {
        // Captures the tokens by value because the handler outlives this statement. Until it is
        // replaced below, it answers whatever request arrives with the session.
        server.setHandler([=](const RecordedRequest &) {
            return CannedReply::json(200, sessionBody(access, refresh, expiresIn));
        });
        Session session = runTask(client->auth().signInWithPassword(QStringLiteral("owner@example.com"),
                                                                    QStringLiteral("pw-secret-1")));
        // Puts back the handler last set by route(), or the default, so signIn() may be called
        // before or after route().
        server.setHandler(handler);
        return session;
    }

    void route(RecordingServer::Handler h)
    {
        // The copy has to come before the move, which leaves `h` without a usable handler.
        handler = h;
        server.setHandler(std::move(h));
    }

    RecordingServer::Handler handler = [](const RecordedRequest &) { return CannedReply::json(404, "{}"); };
};

// The decoded value of each query parameter, in order.
inline QList<std::pair<QString, QString>> decodedQuery(const QByteArray &query)
{
    QList<std::pair<QString, QString>> items;
    for (const QByteArray &pair : query.split('&')) {
        // Splitting happens before decoding, so an encoded '&' or '=' inside a value does not cut
        // it. Only the first '=' separates, and later ones stay in the value.
        const qsizetype eq = pair.indexOf('=');
        items.append({QUrl::fromPercentEncoding(pair.left(eq)), QUrl::fromPercentEncoding(pair.mid(eq + 1))});
    }
    return items;
}

} // namespace vormeld::test
