#pragma once

#include "features/shell/scrollable_bottom_nav.h"
#include "features/shell/update_dialog.h"
#include "platform/async/stream.h"
#include "platform/backend/json.h"
#include "router/shell_frame.h"

#include <QCoroTask>
#include <QPointer>
#include <QStringList>

#include <memory>

namespace vormeld {

class BackendClient;
class ProviderContainer;
class RealtimeChannel;
class Router;
class ScreenRegistry;
struct AuthState;

// The nine tabs of the shell, in order: Dashboard, AI Assist, Schedule,
// Customers, Invoices, Social, Analytics, Mail, Settings.
const QList<TabInfo> &shellTabs();

// The tab the top of a stack of locations (bottom first) belongs to: the first
// tab whose location the topmost location that starts with one does (a
// conversation's page belongs to "AI Assist", an own-domain mail message to
// "Mail"). A page of no tab ("/support", "/team", "/ai-image") belongs to the
// tab of the page it was pushed over, and alone on the stack to Dashboard.
int currentTabIndex(const QStringList &stack);

// The body of a new-message notification: the message as it is, or its first 80
// characters and "…" when it is longer. Characters are Unicode code points, so
// the cut never splits a character written as a surrogate pair (an emoji).
QString newMessagePreview(const QString &content);

// The frame around every signed-in page: the page above, the tab bar below.
// While it stands it
// - raises a desktop notification for each new customer message anywhere in the
//   user's data (realtime channel "shell-new-messages"), unless the current
//   location shows that conversation;
// - sends the user to "/login" when an authentication event leaves no session
//   (a sign-out itself gets there through the router's redirect);
// - offers a newer version once, after its first frame.
// Closing it (RouterView does when the location leaves the shell) releases the
// channel and the authentication subscription at once; nothing runs afterwards.
class MainShell : public ShellFrame
{
    Q_OBJECT
public:
    static constexpr auto kDismissedVersionKey = "update_dismissed_version";

    MainShell(QWidget *child, ProviderContainer &container, QWidget *parent = nullptr);
    ~MainShell() override;

    ScrollableBottomNav *tabBar() const { return m_nav; }
    // The open update offer, if any.
    UpdateDialog *updateDialog() const { return m_updateDialog; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void onTabTapped(int index);
    void listenForMessages();
    void listenToAuth();
    void onMessageInserted(const Row &row);
    void onAuthEvent(const AuthState &state);
    QCoro::Task<> announce(QString conversationId, QString content);
    void offerUpdate();
    void release();

    ProviderContainer &m_container;
    const std::shared_ptr<Router> m_router;
    BackendClient *m_client;
    ScrollableBottomNav *m_nav;
    QPointer<RealtimeChannel> m_channel;
    Subscription m_authSub;
    QPointer<UpdateDialog> m_updateDialog;
    bool m_offerScheduled = false;
    bool m_released = false;
};

// Registers MainShell as the frame of the shell's pages.
void registerMainShell(ScreenRegistry &registry);

} // namespace vormeld
