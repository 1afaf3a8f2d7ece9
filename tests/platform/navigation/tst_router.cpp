/*
 * Drives the router through redirects, go, push and pop, pages opened for a result, and navigation
 * requested while a change is being announced. A fake authentication object and a redirect rule
 * stand in for the application's; the router consults the rule for its initial location and for
 * each go and push tested here, and again when the refresh signal fires. Results are observed
 * through the stack's locations, the page keys and the kind of change that stackChanged carries.
 * Two orderings matter throughout: navigation requested by a listener waits its turn, and a page's
 * result arrives later, from the event loop.
 */
#include "platform/navigation/router.h"
#include "support/run_task.h"
#include "support/test_main.h"
#include "test_routes.h"

#include <QSignalSpy>
#include <QTest>

using namespace vormeld;

namespace {

// Stands in for the authentication state and its change signal.
class FakeAuth : public QObject
{
    Q_OBJECT
public:
    // Written directly to set up the state before a router exists; later changes go through set(),
    // which also announces them.
    bool signedIn = false;

    // The state is stored before the signal, because the redirect rule reads it while the signal
    // is being delivered. It emits even when the value stays the same, which the tests use for
    // refreshes that must not move anything.
    void set(bool in)
    {
        signedIn = in;
        emit changed();
    }

Q_SIGNALS:
    void changed();
};

// The application's rule: signed out, only the two authentication pages are
// shown; signed in, those two lead to the dashboard.
Router::Redirect authRedirect(const FakeAuth *auth)
{
    // Captures the pointer and not the current value, so each call sees the latest state. `auth`
    // must therefore outlive the router, and the tests declare it first.
    return [auth](const RouterState &state) -> std::optional<QString> {
        // The location includes its query, so "/login?x" doesn't count as an authentication page:
        // signed out, it is sent to plain "/login". "/login/?" arrives here already reduced to
        // "/login" and is accepted.
        const bool authPage = state.location == QLatin1String("/login")
                              || state.location == QLatin1String("/signup");
        if (!auth->signedIn && !authPage)
            return QStringLiteral("/login");
        if (auth->signedIn && authPage)
            return QStringLiteral("/dashboard");
        // Ends the chain. Both targets above reach this point on the next call, "/login" when
        // signed out and "/dashboard" when signed in, so the rule can't loop.
        return std::nullopt;
    };
}

// Ordered from the bottom page to the current one on top.
QStringList locations(const Router &router)
{
    QStringList out;
    for (const RouteMatch &m : router.stack())
        out.append(m.location);
    return out;
}

// Reads the first signal argument of each recorded emission, giving the kinds of change in the
// order they were announced.
QList<Router::Change> changes(const QSignalSpy &spy)
{
    QList<Router::Change> out;
    for (const QList<QVariant> &args : spy)
        out.append(args.at(0).value<Router::Change>());
    return out;
}

// The ways in which a page opened for a result can leave the stack; a data row picks one and the
// switch in pushForResult() carries it out.
enum class Ending { PopWithResult, PopWithoutResult, PopAfterPageAbove, Go, SignOut, RouterDeleted };

} // namespace

class TestRouter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void redirect_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("expected");

        const auto row = [](const char *tag, bool in, const char *location, const char *expected) {
            QTest::newRow(tag) << in << QString::fromLatin1(location) << QString::fromLatin1(expected);
        };
        row("signed out at start", false, "/dashboard", "/login");
        row("restored session", true, "/dashboard", "/dashboard");
        row("sign-in page with a query", false, "/login?x", "/login");
        row("sign-in page with slash and empty query", false, "/login/?", "/login");
        row("onboarding signed out", false, "/onboarding", "/login");
        row("onboarding signed in", true, "/onboarding", "/onboarding");
        row("sign-up page signed out", false, "/signup", "/signup");
        row("sign-up page signed in", true, "/signup", "/dashboard");
        row("sign-in page signed in", true, "/login", "/dashboard");
        row("detail page signed out", false, "/conversation/c1", "/login");
        // The rule is applied to locations without a route too: signed out, they lead to the
        // sign-in page and not to the error page.
        row("unknown location signed out", false, "/nowhere", "/login");
        row("unknown location signed in", true, "/nowhere", "/nowhere");
    }

    void redirect()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, location);
        QFETCH(QString, expected);
        FakeAuth auth;
        auth.signedIn = signedIn;

        // As the initial location, and as the target of a go and of a push.
        const Router started(testRoutes(), location, authRedirect(&auth));
        QCOMPARE(locations(started), QStringList{expected});

        // A start page that the rule leaves alone in the given state, so that a redirect seen
        // afterwards comes from the go or push under test.
        const QString neutral = signedIn ? QStringLiteral("/support") : QStringLiteral("/signup");
        Router gone(testRoutes(), neutral, authRedirect(&auth));
        gone.go(location);
        QCOMPARE(locations(gone), QStringList{expected});

        Router pushed(testRoutes(), neutral, authRedirect(&auth));
        pushed.push(location);
        // A redirected push still pushes: signed in, pushing "/login" gives "/support" with
        // "/dashboard" above it. Equal neighbours aren't merged either, as pushing "/signup" onto
        // "/signup" leaves two entries.
        QCOMPARE(locations(pushed), (QStringList{neutral, expected}));
    }

    void redirectLimit_data()
    {
        QTest::addColumn<int>("chain"); // redirects the rule asks for; 0: an endless loop
        QTest::addColumn<int>("calls");
        QTest::addColumn<QString>("expected"); // empty: the error page

        // One call asks for the redirect and a second one finds nothing more to do, hence one call
        // more than redirects.
        QTest::newRow("one") << 1 << 2 << QStringLiteral("/step/1");
        QTest::newRow("five") << 5 << 6 << QStringLiteral("/step/5");
        // Five redirects are the most that is followed. The calls see n = 0 to 5, and the sixth
        // still asks for another step, which ends in the error page without a seventh call.
        QTest::newRow("six") << 6 << 6 << QString();
        QTest::newRow("loop") << 0 << 6 << QString();
    }

    void redirectLimit()
    {
        QFETCH(int, chain);
        QFETCH(int, calls);
        QFETCH(QString, expected);

        const RouteTable table({Route{QStringLiteral("/step/:n"), QStringLiteral("Step"), false, {}}});
        int called = 0;
        const auto redirect = [&](const RouterState &state) -> std::optional<QString> {
            ++called;
            const int n = state.params.value(QStringLiteral("n")).toInt();
            // Switches between "/step/0" and "/step/1" without end, so only the router's limit can
            // stop it.
            if (chain == 0)
                return QStringLiteral("/step/%1").arg(1 - n);
            if (n < chain)
                return QStringLiteral("/step/%1").arg(n + 1);
            return std::nullopt;
        };
        const Router router(table, QStringLiteral("/step/0"), redirect);
        // The constructor alone causes these calls, since the initial location passes through the
        // rule like a later one.
        QCOMPARE(called, calls);
        // Giving up still leaves one entry, the error page, so there is a current match to show.
        QCOMPARE(router.stack().size(), 1);
        QCOMPARE(router.currentMatch().isError(), expected.isEmpty());
        if (expected.isEmpty())
            QVERIFY(router.currentMatch().error.startsWith(QStringLiteral("Too many redirects")));
        else
            QCOMPARE(router.currentLocation(), expected);
    }

    void redirectSeesCompleteLocationAndKeepsExtra()
    {
        QStringList seen;
        const auto redirect = [&](const RouterState &state) -> std::optional<QString> {
            seen.append(state.location);
            if (state.location.startsWith(QStringLiteral("/old-image")))
                return QStringLiteral("/ai-image");
            return std::nullopt;
        };
        Router router(testRoutes(), QStringLiteral("/dashboard"), redirect);
        // Forgets the call made for the initial location.
        seen.clear();
        const QVariantMap extra{{QStringLiteral("showUseInPost"), true}};
        router.push(QStringLiteral("/old-image/?x=1"), extra);
        // The rule gets the location with its slash trimmed and its query kept. "/old-image" has
        // no route, so the rule must run before an unknown location is settled as an error. The
        // second entry is the check of the redirect target.
        QCOMPARE(seen, (QStringList{QStringLiteral("/old-image?x=1"), QStringLiteral("/ai-image")}));
        QCOMPARE(router.currentMatch().name(), QStringLiteral("AiImageScreen"));
        // The extra belongs to the request and not to its location, so it reaches the page that
        // the redirect chose.
        QCOMPARE(router.currentMatch().extra, QVariant(extra));
    }

    void goPushPop()
    {
        Router router(testRoutes(), QStringLiteral("/dashboard"));
        QSignalSpy spy(&router, &Router::stackChanged);
        // A key identifies one page and not its location: it stays the same while that page is on
        // the stack, and pushing the same location again yields another.
        const quint64 dashboardKey = router.currentMatch().key;
        QVERIFY(!router.canPop());

        router.push(QStringLiteral("/conversation/c1"));
        const quint64 conversationKey = router.currentMatch().key;
        router.push(QStringLiteral("/customers/k1"));
        QCOMPARE(locations(router), (QStringList{QStringLiteral("/dashboard"), QStringLiteral("/conversation/c1"),
                                                 QStringLiteral("/customers/k1")}));
        QVERIFY(router.canPop());
        QCOMPARE(router.currentMatch().params.value(QStringLiteral("id")), QStringLiteral("k1"));
        QVERIFY(router.currentMatch().inShell);

        router.pop();
        QCOMPARE(router.currentLocation(), QStringLiteral("/conversation/c1"));
        QCOMPARE(router.currentMatch().key, conversationKey); // the page below is the same page
        router.pop();
        router.pop(); // nothing below the dashboard: ignored, no signal
        QCOMPARE(locations(router), QStringList{QStringLiteral("/dashboard")});
        QCOMPARE(router.currentMatch().key, dashboardKey);

        // Going to the bottom location keeps its page; the detail page is left.
        router.push(QStringLiteral("/conversation/c1"));
        QVERIFY(router.currentMatch().key != conversationKey); // a new page, not the old one
        router.go(QStringLiteral("/dashboard"));
        QCOMPARE(locations(router), QStringList{QStringLiteral("/dashboard")});
        QCOMPARE(router.currentMatch().key, dashboardKey);

        // Another location replaces the page, which shows in the new key.
        router.go(QStringLiteral("/customers"));
        QVERIFY(router.currentMatch().key != dashboardKey);
        router.go(QStringLiteral("/nowhere"));
        QVERIFY(router.currentMatch().isError());
        QVERIFY(!router.currentMatch().inShell);
        QCOMPARE(router.stack().size(), 1);

        using C = Router::Change;
        // Eight entries for nine calls: two pushes, two pops, one push and three gos. The pop with
        // nothing below it left no entry.
        QCOMPARE(changes(spy), (QList<C>{C::Push, C::Push, C::Pop, C::Pop, C::Push, C::Go, C::Go, C::Go}));
    }

    void pushForResult_data()
    {
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<QVariant>("expected");

        const QVariant url(QStringLiteral("https://img/1.png"));
        QTest::newRow("popped with a result") << Ending::PopWithResult << url;
        QTest::newRow("popped without one") << Ending::PopWithoutResult << QVariant();
        QTest::newRow("popped after the page above it") << Ending::PopAfterPageAbove << url;
        QTest::newRow("left by a go") << Ending::Go << QVariant();
        QTest::newRow("left by a sign-out") << Ending::SignOut << QVariant();
        QTest::newRow("router destroyed") << Ending::RouterDeleted << QVariant();
    }

    void pushForResult()
    {
        QFETCH(Ending, ending);
        QFETCH(QVariant, expected);
        FakeAuth auth;
        auth.signedIn = true;
        // Held by a pointer so that one row can destroy the router while its result is still
        // awaited. It is declared after `auth`, which the rule points to.
        auto router = std::make_unique<Router>(testRoutes(), QStringLiteral("/social"), authRedirect(&auth));
        router->setRefreshSignal(&auth, &FakeAuth::changed);

        // The push takes place during this call, before anyone awaits the task: the next line
        // already finds the image page on top. The task stands only for the result.
        QCoro::Task<QVariant> result =
            router->pushForResult(QStringLiteral("/ai-image"), QVariantMap{{QStringLiteral("showUseInPost"), true}});
        QCOMPARE(router->currentMatch().name(), QStringLiteral("AiImageScreen"));

        switch (ending) {
        case Ending::PopWithResult:
            router->pop(QStringLiteral("https://img/1.png"));
            break;
        case Ending::PopWithoutResult:
            router->pop();
            break;
        case Ending::PopAfterPageAbove:
            router->push(QStringLiteral("/support"));
            router->pop(QStringLiteral("not for the image page"));
            // Gives a wrongly delivered result the chance to arrive; without this the check below
            // would pass even if the upper page's result had gone to the image page.
            QCoreApplication::processEvents();
            QVERIFY(!result.isReady());
            router->pop(QStringLiteral("https://img/1.png"));
            break;
        case Ending::Go:
            router->go(QStringLiteral("/dashboard"));
            break;
        case Ending::SignOut:
            // Reaches the router through the refresh signal. The redirect replaces the stack, and
            // the abandoned page ends with a null result.
            auth.set(false);
            QCOMPARE(router->currentLocation(), QStringLiteral("/login"));
            break;
        case Ending::RouterDeleted:
            // Someone waiting must still get an answer, here a null one, although the router that
            // would have produced it is gone.
            router.reset();
            break;
        }
        QVERIFY(!result.isReady()); // delivered from the event loop, not in the middle of the navigation
        // A task can only be moved, not copied; it is run to its end here and consumed.
        QCOMPARE(test::runTask(std::move(result)), expected);
    }

    void destroyedByAListener()
    {
        // A plain pointer, because the listener deletes the router in the middle of the router's
        // own signal. After announcing a change the router therefore can't assume that it still
        // exists.
        auto *router = new Router(testRoutes(), QStringLiteral("/dashboard"));
        // Declared outside the listener so that the task survives both the listener and the
        // router.
        std::optional<QCoro::Task<QVariant>> queued;
        connect(router, &Router::stackChanged, this, [&] {
            queued = router->pushForResult(QStringLiteral("/ai-image")); // queued, never carried out
            delete router;
        });
        router->push(QStringLiteral("/support"));
        QVERIFY(queued);
        // A queued push that never took place still completes its task with a null result, instead
        // of leaving the caller waiting forever.
        QCOMPARE(test::runTask(std::move(*queued)), QVariant());
    }

    void reentrantNavigationFromAListener()
    {
        Router router(testRoutes(), QStringLiteral("/dashboard"));
        QStringList first;
        QStringList second;
        // Connected first, so it asks for the next navigation before the second listener has heard
        // of the current change. Carried out at once, that would show the second listener later
        // states first and out of order.
        connect(&router, &Router::stackChanged, this, [&] {
            const QString at = router.currentLocation();
            if (at == QLatin1String("/conversation/c1"))
                router.push(QStringLiteral("/customers/k1"));
            else if (at == QLatin1String("/customers/k1"))
                router.go(QStringLiteral("/invoices"));
            // Queued: the state stays what this change announced until every listener saw it.
            first.append(at + u'|' + router.currentLocation());
        });
        connect(&router, &Router::stackChanged, this, [&] {
            second.append(locations(router).join(u','));
        });

        router.push(QStringLiteral("/conversation/c1"));

        // The queue is worked off before the outer push returns, so the end of the chain is
        // visible without running an event loop.
        QCOMPARE(locations(router), QStringList{QStringLiteral("/invoices")});
        QCOMPARE(first, (QStringList{QStringLiteral("/conversation/c1|/conversation/c1"),
                                     QStringLiteral("/customers/k1|/customers/k1"),
                                     QStringLiteral("/invoices|/invoices")}));
        // The first entry doesn't contain "/customers/k1", although that push had been requested
        // by the time this listener was called.
        QCOMPARE(second, (QStringList{QStringLiteral("/dashboard,/conversation/c1"),
                                      QStringLiteral("/dashboard,/conversation/c1,/customers/k1"),
                                      QStringLiteral("/invoices")}));
    }

    void signOutFromAPushedDetailPageReplacesTheStack()
    {
        FakeAuth auth;
        auth.signedIn = true;
        Router router(testRoutes(), QStringLiteral("/dashboard"), authRedirect(&auth));
        router.setRefreshSignal(&auth, &FakeAuth::changed);
        router.push(QStringLiteral("/conversations"));
        router.push(QStringLiteral("/conversation/c1"));
        // Created after the two pushes, so it records only what the authentication signal causes.
        QSignalSpy spy(&router, &Router::stackChanged);

        auth.set(true); // a token refresh: nothing moves
        QCOMPARE(spy.count(), 0);

        auth.set(false);
        QCOMPARE(locations(router), QStringList{QStringLiteral("/login")});
        QVERIFY(!router.canPop());
        QVERIFY(!router.currentMatch().inShell);

        // The rule accepts "/login" when signed out, so this emission changes nothing. Of the four
        // emissions up to here, two move the stack, which gives the two Refresh entries below.
        auth.set(false); // already on the sign-in page
        auth.set(true);
        QCOMPARE(locations(router), QStringList{QStringLiteral("/dashboard")});
        QCOMPARE(changes(spy), (QList<Router::Change>{Router::Change::Refresh, Router::Change::Refresh}));

        // A new refresh signal replaces the old one.
        FakeAuth other;
        router.setRefreshSignal(&other, &FakeAuth::changed);
        auth.set(false);
        QCOMPARE(router.currentLocation(), QStringLiteral("/dashboard"));
        // Only the signal of `other` matters; its value is never read. The rule still looks at
        // `auth`, signed out two lines earlier, and this emission is what makes the router ask
        // again.
        other.set(false);
        QCOMPARE(router.currentLocation(), QStringLiteral("/login"));
    }

    void signOutDuringAnotherNavigationIsQueued()
    {
        FakeAuth auth;
        auth.signedIn = true;
        Router router(testRoutes(), QStringLiteral("/dashboard"), authRedirect(&auth));
        router.setRefreshSignal(&auth, &FakeAuth::changed);
        QStringList seen;
        connect(&router, &Router::stackChanged, this, [&](Router::Change change) {
            // Notes the kind of change next to the location, so the list shows both what happened
            // and in which order.
            seen.append(QString::fromLatin1(QMetaEnum::fromType<Router::Change>().valueToKey(int(change)))
                        + u' ' + router.currentLocation());
            // True for the push alone: when the refresh is announced the location is "/login", so
            // the sign-out isn't triggered again.
            if (router.currentLocation() == QLatin1String("/conversation/c1"))
                auth.set(false); // e.g. the page finds its session gone
        });
        router.push(QStringLiteral("/conversation/c1"));
        // The push is announced with its own location before the sign-out takes effect, and the
        // refresh then clears the whole stack, the dashboard included.
        QCOMPARE(seen, (QStringList{QStringLiteral("Push /conversation/c1"), QStringLiteral("Refresh /login")}));
        QCOMPARE(locations(router), QStringList{QStringLiteral("/login")});
    }
};

VORMELD_TEST_GUILESS_MAIN(TestRouter)
#include "tst_router.moc"
