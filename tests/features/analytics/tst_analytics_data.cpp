// The revenue figures: totals and sums, the three series on fixed dates (a
// zone with summer time), and the live computation against the local backend:
// items that arrive after their invoice, and a server that caps its replies.

#include "features/analytics/analytics_data.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/wire_helpers.h"
#include "support/backend_fixture.h"
#include "support/money_compare.h"
#include "support/run_task.h"
#include "support/test_main.h"
#include "support/time_zone.h"
#include "platform/error/error.h"
#include "platform/format/date_format.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace vormeld;
using namespace vormeld::test;

// Checks the figures at two levels. The first tests hand rows built here straight to
// computeAnalytics and invoiceFigures with a fixed "now"; the later ones listen to
// analyticsDataStream or AnalyticsRows while rows change behind them, either in the local backend
// or through canned replies and pushed frames. Item changes wait on the fixture's clock, which
// stands still until a test advances it, so a test decides when such a change may show. The zone
// is fixed because issue dates, labels and "now" are local: the expected texts, and the day with
// 23 hours, hold only in this zone.
VORMELD_TEST_TIME_ZONE("America/New_York");

namespace {

// Without a date the row has no issue_date key at all: such an invoice counts in the sums but
// gives no point in the series.
Row invoice(const QString &id, const QString &status, const QString &date = {})
{
    Row row{{"id", id}, {"status", status}};
    if (!date.isEmpty())
        row.insert("issue_date", date);
    return row;
}

// The item names no invoice; the key it is stored under in a test's hash decides where it belongs.
Row item(double quantity, double price)
{
    return {{"quantity", quantity}, {"unit_price", price}};
}

// A row change of `table` as the hosted realtime server sends it on `topic`.
QVariantMap rowChange(const QString &topic, const QString &table, const QString &type, const QVariantMap &record,
                      const QVariantMap &oldRecord = {})
{
    // The change itself sits two levels down, under payload and data. For a deletion the tests
    // leave record empty and give the id in old_record.
    return {{"topic", topic},
            {"event", "postgres_changes"},
            {"ref", QVariant()},
            {"payload", QVariantMap{{"ids", QVariantList{1}},
                                    {"data", QVariantMap{{"schema", "public"},
                                                         {"table", table},
                                                         {"type", type},
                                                         {"commit_timestamp", "2026-01-05T09:00:00.000Z"},
                                                         {"columns", QVariantList()},
                                                         {"record", record},
                                                         {"old_record", oldRecord}}}}}};
}

QVariantMap itemChange(const QString &topic, const QString &type, const QVariantMap &record,
                       const QVariantMap &oldRecord = {})
{
    return rowChange(topic, "invoice_items", type, record, oldRecord);
}

// The server's rows: one paid invoice of `day` with one item of 2 x 50; the
// items' read fails while `*itemsFail` holds.
void routeOnePaidInvoice(WireFixture &w, const QString &day, const bool *itemsFail = nullptr,
                         const QString &invoiceId = "i1", const QString &itemId = "t1")
{
    // The texts are captured by value because the handler runs long after this call has returned.
    // The flag is captured as a pointer, so a test can switch the failure off between two
    // requests.
    w.route([day, itemsFail, invoiceId, itemId](const RecordedRequest &r) {
        // A path other than the two tables gets an empty list with status 200.
        QByteArray body = "[]";
        if (r.path() == "/rest/v1/invoices") {
            body = QJsonDocument(QJsonArray{QJsonObject{{"id", invoiceId}, {"status", "paid"}, {"issue_date", day}}})
                       .toJson(QJsonDocument::Compact);
        } else if (r.path() == "/rest/v1/invoice_items" && itemsFail && *itemsFail) {
            return CannedReply::json(503, R"({"message":"The database is busy"})");
        } else if (r.path() == "/rest/v1/invoice_items") {
            body = QJsonDocument(QJsonArray{QJsonObject{
                                     {"id", itemId}, {"invoice_id", invoiceId}, {"quantity", 2}, {"unit_price", 50}}})
                       .toJson(QJsonDocument::Compact);
        }
        CannedReply reply = CannedReply::json(200, body);
        // The header says rows 0 to 0 out of 1, so a reader that goes by the total knows the
        // single row is everything.
        reply.headers.emplaceBack("Content-Range", "0-0/1");
        return reply;
    });
}

// The topic of the joined channel whose name holds `part` and not `notPart`.
QString joinedTopic(RecordingServer &server, const QString &part, const QString &notPart = {})
{
    // Takes the first join that fits. An empty text means that no such channel has joined yet,
    // which callers can wait on.
    for (const QVariantMap &join : server.framesWithEvent("phx_join")) {
        const QString topic = join.value("topic").toString();
        if (topic.contains(part) && (notPart.isEmpty() || !topic.contains(notPart)))
            return topic;
    }
    return {};
}

// Noon by default keeps the date clear of midnight; the tests pass hour 0 where the edge of the
// day is the point.
QDateTime localAt(int y, int m, int d, int hour = 12)
{
    return QDateTime(QDate(y, m, d), QTime(hour, 0));
}

// One text for each point, such as "Jan 5=-10", lets a single comparison check order, label and
// value. QString::number keeps six significant digits, so 1058.53 is exact but 123456.78 would
// read as 123457: keep expected values within six digits.
QStringList labels(const AnalyticsData &data)
{
    QStringList out;
    for (const RevenuePoint &p : data.points)
        out << p.label + "=" + QString::number(p.value.toDouble());
    return out;
}

} // namespace

// Each slot builds its own rows or fixture, so the tests do not depend on their order. A slot
// ending in _data supplies the table for the slot of the same name, which runs once for each row.
class TstAnalyticsData : public QObject
{
    Q_OBJECT

private slots:
    void totalsAndSums()
    {
        QHash<QString, QList<Row>> items;
        // 2 x 50 + 1 x 20 is 120, 10 % tax makes it 132, and the discount of 5 gives 127. The
        // discount comes off after the tax: taken before it, the result would be 126.50.
        Row taxed = invoice("a", "paid", "2026-01-02");
        taxed.insert("tax_rate", 10);
        taxed.insert("discount", 5);
        items["a"] = {item(2, 50), item(1, 20)};
        const AnalyticsData one = computeAnalytics({taxed}, items, AnalyticsPeriod::year, localAt(2026, 1, 5));
        QCOMPARE(one.billed, money("127"));

        // Seven rows: paid 100, sent 50, overdue 30, "disputed" 7, a draft and a
        // cancelled one of 1,000 each, and one without status (a draft).
        QList<Row> rows{invoice("p", "paid"), invoice("s", "sent"), invoice("o", "overdue"),
                        invoice("x", "disputed"), invoice("d", "draft"), invoice("c", "cancelled"),
                        Row{{"id", "n"}}};
        items = {{"p", {item(1, 100)}}, {"s", {item(1, 50)}}, {"o", {item(3, 10)}}, {"x", {item(7, 1)}},
                 {"d", {item(1, 1000)}}, {"c", {item(1, 1000)}}, {"n", {item(1, 1000)}}};
        const AnalyticsData sums = computeAnalytics(rows, items, AnalyticsPeriod::month, localAt(2026, 1, 5));
        // Billed is 100 + 50 + 30 + 7. An unknown status such as "disputed" counts as billed and
        // unpaid, while drafts and cancelled invoices stay out.
        QCOMPARE(sums.billed, money("187"));
        QCOMPARE(sums.collected, money("100"));
        QCOMPARE(sums.outstanding, money("87"));
        // The invoice count takes in every row, also the draft, the cancelled one and the one
        // without status; only the money sums and the paid and unpaid counts leave those out.
        QCOMPARE(sums.invoiceCount, 7);
        QCOMPARE(sums.paidCount, 1);
        QCOMPARE(sums.unpaidCount, 3);
        QVERIFY(sums.points.isEmpty()); // no issue dates

        // Without items: minus the discount; missing quantity or price count 0.
        Row bare = invoice("b", "sent", "2026-01-05");
        bare.insert("discount", 10);
        const AnalyticsData minus = computeAnalytics({bare}, {{"b", {Row{{"quantity", 3}}}}},
                                                     AnalyticsPeriod::day, localAt(2026, 1, 5));
        // 3 pieces without a price come to 0, less the discount of 10. A total may go below zero
        // and is not cut off there, neither in the sum nor in the series.
        QCOMPARE(minus.outstanding, money("-10"));
        QCOMPARE(labels(minus), QStringList{"Jan 5=-10"});

        QCOMPARE(computeAnalytics({}, {}, AnalyticsPeriod::day, localAt(2026, 1, 5)).invoiceCount, 0);
    }

    // The sums add each invoice's total as its page shows it: three invoices of
    // 1 x 9.27 at 7.9 % each show $10.00 (exactly 10.00233) and sum to $30.00.
    void sumsAddTheShownTotals()
    {
        // Adding the exact values would give 30.00699, shown as $30.01, which no longer matches
        // three pages of $10.00. Rounding each invoice before adding keeps the sum equal to what a
        // user can add up by hand.
        QList<Row> rows;
        QHash<QString, QList<Row>> items;
        for (const char *id : {"a", "b", "c"}) {
            Row row = invoice(id, "paid", "2026-01-05");
            row.insert("tax_rate", 7.9);
            rows << row;
            items[id] = {item(1, 9.27)};
        }
        Row parts = invoice("p", "sent", "2026-01-05");
        parts.insert("tax_rate", 12.5);
        parts.insert("discount", 2.65);
        // 5 x 183.32 is 916.60, with 12.5 % tax 1031.175, less 2.65 is 1028.525. The half cent
        // goes up.
        items["p"] = {item(5, 183.32)}; // $1,028.53
        Row stamps = invoice("s", "overdue", "2026-01-04");
        stamps.insert("tax_rate", 12.5);
        // 1.5 x 0.15 is 0.225, which becomes 0.23 before the tax is added; 0.23 with 12.5 % is
        // 0.25875, so $0.26. Without that first rounding the result would be 0.253125 and show as
        // $0.25.
        items["s"] = {item(1.5, 0.15)}; // $0.26
        rows << stamps << parts;
        const AnalyticsData data = computeAnalytics(rows, items, AnalyticsPeriod::day, localAt(2026, 1, 5));
        QCOMPARE(data.collected, money("30.00"));
        QCOMPARE(data.outstanding, money("1028.79"));
        QCOMPARE(data.billed, money("1058.79"));
        // The invoice of 4 January was added after three of 5 January, yet its point comes first:
        // the series goes by date, not by row order. The second point joins paid and sent
        // invoices, 30.00 + 1028.53.
        QCOMPARE(labels(data), (QStringList{"Jan 4=0.26", "Jan 5=1058.53"}));
        const AnalyticsData yearly = computeAnalytics(rows, items, AnalyticsPeriod::year, localAt(2026, 1, 5));
        // The yearly label is the month and a two-digit year, so "Jan 26" means January 2026 and
        // not the 26th.
        QCOMPARE(labels(yearly), QStringList{"Jan 26=1058.79"});
    }

    // A stored update time reads as the general date reader reads it, in the
    // server's own form and in every other one it accepts; the moment is what
    // counts, not its zone.
    void updateTimesReadAsTheGeneralReader_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("utc offset") << "2026-03-02T09:00:00+00:00";
        QTest::newRow("microseconds") << "2026-03-02T09:00:00.123456+00:00";
        QTest::newRow("one fraction digit") << "2026-03-02T09:00:00.5Z";
        // 23:30 at -05:30 is 05:00 UTC on the next day, so the date changes with the zone.
        QTest::newRow("negative offset") << "2026-03-01T23:30:00-05:30";
        // 01:15 at +14:00 is still 11:15 UTC on the day before.
        QTest::newRow("positive offset") << "2026-03-02T01:15:00.999+14:00";
        QTest::newRow("no zone, local") << "2026-03-02T09:00:00";
        QTest::newRow("space, short zone") << "2026-03-02 09:00:00+01";
        QTest::newRow("date only") << "2026-03-02";
        // New York's clocks jump from 2:00 to 3:00 on this day, so 2:30 does not exist there.
        QTest::newRow("summer time gap, local") << "2026-03-08T02:30:00";
        QTest::newRow("not a date") << "2026-02-30T09:00:00Z";
        QTest::newRow("hour past the day") << "2026-03-02T24:00:00Z";
    }
    void updateTimesReadAsTheGeneralReader()
    {
        QFETCH(QString, text);
        Row row = invoice("a", "paid");
        row.insert("updated_at", text);
        std::optional<QDateTime> read;
        std::optional<QString> failure;
        // The throw is kept instead of ending the test, because for some rows it is the right
        // result; which ones is known only after the general reader has been asked.
        try {
            read = invoiceFigures({row}, QHash<QString, QList<Row>>{}).first().updatedAt;
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        // The table holds no expected values: parseIsoDateTime decides, and the two must agree. A
        // text it refuses has to fail here too, with the column's name in the message.
        const std::optional<QDateTime> expected = parseIsoDateTime(text);
        if (!expected) {
            QVERIFY(failure && failure->contains("updated_at"));
            return;
        }
        QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
        QVERIFY(read.has_value());
        // Compared in milliseconds, so digits beyond the third of a fraction do not count.
        QCOMPARE(read->toMSecsSinceEpoch(), expected->toMSecsSinceEpoch());
    }

    // A long history is worked out in runs side by side: the figures keep the
    // rows' order, and the first row that fails in that order is the one named.
    void longHistoryKeepsItsOrder()
    {
        QList<Row> rows;
        QHash<QString, QList<Row>> items;
        // Enough rows for the work to be split. Each total is the row's own index in dollars, so a
        // figure that lands in the wrong place shows at once.
        for (int i = 0; i < 20000; ++i) {
            const QString id = QString::number(i);
            rows << invoice(id, i % 2 ? "paid" : "sent");
            items[id] = {item(1, i)};
        }
        const QList<InvoiceFigure> figures = invoiceFigures(rows, items);
        QCOMPARE(figures.size(), rows.size());
        // Takes 21 samples, from 0 to 19940. The odd step makes them alternate between sent and
        // paid rows.
        for (int i = 0; i < figures.size(); i += 997) {
            QCOMPARE(figures.at(i).row.value("id").toString(), QString::number(i));
            QCOMPARE(figures.at(i).total, Money::fromCents(qint64(i) * 100));
        }
        // Three rows are broken, set in an order other than their position: 9000 has a bad price,
        // 15000 a bad status, 17000 a bad tax rate. Row 9000 comes first in the list, so its
        // column must be the one named, whichever run ends first.
        rows[17000].insert("tax_rate", "late");
        items["9000"] = {Row{{"unit_price", "early"}}};
        rows[15000].insert("status", 3);
        try {
            invoiceFigures(rows, items);
            QFAIL("no failure");
        } catch (const std::exception &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains("unit_price"), e.what());
        }
    }

    void wrongTypeFails_data()
    {
        QTest::addColumn<Row>("row");
        QTest::addColumn<Row>("line");
        QTest::addColumn<QString>("column");
        Row text = invoice("a", "sent");
        // A text that looks like a number is still refused and not converted; otherwise a changed
        // column type would pass unnoticed into the sums.
        text.insert("tax_rate", "10");
        QTest::newRow("text tax rate") << text << Row() << "tax_rate";
        // In the other two rows the line is empty, which counts as 0 and does not fail, so only
        // the column under test can cause the error.
        QTest::newRow("text price") << invoice("a", "sent") << Row{{"unit_price", "5"}} << "unit_price";
        QTest::newRow("number status") << Row{{"id", "a"}, {"status", 3}} << Row() << "status";
    }
    void wrongTypeFails()
    {
        QFETCH(Row, row);
        QFETCH(Row, line);
        QFETCH(QString, column);
        try {
            computeAnalytics({row}, {{"a", {line}}}, AnalyticsPeriod::day, localAt(2026, 1, 5));
            QFAIL("no failure");
        } catch (const std::exception &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(column), e.what());
        }
    }

    void series_data()
    {
        // The period is a plain number, cast in the test: 0 is day, 1 is month and 2 is year.
        QTest::addColumn<int>("period");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QStringList>("dates");
        QTest::addColumn<QStringList>("expected");

        QStringList sixteen;
        // Counts back from 31 March: 20 days gives 11 March and 5 days gives 26 March, sixteen
        // days with both ends. Days without an invoice between them are filled with 0, but the
        // series begins and ends at the dated invoices and not at the edges of the window.
        for (int day = 20; day >= 5; --day)
            sixteen << QDate(2026, 3, 31).addDays(-day).toString("MMM d") + (day == 20 || day == 5 ? "=10" : "=0");
        QTest::newRow("daily gaps") << 0 << localAt(2026, 3, 31) << QStringList{"2026-03-11", "2026-03-26"}
                                    << sixteen;
        // 1 March is exactly 30 days before "now" and is already outside.
        QTest::newRow("daily 30 days ago") << 0 << localAt(2026, 3, 31) << QStringList{"2026-03-01", "2026-02-10"}
                                           << QStringList();
        // "Now" is midnight, the first moment of the day: an invoice of today must count even
        // then.
        QTest::newRow("daily today") << 0 << localAt(2026, 3, 31, 0) << QStringList{"2026-03-31"}
                                     << QStringList{"Mar 31=10"};
        // Next year's 20 March has the label of a window day, but is no window day.
        QTest::newRow("daily next year") << 0 << localAt(2026, 3, 31) << QStringList{"2027-03-20"}
                                         << QStringList();
        // 8 March 2026 has 23 hours in New York: every day still has one label.
        QTest::newRow("daily over DST") << 0 << localAt(2026, 3, 20, 0)
                                        << QStringList{"2026-03-07", "2026-03-09"}
                                        << QStringList{"Mar 7=10", "Mar 8=0", "Mar 9=10"};
        // The month view reaches back to the first day of the month eleven months ago: from 15
        // March 2026, 1 April 2025 is in and 31 March 2025 is out. Invoices are not added up by
        // day here, so three of one date stay three points, and a future date is kept.
        QTest::newRow("monthly bounds") << 1 << localAt(2026, 3, 15)
                                        << QStringList{"2025-03-31", "2025-04-01", "2026-03-15", "2026-03-15",
                                                       "2026-03-15", "2026-05-02"}
                                        << QStringList{"Apr 1=10", "Mar 15=10", "Mar 15=10", "Mar 15=10",
                                                       "May 2=10"};
        // The year view adds up by calendar month: 2 and 30 March 2024 make one point of 20, while
        // March 2025 is a point of its own. Empty months are not filled, nothing is too old, and a
        // date that cannot be read is passed over without an error.
        QTest::newRow("yearly") << 2 << localAt(2026, 3, 15)
                                << QStringList{"2024-01-09", "2024-03-02", "2024-03-30", "2025-03-01", "bad"}
                                << QStringList{"Jan 24=10", "Mar 24=20", "Mar 25=10"};
    }
    void series()
    {
        QFETCH(int, period);
        QFETCH(QDateTime, now);
        QFETCH(QStringList, dates);
        QFETCH(QStringList, expected);
        QList<Row> rows;
        QHash<QString, QList<Row>> items;
        for (int i = 0; i < dates.size(); ++i) {
            const QString id = QString::number(i);
            // All of these invoices are drafts, and the expected points still carry their 10: the
            // series takes in drafts, although the billed sum does not.
            rows << invoice(id, "draft", dates.at(i));
            items[id] = {item(1, 10)};
        }
        QCOMPARE(labels(computeAnalytics(rows, items, AnalyticsPeriod(period), now)), expected);
    }

    void liveWithItemsAfterTheirInvoice()
    {
        BackendFixture f;
        BackendFixture::User &user = f.user();
        QList<AnalyticsData> seen;
        QStringList errors;
        // Errors are collected too, so that a failure on the way shows at the end even if later
        // figures come out right.
        const Subscription subscription =
            analyticsDataStream(*user.client, f.clock(), AnalyticsPeriod::day)
                .listen([&](const AnalyticsData &d) { seen << d; },
                        [&](const std::exception_ptr &e) { errors << errorText(e); });
        QTRY_COMPARE(seen.size(), 1);
        QCOMPARE(seen.last().invoiceCount, 0);

        // Written by the server, as another client's writes arrive.
        const QString today = f.clock().now().toLocalTime().date().toString(Qt::ISODate);
        const QVariantMap stored = f.backend().insertRowAsService(
            "invoices", {{"user_id", user.id}, {"status", "paid"}, {"issue_date", today}, {"tax_rate", 10}});
        const QString id = stored.value("id").toString();
        // A new invoice shows without the clock being moved; only items are debounced. It has no
        // items yet, so its total is 0.
        QTRY_COMPARE(seen.size(), 2);
        QCOMPARE(seen.last().collected, money("0"));

        // Both items fall into one debounce and must bring one update together: the list goes from
        // 2 to 3 entries, not to 4.
        f.backend().insertRowAsService("invoice_items", {{"invoice_id", id}, {"quantity", 2}, {"unit_price", 50}});
        f.backend().insertRowAsService("invoice_items", {{"invoice_id", id}, {"quantity", 1}, {"unit_price", 20}});
        // Debounced on the clock: nothing before 300 ms have passed.
        QTest::qWait(100);
        // The wait is real time, in which the changes can arrive; the fixture's clock has not
        // moved, so nothing may show yet.
        QCOMPARE(seen.size(), 2);
        // Each try first moves the clock by 100 ms and then looks, so the 300 ms pass after a few
        // tries, even if an item's change arrives late. 2 x 50 + 20 with 10 % tax is 132.
        QTRY_VERIFY((f.clock().advance(std::chrono::milliseconds(100)), seen.size() == 3));
        QCOMPARE(seen.last().collected, money("132"));
        QCOMPARE(labels(seen.last()), QStringList{QDate::fromString(today, Qt::ISODate).toString("MMM d") + "=132"});
        QVERIFY(errors.isEmpty());
    }

    void everyItemUnderAReplyCap()
    {
        BackendFixture f;
        BackendFixture::User &user = f.user();
        QList<Row> invoices;
        for (int i = 0; i < 300; ++i)
            invoices << Row{{"user_id", user.id}, {"status", "sent"}, {"issue_date", "2025-06-01"}};
        // Written and read back before the cap is set, so that all 300 ids are there for the
        // items.
        const QList<Row> stored = runTask(user.client->from("invoices").insert(invoices).select("id").execute());
        QList<Row> items;
        for (const Row &row : stored)
            items << Row{{"invoice_id", row.value("id")}, {"quantity", 1}, {"unit_price", 2}};
        runTask(user.client->from("invoice_items").insert(items).execute());
        // With 50 rows to a reply, each table takes at least six reads. A reader that stopped
        // after the first would report 50 invoices and not 300.
        f.backend().setMaxRows(50);

        std::optional<AnalyticsData> data;
        const Subscription subscription = analyticsDataStream(*user.client, f.clock(), AnalyticsPeriod::year)
                                              .listen([&](const AnalyticsData &d) { data = d; });
        QTRY_VERIFY_WITH_TIMEOUT(data.has_value(), 20000);
        QCOMPARE(data->invoiceCount, 300);
        // 300 invoices of 1 x 2 each. A missing page of items would leave the invoice count right
        // and only this sum too low.
        QCOMPARE(data->outstanding, money("600"));
        QCOMPARE(labels(*data), QStringList{"Jun 25=600"});
    }

    // A history of tens of thousands of items has them grouped by invoice as
    // they are read, in shards side by side, while their index by id is made:
    // the figures are those of the rows worked out in one pass, before and
    // after an item and an invoice change.
    void aLongHistoryGivesTheFiguresOfOnePass()
    {
        BackendFixture f;
        BackendFixture::User &user = f.user();
        const QStringList statuses{"paid", "sent", "overdue", "draft", "cancelled"};
        QList<Row> invoices;
        // The five statuses take turns, so each has 460 invoices. The dates spread over 700 days,
        // and every third invoice has tax, so rounding matters in the sums.
        for (int i = 0; i < 2300; ++i) {
            invoices << Row{{"user_id", user.id},
                            {"status", statuses.at(i % statuses.size())},
                            {"issue_date", QDate(2026, 1, 5).addDays(-(i % 700)).toString(Qt::ISODate)},
                            {"tax_rate", i % 3 == 0 ? 7.5 : 0}};
        }
        const QList<Row> stored =
            runTask(user.client->from("invoices").insert(invoices).select("id").execute(), std::chrono::minutes(2));
        QList<Row> items;
        for (qsizetype i = 0; i < stored.size(); ++i) {
            // Nine items for each of the 2300 invoices make 20700. Quantities go from 1 to 4 and
            // prices from 0.05 to 4.55, so an item filed under the wrong invoice is likely to
            // change a total.
            for (int j = 0; j < 9; ++j) {
                items << Row{{"invoice_id", stored.at(i).value("id")},
                             {"quantity", (i + j) % 4 + 1},
                             {"unit_price", 0.25 * double(j + i % 11) + 0.05}};
            }
        }
        const QList<Row> storedItems = runTask(
            user.client->from("invoice_items").insert(items).select("id").execute(), std::chrono::minutes(2));
        QCOMPARE(storedItems.size(), 20700);

        // The yardstick: reads both tables anew and groups the items in one plain loop, without
        // AnalyticsRows. It shows the rows as they are at the call, so call it again after each
        // write.
        const auto onePass = [&] {
            QueryBuilder invoiceRead = user.client->from("invoices");
            invoiceRead.select("*").eq("user_id", user.id);
            const QList<Row> readInvoices = runTask(invoiceRead.executeAll(), std::chrono::minutes(1));
            QueryBuilder itemRead = user.client->from("invoice_items");
            itemRead.select("*");
            QHash<QString, QList<Row>> byInvoice;
            for (const Row &row : runTask(itemRead.executeAll(), std::chrono::minutes(1)))
                byInvoice[row.value("invoice_id").toString()] << row;
            return computeAnalytics(readInvoices, byInvoice, AnalyticsPeriod::year, f.clock().now());
        };
        // The sums and counts are compared exactly, the points through their labels with six
        // digits.
        const auto same = [](const AnalyticsData &a, const AnalyticsData &b) {
            return a.billed == b.billed && a.collected == b.collected && a.outstanding == b.outstanding
                   && a.invoiceCount == b.invoiceCount && a.paidCount == b.paidCount
                   && a.unpaidCount == b.unpaidCount && labels(a) == labels(b);
        };

        AnalyticsRows rows(*user.client, f.clock());
        QList<AnalyticsData> seen;
        const Subscription subscription =
            rows.figures(AnalyticsPeriod::year).listen([&](const AnalyticsData &d) { seen << d; });
        QTRY_VERIFY_WITH_TIMEOUT(!seen.isEmpty(), 60000);
        AnalyticsData expected = onePass();
        QCOMPARE(seen.last().invoiceCount, 2300);
        QVERIFY2(same(seen.last(), expected), qPrintable(labels(seen.last()).join(' ')));

        // An item's quantity, then an invoice's status.
        runTask(user.client->from("invoice_items")
                    .update({{"quantity", 40}})
                    .eq("id", storedItems.at(9 * 5).value("id").toString())
                    .execute());
        // In the order of insertion, item 45 is the first of invoice 5, a paid one without tax:
        // its quantity goes from 2 to 40 at 1.30, so collected should grow by 49.40.
        expected = onePass();
        // The clock moves on with every try, since the item's change may arrive after an earlier
        // move and then needs another one.
        QTRY_VERIFY_WITH_TIMEOUT((f.clock().advance(kItemsDebounce), same(seen.last(), expected)), 20000);
        runTask(user.client->from("invoices")
                    .update({{"status", "paid"}})
                    .eq("id", stored.at(1).value("id").toString())
                    .execute());
        expected = onePass();
        // No clock move here: a change of an invoice does not wait for the items' debounce.
        QTRY_VERIFY_WITH_TIMEOUT(same(seen.last(), expected), 20000);
        // 460 invoices were paid at first; invoice 1 was "sent" and is now one more.
        QCOMPARE(seen.last().paidCount, 461);
    }

    // The rows are read once: item changes are applied to the items read, a
    // deletion of an item that was not read (another tenant's, which the hosted
    // service does not filter) changes nothing, and another period's figures
    // come at once from the same rows. The items keep ids in a form of their
    // own: whatever form the ids take, an item belongs to its invoice alone.
    void itemChangesApplyToTheRowsRead_data()
    {
        QTest::addColumn<QString>("invoiceId");
        QTest::addColumn<QString>("firstItem");
        QTest::addColumn<QString>("secondItem");
        QTest::addColumn<QString>("otherItem");
        QTest::newRow("texts") << "i1" << "t1" << "t2" << "someone-elses";
        QTest::newRow("the server's UUIDs")
            << "0b6f2c1e-94d2-4a57-8e1f-2c3d4e5f6a7b" << "5d0c7e9a-1b2c-4d3e-8f40-5a6b7c8d9e0f"
            << "5d0c7e9a-1b2c-4d3e-8f40-5a6b7c8d9e10" << "5d0c7e9a-1b2c-4d3e-8f40-5a6b7c8d9e11";
        // Capitals and braces are not the server's form: the same UUID in
        // another form is another id, as for texts.
        QTest::newRow("UUIDs in other forms")
            << "0B6F2C1E-94D2-4A57-8E1F-2C3D4E5F6A7B" << "{5d0c7e9a-1b2c-4d3e-8f40-5a6b7c8d9e0f}"
            << "5D0C7E9A-1B2C-4D3E-8F40-5A6B7C8D9E0F" << "5d0c7e9a-1b2c-4d3e-8f40-5a6b7c8d9e0f";
        // The nil UUID is an id like any other: the invoice that bears it must keep its items. The
        // items have plain texts as ids here, so both forms meet in one set of rows.
        QTest::newRow("the nil UUID") << "00000000-0000-0000-0000-000000000000" << "t1" << "t2" << "";
    }
    void itemChangesApplyToTheRowsRead()
    {
        QFETCH(QString, invoiceId);
        QFETCH(QString, firstItem);
        QFETCH(QString, secondItem);
        QFETCH(QString, otherItem);
        WireFixture w; // now: Monday 2026-01-05 04:00 local
        w.signIn();
        const QString today = w.clock.now().toLocalTime().date().toString(Qt::ISODate);
        routeOnePaidInvoice(w, today, nullptr, invoiceId, firstItem);
        AnalyticsRows rows(*w.client, w.clock);
        QList<AnalyticsData> seen;
        const Subscription month = rows.figures(AnalyticsPeriod::month).listen([&](const AnalyticsData &d) { seen << d; });
        QTRY_COMPARE(seen.size(), 1);
        QCOMPARE(seen.last().collected, money("100.00"));
        // Taken once the first figures are there. The same number at the end proves that neither
        // the changes nor the second period sent a request.
        const qsizetype reads = w.server.requests().size();

        // Frames reach the client's channel only under the topic it joined with, so the topic is
        // read from the join and not written out here.
        QString topic;
        for (const QVariantMap &join : w.server.framesWithEvent("phx_join"))
            if (join.value("topic").toString().contains("invoice_items"))
                topic = join.value("topic").toString();
        QVERIFY(!topic.isEmpty());
        const auto push = [&](const QString &type, const QVariantMap &record, const QVariantMap &old = {}) {
            w.server.pushFrame(itemChange(topic, type, record, old));
        };
        // The clock moves past the debounce until the figures come: a change
        // that reaches the client after one move is applied on the next.
        const auto figuresAfterDebounce = [&](qsizetype count) {
            // Gives false if the figures do not come within the default wait. It accepts more than
            // `count`, so the tests compare the exact size afterwards.
            return QTest::qWaitFor([&] {
                w.clock.advance(kItemsDebounce);
                return seen.size() >= count;
            });
        };

        // The first wait lets the frame arrive before the clock moves. Without it the debounce
        // could pass with nothing pending, and the test would prove nothing.
        push("DELETE", {}, {{"id", otherItem}});
        QTest::qWait(50);
        w.clock.advance(kItemsDebounce);
        QTest::qWait(50); // figures that should not come would come now
        QCOMPARE(seen.size(), 1);
        // 100 + 1 x 20 is 120.
        push("INSERT", {{"id", secondItem}, {"invoice_id", invoiceId}, {"quantity", 1}, {"unit_price", 20}});
        QVERIFY(figuresAfterDebounce(2));
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen.last().collected, money("120.00"));
        // The deletion names only the item's id and no invoice, so the rows must find the invoice
        // from the id alone. 120 less the first item's 100 leaves 20.
        push("DELETE", {}, {{"id", firstItem}});
        QVERIFY(figuresAfterDebounce(3));
        QCOMPARE(seen.size(), 3);
        QCOMPARE(seen.last().collected, money("20.00"));

        std::optional<AnalyticsData> daily;
        const Subscription day = rows.figures(AnalyticsPeriod::day).listen([&](const AnalyticsData &d) { daily = d; });
        // Checked right after listen, with no event loop in between: the second period must be
        // answered from the rows in memory during the call itself.
        QVERIFY(daily.has_value()); // at once, without a wait
        QCOMPARE(daily->collected, money("20.00"));
        QCOMPARE(labels(*daily), QStringList{QDate::fromString(today, Qt::ISODate).toString("MMM d") + "=20"});
        QCOMPARE(w.server.requests().size(), reads);
    }

    // A failed read of the items shows as an error; the next change of an
    // invoice or an item reads them again and its figures replace the error.
    void failedItemReadRecoversOnTheNextChange_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("an invoice changes") << "invoices";
        QTest::newRow("an item changes") << "invoice_items";
    }
    void failedItemReadRecoversOnTheNextChange()
    {
        QFETCH(QString, table);
        WireFixture w;
        w.signIn();
        const QString today = w.clock.now().toLocalTime().date().toString(Qt::ISODate);
        // The flag starts as true, so the invoices load while their items fail.
        bool itemsFail = true;
        routeOnePaidInvoice(w, today, &itemsFail);
        AnalyticsRows rows(*w.client, w.clock);
        QList<AnalyticsData> seen;
        QStringList errors;
        const Subscription month = rows.figures(AnalyticsPeriod::month)
                                       .listen([&](const AnalyticsData &d) { seen << d; },
                                               [&](const std::exception_ptr &e) { errors << errorText(e); });
        QTRY_VERIFY(!errors.isEmpty());

        // Looked up anew on each call, because the error can come before the channel has joined.
        const auto topicOf = [&] {
            return table == "invoices" ? joinedTopic(w.server, "invoices", "invoice_items")
                                       : joinedTopic(w.server, "invoice_items");
        };
        QTRY_VERIFY(!topicOf().isEmpty());
        const QString topic = topicOf();
        // Whatever the joins bring meanwhile reads the items again, and fails.
        QTest::qWait(100);
        // An invoice without its items must not show as a total of 0 while the read fails.
        QVERIFY(seen.isEmpty());
        // Switched before the frame is sent, since the frame sets off the read that has to
        // succeed.
        itemsFail = false;
        // The item pushed is "t0", which the server's reply does not hold. If it were added to the
        // rows read, the sum would be 101.
        const QVariantMap record = table == "invoices"
                                       ? QVariantMap{{"id", "i1"}, {"status", "paid"}, {"issue_date", today}}
                                       : QVariantMap{{"id", "t0"}, {"invoice_id", "i1"}, {"quantity", 1}, {"unit_price", 1}};
        w.server.pushFrame(rowChange(topic, table, "UPDATE", record, {{"id", record.value("id")}}));
        QTRY_COMPARE(seen.size(), 1);
        // Exactly the server's 2 x 50: the figures come from the new read and not from the pushed
        // record.
        QCOMPARE(seen.last().collected, money("100.00"));

        // Another period gets the figures, not the error that came before.
        std::optional<AnalyticsData> daily;
        // A late listener must not be handed the old error, not even ahead of the figures.
        bool dailyFailed = false;
        const Subscription day = rows.figures(AnalyticsPeriod::day)
                                     .listen([&](const AnalyticsData &d) { daily = d; },
                                             [&](const std::exception_ptr &) { dailyFailed = true; });
        QVERIFY(daily.has_value() && !dailyFailed);
    }

    void signedOutGivesTheEmptyValue()
    {
        BackendFixture f;
        // A store of its own, with nothing in it, gives the new client no session to restore. It
        // is declared before the client and so outlives it.
        InMemorySecretStore secrets;
        auto client = f.newClient(secrets);
        int count = 0;
        // Each value adds its invoice count plus one, so a single empty value gives 1. Without the
        // plus one, an empty value could not be told from no value.
        const Subscription subscription = analyticsDataStream(*client, f.clock(), AnalyticsPeriod::month)
                                              .listen([&](const AnalyticsData &d) { count += d.invoiceCount + 1; });
        QTRY_COMPARE(count, 1);
    }
};

VORMELD_TEST_MAIN(TstAnalyticsData)
#include "tst_analytics_data.moc"
