/*
 * Builds the conversation page and keeps its list in step with a live provider. Each value goes
 * through showConversations, which picks the loader, the error, the empty card or the list;
 * showRows then either patches the changed rows or refills them all. The widgets in m_rows, the
 * data in m_shownRows and the items of m_listLayout describe the same list in the same order, and
 * patching relies on that. Theme changes and showing the page again replay the stored value in
 * full, because colours and times are fixed when a row is filled.
 */
#include "features/conversations/conversations_list_screen.h"

#include "data/core_providers.h"
#include "features/conversations/conversation_providers.h"
#include "features/conversations/conversation_retention.h"
#include "features/conversations/new_conversation_dialog.h"
#include "features/search/global_search.h"
#include "platform/async/fire_and_forget.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/live_rows.h"
#include "platform/prefs/preference_store.h"
#include "ui/widgets/message_bar.h"
#include "router/router_provider.h"
#include "router/screen_registry.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/style_roles.h"
#include "ui/widgets/content_state.h"
#include "ui/widgets/elided_label.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/tappable.h"

#include <QPointer>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace vormeld {

using icons::AppIcon;

namespace {

// Besides sizing and placing the button, these reserve the space under the last row: 56 + 2 * 16 =
// 88 pixels.
constexpr int kAddButtonSide = 56;
constexpr int kAddButtonMargin = 16;

// The format is fixed to plain text because QLabel otherwise guesses, and a customer name
// containing tags would be rendered as markup.
QLabel *plainLabel(const QString &text, const char *name, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Leaves the icon unset: it depends on the palette, so updateIcons supplies it now and after each
// theme change.
QToolButton *iconButton(const char *name, const QString &toolTip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(toolTip);
    icons::setIconSize(button, QSize(24, 24));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

ConversationRow::ConversationRow(QWidget *parent)
    : QFrame(parent)
    , m_title(plainLabel({}, "title", this))
    , m_subtitle(new ElidedLabel(this))
    , m_retention(new QWidget(this))
    , m_retentionIcon(plainLabel({}, "retentionIcon", m_retention))
    , m_retentionText(plainLabel({}, "retentionText", m_retention))
    , m_time(plainLabel({}, "time", this))
{
    setObjectName(QStringLiteral("conversationRow"));
    setSurfaceRole(this, SurfaceRole::Card);
    // The id is read when the tap happens, not when the handler is made, so a reused row widget
    // opens the conversation it shows at that moment.
    makeTappable(this, [this] { emit activated(m_id); }, TapKeys::EnterAndSpace);

    setTextStyle(m_title, TextStyle::TitleMedium);
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    m_subtitle->setTextFormat(Qt::PlainText);
    setTextStyle(m_subtitle, TextStyle::BodyMedium);
    setTextColor(m_subtitle, TextColor::Secondary);
    m_retention->setObjectName(QStringLiteral("retention"));
    setTextStyle(m_retentionText, TextStyle::BodySmall);
    setTextStyle(m_time, TextStyle::BodySmall);
    setTextColor(m_time, TextColor::Hint);

    auto *retentionLayout = new QHBoxLayout(m_retention);
    retentionLayout->setContentsMargins(0, 2, 0, 0);
    retentionLayout->setSpacing(4);
    retentionLayout->addWidget(m_retentionIcon);
    retentionLayout->addWidget(m_retentionText, 1);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    texts->addWidget(m_retention);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(12);
    layout->addLayout(texts, 1);
    layout->addWidget(m_time, 0, Qt::AlignTop);
}

// Overwrites whatever the widget showed before, which lets the list reuse row widgets for other
// conversations. Colours and times are worked out here once and do not update by themselves; the
// screen calls this again when the theme changes or the page is shown.
void ConversationRow::setRow(const Row &row, const QDateTime &now)
{
    m_id = row.value(QStringLiteral("id")).toString();
    m_title->setText(optionalText(row, QStringLiteral("customer_name")).value_or(QStringLiteral("Unknown Customer")));
    // Only a missing value falls back: an empty subject is shown empty.
    const std::optional<QString> subject = optionalText(row, QStringLiteral("subject"));
    // With a null subject and the last message "Hello" the line reads "Hello"; with both null it
    // reads "No subject".
    m_subtitle->setText(subject ? *subject
                                : optionalText(row, QStringLiteral("last_message")).value_or(QStringLiteral("No subject")));
    m_time->setText(formatMessageTime(optionalText(row, QStringLiteral("last_message_at")), now));

    const std::optional<RetentionLabel> label =
        retentionLabel(daysRemaining(optionalText(row, QStringLiteral("created_at")), now));
    // Without a known expiry the whole band is hidden. Its labels keep their old contents, which
    // the next call with a label replaces before they matter.
    m_retention->setVisible(label.has_value());
    if (!label)
        return;
    m_retentionText->setText(label->text);
    // The hint colour is looked up in the current theme, so a label without its own colour goes
    // stale on a palette change until setRow runs again.
    const QColor color = label->color.value_or(VormeldAdaptive(this).textHint());
    // The band's own colour wins over the text style's. Written with its alpha:
    // the hint colour of a dark theme is a translucent white.
    m_retentionText->setStyleSheet(QStringLiteral("color: rgba(%1, %2, %3, %4); font-weight: %5;")
                                       .arg(color.red())
                                       .arg(color.green())
                                       .arg(color.blue())
                                       .arg(color.alpha())
                                       .arg(label->semiBold ? QStringLiteral("600") : QStringLiteral("400")));
    const QIcon icon = label->icon == RetentionIcon::Warning ? icons::appIcon(AppIcon::WarningWhiteMark, color)
                                                              : icons::appIcon(AppIcon::Timer, color);
    // A pixmap is a fixed image, unlike the icon it comes from, so it is rendered for the pixel
    // ratio in force now.
    m_retentionIcon->setPixmap(icon.pixmap(QSize(14, 14), devicePixelRatioF()));
}

// Keeps plain references to the container and the clock, so both must outlive the screen; the
// router is held by shared ownership. The widgets are built first and the provider is watched
// last, since showing a value needs the finished body stack.
ConversationsListScreen::ConversationsListScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_clock(*container.read(clockProvider))
    , m_router(container.read(routerProvider))
{
    setObjectName(QStringLiteral("ConversationsListScreen"));

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("topBar"));
    setSurfaceRole(bar, SurfaceRole::TopBar);
    auto *title = plainLabel(QStringLiteral("AI Assist"), "title", bar);
    setSurfaceRole(title, SurfaceRole::TopBarTitle);
    m_search = iconButton("searchButton", QStringLiteral("Search"), bar);
    m_logout = iconButton("logoutButton", QString(), bar);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(16, 8, 8, 8);
    barLayout->setSpacing(4);
    barLayout->addWidget(title, 1);
    barLayout->addWidget(m_search);
    barLayout->addWidget(m_logout);

    m_banner = new QFrame(this);
    m_banner->setObjectName(QStringLiteral("storageBanner"));
    setSurfaceRole(m_banner, SurfaceRole::CardStrong);
    m_bannerIcon = plainLabel({}, "bannerIcon", m_banner);
    auto *bannerText = plainLabel(QStringLiteral("AI chats are stored for up to 1 month, then automatically deleted. "
                                                 "Use the save icon inside a chat to export a copy as a text file."),
                                  "bannerText", m_banner);
    bannerText->setWordWrap(true);
    setTextStyle(bannerText, TextStyle::BodyMedium);
    m_bannerClose = iconButton("dismissBannerButton", QString(), m_banner);
    icons::setIconSize(m_bannerClose, QSize(18, 18));
    auto *bannerLayout = new QHBoxLayout(m_banner);
    bannerLayout->setContentsMargins(14, 10, 6, 10);
    bannerLayout->setSpacing(10);
    bannerLayout->addWidget(m_bannerIcon, 0, Qt::AlignTop);
    bannerLayout->addWidget(bannerText, 1);
    bannerLayout->addWidget(m_bannerClose, 0, Qt::AlignTop);

    // Holds one page per state. The error page is missing here because showError creates it on
    // demand with its text.
    m_body = new QStackedWidget(this);
    m_loader = new CenteredLoader(m_body);
    m_loader->setObjectName(QStringLiteral("loader"));
    m_body->addWidget(m_loader);

    m_empty = new QWidget(m_body);
    auto *emptyCard = new QFrame(m_empty);
    emptyCard->setObjectName(QStringLiteral("emptyCard"));
    setSurfaceRole(emptyCard, SurfaceRole::Card);
    auto *emptyText = plainLabel(QStringLiteral("No conversations yet"), "emptyText", emptyCard);
    setTextStyle(emptyText, TextStyle::TitleMedium);
    setTextColor(emptyText, TextColor::Secondary);
    auto *emptyCardLayout = new QVBoxLayout(emptyCard);
    emptyCardLayout->setContentsMargins(32, 24, 32, 24);
    emptyCardLayout->addWidget(emptyText, 0, Qt::AlignCenter);
    auto *emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->addWidget(emptyCard, 0, Qt::AlignCenter);
    m_body->addWidget(m_empty);

    m_scroll = new QScrollArea(m_body);
    m_scroll->setObjectName(QStringLiteral("conversationList"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list = new QWidget;
    m_listLayout = new QVBoxLayout(m_list);
    // Room below the last row, so that the add button never covers it.
    m_listLayout->setContentsMargins(12, 8, 12, kAddButtonSide + 2 * kAddButtonMargin);
    m_listLayout->setSpacing(8);
    // The stretch stays the last layout item, as rows are inserted in front of it. It takes up
    // spare height, so a short list sits at the top instead of spreading over the page.
    m_listLayout->addStretch(1);
    m_scroll->setWidget(m_list);
    m_body->addWidget(m_scroll);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    auto *bannerRow = new QVBoxLayout;
    bannerRow->setContentsMargins(12, 12, 12, 0);
    bannerRow->addWidget(m_banner);
    layout->addLayout(bannerRow);
    layout->addWidget(m_body, 1);

    // A direct child of the screen that is in no layout, so it can float over the list;
    // placeAddButton positions it by hand.
    m_add = new QPushButton(this);
    m_add->setObjectName(QStringLiteral("newConversationButton"));
    m_add->setToolTip(QStringLiteral("New Conversation"));
    setButtonStyle(m_add, ButtonStyle::Filled);
    m_add->setFixedSize(kAddButtonSide, kAddButtonSide);
    icons::setIconSize(m_add, QSize(26, 26));
    m_add->setStyleSheet(QStringLiteral("padding: 0; border-radius: 16px;"));
    m_add->setCursor(Qt::PointingHandCursor);
    m_add->raise();

    updateIcons();
    connect(m_search, &QToolButton::clicked, this, [this] { showGlobalSearch(this, m_container); });
    connect(m_logout, &QToolButton::clicked, this,
            [this] { fireAndForget(_signOut(), QStringLiteral("ConversationsListScreen._signOut")); });
    connect(m_bannerClose, &QToolButton::clicked, this, &ConversationsListScreen::_dismissBanner);
    connect(m_add, &QPushButton::clicked, this, &ConversationsListScreen::_showNewConversationDialog);

    _loadBannerState();
    // The value returned by watch is shown with a full fill, while later ones arrive through the
    // callback and ask for patching.
    showConversations(m_container.watch(conversationListProvider, this,
                                        [this](const AsyncValue<RowList> &value) { showConversations(value, true); }));
}

// The current page is checked because m_rows keeps its widgets while the loader or an error is in
// front; without the check, hidden rows would be reported as shown.
QList<ConversationRow *> ConversationsListScreen::rows() const
{
    if (m_body->currentWidget() != m_scroll)
        return {};
    return QList<ConversationRow *>(m_rows.begin(), m_rows.end());
}

// A key that was never written counts as not dismissed, so the note appears on first use.
void ConversationsListScreen::_loadBannerState()
{
    try {
        m_bannerDismissed = m_container.read(preferenceStoreProvider)->getBool(QString::fromLatin1(kBannerDismissedKey)).value_or(false);
    } catch (const std::exception &) {
        // Something else under the key, or no store: the note stays.
        m_bannerDismissed = false;
    }
    m_banner->setVisible(!m_bannerDismissed);
}

void ConversationsListScreen::_dismissBanner()
{
    // Stored first: a note that could not be remembered stays, rather than
    // coming back at the next start.
    try {
        m_container.read(preferenceStoreProvider)->setBool(QString::fromLatin1(kBannerDismissedKey), true);
    } catch (const PreferenceWriteError &error) {
        showSettingsNotSaved(this, error.text());
        return;
    }
    m_bannerDismissed = true;
    m_banner->hide();
}

void ConversationsListScreen::_showNewConversationDialog()
{
    showNewConversationDialog(this, m_container);
}

// The page can be destroyed while the request is awaited. What is needed afterwards is therefore
// copied into locals first, and no member is touched on resuming until `self` has been checked. A
// failed sign-out still continues to the login page.
QCoro::Task<> ConversationsListScreen::_signOut()
{
    QPointer self = this;
    BackendClient *client = m_container.read(backendClientProvider);
    const std::shared_ptr<Router> router = m_router;
    try {
        co_await client->auth().signOut();
    } catch (...) {
        // Not reported here; the router's redirect follows the session in any case.
    }
    // The order matters: m_closed may be read only once the page is known to exist. It covers a
    // page that is closed but not yet deleted.
    if (!self || m_closed)
        co_return;
    router->go(QStringLiteral("/login"));
}

// An error takes precedence over a value, and the loader appears only when there is neither. The
// value is stored so that changeEvent and showEvent can replay it; they pass m_conversations
// itself, which makes the assignment below a self-assignment. The loader and error branches leave
// m_rows and m_shownRows alone, so the next list can still be patched against them.
void ConversationsListScreen::showConversations(const AsyncValue<RowList> &conversations, bool patch)
{
    m_conversations = conversations;
    if (conversations.hasError()) {
        showError(conversations.errorText());
    } else if (conversations.hasValue()) {
        showRows(conversations.value(), patch);
    } else {
        m_body->setCurrentWidget(m_loader);
    }
}

// Inserts an unfilled row at the same index in the layout and in m_rows; the caller must follow
// with setRow. `at` may run from 0 to m_rows.size(), where the last value appends just before the
// stretch.
ConversationRow *ConversationsListScreen::addRow(qsizetype at)
{
    auto *row = new ConversationRow(m_list);
    connect(row, &ConversationRow::activated, this,
            [this](const QString &id) { m_router->push(QStringLiteral("/conversation/") + id); });
    m_listLayout->insertWidget(int(at), row);
    m_rows.insert(m_rows.begin() + at, row);
    return row;
}

// Replays the difference between the shown and the new rows on the widgets. A false return comes
// before any widget is touched, so the caller can fall back to a full refill. Rows without an
// insert or update step keep the countdown and time they were last filled with.
bool ConversationsListScreen::patchRows(const RowList &rows)
{
    // The steps are computed from m_shownRows but applied to m_rows, so differing lengths would
    // send the indexes to the wrong widgets.
    if (m_shownRows.size() != qsizetype(m_rows.size()))
        return false;
    const std::optional<QList<RowChange>> steps = rowSteps(m_shownRows, rows);
    if (!steps)
        return false;
    const QDateTime now = m_clock.now();
    // Steps are applied in sequence, and each index refers to the list as the steps before it left
    // it.
    for (const RowChange &step : *steps) {
        const auto at = std::size_t(step.index);
        switch (step.kind) {
        case RowChange::Kind::Insert: addRow(step.index)->setRow(step.row, now); break;
        case RowChange::Kind::Update: m_rows[at]->setRow(step.row, now); break;
        case RowChange::Kind::Remove:
            // Qt takes a destroyed widget out of its layout, so only the pointer in m_rows remains
            // to be erased.
            delete m_rows[at];
            m_rows.erase(m_rows.begin() + step.index);
            break;
        // `to` counts positions after the removal: moving index 0 to 2 in A B C D first leaves B C
        // D, then gives B C A D. The layout repeats the same two steps, and the widget with its
        // contents survives.
        case RowChange::Kind::Move: {
            ConversationRow *row = m_rows[at];
            m_rows.erase(m_rows.begin() + step.index);
            m_rows.insert(m_rows.begin() + step.to, row);
            m_listLayout->removeWidget(row);
            m_listLayout->insertWidget(int(step.to), row);
            break;
        }
        }
    }
    return true;
}

// Brings m_rows in line with `rows` and records them in m_shownRows as the base of the next patch.
void ConversationsListScreen::showRows(const RowList &rows, bool patch)
{
    if (rows.isEmpty()) {
        for (ConversationRow *row : m_rows)
            delete row;
        m_rows.clear();
        // Cleared together with the widgets, so a later patch starts from two empty lists of equal
        // length.
        m_shownRows = RowList();
        m_body->setCurrentWidget(m_empty);
        return;
    }
    // One change of the table refills the rows it touched; the widgets are kept,
    // so the scroll position stays when the list changes under it.
    if (!patch || !patchRows(rows)) {
        // Only the surplus or shortfall at the end changes: going from 5 rows to 3 deletes two
        // widgets and refills three.
        while (m_rows.size() > std::size_t(rows.size())) {
            delete m_rows.back();
            m_rows.pop_back();
        }
        while (m_rows.size() < std::size_t(rows.size()))
            addRow(qsizetype(m_rows.size()));
        // One reading serves the whole pass, so two rows cannot disagree about which day is today.
        const QDateTime now = m_clock.now();
        for (qsizetype i = 0; i < rows.size(); ++i)
            m_rows[std::size_t(i)]->setRow(rows.at(i), now);
    }
    m_shownRows = rows;
    m_body->setCurrentWidget(m_scroll);
}

// At most one error page exists. After a recovery it stays in the stack unseen until the next
// error replaces it; the first deletion acts on a null pointer, which is harmless in C++.
void ConversationsListScreen::showError(const QString &text)
{
    delete m_errorPage;
    m_errorPage = new ErrorText(text, m_body);
    m_body->addWidget(m_errorPage);
    m_body->setCurrentWidget(m_errorPage);
}

// Icons are drawn in a fixed colour, so this must run again whenever the palette or style changes.
// The top bar's icons are white in every theme; the others take theme colours.
void ConversationsListScreen::updateIcons()
{
    const QColor onBar(Qt::white);
    m_search->setIcon(icons::appIcon(AppIcon::SearchShort, onBar));
    m_logout->setIcon(icons::appIcon(AppIcon::Logout, onBar));
    const QColor primary = palette().color(QPalette::Highlight);
    m_bannerIcon->setPixmap(icons::appIcon(AppIcon::Info, primary).pixmap(QSize(22, 22), devicePixelRatioF()));
    m_bannerClose->setIcon(icons::appIcon(AppIcon::Close, VormeldAdaptive(this).textSecondary()));
    m_add->setIcon(icons::appIcon(AppIcon::Add, palette().color(QPalette::HighlightedText)));
}

// On a page of 400 by 700 the button's corner lands at 328, 628. Raising it again keeps it above
// the body.
void ConversationsListScreen::placeAddButton()
{
    // The body reaches the page's bottom right corner.
    m_add->move(width() - kAddButtonMargin - kAddButtonSide, height() - kAddButtonMargin - kAddButtonSide);
    m_add->raise();
}

// The replay is a full refill rather than a patch: the data is unchanged, so a patch would find
// nothing to recolour.
void ConversationsListScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        updateIcons();
        // The hint-coloured countdowns follow the theme.
        showConversations(m_conversations);
    }
}

void ConversationsListScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Back on the page: the countdowns and times are computed anew.
    showConversations(m_conversations);
    placeAddButton();
}

void ConversationsListScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeAddButton();
}

// Only sets the flag that _signOut checks after its wait; closing a widget does not by itself
// delete it.
void ConversationsListScreen::closeEvent(QCloseEvent *event)
{
    m_closed = true;
    QWidget::closeEvent(event);
}

// The factory ignores the route match, since the page takes nothing from the address, and creates
// the page without a parent.
void registerConversationScreens(ScreenRegistry &registry)
{
    registry.registerScreen(QStringLiteral("ConversationsListScreen"),
                            [](const RouteMatch &, ProviderContainer &c) { return new ConversationsListScreen(c); });
}

} // namespace vormeld
