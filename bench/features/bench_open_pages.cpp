// Opening each tab as the shell does on a tab click: the router goes to the
// tab's location, the old page goes, the new one is built, shown and painted,
// and its first reads answer. For each tab: main-thread CPU until the window
// is painted, and main-thread CPU and wall time until the event loop is quiet
// (see runUntilQuiet), medians over several rounds, each round from the AI
// Assist tab. Beside them the anchor: a page with the same number of plain
// labels in a scroll area, no style sheet at all, built, shown and painted.
// The application runs against a local backend on a thread of its own, with a
// small business's rows (customers, invoices, posts, entries, conversations).
//
//   bench_open_pages [--shots DIR] [--diff A.png B.png] [--history N]
//
// --history N adds N invoices of three items each (a long history) and, in
// place of the rounds, visits the tabs once in the order a user would: the
// Dashboard at start, Analytics, Invoices, Settings after Invoices, then the
// Dashboard and Analytics again; for each, the wall and main-thread CPU time
// (less the benchmark's own looking for them) until its figures (or rows)
// show and the loop is quiet, the longest time
// the main thread went without a turn of its event loop (a stall), and the
// resident set after it, whole and without mapped files (RssAnon: the heap,
// the application's own memory). For these the backend serves from its
// program in a process of its own once the rows are in, as it does beside
// the installed application, so the figures are the application's alone;
// the backend's own RssAnon is printed beside them. The application object
// is the application's own (VormeldApplication: its allocator settings).
//
// --shots writes Settings with every section open in the light and the dark
// preset as PNGs into DIR instead of measuring (run it under xvfb-run with
// QT_QPA_PLATFORM=xcb to see the desktop's rendering); --diff prints how many
// pixels of two such pictures differ and where. Run a Release build.
#include "app_harness.h"
#include "app/vormeld_application.h"
#include "features/settings/settings_section.h"
#include "platform/backend/query_builder.h"
#include "services/settings/settings_providers.h"

#include <QAbstractButton>
#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace vormeld;
using namespace vormeld::bench;

namespace {

constexpr int kRounds = 7;

struct Tab
{
    const char *label;
    const char *path;
    const char *screen; // class name of the page
};

constexpr Tab kTabs[] = {
    {"Dashboard", "/dashboard", "vormeld::DashboardScreen"},
    {"Schedule", "/schedule", "vormeld::ScheduleScreen"},
    {"Customers", "/customers", "vormeld::CustomersScreen"},
    {"Invoices", "/invoices", "vormeld::InvoicesScreen"},
    {"Social", "/social", "vormeld::SocialScreen"},
    {"Analytics", "/analytics", "vormeld::AnalyticsScreen"},
    {"Mail", "/gmail", "vormeld::GmailInboxScreen"},
    {"Settings", "/settings", "vormeld::SettingsScreen"},
};

void seed(RunningApp &app)
{
    const QString user = app.userId();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<QVariantMap> customers;
    for (int i = 0; i < 200; ++i)
        customers << QVariantMap{{"user_id", user},
                                 {"name", QStringLiteral("Customer %1").arg(i, 3, 10, QLatin1Char('0'))},
                                 {"email", QStringLiteral("customer%1@example.com").arg(i)},
                                 {"is_company", i % 7 == 0}};
    app.insert(QStringLiteral("customers"), customers);
    QList<QVariantMap> invoices;
    for (int i = 0; i < 100; ++i)
        invoices << QVariantMap{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                {"user_id", user},
                                {"invoice_number", QStringLiteral("INV-%1").arg(i)},
                                {"customer_name", QStringLiteral("Customer %1").arg(i % 200)},
                                {"status", i % 3 == 0 ? "paid" : (i % 3 == 1 ? "sent" : "draft")},
                                {"issue_date", now.date().addDays(-i).toString(Qt::ISODate)},
                                {"due_date", now.date().addDays(30 - i).toString(Qt::ISODate)},
                                {"tax_rate", 8}};
    app.insert(QStringLiteral("invoices"), invoices);
    QList<QVariantMap> items;
    for (const QVariantMap &invoice : invoices)
        for (int k = 0; k < 3; ++k)
            items << QVariantMap{{"invoice_id", invoice.value("id")}, {"description", QStringLiteral("Item %1").arg(k)},
                                 {"quantity", k + 1}, {"unit_price", 25.5}};
    app.insert(QStringLiteral("invoice_items"), items);
    QList<QVariantMap> posts;
    for (int i = 0; i < 50; ++i)
        posts << QVariantMap{{"user_id", user},
                             {"platform", "facebook"},
                             {"content", QStringLiteral("Post number %1 about our spring offer").arg(i)},
                             {"status", i % 2 ? "posted" : "draft"}};
    app.insert(QStringLiteral("social_posts"), posts);
    QList<QVariantMap> entries;
    for (int i = 0; i < 100; ++i) {
        const QDateTime start = now.addDays(i % 30 - 10).addSecs(3600 * (i % 8));
        entries << QVariantMap{{"user_id", user},
                               {"title", QStringLiteral("Meeting %1").arg(i)},
                               {"customer_name", QStringLiteral("Customer %1").arg(i)},
                               {"start_time", start.toString(Qt::ISODateWithMs)},
                               {"end_time", start.addSecs(3600).toString(Qt::ISODateWithMs)}};
    }
    app.insert(QStringLiteral("appointments"), entries);
    QList<QVariantMap> conversations;
    for (int i = 0; i < 30; ++i)
        conversations << QVariantMap{{"user_id", user},
                                     {"customer_name", QStringLiteral("Customer %1").arg(i)},
                                     {"last_message", QStringLiteral("Thanks, see you then")}};
    app.insert(QStringLiteral("conversations"), conversations);
}

QWidget *findScreen(QWidget &window, const char *className)
{
    for (QWidget *w : window.findChildren<QWidget *>()) {
        if (qstrcmp(w->metaObject()->className(), className) == 0)
            return w;
    }
    return nullptr;
}

struct Sample
{
    double paintedCpu = 0;
    double quietCpu = 0;
    double quietWall = 0;
    int widgets = 0;
};

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

void quiet()
{
    QElapsedTimer wall;
    wall.start();
    runUntilQuiet(threadCpuMs(), wall);
}

Sample openTab(RunningApp &app, const Tab &tab)
{
    app.router().go(QStringLiteral("/conversations"));
    quiet();
    Sample s;
    QElapsedTimer wall;
    const double cpu = threadCpuMs();
    wall.start();
    app.router().go(QString::fromLatin1(tab.path));
    app.window().repaint();
    s.paintedCpu = threadCpuMs() - cpu;
    const UntilQuiet q = runUntilQuiet(cpu, wall);
    if (q.timedOut)
        std::fprintf(stderr, "%s: not quiet within the time limit\n", tab.label);
    s.quietCpu = q.cpuMs;
    s.quietWall = q.wallMs;
    if (QWidget *page = findScreen(app.window(), tab.screen))
        s.widgets = int(page->findChildren<QWidget *>().size()) + 1;
    else
        std::fprintf(stderr, "%s: no %s after the click\n", tab.label, tab.screen);
    return s;
}

// A page of `widgets` plain labels in a scroll area, without any style sheet,
// in a window of the application's size: built, shown, painted, until quiet.
Sample openAnchor(int widgets, QSize size)
{
    Sample s;
    QElapsedTimer wall;
    const double cpu = threadCpuMs();
    wall.start();
    {
        QWidget page;
        page.resize(size);
        auto *layout = new QVBoxLayout(&page);
        auto *scroll = new QScrollArea;
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        for (int i = 0; i < widgets - 5; ++i)
            column->addWidget(new QLabel(QStringLiteral("Label %1").arg(i)));
        scroll->setWidget(content);
        scroll->setWidgetResizable(true);
        layout->addWidget(scroll);
        page.show();
        page.repaint();
        s.paintedCpu = threadCpuMs() - cpu;
        const UntilQuiet q = runUntilQuiet(cpu, wall);
        s.quietCpu = q.cpuMs;
        s.quietWall = q.wallMs;
        s.widgets = int(page.findChildren<QWidget *>().size()) + 1;
    }
    return s;
}

void shots(RunningApp &app, const QString &folder)
{
    QDir().mkpath(folder);
    SettingsNotifier &settings = app.container().notifier(settingsProvider);
    for (const char *preset : {"plain_light", "plain_dark", "green_ice", "purple_ice_dark"}) {
        test::runTask(settings.setTheme(QString::fromLatin1(preset)));
        app.router().go(QStringLiteral("/conversations"));
        quiet();
        app.router().go(QStringLiteral("/settings"));
        quiet();
        for (auto *section : app.window().findChildren<settings::SettingsSection *>()) {
            if (!section->isExpanded() && section->isVisible())
                section->toggle();
        }
        if (auto *load = app.window().findChild<QAbstractButton *>(QStringLiteral("loadLogButton")))
            load->click();
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 900)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        quiet();
        auto *content = app.window().findChild<QWidget *>(QStringLiteral("settingsContent"));
        auto *bar = app.window().findChild<QWidget *>(QStringLiteral("settingsAppBar"));
        const QString name = QStringLiteral("%1/settings-%2").arg(folder, QLatin1String(preset));
        if (!content || !bar || !content->grab().save(name + QStringLiteral(".png"))
            || !app.window().grab().save(name + QStringLiteral("-window.png")))
            qFatal("no picture of %s", preset);
        std::printf("wrote %s.png\n", qPrintable(name));
    }
}

int diff(const QString &a, const QString &b)
{
    const QImage first = QImage(a).convertToFormat(QImage::Format_ARGB32);
    const QImage second = QImage(b).convertToFormat(QImage::Format_ARGB32);
    if (first.size() != second.size()) {
        std::printf("sizes differ: %dx%d and %dx%d\n", first.width(), first.height(), second.width(),
                    second.height());
        return 1;
    }
    int differing = 0;
    QRect where;
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x)
            if (first.pixel(x, y) != second.pixel(x, y)) {
                ++differing;
                where |= QRect(x, y, 1, 1);
            }
    std::printf("%d pixels differ", differing);
    if (differing > 0)
        std::printf(", within %d,%d %dx%d", where.x(), where.y(), where.width(), where.height());
    std::printf("\n");
    return differing > 0 ? 1 : 0;
}

void seedHistory(RunningApp &app, int invoices)
{
    const QString user = app.userId();
    const QDate today = QDate::currentDate();
    constexpr int kBatch = 1000;
    for (int from = 0; from < invoices; from += kBatch) {
        QList<QVariantMap> rows, items;
        for (int i = from; i < std::min(invoices, from + kBatch); ++i) {
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            const char *status = i % 4 == 0 ? "paid" : (i % 4 == 1 ? "sent" : (i % 4 == 2 ? "overdue" : "draft"));
            rows << QVariantMap{{"id", id},
                                {"user_id", user},
                                {"invoice_number", QStringLiteral("H-%1").arg(i)},
                                {"customer_name", QStringLiteral("Customer %1").arg(i % 200)},
                                {"status", status},
                                {"issue_date", today.addDays(-(i * 3650 / std::max(1, invoices))).toString(Qt::ISODate)},
                                {"due_date", today.addDays(30 - (i * 3650 / std::max(1, invoices))).toString(Qt::ISODate)},
                                {"tax_rate", 8}};
            for (int k = 0; k < 3; ++k)
                items << QVariantMap{{"invoice_id", id},
                                     {"description", QStringLiteral("Item %1").arg(k)},
                                     {"quantity", k + 1},
                                     {"unit_price", 25.5}};
        }
        // As the user writes them, a batch a request: far quicker than one by one.
        test::runTask(app.client().from(QStringLiteral("invoices")).insert(rows).execute(), std::chrono::minutes(2));
        test::runTask(app.client().from(QStringLiteral("invoice_items")).insert(items).execute(),
                      std::chrono::minutes(2));
    }
}

QString labelText(QWidget &window, const char *name, int index = 0)
{
    const QList<QLabel *> labels = window.findChildren<QLabel *>(QString::fromLatin1(name));
    QList<QLabel *> shown;
    for (QLabel *label : labels)
        if (label->isVisible())
            shown << label;
    return index < shown.size() ? shown.at(index)->text() : QString();
}

// The backend's process, whose resident set is printed beside the application's.
qint64 backendPid = 0;

// One visit: from `go` until `shown` holds and the loop is quiet.
void visit(const char *what, const std::function<void()> &go, const std::function<bool()> &shown)
{
    static StallMeter stalls;
    QElapsedTimer wall;
    const double cpu = threadCpuMs();
    wall.start();
    stalls.begin();
    go();
    // Looking for the figures walks the window's widgets, every 5 ms for the
    // seconds a long history takes: that time is the benchmark's, not the
    // application's, and is taken off both CPU figures.
    double lookingCpu = 0;
    const auto looked = [&] {
        const double before = threadCpuMs();
        const bool done = shown();
        lookingCpu += threadCpuMs() - before;
        return done;
    };
    while (!looked() && wall.elapsed() < 60000) {
        QEventLoop slice;
        QTimer::singleShot(5, &slice, &QEventLoop::quit);
        slice.exec();
    }
    const double shownWall = double(wall.nsecsElapsed()) / 1e6;
    const double shownCpu = threadCpuMs() - cpu - lookingCpu;
    const UntilQuiet q = runUntilQuiet(cpu, wall, 150, 80000);
    std::printf("%-30s %10.1f %10.1f %10.1f %10.1f %9.1f %9.0f %9.0f %11.0f%s\n", what, shownWall, shownCpu, q.wallMs,
                q.cpuMs - lookingCpu, stalls.longestMs(), residentMb(), residentAnonMb(), statusMb("RssAnon", backendPid),
                shown() ? "" : "  (not shown)");
    if (!shown()) {
        for (const QLabel *label : qApp->activeWindow() ? qApp->activeWindow()->findChildren<QLabel *>()
                                                        : QList<QLabel *>()) {
            if (label->isVisible() && label->text().contains(QLatin1String("rror")))
                std::printf("  shown instead: %s\n", qPrintable(label->text()));
        }
    }
    std::fflush(stdout);
}

void visit(RunningApp &app, const char *what, const QString &path, const std::function<bool()> &shown)
{
    visit(what, [&] {
        app.router().go(path);
        app.window().repaint();
    }, shown);
}

int history(RunningApp &app, int invoices)
{
    QElapsedTimer seeding;
    seeding.start();
    seedHistory(app, invoices);
    const double seededMb = residentAnonMb();
    app.serveFromProcess();
    backendPid = app.backendPid();
    std::printf("%d invoices of 3 items seeded in %.1f s (anon %.0f MB); before start, with the backend in a process "
                "of its own: resident %.0f MB, anon %.0f MB\n",
                invoices, double(seeding.elapsed()) / 1000.0, seededMb, residentMb(), residentAnonMb());
    QWidget *window = nullptr;
    const auto dashboardShown = [&] {
        return window && labelText(*window, "statValue", 5) != QString() && labelText(*window, "statValue", 5) != "—"
               && labelText(*window, "statValue", 6) != "—";
    };
    const auto analyticsShown = [&] {
        const QWidget *figures = window ? window->findChild<QWidget *>("analyticsFigures") : nullptr;
        return figures && figures->isVisible();
    };
    const auto invoicesShown = [&] {
        const QString total = window ? labelText(*window, "totalCount") : QString();
        return !total.isEmpty() && total != "0";
    };
    const auto settingsShown = [&] { return window && findScreen(*window, "vormeld::SettingsScreen"); };
    std::printf("%-30s %10s %10s %10s %10s %9s %9s %9s %11s\n", "", "shown ms", "shown cpu", "quiet ms", "quiet cpu",
                "stall ms", "RSS MB", "anon MB", "backend MB");
    visit("Dashboard at start", [&] {
        app.start();
        window = &app.window();
        app.router().go(QStringLiteral("/dashboard"));
    }, dashboardShown);
    visit(app, "Analytics first", QStringLiteral("/analytics"), analyticsShown);
    visit(app, "Invoices first", QStringLiteral("/invoices"), invoicesShown);
    visit(app, "Settings after Invoices", QStringLiteral("/settings"), settingsShown);
    visit(app, "Dashboard again", QStringLiteral("/dashboard"), dashboardShown);
    visit(app, "Analytics again", QStringLiteral("/analytics"), analyticsShown);
    visit(app, "Invoices again", QStringLiteral("/invoices"), invoicesShown);
    visit(app, "Settings after Invoices again", QStringLiteral("/settings"), settingsShown);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    VormeldApplication qtApp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vormeld AI"));
    QApplication::setOrganizationName(QStringLiteral("Vormeld"));
    if (const qsizetype at = QApplication::arguments().indexOf(QStringLiteral("--diff")); at > 0)
        return diff(QApplication::arguments().value(at + 1), QApplication::arguments().value(at + 2));
    RunningApp app;
    seed(app);
    const QStringList args = QApplication::arguments();
    if (const qsizetype at = args.indexOf(QStringLiteral("--history")); at > 0)
        return history(app, args.value(at + 1).toInt());
    const qsizetype shotsAt = args.indexOf(QStringLiteral("--shots"));
    if (shotsAt > 0) {
        // Every card with content: an administrator with a connected page,
        // published versions and an OAuth log.
        app.backend().onBackend([&](localbackend::LocalBackend &b) {
            b.setUserRole(QStringLiteral("owner@example.com"), QStringLiteral("admin"));
        });
        app.insert(QStringLiteral("social_accounts"), {{{"user_id", app.userId()}, {"platform", "facebook"},
                                                        {"account_name", "Lee Roofing"}, {"page_id", "p1"}}});
        app.insert(QStringLiteral("app_versions"),
                   {{{"platform", "windows"}, {"version", "0.0.0"}, {"force_update", true},
                     {"download_url", "https://dl.example/setup.msix"}},
                    {{"platform", "android"}, {"version", "1.0.9"}}});
        app.insert(QStringLiteral("oauth_debug_logs"),
                   {{{"user_id", app.userId()}, {"pages_found", 0}, {"log", "[1] token exchange: ok"}}});
        app.refreshSession();
    }
    app.start();
    app.router().go(QStringLiteral("/dashboard"));
    quiet();

    if (shotsAt > 0) {
        shots(app, args.value(shotsAt + 1, QStringLiteral("shots")));
        return 0;
    }

    std::printf("opening a tab, main-thread CPU (ms, median of %d from AI Assist); window %dx%d\n", kRounds,
                app.window().width(), app.window().height());
    std::printf("%-28s %8s %8s %9s %8s %10s\n", "", "painted", "quiet", "wall", "widgets", "x anchor");
    // Once for every tab first: fonts, icons and caches that the first visit fills.
    for (const Tab &tab : kTabs)
        openTab(app, tab);
    for (const Tab &tab : kTabs) {
        QList<double> painted, quietCpu, quietWall;
        int widgets = 0;
        for (int round = 0; round < kRounds; ++round) {
            const Sample s = openTab(app, tab);
            painted << s.paintedCpu;
            quietCpu << s.quietCpu;
            quietWall << s.quietWall;
            widgets = std::max(widgets, s.widgets);
        }
        // The anchor: as many plain widgets, no style sheet anywhere.
        const QString sheet = qApp->styleSheet();
        qApp->setStyleSheet(QString());
        QList<double> anchorCpu;
        openAnchor(widgets, app.window().size());
        for (int round = 0; round < kRounds; ++round)
            anchorCpu << openAnchor(widgets, app.window().size()).quietCpu;
        qApp->setStyleSheet(sheet);
        quiet();
        const double anchor = median(anchorCpu);
        std::printf("%-28s %8.1f %8.1f %9.1f %8d %10.1f   (anchor %.1f ms)\n", tab.label, median(painted),
                    median(quietCpu), median(quietWall), widgets, median(quietCpu) / std::max(anchor, 0.01),
                    anchor);
        std::fflush(stdout);
    }
    return 0;
}
