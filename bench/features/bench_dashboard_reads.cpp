// The reads behind the Dashboard and Analytics tabs over the in-process local
// backend at its default row cap, at 1,000 and 10,000 invoices of three items:
//  - from watching the Dashboard's four figures to all four settled;
//  - from opening the Analytics page to its first figures, and a click on
//    another period until the chart holds that period's points;
//  - the REST requests each made and the longest chain of them one after
//    another (a request that starts only once another has answered);
//  - each beside its anchor: the same rows read by the benchmark itself, with
//    the same parallelism and nothing else;
//  - the backend's SQL time of one read of 100 invoices' items, with the row
//    rule of child tables through the parent's key and, beside it, as a list
//    of every parent the user has; and of the first and the last page of a
//    paged read of every item, the last also as the backend reads it after
//    serving the page before (the rows after that page's last row).
// All through a recording proxy. Prints the figures; asserts nothing. Run a
// Release build.
#include "bench_wait.h"
#include "data/core_providers.h"
#include "features/analytics/analytics_data.h"
#include "features/analytics/analytics_screen.h"
#include "features/analytics/revenue_chart.h"
#include "features/dashboard/dashboard_data.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/query_builder.h"
#include "platform/format/date_format.h"
#include "support/backend_fixture.h"
#include "support/holding_proxy.h"
#include "support/run_task.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <map>

using namespace vormeld;
using namespace vormeld::test;

namespace {

using vormeld::bench::waitFor;

struct Proxied
{
    InMemorySecretStore secrets;
    std::unique_ptr<HoldingProxy> proxy;
    std::unique_ptr<BackendClient> client;

    Proxied(BackendFixture &f, const BackendFixture::User &user)
        : proxy(std::make_unique<HoldingProxy>(f.backend().port()))
    {
        BackendConfig config;
        config.url = proxy->url();
        config.anonKey = f.backend().anonKey();
        client = std::make_unique<BackendClient>(config, f.clock(), secrets);
        runTask(client->initialize());
        runTask(client->auth().signInWithPassword(user.email, user.password), std::chrono::milliseconds(kPasswordWorkTimeoutMs));
    }
};

// The REST requests from `first` on: how many, and the longest chain of them
// in which each was sent only after the one before it had answered.
struct Requests
{
    int count = 0;
    int chain = 0;
};

Requests requestsFrom(const HoldingProxy &proxy, qsizetype first)
{
    QList<ProxiedRequest> rest;
    for (qsizetype i = first; i < proxy.requests().size(); ++i) {
        if (proxy.requests().at(i).path().startsWith("/rest/"))
            rest << proxy.requests().at(i);
    }
    std::sort(rest.begin(), rest.end(),
              [](const ProxiedRequest &a, const ProxiedRequest &b) { return a.sentNs < b.sentNs; });
    QList<int> longest(rest.size(), 1);
    int best = 0;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        for (qsizetype j = 0; j < i; ++j) {
            if (rest.at(j).repliedNs <= rest.at(i).sentNs)
                longest[i] = std::max(longest[i], longest[j] + 1);
        }
        best = std::max(best, longest[i]);
    }
    return {int(rest.size()), best};
}

// `today` is the local date on the fixture's clock, which the figures count from.
void seed(BackendFixture::User &user, int invoices, const QDate &today)
{
    for (int batch = 0; batch < invoices / 1000; ++batch) {
        QList<Row> rows;
        for (int i = 0; i < 1000; ++i) {
            const int n = batch * 1000 + i;
            rows << Row{{"user_id", user.id},
                        {"invoice_number", QStringLiteral("INV-%1").arg(n)},
                        {"customer_name", QStringLiteral("Customer %1").arg(n % 300)},
                        {"status", n % 3 == 0 ? "paid" : (n % 3 == 1 ? "sent" : "overdue")},
                        {"issue_date", today.addDays(-(n % 900)).toString(Qt::ISODate)},
                        {"due_date", today.addDays(30 - (n % 900)).toString(Qt::ISODate)},
                        {"tax_rate", 8}};
        }
        const QList<Row> stored = runTask(user.client->from("invoices").insert(rows).select("id").execute(), std::chrono::minutes(2));
        QList<Row> items;
        for (const Row &row : stored)
            for (int k = 0; k < 3; ++k)
                items << Row{{"invoice_id", row.value("id")}, {"quantity", k + 1}, {"unit_price", 25.5},
                             {"description", QStringLiteral("Item %1").arg(k)}};
        runTask(user.client->from("invoice_items").insert(items).execute(), std::chrono::minutes(2));
    }
}

struct Timed
{
    double ms = 0;
    Requests requests;
};

Timed dashboard(Proxied &p, BackendFixture &f)
{
    ProviderContainer container{{override(backendClientProvider, p.client.get()),
                                 override(clockProvider, static_cast<Clock *>(&f.clock()))}};
    const qsizetype first = p.proxy->requests().size();
    QObject context;
    QElapsedTimer timer;
    timer.start();
    bool stats = false, invoices = false, profit = false, posts = false;
    const auto settled = [](const auto &v) { return v.hasValue() || v.hasError(); };
    stats = settled(container.watch(dashboardStatsProvider, &context,
                                    [&](const AsyncValue<DashboardStats> &v) { stats = settled(v); }));
    invoices = settled(container.watch(invoiceDashboardProvider, &context,
                                       [&](const AsyncValue<InvoiceDashboardData> &v) { invoices = settled(v); }));
    const QDate today = f.clock().now().toLocalTime().date();
    profit = settled(container.watch(monthlyProfitProvider(QDate(today.year(), today.month(), 1)), &context,
                                     [&](const AsyncValue<Money> &v) { profit = settled(v); }));
    posts = settled(container.watch(upcomingScheduledPostsProvider, &context,
                                    [&](const AsyncValue<QList<QVariantMap>> &v) { posts = settled(v); }));
    if (!waitFor([&] { return stats && invoices && profit && posts; }))
        std::printf("  dashboard: timed out\n");
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    return {ms, requestsFrom(*p.proxy, first)};
}

QCoro::Task<> dashboardAnchorReads(BackendClient &client, QString userId, QString now)
{
    // What the dashboard reads, started together.
    auto own = [&](const QString &table, const QString &columns) {
        QueryBuilder q = client.from(table);
        q.select(columns).eq("user_id", userId);
        return q;
    };
    QCoro::Task<qint64> customers = own("customers", "id").count();
    QCoro::Task<qint64> conversations = own("conversations", "id").count();
    QueryBuilder entries = own("appointments", "*");
    entries.order("start_time");
    QCoro::Task<QList<Row>> entryRows = entries.executeAll();
    QueryBuilder recent = own("conversations", "*");
    recent.order("last_message_at", false, Nulls::Last).limit(5);
    QCoro::Task<QList<Row>> recentRows = recent.execute();
    QueryBuilder invoices =
        own("invoices", "id, invoice_number, customer_name, status, due_date, tax_rate, discount, created_at, updated_at");
    invoices.order("created_at", false);
    QCoro::Task<QList<Row>> invoiceRows = invoices.executeAll();
    QueryBuilder items = client.from("invoice_items");
    items.select("invoice_id, quantity, unit_price");
    QCoro::Task<QList<Row>> itemRows = items.executeAll();
    QueryBuilder posts = own("social_posts", "id, platform, content, scheduled_for, status");
    posts.eq("status", "scheduled").gte("scheduled_for", now).order("scheduled_for").limit(10);
    QCoro::Task<QList<Row>> postRows = posts.execute();
    co_await std::move(customers);
    co_await std::move(conversations);
    co_await std::move(entryRows);
    co_await std::move(recentRows);
    co_await std::move(invoiceRows);
    co_await std::move(itemRows);
    co_await std::move(postRows);
}

QCoro::Task<> analyticsAnchorReads(BackendClient &client, QString userId)
{
    // The live invoice list's read and, beside it, the items.
    QueryBuilder invoices = client.from("invoices");
    invoices.select().omitNullColumns().eq("user_id", userId).order("issue_date", true, Nulls::Last);
    QCoro::Task<QList<Row>> invoiceRows = invoices.executeAll();
    QueryBuilder items = client.from("invoice_items");
    items.select("id, invoice_id, quantity, unit_price");
    QCoro::Task<QList<Row>> itemRows = items.executeAll();
    co_await std::move(invoiceRows);
    co_await std::move(itemRows);
}

template<typename Start>
Timed anchor(Proxied &p, Start start)
{
    const qsizetype first = p.proxy->requests().size();
    QElapsedTimer timer;
    timer.start();
    runTask(start(), std::chrono::minutes(2));
    return {double(timer.nsecsElapsed()) / 1e6, requestsFrom(*p.proxy, first)};
}

void print(const char *what, int invoices, const Timed &ours, const Timed &anchor)
{
    std::printf("%-26s %5d invoices: %8.1f ms (anchor %8.1f ms, %5.2fx)  requests %3d (anchor %3d)  "
                "longest chain %3d (anchor %3d)\n",
                what, invoices, ours.ms, anchor.ms, anchor.ms > 0 ? ours.ms / anchor.ms : 0.0, ours.requests.count,
                anchor.requests.count, ours.requests.chain, anchor.requests.chain);
}

// The median time of `runs` runs of one SQL read on the backend's own file.
double sqlMedianMs(QSqlDatabase &db, const QString &sql, const QVariantList &binds, int runs, int *rows)
{
    QList<double> times;
    for (int r = 0; r < runs; ++r) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(sql);
        for (const QVariant &b : binds)
            q.addBindValue(b);
        QElapsedTimer timer;
        timer.start();
        q.exec();
        int n = 0;
        while (q.next())
            ++n;
        times << double(timer.nsecsElapsed()) / 1e6;
        *rows = n;
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

void itemReadSql(BackendFixture &f, const BackendFixture::User &user, int invoices)
{
    const QList<Row> some = runTask(
        user.client->from("invoices").select("id").eq("user_id", user.id).order("id").limit(100).execute());
    QStringList marks;
    QVariantList ids;
    for (const Row &row : some) {
        marks << "?";
        ids << row.value("id");
    }
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", QStringLiteral("bench%1").arg(invoices));
    db.setDatabaseName(f.backend().dataDir() + "/backend.sqlite3");
    db.setConnectOptions("QSQLITE_OPEN_READONLY");
    if (!db.open()) {
        std::printf("  cannot open the backend's database\n");
        return;
    }
    // The backend's own page cache, so that a read walks the same cache as there.
    QSqlQuery(db).exec(QStringLiteral("PRAGMA cache_size = -32768"));
    const QString filter = "\"invoice_id\" IN (" + marks.join(',') + ")";
    const QString byKey = "SELECT rowid, * FROM \"invoice_items\" WHERE (EXISTS (SELECT 1 FROM \"invoices\" WHERE "
                          "\"invoices\".\"id\" = \"invoice_items\".\"invoice_id\" AND (\"user_id\" = ?))) AND ("
                          + filter + ") ORDER BY \"id\" LIMIT 1000";
    const QString byList = "SELECT rowid, * FROM \"invoice_items\" WHERE (\"invoice_id\" IN (SELECT \"id\" FROM "
                           "\"invoices\" WHERE \"user_id\" = ?)) AND ("
                           + filter + ") ORDER BY \"id\" LIMIT 1000";
    int rowsByKey = 0, rowsByList = 0;
    const double key = sqlMedianMs(db, byKey, QVariantList{user.id} + ids, 21, &rowsByKey);
    const double list = sqlMedianMs(db, byList, QVariantList{user.id} + ids, 21, &rowsByList);
    std::printf("%-26s %5d invoices: %8.3f ms through the parent's key (%d rows), %8.3f ms as a list of every "
                "parent (%d rows)\n",
                "items of 100 invoices, SQL", invoices, key, rowsByKey, list, rowsByList);
    // A paged read of every item: the first page and the last, whose offset
    // the backend walks (and checks each row's parent) before its rows.
    const int items = invoices * 3;
    const QString page = "SELECT rowid, \"id\", \"invoice_id\", \"quantity\", \"unit_price\" FROM \"invoice_items\" "
                         "WHERE (EXISTS (SELECT 1 FROM \"invoices\" WHERE \"invoices\".\"id\" = "
                         "\"invoice_items\".\"invoice_id\" AND (\"user_id\" = ?))) ORDER BY \"id\" LIMIT 1000 OFFSET ";
    int rowsFirst = 0, rowsLast = 0;
    const double first = sqlMedianMs(db, page + "0", {user.id}, 11, &rowsFirst);
    const double last = sqlMedianMs(db, page + QString::number(items - 1000), {user.id}, 11, &rowsLast);
    // The last page as the backend asks for it once it has served the page
    // before: the rows after that page's last row.
    QSqlQuery before(db);
    before.exec(QStringLiteral("SELECT \"id\" FROM \"invoice_items\" ORDER BY \"id\" LIMIT 1 OFFSET %1").arg(items - 1001));
    const QVariant lastBefore = before.next() ? before.value(0) : QVariant();
    const QString resumed = QString(page).replace("ORDER BY", "AND \"id\" > ? ORDER BY") + "0";
    int rowsResumed = 0;
    const double resumedMs = sqlMedianMs(db, resumed, {user.id, lastBefore}, 11, &rowsResumed);
    std::printf("%-26s %5d invoices: %8.3f ms the first page (%d rows), %8.3f ms the last, at offset %d (%d rows), "
                "%8.3f ms the last after the page before (%d rows)\n",
                "item pages, SQL", invoices, first, rowsFirst, last, items - 1000, rowsLast, resumedMs, rowsResumed);
    db.close();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (const int invoices : {1000, 10000}) {
        BackendFixture f;
        BackendFixture::User &user = f.user();
        seed(user, invoices, f.clock().now().toLocalTime().date());
        Proxied p(f, user);
        const QString now = toIsoUtc(f.clock().now());

        // A first pass warms the backend's caches; the second is printed.
        for (int pass = 0; pass < 2; ++pass) {
            const Timed ours = dashboard(p, f);
            const Timed base = anchor(p, [&] { return dashboardAnchorReads(*p.client, user.id, now); });
            if (pass == 1)
                print("dashboard first figures", invoices, ours, base);
        }

        for (int pass = 0; pass < 2; ++pass) {
            ProviderContainer container{{override(backendClientProvider, p.client.get()),
                                         override(clockProvider, static_cast<Clock *>(&f.clock()))}};
            const qsizetype first = p.proxy->requests().size();
            QElapsedTimer timer;
            timer.start();
            auto *screen = new AnalyticsScreen(container);
            screen->resize(700, 1400);
            screen->show();
            QWidget *figures = screen->findChild<QWidget *>("analyticsFigures");
            if (!waitFor([&] { return figures->isVisibleTo(screen); }))
                std::printf("  analytics: timed out\n");
            const Timed ours{double(timer.nsecsElapsed()) / 1e6, requestsFrom(*p.proxy, first)};
            const Timed base = anchor(p, [&] { return analyticsAnchorReads(*p.client, user.id); });

            // The period switch, by a click on "Daily", until the chart holds its points.
            const QList<RevenuePoint> monthly = screen->chart()->points();
            timer.restart();
            QTest::mouseClick(screen->toggle(), Qt::LeftButton, {},
                              screen->toggle()->optionRect(AnalyticsPeriod::day).center());
            if (!waitFor([&] { return figures->isVisibleTo(screen) && screen->chart()->points() != monthly; }))
                std::printf("  period switch: timed out\n");
            const double switchMs = double(timer.nsecsElapsed()) / 1e6;
            if (pass == 1) {
                print("analytics first figures", invoices, ours, base);
                Money largest;
                for (const RevenuePoint &point : screen->chart()->points())
                    largest = std::max(largest, point.value);
                std::printf("%-26s %5d invoices: %8.2f ms (%lld daily points, largest %.2f, chart top %.0f)\n",
                            "analytics period switch", invoices, switchMs,
                            qlonglong(screen->chart()->points().size()), largest.toDouble(), screen->chart()->top());
            }
            delete screen;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
        itemReadSql(f, user, invoices);
    }
    return 0;
}
