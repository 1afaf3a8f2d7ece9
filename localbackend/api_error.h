#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace vormeld::localbackend {

// A refused request in the database layer's terms: the HTTP status and the
// PostgreSQL / PostgREST code, message, details and hint that the hosted REST
// server would answer. Other services translate it into their own shapes.
struct ApiError
{
    int status = 400;
    QString code;
    QString message;
    QJsonValue details = QJsonValue::Null;
    QJsonValue hint = QJsonValue::Null;

    QJsonObject toJson() const;

    static ApiError badRequest(const QString &code, const QString &message,
                               const QJsonValue &details = QJsonValue::Null);
    static ApiError unknownTable(const QString &table);
    static ApiError unknownColumn(const QString &table, const QString &column);
    static ApiError unknownBodyColumn(const QString &table, const QString &column);
    static ApiError invalidInput(const QString &typeName, const QString &value);
    // Row security refused a write; 401 for an anonymous session, 403 otherwise.
    static ApiError rowSecurity(const QString &table, bool anonymous);
    static ApiError internal(const QString &message);
    // A statement stopped at its connection's limit (Database::StatementLimit).
    static ApiError statementTimeout();
    bool isStatementTimeout() const;
};

} // namespace vormeld::localbackend
