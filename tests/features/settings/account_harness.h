#pragma once

// The account cards, the administrator cards, contact support and the team page
// over the local backend: a container with the backend's client and clock, an
// in-memory preference store and notifier, a recording launcher and a router.

#include "data/core_providers.h"
#include "platform/launcher/url_launcher.h"
#include "platform/notify/desktop_notifier.h"
#include "platform/prefs/preference_store.h"
#include "platform/state/providers.h"
#include "router/app_routes.h"
#include "router/router_provider.h"
#include "support/backend_fixture.h"
#include "support/scripted_preference_store.h"
#include "features/settings/contact_support_screen.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/message_bar.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace vormeld::test {

using localbackend::FunctionCall;
using localbackend::FunctionContext;
using localbackend::FunctionHandler;
using localbackend::FunctionReply;

inline FunctionHandler answer(int status, QByteArray body)
{
    return [status, body](const FunctionCall &, FunctionContext &) {
        return FunctionReply{status, body, "application/json", {}};
    };
}

struct AccountHarness
{
    BackendFixture f;
    BackendFixture::User &user;
    test::ScriptedPreferenceStore preferences;
    InMemoryDesktopNotifier notifier;
    RecordingUrlLauncher launcher;
    std::shared_ptr<Router> router;
    std::unique_ptr<ProviderContainer> container;
    QWidget window;

    explicit AccountHarness(const QString &start = QStringLiteral("/settings"))
        : user(f.user()), router(std::make_shared<Router>(appRouteTable(), start))
    {
        makeContainer();
        window.resize(720, 900);
        new QVBoxLayout(&window);
    }

    // A new container (after a role change, say).
    void makeContainer()
    {
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            override(backendClientProvider, user.client.get()),
            override(clockProvider, static_cast<Clock *>(&f.clock())),
            override(preferenceStoreProvider, static_cast<PreferenceStore *>(&preferences)),
            override(desktopNotifierProvider, static_cast<DesktopNotifier *>(&notifier)),
            override(urlLauncherProvider, static_cast<UrlLauncher *>(&launcher)),
            override(supportEmailProvider, QStringLiteral("help@vormeld.example")),
            override(routerProvider, router)});
    }

    template<typename W>
    W *show(W *widget)
    {
        window.layout()->addWidget(widget);
        window.show();
        // Offscreen, a window is exposed at once; a test that needs it shown checks that itself.
        [[maybe_unused]] const bool exposed = QTest::qWaitForWindowExposed(&window);
        return widget;
    }

    // The dialog of type D opened over the window, once it is shown.
    template<typename D>
    D *dialog()
    {
        D *found = nullptr;
        // Null when none comes: the caller's check fails then.
        [[maybe_unused]] const bool shown = QTest::qWaitFor([&] {
            for (D *d : window.findChildren<D *>()) {
                if (d->isVisible())
                    found = d;
            }
            return found != nullptr;
        }, 5000);
        return found;
    }

    // Answers the confirm dialog shown now.
    void answerConfirm(bool yes)
    {
        ConfirmDialog *d = dialog<ConfirmDialog>();
        QVERIFY(d);
        QTest::mouseClick(yes ? d->confirmButton() : d->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(!d->isVisible());
    }

    QString barText()
    {
        MessageBar *bar = MessageBar::current(&window);
        return bar && bar->isVisible() ? bar->text() : QString();
    }

    QStringList callsTo(const QString &name)
    {
        QStringList bodies;
        for (const FunctionCall &c : f.backend().functionCalls()) {
            if (c.name == name)
                bodies << QString::fromUtf8(c.body);
        }
        return bodies;
    }
};

} // namespace vormeld::test
