/*
 * Builds refused-request errors as plain values, so a caller picks a factory by cause and the
 * status, code and wording stay together here. The factories fill ApiError by position (status,
 * code, message, details, hint), so reordering its fields would silently swap texts.
 */
#include "localbackend/api_error.h"

namespace vormeld::localbackend {

QJsonObject ApiError::toJson() const
{
    // The HTTP status is left out of the body, so whoever sends this must take it from the status
    // field.
    return QJsonObject{{"code", code}, {"details", details}, {"hint", hint}, {"message", message}};
}

ApiError ApiError::badRequest(const QString &code, const QString &message, const QJsonValue &details)
{
    return ApiError{400, code, message, details, QJsonValue::Null};
}

ApiError ApiError::unknownTable(const QString &table)
{
    return ApiError{404, "PGRST205",
                    QStringLiteral("Could not find the table 'public.%1' in the schema cache").arg(table),
                    QJsonValue::Null, QJsonValue::Null};
}

ApiError ApiError::unknownColumn(const QString &table, const QString &column)
{
    return ApiError{400, "42703", QStringLiteral("column %1.%2 does not exist").arg(table, column),
                    QJsonValue::Null, QJsonValue::Null};
}

ApiError ApiError::unknownBodyColumn(const QString &table, const QString &column)
{
    // The column fills %1 and the table %2, the reverse of unknownColumn.
    return ApiError{400, "PGRST204",
                    QStringLiteral("Could not find the '%1' column of '%2' in the schema cache")
                        .arg(column, table),
                    QJsonValue::Null, QJsonValue::Null};
}

ApiError ApiError::invalidInput(const QString &typeName, const QString &value)
{
    // A type of "date" or one starting with "timestamp" gives 22007; "uuid", for example, gives
    // 22P02.
    return ApiError{400, typeName.startsWith("timestamp") || typeName == "date" ? "22007" : "22P02",
                    QStringLiteral("invalid input syntax for type %1: \"%2\"").arg(typeName, value),
                    QJsonValue::Null, QJsonValue::Null};
}

ApiError ApiError::rowSecurity(const QString &table, bool anonymous)
{
    return ApiError{anonymous ? 401 : 403, "42501",
                    QStringLiteral("new row violates row-level security policy for table \"%1\"").arg(table),
                    QJsonValue::Null, QJsonValue::Null};
}

ApiError ApiError::internal(const QString &message)
{
    return ApiError{500, "XX000", message, QJsonValue::Null, QJsonValue::Null};
}

ApiError ApiError::statementTimeout()
{
    return ApiError{500, "57014", "canceling statement due to statement timeout", QJsonValue::Null, QJsonValue::Null};
}

bool ApiError::isStatementTimeout() const
{
    // Tests the code because internal() also answers 500; it must match the one statementTimeout()
    // sets.
    return code == "57014";
}

} // namespace vormeld::localbackend
