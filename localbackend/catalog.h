#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class QSqlDatabase;

namespace vormeld::localbackend {

// The kind of a column, taken from its declared type in schema.sql.
enum class ColumnType { Text, Uuid, Integer, Real, Boolean, Json, Timestamp, Date };

// The PostgreSQL type name the hosted services report for a kind (error
// messages, realtime `columns`).
QString pgTypeName(ColumnType type);

struct Column
{
    QString name;
    ColumnType type = ColumnType::Text;
    bool notNull = false;
    bool hasDefault = false;
};

struct ForeignKey
{
    QString table;       // the referencing (child) table
    QString column;      // its referencing column
    QString parentTable;
    QString parentColumn;
    bool cascadeDelete = false;
};

struct TableInfo
{
    QString name;
    QList<Column> columns;
    QStringList primaryKey;
    QList<QStringList> uniqueKeys; // the primary key and every UNIQUE constraint
    QList<ForeignKey> foreignKeys;

    const Column *column(const QString &name) const;
    QStringList columnNames() const;
    bool isUniqueKey(const QStringList &columns) const;
};

// Every table of the open database with its columns, keys and references, read
// back from SQLite so that schema.sql stays the one place that names them.
class Catalog
{
public:
    bool load(const QSqlDatabase &db, QString *error);

    const TableInfo *table(const QString &name) const;
    // Foreign keys that reference `table` (its child tables).
    QList<ForeignKey> referencing(const QString &table) const;

private:
    QHash<QString, TableInfo> m_tables;
};

} // namespace vormeld::localbackend
