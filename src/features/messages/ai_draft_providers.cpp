/*
 * Stores an edited draft text in its `ai_drafts` row through the container's backend client.
 */
#include "features/messages/ai_draft_providers.h"

#include "data/core_providers.h"
#include "platform/backend/backend_client.h"

namespace vormeld {

// `request` is taken by value so the coroutine owns the text while it is suspended.
QCoro::Task<> updateAiDraftProvider(ProviderContainer &container, UpdateAiDraftRequest request)
{
    BackendClient *client = container.read(backendClientProvider);
    const QueryBuilder update = client->from(QStringLiteral("ai_drafts"))
                                    .update(Row{{QStringLiteral("draft_text"), request.newText}})
                                    .eq(QStringLiteral("id"), request.draftId);
    co_await update.execute();
}

} // namespace vormeld
