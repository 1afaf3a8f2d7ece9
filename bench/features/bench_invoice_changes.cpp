// The invoice list at 1,000, 10,000 and 100,000 invoices. First, opening the
// tab: the main thread's CPU time from making the page to its first paint of
// the list, and the resident memory it then holds and still holds once the page
// is gone, beside the same with no invoices (each size in a process of its
// own). Then one realtime change: the main thread's CPU time from the change's
// arrival to the list repainted (the live rows, the stream's emission, the
// list, the layout and the paint of what the change touched), for a new invoice
// (at the top, newest first), a status change and a delete of random invoices.
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise. Prints
// the figures; asserts nothing. Arguments: the row counts to measure, "-n N"
// for N changes of each kind; "--open N" measures one opening alone.
#include "../startup/first_frame_probe.h"
#include "change_timing.h"
#include "features/invoices/invoice_providers.h"
#include "features/invoices/invoices_screen.h"
#include "platform/backend/live_rows.h"

#include <QApplication>
#include <QProcess>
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

// One opening of the tab with `count` invoices, in this process: prints
// "<cpu ms> <rss kB shown> <rss kB after leaving>", the memory counted from
// before the rows were made.
int openOnce(int count)
{
    {   // What any page costs the first time (fonts, styles, icons) is not the list's.
        ProviderContainer warm({overrideWith(invoicesProvider, [](Ref &) {
            return Stream<Emitted>([](auto onData, auto) {
                onData(Emitted());
                return Subscription();
            });
        })});
        InvoicesScreen screen(warm);
        screen.resize(600, 800);
        screen.show();
        screen.repaint();
        QApplication::processEvents();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const qint64 before = bench::residentKb();
    QRandomGenerator random(count);
    QList<Row> rows;
    for (int i = count - 1; i >= 0; --i) // newest first, as the stream orders them
        rows.append(invoice(i, random.generate()));
    const Emitted snapshot = Emitted(rows);
    rows.clear();
    auto deliver = std::make_shared<typename Stream<Emitted>::DataFn>();
    ProviderContainer container(
        {overrideWith(invoicesProvider, [deliver](Ref &) { return bench::fedStream<Emitted>(deliver); })});
    const qint64 start = bench::threadCpuNs();
    auto screen = std::make_unique<InvoicesScreen>(container);
    screen->resize(600, 800);
    screen->show();
    QApplication::processEvents();
    (*deliver)(snapshot);
    screen->repaint();
    QApplication::processEvents();
    const double ms = (bench::threadCpuNs() - start) / 1e6;
    const qint64 shown = bench::residentKb();
    screen.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    const qint64 left = bench::residentKb();
    std::printf("%.3f %lld %lld\n", ms, shown - before, left - before);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (const qsizetype open = args.indexOf(QStringLiteral("--open")); open > 0 && open + 1 < args.size())
        return openOnce(args.at(open + 1).toInt());
    const bench::ChangeArguments run = bench::changeArguments({1000, 10000, 100000}, 10);

    std::printf("opening the tab: main-thread CPU to the first paint, resident memory shown and after leaving\n");
    std::printf("%8s %12s %12s %12s\n", "rows", "open ms", "shown MB", "left MB");
    QList<int> openCounts{0};
    openCounts << run.counts;
    for (const int count : std::as_const(openCounts)) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--open"), QString::number(count)});
        child.waitForFinished(-1);
        const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
        if (figures.size() != 3) {
            std::printf("%8d (failed)\n", count);
            continue;
        }
        std::printf("%8d %12.1f %12.1f %12.1f\n", count, figures.at(0).toDouble(), figures.at(1).toDouble() / 1024,
                    figures.at(2).toDouble() / 1024);
        std::fflush(stdout);
    }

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
