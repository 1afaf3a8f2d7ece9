#pragma once

#include "features/mail/mail_rows.h"
#include "features/mail/mailboxes.h"
#include "ui/widgets/icons.h"

#include <QCoroTask>
#include <QFrame>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace vormeld {

class ElidedLabel;
class LetterAvatar;
class MailErrorView;
class MailTopBar;
class PillChip;
class ProviderContainer;
class ScreenRegistry;
class VormeldLoader;

enum class MailSource { Gmail, Domain };

// One row of the mail page: a card with the sender's avatar, name and date, the
// subject with the message count, the snippet, and a dot while unread.
//
// Children by objectName: "tileAvatar", "tileName", "tileDate", "tileSubject",
// "tileBadge", "tileSnippet", "unreadDot".
class ThreadTile : public QWidget
{
    Q_OBJECT
public:
    ThreadTile(const ThreadRow &row, const QDateTime &now, QWidget *parent = nullptr);
    const ThreadRow &row() const { return m_row; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const ThreadRow m_row;
};

// The list of one mailbox: the account's address, the label or folder chips,
// then the loader, the error with "Retry", the empty state or the threads with
// the sentinel at their end. Scrolling within 300 pixels of the end (or on
// past it) asks for the next page; rolling the wheel on up past the top
// reloads the first page.
//
// Children by objectName: "accountBanner", "folderChips" (each chip
// "chip_<id>"), "loading", "errorView", "emptyState" ("emptyText"),
// "threadList", "bottomSentinel" ("moreLoader", "allCaughtUp").
class MailInboxView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kLoadMoreDistance = 300;

    MailInboxView(MailSource source, std::optional<QString> address, ProviderContainer &container,
                  QWidget *parent = nullptr);

    MailSource source() const { return m_source; }
    void setAddress(const std::optional<QString> &address);
    QList<ThreadTile *> tiles() const { return m_tiles; }
    QScrollArea *list() const { return m_list; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What the view shows of either mailbox state.
    struct Mailbox
    {
        QList<QVariantMap> threads;
        bool isLoading = true;
        bool isLoadingMore = false;
        bool hasMore = true;
        std::optional<QString> error;
        QString selected; // the label or folder
    };
    void show(const Mailbox &mailbox);
    void syncTiles(const QList<QVariantMap> &threads);
    void refresh();
    void loadMore();
    void select(const QString &id);
    void open(const ThreadRow &row);

    const MailSource m_source;
    ProviderContainer &m_container;
    Mailbox m_mailbox;
    QWidget *m_banner;
    ElidedLabel *m_bannerText;
    QList<std::pair<QString, QPushButton *>> m_chips;
    QStackedWidget *m_body;
    QWidget *m_loading;
    MailErrorView *m_error = nullptr;
    QWidget *m_empty;
    QLabel *m_emptyText;
    QScrollArea *m_list;
    QVBoxLayout *m_listLayout;
    QList<ThreadTile *> m_tiles;
    QList<QVariantMap> m_tileThreads;
    QWidget *m_sentinel;
    VormeldLoader *m_moreLoader;
    QLabel *m_caughtUp;
};

// A connect card of the prompt: icon, title, description, the connection's
// error, and a full-width button that reads "Connecting…" while it runs.
class ConnectCard : public QFrame
{
    Q_OBJECT
public:
    ConnectCard(icons::AppIcon icon, const QColor &accent, const QString &title, const QString &description,
                const QString &buttonText, QWidget *parent = nullptr);
    void showConnection(bool isLoading, const std::optional<QString> &error);
    QPushButton *button() const { return m_button; }

signals:
    void connectClicked();

private:
    const QString m_buttonText;
    QLabel *m_icon;
    VormeldLoader *m_loader;
    QLabel *m_error;
    QPushButton *m_button;
};

// The Mail tab ("/gmail"): the connect prompt while no mailbox is connected,
// else the inbox of the shown source, with a switcher while both are connected.
// The shown source starts as Gmail and follows the connections: a single
// connected mailbox is always the one shown.
//
// Children by objectName: "topBar" with "refreshButton", "disconnectGmailButton",
// "disconnectDomainButton"; "accountSwitcher" with "gmailChip", "domainChip";
// "connectPrompt" with "gmailCard", "domainCard"; "gmailInbox", "domainInbox";
// "composeButton".
class GmailInboxScreen : public QWidget
{
    Q_OBJECT
public:
    explicit GmailInboxScreen(ProviderContainer &container, QWidget *parent = nullptr);

    MailSource shownSource() const { return m_source; }
    MailInboxView *inbox() const { return m_inbox; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void showSource(MailSource source);
    QCoro::Task<> confirmDisconnect(MailSource source);
    void placeComposeButton();

    ProviderContainer &m_container;
    MailSource m_source = MailSource::Gmail;
    MailTopBar *m_bar;
    QToolButton *m_refresh;
    QToolButton *m_disconnectGmail;
    QToolButton *m_disconnectDomain;
    QWidget *m_switcher;
    PillChip *m_gmailChip;
    PillChip *m_domainChip;
    QStackedWidget *m_content;
    QScrollArea *m_prompt;
    ConnectCard *m_gmailCard;
    ConnectCard *m_domainCard;
    MailInboxView *m_inbox = nullptr;
    QPushButton *m_compose;
};

// Registers GmailInboxScreen, GmailThreadScreen and DomainMailThreadScreen.
void registerMailScreens(ScreenRegistry &registry);

} // namespace vormeld
