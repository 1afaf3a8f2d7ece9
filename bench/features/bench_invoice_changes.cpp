// One realtime change to the invoice list at 1,000 and 10,000 invoices: the main
// thread's CPU time from the change's arrival to the list repainted (the live
// rows, the stream's emission, the cards, the layout and the paint of what the
// change touched), for a new invoice (at the top, newest first), a status change
// and a delete of random invoices. Runs on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise. Prints the times; asserts nothing. Arguments:
// the row counts to measure, "-n N" for N changes of each kind.
#include "change_timing.h"
#include "features/invoices/invoice_providers.h"
#include "features/invoices/invoices_screen.h"
#include "platform/backend/live_rows.h"

#include <QApplication>
#include <QRandomGenerator>

#include <cstdio>
#include <type_traits>

using namespace vormeld;
using vormeld::bench::median;

namespace {

// What the invoice list's stream emits: a list of rows or a snapshot of live rows.
template<typename T>
T emittedBy(const StreamProvider<T> &);
using Emitted = decltype(emittedBy(invoicesProvider));

const char *const kStatuses[] = {"draft", "sent", "paid", "overdue", "cancelled"};

QString createdAt(int n)
{
    return QDateTime(QDate(2020, 1, 1), QTime(8, 0), Qt::UTC).addSecs(qint64(n) * 600).toString(Qt::ISODateWithMs);
}

Row invoice(int id, quint32 n)
{
    const QDate issued = QDate(2020, 1, 1).addDays(id / 10);
    Row row{{"id", QString::number(id)},
            {"invoice_number", QStringLiteral("INV-%1").arg(id, 6, 10, QLatin1Char('0'))},
            {"status", QLatin1String(kStatuses[n % 5])},
            {"customer_name", QStringLiteral("Customer %1").arg(n % 997)},
            {"issue_date", issued.toString(Qt::ISODate)},
            {"total", double(n % 100000) / 100},
            {"created_at", createdAt(id)}};
    row.insert("due_date", id % 4 == 0 ? QVariant() : QVariant(issued.addDays(30).toString(Qt::ISODate)));
    return row;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bench::ChangeArguments run = bench::changeArguments({1000, 10000}, 10);
    std::printf("one change to the invoice list (%s), main-thread CPU per change (median of %d)\n",
                std::is_same_v<Emitted, RowList> ? "live row snapshots" : "row lists", run.changes);
    std::printf("%8s %12s %12s %12s\n", "rows", "insert ms", "update ms", "delete ms");
    for (const int count : run.counts) {
        QRandomGenerator random(count);
        const StreamOptions options{{}, {}, QStringLiteral("created_at"), false, {}};
        detail::LiveRows live(options);
        QList<Row> rows;
        for (int i = 0; i < count; ++i)
            rows.append(invoice(i, random.generate()));
        live.reset(rows);
        rows.clear();

        auto deliver = std::make_shared<typename Stream<Emitted>::DataFn>();
        ProviderContainer container(
            {overrideWith(invoicesProvider, [deliver](Ref &) { return bench::fedStream<Emitted>(deliver); })});
        InvoicesScreen screen(container);
        screen.resize(600, 800);
        screen.show();
        QApplication::processEvents();
        RowList shown = live.visible();
        QList<Row> shownList;
        // As the live row stream does: the steps go beside the new list (and a
        // stream of row lists copies each snapshot into a list first).
        const auto handOver = [&](const RowList &now) {
            if constexpr (std::is_same_v<Emitted, RowList>) {
                (*deliver)(now);
            } else {
                QList<Row> list = now.toList();
                if (auto steps = now.stepsFrom(shown); steps && !steps->isEmpty())
                    detail::recordRowSteps(shownList, list, std::move(*steps));
                shownList = list;
                (*deliver)(list);
            }
            shown = now;
        };
        handOver(shown);
        screen.repaint();
        QApplication::processEvents();

        const auto measure = [&](const PostgresChange &change) {
            return bench::timedChange(live, shown, change, handOver, [] {});
        };
        QList<double> inserts, updates, deletes;
        int nextId = count;
        for (int i = 0; i < run.changes; ++i) {
            inserts.append(measure(bench::insertOf(invoice(nextId++, random.generate()))));
            updates.append(measure(bench::updateOf(invoice(int(random.bounded(count)), random.generate()))));
            deletes.append(measure(bench::deleteOf(QString::number(int(random.bounded(count))))));
        }
        std::printf("%8d %12.3f %12.3f %12.3f\n", count, median(inserts), median(updates), median(deletes));
        std::fflush(stdout);
    }
    return 0;
}
