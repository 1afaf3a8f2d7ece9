// The start-up version check against the local backend's `app_versions` rows.

#include "support/backend_fixture.h"
#include "support/recording_server.h"
#include "support/run_task.h"
#include "support/test_main.h"
#include "update/version_check.h"

#include <QRegularExpression>
#include <QUrlQuery>
#include <QTest>

using namespace vormeld;
using namespace vormeld::test;

namespace {

// Turns a missing text into an invalid QVariant, which differs from one holding an empty text. The
// comparisons below can thus tell "none" from "there but empty".
QVariant orNull(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}

// An invalid QVariant stands for null in a column. The creation time has no default because the
// tests depend on which row is newest.
QVariantMap versionRow(const QString &platform, const QVariant &version, const QString &createdAt,
                       const QVariant &downloadUrl = QVariant(), const QVariant &forceUpdate = false)
{
    return {{QStringLiteral("platform"), platform},
            {QStringLiteral("version"), version},
            {QStringLiteral("download_url"), downloadUrl},
            {QStringLiteral("force_update"), forceUpdate},
            {QStringLiteral("created_at"), createdAt}};
}

// Matches only the fixed start of the warning, so the cause after it may vary. The brackets are
// escaped because they belong to the text.
const QRegularExpression failureLine(QStringLiteral("^Version check failed \\(non-fatal\\): "));

} // namespace

// Runs checkLatestVersion() against a real local backend, a canned server and a stopped backend.
// In each case the check has to return a result, and trouble shows only as one warning plus the
// values that could be read before it. The expected warning is always registered before the call,
// as Qt Test can't match a message that has already been logged.
class TestVersionCheck : public QObject
{
    Q_OBJECT

private slots:
    void readsNewestRow_data()
    {
        QTest::addColumn<QList<QVariantMap>>("rows");
        // QVariant columns, so that a row can expect either a text or none.
        QTest::addColumn<QVariant>("version");
        QTest::addColumn<QVariant>("downloadUrl");
        QTest::addColumn<bool>("forceUpdate");
        QTest::addColumn<bool>("failureLogged");

        const QString url = QStringLiteral("https://example.com/vormeld-2.1.0.exe");
        const QString early = QStringLiteral("2025-01-01T10:00:00.000Z");
        const QString late = QStringLiteral("2025-03-01T10:00:00.000Z");
        const QString later = QStringLiteral("2025-04-01T10:00:00.000Z");

        // Having no row for the platform counts as a failed check and is logged, unlike a row with
        // null values.
        QTest::newRow("no row") << QList<QVariantMap>{} << QVariant() << QVariant() << false << true;
        // The foreign row carries a version, an address and a forced update, so using it by
        // mistake would show in all three results.
        QTest::newRow("only other platforms")
            << QList<QVariantMap>{versionRow(QStringLiteral("macos"), QStringLiteral("9.0.0"), late, url, true)}
            << QVariant() << QVariant() << false << true;
        // The macos row is the newest of all, so the platform has to be filtered before the newest
        // is picked. Of the two windows rows March beats January, and as it is inserted first,
        // taking the last inserted row would give 2.0.5.
        QTest::newRow("newest of two counts")
            << QList<QVariantMap>{versionRow(QStringLiteral("windows"), QStringLiteral("2.1.0"), late, url, true),
                                  versionRow(QStringLiteral("windows"), QStringLiteral("2.0.5"), early),
                                  versionRow(QStringLiteral("macos"), QStringLiteral("3.0.0"), later)}
            << QVariant(QStringLiteral("2.1.0")) << QVariant(url) << true << false;
        QTest::newRow("force_update null is false")
            << QList<QVariantMap>{versionRow(QStringLiteral("windows"), QStringLiteral("2.1.0"), late, url, QVariant())}
            << QVariant(QStringLiteral("2.1.0")) << QVariant(url) << false << false;
        QTest::newRow("download_url null is none")
            << QList<QVariantMap>{versionRow(QStringLiteral("windows"), QStringLiteral("2.1.0"), late, QVariant(), true)}
            << QVariant(QStringLiteral("2.1.0")) << QVariant() << true << false;
        // Two blanks count as no version, yet the address is kept and nothing is logged.
        QTest::newRow("blank version is none")
            << QList<QVariantMap>{versionRow(QStringLiteral("windows"), QStringLiteral("  "), late, url)}
            << QVariant() << QVariant(url) << false << false;
    }

    void readsNewestRow()
    {
        QFETCH(QList<QVariantMap>, rows);
        QFETCH(QVariant, version);
        QFETCH(QVariant, downloadUrl);
        QFETCH(bool, forceUpdate);
        QFETCH(bool, failureLogged);

        // Every data row gets its own backend, so rows inserted for one case can't be seen by the
        // next.
        BackendFixture f;
        for (const QVariantMap &row : rows) {
            QString error;
            QVERIFY2(!f.backend().insertRowAsService(QStringLiteral("app_versions"), row, &error).isEmpty(),
                     qPrintable(error));
        }
        InMemorySecretStore secrets;
        const auto client = f.newClient(secrets);

        // An ignored message that never arrives fails the test too. Rows with failureLogged
        // therefore need the warning exactly once, and the others must not log it at all.
        if (failureLogged)
            QTest::ignoreMessage(QtWarningMsg, failureLine);
        QTest::failOnWarning(failureLine); // at most the one line above

        const LatestVersion latest = runTask(checkLatestVersion(*client));
        QCOMPARE(orNull(latest.version), version);
        QCOMPARE(orNull(latest.downloadUrl), downloadUrl);
        QCOMPARE(latest.forceUpdate, forceUpdate);
    }

    // The local backend stores every value in its column's type, so replies with
    // another type come from a canned server.
    void wrongColumnTypeKeepsEarlierValues_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QVariant>("version");
        QTest::addColumn<QVariant>("downloadUrl");

        // The fields are read in the order version, download_url, force_update, and the first
        // wrong type ends the reading. Here that is the version, so the valid address and the true
        // after it are lost as well.
        QTest::newRow("version a number")
            << QByteArray("{\"version\":2,\"download_url\":\"https://example.com/a\",\"force_update\":true}")
            << QVariant() << QVariant();
        QTest::newRow("download_url a number")
            << QByteArray("{\"version\":\"2.1.0\",\"download_url\":42,\"force_update\":true}")
            << QVariant(QStringLiteral("2.1.0")) << QVariant();
        // The last field is the wrong one, so both texts before it are kept.
        QTest::newRow("force_update a text")
            << QByteArray("{\"version\":\"2.1.0\",\"download_url\":\"https://example.com/a\",\"force_update\":\"yes\"}")
            << QVariant(QStringLiteral("2.1.0")) << QVariant(QStringLiteral("https://example.com/a"));
    }

    void wrongColumnTypeKeepsEarlierValues()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QVariant, version);
        QFETCH(QVariant, downloadUrl);

        RecordingServer server;
        QVERIFY(server.start());
        // Answers every request alike, whatever its path, which is why the request itself is
        // checked at the end. The status is 200, so the failure can come only from the body.
        server.setHandler([reply](const RecordedRequest &) { return CannedReply::json(200, reply); });
        InMemorySecretStore secrets;
        // Clock and secrets are declared before the client that is given them, so they outlive it.
        ManualClock clock;
        BackendClient client(BackendConfig{server.url(), QStringLiteral("anon")}, clock, secrets);

        QTest::ignoreMessage(QtWarningMsg, failureLine);
        const LatestVersion latest = runTask(checkLatestVersion(client));
        QCOMPARE(orNull(latest.version), version);
        QCOMPARE(orNull(latest.downloadUrl), downloadUrl);
        // False in all three cases: either the reading stopped before force_update or that field
        // was itself unreadable.
        QCOMPARE(latest.forceUpdate, false);

        const auto requests = server.requestsTo(QStringLiteral("/rest/v1/app_versions"));
        // Exactly one request, so a bad reply isn't asked for again. This also guards first()
        // below, which needs a non-empty list.
        QCOMPARE(requests.size(), 1);
        // Compared in decoded form, so percent-encoding doesn't matter, but the order of the
        // parameters does.
        QCOMPARE(QUrlQuery(QString::fromLatin1(requests.first().query())).toString(QUrl::FullyDecoded),
                 QStringLiteral("select=*&platform=eq.windows&order=created_at.desc&limit=1"));
    }

    void unreachableBackendIsNonFatal()
    {
        BackendFixture f;
        InMemorySecretStore secrets;
        const auto client = f.newClient(secrets);
        // Stopped only after the client was made, so it is the request that fails and not the
        // set-up.
        f.backend().stop();

        QTest::ignoreMessage(QtWarningMsg, failureLine);
        // The result equals a default-constructed one, so callers see no version and no forced
        // update.
        QCOMPARE(runTask(checkLatestVersion(*client)), LatestVersion{});
    }
};

VORMELD_TEST_GUILESS_MAIN(TestVersionCheck)
#include "tst_version_check.moc"
