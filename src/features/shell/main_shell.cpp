/*
 * Frames the signed-in pages with the tab bar and runs the work tied to that frame: message
 * notifications, reactions to authentication events and the update offer. The highlighted tab
 * follows the router's stack: a tap asks the router to go, and the bar moves when stackChanged
 * comes back. Realtime and authentication callbacks enter through lambdas that first check that
 * the shell still exists, then its handlers check m_released. release() sets that flag and is
 * called both on closing and on destruction, so a closed shell that has not been deleted yet stays
 * quiet.
 */
#include "features/shell/main_shell.h"

#include "data/core_providers.h"
#include "features/shell/update_dialog.h"
#include "platform/async/fire_and_forget.h"
#include "platform/backend/backend_client.h"
#include "platform/launcher/url_launcher.h"
#include "platform/prefs/preference_store.h"
#include "ui/widgets/message_bar.h"
#include "router/router_provider.h"
#include "router/screen_registry.h"
#include "services/notification/notification_service.h"
#include "update/update_providers.h"

#include <QPointer>
#include <QCloseEvent>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace vormeld {

namespace {

// Counted in code points, without the ellipsis that newMessagePreview appends.
constexpr int kPreviewLength = 80;

} // namespace

const QList<TabInfo> &shellTabs()
{
    using icons::AppIcon;
    // An entry's position is its tab index: the prefix table in currentTabIndex, the cells of the
    // bar and onTabTapped all rely on it. Moving an entry means renumbering that table.
    static const QList<TabInfo> tabs{
        {QStringLiteral("/dashboard"), QStringLiteral("Dashboard"), AppIcon::TabDashboard, AppIcon::TabDashboardFilled},
        {QStringLiteral("/conversations"), QStringLiteral("AI Assist"), AppIcon::TabRobot, AppIcon::TabRobotFilled},
        {QStringLiteral("/schedule"), QStringLiteral("Schedule"), AppIcon::TabCalendar, AppIcon::TabCalendarFilled},
        {QStringLiteral("/customers"), QStringLiteral("Customers"), AppIcon::TabPeople, AppIcon::TabPeopleFilled},
        {QStringLiteral("/invoices"), QStringLiteral("Invoices"), AppIcon::TabReceipt, AppIcon::TabReceiptFilled},
        {QStringLiteral("/social"), QStringLiteral("Social"), AppIcon::TabSparkles, AppIcon::TabSparklesFilled},
        {QStringLiteral("/analytics"), QStringLiteral("Analytics"), AppIcon::TabBarChart, AppIcon::TabBarChartFilled},
        {QStringLiteral("/gmail"), QStringLiteral("Mail"), AppIcon::TabMail, AppIcon::TabMailFilled},
        {QStringLiteral("/settings"), QStringLiteral("Settings"), AppIcon::TabGear, AppIcon::TabGearFilled},
    };
    return tabs;
}

int currentTabIndex(const QStringList &stack)
{
    // "/conversation/" needs its own row because "/conversation/42" does not start with
    // "/conversations". No location can match two rows, so their order is free.
    static const std::pair<const char *, int> prefixes[] = {
        {"/dashboard", 0}, {"/conversations", 1}, {"/conversation/", 1}, {"/schedule", 2},
        {"/customers", 3}, {"/invoices", 4},      {"/social", 5},        {"/analytics", 6},
        {"/gmail", 7},     {"/mail/", 7},         {"/settings", 8},
    };
    // With "/support" pushed over "/customers", the first pass matches nothing and the second
    // returns 3.
    for (auto entry = stack.crbegin(); entry != stack.crend(); ++entry) {
        for (const auto &[prefix, index] : prefixes) {
            if (entry->startsWith(QLatin1String(prefix)))
                return index;
        }
    }
    return 0;
}

namespace {

int tabOfStack(const Router &router)
{
    QStringList stack;
    for (const RouteMatch &entry : router.stack())
        stack << entry.location;
    return currentTabIndex(stack);
}

} // namespace

QString newMessagePreview(const QString &content)
{
    // end counts UTF-16 units while count counts code points. With 79 letters followed by an emoji
    // and more text, the loop stops at end 81 and keeps the emoji whole. A lone surrogate counts
    // as one character.
    qsizetype end = 0;
    for (int count = 0; count < kPreviewLength && end < content.size(); ++count) {
        const bool pair = content[end].isHighSurrogate() && end + 1 < content.size() && content[end + 1].isLowSurrogate();
        end += pair ? 2 : 1;
    }
    // Reached by short, exactly 80-character and empty messages alike, so the ellipsis appears
    // only when something was cut.
    if (end == content.size())
        return content;
    return content.left(end) + QChar(0x2026);
}

// The initializer of m_nav already reads *m_router, so m_router must stay declared before m_nav in
// the class.
MainShell::MainShell(QWidget *child, ProviderContainer &container, QWidget *parent)
    : ShellFrame(child, parent)
    , m_container(container)
    , m_router(container.read(routerProvider))
    , m_client(container.read(backendClientProvider))
    , m_nav(new ScrollableBottomNav(shellTabs(), tabOfStack(*m_router), this))
{
    setObjectName(QStringLiteral("MainShell"));
    frameLayout()->addWidget(m_nav);
    connect(m_nav, &ScrollableBottomNav::tapped, this, &MainShell::onTabTapped);
    // The one place that moves the highlight after construction, so navigation from elsewhere
    // updates the bar just as a tap does.
    connect(m_router.get(), &Router::stackChanged, this,
            [this] { m_nav->setCurrentIndex(tabOfStack(*m_router)); });
    listenForMessages();
    listenToAuth();
}

MainShell::~MainShell()
{
    // Covers a shell destroyed without being closed; after a close this call returns at once.
    release();
}

void MainShell::onTabTapped(int index)
{
    // The active tab does nothing, also on a detail page under it.
    if (index != tabOfStack(*m_router))
        m_router->go(shellTabs().at(index).path);
}

void MainShell::listenForMessages()
{
    m_channel = m_client->realtime().channel(QStringLiteral("shell-new-messages"));
    // No filter of our own: the backend's row rules decide which rows reach the user.
    m_channel->onPostgresChanges(PostgresChangeEvent::Insert, QStringLiteral("public"), QStringLiteral("messages"),
                                 QString(), [self = QPointer(this)](const PostgresChange &change) {
                                     // The callback belongs to the channel, not to this widget, so
                                     // it has to check that the shell still exists.
                                     if (self)
                                         self->onMessageInserted(change.newRecord);
                                 });
    m_channel->subscribe();
}

void MainShell::listenToAuth()
{
    // The subscription is kept in a member because release() has to cancel it.
    m_authSub = m_client->auth().onAuthStateChange().listen([self = QPointer(this)](const AuthState &state) {
        if (self)
            self->onAuthEvent(state);
    });
}

void MainShell::onMessageInserted(const Row &row)
{
    // The application itself writes only "user" and "ai" messages.
    if (m_released || row.value(QStringLiteral("sender")).toString() != QLatin1String("customer"))
        return;
    // The id is looked for anywhere in the location, so a detail page below the conversation
    // counts as showing it too.
    const QString conversationId = row.value(QStringLiteral("conversation_id")).toString();
    // The user is looking at that conversation already.
    if (conversationId.isEmpty() || m_router->currentLocation().contains(conversationId))
        return;
    fireAndForget(announce(conversationId, row.value(QStringLiteral("content")).toString()));
}

// Takes both strings by value: the coroutine outlives the call in onMessageInserted, and
// references to that call's temporaries would dangle after the first suspension.
QCoro::Task<> MainShell::announce(QString conversationId, QString content)
{
    // Guards the members across the suspension below; the shared pointer to the service keeps that
    // object alive without the shell.
    QPointer self = this;
    const std::shared_ptr<NotificationService> service = m_container.read(notificationServiceProvider);
    // A failed lookup or notification is dropped without a word; the next
    // message is handled as usual.
    try {
        const QueryBuilder query = m_client->from(QStringLiteral("conversations"))
                                       .select(QStringLiteral("customer_name"))
                                       .eq(QStringLiteral("id"), conversationId)
                                       .limit(1);
        const std::optional<Row> conversation = co_await query.maybeSingle();
        // The pointer is tested first because m_released may only be read while the shell exists.
        if (!self || m_released)
            co_return;
        // A missing conversation and a blank name both end up as "Customer".
        const QString name = conversation ? conversation->value(QStringLiteral("customer_name")).toString() : QString();
        const QString title = name.trimmed().isEmpty() ? QStringLiteral("Customer") : name;
        // Bound first: g++ 12 may destroy a temporary of a co_await's arguments twice.
        const QString body = newMessagePreview(content);
        co_await service->showNewMessageNotification(conversationId, title, body);
    } catch (...) {
    }
}

void MainShell::onAuthEvent(const AuthState &state)
{
    // A sign-out is left to the router's redirect, and a token refresh changes nothing here.
    if (m_released || state.event == AuthChangeEvent::SignedOut || state.event == AuthChangeEvent::TokenRefreshed)
        return;
    if (!state.session)
        m_router->go(QStringLiteral("/login"));
}

void MainShell::showEvent(QShowEvent *event)
{
    ShellFrame::showEvent(event);
    if (m_offerScheduled)
        return;
    // Set before the timer fires, so hiding and showing the shell again does not queue a second
    // offer.
    m_offerScheduled = true;
    // After the first frame: the offer is a dialog over the shown shell.
    QTimer::singleShot(0, this, &MainShell::offerUpdate);
}

void MainShell::offerUpdate()
{
    const std::optional<QString> latest = m_container.read(latestVersionProvider);
    const QString installed = m_container.read(currentVersionProvider);
    // The shell may have been closed between the timer's start and this call, hence the check of
    // m_released here.
    if (m_released || !latest || latest->trimmed().isEmpty() || !isNewerVersion(installed, *latest))
        return;
    const bool forced = m_container.read(forceUpdateProvider);
    PreferenceStore *preferences = m_container.read(preferenceStoreProvider);
    if (!forced) {
        std::optional<QString> dismissed;
        try {
            dismissed = preferences->getString(QString::fromLatin1(kDismissedVersionKey));
        } catch (const PreferenceTypeError &) {
            // Something else under the key: the version was not dismissed.
        }
        // Only the exact version is remembered: after dismissing 1.4.0, an offer of 1.5.0 still
        // appears. An empty dismissed differs from latest, which holds a value here. A forced
        // update skips this test.
        if (dismissed == latest)
            return;
    }

    auto *dialog = new UpdateDialog(installed, *latest, forced, this);
    m_updateDialog = dialog;
    const std::optional<QString> address = m_container.read(downloadUrlProvider);
    UrlLauncher *launcher = m_container.read(urlLauncherProvider);
    connect(dialog, &UpdateDialog::updateNowClicked, dialog, [launcher, address] {
        // Only an https address from the backend is handed to the browser:
        // an installer fetched over plain http could be swapped on the way.
        const QUrl url(address.value_or(QString()).trimmed(), QUrl::StrictMode);
        if (isWebUrl(url) && url.scheme() == u"https")
            launcher->open(url);
    });
    // The version is copied into the lambda because latest is gone by the time the button is
    // clicked.
    connect(dialog, &UpdateDialog::laterClicked, dialog, [this, dialog, preferences, version = *latest] {
        // Closed either way; a refused write means the prompt comes back at the next start.
        try {
            preferences->setString(QString::fromLatin1(kDismissedVersionKey), version);
        } catch (const PreferenceWriteError &error) {
            showSettingsNotSaved(this, error.text());
        }
        dialog->accept();
    });
    // Returns at once, unlike exec(), so the slots above run later from the event loop.
    dialog->open();
}

void MainShell::closeEvent(QCloseEvent *event)
{
    release();
    ShellFrame::closeEvent(event);
}

void MainShell::release()
{
    if (m_released)
        return;
    // Set before anything is torn down, so a callback arriving during the steps below is already
    // ignored.
    m_released = true;
    if (m_channel)
        m_client->realtime().removeChannel(m_channel);
    m_authSub.cancel();
    if (m_updateDialog) { // a forced offer does not close itself
        m_updateDialog->hide();
        m_updateDialog->deleteLater();
    }
}

void registerMainShell(ScreenRegistry &registry)
{
    registry.registerShell(
        [](QWidget *child, ProviderContainer &container) { return new MainShell(child, container); });
}

} // namespace vormeld
