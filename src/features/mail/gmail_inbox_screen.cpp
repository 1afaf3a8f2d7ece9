/*
 * Shows the mail screen: a prompt with two connect cards while no account is connected, otherwise
 * the thread list of one account, with a switcher when both are. The connection providers drive
 * GmailInboxScreen::rebuild, which settles the source and creates or reuses the MailInboxView for
 * it. That view watches its source's mailbox provider, reduces either state to one Mailbox and
 * lets show choose the page. Clicks only ask a notifier for something, and the result comes back
 * through the watched state. The function at the end ties the route names to the screens.
 */
#include "features/mail/gmail_inbox_screen.h"

#include "data/core_providers.h"
#include "features/mail/compose_sheet.h"
#include "features/mail/domain_mail_connect_sheet.h"
#include "features/mail/mail_text.h"
#include "features/mail/mail_thread_screens.h"
#include "features/mail/mail_widgets.h"
#include "platform/async/fire_and_forget.h"
#include "router/app_routes.h"
#include "router/router_provider.h"
#include "router/screen_registry.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/style_roles.h"
#include "ui/theme/theme.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/content_state.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/pull_to_refresh.h"
#include "ui/widgets/tappable.h"
#include "ui/widgets/vormeld_loader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace vormeld {

using icons::AppIcon;
using namespace mailstyle;

namespace {


// Makes a filled circle: the radius is half the diameter, so 8 gives 4. The styled-background
// attribute has the style sheet's background painted on an otherwise bare widget. The dot has no
// parent until the caller adds it to a layout.
QWidget *dot(const QColor &color, int diameter)
{
    auto *d = new QWidget;
    d->setFixedSize(diameter, diameter);
    d->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;").arg(css(color)).arg(diameter / 2));
    d->setAttribute(Qt::WA_StyledBackground);
    return d;
}

} // namespace

// ---- ThreadTile

ThreadTile::ThreadTile(const ThreadRow &row, const QDateTime &now, QWidget *parent) : QWidget(parent), m_row(row)
{
    // The tile is built once from its row and has no update method. A changed thread gets a new
    // tile from MailInboxView::syncTiles, so the fonts, colours and date text chosen here stay for
    // the tile's life.
    setObjectName(QStringLiteral("threadTile"));
    // The keyboard opens a thread as well as the mouse: Enter and Space raise the same clicked
    // signal.
    makeTappable(this, [this] { emit clicked(); }, TapKeys::EnterAndSpace, 12);
    const VormeldAdaptive adaptive(this);
    const MaterialScheme colors = currentScheme();
    const QColor primary = brandPrimary();

    auto *avatar = new LetterAvatar(senderInitial(row.from), 42);
    avatar->setObjectName(QStringLiteral("tileAvatar"));
    // Sent is tested before unread, so a thread that is both gets the teal avatar, while its name,
    // date and background still follow the unread flag.
    if (row.sent)
        avatar->setColors(kTeal, Qt::white);
    else if (row.unread)
        avatar->setColors(primary, Qt::white);
    else
        avatar->setColors(colors.surfaceContainerHighest, colors.onSurfaceVariant);

    auto *name = new ElidedLabel(row.nameText());
    name->setObjectName(QStringLiteral("tileName"));
    name->setFont(unitFont(15, row.unread ? QFont::Bold : QFont::Medium));
    setTextColor(name, TextColor::Primary);
    auto *first = new QHBoxLayout;
    first->setSpacing(8);
    // The name takes all the width left over, which pushes the date to the right edge and makes a
    // long name elide instead of widening the row.
    first->addWidget(name, 1);
    const QString dateText = threadRowDate(row.date, now);
    // A row whose date yields no text gets no label at all, so the name can use the full width.
    if (!dateText.isEmpty()) {
        auto *date = plainLabel(dateText, 12, row.unread ? QFont::DemiBold : QFont::Normal);
        date->setObjectName(QStringLiteral("tileDate"));
        // Unread dates are tinted, in the dark theme with the scheme's primary colour instead of
        // the brand's. The unread dot below makes the same choice, so both change together.
        if (row.unread)
            date->setStyleSheet(QStringLiteral("color: %1;").arg(css(adaptive.isDark() ? colors.primary : primary)));
        else
            setTextColor(date, TextColor::Caption);
        first->addWidget(date);
    }

    auto *subject = new ElidedLabel(row.subject);
    subject->setObjectName(QStringLiteral("tileSubject"));
    subject->setFont(unitFont(14, row.unread ? QFont::DemiBold : QFont::Normal));
    setTextColor(subject, TextColor::Primary);
    // The badge stands right after the subject, which gives way when the row is narrow.
    subject->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto *second = new QHBoxLayout;
    second->setSpacing(6);
    second->addWidget(subject);
    // A single message needs no count, so the badge begins at 2.
    if (row.messageCount > 1) {
        auto *badge = plainLabel(QString::number(row.messageCount), 11, QFont::DemiBold);
        badge->setObjectName(QStringLiteral("tileBadge"));
        badge->setAlignment(Qt::AlignCenter);
        badge->setMinimumWidth(22);
        badge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 9px; padding: 1px 7px;")
                                 .arg(css(colors.secondaryContainer), css(colors.onSecondaryContainer)));
        second->addWidget(badge);
    }
    second->addStretch(1);
    // Read and unread rows reserve the same width at the end: 14 pixels here, or the 6 of the gap
    // and the 8 of the dot below. Without this the subject would have different room in the two
    // cases. A new dot size has to be matched here.
    second->addSpacing(row.unread ? 0 : 14);
    if (row.unread) {
        auto *unreadDot = dot(adaptive.isDark() ? colors.primary : primary, 8);
        unreadDot->setObjectName(QStringLiteral("unreadDot"));
        second->addSpacing(6);
        second->addWidget(unreadDot, 0, Qt::AlignVCenter);
    }

    auto *snippet = new ElidedLabel(row.snippet);
    snippet->setObjectName(QStringLiteral("tileSnippet"));
    snippet->setFont(unitFont(13));
    setTextColor(snippet, TextColor::Secondary);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addLayout(first);
    texts->addLayout(second);
    texts->addWidget(snippet);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 13);
    layout->setSpacing(12);
    // Aligned to the top so that the avatar stays beside the name instead of centring on the three
    // text lines.
    layout->addWidget(avatar, 0, Qt::AlignTop);
    layout->addLayout(texts, 1);
}

void ThreadTile::paintEvent(QPaintEvent *)
{
    // Painted by hand because the card's fill depends on the unread flag and its shadow lies
    // outside the outline. The child labels are drawn over it by Qt afterwards.
    const VormeldAdaptive adaptive(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The card is smaller than the tile to leave room for the shadow. In a tile of 300 by 80 it
    // spans 1 to 299 across and 0 to 78 down, and the lower ring, moved by 2, ends exactly at 80.
    const QRectF card = QRectF(rect()).adjusted(1, 0, -1, -2);
    // A light shadow: a few soft rings under the card.
    p.setPen(Qt::NoPen);
    // The opacity falls with the distance by integer division: 40 and then 20 in the dark theme,
    // 18 and then 9 in the light one. The rings must come before the card, which is drawn on top
    // of them.
    for (int i = 1; i <= 2; ++i) {
        p.setBrush(QColor(0, 0, 0, adaptive.isDark() ? 40 / i : 18 / i));
        p.drawRoundedRect(card.translated(0, i), 12, 12);
    }
    p.setBrush(m_row.unread ? adaptive.cardBgStrong() : adaptive.cardBg());
    p.setPen(QPen(adaptive.borderNormal(), 0.8));
    p.drawRoundedRect(card, 12, 12);
}

// ---- MailInboxView

MailInboxView::MailInboxView(MailSource source, std::optional<QString> address, ProviderContainer &container,
                             QWidget *parent)
    : QWidget(parent)
    , m_source(source)
    , m_container(container)
    , m_banner(new QWidget)
    , m_bannerText(new ElidedLabel)
    , m_body(new QStackedWidget)
    , m_loading(new CenteredLoader)
    , m_empty(new QWidget)
    , m_emptyText(new QLabel)
    , m_list(new QScrollArea)
    , m_sentinel(new QWidget)
    , m_moreLoader(new VormeldLoader(20))
    , m_caughtUp(new QLabel(QStringLiteral("All caught up")))
{
    // Builds the widgets of both sources with one code path; the source decides the object names,
    // the dot's colour, the chips and, at the end, which provider is watched. The members made
    // without a parent in the initialiser list get one when they are added to a layout or to the
    // stack, so each has to be added somewhere below.
    const bool domain = source == MailSource::Domain;
    setObjectName(domain ? QStringLiteral("domainInbox") : QStringLiteral("gmailInbox"));
    const VormeldAdaptive adaptive(this);

    m_banner->setObjectName(QStringLiteral("accountBanner"));
    m_bannerText->setObjectName(QStringLiteral("bannerText"));
    m_bannerText->setFont(unitFont(13, QFont::Medium));
    setTextColor(m_bannerText, TextColor::Secondary);
    auto *bannerLayout = new QHBoxLayout(m_banner);
    bannerLayout->setContentsMargins(16, 10, 16, 0);
    bannerLayout->setSpacing(8);
    bannerLayout->addWidget(dot(domain ? kTeal : brandPrimary(), 8));
    bannerLayout->addWidget(m_bannerText, 1);

    auto *chips = new QWidget;
    chips->setObjectName(QStringLiteral("folderChips"));
    auto *chipLayout = new QHBoxLayout(chips);
    chipLayout->setContentsMargins(12, 8, 12, 4);
    chipLayout->setSpacing(8);
    // Brings the two kinds of folder into one shape: id, name and an optional icon. Gmail labels
    // carry no icon, and a domain folder whose icon is not "send" gets the inbox one.
    QList<std::tuple<QString, QString, std::optional<AppIcon>>> entries;
    if (domain) {
        for (const DomainMailFolder &folder : domainMailFolders)
            entries.append({folder.id, folder.name,
                            folder.icon == QLatin1String("send") ? AppIcon::SendFilled : AppIcon::Inbox});
    } else {
        for (const GmailLabel &label : gmailLabels)
            entries.append({label.id, label.name, std::nullopt});
    }
    const MaterialScheme colors = currentScheme();
    for (const auto &[id, name, icon] : entries) {
        auto *chip = new QPushButton(name);
        chip->setObjectName(QStringLiteral("chip_") + id);
        // Checkable only so that the style sheet's checked rule can apply. Which chip is checked
        // is decided in show, by comparing ids with the mailbox's selection.
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        if (icon)
            chip->setIcon(icons::appIcon(*icon, adaptive.textSecondary()));
        chip->setStyleSheet(
            QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2; border-radius: 8px; "
                           "padding: 5px 12px; font-weight: 500; }"
                           "QPushButton:checked { background: %3; color: %4; border-color: %3; }"
                           "QPushButton:disabled { color: %5; }")
                .arg(css(adaptive.textPrimary()), css(colors.outline), css(colors.secondaryContainer),
                     css(colors.onSecondaryContainer), css(withAlpha(adaptive.textPrimary(), 0.45))));
        // The handler needs its own copy of the id, since the list being looped over is gone once
        // the constructor returns.
        connect(chip, &QPushButton::clicked, this, [this, id = id] { select(id); });
        chipLayout->addWidget(chip);
        // Kept with its id because show has to find the chip of the selected folder on every state
        // change.
        m_chips.append({id, chip});
    }
    chipLayout->addStretch();

    m_loading->setObjectName(QStringLiteral("loading"));

    m_empty->setObjectName(QStringLiteral("emptyState"));
    auto *emptyIcon = new QLabel;
    icons::setLabelIcon(emptyIcon, AppIcon::Inbox, adaptive.textCaption(), 56);
    emptyIcon->setAlignment(Qt::AlignCenter);
    m_emptyText->setObjectName(QStringLiteral("emptyText"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    setTextStyle(m_emptyText, TextStyle::TitleMedium);
    setTextColor(m_emptyText, TextColor::Secondary);
    auto *emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->addStretch();
    emptyLayout->addWidget(emptyIcon);
    emptyLayout->addSpacing(12);
    emptyLayout->addWidget(m_emptyText);
    emptyLayout->addStretch();

    m_sentinel->setObjectName(QStringLiteral("bottomSentinel"));
    m_moreLoader->setObjectName(QStringLiteral("moreLoader"));
    m_caughtUp->setObjectName(QStringLiteral("allCaughtUp"));
    m_caughtUp->setAlignment(Qt::AlignCenter);
    setTextStyle(m_caughtUp, TextStyle::BodySmall);
    setTextColor(m_caughtUp, TextColor::Caption);
    // The sentinel is the list's last row and holds both footers. show lets at most one of them
    // appear: the loader while a page is being fetched, the text when nothing more is to come, and
    // neither when another page is still available.
    auto *sentinelLayout = new QVBoxLayout(m_sentinel);
    sentinelLayout->setContentsMargins(0, 12, 0, 20);
    sentinelLayout->addWidget(m_moreLoader, 0, Qt::AlignHCenter);
    sentinelLayout->addWidget(m_caughtUp);
    // Keeps some room at the end of the list even when both footers are hidden.
    m_sentinel->setMinimumHeight(24);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("threadListContent"));
    // The order in this layout is fixed: the tiles from index 0, then the sentinel, then the
    // stretch. syncTiles relies on it, because it uses a thread's index directly as the layout
    // position.
    m_listLayout = new QVBoxLayout(content);
    m_listLayout->setContentsMargins(12, 6, 12, 6);
    m_listLayout->setSpacing(8);
    m_listLayout->addWidget(m_sentinel);
    // Takes up the spare height when there are few threads, so the tiles keep their natural height
    // and stay at the top.
    m_listLayout->addStretch(1);
    m_list->setObjectName(QStringLiteral("threadList"));
    m_list->setWidget(content);
    m_list->setWidgetResizable(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Wheel events reach a scroll area through its viewport, so the filter has to sit there and
    // not on the area itself.
    m_list->viewport()->installEventFilter(this);
    connect(new PullToRefresh(m_list, this), &PullToRefresh::refreshRequested, this, &MailInboxView::refresh);
    QScrollBar *bar = m_list->verticalScrollBar();
    // Asks for the next page before the end is reached. Each movement inside that last stretch
    // calls loadMore again; the view itself doesn't remember whether a request is already under
    // way.
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        if (value >= bar->maximum() - kLoadMoreDistance)
            loadMore();
    });

    // The stack opens on its first page, so the loader is what shows until a state says otherwise.
    // The error view is not among these pages, because show makes it when it is needed.
    m_body->addWidget(m_loading);
    m_body->addWidget(m_empty);
    m_body->addWidget(m_list);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_banner);
    layout->addWidget(chips);
    layout->addWidget(m_body, 1);
    // Once the banner has its parent: shown before, it would be a window of its own.
    setAddress(address);

    // The two states name their selection differently, folder and label, and toView evens that out
    // so that show needs no case for the source. watch returns the present state, which is shown
    // at once, and the callback handles later ones. This comes last because show touches the
    // chips, the stack and the list layout, which must all exist by then.
    if (domain) {
        const auto toView = [](const DomainMailboxState &s) {
            return Mailbox{s.threads, s.isLoading, s.isLoadingMore, s.hasMore, s.error, s.folder};
        };
        show(toView(container.watch(domainMailboxProvider, this,
                                    [this, toView](const DomainMailboxState &s) { show(toView(s)); })));
    } else {
        const auto toView = [](const GmailMailboxState &s) {
            return Mailbox{s.threads, s.isLoading, s.isLoadingMore, s.hasMore, s.error, s.label};
        };
        show(toView(container.watch(gmailMailboxProvider, this,
                                    [this, toView](const GmailMailboxState &s) { show(toView(s)); })));
    }
}

// An absent and an empty address both hide the banner, so no dot is left standing beside an empty
// label. The screen also calls this on a view it keeps, which updates the address without
// rebuilding the list.
void MailInboxView::setAddress(const std::optional<QString> &address)
{
    m_bannerText->setText(address.value_or(QString()));
    m_banner->setVisible(address.has_value() && !address->isEmpty());
}

// Picks one page for the state, and the order of the tests matters. Loading comes first and hides
// whatever else the state holds. An error takes the page only when there are no threads, then
// comes the empty text, and the list is what remains. The state is stored first so that select can
// apply it again.
void MailInboxView::show(const Mailbox &mailbox)
{
    m_mailbox = mailbox;
    // Done before the early returns below, so the chips are right on every page. They are disabled
    // while a folder loads, which stops a second choice until the first has arrived.
    for (const auto &[id, chip] : std::as_const(m_chips)) {
        chip->setChecked(id == mailbox.selected);
        chip->setEnabled(!mailbox.isLoading);
    }
    if (mailbox.isLoading) {
        m_body->setCurrentWidget(m_loading);
        return;
    }
    // A failed refresh or further page must not take away mail that is already on screen: with 20
    // threads and an error the list stays, with none the error view and its retry button appear.
    if (mailbox.error && mailbox.threads.isEmpty()) {
        auto *error = new MailErrorView(*mailbox.error);
        connect(error, &MailErrorView::retryRequested, this, &MailInboxView::refresh);
        showInPlace(m_body, m_error, error);
        return;
    }
    if (mailbox.threads.isEmpty()) {
        // The text depends on the source and the selected folder, so it is set anew each time this
        // page is shown.
        m_emptyText->setText(emptyMailboxText(m_source == MailSource::Domain, mailbox.selected));
        m_body->setCurrentWidget(m_empty);
        return;
    }
    // The tiles are left alone on the other pages. After a loading phase they are compared with
    // the new threads here, and the ones that still match are reused.
    syncTiles(mailbox.threads);
    m_moreLoader->setVisible(mailbox.isLoadingMore);
    m_caughtUp->setVisible(!mailbox.isLoadingMore && !mailbox.hasMore);
    m_body->setCurrentWidget(m_list);
}

// Compares old and new threads position by position. With A, B, C shown and A, X arriving, A
// stays, B is replaced by X and C is removed at the end. A new thread at the top shifts the rest,
// so from there on each position that differs is rebuilt. m_tiles and m_tileThreads run in
// parallel and must change together.
void MailInboxView::syncTiles(const QList<QVariantMap> &threads)
{
    // Tiles of unchanged threads stay (a further page only adds its own), so
    // the list keeps its place.
    const QDateTime now = m_container.read(clockProvider)->now();
    for (qsizetype i = 0; i < threads.size(); ++i) {
        // The whole map is compared, so a change in any field of a thread, such as its unread
        // flag, gives it a new tile.
        if (i < m_tiles.size() && m_tileThreads.at(i) == threads.at(i))
            continue;
        auto *tile = new ThreadTile(ThreadRow::of(threads.at(i)), now);
        // The tile is the sender, so the connection ends with it and the captured pointer cannot
        // be used after the tile is gone. The row is read from the tile at the time of the click.
        connect(tile, &ThreadTile::clicked, this, [this, tile] { open(tile->row()); });
        if (i < m_tiles.size()) {
            m_listLayout->replaceWidget(m_tiles.at(i), tile);
            m_tiles.at(i)->deleteLater();
            m_tiles[i] = tile;
            m_tileThreads[i] = threads.at(i);
        } else {
            // On this branch i equals the number of tiles, so the new one goes in directly before
            // the sentinel and the footer stays last.
            m_listLayout->insertWidget(int(i), tile);
            m_tiles.append(tile);
            m_tileThreads.append(threads.at(i));
        }
    }
    // Reached with something to do only when the new list is shorter. Deletion is deferred because
    // a state change may come while an event of one of these tiles is still being handled.
    while (m_tiles.size() > threads.size()) {
        ThreadTile *gone = m_tiles.takeLast();
        m_tileThreads.removeLast();
        m_listLayout->removeWidget(gone);
        gone->deleteLater();
    }
}

// Covers the case the scroll bar's signal can't: when the page fits, the maximum is 0 and the
// value never changes. Then 0 is still within the distance of the end, so turning the wheel down
// loads more. The event is passed on either way, so normal scrolling is unaffected.
bool MailInboxView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::Wheel) {
        const int delta = static_cast<QWheelEvent *>(event)->angleDelta().y();
        QScrollBar *bar = m_list->verticalScrollBar();
        if (delta < 0 && bar->value() >= bar->maximum() - kLoadMoreDistance) {
            // Also when the first page fits and nothing can scroll.
            loadMore();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Serves both the pull gesture and the error view's retry button. The view doesn't wait for the
// coroutine; the new threads or the error arrive through the provider watched in the constructor.
void MailInboxView::refresh()
{
    if (m_source == MailSource::Domain)
        fireAndForget(m_container.notifier(domainMailboxProvider).refresh(), QStringLiteral("DomainMailbox.refresh"));
    else
        fireAndForget(m_container.notifier(gmailMailboxProvider).refresh(), QStringLiteral("GmailMailbox.refresh"));
}

void MailInboxView::loadMore()
{
    if (m_source == MailSource::Domain)
        fireAndForget(m_container.notifier(domainMailboxProvider).loadMore(), QStringLiteral("DomainMailbox.loadMore"));
    else
        fireAndForget(m_container.notifier(gmailMailboxProvider).loadMore(), QStringLiteral("GmailMailbox.loadMore"));
}

// Qt has already toggled the clicked chip when this runs. With the inbox selected and another
// folder clicked, show puts the mark back on the inbox, and it moves only when the notifier's new
// state names the other folder. A click on the selected chip would otherwise leave none checked.
void MailInboxView::select(const QString &id)
{
    // A chip stays checked only through the mailbox's state.
    show(m_mailbox);
    if (m_source == MailSource::Domain)
        fireAndForget(m_container.notifier(domainMailboxProvider).setFolder(id), QStringLiteral("DomainMailbox.setFolder"));
    else
        fireAndForget(m_container.notifier(gmailMailboxProvider).setLabel(id), QStringLiteral("GmailMailbox.setLabel"));
}

// The row supplies both the location and the extra data, so the view needs no knowledge of which
// thread screen it leads to.
void MailInboxView::open(const ThreadRow &row)
{
    m_container.read(routerProvider)->push(row.location(), row.routeExtra());
}

// ---- ConnectCard

ConnectCard::ConnectCard(AppIcon icon, const QColor &accent, const QString &title, const QString &description,
                         const QString &buttonText, QWidget *parent)
    : QFrame(parent)
    , m_buttonText(buttonText)
    , m_icon(new QLabel)
    , m_loader(new VormeldLoader(24))
    , m_error(new QLabel)
    , m_button(new QPushButton(buttonText))
{
    // The card starts in its idle form, with icon and button visible and loader and error hidden.
    // showConnection changes it afterwards, so the constructor needs no state. The button only
    // raises connectClicked; the screen decides what connecting means for each card.
    setSurfaceRole(this, SurfaceRole::Card);
    const MaterialScheme colors = currentScheme();
    icons::setLabelIcon(m_icon, icon, accent, 30);
    m_icon->setFixedSize(44, 44);
    m_icon->setAlignment(Qt::AlignCenter);
    m_icon->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;").arg(css(withAlpha(accent, 0.14))));
    m_loader->hide();
    auto *titleLabel = plainLabel(title, 17, QFont::DemiBold);
    titleLabel->setObjectName(QStringLiteral("cardTitle"));
    setTextColor(titleLabel, TextColor::Primary);
    auto *descriptionLabel = plainLabel(description, 13);
    descriptionLabel->setObjectName(QStringLiteral("cardDescription"));
    descriptionLabel->setWordWrap(true);
    setTextColor(descriptionLabel, TextColor::Secondary);
    m_error->setObjectName(QStringLiteral("cardError"));
    // QLabel would otherwise guess the format, and an error text with angle brackets could be
    // taken for markup instead of being shown as it is.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setFont(unitFont(13));
    m_error->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 8px; padding: 8px 10px;")
                               .arg(css(colors.errorContainer), css(colors.onErrorContainer)));
    m_error->hide();
    m_button->setObjectName(QStringLiteral("connectButton"));
    m_button->setCursor(Qt::PointingHandCursor);
    paintButton(m_button, accent);
    connect(m_button, &QPushButton::clicked, this, &ConnectCard::connectClicked);

    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(m_icon);
    // Icon and loader stand side by side in the layout, but only one is visible at a time, so they
    // appear to share a place.
    head->addWidget(m_loader);
    head->addWidget(titleLabel, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(12);
    layout->addLayout(head);
    layout->addWidget(descriptionLabel);
    layout->addWidget(m_error);
    layout->addWidget(m_button);
}

// Brings the whole card in line with one connection state, so it can be called at any time and in
// any order. Loading and error are independent: a state with both shows the error text under a
// disabled button. The original button text comes back from m_buttonText once loading ends.
void ConnectCard::showConnection(bool isLoading, const std::optional<QString> &error)
{
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    m_button->setEnabled(!isLoading);
    m_button->setText(isLoading ? QStringLiteral("Connecting…") : m_buttonText);
    m_icon->setVisible(!isLoading);
    m_loader->setVisible(isLoading);
}

// ---- GmailInboxScreen

GmailInboxScreen::GmailInboxScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_bar(new MailTopBar(QStringLiteral("Mail")))
    , m_switcher(new QWidget)
    , m_gmailChip(new PillChip(QStringLiteral("Gmail"), brandPrimary()))
    , m_domainChip(new PillChip(QStringLiteral("Domain Mail"), kTeal))
    , m_content(new QStackedWidget)
    , m_prompt(new QScrollArea)
    , m_compose(new QPushButton(QStringLiteral("Compose"), this))
{
    // Creates each fixed part once and leaves every decision about visibility to rebuild, called
    // at the end. The compose button is a direct child of the screen and in no layout, because it
    // floats over the content; placeComposeButton positions it.
    setObjectName(QStringLiteral("GmailInboxScreen"));
    const MaterialScheme colors = currentScheme();
    const VormeldAdaptive adaptive(this);

    m_refresh = m_bar->addAction(AppIcon::Refresh, QStringLiteral("Refresh"), "refreshButton");
    m_disconnectGmail = m_bar->addAction(AppIcon::LinkOff, QStringLiteral("Disconnect Gmail"), "disconnectGmailButton");
    m_disconnectDomain =
        m_bar->addAction(AppIcon::LinkOff, QStringLiteral("Disconnect domain mail"), "disconnectDomainButton");
    // The source is read when the button is pressed, not when it is connected, so one button
    // serves whichever inbox is on show.
    connect(m_refresh, &QToolButton::clicked, this, [this] {
        if (m_source == MailSource::Domain)
            fireAndForget(m_container.notifier(domainMailboxProvider).refresh(), QStringLiteral("DomainMailbox.refresh"));
        else
            fireAndForget(m_container.notifier(gmailMailboxProvider).refresh(), QStringLiteral("GmailMailbox.refresh"));
    });
    // Each account has its own disconnect button with its own tooltip. rebuild shows the one that
    // belongs to the current source.
    connect(m_disconnectGmail, &QToolButton::clicked, this, [this] {
        fireAndForget(confirmDisconnect(MailSource::Gmail), QStringLiteral("GmailInboxScreen._confirmDisconnectGmail"));
    });
    connect(m_disconnectDomain, &QToolButton::clicked, this, [this] {
        fireAndForget(confirmDisconnect(MailSource::Domain), QStringLiteral("GmailInboxScreen._confirmDisconnectDomain"));
    });

    m_switcher->setObjectName(QStringLiteral("accountSwitcher"));
    m_gmailChip->setObjectName(QStringLiteral("gmailChip"));
    m_domainChip->setObjectName(QStringLiteral("domainChip"));
    auto *swap = new QLabel;
    icons::setLabelIcon(swap, AppIcon::Swap, adaptive.textSecondary(), 20);
    auto *switcherLayout = new QHBoxLayout(m_switcher);
    switcherLayout->setContentsMargins(12, 10, 12, 0);
    switcherLayout->setSpacing(8);
    switcherLayout->addWidget(swap);
    switcherLayout->addWidget(m_gmailChip, 1);
    switcherLayout->addWidget(m_domainChip, 1);
    connect(m_gmailChip, &PillChip::clicked, this, [this] { showSource(MailSource::Gmail); });
    connect(m_domainChip, &PillChip::clicked, this, [this] { showSource(MailSource::Domain); });

    // The connect prompt.
    auto *promptContent = new QWidget;
    promptContent->setObjectName(QStringLiteral("connectPrompt"));
    auto *column = new QWidget;
    column->setMaximumWidth(520);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(24, 32, 24, 32);
    columnLayout->setSpacing(14);
    auto *bigIcon = new QLabel;
    icons::setLabelIcon(bigIcon, AppIcon::EnvelopeBold, brandPrimary(), 44);
    bigIcon->setFixedSize(88, 88);
    bigIcon->setAlignment(Qt::AlignCenter);
    // The radius is half of the fixed 88 pixels, which makes the background a circle.
    bigIcon->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 44px;").arg(css(withAlpha(brandPrimary(), 0.14))));
    auto *title = plainLabel(QStringLiteral("Connect Your Mail"), 22, QFont::Bold);
    title->setAlignment(Qt::AlignCenter);
    setTextColor(title, TextColor::Primary);
    auto *subtitle = plainLabel(QStringLiteral("Connect Gmail, your domain email, or both."), 14);
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setWordWrap(true);
    setTextColor(subtitle, TextColor::Secondary);
    m_gmailCard = new ConnectCard(AppIcon::EnvelopeBold, kGmailRed, QStringLiteral("Gmail"),
                                  QStringLiteral("Connect your @gmail.com account via Google OAuth"),
                                  QStringLiteral("Connect Gmail"));
    m_gmailCard->setObjectName(QStringLiteral("gmailCard"));
    m_domainCard = new ConnectCard(AppIcon::Globe, kTeal, QStringLiteral("Domain Email"),
                                   QStringLiteral("Connect any email hosted on your own domain\n"
                                                  "(e.g. hello@yourbusiness.com)"),
                                   QStringLiteral("Connect Domain Email"));
    m_domainCard->setObjectName(QStringLiteral("domainCard"));
    // Nothing is done with the result here. Progress, failure and success all change the
    // connection state, which leads through rebuild to the card or to the inbox.
    connect(m_gmailCard, &ConnectCard::connectClicked, this, [this] {
        fireAndForget(m_container.notifier(gmailConnectionProvider).connect(), QStringLiteral("GmailConnection.connect"));
    });
    // Domain mail needs typed details first, so this opens the sheet, and the sheet starts the
    // connection.
    connect(m_domainCard, &ConnectCard::connectClicked, this, [this] { showDomainMailConnect(this, m_container); });
    auto *footer = plainLabel(QStringLiteral("Vormeld AI reads your inbox and sends replies on your behalf. "
                                             "Credentials are stored securely and never shared."),
                              12);
    footer->setAlignment(Qt::AlignCenter);
    footer->setWordWrap(true);
    setTextColor(footer, TextColor::Caption);
    columnLayout->addWidget(bigIcon, 0, Qt::AlignHCenter);
    columnLayout->addWidget(title);
    columnLayout->addWidget(subtitle);
    columnLayout->addSpacing(8);
    columnLayout->addWidget(m_gmailCard);
    columnLayout->addWidget(m_domainCard);
    columnLayout->addSpacing(4);
    columnLayout->addWidget(footer);
    // The column has nearly all the stretch but is capped at 520 pixels. In a row of 1020 it stops
    // at 520 and each side gets 250; in one of 400 it gets about 392, so narrow windows lose
    // almost nothing to the sides.
    auto *centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addWidget(column, 100);
    centred->addStretch(1);
    auto *promptLayout = new QVBoxLayout(promptContent);
    // The stretches above and below centre the column while it fits. When it is taller than the
    // viewport they shrink to nothing and the area scrolls.
    promptLayout->addStretch();
    promptLayout->addLayout(centred);
    promptLayout->addStretch();
    m_prompt->setWidget(promptContent);
    m_prompt->setWidgetResizable(true);
    m_prompt->setFrameShape(QFrame::NoFrame);
    // The only page at first; rebuild adds the inbox once an account is connected.
    m_content->addWidget(m_prompt);

    m_compose->setObjectName(QStringLiteral("composeButton"));
    m_compose->setToolTip(QStringLiteral("Compose new email"));
    m_compose->setIcon(icons::appIcon(AppIcon::Edit, colors.onPrimaryContainer));
    icons::setIconSize(m_compose, QSize(20, 20));
    m_compose->setCursor(Qt::PointingHandCursor);
    m_compose->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 16px; "
                                            "padding: 14px 20px; font-weight: 600; }"
                                            "QPushButton:hover { background: %3; }")
                                 .arg(css(colors.primaryContainer), css(colors.onPrimaryContainer),
                                      css(colors.primaryContainer.darker(108))));
    // Whether the message goes out as domain mail is settled at the click, from the inbox then on
    // show.
    connect(m_compose, &QPushButton::clicked, this,
            [this] { showGmailCompose(this, m_container, m_source == MailSource::Domain); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bar);
    layout->addWidget(m_switcher);
    layout->addWidget(m_content, 1);

    // The rows take their colours when made: a new theme makes the list anew.
    connect(ThemeController::instance(), &ThemeController::themeChanged, this, [this] {
        // The pointer must be cleared here, because rebuild keeps a view whose source still
        // matches and would go on using the one about to be deleted.
        if (m_inbox) {
            m_content->removeWidget(m_inbox);
            m_inbox->deleteLater();
            m_inbox = nullptr;
        }
        rebuild();
    });
    // The states handed to the callbacks are ignored, since rebuild needs both connections and
    // reads them itself. Neither watch fills the screen at the start, which is why rebuild is also
    // called directly below.
    container.watch(gmailConnectionProvider, this, [this](const GmailConnectionState &) { rebuild(); });
    container.watch(domainMailConnectionProvider, this, [this](const DomainMailConnectionState &) { rebuild(); });
    rebuild();
}

// Only records a wish: rebuild may still overrule it when the chosen account is not connected.
void GmailInboxScreen::showSource(MailSource source)
{
    m_source = source;
    rebuild();
}

// Derives the whole screen from the two connection states and m_source, so it can run after any
// change and gives the same result when run twice. The source has to be settled first, because the
// buttons, the chips and the inbox all depend on it.
void GmailInboxScreen::rebuild()
{
    const GmailConnectionState gmail = m_container.read(gmailConnectionProvider);
    const DomainMailConnectionState domain = m_container.read(domainMailConnectionProvider);
    // Leaves the chosen source alone unless it is disconnected and the other is connected. After
    // Gmail is disconnected with domain mail still there, the screen moves to domain mail. With
    // both connected the user's choice stands, and with neither it is kept for later.
    if (m_source == MailSource::Gmail && !gmail.isConnected && domain.isConnected)
        m_source = MailSource::Domain;
    else if (m_source == MailSource::Domain && !domain.isConnected && gmail.isConnected)
        m_source = MailSource::Gmail;
    const bool any = gmail.isConnected || domain.isConnected;
    const bool both = gmail.isConnected && domain.isConnected;

    m_refresh->setVisible(any);
    // The two conditions exclude each other, so at most one disconnect button is visible, and none
    // when the current source is not connected.
    m_disconnectGmail->setVisible(m_source == MailSource::Gmail && gmail.isConnected);
    m_disconnectDomain->setVisible(m_source == MailSource::Domain && domain.isConnected);

    m_switcher->setVisible(both);
    m_gmailChip->setText(gmail.connectedEmail.value_or(QStringLiteral("Gmail")));
    m_domainChip->setText(domain.connectedEmail.value_or(QStringLiteral("Domain Mail")));
    m_gmailChip->setSelected(m_source == MailSource::Gmail);
    m_domainChip->setSelected(m_source == MailSource::Domain);

    // The cards are updated even while the prompt is hidden, so they are already right when the
    // last account is disconnected and the prompt returns.
    m_gmailCard->showConnection(gmail.isLoading, gmail.error);
    m_domainCard->showConnection(domain.isLoading, domain.error);

    // An inbox made earlier is not removed here but stays in the stack behind the prompt, and is
    // used again if the same source is connected later.
    if (!any) {
        m_content->setCurrentWidget(m_prompt);
    } else {
        const std::optional<QString> address =
            m_source == MailSource::Domain ? domain.connectedEmail : gmail.connectedEmail;
        // A view is tied to its source for life, so a switch needs a new one. If just the address
        // or another part of the state changed, the view is kept, and with it the scroll position.
        if (!m_inbox || m_inbox->source() != m_source) {
            // A new view: the newly shown list starts at its top.
            if (m_inbox) {
                m_content->removeWidget(m_inbox);
                m_inbox->deleteLater();
            }
            m_inbox = new MailInboxView(m_source, address, m_container);
            m_content->addWidget(m_inbox);
        } else {
            m_inbox->setAddress(address);
        }
        m_content->setCurrentWidget(m_inbox);
    }
    m_compose->setVisible(any);
    // The button was made a child before the bar and the content, so it would lie beneath them.
    // Its size can depend on font and style, hence the new placement as well.
    m_compose->raise();
    placeComposeButton();
}

// Asks first and disconnects only on a yes. The texts are locals of the coroutine, so they last
// while the dialog is open.
QCoro::Task<> GmailInboxScreen::confirmDisconnect(MailSource source)
{
    // The screen can be destroyed while the dialog waits, for instance by navigation. After the
    // wait no member may be touched until this pointer has been checked.
    QPointer self = this;
    const bool gmail = source == MailSource::Gmail;
    const QString title = gmail ? QStringLiteral("Disconnect Gmail?") : QStringLiteral("Disconnect domain mail?");
    const QString text = gmail ? QStringLiteral("This will remove your Gmail connection from Vormeld AI. You can "
                                                "reconnect at any time.")
                               : QStringLiteral("This will remove your domain email connection. You can reconnect at "
                                                "any time.");
    const QString label = QStringLiteral("Disconnect");
    const bool confirmed = co_await confirm(this, title, text, label);
    if (!self || !confirmed)
        co_return;
    // The dialog has closed by now; the connection state follows on its own.
    if (gmail)
        fireAndForget(m_container.notifier(gmailConnectionProvider).disconnect(), QStringLiteral("GmailConnection.disconnect"));
    else
        fireAndForget(m_container.notifier(domainMailConnectionProvider).disconnect(),
                      QStringLiteral("DomainMailConnection.disconnect"));
}

// No layout moves the floating button, so it has to follow each change of size by hand.
void GmailInboxScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeComposeButton();
}

// The size has to be settled before the position, which is counted from the lower right corner. A
// button of 130 by 48 on a screen of 400 by 800 goes to 250, 732, leaving 20 pixels on both sides.
void GmailInboxScreen::placeComposeButton()
{
    m_compose->adjustSize();
    m_compose->move(width() - m_compose->width() - 20, height() - m_compose->height() - 20);
}

// The names must match those the routes use. Each factory makes its screen without a parent and
// leaves that to the caller. A thread route that lacks its id still gets a screen, with an empty
// id; subject and sender are passed on as they come.
void registerMailScreens(ScreenRegistry &registry)
{
    registry.registerScreen(QStringLiteral("GmailInboxScreen"), [](const RouteMatch &, ProviderContainer &container) {
        return new GmailInboxScreen(container);
    });
    registry.registerScreen(QStringLiteral("GmailThreadScreen"), [](const RouteMatch &match, ProviderContainer &container) {
        const ScreenArguments args = screenArguments(match);
        return new GmailThreadScreen(args.threadId.value_or(QString()), args.subject, args.from, container);
    });
    registry.registerScreen(QStringLiteral("DomainMailThreadScreen"),
                            [](const RouteMatch &match, ProviderContainer &container) {
                                const ScreenArguments args = screenArguments(match);
                                return new DomainMailThreadScreen(args.uid.value_or(QString()), args.subject,
                                                                  args.from, container);
                            });
}

} // namespace vormeld
