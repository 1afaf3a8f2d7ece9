#pragma once

#include "localbackend/local_backend.h"

namespace vormeld::localbackend {

// The local behaviour of the AI server function `generate_ai2`. The local
// backend has no AI model: what it writes is a fixed text that says so.
//
// Body: {"conversationId": "<id>"}. Acting as the caller (the conversation must
// be theirs), it looks at the conversation's newest message:
// - a "user" message: it stores an AI message, the reply to it;
// - a "customer" or "ai" message: it stores a draft in `ai_drafts` for the user
//   to edit;
// - no "user" or "customer" message at all: nothing to answer, {"skipped": true}.
FunctionReply generateAi2(const FunctionCall &call, FunctionContext &context);

// The texts it writes.
inline constexpr auto kLocalAiReplyText =
    "This reply comes from the local backend, which has no AI model. Connect the application to the hosted "
    "backend to get replies written by the AI.";
inline constexpr auto kLocalAiDraftText =
    "This draft comes from the local backend, which has no AI model. Edit it into your reply, or connect the "
    "application to the hosted backend to get drafts written by the AI.";

} // namespace vormeld::localbackend
