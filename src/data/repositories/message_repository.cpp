/*
 * Gives a live list of one conversation's messages and inserts new ones, both against the same
 * table. Neither method keeps any state or looks at the session.
 */
#include "data/repositories/message_repository.h"

#include "platform/backend/backend_client.h"

#include <QDebug>

namespace vormeld {

namespace {
const QString messages = QStringLiteral("messages");
}

Stream<RowList> MessageRepository::subscribeToMessages(const QString &conversationId) const
{
    qInfo().noquote() << QStringLiteral("Subscribing to messages for: ") + conversationId;
    StreamOptions options;
    options.eqColumn = QStringLiteral("conversation_id");
    options.eqValue = conversationId;
    options.orderColumn = QStringLiteral("created_at");
    // Ascending, so a new message arrives at the end of the list.
    options.ascending = true;
    return m_client.realtime().liveRows(messages, options);
}

QCoro::Task<Row> MessageRepository::sendMessage(const QString &conversationId, const QString &sender,
                                                const QString &content, bool aiGenerated, bool approved,
                                                bool sent) const
{
    qInfo().noquote() << QStringLiteral("sendMessage() called");
    qInfo().noquote() << QStringLiteral("conversationId: ") + conversationId;
    qInfo().noquote() << QStringLiteral("sender: ") + sender;
    const Row row{{QStringLiteral("conversation_id"), conversationId},
                  {QStringLiteral("sender"), sender},
                  {QStringLiteral("content"), content},
                  {QStringLiteral("ai_generated"), aiGenerated},
                  {QStringLiteral("approved"), approved},
                  {QStringLiteral("sent"), sent}};
    // Hands on the client's task without being a coroutine itself, so the reference parameters are
    // read before this returns. With a `co_await` here they would have to be taken by value,
    // because a caller's temporaries may be gone when it resumes.
    return m_client.from(messages).insert(row).select().single();
}

} // namespace vormeld
