// Where the application finds its backend: the ".env" file, the build's defaults,
// and the configurations it refuses to start with.

#include "app/backend_config.h"
#include "platform/error/error.h"
#include "support/test_main.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace vormeld;

namespace {

// Neither value occurs in the contents of a test file, so a comparison shows whether a field came
// from the file or from the defaults.
const QString defaultUrl = QStringLiteral("https://default.example.com");
const QString defaultKey = QStringLiteral("default-anon-key");

BackendConfig defaults()
{
    BackendConfig config;
    config.url = QUrl(defaultUrl);
    config.anonKey = defaultKey;
    return config;
}

// A JWT-shaped key whose payload names `role` (the signature plays no part).
QString keyWithRole(const QString &role)
{
    // The payload is base64url without padding, as in a JWT; "anon" gives
    // {"iss":"supabase","role":"anon"} before encoding. `role` goes in unescaped, so it must not
    // hold quotes or backslashes.
    const QByteArray payload = QByteArray("{\"iss\":\"supabase\",\"role\":\"") + role.toUtf8() + "\"}";
    return QStringLiteral("eyJhbGciOiJIUzI1NiJ9.%1.c2ln")
        .arg(QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
}

} // namespace

class TestBackendConfig : public QObject
{
    Q_OBJECT

private slots:
    // When fileExists is false, `contents` is not used. An empty `logLine` means that the load
    // must stay silent.
    void fromEnvFile_data()
    {
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("anonKey");
        QTest::addColumn<QString>("logLine");

        const QString fallback = QStringLiteral("dotenv failed, using hardcoded fallback: ");
        QTest::newRow("both keys") << true
                                   << QByteArray("SUPABASE_URL=https://project.example.com\nANON_KEY=file-key\n")
                                   << "https://project.example.com" << "file-key" << QString();
        // Each field falls back on its own: the address still comes from the file while the key is
        // the default.
        QTest::newRow("anon key missing: default key, silently")
            << true << QByteArray("SUPABASE_URL=https://project.example.com\n") << "https://project.example.com"
            << defaultKey << QString();
        QTest::newRow("address missing: default address, silently")
            << true << QByteArray("ANON_KEY=file-key\n") << defaultUrl << "file-key" << QString();
        QTest::newRow("empty value counts as missing")
            << true << QByteArray("SUPABASE_URL=\nANON_KEY=file-key\n") << defaultUrl << "file-key" << QString();
        // Blanks around "=", the quotes, the trailing "# note" and the carriage returns must not
        // reach the result, so "ANON_KEY=k # note" yields just "k".
        QTest::newRow("comments, blanks, quotes, CRLF")
            << true
            << QByteArray("# local backend\r\n\r\nSUPABASE_URL = \"http://127.0.0.1:54321\"\r\nANON_KEY=k # note\r\n")
            << "http://127.0.0.1:54321" << "k" << QString();
        QTest::newRow("other keys only: both defaults, silently")
            << true << QByteArray("OTHER=1\n") << defaultUrl << defaultKey << QString();
        // The test passes the full path inside the temporary directory, yet the message must name
        // only ".env", since the expected text is matched exactly.
        QTest::newRow("no file") << false << QByteArray() << defaultUrl << defaultKey
                                 << fallback + "File not found: .env";
        QTest::newRow("empty file") << true << QByteArray() << defaultUrl << defaultKey
                                    << fallback + "File is empty: .env";
        // Unlike a file with other keys only, which is accepted silently, blank contents count as
        // an empty file and are logged.
        QTest::newRow("white space only") << true << QByteArray(" \n\t\n") << defaultUrl << defaultKey
                                          << fallback + "File is empty: .env";
    }

    void fromEnvFile()
    {
        QFETCH(bool, fileExists);
        QFETCH(QByteArray, contents);
        QFETCH(QString, url);
        QFETCH(QString, anonKey);
        QFETCH(QString, logLine);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral(".env"));
        // The QFile goes out of scope with this block, and its destructor flushes and closes it,
        // so the contents are written before the loader opens the path.
        if (fileExists) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        }

        // Has to be set up before the load. It swallows one such message and fails the test if
        // none arrives; a second one falls through to the check below.
        if (!logLine.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, qPrintable(logLine));
        QTest::failOnWarning(QRegularExpression(QStringLiteral("dotenv"))); // nothing more, and never twice

        const BackendConfig config = backendConfigFromEnvFile(path, defaults());
        QCOMPARE(config.url, QUrl(url));
        QCOMPARE(config.anonKey, anonKey);
    }

    void noAssetAtAll()
    {
        // An empty path has no file name to report, but the message must still name ".env".
        QTest::ignoreMessage(QtWarningMsg, "dotenv failed, using hardcoded fallback: File not found: .env");
        const BackendConfig config = backendConfigFromEnvFile(QString(), defaults());
        QCOMPARE(config.url, QUrl(defaultUrl));
        QCOMPARE(config.anonKey, defaultKey);
    }

    void check_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("anonKey");
        QTest::addColumn<QString>("error"); // empty: accepted

        QTest::newRow("hosted project") << "https://abc.supabase.co" << keyWithRole(QStringLiteral("anon"))
                                        << QString();
        QTest::newRow("local backend") << "http://127.0.0.1:54321" << keyWithRole(QStringLiteral("anon"))
                                       << QString();
        QTest::newRow("no key yet") << "http://127.0.0.1:54321" << QString() << QString();
        // QUrl takes this text as a relative path, so the refusal has to come from
        // checkBackendConfig.
        QTest::newRow("no scheme") << "abc.supabase.co" << keyWithRole(QStringLiteral("anon"))
                                   << "Exception: The backend address is not a web address: abc.supabase.co";
        QTest::newRow("other scheme") << "ftp://abc.supabase.co" << QString()
                                      << "Exception: The backend address is not a web address: ftp://abc.supabase.co";
        QTest::newRow("no address") << QString() << QString()
                                    << "Exception: The backend address is not a web address: ";
        const QString serviceKeyError = QStringLiteral(
            "Exception: The backend key is a service key; the application needs the project's public anon key");
        // Same shape as the accepted keys above; only the role in the payload differs.
        QTest::newRow("service role JWT") << "https://abc.supabase.co" << keyWithRole(QStringLiteral("service_role"))
                                          << serviceKeyError;
        // Keys of this form carry no JWT payload, so the text itself must tell the secret kind
        // from the publishable one in the next row.
        QTest::newRow("secret API key") << "https://abc.supabase.co" << "sb_secret_abc123" << serviceKeyError;
        QTest::newRow("publishable API key") << "https://abc.supabase.co" << "sb_publishable_abc123" << QString();
    }

    void check()
    {
        QFETCH(QString, url);
        QFETCH(QString, anonKey);
        QFETCH(QString, error);

        BackendConfig config;
        config.url = QUrl(url);
        config.anonKey = anonKey;
        // Stays empty when nothing is thrown, so one comparison covers both outcomes: an accepted
        // row that throws fails, and so does a refused row that does not.
        QString thrown;
        try {
            checkBackendConfig(config);
        } catch (const Error &e) {
            thrown = e.text();
        }
        QCOMPARE(thrown, error);
    }
};

VORMELD_TEST_GUILESS_MAIN(TestBackendConfig)
#include "tst_backend_config.moc"
