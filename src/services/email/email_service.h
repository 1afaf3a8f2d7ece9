#pragma once

#include "data/core_providers.h"
#include "platform/state/providers.h"
#include "services/settings/app_settings.h"
#include "services/settings/settings_providers.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace vormeld {

class BackendClient;

// Asks the backend to e-mail a document on the user's behalf; the backend
// composes and sends the message. Each request names the record, the business
// name to sign with and the address that replies go to. The session is not
// refreshed first.
class EmailService
{
public:
    // `settings` gives the settings record last loaded or saved, and throws
    // when there is none yet.
    EmailService(BackendClient &client, std::function<AppSettings()> settings);

    // Server function `send_invoice_email`. Completes when the backend answered
    // 200. Another 2xx answer throws AppException with the reply's `error` text,
    // or "Unknown error"; the client's own errors (a status outside 2xx, the
    // network) reach the caller unchanged.
    QCoro::Task<> sendInvoice(QString invoiceId) const;
    // Server function `send_appointment_confirmation`; answers as sendInvoice.
    QCoro::Task<> sendAppointmentConfirmation(QString entryId) const;

private:
    struct SenderMeta
    {
        QString businessName;
        QString replyTo;
    };

    // The business name of the settings, else the signed-in user's address up to
    // its "@"; the reply address is the signed-in user's address ("" signed out).
    SenderMeta _senderMeta() const;
    QCoro::Task<> send(QString function, QString idKey, QString id) const;

    BackendClient &m_client;
    std::function<AppSettings()> m_settings;
};

namespace detail {
// The record last loaded or saved by `service`; throws AppException
// "Settings not loaded" before the first.
AppSettings loadedSettings(const SettingsService &service);
} // namespace detail

// One service per container, over the container's client and the settings
// record of its settings store.
inline const auto emailServiceProvider = Provider<std::shared_ptr<EmailService>>([](Ref &ref) {
    return std::make_shared<EmailService>(*ref.watch(backendClientProvider),
                                          [settings = ref.watch(settingsServiceProvider)] {
                                              return detail::loadedSettings(*settings);
                                          });
});

} // namespace vormeld
