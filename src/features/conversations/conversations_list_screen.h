#pragma once

#include "platform/backend/json.h"
#include "platform/backend/row_list.h"
#include "platform/state/async_value.h"

#include <QCoroTask>
#include <QFrame>

#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace vormeld {

class Clock;
class ConversationRow;
class ProviderContainer;
class Router;
class ScreenRegistry;

// The "AI Assist" tab at "/conversations": the signed-in user's conversations,
// live and latest activity first, each with the days left before the backend
// deletes it; a one-time note that chats are kept for a month; and the way to a
// new conversation.
//
// Children by objectName: "title", "searchButton", "logoutButton",
// "storageBanner" (with "bannerText" and "dismissBannerButton"), "loader",
// "errorText", "emptyCard", "conversationList" (a scroll area holding one
// ConversationRow per conversation), "newConversationButton".
class ConversationsListScreen : public QWidget
{
    Q_OBJECT
public:
    // One dismissal hides the note for every user of this machine.
    static constexpr auto kBannerDismissedKey = "ai_storage_banner_dismissed";

    explicit ConversationsListScreen(ProviderContainer &container, QWidget *parent = nullptr);

    bool isBannerDismissed() const { return m_bannerDismissed; }
    // The rows shown, in the list's order (none while loading, failed or empty).
    QList<ConversationRow *> rows() const;

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // The router dropped the page: a sign-out still under way navigates no more.
    void closeEvent(QCloseEvent *event) override;

private:
    void _loadBannerState();
    void _dismissBanner();
    void _showNewConversationDialog();
    QCoro::Task<> _signOut();
    // `patch`: only the rows that changed since the last list are refilled
    // (a new clock time refills them all).
    void showConversations(const AsyncValue<RowList> &conversations, bool patch = false);
    void showRows(const RowList &rows, bool patch);
    ConversationRow *addRow(qsizetype at);
    bool patchRows(const RowList &rows);
    void showError(const QString &text);
    void updateIcons();
    void placeAddButton();

    ProviderContainer &m_container;
    Clock &m_clock;
    const std::shared_ptr<Router> m_router;
    AsyncValue<RowList> m_conversations;
    bool m_bannerDismissed = false;
    bool m_closed = false;

    QToolButton *m_search;
    QToolButton *m_logout;
    QFrame *m_banner;
    QLabel *m_bannerIcon;
    QToolButton *m_bannerClose;
    QStackedWidget *m_body;
    QWidget *m_loader;
    QWidget *m_errorPage = nullptr;
    QWidget *m_empty;
    QScrollArea *m_scroll;
    QWidget *m_list;
    QVBoxLayout *m_listLayout;
    std::vector<ConversationRow *> m_rows;
    RowList m_shownRows; // what m_rows show
    QPushButton *m_add;
};

// One conversation of the list: its customer, its subject (or last message),
// the countdown line and the time of its last message. Activating it (a click,
// Enter or Space) asks to open the conversation.
//
// Children by objectName: "title", "subtitle", "retention" (holding
// "retentionIcon" and "retentionText"), "time".
class ConversationRow : public QFrame
{
    Q_OBJECT
public:
    explicit ConversationRow(QWidget *parent = nullptr);

    // Shows `row` as of `now`.
    void setRow(const Row &row, const QDateTime &now);
    QString conversationId() const { return m_id; }

signals:
    void activated(const QString &conversationId);

private:
    QString m_id;
    QLabel *m_title;
    QLabel *m_subtitle;
    QWidget *m_retention;
    QLabel *m_retentionIcon;
    QLabel *m_retentionText;
    QLabel *m_time;
};

// Registers ConversationsListScreen for "/conversations".
void registerConversationScreens(ScreenRegistry &registry);

} // namespace vormeld
