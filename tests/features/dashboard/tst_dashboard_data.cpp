// The dashboard's four loaders against the local backend on the manual clock,
// in a zone with summer time: the calendar bounds of today and this week, the
// invoice sums, the profit's month, the scheduled posts, and reads past a
// server that caps its replies.

#include "features/dashboard/dashboard_data.h"
#include "dashboard_times.h"
#include "platform/backend/backend_client.h"
#include "platform/error/error.h"
#include "platform/format/date_format.h"
#include "support/backend_fixture.h"
#include "support/money_compare.h"
#include "features/invoices/invoices_harness.h"
#include "support/run_task.h"
#include "support/test_main.h"
#include "support/time_zone.h"

#include <QTest>
#include <QThreadPool>

#include <optional>

using namespace vormeld;
using namespace vormeld::test;

VORMELD_TEST_TIME_ZONE("America/New_York");

namespace {

QString utc(const QString &localText)
{
    return toIsoUtc(local(localText));
}

QStringList column(const QList<QVariantMap> &rows, const QString &name)
{
    QStringList out;
    for (const QVariantMap &row : rows)
        out << row.value(name).toString();
    return out;
}

// A fixture whose clock stands at `now` before its user signs up, so the
// session is fresh at that moment.
struct At
{
    BackendFixture f;
    BackendFixture::User *user;
    explicit At(const QString &now)
    {
        f.clock().setNow(local(now));
        user = &f.user();
    }
    QVariantMap insert(const QString &table, QVariantMap row)
    {
        row.insert("user_id", user->id);
        QString error;
        const QVariantMap stored = f.backend().insertRowAsService(table, row, &error);
        if (!error.isEmpty())
            qFatal("insert into %s: %s", qPrintable(table), qPrintable(error));
        return stored;
    }
    void item(const QVariant &invoiceId, double quantity, double price)
    {
        f.backend().insertRowAsService("invoice_items",
                                       {{"invoice_id", invoiceId}, {"quantity", quantity}, {"unit_price", price}});
    }
};

// A stream of figure sets fed by hand, as the shared rows hand them out.
struct FedFigureSets
{
    Stream<InvoiceFigureSet>::DataFn onData;
    Stream<InvoiceFigureSet>::ErrorFn onError;

    Stream<InvoiceFigureSet> stream()
    {
        return Stream<InvoiceFigureSet>(
            [this](Stream<InvoiceFigureSet>::DataFn data, Stream<InvoiceFigureSet>::ErrorFn error) {
                onData = std::move(data);
                onError = std::move(error);
                return Subscription([this] {
                    onData = {};
                    onError = {};
                });
            });
    }
    // A set of `open` invoices sent, of 10 each.
    void feed(int open)
    {
        auto figures = std::make_shared<QList<InvoiceFigure>>();
        for (int i = 0; i < open; ++i) {
            InvoiceFigure figure;
            figure.status = QStringLiteral("sent");
            figure.total = Money::fromCents(1000);
            figure.createdAt = QStringLiteral("2026-03-0%1").arg(i + 1);
            figures->append(figure);
        }
        if (onData)
            onData(InvoiceFigureSet{figures});
    }
};

// Lets every worker finish and their results reach this thread.
void drainWorkers()
{
    QThreadPool::globalInstance()->waitForDone();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

class TstDashboardData : public QObject
{
    Q_OBJECT

private slots:
    void signedOutGivesEmptyValuesWithoutARequest()
    {
        BackendFixture f;
        ProxiedClient client(f, nullptr);
        QCOMPARE(runTask(loadDashboardStats(*client.client, f.clock())), DashboardStats{});
        QCOMPARE(runTask(loadInvoiceDashboard(*client.client, f.clock())), InvoiceDashboardData{});
        QCOMPARE(runTask(loadMonthlyProfit(*client.client, f.clock())), Money());
        QVERIFY(runTask(loadUpcomingScheduledPosts(*client.client, f.clock())).isEmpty());
        for (const ProxiedRequest &request : client.proxy->requests())
            QVERIFY2(!request.target.startsWith("/rest/"), request.line().constData());
    }

    // Entries as "local start|status|title"; an empty start is no start_time.
    void entriesByCalendarDay_data()
    {
        QTest::addColumn<QString>("now");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<int>("today");
        QTest::addColumn<int>("week");
        QTest::addColumn<QStringList>("upcoming");
        QTest::addColumn<QList<int>>("statuses"); // scheduled, completed, cancelled

        // 8 March has 23 hours here: five 24-hour spans from Wednesday's
        // midnight would end at Monday 01:00 and take in Monday 00:30.
        QTest::newRow("wednesday")
            << "2026-03-04T10:00"
            << QStringList{"2026-03-04T00:00|scheduled|midnight", "2026-03-04T23:59|scheduled|late",
                           "2026-03-04T15:00|completed|done later", "2026-03-03T12:00|scheduled|yesterday",
                           "2026-03-05T09:00|cancelled|called off", "2026-03-08T12:00||sunday",
                           "2026-03-09T00:30|scheduled|monday half past", "2026-03-09T00:00|scheduled|monday",
                           "|scheduled|no start"}
            << 3 << 5 << QStringList{"late", "sunday", "monday", "monday half past"} << QList<int>{7, 1, 1};
        // A Sunday that is also the day of 23 hours: tomorrow starts at the
        // next midnight, and the week ends with it.
        QTest::newRow("sunday, summer time begins")
            << "2026-03-08T10:00"
            << QStringList{"2026-03-08T00:00|scheduled|midnight", "2026-03-08T23:59|scheduled|late",
                           "2026-03-09T00:00|scheduled|monday", "2026-03-07T20:00|scheduled|saturday"}
            << 2 << 2 << QStringList{"late", "monday"} << QList<int>{4, 0, 0};
        QTest::newRow("monday")
            << "2026-03-09T10:00"
            << QStringList{"2026-03-09T00:00|scheduled|midnight", "2026-03-15T23:59|scheduled|sunday",
                           "2026-03-16T00:00|scheduled|next monday", "2026-03-08T23:00|scheduled|yesterday"}
            << 1 << 2 << QStringList{"sunday", "next monday"} << QList<int>{4, 0, 0};
        // 1 November has 25 hours: a 24-hour span would end at 23:00.
        QTest::newRow("sunday, summer time ends")
            << "2026-11-01T10:00"
            << QStringList{"2026-11-01T23:30|scheduled|late", "2026-11-02T00:00|completed|monday"} << 1 << 1
            << QStringList{"late"} << QList<int>{1, 1, 0};
    }
    void entriesByCalendarDay()
    {
        QFETCH(QString, now);
        QFETCH(QStringList, entries);
        At at(now);
        for (const QString &entry : entries) {
            const QStringList parts = entry.split('|');
            QVariantMap row{{"title", parts.at(2)},
                            {"status", parts.at(1).isEmpty() ? QVariant() : QVariant(parts.at(1))}};
            if (!parts.at(0).isEmpty())
                row.insert("start_time", utc(parts.at(0)));
            at.insert("appointments", row);
        }
        const DashboardStats stats = runTask(loadDashboardStats(*at.user->client, at.f.clock()));
        QTEST(stats.appointmentsToday, "today");
        QTEST(stats.appointmentsThisWeek, "week");
        QTEST(column(stats.upcomingAppointments, "title"), "upcoming");
        QTEST((QList<int>{stats.scheduledCount, stats.completedCount, stats.cancelledCount}), "statuses");
    }

    void recentConversationsNewestMessageFirst()
    {
        At at("2026-03-04T10:00");
        // Without a message yet: a plain descending order would put these first.
        for (int i = 0; i < 3; ++i)
            at.insert("conversations",
                      {{"customer_name", QString("silent %1").arg(i)}, {"last_message_at", QVariant()}});
        for (int day = 1; day <= 6; ++day)
            at.insert("conversations", {{"customer_name", QString("day %1").arg(day)},
                                        {"last_message_at", utc(QString("2026-03-0%1T08:00").arg(day))}});
        const DashboardStats stats = runTask(loadDashboardStats(*at.user->client, at.f.clock()));
        QCOMPARE(column(stats.recentConversations, "customer_name"),
                 (QStringList{"day 6", "day 5", "day 4", "day 3", "day 2"}));
        QCOMPARE(stats.conversationCount, 9);
    }

    void invoiceOverview()
    {
        At at("2026-03-04T10:00");
        int minute = 0;
        auto invoice = [&](const QString &number, const QVariant &status, QVariantMap more = {}) {
            more.insert("invoice_number", number);
            more.insert("status", status);
            more.insert("created_at", utc(QString("2026-03-01T09:%1").arg(minute++, 2, 10, QChar('0'))));
            return at.insert("invoices", more).value("id");
        };
        const QVariant paid = invoice("P", "paid", {{"tax_rate", 10}});
        at.item(paid, 2, 50); // 110
        for (const auto &[number, status] : {std::pair{"C", QVariant("cancelled")}, std::pair{"D", QVariant("draft")},
                                             std::pair{"N", QVariant()}})
            at.item(invoice(number, status), 1, 1000);
        invoice("S0", "sent", {{"discount", 10}}); // no items: -10
        for (int i = 1; i <= 4; ++i)
            at.item(invoice(QString("S%1").arg(i), "sent"), i, 10);
        const QVariant overdue = invoice("O", "overdue");
        at.item(overdue, 1, 20);
        at.item(overdue, 1, 5);

        const InvoiceDashboardData data = runTask(loadInvoiceDashboard(*at.user->client, at.f.clock()));
        const Money outstanding = money(QString::number(-10 + 10 + 20 + 30 + 40 + 25));
        QCOMPARE(data.outstandingTotal, outstanding);
        QCOMPARE(data.billedTotal, money("110") + outstanding);
        QCOMPARE(data.openCount, 6);
        QCOMPARE(data.overdueCount, 1);
        QCOMPARE(column(data.openInvoices, "invoice_number"), (QStringList{"O", "S4", "S3", "S2", "S1"}));
        QCOMPARE(column(data.openInvoices, "_total"), (QStringList{"25", "40", "30", "20", "10"}));
    }

    // The sums add each invoice's shown total: three of $10.00 (1 x 9.27 at 7.9 %)
    // are $30.00, and 5 x 183.32 at 12.5 % less 2.65 is $1,028.53.
    void sumsAddTheShownTotals()
    {
        At at("2026-03-04T10:00");
        for (int i = 0; i < 3; ++i)
            at.item(at.insert("invoices", {{"status", "sent"}, {"tax_rate", 7.9}}).value("id"), 1, 9.27);
        const QVariant parts = at.insert("invoices", {{"status", "paid"}, {"tax_rate", 12.5}, {"discount", 2.65},
                                                      {"updated_at", utc("2026-02-10T10:00")}})
                                   .value("id");
        at.item(parts, 5, 183.32);
        const InvoiceDashboardData data = runTask(loadInvoiceDashboard(*at.user->client, at.f.clock()));
        QCOMPARE(data.outstandingTotal, money("30.00"));
        QCOMPARE(data.billedTotal, money("1058.53"));
        QCOMPARE(column(data.openInvoices, "_total"), (QStringList{"10", "10", "10"}));

        const QVariant paid = at.insert("invoices", {{"status", "paid"}, {"tax_rate", 7.9},
                                                     {"updated_at", utc("2026-03-02T10:00")}})
                                  .value("id");
        at.item(paid, 1, 9.27);
        QCOMPARE(runTask(loadMonthlyProfit(*at.user->client, at.f.clock())), money("10.00"));
    }

    // The invoice cards and the analytics share one read of the invoices and
    // one of their items, sent side by side; the rows stay live after the
    // cards are left, so a second visit shows the figures at once without a
    // request, and a change elsewhere reaches them.
    void invoiceCardsFollowLiveRowsAcrossVisits()
    {
        At at("2026-03-04T10:00");
        const QVariant paid =
            at.insert("invoices", {{"status", "paid"}, {"tax_rate", 10}, {"updated_at", utc("2026-03-02T09:00")}})
                .value("id");
        at.item(paid, 2, 50); // 110
        const QVariant sent = at.insert("invoices", {{"status", "sent"}}).value("id");
        at.item(sent, 1, 20);
        ProxiedClient proxied(at.f, at.user);
        ProviderContainer container{{override(backendClientProvider, proxied.client.get()),
                                     override(clockProvider, static_cast<Clock *>(&at.f.clock()))}};
        const auto profitOfMarch = monthlyProfitProvider(QDate(2026, 3, 1));
        std::optional<InvoiceDashboardData> overview;
        std::optional<Money> profit;
        std::optional<AnalyticsData> analytics;
        auto visit = [&](QObject *context) {
            container.listen(
                invoiceDashboardProvider, context,
                [&](const AsyncValue<InvoiceDashboardData> &v) { overview = v.valueOrNull(); }, true);
            container.listen(profitOfMarch, context, [&](const AsyncValue<Money> &v) { profit = v.valueOrNull(); },
                             true);
            container.listen(
                analyticsDataProvider(AnalyticsPeriod::month), context,
                [&](const AsyncValue<AnalyticsData> &v) { analytics = v.valueOrNull(); }, true);
        };
        auto first = std::make_unique<QObject>();
        visit(first.get());
        QTRY_VERIFY(overview && profit && analytics);
        QCOMPARE(*profit, money("110.00"));
        QCOMPARE(overview->billedTotal, money("130.00"));
        QCOMPARE(overview->outstandingTotal, money("20.00"));
        QCOMPARE(analytics->billed, money("130.00"));
        QCOMPARE(proxied.requests("GET", "invoices").size(), 1);
        // The items' one read asks for no count: their page, then the empty
        // one that tells it ended.
        const qsizetype itemRequests = 2;
        QCOMPARE(proxied.requests("GET", "invoice_items").size(), itemRequests);

        // Left (the auto-disposed members go a turn later), then visited again.
        first.reset();
        QCoreApplication::processEvents();
        overview.reset();
        profit.reset();
        analytics.reset();
        QObject second;
        visit(&second);
        QVERIFY(overview && profit && analytics);
        QCOMPARE(*profit, money("110.00"));
        QCOMPARE(overview->outstandingTotal, money("20.00"));
        QCOMPARE(proxied.requests("GET", "invoices").size(), 1);
        QCOMPARE(proxied.requests("GET", "invoice_items").size(), itemRequests);

        // Paid elsewhere: the cards follow without a read of their own.
        runTask(at.user->client->from("invoices")
                    .update({{"status", "paid"}, {"updated_at", toIsoUtc(local("2026-03-04T09:00"))}})
                    .eq("id", sent)
                    .execute());
        QTRY_COMPARE(profit.value_or(Money()), money("130.00"));
        QTRY_COMPARE(overview.value_or(InvoiceDashboardData{}).openCount, 0);
        QCOMPARE(proxied.requests("GET", "invoice_items").size(), itemRequests);
    }

    // The cards' figures are worked out on a worker for each set; only the
    // newest set's reach the listener: one still being worked out when a
    // newer set, an error or the end of the listening comes is dropped.
    void onlyTheNewestSetsFiguresArrive_data()
    {
        QTest::addColumn<QString>("events"); // a digit: a set of that many open invoices; "e" an error;
                                             // "." the workers finish; "x" the listening ends
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("one set") << "1." << QStringList{"1 open, 10.00"};
        QTest::newRow("one after the other") << "1.2." << QStringList{"1 open, 10.00", "2 open, 20.00"};
        QTest::newRow("a newer set first") << "12." << QStringList{"2 open, 20.00"};
        QTest::newRow("an error first") << "1e." << QStringList{"error"};
        QTest::newRow("a set after an error") << "e1." << QStringList{"error", "1 open, 10.00"};
        QTest::newRow("left before the figures") << "1x." << QStringList{};
    }
    void onlyTheNewestSetsFiguresArrive()
    {
        QFETCH(QString, events);
        FedFigureSets sets;
        QStringList arrived;
        Subscription listening = invoiceDashboardStream(sets.stream())
                                     .listen(
                                         [&arrived](const InvoiceDashboardData &data) {
                                             arrived << QStringLiteral("%1 open, %2")
                                                            .arg(data.openCount)
                                                            .arg(data.outstandingTotal.toPlainText());
                                         },
                                         [&arrived](const std::exception_ptr &) { arrived << "error"; });
        for (const QChar event : events) {
            if (event.isDigit())
                sets.feed(event.digitValue());
            else if (event == 'e')
                sets.onError(std::make_exception_ptr(AppException(QStringLiteral("unreachable"))));
            else if (event == 'x')
                listening.cancel();
            else
                drainWorkers();
        }
        QTEST(arrived, "expected");
    }

    void monthlyProfitInDecember()
    {
        At at("2026-12-15T12:00");
        auto paidAt = [&](const QString &updated, double price, const QString &status = "paid") {
            at.item(at.insert("invoices", {{"status", status}, {"updated_at", utc(updated)}}).value("id"), 1, price);
        };
        paidAt("2026-11-30T23:30", 1);    // 04:30 UTC on 1 December, but November here
        paidAt("2026-12-01T00:00", 10);   // the month's first moment counts
        paidAt("2026-12-31T23:59", 100);  // January in UTC
        paidAt("2027-01-01T00:00", 1000); // the next month
        paidAt("2026-12-10T00:00", 10000, "sent");
        QCOMPARE(runTask(loadMonthlyProfit(*at.user->client, at.f.clock())), money("110"));
        QCOMPARE(currentMonthBounds(local("2026-12-15T12:00")),
                 std::pair(local("2026-12-01T00:00"), local("2027-01-01T00:00")));
    }

    void scheduledPostsFromNowOn()
    {
        At at("2026-03-04T10:00");
        const QDateTime now = at.f.clock().now();
        at.insert("social_posts", {{"content", "a minute ago"}, {"status", "scheduled"},
                                   {"scheduled_for", toIsoUtc(now.addSecs(-60))}});
        at.insert("social_posts", {{"content", "draft"}, {"status", "draft"},
                                   {"scheduled_for", toIsoUtc(now.addSecs(60))}});
        // A minute ahead at the least: the local backend marks a post that
        // falls due "failed", as it cannot publish it.
        for (int i = 10; i >= 0; --i)
            at.insert("social_posts", {{"content", QString("post %1").arg(i)}, {"status", "scheduled"},
                                       {"scheduled_for", toIsoUtc(now.addSecs(i * 3600 + 60))}});
        const QList<QVariantMap> posts = runTask(loadUpcomingScheduledPosts(*at.user->client, at.f.clock()));
        QStringList expected;
        for (int i = 0; i < 10; ++i)
            expected << QString("post %1").arg(i);
        QCOMPARE(column(posts, "content"), expected);
        QCOMPARE(posts.first().keys(), (QStringList{"content", "id", "platform", "scheduled_for", "status"}));
    }

    // A row the server hands over with a value of the wrong shape fails its
    // loader, naming the column, instead of counting as missing.
    void unreadableRowsFailTheirLoader_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<QString>("column");
        QTest::newRow("start not a date") << QByteArray("GET /rest/v1/appointments")
                                          << QByteArray(R"([{"id":"a","start_time":"soon"}])") << "start_time";
        QTest::newRow("start a number") << QByteArray("GET /rest/v1/appointments")
                                        << QByteArray(R"([{"id":"a","start_time":5}])") << "start_time";
        QTest::newRow("tax rate a text")
            << QByteArray("GET /rest/v1/invoices")
            << QByteArray(R"([{"id":"00000000-0000-4000-8000-000000000001","status":"sent","tax_rate":"10"}])")
            << "tax_rate";
    }
    void unreadableRowsFailTheirLoader()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, rows);
        QFETCH(QString, column);
        BackendFixture f;
        ProxiedClient client(f, &f.user());
        client.proxy->answerIf = [&](const ProxiedRequest &r) -> std::optional<QByteArray> {
            if (r.line() == line)
                return HoldingProxy::jsonReply(200, rows);
            return std::nullopt;
        };
        try {
            if (line.contains("appointments"))
                runTask(loadDashboardStats(*client.client, f.clock()));
            else
                runTask(loadInvoiceDashboard(*client.client, f.clock()));
            QFAIL("no failure");
        } catch (const std::exception &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(column), e.what());
        }
    }

    void countsAndSumsPastAReplyCap()
    {
        At at("2026-03-04T10:00");
        QList<Row> customers, conversations, entries, invoices;
        for (int i = 0; i < 120; ++i) {
            customers << Row{{"user_id", at.user->id}, {"name", QString("c%1").arg(i)}};
            conversations << Row{{"user_id", at.user->id}, {"customer_name", QString("c%1").arg(i)}};
            // Later today, latest first, so the soonest come last from the server.
            entries << Row{{"user_id", at.user->id}, {"title", QString("e%1").arg(119 - i)},
                           {"start_time", toIsoUtc(local("2026-03-04T11:00").addSecs((119 - i) * 60))}};
            invoices << Row{{"user_id", at.user->id}, {"status", "sent"}, {"invoice_number", QString::number(i)}};
        }
        BackendClient &client = *at.user->client;
        runTask(client.from("customers").insert(customers).execute());
        runTask(client.from("conversations").insert(conversations).execute());
        runTask(client.from("appointments").insert(entries).execute());
        const QList<Row> stored = runTask(client.from("invoices").insert(invoices).select("id").execute());
        QList<Row> items;
        for (const Row &row : stored)
            items << Row{{"invoice_id", row.value("id")}, {"quantity", 1}, {"unit_price", 2}};
        runTask(client.from("invoice_items").insert(items).execute());
        at.f.backend().setMaxRows(50);

        ProxiedClient proxied(at.f, at.user);
        const DashboardStats stats = runTask(loadDashboardStats(*proxied.client, at.f.clock()));
        QCOMPARE(stats.customerCount, 120);
        QCOMPARE(stats.conversationCount, 120);
        QCOMPARE(stats.appointmentsToday, 120);
        QCOMPARE(stats.scheduledCount, 120);
        QCOMPARE(column(stats.upcomingAppointments, "title"), (QStringList{"e0", "e1", "e2", "e3", "e4"}));
        // The counts read no rows.
        QCOMPARE(proxied.requests("HEAD", "customers").size(), 1);
        QCOMPARE(proxied.requests("GET", "customers").size(), 0);

        const InvoiceDashboardData data = runTask(loadInvoiceDashboard(*proxied.client, at.f.clock()));
        QCOMPARE(data.openCount, 120);
        QCOMPARE(data.outstandingTotal, money("240"));
        QCOMPARE(data.openInvoices.size(), 5);
    }
};

VORMELD_TEST_MAIN(TstDashboardData)
#include "tst_dashboard_data.moc"
