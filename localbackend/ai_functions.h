#pragma once

#include "localbackend/local_backend.h"

namespace vormeld::localbackend {

// The local behaviour of the AI server function `generate_ai2`. The local
// backend has no AI model, so it writes nothing.
//
// Body: {"conversationId": "<id>"}. Acting as the caller (the conversation must
// be theirs): with no "user" or "customer" message at all there is nothing to
// answer, {"skipped": true}; else 501 with the error below.
FunctionReply generateAi2(const FunctionCall &call, FunctionContext &context);

inline constexpr auto kNoAiModelForReplies =
    "The local backend has no AI model to write replies. Connect the application to the hosted backend to get "
    "replies written by the AI.";

// The e-mail writer (`gmail_compose_ai`) has no model to run either; it drafts
// both new messages and the own-domain inbox's replies.
inline constexpr auto kNoAiModelForMail =
    "The local backend has no AI model to write e-mails. Connect the application to the hosted backend to get "
    "e-mails written by the AI.";

} // namespace vormeld::localbackend
