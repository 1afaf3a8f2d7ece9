// The customer list with 10,000 customers: the time from the stream's first
// emission to the list shown (model, layout and one paint), and the time of one
// search keystroke (filter, layout and repaint), typing and erasing. Runs on the
// offscreen platform unless QT_QPA_PLATFORM says otherwise. Prints the times;
// asserts nothing.
#include "data/core_providers.h"
#include "features/customers/customer_providers.h"
#include "features/customers/customers_screen.h"
#include "platform/async/clock.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <cstdio>

using namespace vormeld;

namespace {

constexpr int kCustomers = 10000;
// Each round adds one sample for the first list and one per keystroke, so the five characters of
// "ann 0" give 100 typing samples in 20 rounds.
constexpr int kRounds = 20;

QList<Row> customers()
{
    static const char *first[] = {"Ann", "Bo", "Carla", "Dirk", "Emma", "Femke", "Gert", "Hanne", "Ilse", "Jan"};
    static const char *last[] = {"Peeters", "Janssens", "Maes", "Jacobs", "Mertens", "Willems", "Claes", "Goossens"};
    QList<Row> rows;
    for (int i = 0; i < kCustomers; ++i) {
        // For i = 1234 this gives "Emma Jacobs 01234": first[4], last[123 % 8 = 3] and the number
        // padded to five digits, which keeps every name distinct.
        const QString name = QStringLiteral("%1 %2 %3")
                                 .arg(QLatin1String(first[i % 10]), QLatin1String(last[(i / 10) % 8]))
                                 .arg(i, 5, 10, QLatin1Char('0'));
        Row row{{"id", QString::number(i)}, {"name", name}, {"is_company", i % 7 == 0}};
        // Leaves the key out instead of storing an empty value. Together with the phone rule this
        // yields customers with both, one or neither; i = 3 has neither.
        if (i % 3 != 0)
            row.insert("email", QStringLiteral("customer%1@example.com").arg(i));
        if (i % 2 == 0)
            row.insert("phone", QStringLiteral("+32 9 %1").arg(i));
        rows.append(row);
    }
    // Sorted here, once and outside the timers, so the rows arrive in name order without the sort
    // being measured.
    std::sort(rows.begin(), rows.end(),
              [](const Row &a, const Row &b) { return a.value("name").toString() < b.value("name").toString(); });
    return rows;
}

struct Stats
{
    QList<double> ms;
    void add(qint64 ns) { ms.append(ns / 1e6); }
    void print(const char *what) const
    {
        // Sorts a copy, so the samples keep their order. The median is the element at size / 2,
        // the upper middle one for an even count (index 10 of 20), and at least one sample is
        // required.
        QList<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        std::printf("%-44s median %6.2f ms   max %6.2f ms   (%lld runs)\n", what, sorted.at(sorted.size() / 2),
                    sorted.last(), static_cast<long long>(sorted.size()));
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QList<Row> rows = customers();

    Stats firstList;
    Stats typing;
    Stats erasing;
    for (int round = 0; round < kRounds; ++round) {
        // A stream whose emission the benchmark triggers itself.
        auto deliver = std::make_shared<Stream<QList<Row>>::DataFn>();
        // The slot is shared because the callback is stored when the screen's side listens to the
        // stream, but called later from the loop. It must be filled before (*deliver)(rows) runs.
        ProviderContainer container({overrideWith(customersProvider, [deliver](Ref &) {
            return Stream<QList<Row>>([deliver](Stream<QList<Row>>::DataFn onData, Stream<QList<Row>>::ErrorFn) {
                *deliver = std::move(onData);
                return Subscription();
            });
        })});
        CustomersScreen screen(container);
        screen.resize(900, 800);
        screen.show();
        // Handles the events of showing the still empty screen before the timer starts, so they
        // don't count towards the first list.
        QApplication::processEvents();

        QElapsedTimer timer;
        timer.start();
        (*deliver)(rows);
        // Unlike update(), repaint() paints before it returns, so the paint falls inside the
        // measured time.
        screen.repaint();
        firstList.add(timer.nsecsElapsed());

        auto *search = screen.findChild<QLineEdit *>("searchField");
        search->setFocus();
        for (const char key : QByteArrayLiteral("ann 0")) {
            if (key == '\0')
                break;
            timer.restart();
            QTest::keyClick(search, key);
            screen.repaint();
            typing.add(timer.nsecsElapsed());
        }
        // Erases until the field is empty, so the number of samples follows what the field really
        // holds.
        while (!search->text().isEmpty()) {
            timer.restart();
            QTest::keyClick(search, Qt::Key_Backspace);
            screen.repaint();
            erasing.add(timer.nsecsElapsed());
        }
    }
    std::printf("customer list, %d customers, %d rounds\n", kCustomers, kRounds);
    firstList.print("first emission to list shown:");
    typing.print("keystroke typing \"ann 0\" (filter + repaint):");
    erasing.print("keystroke erasing (filter + repaint):");
    return 0;
}
