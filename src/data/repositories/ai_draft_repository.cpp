/*
 * Turns a conversation id into a live query on the drafts table, sorted by created_at in
 * descending order so the newest draft leads.
 */
#include "data/repositories/ai_draft_repository.h"

#include "platform/backend/backend_client.h"

namespace vormeld {

Stream<QList<Row>> AiDraftRepository::subscribeToDrafts(const QString &conversationId) const
{
    StreamOptions options;
    options.eqColumn = QStringLiteral("conversation_id");
    options.eqValue = conversationId;
    options.orderColumn = QStringLiteral("created_at");
    options.ascending = false;
    return m_client.realtime().stream(QStringLiteral("ai_drafts"), options);
}

} // namespace vormeld
