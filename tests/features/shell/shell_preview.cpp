// Renders the main shell in a few presets to PNG files, to look at it:
//   xvfb-run vormeld-shell-preview [output folder, default /tmp/shell-shots]
// Runs against an in-process local backend with a fresh signed-in user.
#include "support/gallery.h"
#include "data/core_providers.h"
#include "features/application_screens.h"
#include "features/shell/main_shell.h"
#include "platform/backend/backend_client.h"
#include "platform/launcher/url_launcher.h"
#include "platform/notify/desktop_notifier.h"
#include "platform/prefs/preference_store.h"
#include "router/router_provider.h"
#include "router/router_view.h"
#include "support/backend_fixture.h"
#include "ui/theme/app_theme_config.h"
#include "ui/theme/theme.h"
#include "ui/widgets/vormeld_background.h"
#include "update/update_providers.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QScreen>
#include <QTimer>

using namespace vormeld;

namespace {

// All four shots of a preset go through here, so this one wait holds for each of them.
void save(QWidget &window, const QString &out, const QString &name)
{
    test::saveScreenShot(window, out, name, 400); // tab highlight and scroll animations
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/shell-shots");
    QDir().mkpath(out);

    // What the provider overrides point to is declared before the loop, so it outlives every
    // container made there. The presets therefore share one user and one preference store.
    test::BackendFixture backend;
    test::BackendFixture::User &user = backend.user();
    InMemoryPreferenceStore preferences;
    RecordingUrlLauncher launcher;
    InMemoryDesktopNotifier notifier;

    // Four presets with four shots each give 16 names, from plain_light-update to
    // purple_ice_dark-error.
    for (const char *id : {"plain_light", "plain_dark", "green_ice", "purple_ice_dark"}) {
        const QString preset = QString::fromLatin1(id);
        applyTheme(app, AppThemeConfig::fromId(preset), textScaleFor(QStringLiteral("medium")));
        ProviderContainer container({override(backendClientProvider, user.client.get()),
                                     override(preferenceStoreProvider, &preferences),
                                     override(urlLauncherProvider, &launcher),
                                     override(desktopNotifierProvider, &notifier),
                                     override(currentVersionProvider, QStringLiteral("2.0.0.0")),
                                     override(latestVersionProvider, std::optional<QString>(QStringLiteral("2.1.0"))),
                                     override(downloadUrlProvider, std::optional<QString>())});
        auto *view = new RouterView(container, applicationScreens());
        VormeldAppWrapper window(view);
        window.move(0, 0);
        window.resize(1200, 800);
        window.show();
        test::galleryPause(300);
        save(window, out, preset + QStringLiteral("-update"));
        // An open dialog would still be in the dashboard shot. The shell or the dialog may be
        // null, and then there is nothing to close.
        if (auto *shell = qobject_cast<MainShell *>(view->shell()); shell && shell->updateDialog())
            shell->updateDialog()->close();

        save(window, out, preset + QStringLiteral("-dashboard"));
        // Narrow for the last two shots only: the next preset builds a new window of 1200 x 800.
        window.resize(560, 760);
        // go() sets the page underneath, push() lays the mail page over it and hands the subject
        // along.
        view->router().go(QStringLiteral("/gmail"));
        view->router().push(QStringLiteral("/mail/domain/311"),
                            QVariantMap{{QStringLiteral("subject"), QStringLiteral("Your offer")}});
        save(window, out, preset + QStringLiteral("-narrow-mail"));
        view->router().go(QStringLiteral("/nowhere"));
        save(window, out, preset + QStringLiteral("-error"));
    }
    return 0;
}
