#pragma once

#include "localbackend/api_error.h"
#include "localbackend/query.h"
#include "localbackend/page_cursors.h"
#include "localbackend/raw_select.h"
#include "localbackend/row.h"
#include "localbackend/row_security.h"
#include "localbackend/statement_cache.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSqlQuery;

namespace vormeld::localbackend {

class Database;
class LongReads;
class LongWrites;

// One committed row change, as realtime delivers it. `ownerId` is the user who
// may see the row (empty for nobody but the service), or `everyone` is set for
// catalog tables. Records are whole rows, as with REPLICA IDENTITY FULL.
struct Change
{
    enum class Type { Insert, Update, Delete };
    QString table;
    Type type = Type::Insert;
    Row record;
    Row oldRecord;
    QString ownerId;
    bool everyone = false;
    QString commitTimestamp;
};

QString changeTypeName(Change::Type type);

// The public tables with row security: every read and write of REST,
// realtime, functions and test hooks comes through here. Each call is one
// transaction; its changes are announced after the commit.
class Store : public QObject
{
    Q_OBJECT

public:
    struct ReadResult
    {
        QList<Row> rows;
        std::optional<qint64> total;
        // With `asJson`: the rows as the reply's JSON array instead of `rows`.
        QByteArray json;
        qsizetype rowCount = 0;
    };
    struct WriteResult
    {
        QList<Row> rows;
        int inserted = 0;
    };
    enum class Resolution { None, MergeDuplicates, IgnoreDuplicates };
    struct InsertOptions
    {
        Resolution resolution = Resolution::None;
        QStringList onConflict; // empty: the primary key
        QStringList columns;    // empty: the keys of the rows
    };
    struct Returning
    {
        QList<SelectItem> columns; // empty: every column
        bool singleObject = false; // exactly one row, or the write is undone
    };

    explicit Store(Database &db, QObject *parent = nullptr);
    // A store of a worker connection, sharing the remembered page ends of the
    // event loop's store.
    Store(Database &db, std::shared_ptr<PageCursors> pages);
    ~Store() override;

    // While one stands, writes join the connection's shared commit (see
    // SharedCommit): their changes are announced, and the caller answers
    // through whenCommitted, once that commit is on disk. Elsewhere each
    // write commits on its own before it returns. With `gather` false (no
    // other write is on its way to join) the commit is not left to the event
    // loop's next turn: it runs when the scope ends.
    class SharingCommits
    {
    public:
        explicit SharingCommits(Store &store, bool gather = true)
            : m_store(store), m_was(store.m_sharing), m_wasGathering(store.m_gathering)
        {
            store.m_sharing = true;
            store.m_gathering = gather;
        }
        ~SharingCommits()
        {
            const bool settle = !m_store.m_gathering;
            m_store.m_sharing = m_was;
            m_store.m_gathering = m_wasGathering;
            if (settle)
                m_store.settleShared();
        }
        SharingCommits(const SharingCommits &) = delete;
        SharingCommits &operator=(const SharingCommits &) = delete;

    private:
        Store &m_store;
        bool m_was;
        bool m_wasGathering;
    };
    // Runs `done(committed)` once every write made so far is on disk.
    void whenCommitted(std::function<void(bool committed)> done);

    // The served table, or PGRST205.
    const TableInfo *servedTable(const QString &name, ApiError *error) const;

    std::optional<ReadResult> select(const Principal &who, const QString &table, const ReadQuery &query,
                                     bool count, ApiError *error, bool asJson = false);
    std::optional<WriteResult> insert(const Principal &who, const QString &table, const QJsonArray &rows,
                                      const InsertOptions &options, const Returning &returning, ApiError *error);
    // Runs `work` with the store of a second connection, on the worker of
    // LongWrites, for writes long enough to hold the event loop; then, on
    // this thread, announces the changes it committed and runs `done`.
    // While it runs, longWriteRunning() is true and every other write of
    // this store waits for it. Without a second connection `work` runs here.
    void writeOnWorker(std::function<void(Store &worker)> work, std::function<void()> done);
    bool longWriteRunning() const;
    // Runs `work` with the store of a second connection on a thread of its
    // own (LongReads), for a read too long for the event loop; then `done`
    // on this thread. Without a second connection `work` runs here.
    void readOnWorker(std::function<void(Store &worker)> work, std::function<void()> done);
    // Runs `work` with the store of one of a few reader connections, the
    // least busy, each on a thread of its own: the REST reads run there side
    // by side (the write-ahead log lets readers run beside each other and
    // beside the writer) and none holds the event loop. Then `done` on this
    // thread. Without a second connection `work` runs here.
    void readBeside(std::function<void(Store &worker)> work, std::function<void()> done);
    // Reads and writes moved off the event loop so far.
    int longRequestCount() const { return m_longRequests; }
    Database &database() const { return m_db; }
    std::optional<WriteResult> update(const Principal &who, const QString &table, const Filter &filter,
                                      const QJsonObject &values, const Returning &returning, ApiError *error);
    std::optional<WriteResult> remove(const Principal &who, const QString &table, const Filter &filter,
                                      const Returning &returning, ApiError *error);

    // Whether a session may see a change (realtime delivery).
    static bool mayRead(const Principal &who, const Change &change);
    // Whether `record` of `table` passes `filter`, with the REST server's
    // semantics, put to SQLite: the reference the C++ checks (matchInMemory,
    // RealtimeFilter) agree with.
    bool matchesInSql(const TableInfo &table, const Filter &filter, const Row &record, ApiError *error);

    // The user's `app_metadata.role`, empty when none.
    QString appRole(const QString &userId);
    bool userExists(const QString &userId);

signals:
    void changed(const vormeld::localbackend::Change &change);

private:
    friend class LongWrites;
    friend class LongReads;
    struct Pending;
    struct Value
    {
        const Column *column;
        QVariant value;
    };

    bool checkWriter(const Principal &who, const TableInfo &table, ApiError *error);
    std::optional<SqlFragment> visibility(const Principal &who, const TableInfo &table, bool forWrite);
    bool checkOwnerColumns(const Principal &who, const TableInfo &table, const QList<Value> &values, bool insert,
                           ApiError *error);
    bool checkNewRow(const Principal &who, const TableInfo &table, const QList<Value> &values, ApiError *error);
    std::optional<QList<Value>> bodyValues(const TableInfo &table, const QJsonObject &object,
                                           const QStringList &columns, ApiError *error);
    std::optional<QList<Row>> insertRows(const TableInfo &table, const QList<QList<Value>> &batch,
                                         Pending &pending, ApiError *error);
    std::optional<QList<Row>> updateWhere(const TableInfo &table, const SqlFragment &where,
                                          QList<Value> values, Pending &pending, ApiError *error);
    std::optional<QList<Row>> deleteWhere(const TableInfo &table, const SqlFragment &where, Pending &pending,
                                          ApiError *error);
    bool collectCascade(const TableInfo &table, const QList<Row> &rows, Pending &pending, ApiError *error);
    bool maintainDerived(const TableInfo &table, const Row &inserted, Pending &pending, ApiError *error);
    Change makeChange(const TableInfo &table, Change::Type type, const Row &record, const Row &old);
    QString ownerOf(const TableInfo &table, const Row &row);
    std::optional<ActiveStatement> run(const QString &sql, const QVariantList &binds, const TableInfo &table,
                                 ApiError *error);
    std::optional<QList<Row>> fetchRows(const QString &sql, const QVariantList &binds, const TableInfo &table,
                                        ApiError *error, QList<qint64> *rowids = nullptr);
    bool finish(Pending &pending, const Returning &returning, WriteResult &result, ApiError *error);
    void announce(QList<Change> changes);
    void announceInSlices(std::shared_ptr<QList<Change>> changes, qsizetype from, std::function<void()> done);
    // Outside a sharing scope, the shared commit is settled before the
    // connection is read or written.
    void settleUnlessSharing();
    void settleShared();
    // The stamp of what a read sees now, or std::nullopt when a commit is
    // under way or this connection's own transaction holds writes no other
    // connection sees.
    std::optional<PageCursors::Stamp> writeStamp() const;
    void checkRuleRange(const TableInfo &table, const SqlFragment &rule, const SqlFragment &filter, const QString &key,
                        PageCursors::Stamp stamp);
    static QString readKey(const TableInfo &table, const SqlFragment &where, const QString &order);
    // The values of `order`'s columns in the row `rowid`.
    std::optional<QVariantList> orderValues(const TableInfo &table, const QList<OrderTerm> &order, qint64 rowid);

    Database &m_db;
    std::unique_ptr<LongWrites> m_long;
    std::unique_ptr<LongReads> m_reads;
    // The readers beside the event loop and the reads each has been given
    // and not yet finished.
    std::vector<std::unique_ptr<LongReads>> m_readers;
    std::vector<int> m_readerLoad;
    StatementCache m_statements;
    RawSelect m_raw;
    std::shared_ptr<PageCursors> m_cursors;
    int m_longRequests = 0;
    bool m_sharing = false;
    bool m_gathering = true;
    // Where committed changes go instead of being announced (the worker's store).
    QList<Change> *m_kept = nullptr;
    // From the start of a long write until its last change is announced.
    bool m_announcing = false;
    // SQLite's limit of bound parameters in one statement on this connection.
    qsizetype m_variableLimit = 999;
};

} // namespace vormeld::localbackend
