/*
 * Stores messages and, for those whose sender is "user", requests the AI reply in the background.
 * sendMessage awaits the insert and the session refresh, so their failures reach its caller; it
 * then detaches _getAiReplyDirect, which catches its own. Both coroutines can outlive the object
 * or the client during a wait, so they test guarded pointers after resuming and before using
 * members. Requests for one conversation affect each other only through its _aiInProgress mark.
 */
#include "features/messages/message_providers.h"

#include "platform/async/clock.h"
#include "platform/async/fire_and_forget.h"
#include "platform/backend/backend_client.h"

#include <QDebug>

#include <chrono>

namespace vormeld {

namespace {

using namespace std::chrono_literals;

// Together these bound the wait for an earlier request: 60 * 500 ms + 300 ms = 30.3 s, and the
// call follows 200 ms later.
constexpr int kMaxPolls = 60;
constexpr auto kPollInterval = 500ms;
constexpr auto kAfterPolls = 300ms;
constexpr auto kBeforeCall = 200ms;

// What the log says about a reply body. A body of a 2xx reply may carry the
// text the AI wrote, and no message content goes to the console: only the
// server's `error` text is written out, otherwise the body's size.
QString loggableBody(const FunctionResponse &response)
{
    // A body that is not a map converts to an empty one, so the lookup gives an invalid variant
    // and the size is logged. The exact type test also keeps an `error` that is a number or an
    // object out of the text.
    const QVariant error = response.data.toMap().value(QStringLiteral("error"));
    if (error.metaType() == QMetaType::fromType<QString>())
        return error.toString();
    return QStringLiteral("(%1 bytes)").arg(response.rawBody.size());
}

bool isSkipped(const FunctionResponse &response)
{
    // A map without `skipped` gives an invalid variant, whose toBool is false.
    return response.data.metaType() == QMetaType::fromType<QVariantMap>()
        && response.data.toMap().value(QStringLiteral("skipped")).toBool();
}

} // namespace

// Not a coroutine itself: it returns the client's task, so the locals here may be gone before the
// request ends.
QCoro::Task<FunctionResponse> callGenerateAi2(const FunctionsClient &functions, const QString &conversationId,
                                              bool refreshFirst)
{
    const JsonObjectBuilder body{{QStringLiteral("conversationId"), conversationId}};
    const QString name = QStringLiteral("generate_ai2");
    return refreshFirst ? functions.invokeAfterRefresh(name, body) : functions.invoke(name, body);
}

AiReplyCycle::AiReplyCycle(BackendClient &client, Clock &clock, std::shared_ptr<MessageRepository> messages)
    : m_client(&client), m_clock(clock), m_messages(std::move(messages))
{
}

QCoro::Task<> AiReplyCycle::sendMessage(SendMessageRequest request)
{
    // The frame survives the object's destruction, `this` does not. That is why `self` is tested
    // first in each condition below: reading m_client through a dead object would be undefined.
    QPointer self = this;
    // This copy keeps the repository alive through the insert even if the cycle is destroyed
    // meanwhile.
    const std::shared_ptr<MessageRepository> messages = m_messages;
    co_await messages->sendMessage(request.conversationId, request.sender, request.content, request.aiGenerated,
                                   request.approved, request.sent);
    if (!self || !m_client || request.sender != QLatin1String("user"))
        co_return;
    co_await m_client->auth().refreshSession();
    if (!self || !m_client)
        co_return;
    // A refresh can succeed and still leave no session; then no reply is requested.
    if (m_client->auth().currentSession())
        fireAndForget(_getAiReplyDirect(request.conversationId), QStringLiteral("automatic AI reply"));
}

// Takes the id by value because the detached coroutine outlives the request it came from.
QCoro::Task<> AiReplyCycle::_getAiReplyDirect(QString conversationId)
{
    QPointer self = this;
    if (_aiInProgress.value(conversationId)) {
        for (int poll = 0; poll < kMaxPolls; ++poll) {
            // The mark is seen only at poll times: cleared after 1.2 s, it is noticed at 1.5 s and
            // the request goes on at 1.8 s.
            co_await m_clock.delay(kPollInterval);
            if (!self)
                co_return;
            if (!_aiInProgress.value(conversationId))
                break;
        }
        co_await m_clock.delay(kAfterPolls);
        if (!self)
            co_return;
    }
    // Set even when the earlier request is still running: the wait above is a
    // courtesy, not a lock.
    _aiInProgress[conversationId] = true;
    try {
        co_await m_clock.delay(kBeforeCall);
        if (!self)
            co_return;
        if (!m_client)
            throw NetworkError::clientClosed();
        const FunctionResponse response = co_await callGenerateAi2(m_client->functions(), conversationId);
        if (!self)
            co_return;
        // Other 2xx codes, such as 202, land here. A status outside 2xx has already thrown, so it
        // goes to the outer handler and stores no apology.
        if (response.status != 200) {
            qInfo().noquote() << QStringLiteral("[AI] generate_ai2 error %1: ").arg(response.status)
                                     + loggableBody(response);
            const Row apology{{QStringLiteral("conversation_id"), conversationId},
                              {QStringLiteral("sender"), QStringLiteral("ai")},
                              {QStringLiteral("content"), QString::fromUtf8(kAiReplyApology)},
                              {QStringLiteral("ai_generated"), true},
                              {QStringLiteral("approved"), true},
                              {QStringLiteral("sent"), true}};
            // Straight into the table, not through sendMessage: an apology asks
            // for no reply of its own.
            try {
                // Checked again because the client may have gone while the reply was awaited;
                // `self` alone does not cover that.
                if (!m_client)
                    throw NetworkError::clientClosed();
                const QueryBuilder insert = m_client->from(QStringLiteral("messages")).insert(apology);
                co_await insert.execute();
            } catch (...) {
            }
            if (!self)
                co_return;
        } else if (isSkipped(response)) {
            qInfo().noquote() << QStringLiteral("[AI] generate_ai2 skipped — AI already replied to all messages.");
        }
    } catch (...) {
        if (!self)
            co_return;
        qInfo().noquote() << QStringLiteral("[AI] _getAiReplyDirect exception: ")
                                 + errorText(std::current_exception());
    }
    // Reached after a reply, a skip or a caught failure alike. The early returns above skip it
    // only when the object, and the mark with it, is gone.
    _aiInProgress[conversationId] = false;
}

QCoro::Task<> sendMessageProvider(ProviderContainer &container, SendMessageRequest request)
{
    // Holding the shared pointer in the frame keeps the cycle alive until the message is stored.
    const std::shared_ptr<AiReplyCycle> cycle = container.read(aiReplyCycleProvider);
    co_await cycle->sendMessage(std::move(request));
}

} // namespace vormeld
