/*
 * Turns a record id into one call of a backend function, and the answer into completion or an
 * exception. The two public operations differ only in the function name and the key the id travels
 * under; both hand over to send, which adds the sender's name and reply address. Those are read
 * afresh for each request from the client's session and the settings callback.
 */
#include "services/email/email_service.h"

#include "platform/backend/backend_client.h"
#include "platform/error/error.h"

namespace vormeld {

AppSettings detail::loadedSettings(const SettingsService &service)
{
    if (!service.current())
        throw AppException(QStringLiteral("Settings not loaded"));
    return *service.current();
}

EmailService::EmailService(BackendClient &client, std::function<AppSettings()> settings)
    : m_client(client), m_settings(std::move(settings))
{
}

QCoro::Task<> EmailService::sendInvoice(QString invoiceId) const
{
    // Not a coroutine itself: the id moves into send's own parameters, which live as long as the
    // returned task.
    return send(QStringLiteral("send_invoice_email"), QStringLiteral("invoiceId"), std::move(invoiceId));
}

QCoro::Task<> EmailService::sendAppointmentConfirmation(QString entryId) const
{
    return send(QStringLiteral("send_appointment_confirmation"), QStringLiteral("appointmentId"), std::move(entryId));
}

EmailService::SenderMeta EmailService::_senderMeta() const
{
    const auto &session = m_client.auth().currentSession();
    const QString email = session ? session->user.email : QString();
    QString businessName = m_settings().businessName;
    // Signed out, the address is empty, so this leaves the name empty as well and the request
    // still goes out.
    if (businessName.isEmpty())
        businessName = email.section(u'@', 0, 0);
    return {businessName, email};
}

QCoro::Task<> EmailService::send(QString function, QString idKey, QString id) const
{
    // Runs before the request, so when the settings callback throws nothing is sent.
    const SenderMeta meta = _senderMeta();
    const JsonObjectBuilder body{
        {idKey, id}, {QStringLiteral("businessName"), meta.businessName}, {QStringLiteral("replyTo"), meta.replyTo}};
    const FunctionResponse response = co_await m_client.functions().invoke(function, body);
    if (response.status == 200)
        co_return;
    const QVariant error = response.data.toMap().value(QStringLiteral("error"));
    // An `error` that is an object or a number counts as no text.
    throw AppException(error.typeId() == QMetaType::QString ? error.toString() : QStringLiteral("Unknown error"));
}

} // namespace vormeld
