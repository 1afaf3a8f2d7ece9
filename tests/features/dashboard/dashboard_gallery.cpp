// Renders the Dashboard page with figures and empty, at two widths, and with
// its header scrolled, to PNG files:
//   xvfb-run vormeld-dashboard-gallery [output folder, default /tmp/dashboard-shots]

#include "data/core_providers.h"
#include "features/dashboard/dashboard_screen.h"
#include "platform/format/date_format.h"
#include "platform/prefs/preference_store.h"
#include "services/settings/settings_providers.h"
#include "support/backend_fixture.h"
#include "support/gallery.h"
#include "support/run_task.h"
#include "ui/theme/app_theme_config.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>

using namespace vormeld;
using namespace vormeld::test;

namespace {

// Gives one user enough rows to fill the dashboard. The times are offsets from the fixture's
// clock, which shoot() also hands to the page, so both agree on what "now" is.
void fill(BackendFixture &f, BackendFixture::User &user)
{
    // Takes the row by value so it can add the owner, and returns the stored row, from which the
    // invoices below read their new id.
    auto store = [&](const QString &table, QVariantMap row) {
        row.insert("user_id", user.id);
        return f.backend().insertRowAsService(table, row);
    };
    const QDateTime now = f.clock().now().toLocalTime();
    for (const char *name : {"Ann Lee", "Bob Stone", "Cara Diaz", "Dan Wu", "Eve Moss"})
        store("customers", {{"name", name}});
    for (int i = 0; i < 3; ++i)
        store("conversations", {{"customer_name", "Ann Lee"}, {"subject", "Spring order"},
                                {"last_message_at", toIsoUtc(now.addSecs(-3600 * i))}});
    // Starts 2, 22, 42 and 62 hours from now, so the appointments spread over several days.
    for (int i = 0; i < 4; ++i)
        store("appointments", {{"title", "Fitting"}, {"customer_name", "Bob Stone"},
                               {"start_time", toIsoUtc(now.addSecs(3600 * (2 + 20 * i)))}});
    for (int i = 0; i < 3; ++i) {
        const QVariant id = store("invoices", {{"status", i == 0 ? "paid" : "sent"},
                                               {"invoice_number", QString("INV-%1").arg(i)},
                                               {"updated_at", toIsoUtc(now)}})
                                .value("id");
        // Each invoice gets one line of 3 x 412.5 = 1237.5. With one paid and two sent, that makes
        // 1237.5 paid and 2475 open. Items are tied to the invoice, not to a user, so they bypass
        // store().
        f.backend().insertRowAsService("invoice_items", {{"invoice_id", id}, {"quantity", 3}, {"unit_price", 412.5}});
    }
}

// Saves two pictures per call, name and name-scrolled. Preferences and container are new each
// time, so no setting carries over from one shot to the next.
void shoot(const QString &out, const QString &name, BackendFixture &f, BackendFixture::User &user, int width,
           const QString &business)
{
    InMemoryPreferenceStore preferences;
    ProviderContainer container{{override(backendClientProvider, user.client.get()),
                                 override(clockProvider, static_cast<Clock *>(&f.clock())),
                                 override(preferenceStoreProvider, static_cast<PreferenceStore *>(&preferences))}};
    // Done before the page is built, so that the name is already there when it first reads the
    // settings.
    runTask(container.notifier(settingsProvider).setBusinessName(business));
    QWidget window;
    window.resize(width, 760);
    auto *screen = new DashboardScreen(container, &window);
    // No layout manages the page inside the window, so it has to be resized by hand here and again
    // after the window shrinks.
    screen->resize(window.size());
    window.show();
    saveWindowShot(window, out, name, 1500);
    // Short enough to scroll: the header shrinks over the cards.
    window.resize(width, 380);
    screen->resize(window.size());
    galleryPause(200);
    auto *scroll = screen->findChild<QScrollArea *>("dashboardScroll");
    scroll->verticalScrollBar()->setValue(70);
    saveWindowShot(window, out, name + "-scrolled", 300);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // VORMELD_GALLERY_THEME picks another preset, e.g. "blue_ice_dark".
    const QString theme = qEnvironmentVariable("VORMELD_GALLERY_THEME", QStringLiteral("green_ice"));
    applyTheme(app, AppThemeConfig::fromId(theme), 1.0);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/dashboard-shots");
    // Creates missing parent folders too and succeeds when the folder already exists.
    QDir().mkpath(out);
    BackendFixture f;
    BackendFixture::User &empty = f.user();
    shoot(out, "dashboard-empty", f, empty, 760, QString());
    // A second account holds the rows, so the first one stays empty whatever fill() adds.
    BackendFixture::User &busy = f.signUpUser();
    fill(f, busy);
    shoot(out, "dashboard-wide", f, busy, 1100, QStringLiteral("Corner Cafe"));
    shoot(out, "dashboard-narrow", f, busy, 600, QStringLiteral("Corner Cafe"));
    return 0;
}
