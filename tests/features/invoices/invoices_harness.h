#pragma once

// The invoice screens' container over a client of the local backend, with the
// app's route table, and reminders on a notifier and clock of their own.

#include "data/core_providers.h"
#include "data/repositories/invoice_repository.h"
#include "features/customers/customer_providers.h"
#include "platform/async/clock.h"
#include "platform/backend/backend_client.h"
#include "platform/navigation/router.h"
#include "platform/notify/desktop_notifier.h"
#include "router/app_routes.h"
#include "router/router_provider.h"
#include "services/notification/notification_service.h"
#include "support/backend_fixture.h"
#include "support/holding_proxy.h"
#include "support/run_task.h"

#include <QApplication>
#include <QTest>

#include <memory>

namespace vormeld::test {

// Lets queued events, deferred deletes among them, run.
inline void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(1);
    }
}

// A client of the fixture's backend through a HoldingProxy, signed in as `user`.
struct ProxiedClient
{
    InMemorySecretStore secrets;
    std::unique_ptr<HoldingProxy> proxy;
    std::unique_ptr<BackendClient> client;

    ProxiedClient(BackendFixture &f, const BackendFixture::User *user)
        : proxy(std::make_unique<HoldingProxy>(f.backend().port()))
    {
        BackendConfig config;
        config.url = proxy->url();
        config.anonKey = f.backend().anonKey();
        client = std::make_unique<BackendClient>(config, f.clock(), secrets);
        runTask(client->initialize());
        if (user)
            runTask(client->auth().signInWithPassword(user->email, user->password));
    }
    ~ProxiedClient()
    {
        proxy->holdIf = {};
        proxy->answerIf = {};
        proxy->releaseAll();
        settle();
    }

    // The REST requests on `table` so far, as "METHOD /rest/v1/table".
    QList<ProxiedRequest> requests(const char *method, const char *table) const
    {
        return proxy->requests(QByteArray(method) + " /rest/v1/" + table);
    }
};

struct InvoicesApp
{
    InMemoryDesktopNotifier notifier;
    ManualClock reminderClock{QDateTime(QDate(2026, 3, 10), QTime(8, 0), Qt::LocalTime)};
    std::shared_ptr<Router> router;
    ProviderContainer container;

    InvoicesApp(BackendFixture &f, BackendClient &client, const QString &location = QStringLiteral("/invoices"))
        : router(std::make_shared<Router>(appRouteTable(), location)),
          container(std::vector<ProviderOverride>{
              override(backendClientProvider, &client),
              override(clockProvider, static_cast<Clock *>(&f.clock())),
              override(routerProvider, router),
              overrideWith(notificationServiceProvider,
                           [this](Ref &) { return std::make_shared<NotificationService>(notifier, reminderClock); }),
          })
    {
    }
};

inline InvoiceValues invoiceValues(const QString &customer, const QString &status = QStringLiteral("draft"))
{
    InvoiceValues values;
    values.customerName = customer;
    values.status = status;
    values.issueDate = QDate(2026, 3, 1);
    return values;
}

// Writes an invoice through the repository, a second after the last one.
inline QString createInvoice(BackendFixture &f, const QString &number,
                             InvoiceValues values = invoiceValues(QStringLiteral("Ann")), const QList<Row> &items = {})
{
    const InvoiceRepository repository(*f.user().client, f.clock());
    f.clock().advance(std::chrono::seconds(1));
    return runTask(repository.createInvoice(values, number, items)).value("id").toString();
}

} // namespace vormeld::test
