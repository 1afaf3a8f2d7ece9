// The revenue analytics over the in-process local backend with 10,000 invoices
// of three items each and 1,000 posted Facebook posts with metrics: the first
// figures of each period, a recomputation after one item change (without the
// 300 ms debounce), the Facebook section until its posts show, and one frame of
// the revenue chart at 30, 365 and 10,000 points. Runs on the offscreen
// platform unless QT_QPA_PLATFORM says otherwise. Prints the times; asserts
// nothing. `bench_analytics chart` runs only the chart frames.
#include "bench_wait.h"
#include "data/core_providers.h"
#include "features/analytics/analytics_data.h"
#include "features/analytics/fb_analytics_section.h"
#include "features/analytics/revenue_chart.h"
#include "support/backend_fixture.h"
#include "support/run_task.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTest>

#include <cstdio>

using namespace vormeld;
using namespace vormeld::test;

namespace {

using vormeld::bench::waitFor;

// Keep this a multiple of 1000: the seeding runs kInvoices / 1000 batches of 1000, so 10000 gives
// 10 batches, while 1500 would give one and the printed total would not match.
constexpr int kInvoices = 10000;
constexpr int kPosts = 1000;

} // namespace

int main(int argc, char **argv)
{
    // QApplication picks its platform plugin while it is constructed, so the variable has to be
    // set before that.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (const int n : {30, 365, 10000}) {
        QList<RevenuePoint> points;
        // Spreads the values over 0 to 999, below the 1000 passed to niceMax: i = 2 gives 15838 %
        // 1000 = 838, stored as 83800 cents.
        for (int i = 0; i < n; ++i)
            points.append({QStringLiteral("P%1").arg(i), Money::fromCents(qint64((i * 7919) % 1000) * 100)});
        QImage image(600, 180, QImage::Format_ARGB32_Premultiplied);
        constexpr int kFrames = 40;
        QElapsedTimer timer;
        timer.start();
        // The painter's last argument climbs from 1/40 = 0.025 to 1 over the frames, so the
        // printed mean covers that whole range. Clearing the image counts towards it too.
        for (int frame = 0; frame < kFrames; ++frame) {
            image.fill(Qt::white);
            QPainter painter(&image);
            LineChartPainter(points, niceMax(1000), Qt::darkGreen, Qt::lightGray, QColor(0, 128, 0, 20), Qt::darkGreen,
                             double(frame + 1) / kFrames)
                .paint(painter, QSizeF(image.size()));
        }
        std::printf("chart frame, %5d points: %8.2f ms\n", n, double(timer.nsecsElapsed()) / 1e6 / kFrames);
    }
    // QApplication has already taken the options it knows out of argv, so argv[1] is the first one
    // left for the benchmark.
    if (argc > 1 && qstrcmp(argv[1], "chart") == 0)
        return 0;
    BackendFixture f;
    BackendFixture::User &user = f.user();
    // Comes from the fixture's clock, which the streams below also get, so the issue dates and the
    // periods count from the same day.
    const QDate today = f.clock().now().toLocalTime().date();
    QString someItem;
    for (int batch = 0; batch < kInvoices / 1000; ++batch) {
        QList<Row> invoices;
        for (int i = 0; i < 1000; ++i) {
            // Numbers the invoices across batches: batch 3, i = 250 gives n = 3250, which is
            // "sent" (3250 % 3 = 1) and dated 550 days back (3250 % 900).
            const int n = batch * 1000 + i;
            invoices << Row{{"user_id", user.id}, {"status", n % 3 == 0 ? "paid" : "sent"},
                            {"issue_date", today.addDays(-(n % 900)).toString(Qt::ISODate)}, {"tax_rate", 8}};
        }
        // The insert has to hand back the new ids, since the items below refer to their invoice by
        // id.
        const QList<Row> stored = runTask(user.client->from("invoices").insert(invoices).select("id").execute());
        QList<Row> items;
        for (const Row &row : stored)
            for (int k = 0; k < 3; ++k)
                items << Row{{"invoice_id", row.value("id")}, {"quantity", k + 1}, {"unit_price", 25.5}};
        const QList<Row> written = runTask(user.client->from("invoice_items").insert(items).select("id").execute());
        // Overwritten by each batch, so an item of the last one remains for the update further
        // down.
        someItem = written.first().value("id").toString();
    }
    QList<Row> posts;
    for (int i = 0; i < kPosts; ++i)
        posts << Row{{"user_id", user.id}, {"status", "posted"}, {"fb_post_id", QStringLiteral("1_%1").arg(i)},
                     {"topic", QStringLiteral("Post %1").arg(i)}, {"impressions", (i * 37) % 5000},
                     {"reach", (i * 23) % 3000}, {"reactions", i % 90}, {"comments", i % 7}, {"shares", i % 4}};
    runTask(user.client->from("social_posts").insert(posts).execute());
    std::printf("data: %d invoices, %d items, %d posts\n", kInvoices, kInvoices * 3, kPosts);

    const char *names[] = {"daily", "monthly", "yearly"};
    for (int p = 0; p < 3; ++p) {
        // Declared before the subscription, so it outlives it: the listener writes here by
        // reference.
        std::optional<AnalyticsData> data;
        QElapsedTimer timer;
        timer.start();
        const Subscription s = analyticsDataStream(*user.client, f.clock(), AnalyticsPeriod(p))
                                   .listen([&](const AnalyticsData &d) { data = d; });
        if (!waitFor([&] { return data.has_value(); }, 120000, 5))
            return 1;
        std::printf("first figures, %-7s: %6lld ms (%lld points)\n", names[p], qlonglong(timer.elapsed()),
                    qlonglong(data->points.size()));
    }

    {
        int emissions = 0;
        const Subscription s = analyticsDataStream(*user.client, f.clock(), AnalyticsPeriod::month)
                                   .listen([&](const AnalyticsData &) { ++emissions; });
        if (!waitFor([&] { return emissions == 1; }, 120000, 5))
            return 1;
        // Seeded quantities are 1 to 3, so 9 is a real change whichever item was kept.
        runTask(user.client->from("invoice_items").update({{"quantity", 9}}).eq("id", someItem).execute());
        // Let the change arrive and the debounce fall due, then time the computation.
        QTest::qWait(200);
        QElapsedTimer timer;
        timer.start();
        // Moving the fixture's clock makes the debounce due at once, which keeps its delay out of
        // the figure. The change must have arrived by now, or there would be no pending debounce
        // to release.
        f.clock().advance(kItemsDebounce);
        if (!waitFor([&] { return emissions == 2; }, 120000, 5))
            return 1;
        std::printf("recomputation after one item change: %6lld ms\n", qlonglong(timer.elapsed()));
    }

    {
        ProviderContainer container{{override(backendClientProvider, user.client.get()),
                                     override(clockProvider, static_cast<Clock *>(&f.clock()))}};
        // Declared after the container, so it is destroyed first and takes its child section along
        // while the container still exists.
        QWidget window;
        window.resize(700, 1000);
        QElapsedTimer timer;
        timer.start();
        auto *section = new FbAnalyticsSection(container, &window);
        window.show();
        if (!waitFor([&] { return section->findChild<QWidget *>("fbPostRow") != nullptr; }, 120000, 5))
            return 1;
        // Rendering into a pixmap forces layout and painting now, so the time includes them; the
        // picture itself is dropped.
        section->grab();
        std::printf("insights section, %d posts, until shown: %6lld ms\n", kPosts, qlonglong(timer.elapsed()));
    }

    return 0;
}
