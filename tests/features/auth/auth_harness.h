/*
 * Sets up a signed-out application window for a test and gives short ways to act on it. The
 * caller's factory makes the client from the harness's own secret store, and the container hands
 * that client, the clock and the in-memory services to the screens. Clicks and field access go to
 * the page the router currently shows, while `locations` collects where each change of the stack
 * led. The member order matters: the secret store comes before the client, the services before the
 * container, and the view last, so that it is destroyed first.
 */
#pragma once

// The application's window content for the sign-in tests: a container over one
// client of the local backend (or of a recording server) and a RouterView with
// every registered screen, shown; plus what the tests look at.

#include "data/core_providers.h"
#include "features/application_screens.h"
#include "platform/backend/backend_client.h"
#include "platform/launcher/url_launcher.h"
#include "platform/notify/desktop_notifier.h"
#include "platform/prefs/preference_store.h"
#include "platform/secrets/secret_store.h"
#include "router/router_provider.h"
#include "router/router_view.h"
#include "router/shell_frame.h"
#include "ui/widgets/labeled_text_field.h"
#include "ui/widgets/message_bar.h"
#include "update/update_providers.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

namespace vormeld::test {

class AuthHarness
{
public:
    using ClientFactory = std::function<std::unique_ptr<BackendClient>(SecretStore &)>;

    AuthHarness(const ClientFactory &makeClient, Clock &clock)
        : m_client(makeClient(m_secrets))
        , container({override(backendClientProvider, m_client.get()), override(clockProvider, &clock),
                     override(preferenceStoreProvider, static_cast<PreferenceStore *>(&preferences)),
                     override(urlLauncherProvider, static_cast<UrlLauncher *>(&launcher)),
                     override(desktopNotifierProvider, static_cast<DesktopNotifier *>(&notifier)),
                     override(currentVersionProvider, QStringLiteral("2.0.0.0"))})
    {
        view = std::make_unique<RouterView>(container, applicationScreens());
        // Connected once the view exists, so the list holds the moves made from then on and not
        // the starting location.
        QObject::connect(&view->router(), &Router::stackChanged, view.get(),
                         [this] { locations << view->router().currentLocation(); });
        view->resize(900, 760);
        view->show();
    }

    BackendClient &client() { return *m_client; }
    Router &router() { return view->router(); }
    QWidget *page() const { return view->currentPage(); }

    // Searches the current page only, so a page that has been left is not found; null when there
    // is no page or no such widget.
    template<typename T = QWidget>
    T *child(const char *name) const
    {
        QWidget *current = page();
        return current ? current->findChild<T *>(QLatin1String(name)) : nullptr;
    }
    QLineEdit *edit(const char *field) const { return child<LabeledTextField>(field)->lineEdit(); }
    QString fieldError(const char *field) const { return child<LabeledTextField>(field)->error(); }
    void click(const char *button) const { QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton); }
    // A bar that exists but is hidden counts as no message.
    QString messageBar() const
    {
        const MessageBar *bar = MessageBar::current(view.get());
        return bar && bar->isVisible() ? bar->text() : QString();
    }

private:
    InMemorySecretStore m_secrets;

public:
    InMemoryPreferenceStore preferences;
    RecordingUrlLauncher launcher;
    InMemoryDesktopNotifier notifier;

private:
    std::unique_ptr<BackendClient> m_client;

public:
    ProviderContainer container;
    std::unique_ptr<RouterView> view;
    QStringList locations; // after every change of the router's stack
};

} // namespace vormeld::test
