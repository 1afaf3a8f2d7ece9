#include "localbackend/ai_functions.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QVariantMap>

#include <algorithm>

namespace vormeld::localbackend {

FunctionReply generateAi2(const FunctionCall &call, FunctionContext &context)
{
    if (context.userId().isEmpty())
        return FunctionReply::error(401, QStringLiteral("Not authenticated"));
    const QJsonValue idValue = QJsonDocument::fromJson(call.body).object().value("conversationId");
    const QString conversationId = idValue.toString();
    if (!idValue.isString() || conversationId.isEmpty())
        return FunctionReply::error(400, QStringLiteral("conversationId is required"));

    QString error;
    // Row security answers only the caller's own conversation. The lookup fails
    // only for an id that cannot be one (not a UUID).
    const QList<QVariantMap> conversation =
        context.select("conversations", "select=id&id=eq." + queryValue(conversationId), &error);
    if (!error.isEmpty())
        return FunctionReply::error(400, error);
    if (conversation.isEmpty())
        return FunctionReply::error(404, QStringLiteral("Conversation not found"));

    const QList<QVariantMap> messages = context.select(
        "messages", "select=sender&conversation_id=eq." + queryValue(conversationId) + "&order=created_at.asc", &error);
    if (!error.isEmpty())
        return FunctionReply::error(500, error);
    const bool answerable = std::any_of(messages.begin(), messages.end(), [](const QVariantMap &m) {
        const QString sender = m.value("sender").toString();
        return sender == "user" || sender == "customer";
    });
    if (!answerable)
        return FunctionReply::json(200, QJsonObject{{"skipped", true}});

    // Nothing stands in for the model's answer: a made-up text would reach
    // the conversation, a draft and an e-mail as if the AI had written it.
    return FunctionReply::error(501, QString::fromUtf8(kNoAiModelForReplies));
}

} // namespace vormeld::localbackend
