// The Invoices tab: counts and card lines of the live list, another client's
// insert, the empty and failed states, and where its buttons and cards lead.

#include "features/invoices/invoice_providers.h"
#include "features/invoices/invoices_screen.h"
#include "features/search/global_search.h"
#include "invoices_harness.h"
#include "ui/widgets/content_state.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

using namespace vormeld;
using namespace vormeld::test;

namespace {

Stream<QList<Row>> fixedStream(const QList<Row> &rows, const QString &failure = {})
{
    return Stream<QList<Row>>([rows, failure](Stream<QList<Row>>::DataFn onData, Stream<QList<Row>>::ErrorFn onError) {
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
    std::shared_ptr<Router> router = std::make_shared<Router>(appRouteTable(), QStringLiteral("/invoices"));
    ProviderContainer container;
    InvoicesScreen screen;

    explicit Screen(const QList<Row> &rows, const QString &failure = {})
        : container({override(routerProvider, router),
                     overrideWith(invoicesProvider, [rows, failure](Ref &) { return fixedStream(rows, failure); })}),
          screen(container)
    {
        screen.resize(600, 800);
        screen.show();
    }

    QString shownPage() const { return screen.findChild<QStackedWidget *>()->currentWidget()->objectName(); }
};

} // namespace

class TestInvoicesScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void countsAndCardLines()
    {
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
        QCOMPARE(label(&s.screen, "outstandingCount"), QStringLiteral("2"));
        QCOMPARE(label(&s.screen, "paidCount"), QStringLiteral("1"));

        const QList<InvoiceCard *> cards = s.screen.cards();
        QCOMPARE(cards.size(), 7);
        const QStringList titles{"INV-005", "INV-004", "—", "INV-002", "INV-001", "INV-000", "INV-007"};
        const QStringList pills{"Sent", "Overdue", "Paid", "Draft", "Cancelled", "On hold", "Draft"};
        const QStringList customers{"Ann", "<none>", "Bo", "<none>", "<none>", "<none>", "<none>"};
        const QStringList dates{"Issued 2025-03-01 · Due 2025-03-31", "Issued 2025-02-01", "Issued 2025-01-01",
                                "Issued ", "Issued x", "Issued ", "Issued "};
        for (int i = 0; i < cards.size(); ++i) {
            QCOMPARE(cards.at(i)->invoiceId(), rows.at(i).value("id").toString());
            QCOMPARE(label(cards.at(i), "number"), titles.at(i));
            QCOMPARE(label(cards.at(i), "statusPill"), pills.at(i));
            QCOMPARE(label(cards.at(i), "customer"), customers.at(i));
            QCOMPARE(label(cards.at(i), "dates"), dates.at(i));
        }

        QTest::mouseClick(cards.at(1), Qt::LeftButton);
        QCOMPARE(s.router->currentLocation(), QStringLiteral("/invoices/2"));
    }

    void emptyListOffersBothNewInvoiceButtons()
    {
        Screen s({});
        QCOMPARE(s.shownPage(), QStringLiteral("empty"));
        QCOMPARE(label(&s.screen, "emptyTitle"), QStringLiteral("No invoices yet"));
        QCOMPARE(label(&s.screen, "emptyHint"), QStringLiteral("Create your first invoice to get started"));
        auto *inline_ = s.screen.findChild<QPushButton *>("emptyNewInvoiceButton");
        auto *floating = s.screen.findChild<QPushButton *>("newInvoiceButton");
        QVERIFY(inline_->isVisible() && floating->isVisible());
        QCOMPARE(floating->text(), QStringLiteral("New Invoice"));
        for (QPushButton *button : {inline_, floating}) {
            button->click();
            QCOMPARE(s.router->currentLocation(), QStringLiteral("/invoices/new"));
            s.router->pop();
        }
        QVERIFY(s.screen.cards().isEmpty());
    }

    void failedListShowsTheError()
    {
        Screen s({}, QStringLiteral("offline"));
        QCOMPARE(label(&s.screen, "errorText"), QStringLiteral("Error: Exception: offline"));
        QVERIFY(s.screen.cards().isEmpty());
    }

    void anotherClientsInsertAppearsAndSearchOpens()
    {
        BackendFixture f;
        BackendFixture::User &user = f.user();
        const InvoiceRepository mine(*user.client, f.clock());
        runTask(mine.createInvoice(invoiceValues("Ann", "paid"), QStringLiteral("INV-001"), {}));
        InvoicesApp app(f, *user.client);
        QWidget window;
        auto *screen = new InvoicesScreen(app.container, &window);
        window.resize(600, 800);
        screen->resize(600, 800);
        window.show();
        QTRY_COMPARE(screen->cards().size(), 1);

        InMemorySecretStore secrets;
        const std::unique_ptr<BackendClient> other = f.newClient(secrets);
        runTask(other->auth().signInWithPassword(user.email, user.password));
        f.clock().advance(std::chrono::seconds(1));
        runTask(InvoiceRepository(*other, f.clock()).createInvoice(invoiceValues("Bo", "sent"), "INV-002", {}));
        QTRY_COMPARE(screen->cards().size(), 2);
        QCOMPARE(label(screen->cards().first(), "number"), QStringLiteral("INV-002"));
        QCOMPARE(label(screen, "outstandingCount"), QStringLiteral("1"));
        QCOMPARE(label(screen, "paidCount"), QStringLiteral("1"));

        screen->findChild<QToolButton *>("searchButton")->click();
        auto *search = window.findChild<GlobalSearchPage *>();
        QVERIFY(search && search->isVisible());
        QCOMPARE(search->geometry(), window.rect());
    }
};

QTEST_MAIN(TestInvoicesScreen)
#include "tst_invoices_screen.moc"
