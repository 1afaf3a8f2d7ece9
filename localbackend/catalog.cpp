#include "localbackend/catalog.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <map>

namespace vormeld::localbackend {

QString pgTypeName(ColumnType type)
{
    switch (type) {
    case ColumnType::Text: return "text";
    case ColumnType::Uuid: return "uuid";
    case ColumnType::Integer: return "integer";
    case ColumnType::Real: return "double precision";
    case ColumnType::Boolean: return "boolean";
    case ColumnType::Json: return "jsonb";
    case ColumnType::Timestamp: return "timestamp with time zone";
    case ColumnType::Date: return "date";
    }
    return "text";
}

namespace {

// Leaves `type` untouched when it returns false.
bool columnType(const QString &declared, ColumnType *type)
{
    static const QHash<QString, ColumnType> types{
        {"text", ColumnType::Text},           {"uuid", ColumnType::Uuid},
        {"integer", ColumnType::Integer},     {"real", ColumnType::Real},
        {"boolean", ColumnType::Boolean},     {"jsonb", ColumnType::Json},
        {"timestamptz", ColumnType::Timestamp}, {"date", ColumnType::Date},
    };
    // A kind kept as text may be declared "<kind> text", so that SQLite
    // compares it as text (schema version 8).
    QString name = declared.toLower();
    // The suffix includes its space, so "uuid text" becomes "uuid" while a plain "text" column
    // keeps its name.
    if (name.endsWith(QLatin1String(" text")))
        name.chop(5);
    const auto it = types.constFind(name);
    if (it == types.constEnd())
        return false;
    *type = *it;
    return true;
}

QString quoted(const QString &name)
{
    return '"' + QString(name).replace('"', "\"\"") + '"';
}

} // namespace

// The pointer leads into `columns` and lasts only while that list is unchanged.
const Column *TableInfo::column(const QString &name) const
{
    for (const Column &c : columns) {
        if (c.name == name)
            return &c;
    }
    return nullptr;
}

QStringList TableInfo::columnNames() const
{
    QStringList names;
    for (const Column &c : columns)
        names << c.name;
    return names;
}

// Order does not matter but the set must be exact: for a key (a, b), {b, a} matches, while {a} or
// {a, b, c} does not.
bool TableInfo::isUniqueKey(const QStringList &cols) const
{
    QStringList wanted = cols;
    std::sort(wanted.begin(), wanted.end());
    return std::any_of(uniqueKeys.begin(), uniqueKeys.end(), [&](QStringList key) {
        std::sort(key.begin(), key.end());
        return key == wanted;
    });
}

bool Catalog::load(const QSqlDatabase &db, QString *error)
{
    m_tables.clear();
    QSqlQuery tables(db);
    if (!tables.exec("SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%'")) {
        *error = tables.lastError().text();
        return false;
    }
    while (tables.next()) {
        TableInfo info;
        info.name = tables.value(0).toString();
        const QString table = quoted(info.name);

        QSqlQuery q(db);
        q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table));
        // table_info numbers key columns from 1 in key order and gives 0 for the others. The map
        // sorts by that number: PRIMARY KEY (b, a) on columns a, b yields b, a.
        std::map<int, QString> pk;
        while (q.next()) {
            Column c;
            c.name = q.value(1).toString();
            if (!columnType(q.value(2).toString(), &c.type)) {
                *error = QStringLiteral("column %1.%2 has an unknown type %3")
                             .arg(info.name, c.name, q.value(2).toString());
                return false;
            }
            c.notNull = q.value(3).toBool();
            c.hasDefault = !q.value(4).isNull();
            if (q.value(5).toInt() > 0)
                pk[q.value(5).toInt()] = c.name;
            info.columns << c;
        }
        for (const auto &[_, name] : pk)
            info.primaryKey << name;
        if (!info.primaryKey.isEmpty())
            info.uniqueKeys << info.primaryKey;

        q.exec(QStringLiteral("PRAGMA index_list(%1)").arg(table));
        // The names are gathered first because `q` is used again for index_info, which ends the
        // index_list result. The primary key's own index is skipped, as its columns were added
        // above.
        QStringList uniqueIndexes;
        while (q.next()) {
            if (q.value(2).toBool() && q.value(3).toString() != "pk")
                uniqueIndexes << q.value(1).toString();
        }
        for (const QString &index : uniqueIndexes) {
            q.exec(QStringLiteral("PRAGMA index_info(%1)").arg(quoted(index)));
            QStringList key;
            while (q.next())
                key << q.value(2).toString();
            info.uniqueKeys << key;
        }

        q.exec(QStringLiteral("PRAGMA foreign_key_list(%1)").arg(table));
        while (q.next()) {
            // One entry per column pair, so a reference over two columns gives two. The parent
            // column is empty when the declaration names only the parent table.
            info.foreignKeys << ForeignKey{info.name, q.value(3).toString(), q.value(2).toString(),
                                           q.value(4).toString(),
                                           q.value(6).toString().compare("CASCADE", Qt::CaseInsensitive) == 0};
        }
        m_tables.insert(info.name, info);
    }
    return true;
}

// Null for an unknown table; the pointer is good until the next load or until the catalog is
// replaced.
const TableInfo *Catalog::table(const QString &name) const
{
    const auto it = m_tables.constFind(name);
    return it == m_tables.constEnd() ? nullptr : &*it;
}

// Includes a table's references to itself; the order of the tables follows the hash and is not
// fixed.
QList<ForeignKey> Catalog::referencing(const QString &table) const
{
    QList<ForeignKey> result;
    for (const TableInfo &info : m_tables) {
        for (const ForeignKey &fk : info.foreignKeys) {
            if (fk.parentTable == table)
                result << fk;
        }
    }
    return result;
}

} // namespace vormeld::localbackend
