// Row replies are written by the backend's own encoder; every value must come
// out as QJsonDocument writes it, and the columns in their selected order.
#include "localbackend/database.h"
#include "localbackend/row.h"
#include "localbackend/store.h"

#include "platform/async/clock.h"
#include "support/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>
#include <optional>

using namespace vormeld;
using namespace vormeld::localbackend;

// A fresh database with its store, and an owner for the rows.
struct Fixture
{
    // Declared first so that it is destroyed last: the directory is removed only after the
    // destructor has closed the database file inside it.
    QTemporaryDir dir;
    Database db;
    // Optional because a Store is built from an open database. It stays empty until open()
    // succeeds, so tests check open() before they dereference it.
    std::optional<Store> store;
    const QString owner = QUuid::createUuid().toString(QUuid::WithoutBraces);

    // Creates the database file in the temporary directory, then the store on top of it. On
    // failure the reason is logged, the store stays empty and false is returned, which ends the
    // test at its QVERIFY.
    bool open()
    {
        QString problem;
        if (!db.open(dir.filePath("backend.sqlite3"), &Clock::system(), &problem)) {
            qWarning().noquote() << problem;
            return false;
        }
        store.emplace(db);
        return true;
    }
    ~Fixture()
    {
        // The store was built on db, so it has to go while db is still open. Left to the member
        // destructors, it would be destroyed only after close().
        store.reset();
        db.close();
    }
};

// Qt Test runs each private slot as a test. A slot ending in _data fills a table first, and the
// slot of the same name without the suffix then runs once per table row. Expected texts mostly
// come from QJsonDocument or from the row encoder rather than from literals, so the encoders are
// held to each other byte for byte.
class TstRowJson : public QObject
{
    Q_OBJECT

private slots:
    void valuesAreWrittenAsQJsonDocumentWritesThem_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("null") << QJsonValue(QJsonValue::Null);
        QTest::newRow("true") << QJsonValue(true);
        QTest::newRow("false") << QJsonValue(false);
        QTest::newRow("plain text") << QJsonValue("Customer 17");
        QTest::newRow("empty text") << QJsonValue("");
        QTest::newRow("escapes") << QJsonValue("quote \" backslash \\ slash / tab \t newline \n cr \r");
        // The NUL is appended separately because a string built from a char literal ends at the
        // first NUL.
        QTest::newRow("control characters") << QJsonValue(QString("\x01\x08\x0c\x1f\x7f").append(QChar(0)));
        QTest::newRow("non-ASCII") << QJsonValue(QString::fromUtf8("Müller · Straße · 東京 · €"));
        QTest::newRow("outside the BMP") << QJsonValue(QString::fromUtf8("smile 😀 and 𝄞"));
        // Half of a surrogate pair has no valid UTF-8 form, so the encoder has to replace it
        // exactly as QJsonDocument does.
        QTest::newRow("lone high surrogate") << QJsonValue(QString("a") + QChar(0xd800) + "b");
        QTest::newRow("lone low surrogate") << QJsonValue(QString(QChar(0xdc00)));
        QTest::newRow("integer") << QJsonValue(qint64(42));
        QTest::newRow("negative integer") << QJsonValue(qint64(-7));
        // This is 2^53 + 1, which a double cannot hold: a detour through double would give
        // 9007199254740992.
        QTest::newRow("integer beyond 2^53") << QJsonValue(qint64(9007199254740993LL));
        QTest::newRow("largest integer") << QJsonValue(std::numeric_limits<qint64>::max());
        QTest::newRow("fraction") << QJsonValue(0.1);
        QTest::newRow("integral double") << QJsonValue(3.0);
        QTest::newRow("large double") << QJsonValue(1e20);
        QTest::newRow("small double") << QJsonValue(-2.5e-8);
        // JSON has no number for infinity; QJsonDocument writes null.
        QTest::newRow("infinity") << QJsonValue(std::numeric_limits<double>::infinity());
        QTest::newRow("array") << QJsonValue(QJsonArray{"https://x/a.png", 1, 2.5, true, QJsonValue::Null});
        // QJsonObject keeps its keys sorted, so z, a, m is expected as a, m, z, and the newline in
        // the nested value as an escape.
        QTest::newRow("object") << QJsonValue(QJsonObject{{"z", 1}, {"a", QJsonArray{QJsonObject{{"k", "v\n"}}}}, {"m", QJsonValue::Null}});
        QTest::newRow("empty object") << QJsonValue(QJsonObject{});
    }
    void valuesAreWrittenAsQJsonDocumentWritesThem()
    {
        QFETCH(QJsonValue, value);
        // QJsonDocument takes only an array or object at the top, so the value is wrapped in an
        // array and the brackets are cut off again: 42 becomes [42], and mid(1, 2) leaves 42.
        const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        QByteArray written;
        appendJsonValue(written, value);
        QCOMPARE(written, wrapped.mid(1, wrapped.size() - 2));
    }

    void rowsKeepTheirColumnOrder()
    {
        Row first;
        first.set("zeta", "z");
        first.set("alpha \"quoted\"", qint64(1));
        first.set("mid", QJsonValue::Null);
        // Setting a name the row already has replaces the value where it stands, so zeta is still
        // expected first in the second row.
        Row second = first;
        second.set("zeta", QString::fromUtf8("ü"));
        const QByteArray firstJson = "{\"zeta\":\"z\",\"alpha \\\"quoted\\\"\":1,\"mid\":null}";
        const QByteArray secondJson = "{\"zeta\":\"\xc3\xbc\",\"alpha \\\"quoted\\\"\":1,\"mid\":null}";
        // The order can only be checked on the bytes, since a parsed QJsonObject sorts its keys
        // and would hide a wrong one.
        QCOMPARE(rowJson(first), firstJson);
        QCOMPARE(rowsJson({first, second}), '[' + firstJson + ',' + secondJson + ']');
        QCOMPARE(rowsJson({}), QByteArray("[]"));
        // What a client parses back is the row itself.
        QCOMPARE(QJsonDocument::fromJson(rowsJson({first})).array().first().toObject(), first.toObject());
    }

    // A change frame's records are written as QJsonDocument writes the row's
    // object: keys sorted, the last of equal names, undefined values left out.
    void sortedRowsAreWrittenAsTheirObject_data()
    {
        // The two lists run in parallel: the value at an index belongs to the name at the same
        // index.
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QJsonArray>("values");
        QTest::newRow("unsorted names") << QStringList{"zeta", "alpha", "Mid", "mid", "a b"}
                                        << QJsonArray{"z", 1, QJsonValue::Null, 2.5, QJsonObject{{"y", 1}, {"b", "\n"}}};
        // Here b is 1 and later 3, so the expected text is {"a":2,"b":3}.
        QTest::newRow("a name twice") << QStringList{"b", "a", "b"} << QJsonArray{1, 2, 3};
        // Undefined appears both as the only value of a name and as the later value of a name that
        // already had one.
        QTest::newRow("an undefined value") << QStringList{"b", "a", "c", "c"}
                                            << QJsonArray{1, "<undefined>", 3, "<undefined>"};
        QTest::newRow("non-ASCII names") << QStringList{QString::fromUtf8("ü"), "u", QString::fromUtf8("東")}
                                         << QJsonArray{1, 2, 3};
        QTest::newRow("no columns") << QStringList{} << QJsonArray{};
    }
    void sortedRowsAreWrittenAsTheirObject()
    {
        QFETCH(QStringList, names);
        QFETCH(QJsonArray, values);
        Row row;
        // The lists are filled directly because set() replaces the value of an existing name and
        // so could not build a row with the same name twice.
        row.names = names;
        // A QJsonArray cannot hold an undefined value, so the table carries a marker string that
        // is turned into one here.
        for (const QJsonValue &v : values)
            row.values << (v == QJsonValue("<undefined>") ? QJsonValue(QJsonValue::Undefined) : v);
        QByteArray written;
        appendSortedRowJson(written, row);
        QCOMPARE(written, QJsonDocument(row.toObject()).toJson(QJsonDocument::Compact));
    }

    // REST reads write their reply straight from SQLite; it must be the very
    // text the rows themselves encode to, for every kind of column and select.
    void repliesFromSqliteMatchTheRows_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::newRow("every column") << QByteArray("order=impressions.asc.nullsfirst");
        QTest::newRow("star") << QByteArray("select=*&order=created_at.desc");
        QTest::newRow("aliases") << QByteArray("select=n:impressions,id,content&impressions=gte.0");
        // The name content comes up from the column itself, from platform under an alias and from
        // the star.
        QTest::newRow("repeated name") << QByteArray("select=content,content:platform,*");
        // No post has this content, so the empty reply is covered as well.
        QTest::newRow("filtered out") << QByteArray("content=eq.none");
    }
    // Reads the same rows twice, once as Row objects that rowsJson() encodes and once as text
    // written directly, and compares the two. Nothing is written between the reads, so even
    // queries without an order can be compared as bytes.
    void repliesFromSqliteMatchTheRows()
    {
        QFETCH(QByteArray, query);
        Fixture f;
        QVERIFY(f.open());
        {
            Store &store = *f.store;
            const QString &owner = f.owner;
            // The media_urls values are an array with a nested object, a number and a string, so
            // one JSON column is read back with different kinds of value.
            const QJsonArray posts{
                QJsonObject{{"user_id", owner}, {"content", QString::fromUtf8("quote \" back \\ tab \t Müller 😀")},
                            {"media_urls", QJsonArray{"https://x/a.png", QJsonObject{{"z", 1}, {"a", 2.5}}}},
                            {"impressions", 12}, {"scheduled_for", "2026-03-01T10:00:00+02:00"}},
                QJsonObject{{"user_id", owner}, {"content", QString("control \x01") + QChar(0)}, {"media_urls", 7},
                            {"impressions", QJsonValue::Null}},
                QJsonObject{{"user_id", owner}, {"content", ""}, {"media_urls", "text"}, {"impressions", -3}},
            };
            // Text is scanned for what needs escaping eight bytes at a time:
            // each such character at each place of a word, beside bytes that
            // look alike to a word test (DEL, UTF-8's high bytes, a space).
            QString sweep;
            for (const QChar special : {QChar('"'), QChar('\\'), QChar('\n'), QChar(0x1f), QChar(0)}) {
                for (int at = 0; at <= 8; ++at)
                    sweep += QString("\x7f ÿ-€ab").left(at) + special + QString("cdefghij").left(8 - at);
            }
            ApiError error;
            QVERIFY(store.insert(Principal::service(), "social_posts",
                                 QJsonArray(posts) << QJsonObject{{"user_id", owner}, {"content", sweep}}, {}, {}, &error));
            // The numbers cover an integer, a fraction and 1e20, which is beyond the range of
            // qint64.
            const QJsonArray invoices{
                QJsonObject{{"user_id", owner}, {"invoice_number", "1"}, {"tax_rate", 19}, {"discount", 0.1},
                            {"issue_date", "2026-03-01"}},
                QJsonObject{{"user_id", owner}, {"invoice_number", "2"}, {"tax_rate", 1e20}},
            };
            QVERIFY(store.insert(Principal::service(), "invoices", invoices, {}, {}, &error));
            // SQLite has no boolean storage class, so both ways of reading must agree on how such
            // a column is written.
            const QJsonArray customers{QJsonObject{{"user_id", owner}, {"is_company", true}},
                                       QJsonObject{{"user_id", owner}, {"is_company", false}}};
            QVERIFY(store.insert(Principal::service(), "customers", customers, {}, {}, &error));

            for (const QString table : {"social_posts", "invoices", "customers"}) {
                QByteArray q = query;
                // The queries name columns of social_posts, so the other tables are read whole
                // instead.
                if (table != "social_posts")
                    q = "select=*";
                const auto parsed = parseReadQuery(decodeQuery(q), {}, &error);
                QVERIFY2(parsed, qPrintable(error.message));
                const auto rows = store.select(Principal::service(), table, *parsed, false, &error);
                // The last argument asks for the finished text in json in place of Row objects.
                const auto direct = store.select(Principal::service(), table, *parsed, false, &error, true);
                QVERIFY2(rows && direct, qPrintable(error.message));
                QCOMPARE(direct->json, rowsJson(rows->rows));
                // The direct reply holds no rows to count, so its row count is checked separately.
                QCOMPARE(direct->rowCount, rows->rows.size());
            }
        }
    }

    // A statement's reply starts in a buffer of its last reply's size: one that
    // is much longer or shorter than the last (the limit is a bound value, so
    // the statement is the same) must still come out whole and exact, and a
    // reply already handed out must not change.
    void repliesComeOutWholeWhateverTheLastReplysSize()
    {
        Fixture f;
        QVERIFY(f.open());
        Store &store = *f.store;
        QJsonArray customers;
        // Names are padded to three digits so that ordering by text is ordering by number;
        // unpadded, Customer 10 would sort before Customer 2. The notes grow from 0 to 49
        // characters of two UTF-8 bytes each, so the rows differ in length.
        for (int i = 0; i < 400; ++i)
            customers << QJsonObject{{"user_id", f.owner}, {"name", QStringLiteral("Customer %1").arg(i, 3, 10, QChar('0'))},
                                     {"notes", QString(i % 50, QChar(u'ü'))}};
        ApiError error;
        QVERIFY(store.insert(Principal::service(), "customers", customers, {}, {}, &error));
        // Gives an empty byte array when parsing or reading fails. That differs from the [] of a
        // reply without rows, so a failed read cannot pass for an empty result.
        auto read = [&](const QByteArray &query) {
            const auto parsed = parseReadQuery(decodeQuery(query), {}, &error);
            const auto result = parsed ? store.select(Principal::service(), "customers", *parsed, false, &error, true)
                                       : std::nullopt;
            return result ? result->json : QByteArray();
        };
        // The limits run 1, 400, 1, 0, 400, so the reply grows, shrinks twice and grows again from
        // two bytes.
        const QByteArray first = read("order=name.asc&limit=1");
        const QByteArray all = read("order=name.asc&limit=400");
        // Built from pointer and size to force a copy of the bytes. A plain assignment would share
        // the buffer with all, and an overwritten reply would then still compare equal at the end.
        const QByteArray allText(all.constData(), all.size());
        // Makes sure the long reply really is far larger than the one-row reply before it.
        QVERIFY(all.size() > 64 * 1024);
        const QJsonArray rows = QJsonDocument::fromJson(all).array();
        QCOMPARE(rows.size(), 400);
        QCOMPARE(QJsonDocument::fromJson(first).array(), QJsonArray{rows.first()});
        QCOMPARE(read("order=name.asc&limit=1"), first);
        QCOMPARE(read("order=name.asc&limit=0"), QByteArray("[]"));
        QCOMPARE(read("order=name.asc&limit=400"), allText);
        // Checked last, after three more replies of the same statement have had the chance to
        // write into the buffer handed out earlier.
        QCOMPARE(all, allText);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so moc's output has to be included after it;
// without that the meta-object would be undefined at link time.
VORMELD_TEST_GUILESS_MAIN(TstRowJson)
#include "tst_row_json.moc"
