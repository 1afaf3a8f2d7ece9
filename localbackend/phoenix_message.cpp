/*
 * Reads one realtime text frame into a PhoenixMessage, taking its fields by position or by key as
 * the protocol version demands.
 */
#include "localbackend/phoenix_message.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace vormeld::localbackend {

std::optional<PhoenixMessage> readPhoenixMessage(const QString &text, bool v2)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    QJsonValue joinRef, ref, topicValue, eventValue, payloadValue;
    if (v2 && doc.isArray() && doc.array().size() == 5) {
        const QJsonArray a = doc.array();
        joinRef = a[0];
        ref = a[1];
        topicValue = a[2];
        eventValue = a[3];
        payloadValue = a[4];
    } else if (!v2 && doc.isObject()) {
        const QJsonObject o = doc.object();
        joinRef = o.value("join_ref");
        ref = o.value("ref");
        topicValue = o.value("topic");
        eventValue = o.value("event");
        payloadValue = o.value("payload");
    }
    // Invalid JSON, the other protocol's shape and an array of four items all leave these values
    // null, so this one test refuses them all.
    if (!topicValue.isString() || !eventValue.isString())
        return std::nullopt;
    return PhoenixMessage{joinRef, ref, topicValue.toString(), eventValue.toString(), payloadValue.toObject()};
}

} // namespace vormeld::localbackend
