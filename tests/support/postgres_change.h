#pragma once

// A realtime row change as a live row stream receives it: `type` is "INSERT",
// "UPDATE" or "DELETE", and `row` its new record (its old one, usually the id
// alone, for a delete).

#include "platform/backend/realtime_types.h"

namespace vormeld::test {

inline PostgresChange change(const char *type, const Row &row)
{
    PostgresChange c;
    c.eventType = QString::fromLatin1(type);
    (c.eventType == QLatin1String("DELETE") ? c.oldRecord : c.newRecord) = row;
    return c;
}

} // namespace vormeld::test
