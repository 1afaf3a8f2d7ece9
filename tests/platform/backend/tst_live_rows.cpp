// A live row stream's rows kept in order by single changes: after every step
// the rows, their order and the emitted changes must agree with a plain sort of
// the same rows, the way the list looked when it was sorted anew on each change.

#include "platform/backend/live_rows.h"
#include "support/test_main.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

using namespace vormeld;
using vormeld::detail::LiveRows;

namespace {

// The same three names build the rows, the filter and the sort column, and kId is what pairs a
// change with the row it concerns.
const QString kId = QStringLiteral("id");
const QString kKey = QStringLiteral("k");
const QString kOwner = QStringLiteral("owner");

// A default QVariant as key gives a null sort column, which withoutNulls later drops. The note
// column is different: in Qt 6 a QVariant holding a null QString is not itself null, so note stays
// in the row.
Row row(const QString &id, const QVariant &key, const QString &owner = QStringLiteral("u1"))
{
    return {{kId, id}, {kKey, key}, {kOwner, owner}, {QStringLiteral("note"), QString()}};
}

// The three builders fill only what their event needs: the new record for an insert, the new
// record plus the old id for an update, and the old id alone for a delete. A removal therefore has
// to find its row by id, with no key or filter column to help.
PostgresChange insert(const Row &r) { return {QStringLiteral("INSERT"), {}, {}, {}, r, {}}; }
PostgresChange update(const Row &r) { return {QStringLiteral("UPDATE"), {}, {}, {}, r, {{kId, r.value(kId)}}}; }
PostgresChange remove(const QString &id) { return {QStringLiteral("DELETE"), {}, {}, {}, {}, {{kId, id}}}; }

// A row as the live rows keep it: a null column is left out.
Row withoutNulls(Row r)
{
    // Both forms of null used in these tests, QVariant() and QVariant::fromValue(nullptr), report
    // isNull and are dropped alike.
    r.removeIf([](const auto &entry) { return entry.value().isNull(); });
    return r;
}

QList<Row> withoutNulls(QList<Row> rows)
{
    for (Row &r : rows)
        r = withoutNulls(r);
    return rows;
}

// Works on its own copy of the row. A null value is still inserted under its column name, so the
// result is a record that names the column, not one that lacks it.
Row with(Row r, const QString &column, const QVariant &value)
{
    r.insert(column, value);
    return r;
}

// The first two fields, the filter column and value, stay empty, so every row matches.
StreamOptions ordered(bool ascending = true, std::optional<int> limit = {})
{
    return StreamOptions{{}, {}, kKey, ascending, limit};
}

// The server's rows, changed the plain way: upsert by id, in arrival order.
struct Server
{
    StreamOptions options;
    QList<Row> rows;

    // An update is handled by what it leaves behind: a row that no longer matches the filter is
    // erased, a known id is overwritten in place, and an unknown id is appended. Overwriting in
    // place matters for ties, because a row keeps its arrival position however often its key
    // changes, while one that left and came back counts as newly arrived.
    void apply(const PostgresChange &change)
    {
        const bool removal = change.eventType == QLatin1String("DELETE");
        // A delete carries its id only in oldRecord; reading newRecord there would look for an
        // empty id.
        const Row &record = removal ? change.oldRecord : change.newRecord;
        const auto it = std::find_if(rows.begin(), rows.end(),
                                     [&](const Row &r) { return r.value(kId) == record.value(kId); });
        const bool matches = options.eqColumn.isEmpty() || record.value(options.eqColumn) == options.eqValue;
        if (removal || !matches) {
            if (it != rows.end())
                rows.erase(it);
        } else if (it != rows.end()) {
            *it = record;
        } else {
            rows.append(record);
        }
    }
    // Sorts a copy so that rows stays in arrival order for the next call. compareValues is shared
    // with the code under test, so this model checks where rows are placed, while the comparison
    // itself is checked by timestampsCompareAsInstants.
    QList<Row> sorted() const
    {
        QList<Row> out = rows;
        if (!options.orderColumn.isEmpty()) {
            // The sign is applied to the comparison instead of reversing the sorted list. Equal
            // keys then compare as 0 in both directions, and the stable sort leaves them in
            // arrival order even when descending.
            const int direction = options.ascending ? 1 : -1;
            std::stable_sort(out.begin(), out.end(), [&](const Row &a, const Row &b) {
                return direction
                           * vormeld::detail::compareValues(a.value(options.orderColumn), b.value(options.orderColumn))
                       < 0;
            });
        }
        // The cut is made after sorting and only on the copy. Rows beyond the limit stay in rows,
        // so they can move up when a row ahead of them leaves.
        if (options.limit && out.size() > *options.limit)
            out.resize(*options.limit);
        return withoutNulls(out);
    }
};

// Each index refers to the list as the steps before it left it, so the steps must be applied in
// order. For a move, step.to is the row's index once the move is done, as in QList::move.
void applySteps(QList<Row> &rows, const QList<RowChange> &steps)
{
    for (const RowChange &step : steps) {
        switch (step.kind) {
        case RowChange::Kind::Insert: rows.insert(step.index, step.row); break;
        case RowChange::Kind::Update: rows[step.index] = step.row; break;
        case RowChange::Kind::Remove: rows.removeAt(step.index); break;
        case RowChange::Kind::Move: rows.move(step.index, step.to); break;
        }
    }
}

QStringList ids(const QList<Row> &rows)
{
    QStringList out;
    for (const Row &r : rows)
        out.append(r.value(kId).toString());
    return out;
}

} // namespace

// QFETCH and addColumn need these types as metatypes. The macro specialises a Qt template, so it
// has to stand at global scope, outside the unnamed namespace, and ahead of the first use.
Q_DECLARE_METATYPE(StreamOptions)
Q_DECLARE_METATYPE(QList<PostgresChange>)

class TestLiveRows : public QObject
{
    Q_OBJECT
private slots:
    // The order column holds the exact result expected of compareValues(a, b): -1, 0 or 1.
    void timestampsCompareAsInstants_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");
        QTest::newRow("same instant, two offsets") << "2026-01-05T10:00:00+01:00" << "2026-01-05T09:00:00Z" << 0;
        QTest::newRow("a short offset, as the change feed writes it")
            << "2026-01-05 09:00:00+00" << "2026-01-05T09:00:00.000+00:00" << 0;
        // 20:30 at five and a half hours behind UTC is 02:00:00.000Z on the 6th, one millisecond
        // after the other value.
        QTest::newRow("an offset behind UTC crosses midnight")
            << "2026-01-05T20:30:00-05:30" << "2026-01-06T01:59:59.999Z" << 1;
        QTest::newRow("microseconds round to the millisecond")
            << "2026-01-05T09:00:00.1235Z" << "2026-01-05T09:00:00.124Z" << 0;
        // .9996 s rounds to 1000 ms, which has to carry through seconds, minutes and hours into
        // the next date.
        QTest::newRow("rounding carries into the next day")
            << "2026-01-05T23:59:59.9996Z" << "2026-01-06T00:00:00Z" << 0;
        // Midnight on 1 March at +12:00 is noon UTC on the day before, which in 2024 is 29
        // February.
        QTest::newRow("a leap day") << "2024-02-29T12:00:00Z" << "2024-03-01T00:00:00+12:00" << 0;
        // 09:00 at +02:00 is 07:00Z and so comes before 08:00Z, although "09" sorts after "08" as
        // text.
        QTest::newRow("the text's own order is not the instants'")
            << "2026-01-05T09:00:00+02:00" << "2026-01-05T08:00:00Z" << -1;
        QTest::newRow("before the epoch") << "1969-12-31T23:59:59Z" << "1970-01-01T00:00:00Z" << -1;
        QTest::newRow("a date alone, at local midnight") << "2026-01-05" << "2026-01-04" << 1;
        QTest::newRow("a date alone is its local midnight") << "2026-01-05" << "2026-01-05T00:00:00" << 0;
        QTest::newRow("a date alone before the day's first local moment")
            << "2026-01-05" << "2026-01-05T00:00:00.001" << -1;
        QTest::newRow("a day that does not exist: as text") << "2026-02-30" << "2026-02-28" << 1;
        // Month 13 names no instant, so the texts decide: "13" against "02" differs at the first
        // digit and gives 1. Read as instants or wrapped into the next year, the pair would not
        // test the fallback.
        QTest::newRow("not a date: as text") << "2026-13-05T09:00:00Z" << "2026-02-05T09:00:00Z" << 1;
    }

    // The order column's timestamps, whatever offset or precision the server
    // or the change feed writes them in, order by the instant they name.
    void timestampsCompareAsInstants()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        QCOMPARE(vormeld::detail::compareValues(a, b), order);
        // Swapping the arguments must flip the sign exactly; a comparison without this symmetry
        // would break the sorting built on it.
        QCOMPARE(vormeld::detail::compareValues(b, a), -order);
        // A live list orders them alike.
        vormeld::detail::LiveRows live(StreamOptions{{}, {}, QStringLiteral("at"), true, std::nullopt});
        // The two rows arrive as a, b. Equal instants must leave them so, which is why only a
        // positive order expects b first.
        live.reset({Row{{kId, "a"}, {"at", a}}, Row{{kId, "b"}, {"at", b}}});
        QCOMPARE(ids(live.visible().toList()), order > 0 ? QStringList({"b", "a"}) : QStringList({"a", "b"}));
    }

    void followsAPlainSortAfterEveryStep_data()
    {
        QTest::addColumn<StreamOptions>("options");
        QTest::addColumn<QList<Row>>("snapshot");
        QTest::addColumn<QList<PostgresChange>>("changes");
        // How many steps must end in a request for fresh rows from the server. Only lists with a
        // limit can need one here.
        QTest::addColumn<int>("resyncs");

        QTest::newRow("inserts at both ends and between")
            << ordered() << QList<Row>{row("a", 5), row("b", 3)}
            << QList<PostgresChange>{insert(row("c", 1)), insert(row("d", 9)), insert(row("e", 4)), insert(row("f", 0.5))}
            << 0;
        // Ties go by arrival, not by when a key became equal. After d and e are inserted the order
        // is e, a, b, d, c; when c's key drops to 1 it lands ahead of d, because c arrived first,
        // giving e, a, b, c, d.
        QTest::newRow("equal keys keep their order")
            << ordered() << QList<Row>{row("a", 1), row("b", 1), row("c", 2)}
            << QList<PostgresChange>{insert(row("d", 1)), update(row("a", 1, QStringLiteral("u1"))), insert(row("e", 0)),
                                     update(row("c", 1)), update(row("b", 1))}
            << 0;
        // Besides the moves, this covers an update that changes nothing (b), an update for an
        // unknown id that acts as an insert (x), and a delete for an id that is not there (nope).
        QTest::newRow("a row moves when its key changes")
            << ordered(false) << QList<Row>{row("a", 4), row("b", 3), row("c", 2), row("d", 1)}
            << QList<PostgresChange>{update(row("a", 0)), update(row("d", 10)), update(row("b", 3)), update(row("c", 3)),
                                     update(row("x", 2)), remove(QStringLiteral("b")), remove(QStringLiteral("nope"))}
            << 0;
        // Row b leaves when its owner changes and returns when the owner is u1 again, while z is
        // inserted with another owner and must never show up.
        QTest::newRow("a row leaves the filter")
            << StreamOptions{kOwner, QStringLiteral("u1"), kKey, true, {}}
            << QList<Row>{row("a", 1), row("b", 2), row("c", 3)}
            << QList<PostgresChange>{update(row("b", 2, QStringLiteral("u2"))), insert(row("z", 0, QStringLiteral("u2"))),
                                     update(row("b", 2)), remove(QStringLiteral("c"))}
            << 0;
        QTest::newRow("a row whose filter column turns null leaves")
            << StreamOptions{kOwner, QStringLiteral("u1"), kKey, true, {}}
            << QList<Row>{row("a", 1), row("b", 2)}
            << QList<PostgresChange>{update(with(row("a", 1), kOwner, QVariant())),
                                     insert(with(row("c", 0), kOwner, QVariant::fromValue(nullptr))), update(row("a", 1))}
            << 0;
        QTest::newRow("null columns come and go")
            << ordered() << QList<Row>{with(row("a", 1), QStringLiteral("phone"), QVariant::fromValue(nullptr)), row("b", 2)}
            << QList<PostgresChange>{update(with(row("b", 2), QStringLiteral("phone"), QVariant::fromValue(nullptr))),
                                     update(with(row("a", 1), QStringLiteral("phone"), QStringLiteral("+32"))),
                                     update(with(row("a", 1), QStringLiteral("phone"), QVariant::fromValue(nullptr)))}
            << 0;
        QTest::newRow("nulls last ascending")
            << ordered() << QList<Row>{row("a", QVariant()), row("b", 2)}
            << QList<PostgresChange>{insert(row("c", QVariant())), insert(row("d", 1)), update(row("b", QVariant())),
                                     update(row("a", 0))}
            << 0;
        QTest::newRow("nulls first descending")
            << ordered(false) << QList<Row>{row("a", 2), row("b", QVariant())}
            << QList<PostgresChange>{insert(row("c", QVariant())), insert(row("d", 3)), update(row("a", QVariant()))}
            << 0;
        // In UTC the snapshot keys are 08:00 for a and 09:00 for b. Then c comes in at 08:30 and d
        // at 09:00:00.500, and a moves to 10:00, so the descending order ends as a, d, b, c.
        QTest::newRow("timestamps compared as instants")
            << ordered(false)
            << QList<Row>{row("a", QStringLiteral("2026-01-05T10:00:00+02:00")), row("b", QStringLiteral("2026-01-05T09:00:00.000Z"))}
            << QList<PostgresChange>{insert(row("c", QStringLiteral("2026-01-05 08:30:00+00"))),
                                     insert(row("d", QStringLiteral("2026-01-05T09:00:00.500Z"))),
                                     update(row("a", QStringLiteral("2026-01-05T12:00:00+02:00")))}
            << 0;
        QTest::newRow("texts by code point")
            << ordered() << QList<Row>{row("a", QStringLiteral("alice")), row("b", QStringLiteral("Zed"))}
            << QList<PostgresChange>{insert(row("c", QStringLiteral("Émile"))), insert(row("d", QStringLiteral("bob"))),
                                     update(row("b", QStringLiteral("zed")))}
            << 0;
        // The snapshot arrives as b, B, a, which is not the order compareValues gives. The rows
        // must already agree with the plain sort after reset, before any change is applied, or the
        // later insert would be placed in an unsorted list.
        QTest::newRow("server order differs from ours")
            << ordered() << QList<Row>{row("a", QStringLiteral("b")), row("b", QStringLiteral("B")), row("c", QStringLiteral("a"))}
            << QList<PostgresChange>{insert(row("d", QStringLiteral("A")))} << 0;
        QTest::newRow("a column of numbers gets a text")
            << ordered() << QList<Row>{row("a", 2), row("b", 1)}
            << QList<PostgresChange>{insert(row("c", QStringLiteral("b"))), insert(row("d", 3))} << 0;
        // An update leaves a in its place despite the new key, while b, deleted and inserted
        // again, goes to the end: a, c, b.
        QTest::newRow("no order: arrival order")
            << StreamOptions{} << QList<Row>{row("a", 2), row("b", 1)}
            << QList<PostgresChange>{insert(row("c", 0)), update(row("a", 9)), remove(QStringLiteral("b")), insert(row("b", 1))}
            << 0;
        // The snapshot fills the limit, so the server may hold more rows than are known here.
        // After the first four changes the list is c, d, a. Removing d leaves a gap that unknown
        // rows might fill, which is the first resync; f then enters at the top, and a dropping to
        // -1 opens another gap, the second.
        QTest::newRow("limited: inserts push out, leaving asks the server")
            << ordered(false, 3) << QList<Row>{row("a", 9), row("b", 8), row("c", 7)}
            << QList<PostgresChange>{insert(row("d", 10)), insert(row("e", 1)), update(row("c", 11)), update(row("e", 0)),
                                     update(row("b", 0)), remove(QStringLiteral("d")), insert(row("f", 20)),
                                     update(row("a", -1))}
            << 2;
        {
            // Enough rows that the kept rows span many chunks, which split and
            // empty as rows come and go; keys repeat.
            QRandomGenerator random(29);
            // The fixed seed gives the same rows and changes on every run, so a failure repeats.
            // With 1500 rows on 400 possible keys, ties are common.
            QList<Row> snapshot;
            for (int i = 0; i < 1500; ++i)
                snapshot.append(row(QString::number(i), int(random.bounded(400))));
            QList<PostgresChange> changes;
            int next = 1500;
            for (int i = 0; i < 600; ++i) {
                // The id may belong to a row already deleted. An update then brings it back as a
                // new arrival, and a delete does nothing.
                const QString id = QString::number(random.bounded(next));
                switch (random.bounded(3)) {
                case 0: changes.append(insert(row(QString::number(next++), int(random.bounded(400))))); break;
                case 1: changes.append(update(row(id, int(random.bounded(400))))); break;
                default: changes.append(remove(id)); break;
                }
            }
            QTest::newRow("many rows across chunks") << ordered() << snapshot << changes << 0;
        }
        // Two rows under a limit of four show that the server has no others, so nothing ever needs
        // asking. Inserting f pushes d out of view, and removing c must bring d back from the rows
        // kept here; that only works without a resync if rows beyond the limit are remembered.
        QTest::newRow("limited and complete: everything is here")
            << ordered(true, 4) << QList<Row>{row("a", 1), row("b", 2)}
            << QList<PostgresChange>{update(row("a", 3)), insert(row("c", 0)), remove(QStringLiteral("b")),
                                     insert(row("d", 5)), insert(row("e", 4)), insert(row("f", -1)),
                                     remove(QStringLiteral("c")), update(row("f", 9))}
            << 0;
    }

    void followsAPlainSortAfterEveryStep()
    {
        QFETCH(StreamOptions, options);
        QFETCH(QList<Row>, snapshot);
        QFETCH(QList<PostgresChange>, changes);
        QFETCH(int, resyncs);

        Server server{options, snapshot};
        LiveRows rows(options);
        rows.reset(snapshot);
        QCOMPARE(rows.visible().toList(), server.sorted());
        // The mirror stands for a view: between resyncs it changes only through the emitted steps,
        // so a missing or wrong step shows up as a difference from the visible rows.
        QList<Row> mirror = rows.visible().toList();
        int resynced = 0;
        for (qsizetype step = 0; step < changes.size(); ++step) {
            server.apply(changes.at(step));
            const LiveRows::Outcome outcome = rows.apply(changes.at(step));
            const QList<RowChange> emitted = rows.takeChanges();
            // Plays the part of a fresh fetch: the rows restart from the server's current sorted
            // and limited list, and the mirror is taken over whole, since the emitted steps do not
            // lead to it.
            if (outcome == LiveRows::Outcome::Resync) {
                ++resynced;
                rows.reset(server.sorted());
                mirror = rows.visible().toList();
            } else {
                // An outcome of Changed must come with steps, and any other outcome that is not a
                // resync must come with none.
                QCOMPARE(outcome == LiveRows::Outcome::Changed, !emitted.isEmpty());
                applySteps(mirror, emitted);
            }
            const QByteArray where = "after step " + QByteArray::number(step);
            const QList<Row> visible = rows.visible().toList();
            // Sorted once a step: the reference sort compares every value as
            // text, number and instant, and dominates the run under the sanitizers.
            const QList<Row> expected = server.sorted();
            // The ids are compared first so that a wrong order fails with both orders printed; the
            // full comparison below then catches wrong contents.
            if (ids(visible) != ids(expected))
                QFAIL((where + ": " + ids(visible).join(',').toUtf8() + " vs " + ids(expected).join(',').toUtf8()).constData());
            QVERIFY2(visible == expected, where);
            QVERIFY2(mirror == visible, where + ": the emitted changes do not lead to the rows");
        }
        // Needless resyncs would still end with the right rows, so only this count reveals them.
        QCOMPARE(resynced, resyncs);
    }

    // The steps between two snapshots, for lists that only see whole snapshots.
    void snapshotsDiffIntoSteps_data()
    {
        QTest::addColumn<QList<Row>>("before");
        QTest::addColumn<QList<Row>>("after");
        // A count of 0 or more must match exactly, and -2 accepts any number as long as the steps
        // lead to the right rows.
        QTest::addColumn<int>("steps"); // -1: too many, shown whole

        QList<Row> many;
        for (int i = 0; i < 1000; ++i)
            many.append(row(QString::number(i), i));
        QList<Row> reversed(many.rbegin(), many.rend());
        // Inside this function the lambda hides the row helper of the same name. It edits a copy,
        // so many stays intact as the other side of each pair.
        const auto with = [&](auto edit) {
            QList<Row> out = many;
            edit(out);
            return out;
        };
        QTest::newRow("nothing") << many << many << 0;
        // A realtime record names every column; the kept rows leave null ones out.
        QTest::newRow("a null column against one left out")
            << with([](QList<Row> &r) { r[3][QStringLiteral("phone")] = QVariant::fromValue(nullptr); }) << many << 0;
        QTest::newRow("a null column left out, another changed")
            << many << with([](QList<Row> &r) {
                   r[8][QStringLiteral("phone")] = QVariant::fromValue(nullptr);
                   r[9][QStringLiteral("phone")] = QStringLiteral("+32");
               })
            << 1;
        // Detaching gives the row storage of its own, so the comparison cannot rely on shared data
        // and must find the contents equal.
        QTest::newRow("equal but not shared") << many << with([](QList<Row> &r) { r[5] = Row(r[5]); r[5].detach(); }) << 0;
        QTest::newRow("one insert") << many << with([](QList<Row> &r) { r.insert(500, row("new", 499.5)); }) << 1;
        QTest::newRow("one removal at the end") << many << with([](QList<Row> &r) { r.removeLast(); }) << 1;
        QTest::newRow("one update") << many << with([](QList<Row> &r) { r[7][kOwner] = QStringLiteral("u9"); }) << 1;
        QTest::newRow("moved to the end and changed")
            << many << with([](QList<Row> &r) { Row x = r.takeFirst(); x[kKey] = 5000; r.append(x); }) << 2;
        QTest::newRow("moved to the front") << many << with([](QList<Row> &r) { r.move(900, 0); }) << 1;
        QTest::newRow("two swapped") << many << with([](QList<Row> &r) { r.swapItemsAt(10, 20); }) << 2;
        QTest::newRow("a few mixed")
            << many << with([](QList<Row> &r) {
                   r.removeAt(3);
                   r.insert(1, row("x", 0.5));
                   r.move(6, 2);
                   r[4][kOwner] = QStringLiteral("u7");
               })
            << -2; // any count, checked by applying them
        // With the order reversed, no two rows keep their relative order, so nearly all of the
        // 1000 rows would have to move.
        QTest::newRow("everything reversed") << many << reversed << -1;
        QTest::newRow("from empty") << QList<Row>{} << QList<Row>{row("a", 1), row("b", 2)} << 2;
    }

    void snapshotsDiffIntoSteps()
    {
        QFETCH(QList<Row>, before);
        QFETCH(QList<Row>, after);
        QFETCH(int, steps);
        const auto diff = vormeld::detail::diffRows(before, after);
        if (steps == -1) {
            QVERIFY(!diff);
            return;
        }
        QVERIFY(diff);
        if (steps >= 0)
            QCOMPARE(diff->size(), steps);
        QList<Row> applied = before;
        applySteps(applied, *diff);
        QCOMPARE(ids(applied), ids(after));
        // Nulls are dropped on both sides because a null column against a missing one yields no
        // step, so the applied list may still differ from after in that respect.
        QCOMPARE(withoutNulls(applied), withoutNulls(after));
    }

    // A list emitted by a live row stream brings its steps along; any other pair
    // of lists (an equal copy, a list that missed an emission, a record pushed
    // out by later ones) is compared instead, so a view never applies the steps
    // of another list.
    void recordedStepsGoWithTheirLists()
    {
        QList<Row> before;
        for (int i = 0; i < 100; ++i)
            before.append(row(QString::number(i), i));
        QList<Row> after = before;
        after.insert(50, row("new", 49.5));
        // Steps no comparison would give, so that their source shows.
        const QList<RowChange> recorded = {{RowChange::Kind::Insert, 50, 0, after.at(50)},
                                           {RowChange::Kind::Update, 50, 0, after.at(50)}};
        vormeld::detail::recordRowSteps(before, after, recorded);

        const auto found = rowSteps(before, after);
        QVERIFY(found);
        QCOMPARE(found->size(), 2);
        // A plain copy shares its data with the original and so still finds the recorded steps.
        // The copies further down are built from iterators and have storage of their own; they
        // fall back to comparison, which gives the single insert.
        const QList<Row> shared = after;
        QCOMPARE(rowSteps(before, shared)->size(), 2);

        QList<Row> equalCopy(after.cbegin(), after.cend());
        QCOMPARE(rowSteps(before, equalCopy)->size(), 1);
        QList<Row> otherBefore(before.cbegin(), before.cend());
        QCOMPARE(rowSteps(otherBefore, after)->size(), 1);

        // Twenty newer records are enough to push out the first one, so the same pair that gave
        // two recorded steps now gives the one found by comparing.
        for (int i = 0; i < 20; ++i) {
            QList<Row> a{row("a", i)}, b{row("b", i)};
            vormeld::detail::recordRowSteps(a, b, {});
        }
        QCOMPARE(rowSteps(before, after)->size(), 1);
    }

    // A snapshot is a list of its own: edits to a copy leave it as it was, at
    // chunk ends and across chunk splits alike.
    void rowListsChangeLikePlainLists_data()
    {
        QTest::addColumn<int>("size");
        for (const int size : {0, 1, 255, 256, 257, 511, 512, 1300})
            QTest::newRow(qPrintable(QString::number(size))) << size;
    }

    void rowListsChangeLikePlainLists()
    {
        QFETCH(int, size);
        QList<Row> plain;
        for (int i = 0; i < size; ++i)
            plain.append(row(QString::number(i), i));
        RowList list(plain);
        QCOMPARE(list.toList(), plain);
        QRandomGenerator random(quint32(size) + 3);
        int next = size;
        for (int step = 0; step < 500; ++step) {
            // Taken before the edit and checked after it: if the two lists share storage, an edit
            // that failed to separate them would show up in kept.
            const RowList kept = list;
            const QList<Row> keptPlain = plain;
            const qsizetype at = plain.isEmpty() ? 0 : qsizetype(random.bounded(int(plain.size())));
            // An empty list can only be inserted into. Otherwise inserts and removals are equally
            // likely at two in five each, with replacements taking the fifth, so the size wanders
            // instead of steadily growing.
            switch (plain.isEmpty() ? 0 : random.bounded(5)) {
            case 0:
            // The random index is always below the size, so only the forced case at step % 7 == 1
            // reliably reaches the position past the last row.
            case 1: {
                // Inserts at both ends now and then, else anywhere.
                const qsizetype where = step % 7 == 0 ? 0 : (step % 7 == 1 ? plain.size() : at);
                const Row r = row(QString::number(next++), step);
                plain.insert(where, r);
                list.insert(where, r);
                break;
            }
            case 2:
                // Inserted keys are never negative and each step gives a different negative one,
                // so a replacement always changes the row. The check that list differs from kept
                // depends on this.
                plain[at] = row(plain.at(at).value(kId).toString(), -step - 1);
                list.replace(at, plain.at(at));
                break;
            default:
                plain.removeAt(at);
                list.removeAt(at);
                break;
            }
            QCOMPARE(list.size(), plain.size());
            QVERIFY(!(list == kept));
            QVERIFY2(kept.toList() == keptPlain, "a copy changed with the list");
            // Comparing whole lists on each of the 500 steps would be slow, so that is done now
            // and then, and whenever the list is nearly empty. A size below 3 makes cut 0, which
            // covers the empty prefix.
            if (step % 50 == 0 || list.size() < 3) {
                QCOMPARE(list.toList(), plain);
                const qsizetype cut = plain.size() / 3;
                QCOMPARE(list.first(cut).toList(), plain.first(cut));
                QCOMPARE(list.first(cut).size(), cut);
                QVERIFY(list == RowList(plain));
            }
            if (!plain.isEmpty())
                QCOMPARE(list.at(at % plain.size()), plain.at(at % plain.size()));
        }
        QCOMPARE(list.toList(), plain);
        QCOMPARE(QList<Row>(list.begin(), list.end()), plain);
    }

    // A live row stream's snapshot knows the steps from the one emitted before
    // it, and only from that one; any other pair is compared.
    void snapshotsCarryTheirSteps()
    {
        LiveRows rows(ordered());
        QList<Row> initial;
        for (int i = 0; i < 100; ++i)
            initial.append(row(QString::number(i), i));
        rows.reset(initial);
        const RowList first = rows.visible();
        rows.apply(insert(row("new", 49.5)));
        // Steps no comparison would give, so that their source shows.
        QList<RowChange> recorded = rows.takeChanges();
        // The extra update rewrites the new row with its own contents. It changes nothing when
        // applied, but makes two steps where a comparison finds one.
        recorded.append({RowChange::Kind::Update, 50, 0, row("new", 49.5)});
        RowList second = rows.visible();
        second.setSteps(first, recorded);

        QCOMPARE(rowSteps(first, second)->size(), 2);
        const RowList copy = second;
        QCOMPARE(rowSteps(first, copy)->size(), 2);
        QCOMPARE(rowSteps(second, copy)->size(), 0);
        QCOMPARE(rowSteps(RowList(first.toList()), second)->size(), 1); // an equal list, not the snapshot
        QCOMPARE(rowSteps(first, RowList(second.toList()))->size(), 1);

        rows.apply(remove(QStringLiteral("0")));
        RowList third = rows.visible();
        // The steps of the insert were already taken for second, so what is taken here is the
        // removal alone, and it leads from second to third.
        third.setSteps(second, rows.takeChanges());
        QVERIFY(!third.stepsFrom(first));
        // Going from first to third skips a snapshot. The steps must then come from comparing the
        // two lists, because applying only the recorded removal would lose the inserted row.
        const auto skipped = rowSteps(first, third);
        QVERIFY(skipped);
        QList<Row> applied = first.toList();
        applySteps(applied, *skipped);
        QCOMPARE(applied, third.toList());
        QVERIFY(!(third == second));
        // Equality looks at the rows alone: a list rebuilt from the same rows, without any
        // recorded steps, still counts as equal.
        QVERIFY(third == RowList(third.toList()));
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the moc output is included below, where the class
// is already defined.
VORMELD_TEST_GUILESS_MAIN(TestLiveRows)
#include "tst_live_rows.moc"
