// Renders the customer page in the shell, with its tabs, pop-up and dialogs, in
// a light and a dark preset to PNG files, to look at it:
//   xvfb-run vormeld-customers-gallery [output folder, default /tmp/customers-shots]
// Runs against an in-process local backend with a fresh signed-in user.

#include "support/gallery.h"
#include "data/core_providers.h"
#include "data/repositories/customer_repository.h"
#include "features/application_screens.h"
#include "features/customers/customer_detail_screen.h"
#include "features/customers/customer_tabs.h"
#include "platform/backend/backend_client.h"
#include "platform/launcher/url_launcher.h"
#include "platform/notify/desktop_notifier.h"
#include "platform/prefs/preference_store.h"
#include "platform/navigation/router.h"
#include "router/router_view.h"
#include "router/shell_frame.h"
#include "support/backend_fixture.h"
#include "support/run_task.h"
#include "ui/theme/app_theme_config.h"
#include "ui/theme/theme.h"
#include "ui/widgets/vormeld_background.h"
#include "update/update_providers.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>

using namespace vormeld;
using namespace vormeld::test;

namespace {

void save(QWidget &window, const QString &out, const QString &name)
{
    saveScreenShot(window, out, name, 500);
}

QString idOf(const Row &row) { return row.value(QStringLiteral("id")).toString(); }

// Runs the insert to its end and drops the result, so it serves for rows whose id nothing needs
// later. Customers go through the repository in main() instead, because their ids are used.
void add(BackendClient &client, const char *table, const Row &row)
{
    runTask(client.from(QString::fromLatin1(table)).insert(row).execute());
}

// Covers every visible top-level dialog of the application; the cast passes over the main window.
// done() closes without going through reject(), so a dialog that overrides reject() to ask first
// does not hold up the run. The pause lets the closing take effect before the next step.
void closeDialogs()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible())
            dialog->done(QDialog::Rejected);
    galleryPause(100);
}

} // namespace

// Fills the backend once and then goes through the same steps for each preset. Container, view and
// window are made anew each time, while the backend, preferences, launcher and notifier are shared
// by both rounds and have to outlive them. Most steps need the page that the step before left on
// top.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/customers-shots");
    // Makes missing parent folders too and accepts a folder that already exists, so the shots can
    // be taken again into the same place.
    QDir().mkpath(out);

    BackendFixture backend;
    BackendFixture::User &user = backend.user();
    BackendClient &client = *user.client;
    const CustomerRepository repository(client, backend.clock());
    const QString ann = idOf(runTask(repository.createCustomer(
        {.name = "Ann Lee", .email = "ann@example.com", .phone = "+32 9 123 45 67", .notes = "Prefers calls in the morning"})));
    // The company comes before its two members, because their rows carry its id.
    const QString acme = idOf(runTask(repository.createCustomer({.name = "Acme Roofing", .email = "office@acme.example", .isCompany = true})));
    runTask(repository.createCustomer({.name = "Bob Stone", .email = "bob@acme.example", .notes = "Project Manager", .companyId = acme}));
    runTask(repository.createCustomer({.name = "Zoe Park", .companyId = acme}));
    // The first element spells out std::pair so that the braced one after it can be turned into
    // the same type; the tuples for the invoices work the same way.
    for (const auto &[subject, at] : {std::pair{"Roof repair quote", "2026-01-03T10:00:00.000Z"}, {"Follow-up", "2026-01-05T15:20:00.000Z"}})
        add(client, "conversations", {{"user_id", user.id}, {"customer_id", ann}, {"subject", subject}, {"last_message_at", at}});
    // Without subject or time, so that the shots also show what a card makes of missing values.
    // The bare invoice below serves the same end.
    add(client, "conversations", {{"user_id", user.id}, {"customer_id", ann}});
    for (const auto &[number, status, date] : {std::tuple{"INV-012", "paid", "2026-01-10"}, {"INV-013", "overdue", "2026-02-01"},
                                               {"INV-014", "sent", "2026-02-15"}})
        add(client, "invoices", {{"user_id", user.id}, {"customer_id", ann}, {"invoice_number", number}, {"status", status},
                                 {"issue_date", date}});
    add(client, "invoices", {{"user_id", user.id}, {"customer_id", ann}});
    add(client, "appointments", {{"user_id", user.id}, {"customer_id", ann}, {"title", "Roof inspection"},
                                 {"customer_name", "Ann Lee"}, {"description", "Bring the long ladder; side entrance."},
                                 {"status", "completed"}, {"start_time", "2026-01-07T09:00:00.000Z"},
                                 {"end_time", "2026-01-07T10:30:00.000Z"}});
    // The posts carry no customer id. The first topic holds the full name "Ann Lee", while "Annual
    // sale" shares only its first three letters.
    add(client, "social_posts", {{"user_id", user.id}, {"topic", "Thank you Ann Lee for the review"}, {"platform", "facebook"},
                                 {"status", "posted"}, {"created_at", "2026-01-08T09:00:00.000Z"}});
    add(client, "social_posts", {{"user_id", user.id}, {"topic", "Annual sale"}, {"status", "scheduled"}, {"platform", "instagram"}});
    // The threads carry no customer id either: Ann's address is the sender of this unread one and
    // the receiver of the read one after it.
    add(client, "gmail_threads", {{"user_id", user.id}, {"subject", "Quote for the roof"}, {"snippet", "Thanks, that works for us"},
                                  {"from_email", "ann@example.com"}, {"is_read", false}, {"received_at", "2026-01-09T08:12:00.000Z"}});
    add(client, "gmail_threads", {{"user_id", user.id}, {"subject", "Invoice INV-012"}, {"from_email", "me@example.com"},
                                  {"to_email", "ann@example.com"}, {"is_read", true}, {"received_at", "2026-01-10T16:40:00.000Z"}});

    InMemoryPreferenceStore preferences;
    RecordingUrlLauncher launcher;
    InMemoryDesktopNotifier notifier;
    for (const char *id : {"plain_light", "plain_dark"}) {
        const QString preset = QString::fromLatin1(id);
        // Applied before the window is built, so its widgets are created under the preset being
        // shown.
        applyTheme(app, AppThemeConfig::fromId(preset), textScaleFor(QStringLiteral("medium")));
        // The casts hand over the interface type in place of the concrete class. The container
        // only points to these objects, which is why they are declared outside the loop.
        ProviderContainer container({override(backendClientProvider, &client),
                                     override(clockProvider, static_cast<Clock *>(&backend.clock())),
                                     override(preferenceStoreProvider, &preferences),
                                     override(urlLauncherProvider, static_cast<UrlLauncher *>(&launcher)),
                                     override(desktopNotifierProvider, &notifier),
                                     override(currentVersionProvider, QStringLiteral("2.0.0.0")),
                                     override(latestVersionProvider, std::optional<QString>()),
                                     override(downloadUrlProvider, std::optional<QString>())});
        auto *view = new RouterView(container, applicationScreens());
        // Declared after the container, so at the end of a round the window goes first and the
        // container it draws on is still there.
        VormeldAppWrapper window(view);
        window.move(0, 0);
        window.resize(1100, 800);
        window.show();
        galleryPause(300);
        // The page on top; the one below it stays alive for the way back.
        const auto page = [&window]() -> CustomerDetailView * {
            for (CustomerDetailView *view : window.findChildren<CustomerDetailView *>())
                if (view->isVisible())
                    return view;
            return nullptr;
        };

        view->router().go(QStringLiteral("/customers"));
        galleryPause(300);
        save(window, out, preset + QStringLiteral("-list"));
        view->router().push(QStringLiteral("/customers/") + ann);
        save(window, out, preset + QStringLiteral("-person-conversations"));
        // Starts at 1 because the shot above already shows the first tab, the conversations.
        for (int tab : {1, 2, 3, 4}) {
            page()->tabBar()->setCurrentIndex(tab);
            save(window, out, preset + QStringLiteral("-person-tab%1").arg(tab));
        }
        // The loop left the page on tab 4; this goes back to the appointments, so that the pop-up
        // is shown over the list its row comes from.
        page()->tabBar()->setCurrentIndex(2);
        galleryPause(200);
        // Calls the page directly with the data of the first card, so no click position has to be
        // worked out.
        page()->_showAppointmentDetail(page()->tab(CustomerDetailView::Appointments)->list()->cards()->row(0));
        save(window, out, preset + QStringLiteral("-appointment"));
        // The pop-up lives inside the window and closeDialogs() looks only at top-level dialogs,
        // so it is removed by name. deleteLater() waits for the event loop, which keeps the list
        // being walked here valid.
        for (QWidget *w : window.findChildren<QWidget *>(QStringLiteral("AppointmentDetailPopup")))
            w->deleteLater();
        // click() has to return before the shot can be taken, so the dialog must open without
        // running an event loop of its own. The edit and add-member dialogs depend on the same
        // thing.
        page()->findChild<QToolButton *>(QStringLiteral("deleteButton"))->click();
        save(window, out, preset + QStringLiteral("-delete"));
        closeDialogs();
        page()->findChild<QToolButton *>(QStringLiteral("editButton"))->click();
        save(window, out, preset + QStringLiteral("-edit"));
        closeDialogs();

        // Pushed over Ann's page, which stays in the window but hidden; page() finds the company's
        // view from here on.
        view->router().push(QStringLiteral("/customers/") + acme);
        galleryPause(300);
        // Tab 5 is the team, shown here for the company with Bob Stone and Zoe Park as its
        // members.
        page()->tabBar()->setCurrentIndex(5);
        save(window, out, preset + QStringLiteral("-company-team"));
        page()->teamTab()->addButton()->click();
        save(window, out, preset + QStringLiteral("-add-member"));
        closeDialogs();

        // Comes last because the size is not put back; the next preset starts with a new window at
        // 1100 by 800.
        window.resize(520, 760);
        save(window, out, preset + QStringLiteral("-narrow"));
    }
    return 0;
}
