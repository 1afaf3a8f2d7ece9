#pragma once

#include "data/core_providers.h"
#include "platform/async/stream.h"
#include "platform/backend/json.h"

#include <memory>

namespace vormeld {

class BackendClient;

// The `ai_drafts` table, read only: the backend's AI function writes the drafts;
// editing and deleting them happen elsewhere.
class AiDraftRepository
{
public:
    explicit AiDraftRepository(BackendClient &client) : m_client(client) {}

    // The conversation's drafts, newest first (the first element is the newest
    // draft), after every change.
    Stream<QList<Row>> subscribeToDrafts(const QString &conversationId) const;

private:
    BackendClient &m_client;
};

inline const auto aiDraftRepositoryProvider = Provider<std::shared_ptr<AiDraftRepository>>(
    [](Ref &ref) { return std::make_shared<AiDraftRepository>(*ref.watch(backendClientProvider)); });

} // namespace vormeld
