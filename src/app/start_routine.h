#pragma once

#include "platform/async/clock.h"
#include "platform/backend/client_context.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>

namespace vormeld {

class BackendClient;
class DesktopNotifier;
class ImagePicker;
class PreferenceStore;
class ProviderContainer;
class SecretStore;
class ShareService;
class SpeechRecognizer;
class SpeechSynthesizer;
class StartFailureWindow;
class UrlLauncher;
class VormeldApp;

// The installed version (the project's version in CMake), set at the
// container's root as currentVersionProvider.
inline constexpr auto kInstalledVersion = VORMELD_INSTALLED_VERSION;

// The platform objects of one run: the desktop's own in the application
// (system()), in-memory stores and recording fakes in tests.
struct AppPlatform
{
    Clock *clock = &Clock::system(); // not owned
    std::unique_ptr<SecretStore> secrets;
    std::unique_ptr<PreferenceStore> preferences;
    std::unique_ptr<DesktopNotifier> notifier;
    std::unique_ptr<SpeechSynthesizer> speech;
    std::unique_ptr<SpeechRecognizer> recognizer; // may be null: no dictation
    std::unique_ptr<UrlLauncher> launcher;
    std::unique_ptr<ImagePicker> imagePicker;
    std::unique_ptr<ShareService> share;

    AppPlatform();
    AppPlatform(AppPlatform &&) noexcept;
    AppPlatform &operator=(AppPlatform &&) noexcept;
    ~AppPlatform();

    // The system clock, the OS credential store, the preference file in the
    // user's configuration folder, desktop notifications over D-Bus, the system
    // speech synthesiser and recognizer, the desktop's link launcher, its image
    // file picker and its save dialog for shared files.
    static AppPlatform system();
};

// Where the start routine finds the backend project.
struct StartOptions
{
    QString envFilePath;      // the ".env" file; empty: the application has none
    BackendConfig defaults;   // used for each key the file does not give

    // The application's ".env" asset and the build's defaults.
    static StartOptions standard();
};

// Everything that happens before the first screen, in this order: the backend
// configuration from the ".env" asset (else the build's defaults), the backend
// client with the session of the last run restored, the check for a newer
// version, the set-up of desktop notifications, and then the root view with the
// version values and the platform objects set at the container's root.
//
// The routine owns what it makes for the rest of the run; keep it alive until
// the event loop ends. When the backend cannot be set up, a small window with
// the error's text and a Quit button is shown instead of the root view.
class StartRoutine : public QObject
{
    Q_OBJECT
public:
    StartRoutine(AppPlatform platform, StartOptions options, QObject *parent = nullptr);
    ~StartRoutine() override;

    // Runs run() under the top-level guard, which logs every error that escapes
    // ("Uncaught error: "); returns at once.
    void start();

    // The routine; completes once a window is shown.
    QCoro::Task<> run();

    // Set once the routine has reached them; null before (and, for the client,
    // container and root view, when the start failed).
    BackendClient *backendClient() const { return m_client.get(); }
    ProviderContainer *container() const { return m_container.get(); }
    VormeldApp *rootView() const { return m_rootView.get(); }
    StartFailureWindow *failureWindow() const { return m_failureWindow.get(); }

Q_SIGNALS:
    // A window is shown: the root view, or the failure window.
    void finished();

private:
    void showFailure(const QString &errorText);

    AppPlatform m_platform;
    StartOptions m_options;
    // Destroyed in reverse order: the windows first, then the state that their
    // screens watch, then the client that the state uses.
    std::unique_ptr<BackendClient> m_client;
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<VormeldApp> m_rootView;
    std::unique_ptr<StartFailureWindow> m_failureWindow;
};

} // namespace vormeld
