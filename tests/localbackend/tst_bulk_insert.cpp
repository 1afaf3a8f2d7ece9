// Bulk inserts: many rows in one POST are written in multi-row statements,
// the long ones on a worker connection while the backend serves others. Each
// is all or nothing and answers, stores and announces exactly what a short
// one does.
#include "wire_client.h"

#include "support/test_main.h"

#include <QUuid>
#include <QtTest>

using namespace vormeld;
using namespace vormeld::test;

namespace {

QByteArray compact(const QJsonArray &rows)
{
    return QJsonDocument(rows).toJson(QJsonDocument::Compact);
}

QString nameOf(int i)
{
    return QStringLiteral("Row %1").arg(i, 5, 10, QChar('0'));
}

// `count` rows of `userId`; with `mixed`, every seventh row has an e-mail as
// well, so that the rows do not all share one column list.
QJsonArray customers(const QString &userId, int count, bool mixed)
{
    QJsonArray rows;
    for (int i = 0; i < count; ++i) {
        QJsonObject row{{"user_id", userId}, {"name", nameOf(i)}};
        if (mixed && i % 7 == 3)
            row.insert("email", QStringLiteral("r%1@example.com").arg(i));
        rows << row;
    }
    return rows;
}

int storedCustomers(const WireBackend &b, const QString &userId)
{
    return countRows(b.dir.path(), QStringLiteral("SELECT count(*) FROM customers WHERE user_id = '%1'").arg(userId));
}

} // namespace

class TstBulkInsert : public QObject
{
    Q_OBJECT

private slots:
    // Sizes around one statement's 500 rows, and bodies long enough to go to
    // the worker (above 64 KiB: about 1,000 of these rows).
    void storesAllInOrder_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("mixed");
        QTest::newRow("one") << 1 << false;
        QTest::newRow("one statement") << 500 << false;
        QTest::newRow("one past a statement") << 501 << false;
        QTest::newRow("mixed column lists") << 730 << true;
        QTest::newRow("on the worker") << 2300 << false;
        QTest::newRow("on the worker, mixed") << 2300 << true;
    }
    void storesAllInOrder()
    {
        QFETCH(int, count);
        QFETCH(bool, mixed);
        WireBackend b;
        const WireUser u = b.signUp("bulk@example.com");
        const QJsonArray rows = customers(u.id, count, mixed);
        const WireReply r = b.request("POST", "/rest/v1/customers", compact(rows),
                                      WireBackend::as(u, {{"Prefer", "return=representation"}}));
        QCOMPARE(r.status, 201);
        const QJsonArray returned = r.array();
        QCOMPARE(returned.size(), count);
        QSet<QString> ids;
        for (int i = 0; i < count; ++i) {
            const QJsonObject row = returned[i].toObject();
            QCOMPARE(row.value("name").toString(), nameOf(i));
            const QJsonValue email = rows[i].toObject().value("email");
            QCOMPARE(row.value("email"), email.isUndefined() ? QJsonValue(QJsonValue::Null) : email);
            QCOMPARE(row.value("user_id").toString(), u.id);
            QVERIFY(!row.value("created_at").toString().isEmpty());
            ids.insert(row.value("id").toString());
        }
        QCOMPARE(ids.size(), count);
        QCOMPARE(storedCustomers(b, u.id), count);
        // Without a representation the answer is empty, as for one row.
        const WireReply minimal = b.request("POST", "/rest/v1/customers", compact(rows), WireBackend::as(u));
        QCOMPARE(minimal.status, 201);
        QVERIFY(minimal.body.isEmpty());
        QCOMPARE(storedCustomers(b, u.id), 2 * count);
    }

    // One bad row anywhere, in the last statement too, fails the whole POST
    // with the error that row alone gets, and nothing of it is stored.
    void oneBadRowStoresNothing_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("fault");
        for (const int count : {10, 1001, 2300}) {
            for (const char *fault : {"unknown column", "another owner", "not a boolean", "taken id"})
                QTest::addRow("%d rows, %s", count, fault) << count << QString::fromLatin1(fault);
        }
    }
    void oneBadRowStoresNothing()
    {
        QFETCH(int, count);
        QFETCH(QString, fault);
        WireBackend b;
        const WireUser u = b.signUp("bulk@example.com");
        const WireUser other = b.signUp("other@example.com");
        const QJsonObject kept = b.insert(u, "customers", {{"user_id", u.id}, {"name", "kept"}});
        QVERIFY(!kept.isEmpty());
        // Every row with the bad row's keys, as clients send them.
        QJsonArray rows;
        for (int i = 0; i < count; ++i) {
            QJsonObject row{{"user_id", u.id}, {"name", nameOf(i)}};
            if (fault == "not a boolean")
                row.insert("is_company", false);
            if (fault == "taken id")
                row.insert("id", QUuid::createUuid().toString(QUuid::WithoutBraces));
            rows << row;
        }
        QJsonObject bad = rows.last().toObject();
        if (fault == "unknown column")
            bad.insert("no_such_column", 1);
        else if (fault == "another owner")
            bad.insert("user_id", other.id);
        else if (fault == "not a boolean")
            bad.insert("is_company", "perhaps");
        else
            bad.insert("id", kept.value("id"));
        rows[rows.size() - 1] = bad;

        const Headers headers = WireBackend::as(u, {{"Prefer", "return=representation"}});
        const WireReply alone = b.request("POST", "/rest/v1/customers", compact({bad}), headers);
        QVERIFY2(alone.status >= 400, alone.body.constData());
        const WireReply bulk = b.request("POST", "/rest/v1/customers", compact(rows), headers);
        QCOMPARE(bulk.status, alone.status);
        QCOMPARE(bulk.object(), alone.object());
        QCOMPARE(storedCustomers(b, u.id), 1);
        QCOMPARE(storedCustomers(b, other.id), 0);
    }

    // Another client's reads during a long insert see none of its rows or
    // all of them, never a part; another user's write waits its turn and is
    // stored; the subscriber gets every row's event, in order, once.
    void othersDuringLongInsert()
    {
        WireBackend b;
        const WireUser writer = b.signUp("bulk@example.com");
        const WireUser reader = b.signUp("reader@example.com");
        WireSocket socket(b, "1.0.0");
        const QJsonObject joined = socket.join(
            "realtime:c",
            {QJsonObject{{"event", "INSERT"}, {"schema", "public"}, {"table", "customers"}}}, writer.accessToken, "1");
        QVERIFY(!joined.isEmpty());
        socket.nextEvent("system");

        constexpr int count = 6000;
        QNetworkReply *bulk = b.startPost("/rest/v1/customers", compact(customers(writer.id, count, false)), writer);
        QNetworkReply *another =
            b.startPost("/rest/v1/customers", compact({QJsonObject{{"user_id", reader.id}, {"name", "mine"}}}), reader);
        QList<int> seen;
        while (!bulk->isFinished()) {
            const WireReply r = b.request("GET", "/rest/v1/customers?select=id&limit=1",
                                          {}, WireBackend::as(writer, {{"Prefer", "count=exact"}}));
            QVERIFY2(r.status == 200 || r.status == 206, r.body.constData());
            const int total = r.headers.value("content-range").split('/').value(1).toInt();
            seen << total;
            QVERIFY2(total == 0 || total == count, qPrintable(QString::number(total)));
        }
        QCOMPARE(bulk->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
        QVERIFY(QTest::qWaitFor([&] { return another->isFinished(); }, 20000));
        QCOMPARE(another->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
        QCOMPARE(storedCustomers(b, writer.id), count);
        QCOMPARE(storedCustomers(b, reader.id), 1);
        qInfo("%lld reads during the insert", qlonglong(seen.size()));
        for (int i = 0; i < count; ++i) {
            const QJsonObject event = socket.nextEvent("postgres_changes", 20000);
            const QJsonObject data = event.value("payload").toObject().value("data").toObject();
            QCOMPARE(data.value("type").toString(), QString("INSERT"));
            QCOMPARE(data.value("record").toObject().value("name").toString(), nameOf(i));
        }
        QVERIFY(socket.quiet());
        bulk->deleteLater();
        another->deleteLater();
    }
};

VORMELD_TEST_GUILESS_MAIN(TstBulkInsert)
#include "tst_bulk_insert.moc"
