// routerProvider against the local backend: where the application opens for a
// signed-out user and for a restored session, and how it follows sign-in and
// sign-out.
#include "data/core_providers.h"
#include "platform/backend/backend_client.h"
#include "router/router_provider.h"
#include "support/backend_fixture.h"
#include "support/run_task.h"
#include "support/test_main.h"

#include <QSignalSpy>
#include <QTest>

using namespace vormeld;
using vormeld::test::BackendFixture;
using vormeld::test::runTask;

namespace {

std::unique_ptr<ProviderContainer> containerFor(BackendClient &client)
{
    return std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{override(backendClientProvider, &client)});
}

} // namespace

class TestRouterProvider : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void signedOutStartLeadsToLoginAndSignInToDashboard()
    {
        BackendFixture fixture;
        const BackendFixture::User &user = fixture.user();
        InMemorySecretStore secrets;
        const std::unique_ptr<BackendClient> client = fixture.newClient(secrets);
        const auto container = containerFor(*client);

        const std::shared_ptr<Router> router = container->read(routerProvider);
        QCOMPARE(container->read(routerProvider), router); // one router per container
        QCOMPARE(router->currentLocation(), QStringLiteral("/login"));

        router->go(QStringLiteral("/signup"));
        QCOMPARE(router->currentLocation(), QStringLiteral("/signup"));
        router->go(QStringLiteral("/onboarding"));
        QCOMPARE(router->currentLocation(), QStringLiteral("/login"));

        // The sign-in's event re-runs the redirect; nobody navigates by hand.
        runTask(client->auth().signInWithPassword(user.email, user.password));
        QTRY_COMPARE(router->currentLocation(), QStringLiteral("/dashboard"));

        router->push(QStringLiteral("/invoices/42/edit"));
        runTask(client->auth().signOut());
        QTRY_COMPARE(router->currentLocation(), QStringLiteral("/login"));
        QCOMPARE(router->stack().size(), 1);
    }

    void restoredSessionOpensOnDashboard()
    {
        BackendFixture fixture;
        const BackendFixture::User &user = fixture.user();
        // A second run on the same machine: the stored session comes back
        // before the router makes its first decision.
        const std::unique_ptr<BackendClient> client = fixture.newClient(*user.secrets);
        QVERIFY(client->auth().currentSession());
        const auto container = containerFor(*client);

        const std::shared_ptr<Router> router = container->read(routerProvider);
        QCOMPARE(router->currentLocation(), QStringLiteral("/dashboard"));
        QVERIFY(router->currentMatch().inShell);
    }

    void disposedWithTheContainer()
    {
        BackendFixture fixture;
        BackendFixture::User &user = fixture.user();
        auto container = containerFor(*user.client);
        const std::shared_ptr<Router> router = container->read(routerProvider);
        QSignalSpy changes(router.get(), &Router::stackChanged);
        container.reset();

        // The router outlives the container here only through this test's copy;
        // the refresh signal no longer reaches it.
        runTask(user.client->auth().signOut());
        QCoreApplication::processEvents();
        QCOMPARE(changes.size(), 0);
        QCOMPARE(router->currentLocation(), QStringLiteral("/dashboard"));
    }
};

VORMELD_TEST_GUILESS_MAIN(TestRouterProvider)
#include "tst_router_provider.moc"
