// The database under the local backend: every acknowledged write is synced to
// the disk once (write-ahead log, synchronous FULL), and the live lists' reads
// come off an index in their order instead of sorting a long list, and a later
// page seeks into that index at the row it starts after.
#include "localbackend/database.h"
#include "localbackend/page_cursors.h"
#include "localbackend/query.h"

#include "platform/async/clock.h"
#include "support/test_main.h"

#include <QSqlError>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

using namespace vormeld;
using namespace vormeld::localbackend;

class TstDatabase : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    Database m_db;

    QString pragma(const QString &name)
    {
        QSqlQuery q(m_db.db());
        return q.exec("PRAGMA " + name) && q.next() ? q.value(0).toString() : QString();
    }

private slots:
    void initTestCase()
    {
        QString problem;
        QVERIFY2(m_db.open(m_dir.filePath("backend.sqlite3"), &Clock::system(), &problem), qPrintable(problem));
    }
    void cleanupTestCase() { m_db.close(); }

    void commitsAreSyncedThroughTheWriteAheadLog()
    {
        QCOMPARE(pragma("journal_mode"), QStringLiteral("wal"));
        QCOMPARE(pragma("synchronous"), QStringLiteral("2")); // FULL
        QCOMPARE(pragma("temp_store"), QStringLiteral("2")); // in memory, no journal files in /var/tmp
        // Checkpoints run now and then, not on every commit.
        QVERIFY(pragma("wal_autocheckpoint").toInt() >= 1000);
    }

    // The reads as a live list makes them: the owner's rows (the row rule and
    // the list's own filter), in the list's order as the client asks for it.
    void liveListsReadOffAnIndex_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("column");
        QTest::addColumn<bool>("descending");
        const QString owner = QStringLiteral("(\"user_id\" = ?) AND (\"user_id\" = ?)");
        QTest::newRow("customers by name") << "customers" << owner << "name" << false;
        QTest::newRow("conversations, latest message first") << "conversations" << "(\"user_id\" = ?) AND (1)"
                                                             << "last_message_at" << true;
        QTest::newRow("invoices, newest first") << "invoices" << owner << "created_at" << true;
        QTest::newRow("appointments by start") << "appointments" << owner << "start_time" << false;
        QTest::newRow("invoices by issue date") << "invoices" << owner << "issue_date" << false;
        QTest::newRow("posts, newest first") << "social_posts" << "(\"user_id\" = ?) AND (1)" << "created_at" << true;
        QTest::newRow("a conversation's messages")
            << "messages"
            << "(\"conversation_id\" IN (SELECT \"id\" FROM \"conversations\" WHERE \"user_id\" = ?)) AND "
               "(\"conversation_id\" = ?)"
            << "created_at" << false;
    }
    void liveListsReadOffAnIndex()
    {
        QFETCH(QString, table);
        QFETCH(QString, where);
        QFETCH(QString, column);
        QFETCH(bool, descending);
        const TableInfo *info = m_db.catalog().table(table);
        QVERIFY(info);
        ApiError error;
        // The client puts nulls where PostgreSQL does: last going up, first going down.
        const auto order = compileOrder({OrderTerm{column, descending, descending}}, *info, &error);
        QVERIFY(order);
        QSqlQuery q(m_db.db());
        QVERIFY2(q.exec(QStringLiteral("EXPLAIN QUERY PLAN SELECT rowid, * FROM \"%1\" WHERE %2 ORDER BY %3 LIMIT -1 "
                                       "OFFSET 0")
                            .arg(table, QString(where).replace('?', "'owner'"), *order)),
                 qPrintable(q.lastError().text()));
        QStringList plan;
        while (q.next())
            plan << q.value(3).toString();
        QVERIFY2(!plan.join('\n').contains("TEMP B-TREE"), qPrintable(plan.join('\n')));
        QVERIFY2(plan.join('\n').contains("USING INDEX " + table), qPrintable(plan.join('\n')));
    }

    // A later page as the store asks for it: the rows after the last row of the
    // page before. The condition must let SQLite seek into the order's index at
    // that row, or each page walks every row before it.
    void laterPagesSeekTheirIndex_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QList<OrderTerm>>("order");
        QTest::addColumn<QVariantList>("after");
        const QString owner = QStringLiteral("(\"user_id\" = 'owner')");
        const QString id = QStringLiteral("1b0c9f3e-5a7d-4e2f-9c1a-2d3e4f5a6b7c");
        const QString at = QStringLiteral("2025-06-15T10:00:00.000Z");
        QTest::newRow("items by id, through the parent")
            << "invoice_items"
            << "(EXISTS (SELECT 1 FROM \"invoices\" WHERE \"invoices\".\"id\" = \"invoice_items\".\"invoice_id\" "
               "AND (\"user_id\" = 'owner')))"
            << QList<OrderTerm>{{"id", false, false}} << QVariantList{id};
        QTest::newRow("invoices by issue date, nulls last, then by id")
            << "invoices" << owner << QList<OrderTerm>{{"issue_date", false, false}, {"id", false, false}}
            << QVariantList{QStringLiteral("2025-06-15"), id};
        QTest::newRow("invoices newest first, then by id")
            << "invoices" << owner << QList<OrderTerm>{{"created_at", true, true}, {"id", false, false}}
            << QVariantList{at, id};
        QTest::newRow("conversations, latest message first") << "conversations" << owner
                                                             << QList<OrderTerm>{{"last_message_at", true, true}, {"id", false, false}}
                                                             << QVariantList{at, id};
        QTest::newRow("conversations without a message, last")
            << "conversations" << owner << QList<OrderTerm>{{"last_message_at", false, false}, {"id", false, false}}
            << QVariantList{QVariant(), id};
    }
    void laterPagesSeekTheirIndex()
    {
        QFETCH(QString, table);
        QFETCH(QString, where);
        QFETCH(QList<OrderTerm>, order);
        QFETCH(QVariantList, after);
        const TableInfo *info = m_db.catalog().table(table);
        QVERIFY(info);
        ApiError error;
        const auto sqlOrder = compileOrder(order, *info, &error);
        QVERIFY(sqlOrder);
        const PageCursors::Later later = PageCursors::after(*info, order, after);
        // The rows without a value in the first term, when they come after, are read apart; both must seek.
        for (const std::optional<SqlFragment> &part : {std::optional(later.values), later.nulls}) {
            if (!part)
                continue;
            QSqlQuery q(m_db.db());
            QVERIFY(q.prepare(QStringLiteral("EXPLAIN QUERY PLAN SELECT rowid, * FROM \"%1\" WHERE (%2) AND (%3) ORDER "
                                             "BY %4 LIMIT 1000 OFFSET 0")
                                  .arg(table, where, part->sql, *sqlOrder)));
            for (const QVariant &value : part->binds)
                q.addBindValue(value);
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
            QStringList plan;
            while (q.next())
                plan << q.value(3).toString();
            const QString outer = plan.value(0);
            const QRegularExpression seek(QStringLiteral("^SEARCH %1 USING (COVERING )?INDEX \\S+ \\(.*\\b%2[<>=]")
                                              .arg(table, order.first().column));
            QVERIFY2(seek.match(outer).hasMatch(), qPrintable(part->sql + '\n' + plan.join('\n')));
        }
    }

    // The row rule's check in ranges, handed out to pages side by side: it
    // holds once every range has ended clean, none still open or handed back
    // unfinished; a range with a row the rule keeps back ends it for the
    // stamp, and a later stamp begins it anew. `ends` is the order in which
    // the ranges claimed end ('c' clean, 'f' found, 'u' unfinished and then
    // claimed and ended clean again), `holds` whether the rule is found to
    // let every row through after each end.
    void ruleCheckHoldsOnceEveryRangeEndedClean_data()
    {
        QTest::addColumn<QByteArray>("ends");
        QTest::addColumn<QByteArray>("holds");
        QTest::newRow("in order") << QByteArray("ccc") << QByteArray("nny");
        QTest::newRow("one open while the others end") << QByteArray("cc") << QByteArray("nn");
        QTest::newRow("a row kept back") << QByteArray("cfc") << QByteArray("nnn");
        QTest::newRow("unfinished, then again") << QByteArray("cuc") << QByteArray("nny");
    }
    void ruleCheckHoldsOnceEveryRangeEndedClean()
    {
        QFETCH(QByteArray, ends);
        QFETCH(QByteArray, holds);
        PageCursors cursors;
        const QString key = QStringLiteral("items");
        // Rowids 1 to 30 in three ranges, all claimed before any ends.
        QList<PageCursors::RuleRange> open;
        for (int i = 0; i < 3; ++i) {
            const auto range = cursors.claimRuleRange(key, 7, 1, 30, 10);
            QVERIFY(range);
            open << *range;
        }
        QVERIFY(!cursors.claimRuleRange(key, 7, 1, 30, 10));
        for (qsizetype i = 0; i < ends.size(); ++i) {
            const PageCursors::RuleRange range = open.takeFirst();
            if (ends[i] == 'u') {
                cursors.endRuleRange(key, 7, range, PageCursors::RuleRangeEnd::Unfinished);
                QVERIFY(!cursors.ruleLetsAll(key, 7));
                // Handed out again in halves, which together are the range.
                const auto first = cursors.claimRuleRange(key, 7, 1, 30, 10);
                const auto second = cursors.claimRuleRange(key, 7, 1, 30, 10);
                QVERIFY(first && second);
                QCOMPARE(std::min(first->from, second->from), range.from);
                QCOMPARE(std::max(first->to, second->to), range.to);
                QCOMPARE(std::max(first->from, second->from), std::min(first->to, second->to));
                cursors.endRuleRange(key, 7, *first, PageCursors::RuleRangeEnd::Clean);
                QVERIFY(!cursors.ruleLetsAll(key, 7));
                cursors.endRuleRange(key, 7, *second, PageCursors::RuleRangeEnd::Clean);
            } else {
                cursors.endRuleRange(key, 7, range,
                                     ends[i] == 'f' ? PageCursors::RuleRangeEnd::Found
                                                    : PageCursors::RuleRangeEnd::Clean);
            }
            QCOMPARE(cursors.ruleLetsAll(key, 7), holds[i] == 'y');
        }
        // A commit: what held is forgotten and the check begins again.
        QVERIFY(!cursors.ruleLetsAll(key, 8));
        QVERIFY(cursors.claimRuleRange(key, 8, 1, 30, 10));
        QVERIFY(!cursors.ruleLetsAll(key, 7));
    }

    // An item's row rule looks its invoice up by key for the owner: the
    // look-up ends in an index, with no read of the invoice's row.
    void aParentRowRuleEndsInAnIndex()
    {
        QSqlQuery q(m_db.db());
        QVERIFY2(q.exec("EXPLAIN QUERY PLAN SELECT rowid, * FROM \"invoice_items\" WHERE (EXISTS (SELECT 1 FROM "
                        "\"invoices\" WHERE \"invoices\".\"id\" = \"invoice_items\".\"invoice_id\" AND "
                        "(\"user_id\" = 'owner'))) ORDER BY \"id\" LIMIT 1000 OFFSET 0"),
                 qPrintable(q.lastError().text()));
        QStringList plan;
        while (q.next())
            plan << q.value(3).toString();
        QVERIFY2(plan.join('\n').contains(QRegularExpression("SEARCH invoices USING COVERING INDEX \\S+ \\(id=\\? AND "
                                                              "user_id=\\?\\)")),
                 qPrintable(plan.join('\n')));
    }

    // The kinds kept as text are declared so that SQLite compares them as
    // text; a folder from before keeps its rows and gets the declarations,
    // except a table holding some other value in one of those columns.
    void keysAreComparedAsText()
    {
        QString problem;
        const QString path = m_dir.filePath("older.sqlite3");
        const QString id = QStringLiteral("1b0c9f3e-5a7d-4e2f-9c1a-2d3e4f5a6b7c");
        const QString at = QStringLiteral("2025-06-15T10:00:00.000Z");
        {
            Database older;
            QVERIFY2(older.open(path, &Clock::system(), &problem), qPrintable(problem));
        }
        // Back to what version 7 declared, with rows in it.
        {
            QSqlDatabase raw = QSqlDatabase::addDatabase("QSQLITE", "tst_database_older");
            raw.setDatabaseName(path);
            QVERIFY(raw.open());
            QSqlQuery q(raw);
            QVERIFY(q.exec("PRAGMA writable_schema = ON"));
            QVERIFY(q.exec("UPDATE sqlite_schema SET sql = replace(replace(replace(sql, ' uuid text', ' uuid'), "
                           "' timestamptz text', ' timestamptz'), ' date text', ' date') WHERE type = 'table'"));
            QVERIFY(q.exec("PRAGMA schema_version") && q.next());
            QVERIFY(q.exec(QStringLiteral("PRAGMA schema_version = %1").arg(q.value(0).toInt() + 1)));
            QVERIFY(q.exec("PRAGMA writable_schema = OFF"));
            QVERIFY(q.exec("PRAGMA user_version = 7"));
            QVERIFY(q.exec("DROP INDEX invoices_user_id_issue_date"));
            QVERIFY(q.exec("DROP INDEX invoices_id_user_id"));
            QVERIFY(q.prepare("INSERT INTO customers (id, user_id, created_at, updated_at) VALUES (?, 'owner', ?, ?)"));
            q.addBindValue(id);
            q.addBindValue(at);
            q.addBindValue(at);
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
            // A number where a uuid belongs (never written by the REST layer).
            QVERIFY2(q.exec("INSERT INTO social_posts (id, user_id, platform, content, created_at, updated_at) "
                            "VALUES ('2b0c9f3e-5a7d-4e2f-9c1a-2d3e4f5a6b7c', 5, 'facebook', 'x', "
                            "'2025-06-15T10:00:00.000Z', '2025-06-15T10:00:00.000Z')"),
                     qPrintable(q.lastError().text()));
            q.finish();
            raw.close();
        }
        QSqlDatabase::removeDatabase("tst_database_older");

        Database migrated;
        QVERIFY2(migrated.open(path, &Clock::system(), &problem), qPrintable(problem));
        const auto declared = [&](const QString &table, const QString &column) {
            QSqlQuery q(migrated.db());
            q.exec(QStringLiteral("SELECT type FROM pragma_table_info('%1') WHERE name = '%2'").arg(table, column));
            return q.next() ? q.value(0).toString().toLower() : QString();
        };
        QCOMPARE(declared("customers", "id"), QStringLiteral("uuid text"));
        QCOMPARE(declared("customers", "created_at"), QStringLiteral("timestamptz text"));
        QCOMPARE(declared("invoices", "due_date"), QStringLiteral("date text"));
        QCOMPARE(declared("customers", "name"), QStringLiteral("text"));
        QCOMPARE(declared("social_posts", "user_id"), QStringLiteral("uuid"));
        QCOMPARE(m_db.catalog().table("customers")->column("id")->type, ColumnType::Uuid);
        QCOMPARE(migrated.catalog().table("customers")->column("id")->type, ColumnType::Uuid);
        QCOMPARE(migrated.catalog().table("customers")->column("created_at")->type, ColumnType::Timestamp);
        QCOMPARE(migrated.catalog().table("social_posts")->column("user_id")->type, ColumnType::Uuid);
        QSqlQuery q(migrated.db());
        QVERIFY(q.prepare("SELECT count(*) FROM customers WHERE id = ? AND created_at <= ?"));
        q.addBindValue(id);
        q.addBindValue(at);
        QVERIFY(q.exec() && q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        QVERIFY(q.exec("PRAGMA integrity_check") && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("ok"));
        // A new folder has them too.
        QCOMPARE(pragma("user_version").toInt(), Database::latestVersion());
        QSqlQuery fresh(m_db.db());
        fresh.exec("SELECT type FROM pragma_table_info('invoice_items') WHERE name = 'invoice_id'");
        QVERIFY(fresh.next());
        QCOMPARE(fresh.value(0).toString(), QStringLiteral("uuid text"));
    }

    // A shared commit: a failed write undoes only itself, nothing is on disk
    // (seen by another connection) before the commit, and what waited on it
    // runs after it, told whether it held.
    void sharedCommitHoldsWritesUntilSettled()
    {
        QSqlQuery(m_db.db()).exec("CREATE TABLE shared_rows (name TEXT UNIQUE)");
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "tst_database_other");
        other.setDatabaseName(m_dir.filePath("backend.sqlite3"));
        QVERIFY(other.open());
        auto names = [](QSqlDatabase db) {
            QStringList out;
            QSqlQuery q(db);
            q.exec("SELECT name FROM shared_rows ORDER BY name");
            while (q.next())
                out << q.value(0).toString();
            return out;
        };
        SharedCommit &shared = m_db.shared();
        auto write = [&](const QString &name) {
            if (!shared.beginWrite())
                return false;
            QSqlQuery q(m_db.connection());
            q.prepare("INSERT INTO shared_rows VALUES (?)");
            q.addBindValue(name);
            const bool ok = q.exec();
            return shared.endWrite(ok) && ok;
        };
        QList<bool> told;
        QVERIFY(write("a"));
        shared.whenCommitted([&](bool committed) { told << committed; });
        QVERIFY(!write("a")); // the unique name: undone alone
        QVERIFY(write("b"));
        shared.whenCommitted([&](bool committed) { told << committed; });
        QVERIFY(shared.isOpen());
        QCOMPARE(names(other), QStringList());
        QVERIFY(told.isEmpty());
        // Taking the connection settles it first.
        QCOMPARE(names(m_db.db()), (QStringList{"a", "b"}));
        QVERIFY(!shared.isOpen());
        QCOMPARE(told, (QList<bool>{true, true}));
        QCOMPARE(names(other), (QStringList{"a", "b"}));

        // Left alone, the event loop commits it.
        QVERIFY(write("c"));
        QVERIFY(QTest::qWaitFor([&] { return !shared.isOpen(); }, 5000));
        QCOMPARE(names(other), (QStringList{"a", "b", "c"}));
        // Nothing open: it runs at once.
        shared.whenCommitted([&](bool committed) { told << committed; });
        QCOMPARE(told.size(), 3);
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase("tst_database_other");
    }
    // A commit the database refuses (here a deferred foreign key) undoes
    // every write it held, tells those waiting, and leaves the connection
    // free for the next one.
    void refusedSharedCommitUndoesItsWrites()
    {
        QSqlQuery q(m_db.db());
        QVERIFY(q.exec("CREATE TABLE parents (id INTEGER PRIMARY KEY)"));
        QVERIFY(q.exec("CREATE TABLE children (parent INTEGER REFERENCES parents (id) DEFERRABLE INITIALLY DEFERRED)"));
        SharedCommit &shared = m_db.shared();
        auto write = [&](const QString &sql) {
            if (!shared.beginWrite())
                return false;
            const bool ok = QSqlQuery(m_db.connection()).exec(sql);
            return shared.endWrite(ok) && ok;
        };
        QList<bool> told;
        QVERIFY(write("INSERT INTO parents VALUES (1)"));
        QVERIFY(write("INSERT INTO children VALUES (2)"));
        shared.whenCommitted([&](bool committed) { told << committed; });
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("a shared commit failed"));
        QVERIFY(!shared.settle());
        QCOMPARE(told, QList<bool>{false});
        auto count = [&](const char *table) {
            QSqlQuery c(m_db.db());
            return c.exec(QStringLiteral("SELECT count(*) FROM %1").arg(table)) && c.next() ? c.value(0).toInt() : -1;
        };
        QCOMPARE(count("parents"), 0);
        QCOMPARE(count("children"), 0);
        QVERIFY(write("INSERT INTO parents VALUES (2)"));
        QVERIFY(write("INSERT INTO children VALUES (2)"));
        shared.whenCommitted([&](bool committed) { told << committed; });
        QVERIFY(shared.settle());
        QCOMPARE(told, (QList<bool>{false, true}));
        QCOMPARE(count("children"), 1);
    }

    // Every stamp the backend writes: UTC, milliseconds, a Z.
    void timestampsAreIsoUtc_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("text");
        QTest::newRow("milliseconds") << QDateTime(QDate(2026, 3, 7), QTime(9, 5, 2, 45), Qt::UTC)
                                      << "2026-03-07T09:05:02.045Z";
        QTest::newRow("leap day, midnight") << QDateTime(QDate(2028, 2, 29), QTime(0, 0), Qt::UTC)
                                            << "2028-02-29T00:00:00.000Z";
        QTest::newRow("an offset, into the year before")
            << QDateTime(QDate(2027, 1, 1), QTime(1, 30, 0, 999), QTimeZone(2 * 3600))
            << "2026-12-31T23:30:00.999Z";
        QTest::newRow("a year of three digits") << QDateTime(QDate(999, 12, 31), QTime(23, 59, 59, 1), Qt::UTC)
                                                << "0999-12-31T23:59:59.001Z";
    }
    void timestampsAreIsoUtc()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, text);
        QCOMPARE(isoTimestamp(time), text);
    }

    // The log's writes are gathered before they reach the file: what a commit
    // wrote reads back whole, from this connection and from a plain one, for
    // commits of one row and one far larger than the gathering, and with a
    // page cache so small that a transaction spills pages into the log and
    // reads them back before it commits.
    void gatheredLogWritesReadBackWhole()
    {
        QSqlQuery q(m_db.db());
        QVERIFY(q.exec("CREATE TABLE gathered (n INTEGER, text TEXT)"));
        auto insert = [&](int from, int to) {
            QSqlQuery ins(m_db.db());
            ins.prepare("INSERT INTO gathered VALUES (?, ?)");
            for (int n = from; n < to; ++n) {
                ins.addBindValue(n);
                ins.addBindValue(QString(200 + n % 700, QChar('a' + n % 26)));
                if (!ins.exec())
                    return false;
            }
            return true;
        };
        QVERIFY(insert(0, 20)); // one commit each
        QVERIFY(m_db.db().transaction());
        QVERIFY(insert(20, 1500)); // about a megabyte in one commit
        QVERIFY(m_db.db().commit());
        QVERIFY(q.exec("PRAGMA cache_size = 8"));
        QVERIFY(m_db.db().transaction());
        QVERIFY(insert(1500, 4000));
        QVERIFY(q.exec("SELECT count(*), sum(length(text)) FROM gathered") && q.next());
        QCOMPARE(q.value(0).toInt(), 4000);
        QVERIFY(m_db.db().commit());
        QVERIFY(q.exec("PRAGMA cache_size = -32768"));

        qint64 length = 0;
        for (int n = 0; n < 4000; ++n)
            length += 200 + n % 700;
        QSqlDatabase plain = QSqlDatabase::addDatabase("QSQLITE", "tst_database_plain");
        plain.setDatabaseName(m_dir.filePath("backend.sqlite3"));
        QVERIFY(plain.open());
        for (QSqlDatabase db : {m_db.db(), plain}) {
            QSqlQuery check(db);
            QVERIFY(check.exec("PRAGMA integrity_check") && check.next());
            QCOMPARE(check.value(0).toString(), QStringLiteral("ok"));
            QVERIFY(check.exec("SELECT count(*), sum(length(text)), sum(substr(text, 1, 1) = char(97 + n % 26)) "
                               "FROM gathered")
                    && check.next());
            QCOMPARE(check.value(0).toInt(), 4000);
            QCOMPARE(check.value(1).toLongLong(), length);
            QCOMPARE(check.value(2).toInt(), 4000);
        }
        plain.close();
        plain = QSqlDatabase();
        QSqlDatabase::removeDatabase("tst_database_plain");
    }
};

VORMELD_TEST_GUILESS_MAIN(TstDatabase)
#include "tst_database.moc"
