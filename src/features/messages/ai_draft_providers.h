#pragma once

#include "data/repositories/ai_draft_repository.h"
#include "platform/backend/json.h"
#include "platform/state/providers.h"

#include <QCoroTask>

namespace vormeld {

// The conversation's AI drafts, newest first (the first row is the one to show),
// live. The backend's AI writes them; the stream closes one turn after the last
// watcher leaves.
inline const auto aiDraftsProvider = StreamProvider<QList<Row>>::family<QString>(
    [](Ref &ref, const QString &conversationId) {
        return ref.watch(aiDraftRepositoryProvider)->subscribeToDrafts(conversationId);
    },
    Lifetime::AutoDispose);

// Whether the conversation's draft editor is switched on: false at first, on
// while the user has asked for a draft, off again when the request fails or the
// draft is approved or dismissed. Kept for the whole run, also after the page
// has closed.
inline const auto showAiDraftEditorProvider =
    StateProvider<bool>::family<QString>([](Ref &, const QString &) { return false; });

// A new text for one stored draft.
struct UpdateAiDraftRequest
{
    QString draftId;
    QString newText;
};

// Sets `draft_text` of the draft, as a one-shot call: one table update per call,
// nothing read back, nothing cached. Fails with the client's error.
QCoro::Task<> updateAiDraftProvider(ProviderContainer &container, UpdateAiDraftRequest request);

} // namespace vormeld
