#pragma once

#include "data/core_providers.h"
#include "platform/async/stream.h"
#include "platform/backend/json.h"
#include "platform/backend/row_list.h"

#include <QCoroTask>

#include <memory>

namespace vormeld {

class BackendClient;

// The `messages` table.
class MessageRepository
{
public:
    explicit MessageRepository(BackendClient &client) : m_client(client) {}

    // The conversation's messages, oldest first, after every change.
    Stream<RowList> subscribeToMessages(const QString &conversationId) const;
    // Inserts one message and returns the stored row. The flags' usual values
    // (not AI-generated, approved, sent) are the caller's to give. Logs the
    // conversation id and the sender, never the content.
    QCoro::Task<Row> sendMessage(const QString &conversationId, const QString &sender, const QString &content,
                                 bool aiGenerated, bool approved, bool sent) const;

private:
    BackendClient &m_client;
};

inline const auto messageRepositoryProvider = Provider<std::shared_ptr<MessageRepository>>(
    [](Ref &ref) { return std::make_shared<MessageRepository>(*ref.watch(backendClientProvider)); });

} // namespace vormeld
