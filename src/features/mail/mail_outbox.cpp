/*
 * Has the AI compose a new e-mail and sends finished ones through either mailbox. Both coroutines
 * take the same path: build the JSON body, await mail_detail::invoke, which refreshes the session
 * first, and let expectOk throw for a status other than 200. sendEmail gets its function name and
 * body from outgoingEmailRequest, which needs no client and sends nothing itself.
 */
#include "features/mail/mail_outbox.h"

#include "features/mail/mail_calls.h"
#include "platform/error/error.h"

namespace vormeld {

namespace {

QString withStatus(const QString &text, int status)
{
    return text + QStringLiteral(" (") + QString::number(status) + QLatin1Char(')');
}

// An absent value leaves the key out of the body instead of writing a null; a value that is
// present but empty is still sent as empty text.
void setIfPresent(JsonObjectBuilder &body, const QString &key, const std::optional<QString> &value)
{
    if (value)
        body.set(key, *value);
}

} // namespace

QCoro::Task<ComposedEmail> composeEmailWithAi(BackendClient &client, QString prompt, QString toEmail)
{
    JsonObjectBuilder body{{QStringLiteral("prompt"), prompt}};
    if (!toEmail.isEmpty())
        body.set(QStringLiteral("toEmail"), toEmail);
    const QString function = QStringLiteral("gmail_compose_ai");
    const FunctionResponse reply = co_await mail_detail::invoke(client, function, body);
    // invoke throws by itself for a status outside 2xx, so this fallback serves the other 2xx
    // replies: a 204 without an error text gives "AI error (204)".
    mail_detail::expectOk(reply, withStatus(QStringLiteral("AI error"), reply.status));
    // Without this test a 200 reply that is no object would pass as a draft with an empty subject
    // and body, since the fields below default to empty text.
    if (reply.data.typeId() != QMetaType::QVariantMap)
        throw AppException(QStringLiteral("The AI answered with something that is not an e-mail."));
    const QVariantMap fields = reply.data.toMap();
    co_return ComposedEmail{mail_detail::textOf(fields, QStringLiteral("subject")).value_or(QString()),
                            mail_detail::textOf(fields, QStringLiteral("body")).value_or(QString())};
}

std::pair<QString, JsonObjectBuilder> outgoingEmailRequest(MailAccountKind via, const OutgoingEmail &mail)
{
    JsonObjectBuilder body{{QStringLiteral("toEmail"), mail.toEmail}};
    setIfPresent(body, QStringLiteral("toName"), mail.toName);
    QString function;
    if (via == MailAccountKind::Gmail) {
        function = QStringLiteral("gmail_send_email");
        body.set(QStringLiteral("messageContent"), mail.text);
        setIfPresent(body, QStringLiteral("subject"), mail.subject);
    } else {
        function = QStringLiteral("mail_smtp_send");
        body.set(QStringLiteral("subject"), mail.subject.value_or(QString()));
        body.set(QStringLiteral("body"), mail.text);
    }
    setIfPresent(body, QStringLiteral("sigName"), mail.sigName);
    setIfPresent(body, QStringLiteral("sigPhone"), mail.sigPhone);
    setIfPresent(body, QStringLiteral("sigEmail"), mail.sigEmail);
    return {function, body};
}

QCoro::Task<> sendEmail(BackendClient &client, MailAccountKind via, OutgoingEmail mail, QString fallback)
{
    const std::pair<QString, JsonObjectBuilder> request = outgoingEmailRequest(via, mail);
    const FunctionResponse reply = co_await mail_detail::invoke(client, request.first, request.second);
    mail_detail::expectOk(reply, withStatus(fallback, reply.status));
}

} // namespace vormeld
