#pragma once

#include "platform/backend/backend_client.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <utility>

namespace vormeld {

// New e-mails, as the compose sheet and the send-as-e-mail dialog write them:
// the AI's draft of a new e-mail and the send through either mailbox. Each call
// refreshes the session first. No body is logged.

enum class MailAccountKind { Gmail, Domain };

struct ComposedEmail
{
    QString subject;
    QString body;
};

// gmail_compose_ai with `prompt` and, when not empty, `toEmail`. A status other
// than 200 fails with the reply's `error`, else "AI error (<status>)"; a reply
// that is no JSON object fails too. A missing field is the empty text.
QCoro::Task<ComposedEmail> composeEmailWithAi(BackendClient &client, QString prompt, QString toEmail);

struct OutgoingEmail
{
    QString toEmail;
    std::optional<QString> toName;
    // Gmail: sent only when present. Own domain: always sent, empty when absent.
    std::optional<QString> subject;
    QString text;
    std::optional<QString> sigName;
    std::optional<QString> sigPhone;
    std::optional<QString> sigEmail;
};

// The function and body for `mail` through `via`: gmail_send_email with
// toEmail, toName, messageContent, subject; mail_smtp_send with toEmail,
// toName, subject, body; then the signature fields. Absent values are left out.
std::pair<QString, JsonObjectBuilder> outgoingEmailRequest(MailAccountKind via, const OutgoingEmail &mail);

// Sends `mail`. A status other than 200 fails with the reply's `error`, else
// `fallback` and " (<status>)" ("Send failed (204)").
QCoro::Task<> sendEmail(BackendClient &client, MailAccountKind via, OutgoingEmail mail, QString fallback);

} // namespace vormeld
