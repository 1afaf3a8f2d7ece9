#pragma once

#include "data/core_providers.h"
#include "data/repositories/message_repository.h"
#include "platform/backend/functions_client.h"
#include "platform/backend/json.h"
#include "platform/state/providers.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <memory>

namespace vormeld {

class BackendClient;
class Clock;

// The conversation's messages, oldest first, live. Equal ids share one stream;
// it closes one turn after the last watcher leaves (the page closing).
inline const auto messagesProvider = StreamProvider<RowList>::family<QString>(
    [](Ref &ref, const QString &conversationId) {
        return ref.watch(messageRepositoryProvider)->subscribeToMessages(conversationId);
    },
    Lifetime::AutoDispose);

// One message to store. The flags default to an ordinary sent message: not
// AI-generated, approved, sent.
struct SendMessageRequest
{
    QString conversationId;
    QString sender;
    QString content;
    bool aiGenerated = false;
    bool approved = true;
    bool sent = true;
};

// The message stored in place of an AI reply that the backend could not write.
inline constexpr auto kAiReplyApology =
    "I'm sorry, I had trouble generating a reply. Please try sending your message again.";

// Asks the backend's AI to write into the conversation (a reply or a draft, its
// choice): `generate_ai2` with {"conversationId": id}, after a session refresh
// when `refreshFirst` is set; a status outside 2xx throws the client's
// FunctionError. The call holds copies only, never `functions` itself.
QCoro::Task<FunctionResponse> callGenerateAi2(const FunctionsClient &functions, const QString &conversationId,
                                              bool refreshFirst = false);

// The automatic AI reply that follows every message the user sends. One object
// for the whole application (it outlives every page and composer), holding a
// busy mark per conversation so that replies to one conversation run roughly one
// after another:
// - a request that finds the mark set polls it every 500 ms, at most 60 times,
//   then waits 300 ms more and goes on in any case; one that finds it clear
//   waits for nothing;
// - it then sets the mark, waits 200 ms, calls generate_ai2 and clears the mark
//   when it ends, however it ends.
// The mark is a flag, not a queue: several waiting requests may go on together.
// Nothing of a request reaches the user except the apology message stored when
// the backend answers with a 2xx status other than 200; everything else is only
// logged. Every wait goes through the clock.
class AiReplyCycle : public QObject
{
    Q_OBJECT
public:
    AiReplyCycle(BackendClient &client, Clock &clock, std::shared_ptr<MessageRepository> messages);

    // Stores the message. For a "user" message it then refreshes the session and,
    // when there is one, starts the automatic reply without waiting for it.
    // Fails with the client's error when the insert or the refresh fails (the
    // message may then be stored all the same, and no reply is started).
    QCoro::Task<> sendMessage(SendMessageRequest request);

    // Whether an automatic reply request of the conversation holds its mark.
    bool isBusy(const QString &conversationId) const { return _aiInProgress.value(conversationId); }

private:
    QCoro::Task<> _getAiReplyDirect(QString conversationId);

    QPointer<BackendClient> m_client; // checked after every wait
    Clock &m_clock;
    std::shared_ptr<MessageRepository> m_messages;
    QHash<QString, bool> _aiInProgress; // never shrinks; a missing id is idle
};

inline const auto aiReplyCycleProvider = Provider<std::shared_ptr<AiReplyCycle>>([](Ref &ref) {
    return std::make_shared<AiReplyCycle>(*ref.watch(backendClientProvider), *ref.watch(clockProvider),
                                          ref.watch(messageRepositoryProvider));
});

// The send operation, as a one-shot call: each call stores one message (and
// starts its automatic reply, see AiReplyCycle::sendMessage); nothing is cached
// or shared between calls, so two equal requests store two messages.
QCoro::Task<> sendMessageProvider(ProviderContainer &container, SendMessageRequest request);

} // namespace vormeld
