#pragma once

// The dashboard's sections offscreen: the mail state against the in-process
// local backend (one signed-in user), the dashboard's figures as fixed values
// the test sets (each provider reads them when it is computed), an
// application clock of its own, and the router.

#include <QJsonArray> // before the mail harness, which uses them
#include <QJsonObject>

#include "../mail/mail_harness.h"

#include "features/dashboard/dashboard_sections.h"
#include "features/mail/mailboxes.h"
#include "platform/notify/desktop_notifier.h"
#include "platform/prefs/preference_store.h"
#include "router/app_routes.h"
#include "router/router_provider.h"
#include "services/notification/notification_service.h"

#include <QVBoxLayout>
#include <QWidget>

#include <stdexcept>

namespace vormeld::test {

template<typename T>
QCoro::Task<T> ready(T value)
{
    co_return value;
}

template<typename T>
QCoro::Task<T> failing()
{
    throw std::runtime_error("the figures could not be read");
    co_return T{};
}

// A stream that gives one value, or one error, at once.
template<typename T>
Stream<T> readyStream(T value)
{
    return Stream<T>([value](typename Stream<T>::DataFn onData, typename Stream<T>::ErrorFn) {
        onData(value);
        return Subscription();
    });
}

template<typename T>
Stream<T> failingStream()
{
    return Stream<T>([](typename Stream<T>::DataFn, typename Stream<T>::ErrorFn onError) {
        onError(std::make_exception_ptr(std::runtime_error("the figures could not be read")));
        return Subscription();
    });
}

inline QDateTime local(QDate date, QTime time)
{
    return QDateTime(date, time, Qt::LocalTime);
}

// Lets queued work run: deferred calls, posted deletes, one-turn disposals.
inline void settleSections()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

struct SectionsApp
{
    explicit SectionsApp(QDateTime now = local(QDate(2026, 12, 31), QTime(10, 0)))
        : clock(now),
          reminders(now),
          container(std::vector<ProviderOverride>{
              override(backendClientProvider, mail.user.client.get()),
              override(clockProvider, static_cast<Clock *>(&clock)),
              override(urlLauncherProvider, static_cast<UrlLauncher *>(&mail.launcher)),
              override(preferenceStoreProvider, static_cast<PreferenceStore *>(&preferences)),
              override(routerProvider, router),
              overrideWith(notificationServiceProvider,
                           [this](Ref &) { return std::make_shared<NotificationService>(notifier, reminders); }),
              overrideWith(dashboardStatsProvider,
                           [this](Ref &) {
                               ++statsRuns;
                               return ready(stats);
                           }),
              overrideWith(invoiceDashboardProvider,
                           [this](Ref &) {
                               return invoicesFail ? failingStream<InvoiceDashboardData>() : readyStream(invoices);
                           }),
              overrideWith(upcomingScheduledPostsProvider,
                           [this](Ref &) { return postsFail ? failing<QList<QVariantMap>>() : ready(posts); }),
          })
    {
        // The page watches the statistics while the sections stand.
        container.listen(dashboardStatsProvider, &keeper, [](const AsyncValue<DashboardStats> &) {});
        window.resize(700, 900);
    }

    ~SectionsApp()
    {
        delete sections;
        settleSections();
    }

    // The sections as the page makes them once the statistics are loaded.
    DashboardSections *show()
    {
        auto *layout = new QVBoxLayout(&window);
        sections = new DashboardSections(container, &window);
        sections->setStats(stats);
        layout->addWidget(sections);
        window.show();
        settleSections();
        return sections;
    }

    // The signed-in user's account of `table` ("gmail_tokens", "domain_mail_accounts"),
    // as the connection check finds it.
    template<typename P>
    void connect(const P &connection, const QString &table, const QString &address)
    {
        mail.connectAccount(table, address);
        container.read(connection);
        // A holder made before the row finds it on the next token refresh.
        runTask(mail.client().auth().refreshSession());
        if (!waitFor([&] { return container.read(connection).isConnected; }))
            qFatal("the %s row was not found", qPrintable(table));
    }

    template<typename W = QWidget>
    QList<W *> visible(const char *name) const
    {
        QList<W *> shown;
        for (W *w : window.findChildren<W *>(QLatin1String(name))) {
            if (w->isVisibleTo(&window))
                shown << w;
        }
        return shown;
    }
    QWidget *section(const char *name) const { return window.findChild<QWidget *>(QLatin1String(name)); }
    QString location() const { return router->currentLocation(); }

    MailHarness mail;
    ManualClock clock;
    ManualClock reminders;
    InMemoryDesktopNotifier notifier;
    InMemoryPreferenceStore preferences;
    std::shared_ptr<Router> router = std::make_shared<Router>(appRouteTable(), QStringLiteral("/dashboard"));
    DashboardStats stats;
    int statsRuns = 0;
    InvoiceDashboardData invoices;
    bool invoicesFail = false;
    QList<QVariantMap> posts;
    bool postsFail = false;
    ProviderContainer container;
    QObject keeper;
    QWidget window;
    DashboardSections *sections = nullptr;
};

} // namespace vormeld::test
