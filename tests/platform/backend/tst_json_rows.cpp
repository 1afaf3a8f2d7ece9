// The rows of a REST reply read as QJsonDocument reads them, value for value
// and type for type, whichever way the reader takes; and the texts they share.
#include "platform/backend/json.h"
#include "support/same_typed.h"
#include "support/test_main.h"

#include <QJsonDocument>
#include <QTest>

using namespace vormeld;

namespace {

// What QJsonDocument makes of a reply, as rows: none when it is not JSON.
QList<Row> documentRows(const QByteArray &body)
{
    // A body that does not parse gives a null document, whose variant is invalid and whose list is
    // empty, so broken JSON ends as zero rows rather than an error.
    const QVariant value = QJsonDocument::fromJson(body).toVariant();
    if (value.typeId() == QMetaType::QVariantMap)
        return {value.toMap()};
    QList<Row> rows;
    // An item that is no object turns into an empty map instead of being skipped, so
    // [1,"a",null,{"a":1}] gives four rows, the first three empty.
    for (const QVariant &item : value.toList())
        rows.append(item.toMap());
    return rows;
}

} // namespace

// Holds json::rows against two measures: the first test compares it with QJsonDocument, used as
// the reference, over a table of replies, and the other two compare character addresses to see
// that equal texts share one buffer. Values are checked beside the addresses, so sharing can't
// pass by handing a row the wrong text.
class TestJsonRows : public QObject
{
    Q_OBJECT
private slots:
    void readsAsTheDocumentDoes_data()
    {
        QTest::addColumn<QByteArray>("body");
        // The expected number of rows is written by hand, so a case can't pass merely because both
        // readers came back with the same wrong number of rows.
        QTest::addColumn<int>("count");
        QTest::newRow("flat rows") << QByteArray("[{\"id\":\"a\",\"n\":1,\"x\":1.5,\"b\":true,\"f\":false,\"z\":null},"
                                                 "{\"id\":\"b\",\"n\":-2,\"x\":0.25,\"b\":false,\"f\":true,\"z\":null}]") << 2;
        QTest::newRow("nulls stay columns") << QByteArray("[{\"id\":\"a\",\"phone\":null,\"email\":null}]") << 1;
        QTest::newRow("columns in another order")
            << QByteArray("[{\"a\":1,\"b\":\"x\"},{\"b\":\"x\",\"a\":2,\"c\":3},{\"c\":4}]") << 3;
        // The zero character is spelled as a JSON escape, so the byte array itself holds no NUL
        // and isn't cut there when built from the literal.
        QTest::newRow("escapes") << QByteArray("[{\"t\":\"q\\\" b\\\\ s\\/ \\b\\f\\n\\r\\t \\u00e9\\u20ac \\u0000 end\"}]") << 1;
        QTest::newRow("escaped key") << QByteArray("[{\"a\\nb\":1},{\"a\\nb\":2}]") << 2;
        QTest::newRow("surrogate pair escape") << QByteArray("[{\"t\":\"\\ud83d\\ude00\"}]") << 1;
        QTest::newRow("lone surrogate escape") << QByteArray("[{\"t\":\"\\ud83d\"}]") << -1;
        // Two, three and four byte sequences in one text, written as raw bytes rather than JSON
        // escapes.
        QTest::newRow("utf-8 text") << QByteArray("[{\"t\":\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"}]") << 1;
        QTest::newRow("invalid utf-8") << QByteArray("[{\"t\":\"a\xff\"}]") << -1;
        QTest::newRow("overlong utf-8") << QByteArray("[{\"t\":\"\xc0\xaf\"}]") << -1;
        QTest::newRow("raw control character") << QByteArray("[{\"t\":\"a\tb\"}]") << -1;
        QTest::newRow("nested values")
            << QByteArray("[{\"tags\":[\"x\",{\"a\":[1,2.5,null]}],\"meta\":{\"k\":\"v\",\"e\":{}},\"l\":[]}]") << 1;
        QTest::newRow("brackets inside nested texts") << QByteArray("[{\"t\":[\"]\",\"}\\\"[\",{\"{\":\"]\"}],\"n\":1}]") << 1;
        // The last two values are the largest and smallest a signed 64-bit integer holds; the next
        // case goes one past the largest.
        QTest::newRow("integers") << QByteArray("[{\"a\":0,\"b\":-1,\"c\":9223372036854775807,\"d\":-9223372036854775808}]")
                                  << 1;
        QTest::newRow("integer past 64 bits") << QByteArray("[{\"a\":9223372036854775808,\"b\":-92233720368547758080}]")
                                              << 1;
        QTest::newRow("doubles") << QByteArray("[{\"a\":1.0,\"b\":1e2,\"c\":1E-2,\"d\":0.1,\"e\":-2.5e+3,\"f\":123456789.123456789}]")
                                 << 1;
        QTest::newRow("negative zeros") << QByteArray("[{\"a\":-0,\"b\":-0.0,\"c\":0.0}]") << 1;
        QTest::newRow("huge exponent") << QByteArray("[{\"a\":1e400}]") << -1;
        QTest::newRow("empty list") << QByteArray("[]") << 0;
        QTest::newRow("empty rows") << QByteArray("[{},{}]") << 2;
        QTest::newRow("spacing") << QByteArray(" \r\n[ {\t\"a\" : 1 } ,\n{\"a\":2 } ] \n") << 2;
        QTest::newRow("one object") << QByteArray("{\"id\":\"a\",\"n\":null}") << 1;
        QTest::newRow("items that are no objects") << QByteArray("[1,\"a\",null,{\"a\":1}]") << 4;
        QTest::newRow("key twice") << QByteArray("[{\"a\":1,\"a\":2}]") << 1;
        QTest::newRow("key twice, first null") << QByteArray("[{\"a\":null,\"b\":1,\"a\":2}]") << 1;
        QTest::newRow("key twice, then null") << QByteArray("[{\"a\":2,\"a\":null}]") << 1;
        QTest::newRow("key twice written two ways, then null") << QByteArray("[{\"ab\":2,\"a\\u0062\":null}]") << 1;
        QTest::newRow("only nulls") << QByteArray("[{\"a\":null,\"b\":null},{\"b\":null}]") << 2;
        // The first row is complete, yet no row is expected: a reply that breaks off is dropped
        // whole, not read up to the break.
        QTest::newRow("cut short") << QByteArray("[{\"a\":1},") << 0;
        QTest::newRow("empty body") << QByteArray() << 0;
        QTest::newRow("text after the list") << QByteArray("[{\"a\":1}] x") << 0;
        QTest::newRow("leading zero") << QByteArray("[{\"a\":01}]") << 0;
        QTest::newRow("bare word") << QByteArray("[{\"a\":tru}]") << 0;
        QTest::newRow("single quotes") << QByteArray("[{'a':1}]") << 0;
    }

    void readsAsTheDocumentDoes()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, count); // -1: whatever the document makes of it
        const QList<Row> rows = json::rows(body);
        const QList<Row> expected = documentRows(body);
        if (count >= 0)
            QCOMPARE(rows.size(), count);
        // Has to come before the loop: QCOMPARE leaves the function on failure, so expected[i] is
        // never read past its end.
        QCOMPARE(rows.size(), expected.size());
        for (qsizetype i = 0; i < rows.size(); ++i)
            QVERIFY2(test::sameTyped(rows[i], expected[i]), qPrintable(QStringLiteral("row %1: %2").arg(i).arg(QString::fromUtf8(json::write(rows[i])))));

        // Read for a long-lived list: the same rows, less their null columns.
        const QList<Row> omitted = json::rows(body, json::NullColumns::Omit);
        QCOMPARE(omitted.size(), expected.size());
        for (qsizetype i = 0; i < omitted.size(); ++i) {
            Row want = expected[i];
            // Only the row's own columns are looked at, after the document has settled repeated
            // keys. A null deeper down stays, as in "tags":["x",{"a":[1,2.5,null]}], and a row of
            // nothing but nulls stays as an empty row, which is why the count above is unchanged.
            want.removeIf([](const auto &entry) { return entry.value().isNull(); });
            QVERIFY2(test::sameTyped(omitted[i], want),
                     qPrintable(QStringLiteral("row %1 without nulls: %2").arg(i).arg(QString::fromUtf8(json::write(omitted[i])))));
        }
    }

    void rowsShareColumnNamesAndRepeatedTexts()
    {
        const QByteArray body =
            "[{\"id\":\"1\",\"owner\":\"u-1\",\"created_at\":\"2026-01-05T09:00:00.123Z\",\"updated_at\":\"2026-01-05T09:00:00.123Z\",\"phone\":null},"
            "{\"id\":\"2\",\"owner\":\"u-1\",\"created_at\":\"2026-01-05T09:00:00.124Z\",\"updated_at\":\"2026-01-06T10:00:00.000Z\",\"phone\":null}]";
        const QList<Row> rows = json::rows(body);
        QCOMPARE(rows.size(), 2);
        // Gives the address of the key's characters as stored in the row, so comparing two results
        // tests for one shared buffer, not for equal spelling. The name must be a column of the
        // row, since the iterator is read unchecked.
        const auto firstKey = [](const Row &row, const char *name) {
            return row.constFind(QString::fromLatin1(name)).key().constData();
        };
        QCOMPARE(firstKey(rows[0], "owner"), firstKey(rows[1], "owner"));
        // The temporary strings are gone after the call, but the rows still hold the buffers, so
        // the addresses stay meaningful.
        QCOMPARE(rows[0].value("owner").toString().constData(), rows[1].value("owner").toString().constData());
        // Sharing reaches across columns too: both times in the first row are the same text.
        QCOMPARE(rows[0].value("created_at").toString().constData(), rows[0].value("updated_at").toString().constData());
        QVERIFY(rows[1].value("created_at").toString() != rows[1].value("updated_at").toString());
        // A missing column would also read as null, so its presence is checked apart from its
        // value.
        QVERIFY(rows[1].contains("phone"));
        QVERIFY(rows[1].value("phone").isNull());
        // Each row is its own: changing one leaves the other as it was.
        Row changed = rows[0];
        changed.insert("owner", QStringLiteral("u-2"));
        QCOMPARE(rows[1].value("owner").toString(), QStringLiteral("u-1"));
    }

    // Short texts met earlier in their column are shared however far apart
    // their rows are, and a column whose texts never repeat (an id) stops
    // keeping them: every value still reads as written, escapes included.
    void rowsShareTextsMetEarlierInTheirColumn()
    {
        // The third status is already in JSON form, with a backslash before each quote; it reads
        // back as say "hi", which is why the check below strips the backslashes.
        const QStringList statuses{"paid", "sent", "say \\\"hi\\\""};
        QByteArray body = "[";
        for (int i = 0; i < 600; ++i) {
            // The columns repeat at different rates: id never, status every 3 rows, customer every
            // 7, note every 2. Each note is 201 characters long, 200 of them the same.
            body += QStringLiteral("%1{\"id\":\"row-%2\",\"status\":\"%3\",\"customer\":\"Customer %4\","
                                   "\"note\":\"%5\"}")
                        .arg(i ? "," : "")
                        .arg(i)
                        .arg(statuses.at(i % 3))
                        .arg(i % 7)
                        .arg(QString(200, QLatin1Char('x')) + QString::number(i % 2))
                        .toUtf8();
        }
        body += "]";
        const QList<Row> rows = json::rows(body);
        QCOMPARE(rows.size(), 600);
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows[i].value("id").toString(), QStringLiteral("row-%1").arg(i));
            QCOMPARE(rows[i].value("status").toString(), QString(statuses.at(i % 3)).replace("\\\"", "\""));
            QCOMPARE(rows[i].value("customer").toString(), QStringLiteral("Customer %1").arg(i % 7));
        }
        const auto text = [&](int row, const char *column) { return rows[row].value(column).toString().constData(); };
        // Both rows have status 0, as 597 is a multiple of 3; 599 leaves 2 like row 2, and 596
        // leaves 1 when divided by 7, like row 1.
        QCOMPARE(text(0, "status"), text(597, "status"));
        QCOMPARE(text(2, "status"), text(599, "status")); // written with escapes
        QCOMPARE(text(1, "customer"), text(596, "customer"));
        // Rows 0 and 2 carry the same note, so differing addresses show two separate copies.
        QVERIFY(text(0, "note") != text(2, "note")); // long texts are not kept
        QVERIFY(text(0, "customer") != text(0, "status"));
    }
};

VORMELD_TEST_GUILESS_MAIN(TestJsonRows)
#include "tst_json_rows.moc"
