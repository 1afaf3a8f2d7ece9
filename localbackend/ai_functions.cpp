#include "localbackend/ai_functions.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QVariantMap>

#include <algorithm>

namespace vormeld::localbackend {

namespace {

FunctionReply FunctionReply::json(int status, const QJsonObject &body)
{
    return FunctionReply{status, QJsonDocument(body).toJson(QJsonDocument::Compact), "application/json", {}};
}

FunctionReply FunctionReply::error(int status, const QString &error)
{
    return FunctionReply::json(status, QJsonObject{{"error", error}});
}

// A value inside a REST query: percent-encoded, so that no character of it
// can end the filter or start another.
QString encoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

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
        context.select("conversations", "select=id&id=eq." + encoded(conversationId), &error);
    if (!error.isEmpty())
        return FunctionReply::error(400, error);
    if (conversation.isEmpty())
        return FunctionReply::error(404, QStringLiteral("Conversation not found"));

    const QList<QVariantMap> messages = context.select(
        "messages", "select=sender&conversation_id=eq." + encoded(conversationId) + "&order=created_at.asc", &error);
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
