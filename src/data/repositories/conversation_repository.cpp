/*
 * Offers conversations as live streams and as create and delete requests. Both streams come from
 * the client's realtime part; the one for a single conversation listens to a filtered list and
 * reduces it to its first row. Deleting also removes the drafts and messages that carry the
 * conversation's id.
 */
#include "data/repositories/conversation_repository.h"

#include "data/repositories/row_values.h"
#include "platform/backend/backend_client.h"

namespace vormeld {

namespace {

const QString conversations = QStringLiteral("conversations");

} // namespace

Stream<RowList> ConversationRepository::subscribeToConversations() const
{
    StreamOptions options;
    options.orderColumn = QStringLiteral("last_message_at");
    options.ascending = false;
    return m_client.realtime().liveRows(conversations, options);
}

Stream<std::optional<Row>> ConversationRepository::subscribeToConversation(const QString &conversationId) const
{
    StreamOptions options;
    options.eqColumn = QStringLiteral("id");
    options.eqValue = conversationId;
    const Stream<QList<Row>> rows = m_client.realtime().stream(conversations, options);
    using Single = Stream<std::optional<Row>>;
    // The list stream is captured by value, so the returned stream works after this method has
    // ended. Listening to it listens to the list stream, whose subscription goes back to the
    // caller, and errors pass through unchanged.
    return Single([rows](Single::DataFn onData, Single::ErrorFn onError) {
        return rows.listen(
            [onData](const QList<Row> &list) {
                // An empty list means the row does not exist; first() needs at least one element.
                onData(list.isEmpty() ? std::nullopt : std::optional<Row>(list.first()));
            },
            onError);
    });
}

QCoro::Task<Row> ConversationRepository::createConversation(const QString &userId,
                                                            const std::optional<QString> &customerName,
                                                            const std::optional<QString> &customerEmail,
                                                            const std::optional<QString> &customerPhone,
                                                            const std::optional<QString> &subject) const
{
    const Row row{{QStringLiteral("user_id"), userId},
                  {QStringLiteral("customer_name"), nullable(customerName)},
                  {QStringLiteral("customer_email"), nullable(customerEmail)},
                  {QStringLiteral("customer_phone"), nullable(customerPhone)},
                  {QStringLiteral("subject"), nullable(subject)}};
    // This method is not a coroutine: the row is filled before it returns, so the referenced
    // arguments need not outlive the call.
    return m_client.from(conversations).insert(row).select().single();
}

QCoro::Task<> ConversationRepository::deleteConversation(QString conversationId) const
{
    // All three are built before the first wait: the repository may be gone by
    // the time a reply comes.
    const QueryBuilder drafts =
        m_client.from(QStringLiteral("ai_drafts")).remove().eq(QStringLiteral("conversation_id"), conversationId);
    const QueryBuilder messages =
        m_client.from(QStringLiteral("messages")).remove().eq(QStringLiteral("conversation_id"), conversationId);
    const QueryBuilder conversation = m_client.from(conversations).remove().eq(QStringLiteral("id"), conversationId);
    // A failure in the first two steps leaves the conversation's row in place, so the deletion can
    // be run again with the same id.
    co_await drafts.execute();
    co_await messages.execute();
    co_await conversation.execute();
}

} // namespace vormeld
