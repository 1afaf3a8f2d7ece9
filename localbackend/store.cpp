#include "localbackend/store.h"

#include "localbackend/database.h"
#include "localbackend/long_reads.h"
#include "localbackend/long_writes.h"
#include "localbackend/values.h"

#include "platform/async/clock.h"

#include <QDataStream>
#include <QIODevice>
#include <QDebug>
#include <QJsonDocument>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <numeric>

namespace vormeld::localbackend {

QString changeTypeName(Change::Type type)
{
    switch (type) {
    case Change::Type::Insert: return "INSERT";
    case Change::Type::Update: return "UPDATE";
    case Change::Type::Delete: return "DELETE";
    }
    return {};
}

// One write's transaction: its own, or a savepoint of the shared commit.
struct Store::Pending
{
    explicit Pending(Store &store) : shared(store.m_sharing ? &store.m_db.shared() : nullptr)
    {
        if (shared)
            begun = shared->beginWrite(store.m_gathering);
        else
            tx.emplace(store.m_db.db());
    }
    ~Pending()
    {
        if (shared && begun && !ended)
            shared->endWrite(false);
    }
    Pending(const Pending &) = delete;
    Pending &operator=(const Pending &) = delete;

    // False when the transaction or savepoint did not begin: nothing may be
    // written then, or it would commit on its own, unchecked.
    bool ready() const { return shared ? begun : tx->isOpen(); }
    bool commit()
    {
        if (!shared)
            return tx->commit();
        ended = true;
        return begun && shared->endWrite(true);
    }

    SharedCommit *shared;
    std::optional<Transaction> tx;
    bool begun = false;
    bool ended = false;
    QList<Change> changes;
};

namespace {

// SQLite caps the number of bound parameters; long id lists go in slices.
constexpr qsizetype idChunk = 500;
// Rows of one multi-row INSERT at most (fewer when the columns would pass
// SQLite's limit of bound parameters).
constexpr qsizetype rowsPerInsert = 500;

ApiError fromSqlError(const QSqlError &e, const TableInfo &table)
{
    const QString native = e.nativeErrorCode();
    const QString text = e.databaseText();
    auto columnsOf = [&]() {
        QStringList cols;
        for (const QString &part : text.section(':', 1).split(','))
            cols << part.trimmed().section('.', 1);
        return cols;
    };
    if (native == "2067" || native == "1555") {
        const QStringList cols = columnsOf();
        const QString name = native == "1555" ? table.name + "_pkey" : table.name + '_' + cols.join('_') + "_key";
        return ApiError{409, "23505", QStringLiteral("duplicate key value violates unique constraint \"%1\"").arg(name),
                        QStringLiteral("Key (%1) already exists.").arg(cols.join(", ")), QJsonValue::Null};
    }
    if (native == "787") {
        return ApiError{409, "23503",
                        QStringLiteral("insert or update on table \"%1\" violates foreign key constraint").arg(table.name),
                        "Key is not present in the referenced table.", QJsonValue::Null};
    }
    if (native == "1299") {
        const QStringList cols = columnsOf();
        return ApiError::badRequest(
            "23502", QStringLiteral("null value in column \"%1\" of relation \"%2\" violates not-null constraint")
                         .arg(cols.value(0), table.name));
    }
    // A check the schema keeps in a trigger, named by its message.
    if (native == "1811") {
        return ApiError::badRequest(
            "23514", QStringLiteral("new row for relation \"%1\" violates check constraint \"%2\"").arg(table.name, text));
    }
    if (text.contains("invalid regular expression"))
        return ApiError::badRequest("2201B", text);
    if (native == "9")
        return ApiError::statementTimeout();
    // A query past one of SQLite's own limits is the client's to shorten, not
    // a fault of the server.
    static const QStringList limits{"too large", "too many", "too big", "too complex", "stack overflow",
                                    "out of range"};
    if (native == "18" || std::any_of(limits.begin(), limits.end(), [&](const QString &l) { return text.contains(l); }))
        return ApiError::badRequest("54001", "statement too complex", text);
    qWarning().noquote() << "[localbackend] database error:" << text;
    return ApiError::internal("database error");
}

Row project(const Row &full, const QList<SelectItem> &items)
{
    if (items.isEmpty())
        return full;
    Row r;
    for (const SelectItem &item : items) {
        if (item.column == "*") {
            for (qsizetype i = 0; i < full.names.size(); ++i)
                r.set(full.names[i], full.values[i]);
        } else {
            r.set(item.alias, full.value(item.column));
        }
    }
    return r;
}

bool checkSelectItems(const TableInfo &table, const QList<SelectItem> &items, ApiError *error)
{
    for (const SelectItem &item : items) {
        if (item.column != "*" && !table.column(item.column)) {
            *error = ApiError::unknownColumn(table.name, item.column);
            return false;
        }
    }
    return true;
}

SqlFragment both(const SqlFragment &a, const SqlFragment &b)
{
    return SqlFragment{'(' + a.sql + ") AND (" + b.sql + ')', a.binds + b.binds};
}

QString placeholders(qsizetype n)
{
    QStringList marks(n, QStringLiteral("?"));
    return marks.join(", ");
}

} // namespace

Store::Store(Database &db, QObject *parent) : Store(db, std::make_shared<PageCursors>())
{
    setParent(parent);
}

Store::Store(Database &db, std::shared_ptr<PageCursors> pages)
    : m_db(db), m_statements(db.db()), m_raw(db.db()), m_cursors(std::move(pages))
{
    const QVariant handle = db.connection().driver()->handle();
    if (qstrcmp(handle.typeName(), "sqlite3*") == 0) {
        if (sqlite3 *h = *static_cast<sqlite3 *const *>(handle.data()))
            m_variableLimit = sqlite3_limit(h, SQLITE_LIMIT_VARIABLE_NUMBER, -1);
    }
}

Store::~Store()
{
    m_readers.clear();
    m_reads.reset();
    m_long.reset();
    m_db.shared().settle();
}

bool Store::longWriteRunning() const
{
    return m_announcing || (m_long && m_long->running());
}

void Store::writeOnWorker(std::function<void(Store &worker)> work, std::function<void()> done)
{
    // Writes waiting on a shared commit go to disk first, so that the
    // worker finds the write lock free and reads what they wrote.
    m_db.waitForOtherWriter();
    m_db.shared().settle();
    ++m_longRequests;
    if (!m_long)
        m_long = std::make_unique<LongWrites>(m_db, m_cursors);
    m_announcing = true;
    m_long->run(
        std::move(work),
        [this, done = std::move(done)](LongWrites::Changes changes) mutable {
            announceInSlices(std::move(changes), 0, std::move(done));
        },
        *this);
}

void Store::readOnWorker(std::function<void(Store &worker)> work, std::function<void()> done)
{
    ++m_longRequests;
    if (!m_reads)
        m_reads = std::make_unique<LongReads>(m_db, m_cursors);
    m_reads->run(std::move(work), std::move(done), *this);
}

void Store::readBeside(std::function<void(Store &worker)> work, std::function<void()> done)
{
    if (m_readers.empty()) {
        // Half the cores, so that the clients the backend serves (and, in
        // one process, the application's own threads) keep the rest; two at
        // least, so that one read that runs its whole slice never holds
        // every other; six at most, the connections a Qt client opens to one
        // server.
        const int count = std::clamp(QThread::idealThreadCount() / 2, 2, 6);
        for (int i = 0; i < count; ++i) {
            m_readers.push_back(
                std::make_unique<LongReads>(m_db, m_cursors, QStringLiteral("vormeld-reader-%1").arg(i + 1)));
        }
        m_readerLoad.assign(m_readers.size(), 0);
    }
    const auto least = std::min_element(m_readerLoad.begin(), m_readerLoad.end());
    const std::size_t at = std::size_t(least - m_readerLoad.begin());
    ++*least;
    m_readers[at]->run(std::move(work),
                       [this, at, done = std::move(done)] {
                           --m_readerLoad[at];
                           done();
                       },
                       *this);
}

// A few thousand changes a turn of the event loop: with a subscriber each
// becomes a frame, and tens of thousands at once would hold every client.
// The write is answered, and the writes queued behind it go on, after the last.
void Store::announceInSlices(std::shared_ptr<QList<Change>> changes, qsizetype from, std::function<void()> done)
{
    constexpr qsizetype slice = 2000;
    const qsizetype end = std::min(changes->size(), from + slice);
    for (qsizetype i = from; i < end; ++i)
        emit changed(changes->at(i));
    if (end < changes->size()) {
        QMetaObject::invokeMethod(
            m_long.get(),
            [this, changes = std::move(changes), end, done = std::move(done)]() mutable {
                announceInSlices(std::move(changes), end, std::move(done));
            },
            Qt::QueuedConnection);
        return;
    }
    m_long->release(std::move(changes));
    m_announcing = false;
    done();
}

void Store::whenCommitted(std::function<void(bool committed)> done)
{
    m_db.shared().whenCommitted(std::move(done));
}

void Store::settleShared()
{
    m_db.shared().settle();
}

void Store::settleUnlessSharing()
{
    if (!m_sharing)
        m_db.shared().settle();
}

const TableInfo *Store::servedTable(const QString &name, ApiError *error) const
{
    const TableInfo *table = policyFor(name) ? m_db.catalog().table(name) : nullptr;
    if (!table)
        *error = ApiError::unknownTable(name);
    return table;
}

// Asked on every write of a session: a kept statement, not one parsed anew.
bool Store::userExists(const QString &userId)
{
    settleUnlessSharing();
    QSqlError ignored;
    const auto q = m_statements.exec(QStringLiteral("SELECT 1 FROM auth_users WHERE id = ?"), {userId}, &ignored);
    return q && q->next();
}

// Whether `who` may write rows of `table` at all: the server-written tables
// are closed to sessions, and the token of an account deleted since it was
// issued (it stays valid until it expires, as hosted) writes nothing, as the
// foreign key to the user would refuse it.
bool Store::checkWriter(const Principal &who, const TableInfo &table, ApiError *error)
{
    if (who.isService())
        return true;
    if (!policyFor(table.name)->clientWrites) {
        *error = ApiError::rowSecurity(table.name, who.isAnon());
        return false;
    }
    if (!who.isAnon() && !userExists(who.userId)) {
        *error = ApiError{409, "23503",
                          QStringLiteral("insert or update on table \"%1\" violates foreign key constraint").arg(table.name),
                          "Key is not present in table \"users\".", QJsonValue::Null};
        return false;
    }
    return true;
}

QString Store::appRole(const QString &userId)
{
    settleUnlessSharing();
    QSqlError ignored;
    const auto q = m_statements.exec(QStringLiteral("SELECT app_metadata FROM auth_users WHERE id = ?"), {userId},
                                     &ignored);
    if (!q || !q->next())
        return {};
    return QJsonDocument::fromJson(q->value(0).toString().toUtf8()).object().value("role").toString();
}

std::optional<SqlFragment> Store::visibility(const Principal &who, const TableInfo &table, bool forWrite)
{
    if (who.isService())
        return SqlFragment{"1", {}};
    const Policy *policy = policyFor(table.name);
    if (!policy)
        return SqlFragment{"0", {}};
    switch (policy->kind) {
    case Policy::Kind::Catalog: {
        const bool allowed = !forWrite || (!who.isAnon() && isCatalogWriterRole(appRole(who.userId)));
        return SqlFragment{allowed ? "1" : "0", {}};
    }
    case Policy::Kind::Owner:
        if (who.isAnon())
            return SqlFragment{"0", {}};
        return SqlFragment{quoteIdentifier(policy->column) + " = ?", {who.userId}};
    case Policy::Kind::Parent: {
        const TableInfo *parent = m_db.catalog().table(policy->parentTable);
        const auto inner = parent ? visibility(who, *parent, forWrite) : std::nullopt;
        if (!inner)
            return SqlFragment{"0", {}};
        // Correlated through the parent's key, so each row costs one primary-key
        // look-up: a list of all the user's parents would make every read cost
        // as much as the user's whole history.
        return SqlFragment{QStringLiteral("EXISTS (SELECT 1 FROM %1 WHERE %1.\"id\" = %2.%3 AND (%4))")
                               .arg(quoteIdentifier(parent->name), quoteIdentifier(table.name),
                                    quoteIdentifier(policy->column), inner->sql),
                           inner->binds};
    }
    }
    return SqlFragment{"0", {}};
}

bool Store::checkNewRow(const Principal &who, const TableInfo &table, const QList<Value> &values, ApiError *error)
{
    if (who.isService())
        return true;
    const Policy *policy = policyFor(table.name);
    bool allowed = false;
    if (policy && policy->kind == Policy::Kind::Catalog) {
        allowed = !who.isAnon() && isCatalogWriterRole(appRole(who.userId));
    } else if (policy && !who.isAnon()) {
        QVariant key;
        for (const Value &v : values) {
            if (v.column->name == policy->column)
                key = v.value;
        }
        if (policy->kind == Policy::Kind::Owner) {
            allowed = !key.isNull() && key.toString() == who.userId;
        } else if (!key.isNull()) {
            const TableInfo *parent = m_db.catalog().table(policy->parentTable);
            const auto vis = parent ? visibility(who, *parent, true) : std::nullopt;
            if (vis) {
                const auto rows = fetchRows(QStringLiteral("SELECT rowid, * FROM %1 WHERE \"id\" = ? AND (%2)")
                                                .arg(quoteIdentifier(parent->name), vis->sql),
                                            QVariantList{key} + vis->binds, *parent, error);
                if (!rows)
                    return false;
                allowed = !rows->isEmpty();
            }
        }
    }
    if (!allowed)
        *error = ApiError::rowSecurity(table.name, who.isAnon());
    return allowed;
}

bool Store::checkOwnerColumns(const Principal &who, const TableInfo &table, const QList<Value> &values, bool insert,
                              ApiError *error)
{
    if (who.isService())
        return true;
    QVariantMap written;
    for (const Value &v : values)
        written.insert(v.column->name, v.value);
    if (ownerMayWrite(table.name, insert, written))
        return true;
    *error = ApiError::rowSecurity(table.name, who.isAnon());
    return false;
}

std::optional<QList<Store::Value>> Store::bodyValues(const TableInfo &table, const QJsonObject &object,
                                                     const QStringList &columns, ApiError *error)
{
    QList<Value> values;
    const QStringList keys = columns.isEmpty() ? object.keys() : columns;
    for (const QString &key : keys) {
        const Column *column = table.column(key);
        if (!column) {
            *error = ApiError::unknownBodyColumn(table.name, key);
            return std::nullopt;
        }
        if (!object.contains(key))
            continue; // the column's default
        const auto v = storageFromJson(table, *column, object.value(key), error);
        if (!v)
            return std::nullopt;
        values << Value{column, *v};
    }
    return values;
}

std::optional<ActiveStatement> Store::run(const QString &sql, const QVariantList &binds, const TableInfo &table,
                                          ApiError *error)
{
    QSqlError sqlError;
    auto statement = m_statements.exec(sql, binds, &sqlError);
    if (!statement)
        *error = fromSqlError(sqlError, table);
    return statement;
}

// Runs a statement whose result columns are `rowid, *` of `table`.
std::optional<QList<Row>> Store::fetchRows(const QString &sql, const QVariantList &binds, const TableInfo &table,
                                           ApiError *error, QList<qint64> *rowids)
{
    QSqlError sqlError;
    auto rows = m_raw.rows(sql, binds, table, rowids, &sqlError);
    if (!rows)
        *error = fromSqlError(sqlError, table);
    return rows;
}

QString Store::ownerOf(const TableInfo &table, const Row &row)
{
    const Policy *policy = policyFor(table.name);
    if (!policy || policy->kind == Policy::Kind::Catalog)
        return {};
    if (policy->kind == Policy::Kind::Owner)
        return row.value(policy->column).toString();
    const TableInfo *parent = m_db.catalog().table(policy->parentTable);
    if (!parent)
        return {};
    ApiError ignored;
    const auto parents = fetchRows(QStringLiteral("SELECT rowid, * FROM %1 WHERE \"id\" = ?").arg(quoteIdentifier(parent->name)),
                                   {row.value(policy->column).toString()}, *parent, &ignored);
    return parents && !parents->isEmpty() ? ownerOf(*parent, parents->first()) : QString();
}

Change Store::makeChange(const TableInfo &table, Change::Type type, const Row &record, const Row &old)
{
    Change c;
    c.table = table.name;
    c.type = type;
    c.record = record;
    c.oldRecord = old;
    const Policy *policy = policyFor(table.name);
    c.everyone = policy && policy->kind == Policy::Kind::Catalog;
    if (!c.everyone)
        c.ownerId = ownerOf(table, type == Change::Type::Delete ? old : record);
    return c;
}

// Rows of one column list in multi-row statements. Each statement that
// writes inside an open savepoint (every REST write runs in one of the
// shared commit) truncates SQLite's in-memory statement journal when it ends,
// and that walks the journal from its start: one statement per row made a
// bulk insert cost rows x pages written so far, which grows with the table.
// A few hundred rows per statement leave that walk negligible.
std::optional<QList<Row>> Store::insertRows(const TableInfo &table, const QList<QList<Value>> &batch,
                                            Pending &pending, ApiError *error)
{
    QList<Row> result;
    if (batch.isEmpty())
        return result;
    const QList<Value> &first = batch.first();
    QStringList names;
    for (const Value &v : first)
        names << quoteIdentifier(v.column->name);
    const QString row = '(' + placeholders(names.size()) + ')';
    qsizetype done = 0;
    while (done < batch.size()) {
        // Full statements, then the rest in halving sizes, so that a few texts
        // per column list serve every length and stay prepared.
        const qsizetype left = batch.size() - done;
        const qsizetype most = names.isEmpty() ? 1 : std::max<qsizetype>(1, m_variableLimit / names.size());
        const qsizetype cap = std::min<qsizetype>(rowsPerInsert, most);
        const qsizetype n = left >= cap ? cap : qsizetype(std::bit_floor(quint64(left)));
        QVariantList binds;
        binds.reserve(n * names.size());
        for (qsizetype i = done; i < done + n; ++i) {
            for (const Value &v : batch[i])
                binds << v.value;
        }
        QStringList rows(n, row);
        const QString sql = names.isEmpty()
            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES RETURNING rowid, *").arg(quoteIdentifier(table.name))
            : QStringLiteral("INSERT INTO %1 (%2) VALUES %3 RETURNING rowid, *")
                  .arg(quoteIdentifier(table.name), names.join(", "), rows.join(", "));
        QList<qint64> rowids;
        const auto inserted = fetchRows(sql, binds, table, error, &rowids);
        if (!inserted)
            return std::nullopt;
        if (inserted->size() != n) {
            *error = ApiError::internal("database error");
            return std::nullopt;
        }
        // SQLite leaves the order of RETURNING rows open; new rowids rise in
        // the order the rows were written, which is the body's.
        QList<qsizetype> order(n);
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return rowids[a] < rowids[b]; });
        for (qsizetype i : order) {
            const Row &r = (*inserted)[i];
            pending.changes << makeChange(table, Change::Type::Insert, r, {});
            if (!maintainDerived(table, r, pending, error))
                return std::nullopt;
            result << r;
        }
        done += n;
    }
    return result;
}

std::optional<QList<Row>> Store::updateWhere(const TableInfo &table, const SqlFragment &where,
                                             QList<Value> values, Pending &pending, ApiError *error)
{
    QList<qint64> rowids;
    const auto old = fetchRows(QStringLiteral("SELECT rowid, * FROM %1 WHERE %2").arg(quoteIdentifier(table.name), where.sql),
                               where.binds, table, error, &rowids);
    if (!old || old->isEmpty() || values.isEmpty())
        return old;
    // Found in time: the rows are written whatever the statement limit.
    const Database::Unlimited writing(m_db);
    // The hosted schema's trigger keeps updated_at current on every update.
    if (const Column *updatedAt = table.column("updated_at")) {
        values.removeIf([](const Value &v) { return v.column->name == "updated_at"; });
        values << Value{updatedAt, isoTimestamp(m_db.clock().now())};
    }
    QStringList sets;
    QVariantList setBinds;
    for (const Value &v : values) {
        sets << quoteIdentifier(v.column->name) + " = ?";
        setBinds << v.value;
    }
    QHash<qint64, Row> updated;
    for (qsizetype start = 0; start < rowids.size(); start += idChunk) {
        const QList<qint64> slice = rowids.mid(start, idChunk);
        QVariantList binds = setBinds;
        for (qint64 id : slice)
            binds << id;
        QList<qint64> newIds;
        const auto rows = fetchRows(QStringLiteral("UPDATE %1 SET %2 WHERE rowid IN (%3) RETURNING rowid, *")
                                        .arg(quoteIdentifier(table.name), sets.join(", "), placeholders(slice.size())),
                                    binds, table, error, &newIds);
        if (!rows)
            return std::nullopt;
        for (qsizetype i = 0; i < rows->size(); ++i)
            updated.insert(newIds[i], (*rows)[i]);
    }
    QList<Row> result;
    for (qsizetype i = 0; i < old->size(); ++i) {
        const Row row = updated.value(rowids[i]);
        pending.changes << makeChange(table, Change::Type::Update, row, (*old)[i]);
        result << row;
    }
    return result;
}

bool Store::collectCascade(const TableInfo &table, const QList<Row> &rows, Pending &pending, ApiError *error)
{
    for (const ForeignKey &fk : m_db.catalog().referencing(table.name)) {
        const TableInfo *child = m_db.catalog().table(fk.table);
        if (!fk.cascadeDelete || !child || !policyFor(child->name))
            continue;
        for (qsizetype start = 0; start < rows.size(); start += idChunk) {
            QVariantList keys;
            for (const Row &r : rows.mid(start, idChunk))
                keys << r.value(fk.parentColumn).toVariant();
            const auto children = fetchRows(QStringLiteral("SELECT rowid, * FROM %1 WHERE %2 IN (%3)")
                                                .arg(quoteIdentifier(child->name), quoteIdentifier(fk.column),
                                                     placeholders(keys.size())),
                                            keys, *child, error);
            if (!children)
                return false;
            for (const Row &c : *children)
                pending.changes << makeChange(*child, Change::Type::Delete, {}, c);
            if (!collectCascade(*child, *children, pending, error))
                return false;
        }
    }
    return true;
}

std::optional<QList<Row>> Store::deleteWhere(const TableInfo &table, const SqlFragment &where, Pending &pending,
                                             ApiError *error)
{
    QList<qint64> rowids;
    const auto old = fetchRows(QStringLiteral("SELECT rowid, * FROM %1 WHERE %2").arg(quoteIdentifier(table.name), where.sql),
                               where.binds, table, error, &rowids);
    if (!old || old->isEmpty())
        return old;
    // Found in time: the rows are written whatever the statement limit.
    const Database::Unlimited writing(m_db);
    // Owners are worked out before anything is gone, children's through their parents.
    for (const Row &r : *old)
        pending.changes << makeChange(table, Change::Type::Delete, {}, r);
    if (!collectCascade(table, *old, pending, error))
        return std::nullopt;
    for (qsizetype start = 0; start < rowids.size(); start += idChunk) {
        const QList<qint64> slice = rowids.mid(start, idChunk);
        QVariantList binds;
        for (qint64 id : slice)
            binds << id;
        if (!run(QStringLiteral("DELETE FROM %1 WHERE rowid IN (%2)").arg(quoteIdentifier(table.name), placeholders(slice.size())),
                 binds, table, error))
            return std::nullopt;
    }
    return old;
}

// Columns the hosted schema keeps by trigger: a conversation's last message.
bool Store::maintainDerived(const TableInfo &table, const Row &inserted, Pending &pending, ApiError *error)
{
    if (table.name != "messages")
        return true;
    const TableInfo *conversations = m_db.catalog().table("conversations");
    const Column *lastMessage = conversations ? conversations->column("last_message") : nullptr;
    const Column *lastMessageAt = conversations ? conversations->column("last_message_at") : nullptr;
    if (!lastMessage || !lastMessageAt)
        return true;
    const SqlFragment where{"\"id\" = ?", {inserted.value("conversation_id").toString()}};
    return updateWhere(*conversations, where,
                       {Value{lastMessage, inserted.value("content").toVariant()},
                        Value{lastMessageAt, inserted.value("created_at").toString()}},
                       pending, error)
        .has_value();
}

bool Store::finish(Pending &pending, const Returning &returning, WriteResult &result, ApiError *error)
{
    if (returning.singleObject && result.rows.size() != 1) {
        *error = ApiError{406, "PGRST116", "Cannot coerce the result to a single JSON object",
                          QStringLiteral("The result contains %1 rows").arg(result.rows.size()), QJsonValue::Null};
        return false;
    }
    if (!pending.commit()) {
        *error = ApiError::internal("could not commit the transaction");
        return false;
    }
    for (Row &r : result.rows)
        r = project(r, returning.columns);
    if (!pending.shared) {
        announce(std::move(pending.changes));
        return true;
    }
    // Announced once on disk, before the write is answered.
    m_db.shared().whenCommitted([this, changes = std::move(pending.changes)](bool committed) mutable {
        if (committed)
            announce(std::move(changes));
    });
    return true;
}

void Store::announce(QList<Change> changes)
{
    const QString stamp = isoTimestamp(m_db.clock().now());
    if (m_kept) {
        for (Change &c : changes)
            c.commitTimestamp = stamp;
        if (m_kept->isEmpty())
            *m_kept = std::move(changes);
        else
            m_kept->append(std::move(changes));
        return;
    }
    for (Change &c : changes) {
        c.commitTimestamp = stamp;
        emit changed(c);
    }
}

std::optional<Store::ReadResult> Store::select(const Principal &who, const QString &tableName,
                                               const ReadQuery &query, bool count, ApiError *error, bool asJson)
{
    settleUnlessSharing();
    const TableInfo *table = servedTable(tableName, error);
    if (!table || !checkSelectItems(*table, query.columns, error))
        return std::nullopt;
    const auto vis = visibility(who, *table, false);
    const auto filter = compileFilter(query.filter, *table, error);
    const auto order = filter ? compileOrder(query.order, *table, error) : std::nullopt;
    if (!vis || !filter || !order)
        return std::nullopt;
    const SqlFragment where = both(*vis, *filter);
    ReadResult result;
    // A later page of a totally ordered read starts after the last row of the
    // page that ended nearest before it, rather than walking every row before.
    const std::optional<PageCursors::Stamp> stamp = writeStamp();
    const bool resumable = stamp && PageCursors::resumable(*table, query.order);
    const QString key = resumable ? readKey(*table, where, *order) : QString();
    std::optional<PageCursors::Resume> resume;
    if (resumable && query.offset > 0)
        resume = m_cursors->find(key, query.offset, *stamp);
    // A child table's row rule looks up each row's parent, which costs as
    // much as reading the row, and an offset pays it for every row it steps
    // over: the pages of a long list asked side by side each stepped over the
    // rows of the pages still being read before them, and a page cost twice
    // what it cost alone. Once the read's pages have found that the rule lets
    // through every row its filter does (as for the one user of a desktop's
    // own backend; see checkRuleRange), the filter's rows are the read's rows
    // until something is committed: its later pages ask for those.
    const Policy *policy = policyFor(table->name);
    const bool parentRule = !who.isService() && policy && policy->kind == Policy::Kind::Parent;
    const bool ruleLetsAll = resumable && parentRule && m_cursors->ruleLetsAll(key, *stamp);
    const SqlFragment *scope = ruleLetsAll ? &*filter : &where;
    qint64 lastRowid = -1;
    // Appends the rows of `condition` in the order: at most `limit` (-1: all)
    // after the first `skip`.
    const auto readPart = [&](const SqlFragment &condition, qint64 limit, qint64 skip) {
        const QString sql = QStringLiteral("SELECT rowid, * FROM %1 WHERE %2 ORDER BY %3 LIMIT ? OFFSET ?")
                                .arg(quoteIdentifier(table->name), condition.sql, *order);
        const QVariantList binds = condition.binds + QVariantList{limit, skip};
        if (asJson) {
            QSqlError sqlError;
            qsizetype count = 0;
            auto json = m_raw.run(sql, binds, *table, query.columns, &count, &sqlError, &lastRowid);
            if (!json) {
                *error = fromSqlError(sqlError, *table);
                return false;
            }
            if (result.rowCount == 0) {
                result.json = std::move(*json);
            } else if (count > 0) {
                result.json.chop(1);
                result.json += ',';
                result.json += QByteArrayView(*json).sliced(1);
            }
            result.rowCount += count;
        } else {
            QList<qint64> rowids;
            const auto rows = fetchRows(sql, binds, *table, error, &rowids);
            if (!rows)
                return false;
            for (const Row &r : *rows)
                result.rows << project(r, query.columns);
            result.rowCount = result.rows.size();
            if (!rowids.isEmpty())
                lastRowid = rowids.last();
        }
        return true;
    };
    const auto readPage = [&](const std::optional<PageCursors::Resume> &from) {
        result.rows.clear();
        result.json.clear();
        result.rowCount = 0;
        lastRowid = -1;
        const qint64 limit = query.limit ? *query.limit : -1;
        if (!from)
            return readPart(*scope, limit, query.offset);
        const PageCursors::Later later = PageCursors::after(*table, query.order, from->after);
        const qint64 skip = query.offset - from->offset;
        if (!readPart(both(*scope, later.values), limit, skip))
            return false;
        if (!later.nulls || (limit >= 0 && result.rowCount >= limit))
            return true;
        // The page goes on into the rows without a value in the first term,
        // after as many of them as the rows with one fell short of `skip`.
        qint64 skipped = skip;
        if (result.rowCount == 0 && skip > 0) {
            const SqlFragment values = both(*scope, later.values);
            auto q = run(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM %1 WHERE %2 LIMIT ?)")
                             .arg(quoteIdentifier(table->name), values.sql),
                         values.binds + QVariantList{skip}, *table, error);
            if (!q || !q->next())
                return false;
            skipped = q->value(0).toLongLong();
        }
        return readPart(both(*scope, *later.nulls), limit < 0 ? -1 : limit - result.rowCount, skip - skipped);
    };
    if (!readPage(resume))
        return std::nullopt;
    if (resumable) {
        // A commit that began before the read ended may have gone into what it
        // read (or into the last row's values): the remembered rows predate it.
        std::optional<QVariantList> last;
        if (result.rowCount > 0)
            last = orderValues(*table, query.order, lastRowid);
        if (writeStamp() != stamp) {
            // Read again from the start, under the rule: without a remembered
            // row and the rule, the read was one statement's own snapshot.
            const bool again = resume || scope != &where;
            scope = &where;
            if (again && !readPage(std::nullopt))
                return std::nullopt;
        } else if (last) {
            m_cursors->remember(key, query.offset + result.rowCount, std::move(*last), *stamp);
        }
    }
    if (count) {
        const auto counted = [&](const SqlFragment &condition) -> std::optional<qint64> {
            auto q = run(QStringLiteral("SELECT count(*) FROM %1 WHERE %2")
                             .arg(quoteIdentifier(table->name), condition.sql),
                         condition.binds, *table, error);
            if (!q || !q->next())
                return std::nullopt;
            return q->value(0).toLongLong();
        };
        auto total = counted(*scope);
        // Counted without the rule only while nothing is committed, or the
        // count could tell of rows the rule keeps from this reader.
        if (total && scope != &where && writeStamp() != stamp)
            total = counted(where);
        if (!total)
            return std::nullopt;
        result.total = *total;
    }
    if (parentRule && resumable && scope == &where && query.offset > 0 && writeStamp() == stamp)
        checkRuleRange(*table, *vis, *filter, key, *stamp);
    return result;
}

// A later page of a read checks ranges of the table's rows for a row that the
// filter lets through and the row rule does not, for a short time of its own
// (the page's slice still bounds it); all ranges clean at one stamp, and the
// rule lets every row through. Another user's row ends the check for that
// stamp, and a commit every check; a range that ran out of time is checked
// again by later pages.
void Store::checkRuleRange(const TableInfo &table, const SqlFragment &rule, const SqlFragment &filter,
                           const QString &key, PageCursors::Stamp stamp)
{
    // About 5 ms a range on a long list, its rows' parents looked up in order:
    // a few ranges a page, and the pages side by side share the table out.
    constexpr qint64 rangeRows = 5000;
    constexpr std::chrono::milliseconds budget(40);
    constexpr std::chrono::milliseconds moreRangesUntil(20);
    const auto started = std::chrono::steady_clock::now();
    const Database::StatementLimit limit(m_db, started + budget);
    const QString name = quoteIdentifier(table.name);
    QSqlError sqlError;
    auto bounds = m_statements.exec(
        QStringLiteral("SELECT (SELECT min(rowid) FROM %1), (SELECT max(rowid) FROM %1)").arg(name), {}, &sqlError);
    if (!bounds || !bounds->next() || bounds->value(0).isNull())
        return;
    const qint64 first = bounds->value(0).toLongLong();
    const qint64 last = bounds->value(1).toLongLong();
    bounds->finish();
    const QString sql = QStringLiteral("SELECT 1 FROM %1 WHERE rowid > ? AND rowid <= ? AND (%2) AND NOT (%3) LIMIT 1")
                            .arg(name, filter.sql, rule.sql);
    while (std::chrono::steady_clock::now() - started < moreRangesUntil) {
        const auto range = m_cursors->claimRuleRange(key, stamp, first, last, rangeRows);
        if (!range)
            return;
        auto found = m_statements.exec(sql, QVariantList{range->from, range->to} + filter.binds + rule.binds, &sqlError);
        PageCursors::RuleRangeEnd end = PageCursors::RuleRangeEnd::Unfinished;
        if (found && found->next())
            end = PageCursors::RuleRangeEnd::Found;
        else if (found && found->query().lastError().type() == QSqlError::NoError && !limit.reached()
                 && writeStamp() == stamp)
            end = PageCursors::RuleRangeEnd::Clean;
        if (found)
            found->finish();
        m_cursors->endRuleRange(key, stamp, *range, end);
        if (end != PageCursors::RuleRangeEnd::Clean)
            return;
    }
}

std::optional<PageCursors::Stamp> Store::writeStamp() const
{
    if (m_raw.inTransaction())
        return std::nullopt;
    return Database::commitGeneration();
}

QString Store::readKey(const TableInfo &table, const SqlFragment &where, const QString &order)
{
    QByteArray binds;
    QDataStream stream(&binds, QIODevice::WriteOnly);
    stream << where.binds;
    return table.name + QChar(0) + where.sql + QChar(0) + order + QChar(0) + QString::fromLatin1(binds.toBase64());
}

std::optional<QVariantList> Store::orderValues(const TableInfo &table, const QList<OrderTerm> &order, qint64 rowid)
{
    QStringList columns;
    for (const OrderTerm &term : order)
        columns << quoteIdentifier(term.column);
    QSqlError ignored;
    const auto q = m_statements.exec(
        QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(columns.join(", "), quoteIdentifier(table.name)),
        {rowid}, &ignored);
    if (!q || !q->next())
        return std::nullopt;
    QVariantList values;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        // Blobs would bind back as text, which compares otherwise.
        if (q->value(int(i)).typeId() == QMetaType::QByteArray)
            return std::nullopt;
        values << q->value(int(i));
    }
    return values;
}

std::optional<Store::WriteResult> Store::insert(const Principal &who, const QString &tableName,
                                                const QJsonArray &rows, const InsertOptions &options,
                                                const Returning &returning, ApiError *error)
{
    m_db.waitForOtherWriter();
    settleUnlessSharing();
    const TableInfo *table = servedTable(tableName, error);
    if (!table || !checkSelectItems(*table, returning.columns, error))
        return std::nullopt;
    // Begun before the writer's account is looked up, so that the look-up
    // and the insert share one read of the database instead of taking and
    // giving up its locks twice.
    Pending pending(*this);
    if (!pending.ready()) {
        *error = ApiError::internal("could not begin the transaction");
        return std::nullopt;
    }
    if (!checkWriter(who, *table, error))
        return std::nullopt;
    const QStringList conflictColumns = options.onConflict.isEmpty() ? table->primaryKey : options.onConflict;
    if (options.resolution != Resolution::None) {
        for (const QString &c : conflictColumns) {
            if (!table->column(c)) {
                *error = ApiError::unknownColumn(table->name, c);
                return std::nullopt;
            }
        }
        if (!table->isUniqueKey(conflictColumns)) {
            *error = ApiError::badRequest("42P10", "there is no unique or exclusion constraint matching the "
                                                   "ON CONFLICT columns");
            return std::nullopt;
        }
    }
    WriteResult result;
    pending.changes.reserve(rows.size());
    result.rows.reserve(rows.size());
    // Consecutive plain inserts of one column list, written together.
    QList<QList<Value>> batch;
    auto flush = [&]() {
        const auto inserted = insertRows(*table, batch, pending, error);
        if (!inserted)
            return false;
        result.rows += *inserted;
        result.inserted += int(inserted->size());
        batch.clear();
        return true;
    };
    auto sameColumns = [](const QList<Value> &a, const QList<Value> &b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](const Value &x, const Value &y) { return x.column == y.column; });
    };
    for (const QJsonValue &item : rows) {
        if (!item.isObject()) {
            *error = ApiError::badRequest("PGRST102", "All object keys must match");
            return std::nullopt;
        }
        const auto values = bodyValues(*table, item.toObject(), options.columns, error);
        if (!values || !checkNewRow(who, *table, *values, error))
            return std::nullopt;
        // An upsert may update the row it meets, so it must pass both rules.
        if (!checkOwnerColumns(who, *table, *values, true, error)
            || (options.resolution != Resolution::None && !checkOwnerColumns(who, *table, *values, false, error)))
            return std::nullopt;
        if (options.resolution != Resolution::None) {
            SqlFragment key{"1", {}};
            for (const QString &c : conflictColumns) {
                const auto v = std::find_if(values->begin(), values->end(),
                                            [&](const Value &x) { return x.column->name == c; });
                if (v == values->end() || v->value.isNull()) {
                    key.sql.clear();
                    break;
                }
                key.sql += QStringLiteral(" AND %1 = ?").arg(quoteIdentifier(c));
                key.binds << v->value;
            }
            QList<qint64> rowids;
            const auto existing = key.sql.isEmpty()
                ? std::optional<QList<Row>>(QList<Row>{})
                : fetchRows(QStringLiteral("SELECT rowid, * FROM %1 WHERE %2").arg(quoteIdentifier(table->name), key.sql),
                            key.binds, *table, error, &rowids);
            if (!existing)
                return std::nullopt;
            if (!existing->isEmpty()) {
                if (options.resolution == Resolution::IgnoreDuplicates)
                    continue;
                const auto vis = visibility(who, *table, true);
                const SqlFragment target = both(SqlFragment{"rowid = ?", {rowids.first()}}, *vis);
                const auto merged = updateWhere(*table, target, *values, pending, error);
                if (!merged)
                    return std::nullopt;
                if (merged->isEmpty()) {
                    *error = ApiError::rowSecurity(table->name, who.isAnon());
                    return std::nullopt;
                }
                result.rows << merged->first();
                continue;
            }
        }
        if (!batch.isEmpty() && !sameColumns(batch.first(), *values) && !flush())
            return std::nullopt;
        batch << *values;
        // An upsert looks for the rows before it, so each is written before the next is met.
        if ((options.resolution != Resolution::None || batch.size() >= rowsPerInsert) && !flush())
            return std::nullopt;
    }
    if (!flush())
        return std::nullopt;
    if (!finish(pending, returning, result, error))
        return std::nullopt;
    return result;
}

std::optional<Store::WriteResult> Store::update(const Principal &who, const QString &tableName,
                                                const Filter &filter, const QJsonObject &object,
                                                const Returning &returning, ApiError *error)
{
    m_db.waitForOtherWriter();
    settleUnlessSharing();
    const TableInfo *table = servedTable(tableName, error);
    if (!table || !checkSelectItems(*table, returning.columns, error) || !checkWriter(who, *table, error))
        return std::nullopt;
    const auto values = bodyValues(*table, object, {}, error);
    const auto vis = visibility(who, *table, true);
    const auto compiled = values ? compileFilter(filter, *table, error) : std::nullopt;
    if (!compiled || !vis)
        return std::nullopt;
    const SqlFragment where = both(*vis, *compiled);
    // A row may not be moved to another owner (WITH CHECK, before any other
    // constraint is looked at), when the update touches a row at all.
    const Policy *policy = policyFor(table->name);
    const bool movesOwner = policy && std::any_of(values->begin(), values->end(), [&](const Value &v) {
        return v.column->name == policy->column;
    });
    QVariantMap written;
    for (const Value &v : *values)
        written.insert(v.column->name, v.value);
    const bool limitedColumns = !who.isService() && !ownerMayWrite(table->name, false, written);
    if (movesOwner || limitedColumns) {
        auto matched = run(QStringLiteral("SELECT 1 FROM %1 WHERE %2 LIMIT 1").arg(quoteIdentifier(table->name), where.sql),
                           where.binds, *table, error);
        if (!matched)
            return std::nullopt;
        const bool any = matched->next();
        matched->finish();
        if (any && movesOwner && !checkNewRow(who, *table, *values, error))
            return std::nullopt;
        if (any && !checkOwnerColumns(who, *table, *values, false, error))
            return std::nullopt;
    }
    Pending pending(*this);
    if (!pending.ready()) {
        *error = ApiError::internal("could not begin the transaction");
        return std::nullopt;
    }
    const auto rows = updateWhere(*table, where, *values, pending, error);
    if (!rows)
        return std::nullopt;
    WriteResult result{*rows, 0};
    if (!finish(pending, returning, result, error))
        return std::nullopt;
    return result;
}

std::optional<Store::WriteResult> Store::remove(const Principal &who, const QString &tableName,
                                                const Filter &filter, const Returning &returning, ApiError *error)
{
    m_db.waitForOtherWriter();
    settleUnlessSharing();
    const TableInfo *table = servedTable(tableName, error);
    if (!table || !checkSelectItems(*table, returning.columns, error))
        return std::nullopt;
    const auto vis = visibility(who, *table, true);
    const auto compiled = compileFilter(filter, *table, error);
    if (!compiled || !vis)
        return std::nullopt;
    Pending pending(*this);
    if (!pending.ready()) {
        *error = ApiError::internal("could not begin the transaction");
        return std::nullopt;
    }
    const auto rows = deleteWhere(*table, both(*vis, *compiled), pending, error);
    if (!rows)
        return std::nullopt;
    WriteResult result{*rows, 0};
    if (!finish(pending, returning, result, error))
        return std::nullopt;
    return result;
}

bool Store::mayRead(const Principal &who, const Change &change)
{
    if (who.isService() || change.everyone)
        return true;
    return !who.isAnon() && !change.ownerId.isEmpty() && change.ownerId == who.userId;
}

bool Store::matchesInSql(const TableInfo &table, const Filter &filter, const Row &record, ApiError *error)
{
    settleUnlessSharing();
    const auto compiled = compileFilter(filter, table, error);
    if (!compiled)
        return false;
    QStringList columns;
    QVariantList binds;
    ApiError ignored;
    for (const Column &c : table.columns) {
        const auto v = storageFromJson(table, c, record.value(c.name), &ignored);
        columns << "? AS " + quoteIdentifier(c.name);
        binds << (v ? *v : QVariant());
    }
    auto q = run(QStringLiteral("SELECT 1 FROM (SELECT %1) WHERE %2").arg(columns.join(", "), compiled->sql),
                 binds + compiled->binds, table, error);
    const bool hit = q && q->next();
    if (q)
        q->finish();
    return hit;
}

} // namespace vormeld::localbackend
