// The realtime filter check decided in C++ must give the answer SQLite gives
// for the same compiled filter, for every kind of value a column holds.
#include "localbackend/database.h"
#include "localbackend/filter_match.h"
#include "localbackend/store.h"

#include "platform/async/clock.h"
#include "support/test_main.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace vormeld;
using namespace vormeld::localbackend;

namespace {

// Evaluates filters against small records built in memory and takes the answer of
// Store::matchesInSql as the expected one, so the test tables hold no expected matches. The first
// test parses the realtime filter syntax and compares SQL with both matchInMemory and, where it
// accepts the filter, RealtimeFilter. The second parses REST query strings and compares SQL with
// matchInMemory alone. One database, opened before the first test and closed after the last,
// supplies the column catalog and backs the store; the test bodies insert no rows into it.
Row rowOf(const TableInfo &table, const QJsonObject &values)
{
    Row row;
    // Walks the table's columns, not the JSON keys: a column without a value becomes an explicit
    // null, and a key the table lacks is dropped. This lets one record list serve all tables;
    // {"tax_rate": 19} against a table without that column gives a row of nulls.
    for (const Column &c : table.columns)
        row.set(c.name, values.contains(c.name) ? values.value(c.name) : QJsonValue(QJsonValue::Null));
    return row;
}

} // namespace

class TstFilterMatch : public QObject
{
    Q_OBJECT

private:
    // Declared first so that it is destroyed last: the directory is removed only after the store
    // and database members are gone.
    QTemporaryDir m_dir;
    Database m_db;
    // A pointer because the store is built only after m_db has opened; it is null until then.
    std::unique_ptr<Store> m_store;

private slots:
    // Qt Test runs this once before the other slots and skips the test functions if it fails, so
    // they can use m_db and m_store unchecked.
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_db.open(m_dir.filePath("backend.sqlite3"), &Clock::system(), &error), qPrintable(error));
        m_store = std::make_unique<Store>(m_db);
    }
    void cleanupTestCase()
    {
        // The store was built on m_db, so it goes before the database closes.
        m_store.reset();
        m_db.close();
    }

    void agreesWithSqlite_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("filter");
        // Says whether matchInMemory returns an answer at all, not whether the record matches. It
        // must hold for every record, including the one with only nulls.
        QTest::addColumn<bool>("decidedInCpp");

        // Text, uuid, integer, real, boolean, timestamp and date columns; the
        // comparisons are decided in C++, patterns fall back to SQLite.
        const QList<std::tuple<const char *, const char *, bool>> rows{
            {"appointments", "title=eq.Visit", true},
            {"appointments", "title=eq.visit", true},
            {"appointments", "title=eq.", true},
            {"appointments", "title=neq.Visit", true},
            {"appointments", "title=not.eq.Visit", true},
            {"appointments", "title=eq.\"a,b (c)\"", true},
            {"appointments", "title=in.(Visit,Call)", true},
            {"appointments", "title=in.()", true},
            {"appointments", "title=is.null", true},
            {"appointments", "title=is.not_null", true},
            {"appointments", "title=isdistinct.Visit", true},
            {"appointments", "title=eq.1000", true},
            {"appointments", "customer_id=eq.0E9D4A3C-3C1B-4F7A-9D2E-6B1F2A3C4D5E", true},
            {"appointments", "duration_minutes=eq.90", true},
            {"appointments", "duration_minutes=eq.090", true},
            {"appointments", "duration_minutes=neq.90", true},
            {"appointments", "duration_minutes=in.(30,90)", true},
            {"appointments", "duration_minutes=isdistinct.90", true},
            {"appointments", "start_time=eq.2026-03-01T11:00:00+01:00", true},
            {"appointments", "start_time=eq.2026-03-01 10:00:00", true},
            {"appointments", "title=eq.Visit,duration_minutes=eq.90", true},
            {"appointments", "title=neq.Visit,duration_minutes=is.null", true},
            {"appointments", "title=like.V*", false},
            {"appointments", "duration_minutes=gt.60", true},
            {"appointments", "duration_minutes=gte.90", true},
            {"appointments", "duration_minutes=lt.90", true},
            {"appointments", "duration_minutes=lte.30", true},
            {"appointments", "duration_minutes=not.lt.90", true},
            {"appointments", "title=gt.Call", true},
            {"appointments", "title=lt.a", true},
            {"appointments", "title=lte.\"a,b (c)\"", true},
            {"appointments", "title=gte.", true},
            {"appointments", "title=gt.999", true},
            {"appointments", "title=lt.\u00e9", true},
            {"appointments", "title=lt.\U0001F600", true},
            {"appointments", "start_time=gt.2026-03-01T10:00:00Z", true},
            {"appointments", "start_time=lte.2026-03-01T11:00:00+01:00", true},
            {"invoices", "tax_rate=eq.19", true},
            {"invoices", "tax_rate=eq.19.0", true},
            {"invoices", "tax_rate=eq.7.5", true},
            {"invoices", "tax_rate=not.eq.7.5", true},
            {"invoices", "issue_date=eq.2026-03-01", true},
            {"invoices", "tax_rate=gt.7", true},
            {"invoices", "tax_rate=in.(19,7.5)", true},
            {"invoices", "tax_rate=not.in.(0,1)", true},
            {"appointments", "duration_minutes=not.in.(30)", true},
            {"invoices", "tax_rate=lt.7.5", true},
            {"invoices", "tax_rate=gte.19.0", true},
            {"invoices", "issue_date=lt.2026-03-02", true},
            {"customers", "is_company=eq.true", true},
            {"customers", "is_company=eq.f", true},
            {"customers", "is_company=neq.true", true},
            {"customers", "is_company=is.true", true},
            {"customers", "is_company=is.false", true},
            {"customers", "is_company=not.is.true", true},
            {"customers", "is_company=is.unknown", true},
            {"customers", "is_company=gt.false", true},
        };
        // The filter text doubles as the row name, so a failure report shows which filter broke.
        for (const auto &[table, filter, decided] : rows)
            QTest::newRow(filter) << QString(table) << QString(filter) << decided;
    }
    void agreesWithSqlite()
    {
        QFETCH(QString, table);
        QFETCH(QString, filter);
        QFETCH(bool, decidedInCpp);
        const TableInfo *info = m_db.catalog().table(table);
        QVERIFY(info);
        ApiError error;
        const auto parsed = parseRealtimeFilter(filter, &error);
        QVERIFY2(parsed, qPrintable(error.message));
        // Only success matters here: a filter that does not compile for this table stops the row
        // before any answers are compared.
        QVERIFY2(compileFilter(*parsed, *info, &error), qPrintable(error.message));
        // Realtime takes the comparisons and refuses the rest at the join.
        RealtimeFilter::Problem problem;
        const auto realtime = RealtimeFilter::prepare(*parsed, *info, &problem, &error);
        // Searches the whole filter text, so one such operator in a comma-separated list means the
        // entire filter is expected to be refused. "isdistinct." needs its own test because it
        // does not contain "is.". Compared values in new rows must avoid these fragments, or the
        // expectation flips.
        const bool comparesOnly = !filter.contains("like.") && !filter.contains("is.") && !filter.contains("isdistinct.");
        QCOMPARE(realtime.has_value(), comparesOnly);
        // The reason is read only after a refusal. "title=is.null" ends up here although
        // matchInMemory decides it.
        if (!realtime)
            QCOMPARE(problem, RealtimeFilter::Problem::UnsupportedOperator);

        // Each record holds the compared value, another one, or none at all.
        const QList<QJsonObject> records{
            {},
            {{"title", "Visit"}, {"duration_minutes", 90}, {"start_time", "2026-03-01T10:00:00.000Z"},
             {"customer_id", "0e9d4a3c-3c1b-4f7a-9d2e-6b1f2a3c4d5e"}},
            {{"title", "Call"}, {"duration_minutes", 30}, {"start_time", "2026-03-01T10:00:01.000Z"}},
            // Past U+FFFF and just below it: UTF-16 and UTF-8 order them differently.
            {{"title", QString::fromUtf8("\xF0\x9F\x98\x80")}},
            {{"title", QString::fromUtf8("\xEF\xBC\xA1")}},
            {{"title", QString::fromUtf8("\xC3\xA9")}},
            {{"title", "a,b (c)"}, {"duration_minutes", 0}},
            {{"title", ""}},
            {{"title", "1000"}, {"duration_minutes", 1000}},
            {{"tax_rate", 19}, {"issue_date", "2026-03-01"}},
            {{"tax_rate", 7.5}, {"issue_date", "2026-03-02"}},
            {{"tax_rate", 0}},
            {{"is_company", true}},
            {{"is_company", false}},
        };
        // Records of other tables still run, as rows of nulls. For "tax_rate=lt.7.5" the values 0,
        // 7.5 and 19 lie below, on and above the bound, and the remaining records test null.
        for (const QJsonObject &values : records) {
            const Row record = rowOf(*info, values);
            ApiError sqlError;
            const bool bySql = m_store->matchesInSql(*info, *parsed, record, &sqlError);
            // matchesInSql returns a plain bool, so without this check a failed query could pass
            // for "no match". The error is declared inside the loop so that each record starts
            // with an empty message.
            QVERIFY2(sqlError.message.isEmpty(), qPrintable(sqlError.message));
            const auto inMemory = matchInMemory(*parsed, *info, record);
            const QByteArray where = QJsonDocument(values).toJson(QJsonDocument::Compact);
            // Checked in both directions: teaching matchInMemory a new operator also fails here
            // until the row's flag is changed.
            QVERIFY2(inMemory.has_value() == decidedInCpp, where.constData());
            if (inMemory)
                QVERIFY2(*inMemory == bySql, where.constData());
            // Compared with SQL directly, so a mistake shared by the two C++ paths cannot hide.
            if (realtime)
                QVERIFY2(realtime->matches(*info, record) == bySql, where.constData());
        }
    }

    // Logic trees of the REST syntax, with NOT over an unknown (NULL) result.
    void logicTreesAgreeWithSqlite_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::newRow("or") << QByteArray("or=(title.eq.Visit,duration_minutes.eq.30)");
        QTest::newRow("not or") << QByteArray("not.or=(title.eq.Visit,duration_minutes.eq.30)");
        QTest::newRow("and in or") << QByteArray("or=(and(title.eq.Visit,duration_minutes.eq.90),title.is.null)");
        // By SQL's three-valued logic, a record with only duration 30 gives unknown AND false,
        // which is false, so NOT makes it match despite the null title. A record with only the
        // title "Visit" gives true AND unknown, which stays unknown under NOT and does not match.
        QTest::newRow("not and") << QByteArray("not.and=(title.neq.Call,duration_minutes.neq.30)");
        QTest::newRow("not over null") << QByteArray("title=not.eq.Visit&duration_minutes=not.in.(1,2)");
    }
    void logicTreesAgreeWithSqlite()
    {
        QFETCH(QByteArray, query);
        const TableInfo *info = m_db.catalog().table("appointments");
        ApiError error;
        // Takes a decoded query string with conditions joined by "&", unlike the comma-separated
        // text of the realtime parser.
        const auto parsed = parseFilters(decodeQuery(query), {}, &error);
        QVERIFY2(parsed, qPrintable(error.message));
        const QList<QJsonObject> records{
            {},
            {{"title", "Visit"}},
            {{"duration_minutes", 30}},
            {{"title", "Visit"}, {"duration_minutes", 90}},
            {{"title", "Call"}, {"duration_minutes", 30}},
            {{"title", "Other"}, {"duration_minutes", 1}},
        };
        for (const QJsonObject &values : records) {
            const Row record = rowOf(*info, values);
            const auto inMemory = matchInMemory(*parsed, *info, record);
            // These trees must all be decided in C++, with no fallback flag as above, so a pattern
            // such as like cannot be added to this table. The check also guards the dereference
            // that follows.
            QVERIFY(inMemory);
            QVERIFY2(*inMemory == m_store->matchesInSql(*info, *parsed, record, &error),
                     QJsonDocument(values).toJson(QJsonDocument::Compact).constData());
        }
    }
};

// The moc include comes after the class because Q_OBJECT is used in a source file, and the
// generated code needs the full class definition.
VORMELD_TEST_GUILESS_MAIN(TstFilterMatch)
#include "tst_filter_match.moc"
