#pragma once

#include "data/core_providers.h"
#include "platform/async/stream.h"
#include "platform/backend/json.h"
#include "platform/backend/row_list.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace vormeld {

class BackendClient;

// The `conversations` table. Holds only the shared client, so any number may exist.
class ConversationRepository
{
public:
    explicit ConversationRepository(BackendClient &client) : m_client(client) {}

    // Every conversation the session may read (no user filter of its own: the
    // backend's row security limits it), latest `last_message_at` first.
    Stream<RowList> subscribeToConversations() const;
    // The conversation's row after every change; std::nullopt while there is none
    // (an unknown id, or a row deleted while listening).
    Stream<std::optional<Row>> subscribeToConversation(const QString &conversationId) const;
    // Inserts the five columns (absent values as null) and returns the stored row.
    QCoro::Task<Row> createConversation(const QString &userId, const std::optional<QString> &customerName = {},
                                        const std::optional<QString> &customerEmail = {},
                                        const std::optional<QString> &customerPhone = {},
                                        const std::optional<QString> &subject = {}) const;
    // Deletes the conversation's drafts, then its messages, then the conversation,
    // each finished before the next; stops at the first failure (done ones stay done).
    QCoro::Task<> deleteConversation(QString conversationId) const;

private:
    BackendClient &m_client;
};

inline const auto conversationRepositoryProvider = Provider<std::shared_ptr<ConversationRepository>>(
    [](Ref &ref) { return std::make_shared<ConversationRepository>(*ref.watch(backendClientProvider)); });

} // namespace vormeld
