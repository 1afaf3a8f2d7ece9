#pragma once

#include <QString>
#include <QStringList>

namespace vormeld::localbackend {

// Who a request runs as: the verified token's subject, nobody (the anon key
// alone), or the backend itself (test hooks and built-in functions that must
// bypass row security).
struct Principal
{
    enum class Kind { Anon, User, Service };
    Kind kind = Kind::Anon;
    QString userId;

    static Principal anon() { return {}; }
    static Principal user(const QString &id) { return {Kind::User, id}; }
    static Principal service() { return {Kind::Service, {}}; }
    bool isAnon() const { return kind == Kind::Anon; }
    bool isService() const { return kind == Kind::Service; }
};

// The row rule of a served table. Every operation of every transport goes
// through it; a table without a rule is not served at all.
struct Policy
{
    enum class Kind {
        // Rows belong to the user whose id is in `column`.
        Owner,
        // Rows belong to whoever owns the row of `parentTable` whose id is in `column`.
        Parent,
        // Everyone reads; only the administrator and tester roles write.
        Catalog,
    };
    Kind kind;
    QString column;
    QString parentTable;
    // False for rows only the server functions write (mail credentials):
    // sessions read and delete them, nothing more.
    bool clientWrites = true;
};

const Policy *policyFor(const QString &table);
QStringList servedTables();

// Whether a user may write these columns (name -> value) of a row of `table`
// themselves: by an insert, or else by an update. Tables whose rows are partly
// the backend's own (an invitation's acceptance) allow only what the
// application writes; every other table allows everything.
bool ownerMayWrite(const QString &table, bool insert, const QVariantMap &values);

// The `app_metadata.role` values that may write catalog tables.
bool isCatalogWriterRole(const QString &role);

} // namespace vormeld::localbackend
