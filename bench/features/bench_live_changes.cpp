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

#include <cstdio>

using namespace vormeld;
using vormeld::bench::median;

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
    bool repaintAll = false;
    const bench::ChangeArguments run = bench::changeArguments({1000, 10000, 100000}, 30, "--repaint", &repaintAll);
    std::printf("one change to the customer list, main-thread CPU per change (median of %d)\n", run.changes);
    std::printf("%8s %12s %12s %12s %12s\n", "rows", "insert ms", "update ms", "delete ms", "on top ms");
    for (const int count : run.counts) {
        QRandomGenerator random(count);
        const StreamOptions options{{}, {}, QStringLiteral("name"), true, {}};
        detail::LiveRows live(options);
        QList<Row> rows;
        for (int i = 0; i < count; ++i)
            rows.append(customer(i, random.generate()));
        live.reset(rows);
        rows.clear();

        auto deliver = std::make_shared<Stream<RowList>::DataFn>();
        ProviderContainer container(
            {overrideWith(customersProvider, [deliver](Ref &) { return bench::fedStream<RowList>(deliver); })});
        CustomersScreen screen(container);
        screen.resize(900, 800);
        screen.show();
        QApplication::processEvents();
        RowList shown = live.visible();
        (*deliver)(shown);
        screen.repaint();
        QApplication::processEvents();

        const auto measure = [&](const PostgresChange &change) {
            return bench::timedChange(
                live, shown, change,
                [&](const RowList &now) {
                    shown = now;
                    (*deliver)(now);
                },
                [&] {
                    if (repaintAll)
                        screen.repaint();
                });
        };
        QList<double> inserts, updates, deletes, tops;
        int nextId = count;
        for (int i = 0; i < run.changes; ++i) {
            inserts.append(measure(bench::insertOf(customer(nextId++, random.generate()))));
            updates.append(measure(bench::updateOf(customer(int(random.bounded(count)), random.generate()))));
            deletes.append(measure(bench::deleteOf(QString::number(nextId - 1 - int(random.bounded(2)) * (count / 2)))));
            Row top = customer(nextId++, 0);
            top.insert("name", QStringLiteral("Aaron Aalst %1").arg(i, 3, 10, QLatin1Char('0')));
            tops.append(measure(bench::insertOf(top)));
            measure(bench::deleteOf(top.value("id")));
        }
        std::printf("%8d %12.3f %12.3f %12.3f %12.3f\n", count, median(inserts), median(updates), median(deletes),
                    median(tops));
        std::fflush(stdout);
    }
    return 0;
}
