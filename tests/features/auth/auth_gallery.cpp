// Renders the sign-in, sign-up and tour screens in a few presets to PNG files,
// to look at: vormeld-auth-gallery [output folder, default /tmp/auth-shots].

#include "data/core_providers.h"
#include "features/auth/login_screen.h"
#include "features/auth/signup_screen.h"
#include "features/onboarding/onboarding_screen.h"
#include "platform/backend/backend_client.h"
#include "platform/prefs/preference_store.h"
#include "platform/secrets/secret_store.h"
#include "router/app_routes.h"
#include "router/router_provider.h"
#include "ui/theme/app_theme_config.h"
#include "ui/theme/theme.h"
#include "ui/widgets/labeled_text_field.h"
#include "ui/widgets/vormeld_background.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTimer>

using namespace vormeld;

namespace {

// Waits in an event loop of its own. A plain sleep would also stop the animations, the painting
// and the network that the pictures depend on.
void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Shows the screen in the application's wrapper at the given size and saves what it looks like.
// `prepare` runs after the window is shown and before the wait, so the results of its typing and
// clicks have time to get into the picture.
void shoot(QWidget *screen, const QSize &size, const QString &file, const std::function<void(QWidget *)> &prepare = {})
{
    VormeldAppWrapper wrapper(screen);
    wrapper.resize(size);
    wrapper.show();
    if (prepare)
        prepare(screen);
    wait(700); // the fades and the first frames
    wrapper.grab().save(file);
}

// Fills a field by its object name. The screen must contain a LabeledTextField of that name, since
// the result of the search is used directly.
void type(QWidget *screen, const char *field, const QString &text)
{
    screen->findChild<LabeledTextField *>(QLatin1String(field))->lineEdit()->setText(text);
}

} // namespace

// Builds the few services the screens need, then makes four pictures for each preset and two
// narrow ones. No RouterView is involved: each screen is created directly and goes away with its
// shot, while client, preferences and container serve them all.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/auth-shots");
    QDir().mkpath(out);

    // A server that takes connections and never answers: a sign-in stays busy.
    QTcpServer silent;
    // No port is given, so the system picks a free one, which the client's address then takes from
    // serverPort().
    silent.listen(QHostAddress::LocalHost);
    InMemorySecretStore secrets;
    BackendConfig config;
    config.url = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()));
    config.anonKey = QStringLiteral("anon");
    BackendClient client(config, Clock::system(), secrets);
    InMemoryPreferenceStore preferences;
    auto router = std::make_shared<Router>(appRouteTable(), QStringLiteral("/login"));
    ProviderContainer container({override(backendClientProvider, &client),
                                 override(preferenceStoreProvider, static_cast<PreferenceStore *>(&preferences)),
                                 override(routerProvider, router)});

    for (const char *id : {"plain_light", "blue_ice_dark", "green_ice"}) {
        // The theme is set before the screens are built, so each one starts out in its preset.
        applyTheme(app, AppThemeConfig::fromId(QString::fromLatin1(id)), 1.12);
        const QString prefix = out + QLatin1Char('/') + QLatin1String(id);
        shoot(new LoginScreen(container), {900, 700}, prefix + QStringLiteral("_login.png"), [](QWidget *s) {
            type(s, "emailField", QStringLiteral("ann@example.com"));
            type(s, "passwordField", QStringLiteral("secret"));
        });
        // Pressing the button on a half-filled form gets the form's own reaction into the picture;
        // the tall window leaves room for it.
        shoot(new SignupScreen(container), {900, 1300}, prefix + QStringLiteral("_signup.png"), [](QWidget *s) {
            type(s, "firstNameField", QStringLiteral("Ann"));
            type(s, "emailField", QStringLiteral("ann@example"));
            type(s, "passwordField", QStringLiteral("Secret1"));
            s->findChild<QPushButton *>(QStringLiteral("createAccountButton"))->click();
        });
        shoot(new OnboardingScreen(container), {900, 760}, prefix + QStringLiteral("_tour1.png"));
        shoot(new OnboardingScreen(container), {900, 760}, prefix + QStringLiteral("_tour9.png"), [](QWidget *s) {
            // Eight steps lead from page 1 to page 9, the last one.
            for (int i = 0; i < 8; ++i)
                s->findChild<QPushButton *>(QStringLiteral("nextButton"))->click();
        });
    }
    // The narrow window and the busy button.
    applyTheme(app, AppThemeConfig::fromId(QStringLiteral("plain_light")), 1.12);
    shoot(new OnboardingScreen(container), {420, 760}, out + QStringLiteral("/narrow_tour2.png"),
          [](QWidget *s) { s->findChild<QPushButton *>(QStringLiteral("nextButton"))->click(); });
    // The request goes to the silent server, so the button is still busy when the picture is taken
    // 700 ms later.
    shoot(new LoginScreen(container), {420, 700}, out + QStringLiteral("/narrow_login_busy.png"), [](QWidget *s) {
        type(s, "emailField", QStringLiteral("ann@example.com"));
        type(s, "passwordField", QStringLiteral("secret"));
        s->findChild<QPushButton *>(QStringLiteral("loginButton"))->click();
    });
    return 0;
}
