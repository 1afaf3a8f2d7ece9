#include "platform/secrets/keychain_secret_store.h"
#include "secret_store_checks.h"
#include "support/test_main.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QUuid>

using namespace vormeld;
using namespace vormeld::test;

namespace {

bool secretServiceReachable()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"));
}

QString runPrefix()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces) + u'_';
}

} // namespace

// The in-memory store and, on a session with a secret service (the test runs
// inside its own D-Bus session with gnome-keyring), the real credential store.
class TestSecretStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void inMemoryStore()
    {
        InMemorySecretStore store;
        checkSecretStoreBehaviour(store, runPrefix());
    }

    void keychainStore()
    {
        if (!secretServiceReachable())
            QSKIP("no secret service on the session bus");
        MessageLog log;
        KeychainSecretStore store(QStringLiteral("Vormeld AI test"));
        checkSecretStoreBehaviour(store, runPrefix());
        QCOMPARE(store.isUsingMemoryFallback(), false);
        QCOMPARE(log.lines(), QStringList());
    }

    // What one store writes, another instance (the next start of the
    // application) reads; a store of another service name does not see it.
    void keychainEntriesOutliveTheStore()
    {
        if (!secretServiceReachable())
            QSKIP("no secret service on the session bus");
        const QString key = runPrefix() + QStringLiteral("session");
        {
            KeychainSecretStore writer(QStringLiteral("Vormeld AI test"));
            runTask(writer.write(key, QStringLiteral("kept")));
        }
        KeychainSecretStore reader(QStringLiteral("Vormeld AI test"));
        QCOMPARE(runTask(reader.read(key)), QStringLiteral("kept"));
        KeychainSecretStore stranger(QStringLiteral("Vormeld AI test, other service"));
        QCOMPARE(runTask(stranger.read(key)), std::nullopt);
        runTask(reader.remove(key));
    }
};

VORMELD_TEST_GUILESS_MAIN(TestSecretStore)
#include "tst_secret_store.moc"
