/*
 * Drafts an AI reply to a mail, lets the user edit it and sends it, keeping text, recipient,
 * progress flags and error in one MailAiDraftState. A subclass's generate() builds a request and a
 * reader for its answer, and generateWith() runs them and merges what the reader found into the
 * state. send() later turns that state into a request through the subclass's sendRequest(), so a
 * draft has to exist first. Both operations wait on the network, and the notifier may be gone when
 * they resume, so they recheck it before touching the state.
 */
#include "features/mail/mail_ai_drafts.h"

#include "features/mail/mail_calls.h"
#include "platform/error/error.h"

namespace vormeld {

// Text fields in Changes are optionals of optionals: an unset outer one keeps the old value, while
// a set outer one holding nothing clears it.
MailAiDraftState MailAiDraftState::copyWith(const Changes &changes) const
{
    MailAiDraftState next = *this;
    next.isGenerating = changes.isGenerating.value_or(isGenerating);
    next.isSending = changes.isSending.value_or(isSending);
    next.draftText = changes.draftText.value_or(draftText);
    next.replyToEmail = changes.replyToEmail.value_or(replyToEmail);
    next.subject = changes.subject.value_or(subject);
    next.lastMessageId = changes.lastMessageId.value_or(lastMessageId);
    // Unlike the other fields, the error has no fallback, so each copy that doesn't name one
    // clears it. Setting only isSending on a state with an error gives a state without it.
    next.error = changes.error;
    return next;
}

MailAiDraftNotifier::MailAiDraftNotifier(BackendClient &client) : StateNotifier(MailAiDraftState()), m_client(&client) {}

void MailAiDraftNotifier::updateDraft(QString text)
{
    setState(state().copyWith({.draftText = std::move(text)}));
}

void MailAiDraftNotifier::dismiss()
{
    setState(MailAiDraftState());
}

// The arguments are taken by value so that they live in the coroutine while it waits, after the
// caller has returned.
QCoro::Task<> MailAiDraftNotifier::generateWith(QString function, JsonObjectBuilder body, ReadDraft read)
{
    QPointer<MailAiDraftNotifier> self = this;
    // The empty inner optional removes the old draft, so a failed run leaves an error and no stale
    // text.
    setState(state().copyWith({.isGenerating = true, .draftText = std::optional<QString>()}));
    try {
        if (!m_client)
            throw NetworkError::clientClosed();
        const FunctionResponse reply = co_await mail_detail::invoke(*m_client, function, body);
        // self must be tested first, because isDisposed() is a member call and needs a living
        // object.
        if (!self || isDisposed())
            co_return;
        if (reply.status != 200)
            throw AppException(QStringLiteral("AI error: ") + reply.bodyText());
        // Fields the reader leaves unset keep their values from before the call.
        Changes changes = read(mail_detail::objectOf(reply));
        changes.isGenerating = false;
        setState(state().copyWith(changes));
    } catch (const std::exception &error) {
        if (self && !isDisposed())
            setState(state().copyWith({.isGenerating = false, .error = errorText(error)}));
    }
}

// Returns true only for a reply with status 200. Without a draft or a client it returns false and
// leaves the state untouched.
QCoro::Task<bool> MailAiDraftNotifier::send()
{
    QPointer<MailAiDraftNotifier> self = this;
    if (!state().hasDraft() || !m_client)
        co_return false;
    setState(state().copyWith({.isSending = true}));
    // Taken before the first wait; neither reaches the client once it has gone.
    const QPointer<AuthClient> auth = &m_client->auth();
    const FunctionsClient functions = m_client->functions();
    bool sent = false;
    try {
        co_await auth->refreshSession();
        if (!self || isDisposed())
            co_return false;
        // Checked after the refresh because the draft can be edited during that wait. Nothing
        // suspends between here and sendRequest(), so the check and the request see the same
        // state.
        if (const std::optional<QString> problem = unsendable(state())) {
            setState(state().copyWith({.isSending = false, .error = *problem}));
            co_return false;
        }
        const std::pair<QString, JsonObjectBuilder> request = sendRequest(state());
        const FunctionResponse reply = co_await functions.invoke(request.first, request.second);
        // Recorded before the lifetime check, so the caller still learns that the mail went out
        // when the notifier has gone meanwhile.
        sent = reply.status == 200;
        if (!self || isDisposed())
            co_return sent;
        if (!sent)
            throw AppException(QStringLiteral("Send error: ") + reply.bodyText());
        setState(MailAiDraftState());
    } catch (const std::exception &error) {
        if (self && !isDisposed())
            setState(state().copyWith({.isSending = false, .error = errorText(error)}));
    }
    co_return sent;
}

GmailAiDraftNotifier::GmailAiDraftNotifier(BackendClient &client, QString threadId)
    : MailAiDraftNotifier(client), m_threadId(std::move(threadId))
{
}

QCoro::Task<> GmailAiDraftNotifier::generate()
{
    const JsonObjectBuilder body{{QStringLiteral("threadId"), m_threadId}};
    return generateWith(QStringLiteral("gmail_ai_reply"), body, [](const QVariantMap &reply) {
        Changes changes;
        auto take = [&reply](const QString &key, std::optional<std::optional<QString>> &field) {
            // A key without text leaves the field unset, so copyWith() keeps the previous
            // recipient, subject or message id.
            if (const std::optional<QString> value = mail_detail::textOf(reply, key))
                field = value;
        };
        take(QStringLiteral("draftText"), changes.draftText);
        take(QStringLiteral("replyToEmail"), changes.replyToEmail);
        take(QStringLiteral("subject"), changes.subject);
        take(QStringLiteral("lastMessageId"), changes.lastMessageId);
        return changes;
    });
}

std::pair<QString, JsonObjectBuilder> GmailAiDraftNotifier::sendRequest(const MailAiDraftState &draft) const
{
    JsonObjectBuilder body{{QStringLiteral("threadId"), m_threadId},
                           {QStringLiteral("toEmail"), draft.replyToEmail.value_or(QString())},
                           {QStringLiteral("subject"), draft.subject.value_or(QString())},
                           {QStringLiteral("replyText"), draft.draftText.value_or(QString())}};
    // The key is left out when no id is known, whereas the fields above fall back to empty
    // strings.
    if (draft.lastMessageId)
        body.set(QStringLiteral("inReplyToMessageId"), *draft.lastMessageId);
    return {QStringLiteral("gmail_send_reply"), body};
}

std::optional<QString> GmailAiDraftNotifier::unsendable(const MailAiDraftState &draft) const
{
    // A recipient of blanks only, such as "  ", trims to nothing and is refused like a missing
    // one.
    if (draft.replyToEmail.value_or(QString()).trimmed().isEmpty())
        return QStringLiteral("No recipient address for this reply.");
    return std::nullopt;
}

DomainMailAiDraftNotifier::DomainMailAiDraftNotifier(BackendClient &client, QString uid)
    : MailAiDraftNotifier(client), m_uid(std::move(uid))
{
}

QCoro::Task<> DomainMailAiDraftNotifier::generate(QVariantMap message)
{
    auto text = [&message](const QString &key) { return mail_detail::textOf(message, key); };
    const QString sender = text(QStringLiteral("from")).value_or(QString());
    const std::optional<QString> replyTo = text(QStringLiteral("replyTo"));
    // An empty replyTo counts as absent, so the reply then goes to the sender.
    const QString replyAddress = replyTo && !replyTo->isEmpty() ? *replyTo : sender;
    const QString subject = text(QStringLiteral("subject")).value_or(QString());
    // The snippet stands in only when the body yields no value.
    const QString content =
        text(QStringLiteral("body")).value_or(text(QStringLiteral("snippet")).value_or(QString()));
    const QString prompt = QStringLiteral("Write a professional reply to this email.\n\nFrom: ") + sender
        + QStringLiteral("\nSubject: ") + subject + QStringLiteral("\n\n") + content;

    const JsonObjectBuilder body{{QStringLiteral("prompt"), prompt}, {QStringLiteral("toEmail"), replyAddress}};
    // The prefix is added every time, also to a subject that has one.
    const QString replySubject = QStringLiteral("Re: ") + subject;
    // The reader runs after generate() has returned, so it captures copies of the address and
    // subject. Both come from the message, not from the reply.
    return generateWith(QStringLiteral("gmail_compose_ai"), body, [replyAddress, replySubject](const QVariantMap &reply) {
        const std::optional<QString> draft = mail_detail::textOf(reply, QStringLiteral("body"));
        // The text is looked up under "body" first, then "draftText". With neither, the field is
        // still set, to an empty optional, and the state has no draft text.
        return Changes{.draftText = draft ? draft : mail_detail::textOf(reply, QStringLiteral("draftText")),
                       .replyToEmail = replyAddress,
                       .subject = replySubject};
    });
}

// The same uid goes out under two keys, and missing draft fields become empty strings.
std::pair<QString, JsonObjectBuilder> DomainMailAiDraftNotifier::sendRequest(const MailAiDraftState &draft) const
{
    const JsonObjectBuilder body{{QStringLiteral("toEmail"), draft.replyToEmail.value_or(QString())},
                                 {QStringLiteral("subject"), draft.subject.value_or(QString())},
                                 {QStringLiteral("body"), draft.draftText.value_or(QString())},
                                 {QStringLiteral("replyToMessageId"), m_uid},
                                 {QStringLiteral("originalUid"), m_uid}};
    return {QStringLiteral("mail_smtp_send"), body};
}

} // namespace vormeld
