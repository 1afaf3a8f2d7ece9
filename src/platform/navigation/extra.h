#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// Readers for the value handed along with a navigation: either a string-keyed
// map (QVariantMap) whose missing keys read as none, or a record of any
// registered type.
namespace vormeld {

// The value under `key`, or an invalid QVariant when the extra is not a map or
// lacks the key.
inline QVariant extraValue(const QVariant &extra, const QString &key)
{
    return extra.metaType() == QMetaType::fromType<QVariantMap>() ? extra.toMap().value(key)
                                                                  : QVariant();
}

// The text under `key`; none when absent, null or not a text.
inline std::optional<QString> extraText(const QVariant &extra, const QString &key)
{
    const QVariant value = extraValue(extra, key);
    if (value.metaType() != QMetaType::fromType<QString>())
        return std::nullopt;
    return value.toString();
}

// True only when `key` holds the boolean true.
inline bool extraFlag(const QVariant &extra, const QString &key)
{
    const QVariant value = extraValue(extra, key);
    return value.metaType() == QMetaType::fromType<bool>() && value.toBool();
}

// The extra itself as a record of type T; none when it holds anything else.
template<typename T>
std::optional<T> extraRecord(const QVariant &extra)
{
    if (extra.metaType() != QMetaType::fromType<T>())
        return std::nullopt;
    return extra.value<T>();
}

} // namespace vormeld
