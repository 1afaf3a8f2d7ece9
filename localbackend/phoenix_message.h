#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace vormeld::localbackend {

// One message of a realtime client: protocol 2.0.0 sends the array
// [join_ref, ref, topic, event, payload], 1.0.0 an object with those keys.
struct PhoenixMessage
{
    QJsonValue joinRef;
    QJsonValue ref;
    QString topic;
    QString event;
    QJsonObject payload; // empty when the payload is not an object
};

// std::nullopt for a frame that is not such a message (not JSON, the other
// protocol's shape, a topic or event that is not a string).
std::optional<PhoenixMessage> readPhoenixMessage(const QString &text, bool v2);

} // namespace vormeld::localbackend
