#pragma once

// An invoice item row as the invoice tests write it.

#include "platform/backend/json.h"

#include <QString>
#include <QVariant>

namespace vormeld::test {

inline Row item(const QString &description, const QVariant &quantity, const QVariant &price)
{
    return Row{{QStringLiteral("description"), description},
               {QStringLiteral("quantity"), quantity},
               {QStringLiteral("unit_price"), price}};
}

} // namespace vormeld::test
