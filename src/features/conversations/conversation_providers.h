#pragma once

#include "data/repositories/conversation_repository.h"
#include "platform/backend/json.h"
#include "platform/state/providers.h"

#include <QCoroTask>

#include <optional>

namespace vormeld {

// The conversations the signed-in user may see, latest activity first, live.
// Leaving the last page that watches it closes the realtime stream; the next
// watcher opens a new one, which delivers the current rows first.
inline const auto conversationListProvider = StreamProvider<RowList>(
    [](Ref &ref) { return ref.watch(conversationRepositoryProvider)->subscribeToConversations(); },
    Lifetime::AutoDispose);

// One conversation's row, live; std::nullopt while no row has that id. Equal ids
// share one stream.
inline const auto conversationProvider = StreamProvider<std::optional<Row>>::family<QString>(
    [](Ref &ref, const QString &conversationId) {
        return ref.watch(conversationRepositoryProvider)->subscribeToConversation(conversationId);
    },
    Lifetime::AutoDispose);

// What a new conversation is made of: the signed-in user and the four texts the
// user typed (absent ones are stored as null).
struct ConversationRequest
{
    QString userId;
    std::optional<QString> customerName;
    std::optional<QString> customerEmail;
    std::optional<QString> customerPhone;
    std::optional<QString> subject;
};

// Inserts one conversation and returns the stored row. A one-shot request: every
// call performs exactly one insert, nothing is cached or shared between calls.
QCoro::Task<Row> createConversationProvider(ProviderContainer &container, ConversationRequest request);

} // namespace vormeld
