#include "features/conversations/conversation_providers.h"

namespace vormeld {

QCoro::Task<Row> createConversationProvider(ProviderContainer &container, ConversationRequest request)
{
    // Held by the frame: the container's member may be rebuilt while the insert runs.
    const std::shared_ptr<ConversationRepository> repository = container.read(conversationRepositoryProvider);
    co_return co_await repository->createConversation(request.userId, request.customerName, request.customerEmail,
                                                      request.customerPhone, request.subject);
}

} // namespace vormeld
