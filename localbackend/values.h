#pragma once

#include "localbackend/api_error.h"
#include "localbackend/catalog.h"

#include <QJsonValue>
#include <QVariant>

#include <optional>

namespace vormeld::localbackend {

// Conversions between the three forms a column value takes: JSON (request and
// reply bodies), URL text (filter operands) and the SQLite storage value that
// is bound as a parameter. Storage forms are normalised (times to UTC text with
// milliseconds, booleans to 0/1, JSON to compact text) so that comparisons in
// SQL agree with the hosted database's.

// A JSON body value for `column`; an error for a value of the wrong kind.
std::optional<QVariant> storageFromJson(const TableInfo &table, const Column &column,
                                        const QJsonValue &value, ApiError *error);
// A filter operand given as text.
std::optional<QVariant> storageFromText(const Column &column, const QString &text, ApiError *error);
// The stored value as the JSON the REST reply carries.
QJsonValue jsonFromStorage(const Column &column, const QVariant &value);

bool isUuid(const QString &text);

} // namespace vormeld::localbackend
