/*
 * Checks how dotenv text becomes a hash of keys and values, and how loading such a file fails. The
 * table rows feed literal bytes straight to EnvFile::parse, so the line rules are tested without a
 * disk. The load tests build a .env path inside a temporary directory and go through
 * EnvFile::load, once for success and then for each failure kind with its user-visible text. Every
 * slot makes its own data, so the tests share no state and can run in any order.
 */
#include "platform/envfile/env_file.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vormeld;

using Values = QHash<QString, QString>;

class TestEnvFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parsesLines_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<Values>("expected");
        const QString url = QStringLiteral("https://abc.supabase.co");
        const QString key = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJyb2xlIjoiYW5vbiJ9.c2ln");

        QTest::newRow("both keys") << ("SUPABASE_URL=" + url + "\nANON_KEY=" + key + "\n").toUtf8()
                                   << Values{{"SUPABASE_URL", url}, {"ANON_KEY", key}};
        // The carriage return must not end up in the value of A, and the last line counts although
        // no newline closes it.
        QTest::newRow("CRLF, no final newline") << QByteArray("A=1\r\nB=2")
                                                << Values{{"A", "1"}, {"B", "2"}};
        QTest::newRow("comments and blank lines")
            << QByteArray("# backend\n\n   \n  # indented comment\nA=1\n\n") << Values{{"A", "1"}};
        QTest::newRow("blanks around key and value") << QByteArray("  A  =   spaced value  \n")
                                                      << Values{{"A", "spaced value"}};
        // Quotes shield the blanks that the unquoted row above loses, and are themselves removed.
        QTest::newRow("double quotes") << QByteArray("A=\"  keeps blanks  \"") << Values{{"A", "  keeps blanks  "}};
        QTest::newRow("single quotes") << QByteArray("A='x y'") << Values{{"A", "x y"}};
        QTest::newRow("quoted hash is kept") << QByteArray("A=\"a #b\"") << Values{{"A", "a #b"}};
        QTest::newRow("comment after quotes") << QByteArray("A='v' # note") << Values{{"A", "v"}};
        // Quotes are stripped as a matching pair or not at all, so a lone one stays part of the
        // value.
        QTest::newRow("unmatched quote is literal") << QByteArray("A='open") << Values{{"A", "'open"}};
        QTest::newRow("mixed quotes are literal") << QByteArray("A=\"x'") << Values{{"A", "\"x'"}};
        // The second quote closes nothing here because more text follows it, unlike the row above
        // where a blank and a comment follow.
        QTest::newRow("text after closing quote is literal") << QByteArray("A='a'b") << Values{{"A", "'a'b"}};
        QTest::newRow("comment after value") << QByteArray("A=value # note") << Values{{"A", "value"}};
        // A hash starts a comment after a blank; without one it belongs to the value, which keeps
        // URL fragments whole.
        QTest::newRow("hash inside value") << QByteArray("A=https://x.co/#frag") << Values{{"A", "https://x.co/#frag"}};
        // The line splits at the first equals sign, so the key is A and the rest, b=c==, is the
        // value.
        QTest::newRow("equals in value") << QByteArray("A=b=c==") << Values{{"A", "b=c=="}};
        // A key with nothing after it is present with an empty value rather than left out.
        QTest::newRow("empty value") << QByteArray("A=\nB=\"\"") << Values{{"A", ""}, {"B", ""}};
        QTest::newRow("export prefix") << QByteArray("export A=1\nexport\tB=2") << Values{{"A", "1"}, {"B", "2"}};
        QTest::newRow("lines without key or equals are skipped")
            << QByteArray("garbage\n=orphan\nA=1") << Values{{"A", "1"}};
        QTest::newRow("later line wins") << QByteArray("A=1\nA=2") << Values{{"A", "2"}};
        // The literal is split in two because a hex escape takes every hex digit after it, and the
        // A of the key would be read as part of \xBF.
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF" "A=1") << Values{{"A", "1"}};
        QTest::newRow("only comments") << QByteArray("# nothing here\n") << Values{};
    }
    void parsesLines()
    {
        QFETCH(QByteArray, contents);
        QFETCH(Values, expected);
        QCOMPARE(EnvFile::parse(contents, QStringLiteral(".env")), expected);
    }

    void loadsAFile()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral(".env")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("SUPABASE_URL=http://127.0.0.1:54321\n");
        file.close();
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(EnvFile::load(file.fileName()), (Values{{"SUPABASE_URL", "http://127.0.0.1:54321"}}));
    }

    void failsWithTheReason_data()
    {
        QTest::addColumn<QByteArray>("contents"); // written to the file unless null
        QTest::addColumn<bool>("asDirectory");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        using Kind = EnvFileError::Kind;
        // A null array means that no file is made, while the empty but non-null array in the next
        // row makes a file of zero bytes. The expected text holds the bare file name, not the
        // temporary directory.
        QTest::newRow("missing") << QByteArray() << false << int(Kind::NotFound) << "File not found: .env";
        QTest::newRow("empty") << QByteArray("") << false << int(Kind::Empty) << "File is empty: .env";
        QTest::newRow("white space only") << QByteArray(" \n\t\r\n") << false << int(Kind::Empty)
                                          << "File is empty: .env";
        QTest::newRow("a directory") << QByteArray() << true << int(Kind::Unreadable)
                                     << "File could not be read: .env";
    }
    void failsWithTheReason()
    {
        QFETCH(QByteArray, contents);
        QFETCH(bool, asDirectory);
        QFETCH(int, kind);
        QFETCH(QString, text);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral(".env"));
        if (asDirectory) {
            // The path exists but cannot be read as a file, which must be told apart from a
            // missing one.
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral(".env")));
        } else if (!contents.isNull()) {
            // The file object ends with this block, which flushes and closes it before the load
            // below reads the path.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        }
        try {
            EnvFile::load(path);
            QFAIL("loading should have failed");
        } catch (const EnvFileError &error) {
            // The kind is compared as an int, matching the column type, so a mismatch prints as a
            // number.
            QCOMPARE(int(error.kind()), kind);
            QCOMPARE(error.text(), text);
            QCOMPARE(errorText(error), text);
        }
    }
};

VORMELD_TEST_GUILESS_MAIN(TestEnvFile)
#include "tst_env_file.moc"
