#pragma once

// The schedule's container over a proxied client of the local backend, with an
// application clock of its own (the backend keeps the fixture's), reminders on
// a recording notifier and a loaded settings record for the e-mail service.

#include "../invoices/invoices_harness.h"
#include "data/repositories/appointment_repository.h"
#include "features/schedule/entry_kinds.h"
#include "platform/backend/json.h"
#include "platform/prefs/preference_store.h"
#include "services/email/email_service.h"
#include "services/settings/settings_providers.h"
#include "support/time_zone.h"
#include "ui/widgets/message_bar.h"

#include <QPushButton>

namespace vormeld::test {

// The day the schedule cases call today: a Tuesday.
inline const QDate kToday(2026, 3, 10);

inline QDateTime local(QDate date, QTime time)
{
    return QDateTime(date, time, Qt::LocalTime);
}

// The JSON body of a request as one row (the first of a list).
inline Row bodyOf(const ProxiedRequest &request)
{
    const QVariant parsed = json::parse(request.body);
    return parsed.typeId() == QMetaType::QVariantList ? parsed.toList().value(0).toMap() : parsed.toMap();
}

struct ScheduleApp
{
    BackendFixture &f;
    ProxiedClient client;
    ManualClock clock;
    // The reminders' own clock (starting at the same moment), so that message
    // bars' timers on `clock` do not count among them.
    ManualClock reminders;
    InMemoryDesktopNotifier notifier;
    InMemoryPreferenceStore preferences;
    ProviderContainer container;
    QWidget window;

    explicit ScheduleApp(BackendFixture &fixture, QDateTime now = local(QDate(2026, 3, 10), QTime(14, 20)))
        : f(fixture),
          client(fixture, &fixture.user()),
          clock(now),
          reminders(now),
          container(std::vector<ProviderOverride>{
              override(backendClientProvider, client.client.get()),
              override(clockProvider, static_cast<Clock *>(&clock)),
              override(preferenceStoreProvider, static_cast<PreferenceStore *>(&preferences)),
              overrideWith(notificationServiceProvider,
                           [this](Ref &) { return std::make_shared<NotificationService>(notifier, reminders); }),
          })
    {
        runTask(container.notifier(settingsProvider).setBusinessName(QStringLiteral("Acme Repairs")));
        window.resize(720, 900);
        window.show();
    }

    // Lets writes still under way finish while everything they use stands.
    ~ScheduleApp()
    {
        client.proxy->answerIf = {};
        client.proxy->releaseAll();
        settle();
    }

    AppointmentRepository repository() const { return AppointmentRepository(*f.user().client, f.clock()); }

    // Stores an entry of the fixture's user directly; returns its row.
    Row store(const QString &title, const QDateTime &start, const QString &kind = QStringLiteral("appointment"),
              const QString &customer = QStringLiteral("Ann"))
    {
        AppointmentValues values;
        values.customerName = customer;
        values.title = title;
        values.start = start;
        values.end = start.addSecs(60 * 60);
        values.entryType = kind;
        return runTask(repository().createAppointment(values));
    }

    QList<Row> rows() const { return runTask(repository().fetchAppointments()); }

    QString barText() const
    {
        MessageBar *bar = MessageBar::current(&window);
        return bar && bar->isVisible() ? bar->text() : QString();
    }
    // Presses the button at the end of the window's message bar.
    void pressBarAction() const
    {
        MessageBar *bar = MessageBar::current(&window);
        QVERIFY(bar);
        auto *action = bar->findChild<QPushButton *>();
        QVERIFY(action && action->isVisible());
        action->click();
    }
};

} // namespace vormeld::test
