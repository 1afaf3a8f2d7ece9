#include "platform/secrets/keychain_secret_store.h"
#include "secret_store_checks.h"
#include "support/test_main.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QUuid>

#include <chrono>

using namespace vormeld;
using namespace vormeld::test;

// A process of its own: the secret service is prepared before its first
// store, as main() does, so every store here goes through what the
// preparing thread made (libsecret keeps it for the process).
class TestSecretServicePrepared : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        const QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected() || !bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")))
            QSKIP("no secret service on the session bus");
        const std::shared_future<void> prepared = prepareSecretService();
        // Made before the first store, so none makes its own.
        QTRY_VERIFY_WITH_TIMEOUT(prepared.wait_for(std::chrono::seconds(0)) == std::future_status::ready, 30000);
    }

    // Written, read, replaced and removed from the GUI thread, whose loop
    // gets the answers of a service object made on another thread.
    void storesThroughThePreparedService()
    {
        MessageLog log;
        const QString prefix = QUuid::createUuid().toString(QUuid::WithoutBraces) + u'_';
        {
            KeychainSecretStore store(QStringLiteral("Vormeld AI test"));
            checkSecretStoreBehaviour(store, prefix);
            QCOMPARE(store.isUsingMemoryFallback(), false);
            runTask(store.write(prefix + QStringLiteral("kept"), QStringLiteral("kept")));
        }
        KeychainSecretStore reader(QStringLiteral("Vormeld AI test"));
        QCOMPARE(runTask(reader.read(prefix + QStringLiteral("kept"))), QStringLiteral("kept"));
        runTask(reader.remove(prefix + QStringLiteral("kept")));
        QCOMPARE(runTask(reader.read(prefix + QStringLiteral("kept"))), std::nullopt);
        QCOMPARE(log.lines(), QStringList());
    }
};

VORMELD_TEST_GUILESS_MAIN(TestSecretServicePrepared)
#include "tst_secret_service_prepared.moc"
