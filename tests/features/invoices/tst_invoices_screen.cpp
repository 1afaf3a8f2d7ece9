// The Invoices tab: counts and card lines of the live list, the cards patched
// through a burst of changes, another client's insert, the empty and failed
// states, and where its buttons and cards lead.

#include "features/invoices/invoice_list_view.h"
#include "features/invoices/invoice_providers.h"
#include "features/invoices/invoices_screen.h"
#include "features/search/global_search.h"
#include "features/invoices/invoice_status.h"
#include "invoices_harness.h"
#include "platform/backend/live_rows.h"
#include "platform/format/string_utils.h"
#include "support/postgres_change.h"
#include "support/test_main.h"
#include "ui/widgets/content_state.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QPersistentModelIndex>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolButton>

using namespace vormeld;
using namespace vormeld::test;

namespace {

// Delivers a single event from inside the listen call, before that call returns: the rows, or an
// AppException if failure is not empty. The stream has nothing left to send afterwards, so the
// Subscription it returns is a default one.
Stream<RowList> fixedStream(const QList<Row> &rows, const QString &failure = {})
{
    return Stream<RowList>([rows, failure](Stream<RowList>::DataFn onData, Stream<RowList>::ErrorFn onError) {
        if (failure.isEmpty())
            onData(rows);
        else
            onError(std::make_exception_ptr(AppException(failure)));
        return Subscription();
    });
}

QString label(const QWidget *parent, const char *name)
{
    const auto *found = parent->findChild<QLabel *>(QLatin1String(name));
    return found ? found->text() : QStringLiteral("<none>");
}

// The screen over a fixed list (or a failure), with a router at "/invoices".
struct Screen
{
    // Members are built in this order and destroyed in reverse: the container's overrides need the
    // router, the screen needs the container, and the tester needs the screen's model. Reordering
    // them would hand one of them something not yet constructed.
    std::shared_ptr<Router> router = std::make_shared<Router>(appRouteTable(), QStringLiteral("/invoices"));
    ProviderContainer container;
    InvoicesScreen screen;
    // Checks the model's signals and indexes on every change for as long as the screen lives, and
    // reports a breach as a QtTest failure of the running test.
    QAbstractItemModelTester tester;

    // The provider override opens a new fixedStream each time it is run, so rows and failure are
    // captured by value and do not depend on the caller's arguments staying alive.
    explicit Screen(const QList<Row> &rows, const QString &failure = {})
        : container({override(routerProvider, router),
                     overrideWith(invoicesProvider, [rows, failure](Ref &) { return fixedStream(rows, failure); })}),
          screen(container), tester(screen.invoiceModel(), QAbstractItemModelTester::FailureReportingMode::QtTest)
    {
        screen.resize(600, 800);
        screen.show();
    }

    QString shownPage() const { return screen.findChild<QStackedWidget *>()->currentWidget()->objectName(); }
};

// The id gives the number, padded to three digits, and minute gives created_at counted from 08:00
// UTC. For example, id 7 is INV-007, minute 75 is 09:15 and minute -5 is 07:55. The live list is
// sorted by created_at, so minute decides where a card lands while issue_date stays the same for
// each row.
Row invoice(int id, const QString &status, int minute)
{
    return {{"id", QString::number(id)}, {"invoice_number", QStringLiteral("INV-%1").arg(id, 3, 10, QLatin1Char('0'))},
            {"status", status}, {"issue_date", "2025-03-01"},
            {"created_at", QDateTime(QDate(2025, 3, 1), QTime(8, 0), Qt::UTC).addSecs(60 * minute)
                               .toString(Qt::ISODateWithMs)}};
}

// The rows the list shows (none while loading, failed or empty).
int shownCount(const InvoicesScreen &screen)
{
    // The model alone would not tell whether its rows are in sight, so the stacked widget's
    // current page is asked first.
    const auto *body = screen.findChild<QStackedWidget *>();
    return body->currentWidget() == screen.list() ? screen.invoiceModel()->rowCount() : 0;
}

QString text(const InvoicesScreen &screen, int row, int role)
{
    return screen.invoiceModel()->index(row).data(role).toString();
}

// The card of `row` in the list's viewport.
QRect cardRect(const InvoicesScreen &screen, int row)
{
    // visualRect gives the whole item and the delegate narrows it to the card. The difference
    // matters to the tests that click between two cards or look at the pixels under one.
    const QModelIndex index = screen.invoiceModel()->index(row);
    return InvoiceCardDelegate::cardRect(screen.list()->visualRect(index));
}

// Shown one below the other in that order, none over another, below the summary.
bool laidOutInOrder(const InvoicesScreen &screen)
{
    // Starts at the summary bar's bottom edge and carries each card's bottom on to the next, so a
    // single pass finds both overlaps and wrong order. The height floor of 20 catches a card that
    // was placed but collapsed. With no rows the answer is true.
    int top = screen.list()->findChild<QWidget *>("summaryBar")->geometry().bottom();
    for (int row = 0; row < screen.invoiceModel()->rowCount(); ++row) {
        const QRect card = cardRect(screen, row);
        if (card.top() <= top || card.height() < 20)
            return false;
        top = card.bottom();
    }
    return true;
}

// The screen over live rows kept as the realtime stream keeps them (newest
// first), each emission handed over with or without the steps that led to it.
struct LiveScreen
{
    // The false asks for descending created_at, which puts the newest row at index 0.
    vormeld::detail::LiveRows live{StreamOptions{{}, {}, QStringLiteral("created_at"), false, {}}};
    RowList emitted;
    // Filled with the screen's own callback when the screen listens, and called by the tests to
    // emit. It is declared before the container because the override reads it when the provider is
    // run, and shared so that the stream's closure keeps it alive.
    std::shared_ptr<Stream<RowList>::DataFn> deliver = std::make_shared<Stream<RowList>::DataFn>();
    std::shared_ptr<Router> router = std::make_shared<Router>(appRouteTable(), QStringLiteral("/invoices"));
    // The lambda captures this to reach deliver, so a LiveScreen has to stay where it was
    // constructed.
    ProviderContainer container{{override(routerProvider, router), overrideWith(invoicesProvider, [this](Ref &) {
                                     return Stream<RowList>([d = deliver](Stream<RowList>::DataFn onData, auto) {
                                         *d = std::move(onData);
                                         return Subscription();
                                     });
                                 })}};
    InvoicesScreen screen{container};
    QAbstractItemModelTester tester{screen.invoiceModel(), QAbstractItemModelTester::FailureReportingMode::QtTest};

    explicit LiveScreen(const QList<Row> &rows)
    {
        // The rows go through LiveRows rather than straight to the screen, so that the first list
        // is already in the stream's order and emitted can serve as the base for the steps of the
        // next emission.
        live.reset(rows);
        screen.resize(600, 800);
        screen.show();
        // This is the list the screen is about to receive. The screen member is built by now and
        // has listened, so deliver holds its callback.
        emitted = live.visible();
        (*deliver)(emitted);
        // Lets the events posted by showing and filling the screen run before a test looks at it.
        QCoreApplication::processEvents();
    }

    void apply(const PostgresChange &c) { live.apply(c); }
    QString shownPage() const { return screen.findChild<QStackedWidget *>()->currentWidget()->objectName(); }
    // withSteps false: the screen must work out what changed by itself.
    void emitNow(bool withSteps)
    {
        RowList now = live.visible();
        // Taken in both modes, because changes left in the queue would turn up among the steps of
        // a later emission.
        QList<RowChange> steps = live.takeChanges();
        // Steps only make sense relative to the list they start from, which is the one the screen
        // last received. That is why emitted is replaced only after setSteps has used it.
        if (withSteps)
            now.setSteps(emitted, std::move(steps));
        else
            now = RowList(now.toList());
        // Kept equal to what the screen gets: the tests compare the cards with it, and the next
        // call uses it as its starting point.
        emitted = now;
        (*deliver)(now);
    }
};

} // namespace

// Each private slot is run as a test, and a slot ending in _data supplies the rows for the slot it
// is named after. As the class is declared in a .cpp, the .moc include at the end brings in its
// meta-object code, without which the slots could not be found.
class TestInvoicesScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void countsAndCardLines()
    {
        // Each row leaves out or distorts something different: an empty customer, no number, no
        // dates, a date that is not one, an unknown status, and no status at all. The expected
        // lists below are matched to these rows by index.
        const QList<Row> rows{
            {{"id", "1"}, {"invoice_number", "INV-005"}, {"status", "sent"}, {"customer_name", "Ann"},
             {"issue_date", "2025-03-01"}, {"due_date", "2025-03-31"}},
            {{"id", "2"}, {"invoice_number", "INV-004"}, {"status", "overdue"}, {"customer_name", ""},
             {"issue_date", "2025-02-01"}},
            {{"id", "3"}, {"status", "paid"}, {"customer_name", "Bo"}, {"issue_date", "2025-01-01"}},
            {{"id", "4"}, {"invoice_number", "INV-002"}, {"status", "draft"}},
            {{"id", "5"}, {"invoice_number", "INV-001"}, {"status", "cancelled"}, {"issue_date", "x"}},
            {{"id", "6"}, {"invoice_number", "INV-000"}, {"status", "on hold"}},
            {{"id", "7"}, {"invoice_number", "INV-007"}},
        };
        Screen s(rows);
        QCOMPARE(s.shownPage(), QStringLiteral("invoiceList"));
        // Unknown and missing statuses count only in the total.
        QCOMPARE(label(&s.screen, "totalCount"), QStringLiteral("7"));
        // INV-005 is sent and INV-004 is overdue, which makes two. Draft and cancelled invoices
        // add nothing here.
        QCOMPARE(label(&s.screen, "outstandingCount"), QStringLiteral("2"));
        QCOMPARE(label(&s.screen, "paidCount"), QStringLiteral("1"));

        QCOMPARE(shownCount(s.screen), 7);
        // The third invoice has no number and gets a dash as its title.
        const QStringList titles{"INV-005", "INV-004", "—", "INV-002", "INV-001", "INV-000", "INV-007"};
        // The last row has no status and is shown as a draft, while the unknown "on hold" keeps
        // its own text with a capital first letter.
        const QStringList pills{"Sent", "Overdue", "Paid", "Draft", "Cancelled", "On hold", "Draft"};
        const QStringList customers{"Ann", "", "Bo", "", "", "", ""};
        // The due part appears only where a due date exists, and an issue date is shown as it
        // came, even "x". Without one, the word and its trailing space remain.
        const QStringList dates{"Issued 2025-03-01 · Due 2025-03-31", "Issued 2025-02-01", "Issued 2025-01-01",
                                "Issued ", "Issued x", "Issued ", "Issued "};
        for (int i = 0; i < 7; ++i) {
            QCOMPARE(text(s.screen, i, InvoiceListModel::IdRole), rows.at(i).value("id").toString());
            QCOMPARE(text(s.screen, i, Qt::DisplayRole), titles.at(i));
            QCOMPARE(text(s.screen, i, InvoiceListModel::PillRole), pills.at(i));
            QCOMPARE(text(s.screen, i, InvoiceListModel::CustomerRole), customers.at(i));
            QCOMPARE(text(s.screen, i, InvoiceListModel::DatesRole), dates.at(i));
        }
        // A card without a customer line is lower than one with it.
        QVERIFY(cardRect(s.screen, 1).height() < cardRect(s.screen, 0).height());
        QVERIFY(laidOutInOrder(s.screen));

        // Item views receive mouse events through their viewport, and cardRect is in viewport
        // coordinates, so the click goes there and not to the list itself.
        QTest::mouseClick(s.screen.list()->viewport(), Qt::LeftButton, {}, cardRect(s.screen, 1).center());
        QCOMPARE(s.router->currentLocation(), QStringLiteral("/invoices/2"));
        // Goes back to the list, so that the next check starts from "/invoices" and a click that
        // opens nothing can be told from one that does.
        s.router->pop();
        // The gap between two cards opens nothing.
        QTest::mouseClick(s.screen.list()->viewport(), Qt::LeftButton, {},
                          QPoint(cardRect(s.screen, 1).center().x(), cardRect(s.screen, 1).bottom() + 4));
        // Covers two things at once: the pop returned to the list, and the click four pixels below
        // the card did not leave it.
        QCOMPARE(s.router->currentLocation(), QStringLiteral("/invoices"));

        // From the keyboard: the current card opens with Return and with Space.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
            s.screen.list()->setFocus();
            // Row 2 holds id 3, hence the location expected below.
            s.screen.list()->setCurrentIndex(s.screen.invoiceModel()->index(2));
            QTest::keyClick(s.screen.list(), key);
            QCOMPARE(s.router->currentLocation(), QStringLiteral("/invoices/3"));
            // Without going back, the pass for Space would find "/invoices/3" already open and
            // would succeed even if the key did nothing.
            s.router->pop();
        }
    }

    void cardsFollowABurstOfChanges_data()
    {
        // Both ways must end in the same cards: one is handed the steps, the other gets bare lists
        // and has to find the differences itself.
        QTest::addColumn<bool>("withSteps");
        QTest::newRow("steps told") << true;
        QTest::newRow("lists compared") << false;
    }

    // After each of a burst of changes the cards are the stream's rows and the
    // counts theirs; a card no change touched is the same widget throughout, and
    // the list stays where the user scrolled it.
    void cardsFollowABurstOfChanges()
    {
        QFETCH(bool, withSteps);
        const QStringList statuses{"draft", "sent", "paid", "overdue"};
        QList<Row> rows;
        for (int i = 0; i < 30; ++i)
            rows << invoice(i, statuses.at(i % 4), 10 * i);
        // The rows are made oldest first and the live list turns them round, so invoice 29 is at
        // row 0 and invoice 0 at row 29.
        LiveScreen s(rows);
        QCOMPARE(shownCount(s.screen), 30);
        auto *bar = s.screen.list()->verticalScrollBar();
        // A scroll bar clamps its value to its maximum, so the range has to be large enough before
        // 200 can be set. The range may only be known after the list has been laid out, hence the
        // wait.
        QTRY_VERIFY(bar->maximum() > 300);
        bar->setValue(200);
        // The rows no change touches are never shown anew: the list is patched.
        const QPersistentModelIndex untouched = s.screen.invoiceModel()->index(29 - 15); // invoice 15
        // Created after the first list is in, so only resets caused by the burst are counted.
        QSignalSpy resets(s.screen.invoiceModel(), &QAbstractItemModel::modelAboutToBeReset);

        // Invoice 20 started as a draft at minute 200. It now gets minute 1000, later than any
        // other row, and a new status, so a single update has to both move the card and change its
        // pill.
        Row moved = invoice(20, "paid", 1000); // its new date puts it first
        const QList<PostgresChange> burst{
            change("INSERT", invoice(100, "sent", 500)),  // newest: first
            change("INSERT", invoice(101, "paid", -5)),   // oldest: last
            change("UPDATE", invoice(3, "paid", 30)),     // in place
            change("UPDATE", moved),                      // moves to the top
            change("DELETE", {{"id", "12"}}),
            change("DELETE", {{"id", "0"}}),              // the last card
            change("INSERT", invoice(102, "overdue", 75)), // between two cards
            change("UPDATE", invoice(29, "draft", 290)),  // the first card, in place
            change("DELETE", {{"id", "100"}}),            // the first card
        };
        // Each change is emitted and checked separately, so a failure shows up at the step that
        // caused it and not only at the end.
        for (const PostgresChange &c : burst) {
            s.apply(c);
            s.emitNow(withSteps);
            QCOMPARE(shownCount(s.screen), s.emitted.size());
            // Layout may follow the model change by a turn of the event loop, so this is retried,
            // while the count above has to be right at once.
            QTRY_VERIFY(laidOutInOrder(s.screen));
            // Counted anew from the emitted rows on each round, to catch a total on the screen
            // that drifts as single changes are added to it and taken from it.
            int outstanding = 0, paid = 0;
            for (int i = 0; i < s.emitted.size(); ++i) {
                const Row &row = s.emitted.at(i);
                QCOMPARE(text(s.screen, i, InvoiceListModel::IdRole), row.value("id").toString());
                QCOMPARE(text(s.screen, i, Qt::DisplayRole), row.value("invoice_number").toString());
                QCOMPARE(text(s.screen, i, InvoiceListModel::PillRole), StringUtils::capitalized(invoiceStatus(row)));
                outstanding += invoiceStatus(row) == "sent" || invoiceStatus(row) == "overdue";
                paid += invoiceStatus(row) == "paid";
            }
            QCOMPARE(label(&s.screen, "totalCount"), QString::number(s.emitted.size()));
            QCOMPARE(label(&s.screen, "outstandingCount"), QString::number(outstanding));
            QCOMPARE(label(&s.screen, "paidCount"), QString::number(paid));
        }
        // Valid after all nine changes means the row was neither removed and inserted again nor
        // lost to a reset. The id then confirms that it is still the same invoice.
        QVERIFY(untouched.isValid());
        QCOMPARE(untouched.data(InvoiceListModel::IdRole).toString(), QStringLiteral("15"));
        QCOMPARE(resets.size(), 0);
        // Gives pending layout work a chance to move the scroll bar before its value is compared.
        QCoreApplication::processEvents();
        QCOMPARE(bar->value(), 200);

        // Each card in sight casts its shadow where it stands now: just below
        // it the list is darker than beside it, out of the shadow's reach.
        QWidget *content = s.screen.findChild<QWidget *>("invoiceListContent");
        // One picture of the whole screen serves all cards, so the points below are mapped from
        // the list's content to the screen before their pixels are read.
        const QImage shot = s.screen.grab().toImage();
        int checked = 0;
        for (int row = 0; row < s.screen.invoiceModel()->rowCount(); ++row) {
            const QRect card = cardRect(s.screen, row);
            const QPoint inList(card.center().x(), card.bottom() + 3);
            // Cards scrolled out of sight have no pixels in the picture.
            if (!content->rect().contains(inList))
                continue;
            const QPoint below = content->mapTo(&s.screen, inList);
            // On the same height as the point below the card but two pixels from the screen's left
            // edge, so that only the shadow sets the two apart.
            const QPoint beside(2, below.y());
            QVERIFY2(qGray(shot.pixel(below)) < qGray(shot.pixel(beside)), qPrintable(QString::number(row)));
            ++checked;
        }
        // Guards against a loop that skipped nearly every card and so proved next to nothing.
        QVERIFY(checked > 3);

        // Emptied and filled again (a fresh select, shown whole): the counts start afresh.
        s.live.reset({});
        s.emitNow(false);
        QCOMPARE(s.shownPage(), QStringLiteral("empty"));
        // A single paid invoice must give exactly one paid and none outstanding. Anything left
        // over from the burst would show in either label.
        s.live.reset({invoice(7, "paid", 0)});
        s.emitNow(false);
        QCOMPARE(shownCount(s.screen), 1);
        QCOMPARE(label(&s.screen, "paidCount"), QStringLiteral("1"));
        QCOMPARE(label(&s.screen, "outstandingCount"), QStringLiteral("0"));
    }

    void aLongListIsSummedAwayFromTheWindow_data()
    {
        QTest::addColumn<QString>("then");
        QTest::newRow("alone") << QString();
        QTest::newRow("overtaken by a newer list") << QStringLiteral("list");
        QTest::newRow("overtaken by an error") << QStringLiteral("error");
    }

    // A list long enough to be summed on a worker shows the loader until its
    // counts are known, then every card; a newer list or an error that comes
    // meanwhile wins over it, and a change afterwards patches the cards.
    void aLongListIsSummedAwayFromTheWindow()
    {
        QFETCH(QString, then);
        // Ids and minutes run down from count to 1, so the list is newest first as it stands.
        // Every third row from the first is paid and the others get the given status: 3000 rows
        // hold 1000 paid and 2000 sent. Even rows have a customer and odd ones do not, which the
        // height check relies on.
        const auto longList = [](int count, const QString &status) {
            QList<Row> rows;
            for (int i = 0; i < count; ++i) {
                Row row = invoice(count - i, i % 3 == 0 ? QStringLiteral("paid") : status, count - i);
                if (i % 2 == 0)
                    row.insert("customer_name", QStringLiteral("Customer %1").arg(i));
                rows << row;
            }
            return rows;
        };
        // Both callbacks are filled when the screen listens. The closures below copy the shared
        // pointers, so the test and the stream use the same two slots.
        auto deliver = std::make_shared<Stream<RowList>::DataFn>();
        auto fail = std::make_shared<Stream<RowList>::ErrorFn>();
        auto router = std::make_shared<Router>(appRouteTable(), QStringLiteral("/invoices"));
        ProviderContainer container{{override(routerProvider, router), overrideWith(invoicesProvider, [=](Ref &) {
                                         return Stream<RowList>([=](Stream<RowList>::DataFn onData,
                                                                    Stream<RowList>::ErrorFn onError) {
                                             *deliver = std::move(onData);
                                             *fail = std::move(onError);
                                             return Subscription();
                                         });
                                     })}};
        InvoicesScreen screen(container);
        QAbstractItemModelTester tester(screen.invoiceModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        screen.resize(600, 800);
        screen.show();
        const auto shownPage = [&] { return screen.findChild<QStackedWidget *>()->currentWidget()->objectName(); };

        QList<Row> expected = longList(3000, QStringLiteral("sent"));
        (*deliver)(RowList(expected));
        // No event loop has run since the delivery, so a result from a worker cannot have been
        // taken in yet and the loader has to be in sight.
        QCOMPARE(shownPage(), QStringLiteral("loader"));
        QCOMPARE(screen.invoiceModel()->rowCount(), 0);
        if (then == QLatin1String("list")) {
            // Differs from the first list in both length and status, so counts or cards of the
            // overtaken list cannot pass for these: 2500 rows hold 834 paid and none outstanding.
            expected = longList(2500, QStringLiteral("draft"));
            (*deliver)(RowList(expected));
        } else if (then == QLatin1String("error")) {
            (*fail)(std::make_exception_ptr(AppException(QStringLiteral("offline"))));
            QCOMPARE(shownPage(), QStringLiteral("errorText"));
            QTest::qWait(200); // the first list's sum arrives and changes nothing shown
            QCOMPARE(shownPage(), QStringLiteral("errorText"));
            return;
        }
        // Waits for the worker's sum. From here on, expected is the list that was delivered last.
        QTRY_COMPARE(shownPage(), QStringLiteral("invoiceList"));
        int outstanding = 0, paid = 0;
        for (const Row &row : expected) {
            // Testing for "sent" is enough, as longList makes no overdue rows.
            outstanding += invoiceStatus(row) == "sent";
            paid += invoiceStatus(row) == "paid";
        }
        QCOMPARE(label(&screen, "totalCount"), QString::number(expected.size()));
        QCOMPARE(label(&screen, "outstandingCount"), QString::number(outstanding));
        QCOMPARE(label(&screen, "paidCount"), QString::number(paid));
        QCOMPARE(screen.invoiceModel()->rowCount(), expected.size());
        // Both ends and the second row are enough to see that the order and the length are those
        // of the expected list.
        for (int i : {0, 1, int(expected.size()) - 1})
            QCOMPARE(text(screen, i, InvoiceListModel::IdRole), expected.at(i).value("id").toString());
        // A card with a customer line is taller than one without.
        QVERIFY(cardRect(screen, 0).height() > cardRect(screen, 1).height());
        QTest::qWait(100); // no older sum arrives late over the shown list
        QCOMPARE(screen.invoiceModel()->rowCount(), expected.size());

        // The first card paid: patched in place, counted anew.
        QSignalSpy resets(screen.invoiceModel(), &QAbstractItemModel::modelAboutToBeReset);
        QList<Row> changed = expected;
        // Row 1 is not a multiple of three and so has the given status. If that is "sent", paid
        // goes up by one and outstanding down by one; if it is "draft", only paid changes.
        changed[1].insert("status", QStringLiteral("paid"));
        const bool wasPaid = invoiceStatus(expected.at(1)) == "paid";
        const bool wasOutstanding = invoiceStatus(expected.at(1)) == "sent";
        (*deliver)(RowList(changed));
        // Checked without waiting: a small change to a long list has to be applied within the
        // delivery itself, not sent through the loader again.
        QCOMPARE(resets.size(), 0);
        QCOMPARE(label(&screen, "paidCount"), QString::number(paid + (wasPaid ? 0 : 1)));
        QCOMPARE(label(&screen, "outstandingCount"), QString::number(outstanding - (wasOutstanding ? 1 : 0)));
        QCOMPARE(text(screen, 1, InvoiceListModel::PillRole), QStringLiteral("Paid"));
    }

    void emptyListOffersBothNewInvoiceButtons()
    {
        Screen s({});
        QCOMPARE(s.shownPage(), QStringLiteral("empty"));
        QCOMPARE(label(&s.screen, "emptyTitle"), QStringLiteral("No invoices yet"));
        QCOMPARE(label(&s.screen, "emptyHint"), QStringLiteral("Create your first invoice to get started"));
        auto *inline_ = s.screen.findChild<QPushButton *>("emptyNewInvoiceButton");
        auto *floating = s.screen.findChild<QPushButton *>("newInvoiceButton");
        // isVisible is true only if every parent is shown too, so this also proves that the inline
        // button's page is the current one.
        QVERIFY(inline_->isVisible() && floating->isVisible());
        QCOMPARE(floating->text(), QStringLiteral("New Invoice"));
        for (QPushButton *button : {inline_, floating}) {
            button->click();
            QCOMPARE(s.router->currentLocation(), QStringLiteral("/invoices/new"));
            // Returns to the list, so that the second button has to do the opening itself.
            s.router->pop();
        }
        QCOMPARE(shownCount(s.screen), 0);
    }

    void failedListShowsTheError()
    {
        Screen s({}, QStringLiteral("offline"));
        // The text given to AppException comes back with both prefixes in front of it.
        QCOMPARE(label(&s.screen, "errorText"), QStringLiteral("Error: Exception: offline"));
        QCOMPARE(shownCount(s.screen), 0);
    }

    void anotherClientsInsertAppearsAndSearchOpens()
    {
        BackendFixture f;
        BackendFixture::User &user = f.user();
        const InvoiceRepository mine(*user.client, f.clock());
        // Stored before the screen exists, so it belongs to the first list the screen loads.
        runTask(mine.createInvoice(invoiceValues("Ann", "paid"), QStringLiteral("INV-001"), {}));
        InvoicesApp app(f, *user.client);
        // The search page is looked for under this window and not under the screen. The window is
        // declared after app, so it and the screen inside it are destroyed while the container
        // still exists.
        QWidget window;
        auto *screen = new InvoicesScreen(app.container, &window);
        window.resize(600, 800);
        screen->resize(600, 800);
        window.show();
        QTRY_COMPARE(shownCount(*screen), 1);

        // A separate secret store gives the second client a session of its own, though it signs in
        // as the same user. It is declared first so that it outlives the client.
        InMemorySecretStore secrets;
        const std::unique_ptr<BackendClient> other = f.newClient(secrets);
        runTask(other->auth().signInWithPassword(user.email, user.password));
        // Puts the second invoice at a later time than the first. With equal times, their order
        // would not be settled, and row 0 is expected to be the newer one.
        f.clock().advance(std::chrono::seconds(1));
        runTask(InvoiceRepository(*other, f.clock()).createInvoice(invoiceValues("Bo", "sent"), "INV-002", {}));
        // Nothing here asks the screen to reload, so the second card can only come from the live
        // stream.
        QTRY_COMPARE(shownCount(*screen), 2);
        QCOMPARE(text(*screen, 0, Qt::DisplayRole), QStringLiteral("INV-002"));
        QCOMPARE(label(screen, "outstandingCount"), QStringLiteral("1"));
        QCOMPARE(label(screen, "paidCount"), QStringLiteral("1"));

        screen->findChild<QToolButton *>("searchButton")->click();
        auto *search = window.findChild<GlobalSearchPage *>();
        QVERIFY(search && search->isVisible());
        // The search has to cover the whole window, not just the part below a header.
        QCOMPARE(search->geometry(), window.rect());
    }
};

VORMELD_TEST_MAIN(TestInvoicesScreen)
#include "tst_invoices_screen.moc"
