#pragma once

#include "localbackend/catalog.h"
#include "localbackend/query.h"
#include "localbackend/row.h"

#include <QByteArray>
#include <QHash>
#include <QSqlError>
#include <QString>
#include <QVariantList>

#include <optional>

class QSqlDatabase;
struct sqlite3;
struct sqlite3_stmt;

namespace vormeld::localbackend {

// Reads served to a REST client go straight from SQLite's row values to the
// reply's JSON, with no Qt Sql value, Row or QJsonValue per column between:
// on a long list those were most of the reply's cost. Values come out exactly
// as jsonFromStorage and the row encoder write them. Statements are prepared
// once per SQL text, on the connection of `db`.
class RawSelect
{
public:
    explicit RawSelect(QSqlDatabase &db);
    ~RawSelect();
    RawSelect(const RawSelect &) = delete;
    RawSelect &operator=(const RawSelect &) = delete;

    // Runs `sql`, whose result columns are `rowid, *` of `table`, and writes
    // the rows projected to `items` (every column when empty) as a JSON array.
    // std::nullopt with the database's error on failure. `lastRowid`, when
    // given, takes the rowid of the last row.
    std::optional<QByteArray> run(const QString &sql, const QVariantList &binds, const TableInfo &table,
                                  const QList<SelectItem> &items, qsizetype *rowCount, QSqlError *error,
                                  qint64 *lastRowid = nullptr);

    // Runs `sql`, whose result columns are `rowid, *` of `table`, and reads
    // its rows whole (every column, as jsonFromStorage gives them), with their
    // rowids when asked: the rows a write returns, without Qt Sql's record,
    // fields and cached values per statement.
    std::optional<QList<Row>> rows(const QString &sql, const QVariantList &binds, const TableInfo &table,
                                   QList<qint64> *rowids, QSqlError *error);

    // Whether a transaction is open on this connection: its reads see the
    // transaction's own writes.
    bool inTransaction() const;

private:
    sqlite3_stmt *statement(const QString &sql, QSqlError *error);
    // Resets `st` and binds `binds`; false (with the error) when one did not bind.
    bool start(sqlite3_stmt *st, const QVariantList &binds, QSqlError *error);
    QSqlError lastError() const;
    void clear();

    sqlite3 *m_handle = nullptr;
    QHash<QString, sqlite3_stmt *> m_statements;
    // The size of each statement's last reply.
    QHash<QString, qsizetype> m_replySizes;
};

} // namespace vormeld::localbackend
