// The application's route table, its sign-in redirect and the arguments each
// screen is handed: pure tables, no backend.
#include "platform/navigation/router.h"
#include "router/app_routes.h"
#include "router/auth_refresh_notifier.h"
#include "support/test_main.h"

#include <QSignalSpy>
#include <QTest>

using namespace vormeld;

namespace {

// The arguments that are set, as "name=value" items in a fixed order.
QString describe(const ScreenArguments &args)
{
    // Unset fields add nothing, so arguments with no field set give an empty string, while a field
    // set to an empty text still shows up as "id=".
    QStringList items;
    const auto text = [&items](const char *name, const std::optional<QString> &value) {
        if (value)
            items.append(QLatin1String(name) + u'=' + *value);
    };
    // The order of these calls is the order the expected strings in routes_data() must use: a
    // Gmail thread reads "threadId=t7;subject=Offer;from=...", whatever the order of the keys in
    // its extra.
    text("id", args.id);
    text("threadId", args.threadId);
    text("uid", args.uid);
    text("subject", args.subject);
    text("from", args.from);
    text("category", args.category);
    text("context", args.context);
    // A plain bool has no unset state: false and "not given" both leave the item out.
    if (args.showUseInPost)
        items.append(QStringLiteral("showUseInPost"));
    // The post is a QVariant shown through toString(), so a row has to pass a record that converts
    // to text, such as a QString.
    if (args.post.isValid())
        items.append(QStringLiteral("post=") + args.post.toString());
    return items.join(u';');
}

// Wraps the items as a QVariant holding a QVariantMap, the form in which a caller passes named
// extras with a location. A repeated key keeps its last value.
QVariant extraMap(std::initializer_list<std::pair<QString, QVariant>> items)
{
    QVariantMap map;
    for (const auto &[key, value] : items)
        map.insert(key, value);
    return map;
}

// A stream whose subscriber the test drives by hand.
struct ManualAuthStream
{
    // Empty until something listens to the stream, and empty again once that subscription is
    // cancelled, so a test can read the subscription's state from it.
    std::function<void(const AuthState &)> subscriber;
    int cancelled = 0;

    // The stream captures this object by pointer, so the object must stay in place and outlive
    // whoever listens.
    Stream<AuthState> stream()
    {
        // Runs when the stream is listened to. There is one slot for the callback, so a second
        // listener would replace the first. Errors are never sent, hence the unnamed handler.
        return Stream<AuthState>([this](Stream<AuthState>::DataFn onData, Stream<AuthState>::ErrorFn) {
            subscriber = std::move(onData);
            return Subscription([this] {
                ++cancelled;
                subscriber = nullptr;
            });
        });
    }
};

} // namespace

// Qt Test calls each slot once per row of the slot named alike with "_data", and a slot without
// one just once.
class TestAppRoutes : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void redirect_data()
    {
        // The columns, the values streamed by row() and the QFETCH calls in redirect() have to
        // agree in order, name and type.
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char *tag, bool in, const char *location, const char *expected) {
            QTest::newRow(tag) << in << QString::fromLatin1(location) << QString::fromLatin1(expected);
        };
        row("signed out at start", false, "/dashboard", "/login");
        row("restored session", true, "/dashboard", "/dashboard");
        // The whole location is compared, query included. "/login?x" therefore does not count as
        // the sign-in page: signed out it leads to the plain "/login", and signed in, further
        // down, it stays where it is.
        row("sign-in page with a query, signed out", false, "/login?x", "/login");
        row("onboarding signed out", false, "/onboarding", "/login");
        row("onboarding signed in", true, "/onboarding", "/onboarding");
        row("sign-up page signed out", false, "/signup", "/signup");
        row("sign-in page signed in", true, "/login", "/dashboard");
        row("sign-up page signed in", true, "/signup", "/dashboard");
        row("sign-in page with a query, signed in", true, "/login?x", "/login?x");
        row("invoice form signed out", false, "/invoices/7/edit", "/login");
        // The redirect comes before the error page: signed out, even a location without a route
        // ends on "/login".
        row("unknown location signed out", false, "/nowhere", "/login");
    }

    // The rule alone, and as the router of the application's table applies it.
    void redirect()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, location);
        QFETCH(QString, expected);

        // No value from authRedirect means "stay", so the location itself is then the expected
        // result.
        QCOMPARE(authRedirect(location, signedIn).value_or(location), expected);
        const Router router(appRouteTable(), location,
                            [signedIn](const RouterState &state) { return authRedirect(state.location, signedIn); });
        // The redirect replaces the requested location instead of stacking on it, so there is no
        // entry below to go back to.
        QCOMPARE(router.stack().size(), 1);
        QCOMPARE(router.currentLocation(), expected);
        QVERIFY(!router.currentMatch().isError());
    }

    void routes_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QVariant>("extra");
        QTest::addColumn<QString>("screen"); // empty: the error page
        QTest::addColumn<bool>("inShell");
        QTest::addColumn<QString>("arguments");
        // The location doubles as the row's tag, so this helper suits locations listed once; those
        // repeated with different extras go through tagged().
        const auto row = [](const char *location, const QVariant &extra, const char *screen, bool inShell,
                            const char *arguments) {
            QTest::newRow(location) << QString::fromLatin1(location) << extra << QString::fromLatin1(screen)
                                    << inShell << QString::fromLatin1(arguments);
        };
        // Sets inShell to true for its rows, so a screen outside the shell needs row() instead.
        const auto tagged = [](const char *tag, const char *location, const QVariant &extra, const char *screen,
                               const char *arguments) {
            QTest::newRow(tag) << QString::fromLatin1(location) << extra << QString::fromLatin1(screen) << true
                               << QString::fromLatin1(arguments);
        };
        row("/login", {}, "LoginScreen", false, "");
        row("/signup", {}, "SignupScreen", false, "");
        row("/onboarding", {}, "OnboardingScreen", false, "");
        row("/dashboard", {}, "DashboardScreen", true, "");
        row("/conversations", {}, "ConversationsListScreen", true, "");
        row("/schedule", {}, "ScheduleScreen", true, "");
        row("/customers", {}, "CustomersScreen", true, "");
        row("/invoices", {}, "InvoicesScreen", true, "");
        row("/social", {}, "SocialScreen", true, "");
        row("/analytics", {}, "AnalyticsScreen", true, "");
        row("/gmail", {}, "GmailInboxScreen", true, "");
        row("/settings", {}, "SettingsScreen", true, "");
        row("/settings/whats-new", {}, "WhatsNewScreen", true, "");
        row("/team", {}, "TeamScreen", true, "");
        row("/conversation/c-1", {}, "ConversationDetailScreen", true, "id=c-1");
        row("/customers/k9", {}, "CustomerDetailScreen", true, "id=k9");
        // "new" is never an invoice id; "edit" below an invoice opens its form.
        row("/invoices/new", {}, "InvoiceFormScreen", true, "");
        row("/invoices/42", {}, "InvoiceDetailScreen", true, "id=42");
        row("/invoices/42/edit", {}, "InvoiceFormScreen", true, "id=42");
        // A further segment does not fall back to the invoice's own page. An error match has no
        // name, no arguments and lies outside the shell.
        row("/invoices/42/other", {}, "", false, "");
        row("/nowhere", {}, "", false, "");

        tagged("ai-image without extra", "/ai-image", {}, "AiImageScreen", "");
        tagged("ai-image with showUseInPost", "/ai-image", extraMap({{QStringLiteral("showUseInPost"), true}}),
               "AiImageScreen", "showUseInPost");
        tagged("ai-image with showUseInPost false", "/ai-image",
               extraMap({{QStringLiteral("showUseInPost"), false}}), "AiImageScreen", "");
        // The flag must be a real bool. QVariant's own toBool() would turn the text "true" into
        // true, so this row fails if the type check is dropped.
        tagged("ai-image with a text flag", "/ai-image", extraMap({{QStringLiteral("showUseInPost"), "true"}}),
               "AiImageScreen", "");
        tagged("support without extra", "/support", {}, "ContactSupportScreen", "");
        tagged("support with category and context", "/support",
               extraMap({{QStringLiteral("category"), "Inappropriate AI-Generated Content"},
                         {QStringLiteral("context"), "The reply said: hi"}}),
               "ContactSupportScreen", "category=Inappropriate AI-Generated Content;context=The reply said: hi");
        tagged("support with context only", "/support", extraMap({{QStringLiteral("context"), "Hello"}}),
               "ContactSupportScreen", "context=Hello");
        // The thread id comes from the path, the subject and sender from the extra.
        tagged("gmail thread with subject and sender", "/gmail/t7",
               extraMap({{QStringLiteral("subject"), "Offer"}, {QStringLiteral("from"), "Ann <ann@example.com>"}}),
               "GmailThreadScreen", "threadId=t7;subject=Offer;from=Ann <ann@example.com>");
        tagged("own-domain message without extra", "/mail/domain/311", {}, "DomainMailThreadScreen", "uid=311");
        // Here the extra is the record itself, not a map with named entries. The "p1" of the path
        // is not among the arguments.
        tagged("social post with its record", "/social/p1", QVariant(QStringLiteral("the post")),
               "SocialPostDetailScreen", "post=the post");
        tagged("social post without a record", "/social/p1", {}, "SocialPostDetailScreen", "");
    }

    void routes()
    {
        QFETCH(QString, location);
        QFETCH(QVariant, extra);
        QFETCH(QString, screen);
        QFETCH(bool, inShell);
        QFETCH(QString, arguments);

        // The table is asked directly, without a router, so no redirect takes part.
        const RouteMatch match = appRouteTable().match(location, extra);
        QCOMPARE(match.name(), screen);
        QCOMPARE(match.isError(), screen.isEmpty());
        QCOMPARE(match.inShell, inShell);
        // Comparing the full description also catches an argument that is set but not expected.
        QCOMPARE(describe(screenArguments(match)), arguments);
    }

    void refreshSignalFollowsEveryEventUntilDisposed()
    {
        ManualAuthStream auth;
        // Declared after the stream's owner, so it is destroyed first, while the captured pointer
        // is still valid.
        AuthRefreshNotifier notifier(auth.stream());
        QSignalSpy notified(&notifier, &AuthRefreshNotifier::notified);
        QVERIFY(auth.subscriber);

        // The session is left empty even for SignedIn: the notifier has to signal for the event as
        // such, once for each of the five.
        for (const AuthChangeEvent event : {AuthChangeEvent::InitialSession, AuthChangeEvent::SignedIn,
                                            AuthChangeEvent::TokenRefreshed, AuthChangeEvent::UserUpdated,
                                            AuthChangeEvent::SignedOut})
            auth.subscriber(AuthState{event, std::nullopt});
        QCOMPARE(notified.size(), 5);

        notifier.dispose();
        QCOMPARE(auth.cancelled, 1);
        // Cleared by the cancel callback, so no later event could reach the notifier.
        QVERIFY(!auth.subscriber);
        emit notifier.notified(); // the listeners are gone as well
        // A spy still connected would have counted a sixth signal.
        QCOMPARE(notified.size(), 5);
    }
};

VORMELD_TEST_GUILESS_MAIN(TestAppRoutes)
#include "tst_app_routes.moc"
