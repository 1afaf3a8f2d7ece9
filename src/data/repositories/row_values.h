#pragma once

#include <QString>
#include <QVariant>

#include <optional>

namespace vormeld {

// The key and owner columns every table of ours shares.
inline const QString idColumn = QStringLiteral("id");
inline const QString userIdColumn = QStringLiteral("user_id");

// An optional text column's value: SQL null when there is none.
inline QVariant nullable(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}

} // namespace vormeld
