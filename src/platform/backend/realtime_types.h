#pragma once

#include "platform/backend/json.h"

#include <QMetaType>
#include <QString>
#include <QVariant>

#include <optional>

namespace vormeld {

enum class PostgresChangeEvent { All, Insert, Update, Delete };
enum class ChannelStatus { Subscribed, ChannelError, TimedOut, Closed };

// One row change as a postgres_changes callback receives it.
struct PostgresChange
{
    QString eventType; // "INSERT", "UPDATE" or "DELETE"
    QString schema;
    QString table;
    QString commitTimestamp;
    Row newRecord; // INSERT and UPDATE
    Row oldRecord; // UPDATE and DELETE; often only the primary key
};

// A live row stream of one table, keyed by its `id` column.
struct StreamOptions
{
    QString eqColumn; // optional equality filter: eqColumn = eqValue
    QVariant eqValue;
    QString orderColumn; // optional order
    bool ascending = true;
    std::optional<int> limit;
};

} // namespace vormeld

Q_DECLARE_METATYPE(vormeld::ChannelStatus)
