// One realtime change to the customer list at 1,000, 10,000 and 100,000 rows:
// the main thread's CPU time from the change's arrival to the list repainted
// (the live rows, the stream's emission, the model, the layout and the paint of
// what the change touched), for an insert, an update that renames a customer (so
// the tile moves) and a delete of random customers (mostly out of sight, as in a
// long list), and for an insert at the top of the list, which moves every tile in
// sight. Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
// Prints the times; asserts nothing. Arguments: the row counts to measure (for
// profiling one size), "-n N" for N changes of each kind, and "--repaint" to
// repaint the whole window after every change as well.
#include "data/core_providers.h"
#include "features/customers/customer_providers.h"
#include "features/customers/customers_screen.h"
#include "change_timing.h"
#include "platform/backend/live_rows.h"

#include <QApplication>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace vormeld;
using vormeld::bench::median;
using vormeld::bench::threadCpuNs;

namespace {


QString nameOf(quint32 n)
{
    static const char *first[] = {"Ann", "Bo", "Carla", "Dirk", "Emma", "Femke", "Gert", "Hanne", "Ilse", "Jan"};
    static const char *last[] = {"Peeters", "Janssens", "Maes", "Jacobs", "Mertens", "Willems", "Claes", "Goossens"};
    return QStringLiteral("%1 %2 %3").arg(QLatin1String(first[n % 10]), QLatin1String(last[(n / 10) % 8])).arg(n % 100000, 5, 10, QLatin1Char('0'));
}

Row customer(int id, quint32 n)
{
    Row row{{"id", QString::number(id)}, {"name", nameOf(n)}, {"is_company", id % 7 == 0}};
    if (id % 3 != 0)
        row.insert("email", QStringLiteral("customer%1@example.com").arg(id));
    if (id % 2 == 0)
        row.insert("phone", QStringLiteral("+32 9 %1").arg(id));
    return row;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int kChanges = 30;
    QList<int> counts;
    bool repaintAll = false;
    const QStringList args = QApplication::arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--repaint"))
            repaintAll = true;
        else if (args.at(i) == QLatin1String("-n") && i + 1 < args.size())
            kChanges = std::max(1, args.at(++i).toInt());
        else if (args.at(i).toInt() > 0)
            counts.append(args.at(i).toInt());
    }
    if (counts.isEmpty())
        counts = {1000, 10000, 100000};
    std::printf("one change to the customer list, main-thread CPU per change (median of %d)\n", kChanges);
    std::printf("%8s %12s %12s %12s %12s\n", "rows", "insert ms", "update ms", "delete ms", "on top ms");
    for (const int count : std::as_const(counts)) {
        QRandomGenerator random(count);
        const StreamOptions options{{}, {}, QStringLiteral("name"), true, {}};
        detail::LiveRows live(options);
        QList<Row> rows;
        for (int i = 0; i < count; ++i)
            rows.append(customer(i, random.generate()));
        live.reset(rows);
        rows.clear();

        auto deliver = std::make_shared<Stream<RowList>::DataFn>();
        ProviderContainer container({overrideWith(customersProvider, [deliver](Ref &) {
            return Stream<RowList>([deliver](Stream<RowList>::DataFn onData, Stream<RowList>::ErrorFn) {
                *deliver = std::move(onData);
                return Subscription();
            });
        })});
        CustomersScreen screen(container);
        screen.resize(900, 800);
        screen.show();
        QApplication::processEvents();
        RowList shown = live.visible();
        (*deliver)(shown);
        screen.repaint();
        QApplication::processEvents();

        const auto measure = [&](const PostgresChange &change) {
            const qint64 start = threadCpuNs();
            // As the live row stream does: the steps go beside the new list.
            const bool changed = live.apply(change) != detail::LiveRows::Outcome::Unchanged;
            QList<RowChange> steps = live.takeChanges();
            if (changed) {
                RowList now = live.visible();
                now.setSteps(shown, std::move(steps));
                shown = now;
                (*deliver)(now);
            }
            QApplication::processEvents(); // the view's delayed layout, and the paint
            if (repaintAll)
                screen.repaint();
            return (threadCpuNs() - start) / 1e6;
        };
        QList<double> inserts, updates, deletes, tops;
        int nextId = count;
        for (int i = 0; i < kChanges; ++i) {
            PostgresChange insert;
            insert.eventType = QStringLiteral("INSERT");
            insert.newRecord = customer(nextId++, random.generate());
            inserts.append(measure(insert));

            PostgresChange update;
            update.eventType = QStringLiteral("UPDATE");
            update.newRecord = customer(int(random.bounded(count)), random.generate());
            update.oldRecord = {{"id", update.newRecord.value("id")}};
            updates.append(measure(update));

            PostgresChange remove;
            remove.eventType = QStringLiteral("DELETE");
            remove.oldRecord = {{"id", QString::number(nextId - 1 - int(random.bounded(2)) * (count / 2))}};
            deletes.append(measure(remove));

            PostgresChange top;
            top.eventType = QStringLiteral("INSERT");
            top.newRecord = customer(nextId++, 0);
            top.newRecord.insert("name", QStringLiteral("Aaron Aalst %1").arg(i, 3, 10, QLatin1Char('0')));
            tops.append(measure(top));
            PostgresChange untop;
            untop.eventType = QStringLiteral("DELETE");
            untop.oldRecord = {{"id", top.newRecord.value("id")}};
            measure(untop);
        }
        std::printf("%8d %12.3f %12.3f %12.3f %12.3f\n", count, median(inserts), median(updates), median(deletes),
                    median(tops));
        std::fflush(stdout);
    }
    return 0;
}
