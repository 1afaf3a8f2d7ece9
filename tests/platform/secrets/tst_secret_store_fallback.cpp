#include "platform/secrets/keychain_secret_store.h"
#include "secret_store_checks.h"
#include "support/test_main.h"

#include <QDirIterator>
#include <QTemporaryDir>

#include <chrono>

using namespace vormeld;
using namespace vormeld::test;

// Runs with the session bus pointed at nothing (see CMakeLists.txt), as on a
// machine without a credential service.
class TestSecretStoreFallback : public QObject
{
    Q_OBJECT

    // Where a settings-file fallback would write; it must stay empty.
    QTemporaryDir m_config;

private Q_SLOTS:
    void initTestCase() { qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit()); }

    void keepsSecretsInMemoryAndSaysSoOnce()
    {
        MessageLog log;
        const QString secret = QStringLiteral("refresh-token-5f3a9c");
        {
            KeychainSecretStore store(QStringLiteral("Vormeld AI test"));
            runTask(store.write(QStringLiteral("session"), secret));
            QVERIFY(store.isUsingMemoryFallback());
            QCOMPARE(runTask(store.read(QStringLiteral("session"))), secret);
            checkSecretStoreBehaviour(store, QStringLiteral("a_"));
        }
        // A second store of the same process falls back without another line.
        KeychainSecretStore again;
        QCOMPARE(runTask(again.read(QStringLiteral("session"))), std::nullopt);
        QVERIFY(again.isUsingMemoryFallback());
        checkSecretStoreBehaviour(again, QStringLiteral("b_"));

        QCOMPARE(log.lines().size(), 1);
        const QString line = log.lines().constFirst();
        QVERIFY2(line.startsWith(QStringLiteral("No secure credential storage available (")), qPrintable(line));
        QVERIFY2(line.endsWith(QStringLiteral("); secrets are kept in memory for this run only")), qPrintable(line));
        QVERIFY(!line.contains(secret));

        QDirIterator written(m_config.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        QVERIFY2(!written.hasNext(), qPrintable(written.hasNext() ? written.next() : QString()));
    }

    // Without a bus the preparing thread gives up and ends; stores fall back
    // as they would unprepared.
    void preparingWithoutABusGivesUp()
    {
        const std::shared_future<void> prepared = prepareSecretService();
        QTRY_VERIFY_WITH_TIMEOUT(prepared.wait_for(std::chrono::seconds(0)) == std::future_status::ready, 30000);
        KeychainSecretStore store(QStringLiteral("Vormeld AI test"));
        checkSecretStoreBehaviour(store, QStringLiteral("c_"));
        QVERIFY(store.isUsingMemoryFallback());
    }
};

VORMELD_TEST_GUILESS_MAIN(TestSecretStoreFallback)
#include "tst_secret_store_fallback.moc"
