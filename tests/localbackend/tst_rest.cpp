/*
 * Drives a local REST backend over its wire interface and compares statuses, headers and bodies
 * with fixed expectations. One backend and one signed-up user are set up first with fifteen
 * invoices, and the read, error and paging tests share them, so a test that writes there has to
 * put the table back. Tests that need their own rows, clock or settings start a second backend and
 * user locally. Table-driven tests come in pairs: a slot ending in _data fills rows, and the slot
 * of the same name runs once per row.
 */
#include "wire_client.h"

#include "platform/async/clock.h"
#include "support/test_main.h"

#include <QUuid>
#include <QtTest>

#include <algorithm>
#include <limits>
#include <memory>

using namespace vormeld;
using namespace vormeld::test;

namespace {

// Form encoding, as the hosted clients send query values: a blank becomes "+".
QByteArray enc(const QString &value)
{
    // The order matters: toPercentEncoding has already turned a real plus into %2B and a real
    // percent sign into %25, so %20 can stand only for a blank here. " lead" becomes "+lead",
    // while "a+b" becomes "a%2Bb".
    return QUrl::toPercentEncoding(value).replace("%20", "+");
}

// Collects one field of the rows in reply order, so a test can check order as well as content. A
// missing field or one that is not a string gives an empty string, which makes this unfit for
// numeric columns such as tax_rate.
QStringList column(const QJsonArray &rows, const QString &name)
{
    QStringList values;
    for (const QJsonValue &r : rows)
        values << r.toObject().value(name).toString();
    return values;
}

// Takes the list by value, so the caller's list keeps its order. It serves the checks where the
// request names no order and the reply may come in any.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// One seeded invoice. The two nullable columns are QJsonValue so that a row can hold JSON null in
// them, and the name is UTF-8 text that has to go through QString::fromUtf8 because of the
// umlauts.
struct InvoiceRow
{
    const char *name;
    QJsonValue taxRate;
    const char *issueDate;
    QJsonValue notes;
};

// Awkward customer names: every one of them must match only itself.
const QList<InvoiceRow> invoiceRows{
    {"a,b", 5, "2025-01-01", QJsonValue::Null},     {"a)b", 10, "2025-02-01", "n"},
    {"a\"b", 15, "2025-03-01", QJsonValue::Null},   {"a\\b", 20, "2025-04-01", QJsonValue::Null},
    {" lead", QJsonValue::Null, "2025-05-01", "n"}, {"a+b", 25, "2025-06-01", QJsonValue::Null},
    {"a&b", 30, "2025-07-01", QJsonValue::Null},    {"100%", 35, "2025-08-01", QJsonValue::Null},
    {"1000", 40, "2025-09-01", QJsonValue::Null},   {"under_score", 45, "2025-10-01", QJsonValue::Null},
    {"underXscore", 50, "2025-11-01", QJsonValue::Null}, {"Müller", 55, "2025-12-01", QJsonValue::Null},
    {"MÜLLER", 60, "2026-01-01", QJsonValue::Null}, {"plain", 65, "2026-02-01", QJsonValue::Null},
    {"a(b", 70, "2026-03-01", QJsonValue::Null},
};

} // namespace

// Qt Test calls the private slots in the order they are declared, with initTestCase ahead of them.
// The expected names, numbers and counts below are worked out from invoiceRows, so a row added,
// moved or changed there shifts them: the invoice number, for one, is the row's position in that
// list.
class TstRest : public QObject
{
    Q_OBJECT

    std::unique_ptr<WireBackend> m_b;
    // Owner of the seeded invoices. Its id goes into the rows and its token into the requests of
    // get() and send(), and tokensAreChecked also shows this token to a different backend.
    WireUser m_user;

    // Reads from the shared backend as the shared user. Extra headers such as Prefer, Range or
    // Accept are handed on together with that user's own.
    WireReply get(const QByteArray &pathAndQuery, Headers more = {})
    {
        return m_b->request("GET", pathAndQuery, {}, WireBackend::as(m_user, std::move(more)));
    }
    // Counterpart of get() for requests with a JSON body. It writes to the shared tables, so
    // whatever it adds after initTestCase must be removed again by the same test.
    WireReply send(const QByteArray &method, const QByteArray &pathAndQuery, const QJsonValue &body,
                   Headers more = {})
    {
        return m_b->request(method, pathAndQuery, json(body), WireBackend::as(m_user, std::move(more)));
    }

private slots:
    // Seeds the shared backend. Qt Test skips the test functions if this slot fails, so the later
    // ones can rely on the fifteen rows being there.
    void initTestCase()
    {
        m_b = std::make_unique<WireBackend>();
        m_user = m_b->signUp("rest@example.com");
        QJsonArray rows;
        // Counted up before use and padded to three digits: the first row gets INV-001 and the
        // fourteenth, "plain", gets INV-014. The padding makes text order equal to number order,
        // which the range tests need when they sort by invoice_number.
        int n = 0;
        for (const InvoiceRow &r : invoiceRows) {
            rows << QJsonObject{{"user_id", m_user.id},
                                {"customer_name", QString::fromUtf8(r.name)},
                                {"invoice_number", QStringLiteral("INV-%1").arg(++n, 3, 10, QChar('0'))},
                                {"tax_rate", r.taxRate},
                                {"issue_date", r.issueDate},
                                {"notes", r.notes}};
        }
        // One POST carries the rows as an array. Without a Prefer header asking for the
        // representation, the answer is 201 with no body.
        const WireReply r = send("POST", "/rest/v1/invoices", rows);
        QCOMPARE(r.status, 201);
        QVERIFY(r.body.isEmpty());
    }

    // Each row is a raw query string and the set of customer names it must select. Values with
    // reserved characters pass through enc(), while the plain ones are written as they travel.
    void filters_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QStringList>("expected");
        // One equality row per seeded name, expecting that name alone. This is where characters
        // with a meaning in the filter grammar, such as comma, parenthesis, quote, backslash and
        // percent sign, must count as ordinary text.
        for (const InvoiceRow &r : invoiceRows) {
            const QString name = QString::fromUtf8(r.name);
            QTest::addRow("eq %s", r.name) << "customer_name=eq." + enc(name) << QStringList{name};
        }
        // The two directions of form decoding, written by hand instead of through enc(): a bare
        // plus is read as a blank and finds " lead", and %2B is read as a plus and finds "a+b".
        QTest::newRow("plus is a blank") << QByteArray("customer_name=eq.+lead") << QStringList{" lead"};
        QTest::newRow("encoded plus") << QByteArray("customer_name=eq.a%2Bb") << QStringList{"a+b"};
        // Inside double quotes a comma or a closing parenthesis belongs to the value, and a
        // backslash escapes a quote or another backslash. After C++ unescaping, the third entry is
        // "a\"b" and the fourth is "a\\b".
        QTest::newRow("in, quoted")
            << "customer_name=in." + enc("(\"a,b\",\"a)b\",\"a\\\"b\",\"a\\\\b\")")
            << QStringList{"a,b", "a)b", "a\"b", "a\\b"};
        QTest::newRow("in, numbers") << QByteArray("tax_rate=in.(5,10)") << QStringList{"a,b", "a)b"};
        // An empty list is a valid filter that matches nothing, so the reply is 200 with no rows
        // and not a parse error.
        QTest::newRow("in, empty") << QByteArray("tax_rate=in.()") << QStringList{};
        QTest::newRow("or, quoted")
            << "or=" + enc("(customer_name.eq.\"a,b\",customer_name.eq.\"a)b\",customer_name.eq.\"a(b\")")
            << QStringList{"a,b", "a)b", "a(b"};
        // The inner and() keeps the rates 10 and 15, since 20 is excluded by lt, and the outer or
        // adds "plain" by name.
        QTest::newRow("or, nested and")
            << "or=" + enc("(and(tax_rate.gte.10,tax_rate.lt.20),customer_name.eq.plain)")
            << QStringList{"a)b", "a\"b", "plain"};
        // The first term leaves the rates 5, 10, 15, 20 and 25. The negated or then takes out
        // "a,b", which both of its terms match, so four names remain.
        QTest::newRow("and, with not.or")
            << "and=" + enc("(tax_rate.lt.30,not.or(customer_name.eq.\"a,b\",tax_rate.eq.5))")
            << QStringList{"a)b", "a\"b", "a\\b", "a+b"};
        // Rates 60, 65 and 70 are left. For " lead" the comparison with null is unknown, but
        // is.null is true, so the or is true and its negation drops the row.
        QTest::newRow("or, negated") << "not.or=" + enc("(tax_rate.lt.60,tax_rate.is.null)")
                                     << QStringList{"MÜLLER", "plain", "a(b"};
        // Two parameters on the same column are both applied, joined by "and": the rates under 25
        // without 5 are 10, 15 and 20.
        QTest::newRow("neq skips nulls") << QByteArray("tax_rate=neq.5&tax_rate=lt.25")
                                         << QStringList{"a)b", "a\"b", "a\\b"};
        QTest::newRow("gt") << QByteArray("tax_rate=gt.60") << QStringList{"plain", "a(b"};
        QTest::newRow("gte") << QByteArray("tax_rate=gte.65") << QStringList{"plain", "a(b"};
        QTest::newRow("lt") << QByteArray("tax_rate=lt.10") << QStringList{"a,b"};
        QTest::newRow("lte") << QByteArray("tax_rate=lte.10") << QStringList{"a,b", "a)b"};
        // Negating a comparison does not bring in nulls: for " lead" the comparison is unknown and
        // so is its negation, which leaves the row with rate 5 alone.
        QTest::newRow("not") << QByteArray("tax_rate=not.gte.10") << QStringList{"a,b"};
        // The lower bound is included and the upper one is not, so the row dated 2026-02-01 stays
        // out.
        QTest::newRow("date range") << QByteArray("issue_date=gte.2025-12-01&issue_date=lt.2026-02-01")
                                    << QStringList{"Müller", "MÜLLER"};
        // In a like pattern the star is another spelling of the percent wildcard, which spares the
        // client from encoding a percent sign.
        QTest::newRow("like, star") << QByteArray("customer_name=like.a*b")
                                    << QStringList{"a,b", "a)b", "a\"b", "a\\b", "a+b", "a&b", "a(b"};
        // A backslash takes the wildcard meaning from the next character. With it the pattern
        // matches "100%" alone; without it, in the next row, the percent sign stands for any rest
        // and "1000" matches too.
        QTest::newRow("like, literal percent") << "customer_name=like." + enc("100\\%") << QStringList{"100%"};
        QTest::newRow("like, percent wildcard") << "customer_name=like." + enc("100%") << QStringList{"100%", "1000"};
        QTest::newRow("like, literal underscore") << "customer_name=like." + enc("under\\_score")
                                                  << QStringList{"under_score"};
        QTest::newRow("like, underscore wildcard") << "customer_name=like." + enc("under_score")
                                                   << QStringList{"under_score", "underXscore"};
        // The pieces between wildcards must be found one after the other: u at the start, then an
        // e, then an s, then an e at the very end.
        QTest::newRow("like, pieces in order") << "customer_name=like." + enc("u%e%s%e")
                                               << QStringList{"under_score", "underXscore"};
        // A wildcard may stand for nothing. In "1000" the start "10" and the end "00" touch and
        // use up the whole text.
        QTest::newRow("like, ends meet") << "customer_name=like." + enc("10%00") << QStringList{"1000"};
        // The start "100" and the end "00" need five characters, and "1000" has four. Checking
        // start and end separately would let both claim the third character and match wrongly.
        QTest::newRow("like, ends do not overlap") << "customer_name=like." + enc("100%00") << QStringList{};
        // An underscore stands for one character wherever it is, here between d and r: "der" in
        // both names.
        QTest::newRow("like, underscore inside a piece") << "customer_name=like." + enc("%d_r%")
                                                         << QStringList{"under_score", "underXscore"};
        // The first 0 must be taken early enough to leave "00" for the end: in "1000" that is the
        // second character, followed by the last two.
        QTest::newRow("like, repeated prefix") << "customer_name=like." + enc("%0%00") << QStringList{"1000"};
        QTest::newRow("like is case-sensitive") << "customer_name=like." + enc("M*ller") << QStringList{"Müller"};
        // Ignoring case has to cover letters outside ASCII: ü and Ü are equal here, while the
        // case-sensitive row above keeps MÜLLER out.
        QTest::newRow("ilike, non-ASCII") << "customer_name=ilike." + enc("*müller*")
                                          << QStringList{"Müller", "MÜLLER"};
        QTest::newRow("ilike, literal quote") << "customer_name=ilike." + enc("*\"*") << QStringList{"a\"b"};
        QTest::newRow("match") << "customer_name=match." + enc("^a[,)]b$") << QStringList{"a,b", "a)b"};
        // The dot has to match one whole character. The ü is two bytes in UTF-8, so a match over
        // bytes would miss both names.
        QTest::newRow("imatch") << "customer_name=imatch." + enc("^m.ller$") << QStringList{"Müller", "MÜLLER"};
        QTest::newRow("is null") << QByteArray("tax_rate=is.null") << QStringList{" lead"};
        QTest::newRow("is not null") << QByteArray("notes=not.is.null") << QStringList{"a)b", " lead"};
        // Unlike neq, isdistinct treats null as a value that differs from "n". Among the rates 5,
        // 10 and 15 the notes are null, "n" and null, so the first and third rows are selected.
        QTest::newRow("isdistinct") << QByteArray("notes=isdistinct.n&tax_rate=lt.16")
                                    << QStringList{"a,b", "a\"b"};
    }
    // Runs one query of the table above. No order is requested, so both sides are sorted before
    // they are compared; ordering() is the place where sequence counts.
    void filters()
    {
        QFETCH(QByteArray, query);
        QFETCH(QStringList, expected);
        const WireReply r = get("/rest/v1/invoices?select=customer_name&" + query);
        QCOMPARE(r.status, 200);
        QCOMPARE(sorted(column(r.array(), "customer_name")), sorted(expected));
    }

    // Compares the raw body, which fixes details a parsed check would miss: the alias replaces the
    // column name, the number stays unquoted and there are no blanks in the JSON. The blank after
    // the comma in the select list must be ignored too.
    void selectListsAndAliases()
    {
        const WireReply r = get("/rest/v1/invoices?select=" + enc("number:invoice_number, tax_rate") +
                                "&customer_name=eq.plain");
        QCOMPARE(r.status, 200);
        QCOMPARE(r.body, QByteArray("[{\"number\":\"INV-014\",\"tax_rate\":65}]"));
    }

    void ordering_data()
    {
        QTest::addColumn<QByteArray>("order");
        QTest::addColumn<QStringList>("expected");
        // Narrows the table to four rows, the rates 5, 10 and 15 and the null of " lead", so that
        // each expected list shows where the null goes.
        const QByteArray few = "&or=" + enc("(tax_rate.lte.15,tax_rate.is.null)");
        QTest::newRow("asc, nulls last by default") << "order=tax_rate.asc" + few
                                                    << QStringList{"a,b", "a)b", "a\"b", " lead"};
        QTest::newRow("desc, nulls first by default") << "order=tax_rate.desc" + few
                                                      << QStringList{" lead", "a\"b", "a)b", "a,b"};
        QTest::newRow("asc nullsfirst") << "order=tax_rate.asc.nullsfirst" + few
                                        << QStringList{" lead", "a,b", "a)b", "a\"b"};
        QTest::newRow("desc nullslast") << "order=tax_rate.desc.nullslast" + few
                                        << QStringList{"a\"b", "a)b", "a,b", " lead"};
        // The second term decides among equal first ones. "a)b" has a note and comes before the
        // nulls; of the other two, March ("a\"b") precedes January ("a,b") because the date goes
        // down.
        QTest::newRow("two columns") << QByteArray("order=notes.asc,issue_date.desc&tax_rate=lt.16")
                                     << QStringList{"a)b", "a\"b", "a,b"};
    }
    // Compares the names exactly as they arrive. Sorting them here, as filters() does, would make
    // the test pass for any order.
    void ordering()
    {
        QFETCH(QByteArray, order);
        QFETCH(QStringList, expected);
        const WireReply r = get("/rest/v1/invoices?select=customer_name&" + order);
        QCOMPARE(r.status, 200);
        QCOMPARE(column(r.array(), "customer_name"), expected);
    }

    // Checks how a slice of the rows is asked for and reported. Positions in Range and
    // Content-Range start at 0 and include both ends, and the part after the slash is the total,
    // or a star when no count was requested.
    void limitsRangesAndCounts()
    {
        const QByteArray base = "/rest/v1/invoices?select=invoice_number&order=invoice_number.asc";
        // Offset 3 skips INV-001 to INV-003, so two rows from there are positions 3 and 4.
        WireReply r = get(base + "&limit=2&offset=3");
        QCOMPARE(column(r.array(), "invoice_number"), (QStringList{"INV-004", "INV-005"}));
        QCOMPARE(r.header("content-range"), QByteArray("3-4/*"));

        // With a count the server knows that three of fifteen rows are a part, and says so with
        // 206. Without one, the tests see 200 for partial reads as well.
        r = get(base + "&limit=3", {{"Prefer", "count=exact"}});
        QCOMPARE(r.status, 206);
        QCOMPARE(r.header("content-range"), QByteArray("0-2/15"));

        // The Range header does the work of limit and offset: 2-3 means skip two and take two.
        r = get(base, {{"Range", "2-3"}, {"Range-Unit", "items"}});
        QCOMPARE(column(r.array(), "invoice_number"), (QStringList{"INV-003", "INV-004"}));
        QCOMPARE(r.header("content-range"), QByteArray("2-3/*"));

        // An empty result has no first and last position, so a star takes their place. The total 0
        // is known and the status stays 200.
        r = get(base + "&customer_name=eq.nobody", {{"Prefer", "count=exact"}});
        QCOMPARE(r.status, 200);
        QCOMPARE(r.header("content-range"), QByteArray("*/0"));

        // HEAD gives the count without the rows. The whole set is covered, positions 0 to 14 of
        // 15, so the status is 200 and not 206.
        r = m_b->request("HEAD", "/rest/v1/invoices?select=id", {},
                         WireBackend::as(m_user, {{"Prefer", "count=exact"}}));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.header("content-range"), QByteArray("0-14/15"));

        // Starting beyond a counted total is an error: 20 is past 15. Without a count, an offset
        // past the end gives 200 with no rows, as the next test shows.
        r = get(base + "&offset=20", {{"Prefer", "count=exact"}});
        QCOMPARE(r.status, 416);
        QCOMPARE(r.object().value("code").toString(), QString("PGRST103"));
    }

    // Offsets and Range bounds near the largest 64-bit number never wrap
    // around to the first rows: a sum past it is 416, a bound too long for it
    // reads as it.
    void rangesNearTheLargestOffset_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QByteArray>("contentRange");
        // 9223372036854775807. The query's offset and the start of the Range header are added, so
        // two values that fit one by one can go past this together.
        const QByteArray max = QByteArray::number(std::numeric_limits<qint64>::max());
        QTest::newRow("largest offset and a range past it") << "&offset=" + max << QByteArray("5-") << 416 << 0
                                                            << QByteArray();
        // One below the maximum plus 2 is one too many, so the answer is 416. The row after this
        // adds 0 to the maximum, which still fits, and is merely a read past the last row.
        QTest::newRow("offset and range adding up past it")
            << "&offset=" + QByteArray::number(std::numeric_limits<qint64>::max() - 1) << QByteArray("2-3") << 416
            << 0 << QByteArray();
        QTest::newRow("largest offset and a range from it") << "&offset=" + max << QByteArray("0-") << 200 << 0
                                                            << QByteArray("*/*");
        QTest::newRow("range from the largest offset") << QByteArray() << max + '-' << 200 << 0 << QByteArray("*/*");
        // Twenty nines do not fit into 64 bits. Reading them as the maximum gives the same reply
        // as the row before: no rows and unknown positions.
        QTest::newRow("range from past the largest offset")
            << QByteArray() << QByteArray("99999999999999999999-") << 200 << 0 << QByteArray("*/*");
        // A range from 0 to the maximum, both included, spans one row more than the maximum, so
        // its length must not be computed as end minus start plus one in 64 bits without a check.
        QTest::newRow("range to the largest offset") << QByteArray() << "0-" + max << 200 << 15
                                                     << QByteArray("0-14/*");
        // The unit may stand in front of the numbers. Skipping three of fifteen rows leaves
        // twelve, at positions 3 to 14.
        QTest::newRow("range to past the largest offset")
            << QByteArray() << QByteArray("items=3-99999999999999999999") << 200 << 12 << QByteArray("3-14/*");
    }
    void rangesNearTheLargestOffset()
    {
        QFETCH(QByteArray, query);
        QFETCH(QByteArray, range);
        QFETCH(int, status);
        QFETCH(int, rows);
        QFETCH(QByteArray, contentRange);
        const WireReply r =
            get("/rest/v1/invoices?select=invoice_number&order=invoice_number.asc" + query, {{"Range", range}});
        QCOMPARE(r.status, status);
        // An error reply has no rows and no range to compare, so the rows and contentRange values
        // of the 416 entries are fillers that go unread.
        if (status == 416) {
            QCOMPARE(r.object().value("code").toString(), QString("PGRST103"));
            return;
        }
        QCOMPARE(r.array().size(), rows);
        QCOMPARE(r.header("content-range"), contentRange);
    }

    // Like the hosted service, a read answers at most 1,000 rows unless the
    // cap is changed; the reply says which rows it holds, and with a count how
    // many there are.
    void readsStopAtTheRowCap()
    {
        // A backend of its own, because the test changes the row cap and needs 1,005 customers,
        // five more than the default cap lets through.
        WireBackend b;
        const WireUser user = b.signUp("cap@example.com");
        QJsonArray rows;
        for (int i = 0; i < 1005; ++i)
            rows.append(QJsonObject{{"user_id", user.id}, {"name", QString::number(i)}});
        QCOMPARE(b.request("POST", "/rest/v1/customers", QJsonDocument(rows).toJson(), WireBackend::as(user)).status,
                 201);
        const QByteArray path = "/rest/v1/customers?select=id&order=id.asc";
        const auto read = [&](const QByteArray &query, Headers more = {}) {
            return b.request("GET", path + query, {}, WireBackend::as(user, std::move(more)));
        };

        // The cap cuts the list without an error. With a count, the second read reveals the cut
        // through 206 and the total of 1005.
        WireReply r = read("");
        QCOMPARE(r.status, 200);
        QCOMPARE(r.array().size(), 1000);
        QCOMPARE(r.header("content-range"), QByteArray("0-999/*"));
        r = read("", {{"Prefer", "count=exact"}});
        QCOMPARE(r.status, 206);
        QCOMPARE(r.header("content-range"), QByteArray("0-999/1005"));
        // A larger limit does not lift the cap, but an offset reaches the rows behind it: 1000
        // skipped, five left. A client gets the whole list by paging.
        r = read("&limit=2000");
        QCOMPARE(r.array().size(), 1000);
        r = read("&offset=1000");
        QCOMPARE(r.array().size(), 5);
        QCOMPARE(r.header("content-range"), QByteArray("1000-1004/*"));
        // The cap limits how many rows a reply holds and not how far in they lie: positions 990 to
        // 1004 are 15 rows.
        r = read("", {{"Range", "990-1004"}});
        QCOMPARE(r.array().size(), 15);

        // Zero switches the cap off, so all 1,005 rows arrive. Both changes apply to the running
        // backend from the next read.
        b.backend.setMaxRows(0);
        QCOMPARE(read("").array().size(), 1005);
        b.backend.setMaxRows(100);
        QCOMPARE(read("").array().size(), 100);
    }

    // The three cases are too few, exactly one and too many. The filter lte.10 selects the rates 5
    // and 10, hence two rows.
    void singleObject_data()
    {
        QTest::addColumn<QByteArray>("filter");
        QTest::addColumn<int>("status");
        QTest::newRow("no row") << QByteArray("customer_name=eq.nobody") << 406;
        QTest::newRow("one row") << QByteArray("customer_name=eq.plain") << 200;
        QTest::newRow("two rows") << QByteArray("tax_rate=lte.10") << 406;
    }
    // This Accept type asks for a bare object in place of an array. Anything but one row cannot be
    // given that way and is answered with 406 and an error object.
    void singleObject()
    {
        QFETCH(QByteArray, filter);
        QFETCH(int, status);
        const WireReply r = get("/rest/v1/invoices?select=customer_name&" + filter,
                                {{"Accept", "application/vnd.pgrst.object+json"}});
        QCOMPARE(r.status, status);
        if (status == 200) {
            QCOMPARE(r.object().value("customer_name").toString(), QString("plain"));
            return;
        }
        const QJsonObject e = r.object();
        QCOMPARE(e.value("code").toString(), QString("PGRST116"));
        QVERIFY(e.value("details").toString().startsWith("The result contains "));
        QVERIFY(e.contains("hint") && e.contains("message"));
    }

    // `Accept: text/csv` (the clients' csv()) answers the rows as the hosted
    // service writes them: a line of column names, then one per row, with
    // NULL as nothing, booleans as t and f and a text quoted when it must be.
    void csvReads()
    {
        WireBackend b;
        const WireUser u = b.signUp("csv@example.com");
        // insert() returns the stored row as an object, so an empty one means that the write
        // failed.
        QVERIFY(!b.insert(u, "customers", {{"user_id", u.id}, {"name", "plain"}, {"is_company", true},
                                           {"notes", "one two"}})
                     .isEmpty());
        QVERIFY(!b.insert(u, "customers", {{"user_id", u.id}, {"name", "a,b \"q\" (c)"}, {"is_company", false}})
                     .isEmpty());
        // Ordering by name puts the second insert first, since "a" sorts before "plain", and so
        // makes the body below predictable.
        const QByteArray path = "/rest/v1/customers?select=name,is_company,notes&order=name.asc";
        const WireReply r = b.request("GET", path, {}, WireBackend::as(u, {{"Accept", "text/csv"}}));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.header("content-type"), QByteArray("text/csv; charset=utf-8"));
        // The first name is quoted for its comma and has its inner quotes doubled. Its missing
        // note leaves nothing after the last comma. "one two" is quoted though it holds just a
        // blank, and no line break follows the last row.
        QCOMPARE(r.body, QByteArray("name,is_company,notes\n\"a,b \"\"q\"\" (c)\",f,\nplain,t,\"one two\""));
        QCOMPARE(r.header("content-range"), QByteArray("0-1/*"));
        // A type the backend cannot produce is refused with 406 and a JSON error object, not
        // answered with JSON rows.
        const WireReply other = b.request("GET", path, {}, WireBackend::as(u, {{"Accept", "text/html"}}));
        QCOMPARE(other.status, 406);
        QCOMPARE(other.object().value("code").toString(), QString("PGRST107"));
    }

    // Each row is one bad request with its HTTP status and error code. Codes starting with PGRST
    // belong to the REST layer, and the five-character ones are SQL states such as 23502 for a
    // null in a required column. Clients tell failures apart by these codes, so they are part of
    // the contract.
    void errorsHaveTheHostedShape_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        // Gives the entries plain argument types, so that {} can be passed for an empty body and
        // the columns stay in the order declared above.
        auto row = [](const char *name, const QByteArray &method, const QByteArray &path, const QByteArray &body,
                      int status, const QString &code) {
            QTest::newRow(name) << method << path << body << status << code;
        };
        row("unknown table", "GET", "/rest/v1/nope", {}, 404, "PGRST205");
        // Tables that exist for the backend's own use get the same answer as a table that does not
        // exist, so the reply does not show that they are there.
        row("internal table", "GET", "/rest/v1/auth_users", {}, 404, "PGRST205");
        row("sqlite table", "GET", "/rest/v1/sqlite_schema", {}, 404, "PGRST205");
        row("unknown filter column", "GET", "/rest/v1/invoices?nope=eq.1", {}, 400, "42703");
        row("unknown select column", "GET", "/rest/v1/invoices?select=id,nope", {}, 400, "42703");
        row("unknown order column", "GET", "/rest/v1/invoices?order=nope.asc", {}, 400, "42703");
        // The name goes through enc() and arrives as one piece. It must be looked up as a column
        // name, quote and semicolon included, and end as an unknown column.
        row("quote in a column name", "GET", "/rest/v1/invoices?select=" + enc("id\"; DROP TABLE invoices; --"), {},
            400, "42703");
        row("filter without operator", "GET", "/rest/v1/invoices?customer_name=plain", {}, 400, "PGRST100");
        row("unknown operator", "GET", "/rest/v1/invoices?customer_name=xx.1", {}, 400, "PGRST100");
        row("unclosed list", "GET", "/rest/v1/invoices?tax_rate=in.(1,2", {}, 400, "PGRST100");
        row("unclosed logic tree", "GET", "/rest/v1/invoices?or=" + enc("(tax_rate.eq.1"), {}, 400, "PGRST100");
        row("unclosed quote", "GET", "/rest/v1/invoices?or=" + enc("(customer_name.eq.\"a)"), {}, 400, "PGRST100");
        row("bad is keyword", "GET", "/rest/v1/invoices?notes=is.maybe", {}, 400, "PGRST100");
        row("bad limit", "GET", "/rest/v1/invoices?limit=ten", {}, 400, "PGRST100");
        row("bad order modifier", "GET", "/rest/v1/invoices?order=tax_rate.up", {}, 400, "PGRST100");
        row("embedding", "GET", "/rest/v1/invoices?select=" + enc("*,invoice_items(*)"), {}, 400, "PGRST200");
        // The value is checked against the type of its column before any comparison: a short id, a
        // word for a number and a word for a date each give an error where a plain text comparison
        // would find no rows.
        row("bad uuid", "GET", "/rest/v1/invoices?id=eq.123", {}, 400, "22P02");
        row("bad number", "GET", "/rest/v1/invoices?tax_rate=gt.abc", {}, 400, "22P02");
        row("bad date", "GET", "/rest/v1/invoices?issue_date=gt.yesterday", {}, 400, "22007");
        row("bad regular expression", "GET", "/rest/v1/invoices?customer_name=match." + enc("(["), {}, 400, "2201B");
        // A pattern that opens with such a group sets options of the PCRE matcher, here its match
        // limit. A filter must not do that, so it is answered as an invalid expression.
        row("regular expression with a start option", "GET",
            "/rest/v1/invoices?customer_name=match." + enc("(*LIMIT_MATCH=99999999)a"), {}, 400, "2201B");
        row("like on a number", "GET", "/rest/v1/invoices?tax_rate=like.1*", {}, 404, "42883");
        row("is true on text", "GET", "/rest/v1/invoices?notes=is.true", {}, 400, "42804");
        row("function call", "POST", "/rest/v1/rpc/anything", "{}", 404, "PGRST202");
        row("invalid json", "POST", "/rest/v1/invoices", "{\"customer_name\":", 400, "PGRST102");
        row("empty body", "POST", "/rest/v1/invoices", "", 400, "PGRST102");
        // PATCH needs an object. The number 42 is valid JSON and still has the wrong shape, so it
        // gets the same code as broken JSON.
        row("scalar body", "PATCH", "/rest/v1/invoices?customer_name=eq.plain", "42", 400, "PGRST102");
        row("list of scalars", "POST", "/rest/v1/invoices", "[1,2]", 400, "PGRST102");
        row("unknown body column", "POST", "/rest/v1/invoices", "{\"nope\":1}", 400, "PGRST204");
        row("unknown patch column", "PATCH", "/rest/v1/invoices?customer_name=eq.plain", "{\"nope\":1}", 400,
            "PGRST204");
        row("wrong value type", "PATCH", "/rest/v1/invoices?customer_name=eq.plain", "{\"tax_rate\":\"abc\"}", 400,
            "22P02");
        row("object for a number", "PATCH", "/rest/v1/invoices?customer_name=eq.plain", "{\"tax_rate\":{}}", 400,
            "22P02");
        row("null for a required column", "PATCH", "/rest/v1/invoices?customer_name=eq.plain", "{\"user_id\":null}",
            400, "23502");
        // notes has no unique key that could detect a conflict. The test adds a Prefer header for
        // this row, which asks for the merge that on_conflict refers to.
        row("conflict target without a key", "POST", "/rest/v1/invoices?on_conflict=notes", "{}", 400, "42P10");
        row("unsupported method", "PUT", "/rest/v1/invoices", "{}", 405, "PGRST117");
    }
    // Sends one bad request and checks the common error shape: message is a string, and details
    // and hint are present even when they hold nothing. It then counts the shared rows, so a write
    // that slipped through before the error shows up here.
    void errorsHaveTheHostedShape()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, code);
        Headers more;
        // Chosen by the expected code because one row alone needs the header. A new row expecting
        // 42P10 would get it as well.
        if (code == "42P10")
            more.append(qMakePair(QByteArray("Prefer"), QByteArray("resolution=merge-duplicates")));
        const WireReply r = m_b->request(method, path, body, WireBackend::as(m_user, more));
        QCOMPARE(r.status, status);
        const QJsonObject e = r.object();
        QCOMPARE(e.value("code").toString(), code);
        QVERIFY(e.value("message").isString());
        QVERIFY(e.contains("details") && e.contains("hint"));
        // Nothing was changed, and the table is still there.
        QCOMPARE(get("/rest/v1/invoices?select=id").array().size(), 15);
    }

    // Accept-Profile names the schema to read. An unknown one is refused before the table counts,
    // with 406 and its own code, and "public" is accepted.
    void schemaProfileIsChecked()
    {
        const WireReply r = get("/rest/v1/invoices", {{"Accept-Profile", "private"}});
        QCOMPARE(r.status, 406);
        QCOMPARE(r.object().value("code").toString(), QString("PGRST106"));
        QCOMPARE(get("/rest/v1/invoices?select=id", {{"Accept-Profile", "public"}}).status, 200);
    }

    // Runs on a manual clock, so the expiry is reached without waiting. The clock is declared
    // before the backend that holds its address and is therefore destroyed after it.
    void tokensAreChecked()
    {
        ManualClock clock;
        WireBackend b(&clock);
        const WireUser u = b.signUp("ann@example.com");
        // Cutting two characters off the end damages the signature and leaves the header and the
        // claims as they were, so the refusal must come from checking the signature.
        QString forged = u.accessToken;
        forged.chop(2);
        WireReply r = b.request("GET", "/rest/v1/customers", {}, WireBackend::bearer(forged));
        QCOMPARE(r.status, 401);
        QCOMPARE(r.object().value("code").toString(), QString("PGRST301"));
        QVERIFY(r.header("www-authenticate").startsWith("Bearer"));
        r = b.request("GET", "/rest/v1/customers", {}, WireBackend::bearer("not.a.jwt"));
        QCOMPARE(r.status, 401);
        // A token of another data folder is forged as far as this one knows.
        r = b.request("GET", "/rest/v1/customers", {}, WireBackend::bearer(m_user.accessToken));
        QCOMPARE(r.status, 401);
        // A token that was accepted is refused from the second it expires.
        clock.advance(std::chrono::seconds(3599));
        // One second before the full hour the token still works. One second later, 3600 after
        // sign-up, the same token is refused with a code of its own, which lets a client tell an
        // expired session from an invalid token.
        QCOMPARE(b.request("GET", "/rest/v1/customers", {}, WireBackend::as(u)).status, 200);
        clock.advance(std::chrono::seconds(1));
        r = b.request("GET", "/rest/v1/customers", {}, WireBackend::as(u));
        QCOMPARE(r.status, 401);
        QCOMPARE(r.object().value("code").toString(), QString("PGRST303"));
        QCOMPARE(r.object().value("message").toString(), QString("JWT expired"));
        // Sent without user headers and with false as the last argument, unlike the calls above.
        // The refusal here is about the API key and comes before any token is looked at.
        r = b.request("GET", "/rest/v1/customers", {}, {}, false);
        QCOMPARE(r.status, 401);
        QCOMPARE(r.object().value("message").toString(), QString("No API key found in request"));
    }

    void tooLargeBodiesAreRefused()
    {
        // Valid JSON of 10 MiB plus four characters for brackets and quotes. Since it would parse,
        // the refusal must be for its size: 413 and not the 400 of a malformed body.
        const QByteArray big = "[\"" + QByteArray(10 * 1024 * 1024, 'x') + "\"]";
        const WireReply r = m_b->request("POST", "/rest/v1/invoices", big, WireBackend::as(m_user));
        QCOMPARE(r.status, 413);
        QVERIFY(r.object().contains("code") && r.object().contains("message"));
        // The backend is still there.
        QCOMPARE(get("/rest/v1/invoices?select=id&limit=1").status, 200);
    }

    // Follows one customer through insert, update and delete and checks what each write answers:
    // nothing by default, the affected rows when the representation is asked for. The steps build
    // on each other through the row "One" and its id.
    void writesAndTheirReplies()
    {
        ManualClock clock;
        WireBackend b(&clock);
        const WireUser u = b.signUp("ann@example.com");
        // An undefined body sends no bytes, as GET and DELETE need here. JSON null would not do
        // for that, because it is a value and would be written out.
        auto req = [&](const QByteArray &method, const QByteArray &path, const QJsonValue &body, Headers more = {}) {
            return b.request(method, path, body.isUndefined() ? QByteArray() : json(body), WireBackend::as(u, more));
        };
        const Headers rep{{"Prefer", "return=representation"}};

        // On a write, select picks the columns of the returned rows. keys() gives them in
        // alphabetical order, whatever order the reply had.
        WireReply r = req("POST", "/rest/v1/customers?select=id,name", QJsonObject{{"user_id", u.id}, {"name", "One"}}, rep);
        QCOMPARE(r.status, 201);
        QCOMPARE(r.array().first().toObject().keys(), (QStringList{"id", "name"}));
        const QString id = r.array().first().toObject().value("id").toString();

        // The columns parameter, with its names in encoded double quotes, limits which keys are
        // read. That is why the key "ignored" does no harm here, although an unknown key otherwise
        // leads to PGRST204.
        r = req("POST", "/rest/v1/customers?columns=%22user_id%22,%22name%22",
                QJsonArray{QJsonObject{{"user_id", u.id}, {"name", "Two"}},
                           QJsonObject{{"user_id", u.id}, {"name", "Three"}, {"ignored", "by columns"}}},
                rep);
        QCOMPARE(r.status, 201);
        QCOMPARE(column(r.array(), "name"), (QStringList{"Two", "Three"}));

        const QJsonObject first = req("GET", "/rest/v1/customers?id=eq." + id.toLatin1(), QJsonValue::Undefined)
                                      .array()
                                      .first()
                                      .toObject();
        // The insert sent no created_at, so this is the backend's clock at its starting time. The
        // five minutes added below make a later change of a timestamp visible.
        QCOMPARE(first.value("created_at").toString(), QString("2026-01-05T09:00:00.000Z"));
        // The fallback is true, so a missing or non-boolean value fails the check as surely as a
        // wrong one.
        QCOMPARE(first.value("is_company").toBool(true), false);

        clock.advance(std::chrono::minutes(5));
        // The body tries to set updated_at to the year 2000. After the following PATCH it reads
        // 09:05, the time of the advanced clock, while created_at keeps 09:00.
        r = req("PATCH", "/rest/v1/customers?id=eq." + id.toLatin1(),
                QJsonObject{{"name", "Uno"}, {"updated_at", "2000-01-01T00:00:00Z"}});
        QCOMPARE(r.status, 204);
        QVERIFY(r.body.isEmpty());
        r = req("PATCH", "/rest/v1/customers?id=eq." + id.toLatin1(), QJsonObject{{"notes", "x"}}, rep);
        QCOMPARE(r.status, 200);
        const QJsonObject updated = r.array().first().toObject();
        QCOMPARE(updated.value("name").toString(), QString("Uno"));
        QCOMPARE(updated.value("created_at").toString(), QString("2026-01-05T09:00:00.000Z"));
        QCOMPARE(updated.value("updated_at").toString(), QString("2026-01-05T09:05:00.000Z"));

        // A filter that matches no row is not an error for PATCH: the status is 200 and the list
        // is empty.
        r = req("PATCH", "/rest/v1/customers?name=eq.nobody", QJsonObject{{"notes", "x"}}, rep);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.array(), QJsonArray());

        // DELETE with the representation returns the rows it removed. Their order is not promised,
        // so the names are sorted: "Three" comes before "Two".
        r = req("DELETE", "/rest/v1/customers?name=in.(Two,Three)", QJsonValue::Undefined, rep);
        QCOMPARE(r.status, 200);
        QCOMPARE(sorted(column(r.array(), "name")), (QStringList{"Three", "Two"}));
        r = req("DELETE", "/rest/v1/customers?id=eq." + id.toLatin1(), QJsonValue::Undefined);
        QCOMPARE(r.status, 204);
        QCOMPARE(req("GET", "/rest/v1/customers", QJsonValue::Undefined).array(), QJsonArray());

        // Writing exactly one object: two rows undo the write.
        r = req("POST", "/rest/v1/customers",
                QJsonArray{QJsonObject{{"user_id", u.id}, {"name", "A"}}, QJsonObject{{"user_id", u.id}, {"name", "B"}}},
                {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}});
        QCOMPARE(r.status, 406);
        QCOMPARE(r.object().value("code").toString(), QString("PGRST116"));
        // The 406 alone would not prove much, since the rows could have been stored before the
        // reply was formed. This read shows that neither A nor B stayed.
        QCOMPARE(req("GET", "/rest/v1/customers", QJsonValue::Undefined).array(), QJsonArray());
        // The same request with one row goes through, and the reply is the object itself without
        // an array around it.
        r = req("POST", "/rest/v1/customers", QJsonObject{{"user_id", u.id}, {"name", "A"}},
                {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}});
        QCOMPARE(r.status, 201);
        QCOMPARE(r.object().value("name").toString(), QString("A"));
    }

    // Writes that arrive together share one commit: each is answered on its
    // own, a failed one undoes only itself, and every acknowledged row stays.
    void writesArrivingTogether()
    {
        WireBackend b;
        const WireUser u = b.signUp("ann@example.com");
        // The last two rows share this id, so one of them has to fail. Which one is left open, and
        // the checks below work for either.
        const QString twice = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QList<QJsonObject> rows;
        for (int i = 0; i < 4; ++i)
            rows << QJsonObject{{"user_id", u.id}, {"name", QStringLiteral("Row %1").arg(i)}};
        rows << QJsonObject{{"user_id", u.id}, {"id", twice}, {"name", "First"}}
             << QJsonObject{{"user_id", u.id}, {"id", twice}, {"name", "Second"}};
        // Owns the replies. It is declared after the backend, so the replies are destroyed first.
        std::vector<std::unique_ptr<QNetworkReply>> replies;
        for (const QJsonObject &row : rows)
            replies.emplace_back(b.startPost("/rest/v1/customers", json(row), u));
        // All six requests are started before any reply is awaited. Waiting runs the event loop,
        // which lets them progress side by side, for at most 20 seconds.
        QVERIFY(QTest::qWaitFor([&] {
            return std::all_of(replies.begin(), replies.end(), [](const auto &r) { return r->isFinished(); });
        }, 20000));
        QStringList kept;
        QList<int> statuses;
        // Replies and rows have the same order, so index i links an answer to the name that was
        // sent. A row answered with 201 counts as kept, and any other must carry the code of a
        // unique violation.
        for (size_t i = 0; i < replies.size(); ++i) {
            const int status = replies[i]->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            statuses << status;
            if (status == 201)
                kept << rows[qsizetype(i)].value("name").toString();
            else
                QCOMPARE(QJsonDocument::fromJson(replies[i]->readAll()).object().value("code").toString(), "23505");
        }
        // Four rows with ids of their own plus one of the pair make five successes, and the other
        // of the pair is the single conflict.
        QCOMPARE(statuses.count(201), 5);
        QCOMPARE(statuses.count(409), 1);
        // The table must hold exactly the acknowledged names: one more would mean that the failed
        // write left something, one less that a confirmed write was lost.
        const WireReply all = b.request("GET", "/rest/v1/customers?select=name", {}, WireBackend::as(u));
        QCOMPARE(sorted(column(all.array(), "name")), sorted(kept));
    }

    // Covers what happens when a POST meets an existing key: refused without a resolution, updated
    // with merge-duplicates, skipped with ignore-duplicates. The invoice is recognised by user_id
    // and invoice_number together.
    void upserts()
    {
        WireBackend b;
        const WireUser u = b.signUp("ann@example.com");
        auto post = [&](const QByteArray &path, const QJsonValue &body, const QByteArray &prefer) {
            return b.request("POST", path, json(body), WireBackend::as(u, {{"Prefer", prefer}}));
        };
        const QJsonObject inv{{"user_id", u.id}, {"invoice_number", "INV-001"}, {"status", "draft"}};
        QCOMPARE(post("/rest/v1/invoices", inv, "return=minimal").status, 201);
        // The same number twice is a unique violation.
        WireReply r = post("/rest/v1/invoices", inv, "return=minimal");
        QCOMPARE(r.status, 409);
        QCOMPARE(r.object().value("code").toString(), QString("23505"));

        // A copy with the same key and another status, so the merge below has something to change
        // while the key still conflicts.
        QJsonObject paid = inv;
        paid["status"] = "paid";
        r = post("/rest/v1/invoices?on_conflict=user_id,invoice_number", paid,
                 "resolution=merge-duplicates,return=representation");
        QCOMPARE(r.status, 200); // nothing was inserted
        QCOMPARE(r.array().first().toObject().value("status").toString(), QString("paid"));

        // A mixed batch: INV-001 exists and is updated, INV-002 is new. One inserted row is enough
        // for 201, and the reply lists both in the order sent. The blank after the comma in the
        // Prefer value must be tolerated.
        QJsonObject second = inv;
        second["invoice_number"] = "INV-002";
        r = post("/rest/v1/invoices?on_conflict=user_id,invoice_number", QJsonArray{paid, second},
                 "resolution=merge-duplicates, return=representation");
        QCOMPARE(r.status, 201);
        QCOMPARE(column(r.array(), "invoice_number"), (QStringList{"INV-001", "INV-002"}));

        // A skipped row is left out of the representation, so the list is empty. The read that
        // follows shows that the status is still "paid" and did not become "cancelled".
        QJsonObject ignored = inv;
        ignored["status"] = "cancelled";
        r = b.request("POST", "/rest/v1/invoices?on_conflict=user_id,invoice_number", json(ignored),
                      WireBackend::as(u, {{"Prefer", "resolution=ignore-duplicates, return=representation"}}));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.array(), QJsonArray());
        r = b.request("GET", "/rest/v1/invoices?invoice_number=eq.INV-001", {}, WireBackend::as(u));
        QCOMPARE(r.array().first().toObject().value("status").toString(), QString("paid"));

        // The primary key is the default conflict target (profiles are keyed by the user's id).
        const QJsonObject profile{{"id", u.id}, {"first_name", "Ann"}};
        // 201 shows that signing up had not created a profile yet. The second POST names no
        // conflict target, finds the row by its id and answers 200.
        QCOMPARE(post("/rest/v1/profiles", profile, "resolution=merge-duplicates").status, 201);
        QCOMPARE(post("/rest/v1/profiles", QJsonObject{{"id", u.id}, {"first_name", "Anna"}}, "resolution=merge-duplicates").status,
                 200);
        r = b.request("GET", "/rest/v1/profiles", {}, WireBackend::as(u));
        QCOMPARE(r.array().size(), 1);
        QCOMPARE(r.array().first().toObject().value("first_name").toString(), QString("Anna"));
    }

    // Checks that values come back in the type of their column and not in the form in which they
    // were sent or stored, and that omitted columns get their defaults.
    void valuesKeepTheirTypes()
    {
        WireBackend b;
        const WireUser u = b.signUp("ann@example.com");
        const QJsonObject post = b.insert(u, "social_posts",
                                          {{"user_id", u.id},
                                           {"media_urls", QJsonArray{"https://x/a.png", "https://x/b.png"}},
                                           {"scheduled_for", "2026-03-01T10:00:00.123456+02:00"},
                                           {"impressions", 12}});
        // The list returns as a JSON array and not as text. The time 10:00 at +02:00 becomes 08:00
        // in UTC, with the fraction .123456 shortened to .123.
        QCOMPARE(post.value("media_urls").toArray(), (QJsonArray{"https://x/a.png", "https://x/b.png"}));
        QCOMPARE(post.value("scheduled_for").toString(), QString("2026-03-01T08:00:00.123Z"));
        QCOMPARE(post.value("impressions").toInt(), 12);
        QCOMPARE(post.value("status").toString(), QString("draft"));
        QVERIFY(QUuid::fromString(post.value("id").toString()).version() == QUuid::Random);

        // Two lenient inputs: a time without an offset is taken as UTC, and the string "90" is
        // accepted for a whole number and returned as a number.
        const QJsonObject appt = b.insert(u, "appointments",
                                          {{"user_id", u.id}, {"start_time", "2026-03-01 10:00:00"}, {"duration_minutes", "90"}});
        QCOMPARE(appt.value("start_time").toString(), QString("2026-03-01T10:00:00.000Z"));
        QCOMPARE(appt.value("duration_minutes").toInt(), 90);
        // Times compare as instants whatever offset the filter names.
        const WireReply r = b.request("GET",
                                      "/rest/v1/social_posts?scheduled_for=eq." + enc("2026-03-01T09:00:00.123+01:00"),
                                      {}, WireBackend::as(u));
        // 09:00:00.123 at +01:00 is 08:00:00.123 in UTC, the stored instant, so the post is found
        // although the two texts differ.
        QCOMPARE(r.array().size(), 1);
        // duration_minutes holds whole numbers, so 90.5 is an invalid value and gives 400, not an
        // empty list.
        QCOMPARE(b.request("GET", "/rest/v1/appointments?duration_minutes=eq.90.5", {}, WireBackend::as(u)).status, 400);
    }

    // Checks two effects the backend adds to a write: a new message updates its conversation, and
    // deleting a parent row removes the rows that refer to it.
    void cascadesAndDerivedColumns()
    {
        ManualClock clock;
        WireBackend b(&clock);
        const WireUser u = b.signUp("ann@example.com");
        const QString invoice = b.insert(u, "invoices", {{"user_id", u.id}, {"invoice_number", "INV-1"}}).value("id").toString();
        QVERIFY(!b.insert(u, "invoice_items", {{"invoice_id", invoice}, {"quantity", 2}, {"unit_price", 9.5}}).isEmpty());
        const QString conv = b.insert(u, "conversations", {{"user_id", u.id}, {"customer_name", "Bo"}}).value("id").toString();
        // Sets the message apart from the conversation by 30 seconds. Without the gap,
        // last_message_at could be the conversation's own creation time and the check would still
        // pass.
        clock.advance(std::chrono::seconds(30));
        const QJsonObject message = b.insert(u, "messages", {{"conversation_id", conv}, {"sender", "user"}, {"content", "Hello"}});
        QVERIFY(!b.insert(u, "ai_drafts", {{"conversation_id", conv}, {"draft_text", "Hi"}}).isEmpty());

        const QJsonObject c = b.request("GET", "/rest/v1/conversations?id=eq." + conv.toLatin1(), {}, WireBackend::as(u))
                                  .array()
                                  .first()
                                  .toObject();
        // The draft was added after the message, and last_message still reads "Hello", so drafts
        // do not count as messages.
        QCOMPARE(c.value("last_message").toString(), QString("Hello"));
        QCOMPARE(c.value("last_message_at").toString(), message.value("created_at").toString());
        QCOMPARE(c.value("last_message_at").toString(), QString("2026-01-05T09:00:30.000Z"));

        QCOMPARE(b.request("DELETE", "/rest/v1/invoices?id=eq." + invoice.toLatin1(), {}, WireBackend::as(u)).status, 204);
        QCOMPARE(b.request("DELETE", "/rest/v1/conversations?id=eq." + conv.toLatin1(), {}, WireBackend::as(u)).status, 204);
        // Items hang on the invoice, messages and drafts on the conversation. With both parents
        // gone, the three tables must be empty for this user.
        for (const QByteArray table : {"invoice_items", "messages", "ai_drafts"}) {
            const WireReply left = b.request("GET", "/rest/v1/" + table, {}, WireBackend::as(u));
            QCOMPARE(left.array(), QJsonArray());
        }
    }

    // Statements are prepared once and kept: one that failed while running
    // must serve the next request with the same text, and fail again alike.
    void statementsServeAgainAfterAFailure_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("failingPath");
        QTest::addColumn<QJsonValue>("failingBody");
        QTest::addColumn<QByteArray>("workingPath");
        QTest::addColumn<QJsonValue>("workingBody");
        QTest::addColumn<QString>("code");
        // One id to insert twice and one that is still free. The failing and the working body have
        // the same keys and differ in values alone.
        const QString taken = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString fresh = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // "self" is a placeholder: the table is filled before the test signs up its user, so the
        // real id is not known here and withOwner puts it in later.
        QTest::newRow("duplicate key")
            << QByteArray("POST") << QByteArray("/rest/v1/customers")
            << QJsonValue(QJsonObject{{"id", taken}, {"user_id", "self"}}) << QByteArray("/rest/v1/customers")
            << QJsonValue(QJsonObject{{"id", fresh}, {"user_id", "self"}}) << "23505";
        // "(" is an unclosed group and fails when the pattern is used, whereas "^A" is valid and
        // finds the customer Ann. The bodies are null because GET sends none.
        QTest::newRow("invalid regular expression")
            << QByteArray("GET") << QByteArray("/rest/v1/customers?name=match.(") << QJsonValue()
            << QByteArray("/rest/v1/customers?name=match.^A") << QJsonValue() << "2201B";
    }
    void statementsServeAgainAfterAFailure()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, failingPath);
        QFETCH(QJsonValue, failingBody);
        QFETCH(QByteArray, workingPath);
        QFETCH(QJsonValue, workingBody);
        QFETCH(QString, code);
        WireBackend b;
        const WireUser u = b.signUp("ann@example.com");
        // Replaces the placeholder with the new user's id. A null body becomes an empty object and
        // then no bytes at all.
        auto withOwner = [&](QJsonValue body) {
            QJsonObject o = body.toObject();
            if (o.value("user_id") == QJsonValue("self"))
                o.insert("user_id", u.id);
            return o.isEmpty() ? QByteArray() : json(o);
        };
        if (method == "POST") // the key the failing insert repeats
            QCOMPARE(b.request("POST", failingPath, withOwner(failingBody), WireBackend::as(u)).status, 201);
        else
            QVERIFY(!b.insert(u, "customers", {{"user_id", u.id}, {"name", "Ann"}}).isEmpty());
        // The two rounds give the sequence failure, success, failure, success, so each kind of
        // outcome is seen following the other.
        for (int i = 0; i < 2; ++i) {
            const WireReply failed = b.request(method, failingPath, withOwner(failingBody), WireBackend::as(u));
            QCOMPARE(failed.object().value("code").toString(), code);
            const WireReply worked = b.request(method, workingPath, withOwner(workingBody), WireBackend::as(u));
            QVERIFY2(worked.status == 200 || worked.status == 201, worked.body.constData());
            if (method == "POST") // a second run of the working insert is the duplicate now
                workingBody = QJsonObject{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"user_id", "self"}};
            else
                QCOMPARE(worked.array().size(), 1);
        }
    }

    // Read page by page, in order or skipping ahead, a list comes back as one
    // read gives it, whatever the order's directions and nulls; a write between
    // two pages moves the later pages as it moves that one read.
    void pagesMatchOneRead_data()
    {
        QTest::addColumn<QByteArray>("order");
        QTest::newRow("id") << QByteArray("id.asc");
        QTest::newRow("id desc") << QByteArray("id.desc");
        // Thirteen of the fifteen notes are null and two are "n", so pages begin and end inside
        // runs of equal values, where id has to decide.
        QTest::newRow("repeats and nulls last") << QByteArray("notes.asc,id.asc");
        QTest::newRow("nulls first by default") << QByteArray("notes.desc,id.asc");
        // Mixes directions and null positions in one order, so the place where a page ends cannot
        // be described by a single comparison.
        QTest::newRow("three terms") << QByteArray("notes.asc.nullsfirst,tax_rate.desc,id.desc");
        QTest::newRow("desc nullslast") << QByteArray("tax_rate.desc.nullslast,id.asc");
        QTest::newRow("dates") << QByteArray("issue_date.desc,id.asc");
        QTest::newRow("dates going up, nulls last") << QByteArray("issue_date.asc.nullslast,id.asc");
        QTest::newRow("never null, newest first") << QByteArray("created_at.desc,id.asc");
        QTest::newRow("never null, going up") << QByteArray("created_at.asc,id.desc");
        // Here nothing in the order separates equal notes. The pages can match the whole read only
        // if both break such ties in the same way.
        QTest::newRow("not ending in a key") << QByteArray("notes.asc");
    }
    void pagesMatchOneRead()
    {
        QFETCH(QByteArray, order);
        const QByteArray path = "/rest/v1/invoices?select=id&order=" + order;
        const auto ids = [&](const QByteArray &query) {
            const WireReply r = get(path + query);
            // QCOMPARE leaves its function with a plain return on failure, which does not compile
            // in a lambda that returns a list. The inner lambda gives it a void function to leave,
            // so a failure is recorded and the outer one goes on.
            [&] { QCOMPARE(r.status, 200); }();
            return column(r.array(), "id");
        };
        const auto page = [&](int offset) { return ids("&limit=2&offset=" + QByteArray::number(offset)); };

        const QStringList whole = ids("");
        QCOMPARE(whole.size(), invoiceRows.size());
        QStringList paged;
        // Offsets 0, 2 and so on to 14 make eight pages, the last with one row. Together they must
        // give each id once and in the same order.
        for (int offset = 0; offset < whole.size(); offset += 2)
            paged += page(offset);
        QCOMPARE(paged, whole);
        // Ahead of every page read so far, and back to an earlier one.
        QCOMPARE(page(0) + page(9), whole.mid(0, 2) + whole.mid(9, 2));
        // An odd offset begins in the middle of a page that was read before, so this page has to
        // come out right without starting where an earlier one ended.
        QCOMPARE(page(3), whole.mid(3, 2));

        // A row with nulls and one with values, each written after page 2.
        for (const QJsonValue &value : {QJsonValue(QJsonValue::Null), QJsonValue(1)}) {
            // Pages at 0 and 2 are read again right before the write, so anything remembered about
            // where the second one ended is out of date when page 4 is requested.
            QCOMPARE(page(0), whole.mid(0, 2));
            QCOMPARE(page(2), whole.mid(2, 2));
            // In the first round rate and note are null, in the second they are 1 and "a". The
            // date falls between the seeded rows of June and July 2025, so the new row lands at
            // different places depending on the order under test.
            const WireReply added = send("POST", "/rest/v1/invoices",
                                         QJsonObject{{"user_id", m_user.id},
                                                     {"customer_name", "added"},
                                                     {"invoice_number", "INV-added"},
                                                     {"tax_rate", value},
                                                     {"notes", value.isNull() ? value : QJsonValue("a")},
                                                     {"issue_date", "2025-06-15"}},
                                         {{"Prefer", "return=representation"}});
            QCOMPARE(added.status, 201);
            const QString id = added.array().first().toObject().value("id").toString();
            // The list as one read gives it after the write, now with 16 rows. The pages at 4 and
            // 14 are compared with this one, and the page at 14 is full for once.
            const QStringList now = ids("");
            QCOMPARE(page(4), now.mid(4, 2));
            QCOMPARE(page(14), now.mid(14, 2));
            // Returns the table to the seeded rows. The second round uses the same invoice number
            // again, and the next data row expects the original count.
            QCOMPARE(send("DELETE", "/rest/v1/invoices?id=eq." + id.toLatin1(), {}).status, 204);
            QCOMPARE(page(4), whole.mid(4, 2));
        }
    }

    // The pages of one read go to the event loop or, when one needs more than
    // its slice, to the reader connection, and each remembers where it ended
    // for the next: a page read on either after a write on the other comes
    // back as one read gives the list then. `places` is where each page is
    // read ('l' the event loop, 'w' the worker), `writeBefore` the page before
    // which a row is written that sorts ahead of every page (-1: none).
    void pagesOnTheLoopAndTheWorkerMatchOneRead_data()
    {
        QTest::addColumn<QByteArray>("places");
        QTest::addColumn<int>("writeBefore");
        QTest::newRow("worker after the loop") << QByteArray("lwlw") << -1;
        QTest::newRow("loop after the worker") << QByteArray("wlwl") << -1;
        QTest::newRow("worker after the loop, a write between") << QByteArray("lwww") << 1;
        QTest::newRow("loop after the worker, a write between") << QByteArray("wlll") << 1;
        QTest::newRow("worker after the worker, a write between") << QByteArray("wwww") << 2;
        QTest::newRow("loop after the loop, a write between") << QByteArray("llll") << 2;
    }
    void pagesOnTheLoopAndTheWorkerMatchOneRead()
    {
        QFETCH(QByteArray, places);
        QFETCH(int, writeBefore);
        // With four places this makes 800 rows, 801 after the write, which stays under the default
        // cap of 1,000. More would cut the unlimited read that the pages are compared with.
        constexpr int pageRows = 200;
        WireBackend b;
        const WireUser u = b.signUp("pages@example.com");
        QJsonArray body;
        // Every seventh row, starting with the first, has no date. The others share a date in
        // threes through i / 3: rows 3, 4 and 5 all get 2 January 2025. Pages therefore end among
        // equal dates, and the last one among nulls.
        for (int i = 0; i < pageRows * int(places.size()); ++i)
            body << QJsonObject{{"user_id", u.id},
                                {"invoice_number", QStringLiteral("INV-%1").arg(i)},
                                {"issue_date", i % 7 ? QJsonValue(QDate(2025, 1, 1).addDays(i / 3).toString(Qt::ISODate))
                                                     : QJsonValue(QJsonValue::Null)}};
        QCOMPARE(b.request("POST", "/rest/v1/invoices", json(body), WireBackend::as(u)).status, 201);
        const QByteArray path = "/rest/v1/invoices?select=id&order=issue_date.asc.nullslast,id.asc";
        const auto ids = [&](const QByteArray &query) {
            const WireReply r = b.request("GET", path + query, {}, WireBackend::as(u));
            [&] { QCOMPARE(r.status, 200); }();
            return column(r.array(), "id");
        };

        for (int p = 0; p < places.size(); ++p) {
            if (p == writeBefore) {
                // Dated a year before the rest, so it becomes the first row and pushes the others
                // back by one. A page that continued from a remembered end without noticing would
                // be off by one row.
                const QJsonObject early{{"user_id", u.id}, {"invoice_number", "INV-early"}, {"issue_date", "2024-01-01"}};
                QCOMPARE(b.request("POST", "/rest/v1/invoices", json(early), WireBackend::as(u)).status, 201);
            }
            // A slice of no time sends a page of this many rows off the loop; an
            // hour keeps it there.
            const bool worker = places[p] == 'w';
            b.backend.setEventLoopSlice(worker ? std::chrono::milliseconds(0) : std::chrono::hours(1));
            // Read again for each page because the write changes the list. It has to come before
            // the counter is noted, since this long read may leave the loop itself and must not be
            // counted for the page.
            const QStringList whole = ids("");
            const int offTheLoop = b.backend.longRequestCount();
            const QStringList page =
                ids("&limit=" + QByteArray::number(pageRows) + "&offset=" + QByteArray::number(p * pageRows));
            // Proves that the page was read where the table says. Without this check the test
            // could pass with every page read in the same place.
            QCOMPARE(b.backend.longRequestCount() - offTheLoop, worker ? 1 : 0);
            QCOMPARE(page, whole.mid(p * pageRows, pageRows));
        }
    }
};

// The class with Q_OBJECT is defined in this source file, so the code that moc generates for it is
// included below, after the full definition.
VORMELD_TEST_MAIN(TstRest)
#include "tst_rest.moc"
