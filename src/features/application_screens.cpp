/*
 * Builds one registry by handing it by reference to each feature's register function in turn, then
 * returns it by value, so the caller gets its own copy with no shared state behind it. The
 * features know nothing of each other here: a new screen takes part by having its register
 * function called in this list. Control runs straight down, so the position of a call decides what
 * is already registered when it runs.
 */
#include "features/application_screens.h"

#include "features/analytics/analytics_screen.h"
#include "features/auth/auth_screens.h"
#include "features/conversations/conversations_list_screen.h"
#include "features/customers/customer_detail_screen.h"
#include "features/customers/customers_screen.h"
#include "features/dashboard/dashboard_screen.h"
#include "features/invoices/invoice_detail_screen.h"
#include "features/invoices/invoice_form_screen.h"
#include "features/invoices/invoices_screen.h"
#include "features/mail/gmail_inbox_screen.h"
#include "features/messages/conversation_detail_screen.h"
#include "features/onboarding/onboarding_screen.h"
#include "features/placeholders/placeholder_screens.h"
#include "features/schedule/schedule_screen.h"
#include "features/settings/contact_support_screen.h"
#include "features/settings/settings_screen.h"
#include "features/shell/main_shell.h"
#include "features/social/social_screen.h"
#include "features/social/social_post_detail_screen.h"

namespace vormeld {

ScreenRegistry applicationScreens()
{
    ScreenRegistry registry;
    registerPlaceholderScreens(registry);
    registerMainShell(registry);
    registerAuthScreens(registry);
    registerOnboardingScreen(registry);
    registerConversationScreens(registry);
    registerMessageScreens(registry);
    registerCustomersScreen(registry);
    registerCustomerDetailScreen(registry);
    registerMailScreens(registry);
    registerInvoicesScreen(registry);
    registerInvoiceFormScreen(registry);
    registerInvoiceDetailScreen(registry);
    registerSettingsScreens(registry);
    registerSocialScreen(registry);
    registerScheduleScreen(registry);
    registerAnalyticsScreen(registry);
    registerAccountScreens(registry);
    registerPostAndImageScreens(registry);
    registerDashboardScreen(registry);
    return registry;
}

} // namespace vormeld
