// One realtime change to the customer list at 1,000, 10,000 and 100,000 rows:
// the main thread's CPU time from the change's arrival to the list repainted
// (the live rows, the stream's emission, the model, the layout and one paint),
// for an insert, an update that renames a customer (so the tile moves) and a
// delete. Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
// Prints the times; asserts nothing.
#include "data/core_providers.h"
#include "features/customers/customer_providers.h"
#include "features/customers/customers_screen.h"
#include "platform/backend/live_rows.h"

#include <QApplication>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace vormeld;

namespace {

constexpr int kChanges = 30;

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

qint64 threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("one change to the customer list, main-thread CPU per change (median of %d)\n", kChanges);
    std::printf("%8s %12s %12s %12s\n", "rows", "insert ms", "update ms", "delete ms");
    for (const int count : {1000, 10000, 100000}) {
        QRandomGenerator random(count);
        const StreamOptions options{{}, {}, QStringLiteral("name"), true, {}};
        detail::LiveRows live(options);
        QList<Row> rows;
        for (int i = 0; i < count; ++i)
            rows.append(customer(i, random.generate()));
        live.reset(rows);
        rows.clear();

        auto deliver = std::make_shared<Stream<QList<Row>>::DataFn>();
        ProviderContainer container({overrideWith(customersProvider, [deliver](Ref &) {
            return Stream<QList<Row>>([deliver](Stream<QList<Row>>::DataFn onData, Stream<QList<Row>>::ErrorFn) {
                *deliver = std::move(onData);
                return Subscription();
            });
        })});
        CustomersScreen screen(container);
        screen.resize(900, 800);
        screen.show();
        QApplication::processEvents();
        QList<Row> shown = live.visible();
        (*deliver)(shown);
        screen.repaint();
        QApplication::processEvents();

        const auto measure = [&](const PostgresChange &change) {
            const qint64 start = threadCpuNs();
            // As the live row stream does: the steps go beside the new list.
            const bool changed = live.apply(change) != detail::LiveRows::Outcome::Unchanged;
            QList<RowChange> steps = live.takeChanges();
            if (changed) {
                const QList<Row> now = live.visible();
                detail::recordRowSteps(shown, now, std::move(steps));
                shown = now;
                (*deliver)(now);
            }
            QApplication::processEvents(); // the view's delayed layout
            screen.repaint();
            return (threadCpuNs() - start) / 1e6;
        };
        QList<double> inserts, updates, deletes;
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
        }
        std::printf("%8d %12.3f %12.3f %12.3f\n", count, median(inserts), median(updates), median(deletes));
        std::fflush(stdout);
    }
    return 0;
}
