#pragma once

#include "platform/navigation/route_table.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace vormeld {

// The application's locations and the screen each one shows. Sign-in, sign-up
// and onboarding stand outside the main shell; every other page is shown inside
// it. "/invoices/new" stands before "/invoices/:id", so "new" is never taken for
// an invoice id.
RouteTable appRouteTable();

// The location the router starts at.
inline constexpr auto kInitialLocation = "/dashboard";

// Where a location leads for a signed-in or signed-out user: signed out, every
// location but "/login" and "/signup" leads to "/login"; signed in, those two
// lead to "/dashboard". Only the exact texts count as the two pages, so
// "/login?x" is not the sign-in page. None means "stay".
std::optional<QString> authRedirect(const QString &location, bool signedIn);

// The arguments a screen of the table takes, read from its location and the
// value handed along with the navigation. Only those its route names are set;
// an extra key that is missing (or of another type) reads as none.
struct ScreenArguments
{
    // ConversationDetailScreen, CustomerDetailScreen, InvoiceDetailScreen: the
    // record of the path. InvoiceFormScreen: the invoice to edit, none for a new one.
    std::optional<QString> id;
    std::optional<QString> threadId; // GmailThreadScreen
    std::optional<QString> uid;      // DomainMailThreadScreen
    std::optional<QString> subject;  // both mail thread screens: extra "subject"
    std::optional<QString> from;     // both mail thread screens: extra "from"
    std::optional<QString> category; // ContactSupportScreen: extra "category"
    std::optional<QString> context;  // ContactSupportScreen: extra "context"
    bool showUseInPost = false;      // AiImageScreen: extra "showUseInPost", false when absent
    // SocialPostDetailScreen: the extra itself, the post record to show (read it
    // with extraRecord<SocialPost>); the id in its path is not read.
    QVariant post;

    bool operator==(const ScreenArguments &) const = default;
};

ScreenArguments screenArguments(const RouteMatch &match);

} // namespace vormeld
