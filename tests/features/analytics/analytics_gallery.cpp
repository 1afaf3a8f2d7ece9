// Renders the Analytics page (figures, chart, Facebook section, a detail sheet)
// to PNG files:
//   xvfb-run vormeld-analytics-gallery [output folder, default /tmp/analytics-shots]

#include "data/core_providers.h"
#include "features/analytics/analytics_screen.h"
#include "features/analytics/fb_analytics_section.h"
#include "features/analytics/revenue_chart.h"
#include "platform/launcher/url_launcher.h"
#include "support/backend_fixture.h"
#include "support/gallery.h"
#include "support/run_task.h"
#include "ui/theme/app_theme_config.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace vormeld;
using namespace vormeld::test;

// Fills a test backend with one user's invoices and posts, then drives the real screen through
// scrolls and clicks and saves a picture after each step. The container's overrides lead the
// screen to that user's client, the fixture's clock and a recording launcher. The rows are written
// before the screen is built, so its first load finds them. The shots follow one path over a
// single window, so each step starts from the state the previous one left.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    applyTheme(app, AppThemeConfig::fromId(QStringLiteral("green_ice")), 1.0);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/analytics-shots");
    QDir().mkpath(out);
    BackendFixture f;
    BackendFixture::User &user = f.user();
    const QDate today = f.clock().now().toLocalTime().date();
    const double amounts[] = {420, 980, 310, 1250, 760, 1830, 640, 2100};
    const char *statuses[] = {"paid", "sent", "paid", "overdue", "draft", "paid", "sent", "paid"};
    // Issue dates run from 70 days ago up to today in steps of ten, so i = 0 is the oldest and i =
    // 7 is today.
    for (int i = 0; i < 8; ++i) {
        const Row stored = runTask(user.client->from("invoices")
                                       .insert({{"user_id", user.id}, {"status", statuses[i]},
                                                {"issue_date", today.addDays(-70 + i * 10).toString(Qt::ISODate)},
                                                {"tax_rate", 8}, {"discount", 0}})
                                       .select("id")
                                       .single());
        // The item needs the id that the insert above returned, so the two writes cannot be
        // swapped or joined.
        runTask(user.client->from("invoice_items")
                    .insert({{"invoice_id", stored.value("id")}, {"quantity", 1}, {"unit_price", amounts[i]}})
                    .execute());
    }
    const char *topics[] = {"Winter menu launch", "", "Live music Friday", "New espresso blend", "Holiday hours"};
    for (int i = 0; i < 5; ++i) {
        // Figures fall from post to post and stay at or above zero: the fifth has 600 impressions,
        // 30 reactions, no comments and 1 share. A sixth post would get -3 comments.
        runTask(user.client->from("social_posts")
                    .insert({{"user_id", user.id}, {"status", "posted"}, {"fb_post_id", QStringLiteral("9_%1").arg(i)},
                             {"topic", topics[i]},
                             {"content", "Come by this week and try something new at the corner cafe."},
                             {"impressions", 2400 - i * 450}, {"reach", 1800 - i * 300}, {"reactions", 90 - i * 15},
                             {"comments", 12 - i * 3}, {"shares", 5 - i},
                             {"insights_fetched_at", f.clock().now().addSecs(-3 * 3600).toString(Qt::ISODate)}})
                    .execute());
    }
    RecordingUrlLauncher launcher;
    // The overrides hold plain pointers, so the fixture and the launcher are declared first and
    // outlive the container.
    ProviderContainer container{{override(backendClientProvider, user.client.get()),
                                 override(clockProvider, static_cast<Clock *>(&f.clock())),
                                 override(urlLauncherProvider, static_cast<UrlLauncher *>(&launcher))}};

    QWidget window;
    window.resize(720, 1000);
    auto *screen = new AnalyticsScreen(container, &window);
    // No layout manages the screen, so it gets the window's size by hand.
    screen->resize(window.size());
    window.show();
    galleryPause(1500);
    saveWindowShot(window, out, QStringLiteral("analytics-monthly"), 1200);
    auto *scroll = screen->findChild<QScrollArea *>("analyticsScroll");
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
    saveWindowShot(window, out, QStringLiteral("analytics-middle"), 900);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    saveWindowShot(window, out, QStringLiteral("analytics-bottom"), 900);
    // Back to the top, so that the next two shots show the start of the page.
    scroll->verticalScrollBar()->setValue(0);
    // The click position counts from the toggle's own corner.
    QTest::mouseClick(screen->toggle(), Qt::LeftButton, {},
                      screen->toggle()->optionRect(AnalyticsPeriod::year).center());
    saveWindowShot(window, out, QStringLiteral("analytics-yearly"), 1800);
    QTest::mouseClick(screen->toggle(), Qt::LeftButton, {},
                      screen->toggle()->optionRect(AnalyticsPeriod::day).center());
    saveWindowShot(window, out, QStringLiteral("analytics-daily"), 1800);
    // Without a post row the sheet's shot is left out and the run still ends with 0.
    if (QWidget *row = window.findChild<QWidget *>("fbPostRow")) {
        QTest::mouseClick(row, Qt::LeftButton);
        saveWindowShot(window, out, QStringLiteral("analytics-detail-sheet"), 900);
    }
    return 0;
}
