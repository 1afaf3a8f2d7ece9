/*
 * Builds the route table shared by the navigation tests, as a fresh value on each call, so no test
 * can alter another's routes. Paths and page names here are repeated as literals in the
 * expectations of those tests, so a change has to be made in both places.
 */
#pragma once

#include "platform/navigation/route_table.h"

// A table shaped like the application's: three pages outside the shell, the
// rest inside it, "/invoices/new" before "/invoices/:id" with its child "edit".
inline vormeld::RouteTable testRoutes()
{
    using vormeld::Route;
    // Shorthand for a top-level route inside the shell without children; anything else is spelled
    // out below.
    const auto page = [](const char *pattern, const char *name) {
        return Route{QString::fromLatin1(pattern), QString::fromLatin1(name), true, {}};
    };
    // The "edit" child is marked false for the shell, yet its matches are expected inside it: the
    // parent's flag decides.
    return vormeld::RouteTable({
        Route{QStringLiteral("/login"), QStringLiteral("LoginScreen"), false, {}},
        Route{QStringLiteral("/signup"), QStringLiteral("SignupScreen"), false, {}},
        Route{QStringLiteral("/onboarding"), QStringLiteral("OnboardingScreen"), false, {}},
        page("/dashboard", "DashboardScreen"),
        page("/conversations", "ConversationsListScreen"),
        page("/customers", "CustomersScreen"),
        page("/invoices", "InvoicesScreen"),
        page("/social", "SocialScreen"),
        page("/support", "ContactSupportScreen"),
        page("/conversation/:id", "ConversationDetailScreen"),
        page("/customers/:id", "CustomerDetailScreen"),
        page("/gmail/:threadId", "GmailThreadScreen"),
        page("/mail/domain/:uid", "DomainMailThreadScreen"),
        page("/social/:id", "SocialPostDetailScreen"),
        page("/ai-image", "AiImageScreen"),
        page("/invoices/new", "InvoiceFormScreen"),
        Route{QStringLiteral("/invoices/:id"), QStringLiteral("InvoiceDetailScreen"), true,
              {Route{QStringLiteral("edit"), QStringLiteral("InvoiceFormScreen"), false, {}}}},
    });
}
