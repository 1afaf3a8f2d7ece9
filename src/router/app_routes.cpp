/*
 * Maps locations to screens, decides when the sign-in state must move the user elsewhere, and
 * turns a matched route into the values its screen is built from. A match carries a screen name,
 * path parameters and an extra; the name alone selects which extras are read. These functions keep
 * no state, so each result depends only on the arguments passed in. The screen names are plain
 * text shared with the registry, where the factories are looked up by the same names.
 */
#include "router/app_routes.h"

#include "platform/navigation/extra.h"

namespace vormeld {

namespace {

// Child patterns are written relative to their parent and have no leading slash, as with
// "whats-new" under "/settings".
Route page(const char *pattern, const char *screen, bool inShell, QList<Route> children = {})
{
    return Route{QString::fromLatin1(pattern), QString::fromLatin1(screen), inShell, std::move(children)};
}

} // namespace

RouteTable appRouteTable()
{
    constexpr bool outside = false;
    constexpr bool inside = true;
    return RouteTable({
        page("/login", "LoginScreen", outside),
        page("/signup", "SignupScreen", outside),
        page("/onboarding", "OnboardingScreen", outside),
        page("/dashboard", "DashboardScreen", inside),
        page("/conversations", "ConversationsListScreen", inside),
        page("/schedule", "ScheduleScreen", inside),
        page("/customers", "CustomersScreen", inside),
        page("/invoices", "InvoicesScreen", inside),
        page("/social", "SocialScreen", inside),
        page("/analytics", "AnalyticsScreen", inside),
        page("/gmail", "GmailInboxScreen", inside),
        page("/settings", "SettingsScreen", inside, {page("whats-new", "WhatsNewScreen", inside)}),
        page("/support", "ContactSupportScreen", inside),
        page("/conversation/:id", "ConversationDetailScreen", inside),
        page("/customers/:id", "CustomerDetailScreen", inside),
        page("/gmail/:threadId", "GmailThreadScreen", inside),
        page("/mail/domain/:uid", "DomainMailThreadScreen", inside),
        page("/social/:id", "SocialPostDetailScreen", inside),
        page("/team", "TeamScreen", inside),
        page("/ai-image", "AiImageScreen", inside),
        page("/invoices/new", "InvoiceFormScreen", inside),
        page("/invoices/:id", "InvoiceDetailScreen", inside, {page("edit", "InvoiceFormScreen", inside)}),
    });
}

std::optional<QString> authRedirect(const QString &location, bool signedIn)
{
    // Onboarding is not counted here although it stands outside the shell: signed out it leads to
    // "/login", signed in it stays.
    const bool authPage = location == QLatin1String("/login") || location == QLatin1String("/signup");
    if (!signedIn && !authPage)
        return QStringLiteral("/login");
    // A redirect settles after one step: signed in, "/login" gives "/dashboard", and "/dashboard"
    // then gives none.
    if (signedIn && authPage)
        return QString::fromLatin1(kInitialLocation);
    return std::nullopt;
}

ScreenArguments screenArguments(const RouteMatch &match)
{
    ScreenArguments args;
    // The names compared below must equal the table's text exactly; a screen renamed only there
    // would lose its extras.
    const QString screen = match.name();
    if (screen == QLatin1String("SocialPostDetailScreen")) {
        args.post = match.extra;
        return args;
    }
    // An absent parameter becomes none, not an empty string: "/gmail/abc" sets threadId to "abc"
    // and leaves id and uid as none.
    const auto param = [&match](const char *name) -> std::optional<QString> {
        const auto it = match.params.constFind(QString::fromLatin1(name));
        return it == match.params.cend() ? std::nullopt : std::optional<QString>(*it);
    };
    args.id = param("id");
    args.threadId = param("threadId");
    args.uid = param("uid");
    if (screen == QLatin1String("GmailThreadScreen") || screen == QLatin1String("DomainMailThreadScreen")) {
        args.subject = extraText(match.extra, QStringLiteral("subject"));
        args.from = extraText(match.extra, QStringLiteral("from"));
    } else if (screen == QLatin1String("ContactSupportScreen")) {
        args.category = extraText(match.extra, QStringLiteral("category"));
        args.context = extraText(match.extra, QStringLiteral("context"));
    } else if (screen == QLatin1String("AiImageScreen")) {
        args.showUseInPost = extraFlag(match.extra, QStringLiteral("showUseInPost"));
    }
    return args;
}

} // namespace vormeld
