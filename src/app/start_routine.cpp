#include "app/start_routine.h"

#include "app/backend_config.h"
#include "app/start_failure_window.h"
#include "app/vormeld_app.h"
#include "data/core_providers.h"
#include "features/analytics/fb_insights.h"
#include "features/application_screens.h"
#include "features/dashboard/dashboard_screen.h"
#include "features/mail/gmail_connection.h"
#include "features/settings/contact_support_screen.h"
#include "features/shell/scrollable_bottom_nav.h"
#include "platform/async/fire_and_forget.h"
#include "platform/backend/backend_client.h"
#include "platform/files/image_picker.h"
#include "platform/files/share_service.h"
#include "platform/launcher/url_launcher.h"
#include "platform/notify/dbus_desktop_notifier.h"
#include "platform/prefs/preference_store.h"
#include "platform/secrets/keychain_secret_store.h"
#include "platform/speech/pocketsphinx_speech_recognizer.h"
#include "platform/speech/process_speech_synthesizer.h"
#include "platform/state/providers.h"
#include "router/router_view.h"
#include "router/shell_frame.h"
#include "services/notification/notification_service.h"
#include "services/settings/app_settings.h"
#include "ui/theme/theme.h"
#include "ui/widgets/desktop_image_picker.h"
#include "ui/widgets/desktop_share_service.h"
#include "ui/widgets/message_bar.h"
#include "ui/widgets/vormeld_background.h"
#include "update/update_providers.h"
#include "update/version_check.h"

#include <QApplication>
#include <QDebug>
#include <QFontMetrics>
#include <QPointer>
#include <QTimer>

namespace vormeld {

AppPlatform::AppPlatform() = default;
AppPlatform::AppPlatform(AppPlatform &&) noexcept = default;
AppPlatform &AppPlatform::operator=(AppPlatform &&) noexcept = default;
AppPlatform::~AppPlatform() = default;

AppPlatform AppPlatform::system()
{
    AppPlatform platform;
    platform.secrets = std::make_unique<KeychainSecretStore>();
    platform.preferences = std::make_unique<SettingsPreferenceStore>();
    platform.notifier = std::make_unique<DbusDesktopNotifier>();
    platform.speech = createSystemSpeechSynthesizer();
    platform.recognizer = createSystemSpeechRecognizer(*platform.clock);
    platform.launcher = std::make_unique<DesktopUrlLauncher>();
    platform.imagePicker = std::make_unique<DesktopImagePicker>();
    platform.share = std::make_unique<DesktopShareService>();
    return platform;
}

namespace {

// Finds and opens the application's fonts (the font configuration is read
// once per run), which the first page's text would otherwise wait for.
void openFonts()
{
    QFont font = QApplication::font();
    QFontMetrics(font).height();
    font.setBold(true);
    QFontMetrics(font).height();
}

} // namespace

StartOptions StartOptions::standard()
{
    return {envAssetPath(), defaultBackendConfig()};
}

StartRoutine::StartRoutine(AppPlatform platform, StartOptions options, QObject *parent)
    : QObject(parent), m_platform(std::move(platform)), m_options(std::move(options))
{
}

StartRoutine::~StartRoutine() = default;

void StartRoutine::start()
{
    fireAndForget(run(), QStringLiteral("Starting the application"));
}

QCoro::Task<> StartRoutine::run()
{
    QPointer self = this;

    // The background picture of the window is decoded and scaled on a worker
    // thread while the steps below wait on the secret store and the network.
    const QString themeId = AppSettings().themeName;
    VormeldBackground::prepare(themeId, VormeldApp::kInitialSize, qApp->devicePixelRatio());

    const BackendConfig config = backendConfigFromEnvFile(m_options.envFilePath, m_options.defaults);

    // Without a backend nothing works; say why instead of showing nothing.
    try {
        checkBackendConfig(config);
        m_client = std::make_unique<BackendClient>(config, *m_platform.clock, *m_platform.secrets);
        // Restores the last run's session, so the first screen already sees the
        // signed-in user. The task runs until the secret store's job is queued;
        // the fonts are opened after the job has sent its first request, while
        // the secret store answers.
        QCoro::Task<> restore = m_client->initialize();
        QTimer::singleShot(0, qApp, openFonts);
        co_await std::move(restore);
    } catch (const std::exception &error) {
        logUncaughtError(std::current_exception(), QStringLiteral("Starting the application: the backend client"));
        if (self)
            showFailure(errorText(error));
        co_return;
    }
    if (!self)
        co_return;
    // A restored session starts on the home page: its loader's logo and its
    // background (the window less the shell's tab bar) are made on workers
    // while the steps below wait on the network.
    if (m_client->auth().currentSession())
        prepareDashboardScreen(themeId, VormeldApp::kInitialSize - QSize(0, ScrollableBottomNav::kHeight),
                               qApp->devicePixelRatio());

    const LatestVersion latest = co_await checkLatestVersion(*m_client);
    if (!self)
        co_return;

    m_container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
        override(currentVersionProvider, QString::fromLatin1(kInstalledVersion)),
        override(latestVersionProvider, latest.version),
        override(downloadUrlProvider, latest.downloadUrl),
        override(forceUpdateProvider, latest.forceUpdate),
        override(backendClientProvider, m_client.get()),
        override(clockProvider, m_platform.clock),
        override(preferenceStoreProvider, m_platform.preferences.get()),
        override(desktopNotifierProvider, m_platform.notifier.get()),
        override(speechSynthesizerProvider, m_platform.speech.get()),
        override(speechRecognizerProvider, m_platform.recognizer.get()),
        override(urlLauncherProvider, m_platform.launcher.get()),
        override(imagePickerProvider, m_platform.imagePicker.get()),
        override(shareServiceProvider, m_platform.share.get()),
        override(gmailOAuthSettingsProvider, GmailOAuthSettings::fromEnvFile(m_options.envFilePath, config.url)),
        override(facebookWebUrlProvider, facebookWebUrlFromEnvFile(m_options.envFilePath)),
        override(supportEmailProvider, supportEmailFromEnvFile(m_options.envFilePath)),
    });

    // Without notifications the application still works; the service tries the
    // set-up again before each later notification.
    try {
        const auto notifications = m_container->read(notificationServiceProvider);
        co_await notifications->initialize();
    } catch (const std::exception &error) {
        qWarning().noquote() << QStringLiteral("NotificationService init failed: ") + errorText(error);
    }
    if (!self)
        co_return;

    m_rootView = std::make_unique<VormeldApp>(*m_container);
    // A reminder the desktop cannot show appears in the window instead.
    QWidget *window = m_rootView.get();
    QObject::connect(m_container->read(notificationServiceProvider).get(), &NotificationService::reminderNotShown,
                     window, [window](const QString &title, const QString &body) {
                         MessageBarOptions options;
                         options.duration = MessageBarOptions::kUntilClosed;
                         options.action = MessageBarOptions::Action{QStringLiteral("✕  Close"), {}};
                         MessageBar::show(window, title.isEmpty() ? body : title + QStringLiteral(": ") + body,
                                          options);
                     });
    // The first page is built in its place in the window, as every later one is.
    m_rootView->setContent(new RouterView(*m_container, applicationScreens(), m_rootView->pageParent()));
    m_rootView->show();
    Q_EMIT finished();
}

void StartRoutine::showFailure(const QString &errorText)
{
    m_client.reset();
    // The settings record cannot be read without a backend: the default look.
    const AppSettings defaults;
    applyTheme(*qApp, AppThemeConfig::fromId(defaults.themeName), textScaleFor(defaults.textSize));
    m_failureWindow = std::make_unique<StartFailureWindow>(errorText);
    m_failureWindow->show();
    Q_EMIT finished();
}

} // namespace vormeld
