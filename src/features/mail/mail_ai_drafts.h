#pragma once

#include "data/core_providers.h"
#include "platform/backend/backend_client.h"
#include "platform/state/providers.h"

#include <QCoroTask>
#include <QObject>
#include <QVariantMap>

#include <optional>
#include <utility>

namespace vormeld {

// The AI reply draft of one open thread.
struct MailAiDraftState
{
    bool isGenerating = false;
    bool isSending = false;
    std::optional<QString> draftText;
    std::optional<QString> replyToEmail;
    std::optional<QString> subject;
    std::optional<QString> lastMessageId; // Gmail only: the message the reply answers
    std::optional<QString> error;

    bool hasDraft() const { return draftText && !draftText->isEmpty(); }

    struct Changes
    {
        std::optional<bool> isGenerating;
        std::optional<bool> isSending;
        std::optional<std::optional<QString>> draftText;
        std::optional<std::optional<QString>> replyToEmail;
        std::optional<std::optional<QString>> subject;
        std::optional<std::optional<QString>> lastMessageId;
        std::optional<QString> error;
    };
    // Fields not given keep their values, except `error`, which every copy replaces.
    MailAiDraftState copyWith(const Changes &changes) const;
    bool operator==(const MailAiDraftState &) const = default;
};

using GmailAiDraftState = MailAiDraftState;
using DomainMailAiDraftState = MailAiDraftState;

// Asks for a draft, holds the user's edits and sends the reply. Failures are
// stored as the client's text, or for a 2xx status other than 200 as
// "Exception: AI error: " / "Exception: Send error: " and the reply body.
class MailAiDraftNotifier : public QObject, public StateNotifier<MailAiDraftState>
{
public:
    // The draft becomes `text` (which, as every copy, clears a shown error).
    void updateDraft(QString text);
    // Back to the initial state.
    void dismiss();
    // Sends the draft; false at once, changing nothing, when there is none. On
    // success the state is the initial one again; on failure the draft stays for
    // another try and `error` says why. The body is built from the state as it
    // is after the session refresh; a draft that cannot go out as it stands (a
    // Gmail reply without a recipient) is not sent, and `error` says why.
    QCoro::Task<bool> send();

protected:
    using Changes = MailAiDraftState::Changes;

    explicit MailAiDraftNotifier(BackendClient &client);

    using ReadDraft = std::function<Changes(const QVariantMap &reply)>;
    // Starts a generation: isGenerating, no draft text, no error; then calls
    // `function` and applies what `read` takes from the reply.
    QCoro::Task<> generateWith(QString function, JsonObjectBuilder body, ReadDraft read);
    virtual std::pair<QString, JsonObjectBuilder> sendRequest(const MailAiDraftState &draft) const = 0;
    // Why `draft` cannot be sent; none when it can.
    virtual std::optional<QString> unsendable(const MailAiDraftState &) const { return std::nullopt; }

    QPointer<BackendClient> m_client; // checked after every wait
};

class GmailAiDraftNotifier final : public MailAiDraftNotifier
{
public:
    GmailAiDraftNotifier(BackendClient &client, QString threadId);

    // The backend drafts from the thread itself (gmail_ai_reply); fields the
    // reply lacks keep their earlier values.
    QCoro::Task<> generate();

private:
    // gmail_send_reply; inReplyToMessageId only when lastMessageId is known.
    std::pair<QString, JsonObjectBuilder> sendRequest(const MailAiDraftState &draft) const override;
    // No recipient: "No recipient address for this reply."
    std::optional<QString> unsendable(const MailAiDraftState &draft) const override;

    const QString m_threadId;
};

class DomainMailAiDraftNotifier final : public MailAiDraftNotifier
{
public:
    DomainMailAiDraftNotifier(BackendClient &client, QString uid);

    // The general writer (gmail_compose_ai) answers a prompt built from
    // `message` (the reply of mail_imap_thread), addressed to its `replyTo`, else
    // its whole `from`; the subject becomes "Re: " and the message's subject.
    QCoro::Task<> generate(QVariantMap message);

private:
    // mail_smtp_send through the own-domain mailbox, threaded by the uid.
    std::pair<QString, JsonObjectBuilder> sendRequest(const MailAiDraftState &draft) const override;

    const QString m_uid;
};

// One draft per open thread, gone when its page is left.
inline const auto gmailAiDraftProvider = StateNotifierProvider<GmailAiDraftNotifier>::family<QString>(
    [](Ref &ref, const QString &threadId) {
        return std::make_unique<GmailAiDraftNotifier>(*ref.read(backendClientProvider), threadId);
    },
    Lifetime::AutoDispose);

inline const auto domainMailAiDraftProvider = StateNotifierProvider<DomainMailAiDraftNotifier>::family<QString>(
    [](Ref &ref, const QString &uid) {
        return std::make_unique<DomainMailAiDraftNotifier>(*ref.read(backendClientProvider), uid);
    },
    Lifetime::AutoDispose);

} // namespace vormeld
