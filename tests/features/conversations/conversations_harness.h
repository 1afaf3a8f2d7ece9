#pragma once

// What the conversation list and dialog tests share: a stream the test feeds by
// hand, and a container with a plain router (no sign-in redirect), a manual
// clock, an in-memory preference store, the conversation list and the picker's
// customers fed by the test, and a signed-out client of a recording server.

#include "data/core_providers.h"
#include "features/conversations/conversation_providers.h"
#include "features/customers/customer_providers.h"
#include "platform/backend/backend_client.h"
#include "platform/prefs/preference_store.h"
#include "platform/secrets/secret_store.h"
#include "router/app_routes.h"
#include "router/router_provider.h"
#include "support/recording_server.h"
#include "support/run_task.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace vormeld::test {

// A stream whose listener gets what the test hands it.
template<typename T>
class FedStream
{
public:
    Stream<T> stream()
    {
        return Stream<T>([this](typename Stream<T>::DataFn onData, typename Stream<T>::ErrorFn onError) {
            m_onData = std::move(onData);
            m_onError = std::move(onError);
            ++m_listens;
            return Subscription([this] { m_onData = nullptr; });
        });
    }

    bool isListened() const { return bool(m_onData); }
    int listens() const { return m_listens; }
    void feed(const T &value)
    {
        if (m_onData)
            m_onData(value);
    }
    void fail(const QString &message)
    {
        if (m_onData)
            m_onError(std::make_exception_ptr(AppException(message)));
    }

private:
    typename Stream<T>::DataFn m_onData;
    typename Stream<T>::ErrorFn m_onError;
    int m_listens = 0;
};

class ConversationsHarness
{
public:
    explicit ConversationsHarness(const QDateTime &now = QDateTime(QDate(2026, 1, 15), QTime(20, 0), Qt::UTC),
                                  PreferenceStore *preferences = nullptr)
        : clock(now)
        , router(std::make_shared<Router>(appRouteTable(), QStringLiteral("/conversations")))
    {
        if (!server.start())
            qFatal("the recording server did not start");
        server.setHandler([this](const RecordedRequest &request) {
            if (request.path() == QLatin1String("/auth/v1/token"))
                return CannedReply::json(200, sessionBody());
            return tableReply(request);
        });
        BackendConfig config;
        config.url = server.url();
        config.anonKey = QStringLiteral("anon-key");
        client = std::make_unique<BackendClient>(config, clock, secrets);
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            override(backendClientProvider, client.get()),
            override(clockProvider, static_cast<Clock *>(&clock)),
            override(preferenceStoreProvider, preferences ? preferences : &ownPreferences),
            override(routerProvider, router),
            overrideWith(conversationListProvider, [this](Ref &) { return conversations.stream(); }),
            overrideWith(customersProvider, [this](Ref &) { return customers.stream(); }),
        });
    }

    // Signs the client in as "user-1" through a canned session.
    void signIn()
    {
        runTask(client->auth().signInWithPassword(QStringLiteral("owner@example.com"), QStringLiteral("secret")));
    }

    static QByteArray sessionBody()
    {
        const QJsonObject user{{"id", "user-1"}, {"email", "owner@example.com"}, {"aud", "authenticated"},
                               {"role", "authenticated"}};
        return QJsonDocument(QJsonObject{{"access_token", "access-1"}, {"token_type", "bearer"},
                                         {"expires_in", 3600}, {"refresh_token", "refresh-1"}, {"user", user}})
            .toJson(QJsonDocument::Compact);
    }

    // The answer to every request but the sign-in.
    std::function<CannedReply(const RecordedRequest &)> tableReply = [](const RecordedRequest &) {
        return CannedReply::json(500, "{}");
    };
    ManualClock clock;
    InMemoryPreferenceStore ownPreferences;
    RecordingServer server;
    InMemorySecretStore secrets;
    std::unique_ptr<BackendClient> client;
    std::shared_ptr<Router> router;
    FedStream<QList<Row>> conversations;
    FedStream<QList<Row>> customers;
    std::unique_ptr<ProviderContainer> container;
};

} // namespace vormeld::test
