// The customer list patched change by change: after a burst of mixed changes
// from a live stream its rows are the stream's rows (filtered by the search),
// with no reset, and a tile keeps its identity while rows move around it.

#include "features/customers/customer_list_view.h"
#include "platform/backend/live_rows.h"
#include "support/postgres_change.h"
#include "support/test_main.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace vormeld;
using vormeld::test::change;

namespace {

const QStringList kNames = {"Ann", "Bo", "Carla", "Dirk", "Emma", "Hanne", "Jan", "Anouk", "Dana", "Zed"};

Row customer(int id, const QString &name, bool phone = false)
{
    Row row{{"id", QString::number(id)}, {"name", name}};
    if (phone)
        row.insert("phone", QStringLiteral("+32 9 %1").arg(id));
    return row;
}

QStringList modelIds(const CustomerListModel &model)
{
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i)
        out.append(model.index(i).data(CustomerListModel::RowRole).toMap().value("id").toString());
    return out;
}

QStringList expectedIds(const QList<Row> &rows, const QString &search)
{
    QStringList out;
    for (const Row &row : rows) {
        if (row.value("name").toString().toLower().contains(search.toLower()))
            out.append(row.value("id").toString());
    }
    return out;
}

// Tiles as tall as their names are long, so that a tile laid out in the wrong
// place shows.
class NameHeightDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        return QSize(100, 10 + 7 * int(index.data(Qt::DisplayRole).toString().size()));
    }
};

} // namespace

class TestCustomerListModel : public QObject
{
    Q_OBJECT
private slots:
    void followsABurstOfChangesWithoutReset_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("oneSetPerChange"); // else several changes land in one list
        QTest::newRow("all, one by one") << QString() << true;
        QTest::newRow("searched, one by one") << QStringLiteral("an") << true;
        QTest::newRow("all, in bunches") << QString() << false;
        QTest::newRow("searched, in bunches") << QStringLiteral("AN") << false;
    }

    void followsABurstOfChangesWithoutReset()
    {
        QFETCH(QString, search);
        QFETCH(bool, oneSetPerChange);
        vormeld::detail::LiveRows stream(StreamOptions{{}, {}, QStringLiteral("name"), true, {}});
        QList<Row> initial;
        for (int i = 0; i < 40; ++i)
            initial.append(customer(i, kNames.at(i % kNames.size()) + QString::number(i % 7), i % 3 == 0));
        stream.reset(initial);

        CustomerListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setSearch(search);
        model.setRows(stream.visible());
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
        // The view lays the tiles out change by change.
        CustomerListView view;
        NameHeightDelegate heights;
        view.setItemDelegate(&heights);
        view.resize(400, 300);
        view.setModel(&model);
        view.show();
        QCoreApplication::processEvents();
        RowList emitted = stream.visible();

        QRandomGenerator random(17);
        int nextId = 100;
        for (int step = 0; step < 300; ++step) {
            const RowList rows = stream.visible();
            const int kind = random.bounded(3);
            const QString name = kNames.at(random.bounded(kNames.size())) + QString::number(random.bounded(7));
            if (kind == 0 || rows.isEmpty()) {
                stream.apply(change("INSERT", customer(nextId++, name, random.bounded(2))));
            } else {
                Row row = rows.at(random.bounded(rows.size()));
                if (kind == 1) {
                    row.insert("name", name);
                    if (random.bounded(2))
                        row.insert("phone", QStringLiteral("+32 %1").arg(step));
                    stream.apply(change("UPDATE", row));
                } else {
                    stream.apply(change("DELETE", Row{{"id", row.value("id")}}));
                }
            }
            // As the live row stream does: the steps go with the list.
            RowList now = stream.visible();
            now.setSteps(emitted, stream.takeChanges());
            emitted = now;
            if (oneSetPerChange || step % 5 == 4)
                model.setRows(now);
            if (QTest::currentTestFailed())
                return;
        }
        model.setRows(stream.visible());
        QCOMPARE(modelIds(model), expectedIds(stream.visible().toList(), search));
        for (int i = 0; i < model.rowCount(); ++i)
            QCOMPARE(model.index(i).data(Qt::DisplayRole).toString(),
                     model.index(i).data(CustomerListModel::RowRole).toMap().value("name").toString());
        QCOMPARE(resets.count(), 0);
        QVERIFY(moves.count() > 0);

        // Each tile stands where a view measuring every tile anew puts it.
        QCoreApplication::processEvents();
        CustomerListView fresh;
        fresh.setItemDelegate(&heights);
        fresh.resize(view.size());
        fresh.setModel(&model);
        fresh.doItemsLayout();
        for (int i = 0; i < model.rowCount(); ++i) {
            const QRect kept = view.visualRect(model.index(i)), measured = fresh.visualRect(model.index(i));
            QCOMPARE(kept.top(), measured.top());
            QCOMPARE(kept.height(), measured.height());
        }
        QVERIFY(view.visualRect(model.index(model.rowCount() - 1)).bottom() > 300);
    }

    // The search lower-cases names in Latin-1 by hand and any other through
    // toLower: both must find what toLower finds, whatever the case either side.
    void searchFindsNamesInAnyCase_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("found");
        QTest::newRow("ascii, upper search") << QStringLiteral("Anouk Peeters") << QStringLiteral("K PEE") << true;
        QTest::newRow("ascii, not there") << QStringLiteral("Ann") << QStringLiteral("anne") << false;
        QTest::newRow("latin-1 accents") << QStringLiteral("\u00c9MILE Z\u00d6LL") << QStringLiteral("\u00e9mile z\u00f6") << true;
        QTest::newRow("latin-1 against ascii") << QStringLiteral("\u00c9mile") << QStringLiteral("emile") << false;
        QTest::newRow("beyond latin-1") << QStringLiteral("\u0141UKASZ \u03a3OFIA") << QStringLiteral("\u0142ukasz \u03c3o") << true;
        QTest::newRow("beyond latin-1, not there") << QStringLiteral("\u0141ukasz") << QStringLiteral("lukasz") << false;
        QTest::newRow("surrogate pair") << QStringLiteral("\U0001D400 Bakery") << QStringLiteral("BAKERY") << true;
    }

    void searchFindsNamesInAnyCase()
    {
        QFETCH(QString, name);
        QFETCH(QString, search);
        QFETCH(bool, found);
        CustomerListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRows({customer(1, name), customer(2, QStringLiteral("Zed"))});
        model.setSearch(search);
        QCOMPARE(modelIds(model), found ? QStringList{"1"} : QStringList{});
        // A row that arrives while searching is tested the same way.
        model.setRows({customer(1, name), customer(2, QStringLiteral("Zed")), customer(3, name)});
        QCOMPARE(modelIds(model), found ? QStringList({"1", "3"}) : QStringList{});
    }

    // Typing on tests only the tiles shown; erasing, a new word and a change
    // while searching must still find every name.
    void searchTypedOnAndErased()
    {
        QList<Row> rows;
        for (int i = 0; i < kNames.size(); ++i)
            rows.append(customer(i, kNames.at(i)));
        CustomerListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRows(rows);
        for (const char *search : {"a", "an", "ann", "anne", "an", "N", "NN", "d", "da", ""}) {
            model.setSearch(QLatin1String(search));
            QCOMPARE(modelIds(model), expectedIds(rows, QLatin1String(search)));
            if (QByteArrayView(search) == "an") {
                rows[1] = customer(1, QStringLiteral("Boanne"));
                model.setRows(rows);
                QCOMPARE(modelIds(model), expectedIds(rows, QLatin1String(search)));
            }
        }
    }

    // What patching gives the user: the tile under the pointer stays the same
    // customer while others come and go, and a rename that keeps its place repaints it.
    void aTileKeepsItsCustomer()
    {
        CustomerListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QList<Row> rows{customer(1, "Ann"), customer(2, "Bo"), customer(3, "Carla")};
        model.setRows(rows);
        const QPersistentModelIndex bo = model.index(1);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

        rows.prepend(customer(4, "Aaron"));
        model.setRows(rows);
        QCOMPARE(bo.row(), 2);
        rows.move(0, 3); // renamed to the end
        rows[3] = customer(4, "Zed");
        model.setRows(rows);
        QCOMPARE(bo.row(), 1);
        QCOMPARE(changed.count(), 1);
        rows[1] = customer(2, "Bob", true);
        model.setRows(rows);
        QCOMPARE(bo.row(), 1);
        QCOMPARE(bo.data(CustomerListModel::PhoneRole).toString(), QStringLiteral("+32 9 2"));
        rows.removeAt(0);
        model.setRows(rows);
        QCOMPARE(bo.row(), 0);
        QCOMPARE(modelIds(model), (QStringList{"2", "3", "4"}));
    }

    // A change repaints only the tiles it touched: what is on screen after each
    // one, in sight or out of it, scrolled or not, is what a view laid out and
    // painted afresh shows.
    void screenShowsWhatAFreshViewPaints_data()
    {
        QTest::addColumn<int>("scroll");
        QTest::newRow("at the top") << 0;
        QTest::newRow("scrolled") << 700;
    }

    void screenShowsWhatAFreshViewPaints()
    {
        QFETCH(int, scroll);
        QList<Row> rows;
        for (int i = 0; i < 40; ++i)
            rows.append(customer(i, kNames.at(i % kNames.size()) + QString::number(i), i % 3 == 0));
        CustomerListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRows(rows);
        const auto onScreen = [](QAbstractItemView &view) {
            QCoreApplication::processEvents();
            return view.screen()->grabWindow(view.winId()).toImage();
        };
        CustomerListView view;
        // Only one window has the focus, and its current tile the focus ring:
        // neither view takes it, so the two compare by their rows alone.
        view.setFocusPolicy(Qt::NoFocus);
        view.resize(400, 300);
        view.setModel(&model);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.verticalScrollBar()->setValue(scroll);
        const int firstShown = view.indexAt(QPoint(10, 10)).row();

        const QList<std::function<void(QList<Row> &)>> edits = {
            [](QList<Row> &r) { r.insert(0, customer(100, "Aaron")); },
            [&](QList<Row> &r) { r.insert(firstShown + 1, customer(101, "Bea", true)); },
            [](QList<Row> &r) { r.insert(38, customer(102, "Wim")); },
            [&](QList<Row> &r) { r.removeAt(firstShown + 2); },
            [](QList<Row> &r) { r.removeAt(39); },
            [&](QList<Row> &r) { r.move(firstShown + 1, 30); },
            [&](QList<Row> &r) { r.move(35, firstShown); },
            [&](QList<Row> &r) { r[firstShown + 1] = customer(r.at(firstShown + 1).value("id").toInt(), "Renamed", true); },
            [](QList<Row> &r) { r.removeFirst(); },
        };
        for (qsizetype step = 0; step < edits.size(); ++step) {
            edits.at(step)(rows);
            model.setRows(rows);
            const QImage shown = onScreen(view);
            CustomerListView fresh;
            fresh.setFocusPolicy(Qt::NoFocus);
            fresh.resize(view.size());
            fresh.setModel(&model);
            fresh.show();
            QVERIFY(QTest::qWaitForWindowExposed(&fresh));
            fresh.verticalScrollBar()->setValue(view.verticalScrollBar()->value());
            QVERIFY2(onScreen(fresh) == shown, qPrintable(QStringLiteral("after change %1").arg(step)));
        }
    }
};

VORMELD_TEST_MAIN(TestCustomerListModel)
#include "tst_customer_list_model.moc"
