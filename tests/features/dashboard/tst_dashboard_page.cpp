// The dashboard page over a proxied client of the local backend: the header's
// texts and its one-second tick, the stat cards' figures, widths and places,
// "—" for figures still loading or failed, the statistics' error page, and a
// refresh that keeps the figures and asks only for the statistics again (and
// for figures whose read failed).

#include "features/dashboard/dashboard_data.h"
#include "features/dashboard/dashboard_screen.h"
#include "features/dashboard/dashboard_sections.h"
#include "dashboard_times.h"
#include "features/invoices/invoices_harness.h"
#include "features/mail/mailboxes.h"
#include "features/search/global_search.h"
#include "platform/format/date_format.h"
#include "platform/prefs/preference_store.h"
#include "services/settings/settings_providers.h"
#include "support/test_main.h"
#include "support/time_zone.h"

#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using namespace vormeld;
using namespace vormeld::test;

// Runs the real dashboard screen against a test backend and checks what its widgets show, where
// the router goes and which requests pass the proxy. DashboardApp ties these together: it
// overrides the container's client, clock, preferences and router, so a test can move time, hold
// or replace replies and read the route directly. A test sets up its rows and the proxy's
// predicates, calls show(), which builds the screen, and then waits with the QTRY macros for
// replies. The fixed zone makes local times such as 10:00 on March 4 mean the same moment on every
// machine.
VORMELD_TEST_TIME_ZONE("America/New_York");

namespace {

// Member order matters: the container's overrides hold plain pointers to the client, clock and
// preferences, so these are declared before it and destroyed after it. The window comes later
// still, as the screen inside it uses the container. The fixture is borrowed and has to outlive
// the app.
struct DashboardApp
{
    BackendFixture &f;
    ProxiedClient client;
    ManualClock clock; // the page's; the backend keeps the fixture's
    InMemoryPreferenceStore preferences;
    std::shared_ptr<Router> router;
    ProviderContainer container;
    QWidget window;
    // A QPointer turns null when the screen is deleted, so a test may delete the page itself and
    // the destructor's delete then does nothing.
    QPointer<DashboardScreen> screen;

    explicit DashboardApp(BackendFixture &fixture, const QString &now = QStringLiteral("2026-03-04T10:00"))
        : f(fixture), client(fixture, &fixture.user()), clock(local(now)),
          router(std::make_shared<Router>(appRouteTable(), QStringLiteral("/dashboard"))),
          container(std::vector<ProviderOverride>{
              override(backendClientProvider, client.client.get()),
              override(clockProvider, static_cast<Clock *>(&clock)),
              override(preferenceStoreProvider, static_cast<PreferenceStore *>(&preferences)),
              override(routerProvider, router),
          })
    {
        // Less the body's two insets of 16, this leaves 1000 for the row of cards.
        window.resize(1032, 900);
    }
    // Takes the page away first, so that the replies let go below reach no widgets, and then lets
    // the proxy finish what it still holds.
    ~DashboardApp()
    {
        delete screen;
        // Cleared before the release: a predicate left in place could hold the next request, and
        // it may refer to a local variable of the test that is already out of scope.
        client.proxy->holdIf = {};
        client.proxy->answerIf = {};
        client.proxy->releaseAll();
        settle();
    }

    // Builds a new screen on each call, over the same container, so figures read for an earlier
    // screen can be there at once. The screen takes the window's size as it is now, so a test
    // resizes the window before this call.
    void show()
    {
        screen = new DashboardScreen(container, &window);
        screen->resize(window.size());
        screen->show();
        window.show();
    }

    // Writes straight to the backend, past the proxy, so the insert is neither held nor found
    // among the recorded requests. The fixture's user becomes the owner, replacing any "user_id"
    // given. The stored row comes back, and tests take its "id" from there.
    QVariantMap store(const QString &table, QVariantMap row)
    {
        row.insert("user_id", f.user().id);
        return f.backend().insertRowAsService(table, row);
    }

    QList<StatCard *> cards() const { return screen->findChildren<StatCard *>(); }
    // Null when no card has this label, as before the cards are built.
    StatCard *card(const QString &label) const
    {
        for (StatCard *c : cards())
            if (c->label() == label)
                return c;
        return nullptr;
    }
    // A missing card gives a text of its own, so a comparison fails readably, or a QTRY one goes
    // on waiting, where a null pointer would crash.
    QString value(const QString &label) const
    {
        StatCard *c = card(label);
        return c ? c->value() : QStringLiteral("(no card)");
    }
    // The screen must be shown and must have a label of this object name.
    QString text(const char *name) const { return screen->findChild<QLabel *>(name)->text(); }
    // True once the statistics are in. The invoice and mail figures have reads of their own and
    // may still be "—" then, so tests wait for them separately.
    bool loaded() const { return screen->findChild<QWidget *>("dashboardLoaded")->isVisible(); }
};

} // namespace

// Qt Test runs the private slots in turn and feeds the rows of a "_data" slot to the slot of the
// same name. Page tests build their own fixture and app, so no rows, requests or settings pass
// from one to the next.
class TstDashboardPage : public QObject
{
    Q_OBJECT

private slots:
    // The rows sit on both sides of the two changes: 11:59:59 is still morning and 12:00 is
    // afternoon; 16:59 is still afternoon and 17:00 is evening.
    void greeting_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("expected");
        QTest::newRow("midnight") << QTime(0, 0) << "Good morning";
        QTest::newRow("11:59:59") << QTime(11, 59, 59) << "Good morning";
        QTest::newRow("noon") << QTime(12, 0) << "Good afternoon";
        QTest::newRow("16:59") << QTime(16, 59) << "Good afternoon";
        QTest::newRow("17:00") << QTime(17, 0) << "Good evening";
    }
    void greeting()
    {
        QFETCH(QTime, time);
        QTEST(dashboardGreeting(time), "expected");
    }

    // The order of choice is a business name that is not empty, then the address up to its first
    // "@", then "there".
    void name_data()
    {
        QTest::addColumn<QString>("business");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("expected");
        QTest::newRow("business name") << "Acme" << "ann@example.com" << "Acme";
        QTest::newRow("local part") << "" << "ann.lee@example.com" << "ann.lee";
        // Cutting at the last "@" would give "a@b".
        QTest::newRow("first @") << "" << "a@b@example.com" << "a";
        // Nothing is trimmed: a blank counts as a name and keeps the address from being used.
        QTest::newRow("one blank is a name") << " " << "ann@example.com" << " ";
        QTest::newRow("no address") << "" << "" << "there";
        QTest::newRow("no @") << "" << "ann" << "there";
    }
    void name()
    {
        QFETCH(QString, business);
        QFETCH(QString, email);
        QTEST(dashboardName(business, email), "expected");
    }

    // Amounts below 1000 are shown in whole dollars, those from 1000 on in thousands with one
    // decimal.
    void profitText_data()
    {
        QTest::addColumn<double>("profit");
        QTest::addColumn<QString>("expected");
        QTest::newRow("999.4") << 999.4 << "$999";
        // The form is chosen before rounding: 999.6 is below 1000, so it becomes "$1000" and not
        // "$1.0k".
        QTest::newRow("999.6") << 999.6 << "$1000";
        QTest::newRow("1000") << 1000.0 << "$1.0k";
        // 1250 / 1000 = 1.25, a tie that goes up to 1.3.
        QTest::newRow("1250") << 1250.0 << "$1.3k";
        QTest::newRow("12345.67") << 12345.67 << "$12.3k";
        QTest::newRow("zero") << 0.0 << "$0";
        // The minus sign stands after the dollar sign.
        QTest::newRow("-50") << -50.0 << "$-50";
    }
    void profitText()
    {
        QFETCH(double, profit);
        QTEST(monthlyProfitText(Money::fromDouble(profit).value()), "expected");
    }

    void cardsShowTheFiguresAndLeadToTheirTabs()
    {
        BackendFixture f;
        DashboardApp app(f);
        app.store("customers", {{"name", "Ann"}});
        app.store("customers", {{"name", "Bob"}});
        app.store("conversations", {{"customer_name", "Ann"}});
        // Goes in as 19:00 UTC on the same day and counts both for today and for this week.
        app.store("appointments", {{"title", "Fitting"}, {"start_time", toIsoUtc(local("2026-03-04T14:00"))}});
        // Friday of the same week: it raises "Appt. This Week" to 2 and leaves "Appt. Today" at 1.
        app.store("appointments", {{"title", "Later"}, {"start_time", toIsoUtc(local("2026-03-06T14:00"))}});
        const QVariant open = app.store("invoices", {{"status", "sent"}}).value("id");
        // Paid and last updated in the clock's month, which puts its total into "Monthly Profit".
        // The sent invoice above is the one pending.
        const QVariant paid =
            app.store("invoices", {{"status", "paid"}, {"updated_at", toIsoUtc(local("2026-03-02T09:00"))}})
                .value("id");
        f.backend().insertRowAsService("invoice_items", {{"invoice_id", open}, {"quantity", 1}, {"unit_price", 5}});
        // 5 × 250 = 1250, shown as "$1.3k".
        f.backend().insertRowAsService("invoice_items", {{"invoice_id", paid}, {"quantity", 5}, {"unit_price", 250}});
        app.show();
        QTRY_VERIFY(app.loaded());
        // The invoice figures arrive apart from the statistics, so the cards can be compared as a
        // whole only after these two waits.
        QTRY_COMPARE(app.value("Monthly Profit"), QStringLiteral("$1.3k"));
        QTRY_COMPARE(app.value("Inv. Pending"), QStringLiteral("1"));
        const QStringList labels{"Customers", "AI Assist", "Unread Mail", "Appt. Today", "Appt. This Week",
                                 "Inv. Pending", "Monthly Profit"};
        QStringList shown;
        // Joining label and figure checks the order of the cards along with their values.
        for (StatCard *card : app.cards())
            shown << card->label() + "=" + card->value();
        QCOMPARE(shown, (QStringList{"Customers=2", "AI Assist=1", "Unread Mail=0", "Appt. Today=1",
                                     "Appt. This Week=2", "Inv. Pending=1", "Monthly Profit=$1.3k"}));
        QVERIFY(app.screen->findChild<DashboardSections *>());

        const QStringList locations{"/customers", "/conversations", "/gmail", "/schedule", "/schedule", "/invoices",
                                    "/invoices"};
        for (int i = 0; i < labels.size(); ++i) {
            // Back to the start before each click; otherwise the second card of a pair with the
            // same route would pass even if its click did nothing.
            app.router->go("/dashboard");
            StatCard *card = app.card(labels.at(i));
            QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
            QCOMPARE(app.router->currentLocation(), locations.at(i));
        }
    }

    void figuresStillLoadingOrFailedShowADash()
    {
        BackendFixture f;
        DashboardApp app(f);
        app.store("invoices", {{"status", "sent"}});
        bool hold = true;
        // The flag is captured by reference, so setting it to false later lets new reads through
        // without replacing the predicate.
        app.client.proxy->holdIf = [&hold](const ProxiedRequest &r) {
            return hold && r.line() == "GET /rest/v1/invoices";
        };
        app.show();
        QTRY_VERIFY(app.loaded());
        // Both invoice cards wait on the one read of the invoices.
        QTRY_COMPARE(app.client.proxy->heldCount(), 1);
        QCOMPARE(app.value("Inv. Pending"), QStringLiteral("—"));
        QCOMPARE(app.value("Monthly Profit"), QStringLiteral("—"));
        hold = false;
        app.client.proxy->releaseAll();
        QTRY_COMPARE(app.value("Inv. Pending"), QStringLiteral("1"));
        // The one invoice is sent and not paid, so the profit is a real "$0", distinct from the
        // "—" of a figure that is not there.
        QTRY_COMPARE(app.value("Monthly Profit"), QStringLiteral("$0"));

        // Shown again after having been left: the figures of the live rows at
        // once, in the page's first frame, without a read.
        delete app.screen;
        // The container lives on without a screen, which is why the next one finds the figures
        // already read.
        settle();
        app.show();
        // These checks do not wait: a QTRY macro would hide a first frame that still had dashes.
        QVERIFY(app.loaded());
        QVERIFY(app.screen->findChild<DashboardSections *>());
        QCOMPARE(app.value("Inv. Pending"), QStringLiteral("1"));
        QCOMPARE(app.value("Monthly Profit"), QStringLiteral("$0"));
        // Counted over both showings, so the second one added no read.
        QCOMPARE(app.client.proxy->requests("GET /rest/v1/invoices").size(), 1);
    }

    // "Unread Mail" with a connected inbox: "—" while its first page loads and
    // when it fails, a 0 there being no count; the count once it is read.
    void unreadMailIsADashUntilItsInboxIsRead()
    {
        BackendFixture f;
        DashboardApp app(f);
        // This row is what makes a mail account connected, so that the inbox gets fetched.
        app.store("domain_mail_accounts", {{"email_address", "hello@shop.io"}});
        const QByteArray fetch = "POST /functions/v1/mail_imap_fetch";
        app.client.proxy->holdIf = [fetch](const ProxiedRequest &r) { return r.line() == fetch; };
        app.show();
        QTRY_VERIFY(app.loaded());
        QTRY_COMPARE(app.client.proxy->heldCount(), 1);
        QCOMPARE(app.value("Unread Mail"), QStringLiteral("—")); // loading

        // The account has no server behind it here: the fetch fails.
        app.client.proxy->holdIf = {};
        app.client.proxy->releaseAll();
        // The card looks the same while loading and after a failure, so the test waits for the
        // mailbox's error itself.
        QTRY_VERIFY(app.container.read(domainMailboxProvider).error.has_value());
        QCOMPARE(app.value("Unread Mail"), QStringLiteral("—"));

        // Returning std::nullopt passes a request on to the backend; a value takes the place of
        // its reply.
        app.client.proxy->answerIf = [fetch](const ProxiedRequest &r) -> std::optional<QByteArray> {
            if (r.line() != fetch)
                return std::nullopt;
            // Two of the three threads are unread, so the card has to show 2 and not 3.
            return HoldingProxy::jsonReply(
                200, R"({"threads":[{"id":"1","uid":1,"unread":true},{"id":"2","uid":2,"unread":true},)"
                     R"({"id":"3","uid":3,"unread":false}],"hasMore":false})");
        };
        runTask(app.container.notifier(domainMailboxProvider).refresh());
        QTRY_COMPARE(app.value("Unread Mail"), QStringLiteral("2"));
    }

    // "Unread Mail" while it is not yet known whether a mail account is
    // connected: "—" while the account rows are read and, when that read
    // fails, "—" still (it may have mail); a read that finds none gives "0".
    void unreadMailIsADashUntilTheConnectionIsKnown_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("read answers") << false;
        QTest::newRow("read fails") << true;
    }
    void unreadMailIsADashUntilTheConnectionIsKnown()
    {
        QFETCH(bool, fails);
        BackendFixture f;
        DashboardApp app(f);
        const QByteArray read = "GET /rest/v1/domain_mail_accounts";
        // The 503 reply ends the read at once, while the hold keeps it open to be looked at and
        // then answered by the backend.
        if (fails)
            app.client.proxy->answerIf = [read](const ProxiedRequest &r) -> std::optional<QByteArray> {
                if (r.line() != read)
                    return std::nullopt;
                return HoldingProxy::jsonReply(503, R"({"message":"Service unavailable"})");
            };
        else
            app.client.proxy->holdIf = [read](const ProxiedRequest &r) { return r.line() == read; };
        app.show();
        QTRY_VERIFY(app.loaded());
        if (fails) {
            // The dash alone cannot tell a failed check from one under way.
            QTRY_VERIFY(app.container.read(domainMailConnectionProvider).checkFailed);
            QCOMPARE(app.value("Unread Mail"), QStringLiteral("—"));
            return;
        }
        // At least one, so the test does not depend on how often the account rows are asked for.
        QTRY_VERIFY(app.client.proxy->heldCount() >= 1);
        QVERIFY(app.container.read(domainMailConnectionProvider).isChecking);
        QCOMPARE(app.value("Unread Mail"), QStringLiteral("—"));
        app.client.proxy->holdIf = {};
        app.client.proxy->releaseAll();
        // No account row was stored, so the answer is a known "none" and the card may show a
        // number.
        QTRY_COMPARE(app.value("Unread Mail"), QStringLiteral("0"));
    }

    // An invoice opened over the dashboard and paid there: back on the
    // dashboard, "Inv. Pending" and "Monthly Profit" follow the change.
    void invoiceFiguresFollowAChangeMadeOnAPushedPage()
    {
        BackendFixture f;
        // The backend stamps `updated_at` with its own clock on the update, so
        // the page's month is the backend's.
        DashboardApp app(f, f.clock().now().toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm")));
        const QVariant id = app.store("invoices", {{"status", "sent"}, {"updated_at", toIsoUtc(local("2026-03-02T09:00"))}})
                                .value("id");
        // 2 × 300 = 600, which enters the profit once the invoice is paid.
        f.backend().insertRowAsService("invoice_items", {{"invoice_id", id}, {"quantity", 2}, {"unit_price", 300}});
        app.show();
        QTRY_VERIFY(app.loaded());
        QTRY_COMPARE(app.value("Inv. Pending"), QStringLiteral("1"));
        QTRY_COMPARE(app.value("Monthly Profit"), QStringLiteral("$0"));

        app.screen->hide(); // a page pushed over it
        // Sent through the page's own client, as another page would do it, and not written
        // straight to the backend like the rows above.
        runTask(app.client.client->from("invoices").update({{"status", "paid"}, {"updated_at", toIsoUtc(local("2026-03-03T09:00"))}}).eq("id", id).execute());
        // The same screen object is shown again, so a page that was kept has to change its
        // figures.
        app.screen->show(); // that page popped
        QTRY_COMPARE(app.value("Inv. Pending"), QStringLiteral("0"));
        QTRY_COMPARE(app.value("Monthly Profit"), QStringLiteral("$600"));
    }

    void statisticsErrorReplacesTheBody()
    {
        BackendFixture f;
        DashboardApp app(f);
        // One failed read among those of the statistics is enough to bring up the error page.
        app.client.proxy->answerIf = [](const ProxiedRequest &r) -> std::optional<QByteArray> {
            if (r.line() == "GET /rest/v1/appointments")
                return HoldingProxy::jsonReply(500, R"({"message":"database is locked"})");
            return std::nullopt;
        };
        app.show();
        // The part after the colon is the "message" of the reply.
        QTRY_COMPARE(app.text("dashboardError"), QStringLiteral("Error loading dashboard: database is locked"));
        // The cards may be absent or just hidden. With no cards the left side decides, and the
        // null card is not touched.
        QVERIFY(app.cards().isEmpty() || !app.card("Customers")->isVisible());
        QVERIFY(!app.screen->findChild<DashboardSections *>());
        // The header with its search field is outside the body that the error replaces.
        QVERIFY(app.screen->findChild<QWidget *>("dashboardSearch")->isVisible());
    }

    void refreshKeepsTheFiguresAndAsksOnlyForTheStatistics()
    {
        BackendFixture f;
        DashboardApp app(f);
        app.store("customers", {{"name", "Ann"}});
        app.show();
        QTRY_VERIFY(app.loaded());
        QTRY_COMPARE(app.value("Inv. Pending"), QStringLiteral("0"));
        QTRY_COMPARE(app.value("Monthly Profit"), QStringLiteral("$0"));
        // The first load has to be over before the requests are copied; a late one would otherwise
        // count as the refresh's.
        settle();
        const QList<ProxiedRequest> before = app.client.proxy->requests();

        app.store("customers", {{"name", "Bob"}});
        // Holding one of the statistics' reads keeps the refresh unfinished while the old figures
        // are checked.
        app.client.proxy->holdIf = [](const ProxiedRequest &r) { return r.line() == "GET /rest/v1/appointments"; };
        app.screen->findChild<QToolButton *>("dashboardRefresh")->click();
        QTRY_COMPARE(app.client.proxy->heldCount(), 1);
        // The previous figures stay while the new ones load.
        QVERIFY(app.loaded());
        // Bob is already stored, yet the card stays at 1 while the appointments are held: the
        // statistics change together.
        QCOMPARE(app.value("Customers"), QStringLiteral("1"));
        QCOMPARE(app.value("Inv. Pending"), QStringLiteral("0"));
        app.client.proxy->holdIf = {};
        app.client.proxy->releaseAll();
        QTRY_COMPARE(app.value("Customers"), QStringLiteral("2"));

        QStringList sent;
        // New requests join the list at its end, so those past the old size were sent since the
        // click.
        for (const ProxiedRequest &r : app.client.proxy->requests().mid(before.size()))
            if (r.target.startsWith("/rest/"))
                sent << r.line();
        // The order in which the reads reach the proxy is not part of the test.
        sent.sort();
        // Neither invoices nor mail accounts are in the list: those reads had not failed, so their
        // figures are kept.
        QCOMPARE(sent, (QStringList{"GET /rest/v1/appointments", "GET /rest/v1/conversations",
                                    "HEAD /rest/v1/conversations", "HEAD /rest/v1/customers"}));
        QCOMPARE(app.value("Monthly Profit"), QStringLiteral("$0"));
    }

    // A failed read of the invoices shows a dash on both invoice cards; a
    // refresh reads it again (nothing else would while the page stays open),
    // and the figures replace the dashes.
    void failedInvoiceReadShowsADashUntilARefresh()
    {
        BackendFixture f;
        DashboardApp app(f);
        app.store("invoices", {{"status", "sent"}});
        app.client.proxy->answerIf = [](const ProxiedRequest &r) -> std::optional<QByteArray> {
            if (r.line() == "GET /rest/v1/invoices")
                return HoldingProxy::jsonReply(500, R"({"message":"unreachable"})");
            return std::nullopt;
        };
        app.show();
        QTRY_VERIFY(app.loaded());
        QTRY_COMPARE(app.client.proxy->requests("GET /rest/v1/invoices").size(), 1);
        // A card shows the same dash while it loads: wait for the failure itself.
        QTRY_VERIFY(app.container.read(invoiceDashboardProvider).hasError());
        QCOMPARE(app.value("Inv. Pending"), QStringLiteral("—"));
        QCOMPARE(app.value("Monthly Profit"), QStringLiteral("—"));
        // The failure stays with the invoice cards, since the statistics are read apart from them.
        QCOMPARE(app.value("Customers"), QStringLiteral("0"));

        // Cleared before the click, so that the repeated read gets the backend's own answer.
        app.client.proxy->answerIf = {};
        app.screen->findChild<QToolButton *>("dashboardRefresh")->click();
        QTRY_COMPARE(app.value("Inv. Pending"), QStringLiteral("1"));
        QTRY_COMPARE(app.value("Monthly Profit"), QStringLiteral("$0"));
    }

    void clockTicksFromCachedValues()
    {
        BackendFixture f;
        // Two seconds before noon, where the greeting, the hour and AM/PM change on the same tick.
        DashboardApp app(f, QStringLiteral("2026-03-04T11:59:58"));
        app.show();
        QTRY_VERIFY(app.loaded());
        QTRY_COMPARE(app.value("Monthly Profit"), QStringLiteral("$0"));
        settle();
        // No business name is set yet, so the greeting uses the address up to its "@".
        const QString user = f.user().email.section('@', 0, 0);
        QCOMPARE(app.text("dashboardGreeting"), "Good morning, " + user + " 👋");
        QCOMPARE(app.text("dashboardDate"), QStringLiteral("Wednesday, March 4"));
        QCOMPARE(app.text("liveClockTime"), QStringLiteral("11:59"));
        QCOMPARE(app.text("liveClockPeriod"), QStringLiteral("AM"));
        QCOMPARE(app.text("liveClockSeconds"), QStringLiteral(":58"));
        const qsizetype sent = app.client.proxy->requests().size();

        // The label is compared with no wait in between, so the tick has to reach it before
        // advance() returns.
        app.clock.advance(std::chrono::seconds(1));
        QCOMPARE(app.text("liveClockSeconds"), QStringLiteral(":59"));
        app.clock.advance(std::chrono::seconds(1));
        QCOMPARE(app.text("dashboardGreeting"), "Good afternoon, " + user + " 👋");
        QCOMPARE(app.text("liveClockTime"), QStringLiteral("12:00"));
        QCOMPARE(app.text("liveClockPeriod"), QStringLiteral("PM"));
        // Gives a request set off by a tick time to reach the proxy before the count is compared.
        QTest::qWait(50);
        QCOMPARE(app.client.proxy->requests().size(), sent);

        // The greeting takes the new name without waiting for another tick.
        runTask(app.container.notifier(settingsProvider).setBusinessName(QStringLiteral("Acme Repairs")));
        QCOMPARE(app.text("dashboardGreeting"), QStringLiteral("Good afternoon, Acme Repairs 👋"));
    }

    void cardWidthsAndRowInset_data()
    {
        QTest::addColumn<int>("pageWidth");
        QTest::addColumn<QString>("textSize");
        QTest::addColumn<int>("cardWidth");
        QTest::addColumn<int>("inset");
        // The body's width is the page's less its two insets of 16; the row
        // centres seven cards of their width and six gaps of 12.
        QTest::newRow("small, 1000 available") << 1032 << "small" << 90 << 149;
        // 7 × 112 + 6 × 12 = 856, and (1000 − 856) / 2 = 72 on either side.
        QTest::newRow("medium, 1000 available") << 1032 << "medium" << 112 << 72;
        // 7 × 135 + 72 = 1017 is wider than 1000, so the inset stops at 0 and does not turn
        // negative.
        QTest::newRow("large, 1000 available") << 1032 << "large" << 135 << 0;
        // 7 × 90 + 72 = 702, just two more than the 700 available, and that is enough to make the
        // row scroll.
        QTest::newRow("small, 700 available") << 732 << "small" << 90 << 0;
    }
    void cardWidthsAndRowInset()
    {
        QFETCH(int, pageWidth);
        QFETCH(QString, textSize);
        BackendFixture f;
        DashboardApp app(f);
        // Set before show(), so the cards are built with this text size.
        runTask(app.container.notifier(settingsProvider).setTextSize(textSize));
        app.window.resize(pageWidth, 2400); // tall enough for the page to need no vertical scroll bar
        app.show();
        QTRY_VERIFY(app.loaded());
        // Waits until the layout has given the row its final width, since the inset and the scroll
        // range follow from it.
        QTRY_COMPARE(app.screen->findChild<QScrollArea *>("statCardRow")->width(), pageWidth - 32);
        for (StatCard *card : app.cards())
            QTEST(card->width(), "cardWidth");
        auto *row = app.screen->findChild<QScrollArea *>("statCardRow");
        QTEST(row->widget()->layout()->contentsMargins().left(), "inset");
        QTEST(row->widget()->layout()->contentsMargins().right(), "inset");
        // Seven cards that do not fit scroll sideways.
        QCOMPARE(row->horizontalScrollBar()->maximum() > 0, app.cards().first()->width() * 7 + 72 > pageWidth - 32);
    }

    void rowInsetForCardsOf100()
    {
        // (1000 − (7 × 100 + 6 × 12)) / 2 = (1000 − 772) / 2 = 114.
        QCOMPARE(statRowInset(1000, 100), 114);
        QCOMPARE(statRowInset(700, 100), 0);
        // An exact fit leaves nothing to share out between the sides.
        QCOMPARE(statRowInset(772, 100), 0);
    }

    void searchFieldOpensTheGlobalSearch()
    {
        BackendFixture f;
        DashboardApp app(f);
        app.show();
        // There is no wait for the figures here: the search field works while they are still
        // loading.
        QWidget *field = app.screen->findChild<QWidget *>("dashboardSearch");
        QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
        // Searched from the window, so the page is found whether it opens inside the screen or
        // over it.
        QTRY_VERIFY(app.window.findChild<GlobalSearchPage *>());
    }
};

VORMELD_TEST_MAIN(TstDashboardPage)
#include "tst_dashboard_page.moc"
