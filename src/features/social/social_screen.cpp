/*
 * Builds the social media page once and then keeps it in step with two watched providers. The
 * accounts value goes to showConnection, which replaces the status bar near the top, and the posts
 * value goes to showPosts, which picks one page of a stack: loading, error, empty or the list. A
 * filled list is reconciled by post id, so cards whose post has not changed survive an update.
 * Three buttons lead to openGenerator, which opens the post form over this screen. The constructor
 * has to make the widgets before it starts watching, because both show methods write to them.
 */
#include "features/social/social_screen.h"

#include "data/core_providers.h"
#include "data/repositories/social_accounts_repository.h"
#include "data/repositories/social_posts_repository.h"
#include "features/social/post_card.h"
#include "features/social/social_post_form.h"
#include "features/social/social_texts.h"
#include "router/screen_registry.h"
#include "router/router_provider.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/material_scheme.h"
#include "ui/theme/style_helpers.h"
#include "ui/theme/style_roles.h"
#include "ui/widgets/floating_button.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/page_frame.h"
#include "ui/widgets/vormeld_loader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vormeld {

namespace {

using icons::AppIcon;

// The two states of the connection bar: orange until a Facebook account is present, green after
// that. Background, border and icon all derive from the one colour.
const QColor kOrange(0xFB, 0x8C, 0x00);
const QColor kGreen(0x43, 0xA0, 0x47);

// Returns a widget without a parent; the list layout it is added to gives it one. Since it is not
// a PostCard, showPosts deletes it and makes a new one on each rebuild.
QWidget *sectionHeader(AppIcon icon, const QString &title)
{
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("sectionHeader"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(2, 4, 0, 4);
    row->setSpacing(8);
    auto *i = new QLabel;
    icons::setLabelIcon(i, icon, style::currentScheme().primary, 18);
    row->addWidget(i);
    auto *text = style::plainLabel(title, 15, QFont::Bold);
    text->setObjectName(QStringLiteral("sectionTitle"));
    row->addWidget(text);
    row->addStretch();
    return header;
}

} // namespace

SocialScreen::SocialScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent), m_container(container), m_repository(container.read(socialRepoProvider))
{
    setObjectName(QStringLiteral("socialScreen"));
    QVBoxLayout *pageLayout = pageColumnOnBackground(this);
    const PageBar bar = pageTopBar(QStringLiteral("Social Media"));
    QHBoxLayout *barLayout = bar.row;
    barLayout->setContentsMargins(16, 8, 8, 8);
    auto *aiImage = new QToolButton;
    aiImage->setObjectName(QStringLiteral("aiImageCreator"));
    aiImage->setToolTip(QStringLiteral("AI Image Creator"));
    aiImage->setIcon(icons::appIcon(AppIcon::Sparkles, Qt::white));
    aiImage->setAutoRaise(true);
    connect(aiImage, &QToolButton::clicked, this,
            [this] { m_container.read(routerProvider)->push(QStringLiteral("/ai-image")); });
    barLayout->addWidget(aiImage);
    auto *plus = new QToolButton;
    plus->setObjectName(QStringLiteral("generatePostAction"));
    plus->setToolTip(QStringLiteral("Generate post"));
    plus->setIcon(icons::appIcon(AppIcon::Add, Qt::white));
    plus->setAutoRaise(true);
    connect(plus, &QToolButton::clicked, this, &SocialScreen::openGenerator);
    barLayout->addWidget(plus);
    pageLayout->addWidget(bar.bar);

    // A lasting holder for the status bar. showConnection empties and refills its layout, so the
    // bar keeps its place in the page however often it is replaced.
    m_connection = new QWidget;
    auto *connectionLayout = new QVBoxLayout(m_connection);
    connectionLayout->setContentsMargins(16, 12, 16, 4);
    pageLayout->addWidget(m_connection);

    // The order of the addWidget calls fixes the page indexes: loading 0, error 1, empty 2, post
    // list 3. showPosts selects the list by its number, so a page inserted before it would shift
    // that index.
    m_body = new QStackedWidget;
    m_loading = new QWidget;
    auto *loadingLayout = new QVBoxLayout(m_loading);
    loadingLayout->addWidget(new VormeldLoader(80), 0, Qt::AlignCenter);
    m_body->addWidget(m_loading);
    m_error = style::plainLabel(QString(), 14);
    m_error->setObjectName(QStringLiteral("postsError"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_body->addWidget(m_error);

    m_empty = new QWidget;
    m_empty->setObjectName(QStringLiteral("emptyState"));
    auto *emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->addStretch();
    auto *sparkle = new QLabel;
    icons::setLabelIcon(sparkle, AppIcon::SparklesRound, VormeldAdaptive(this).textCaption(), 64);
    emptyLayout->addWidget(sparkle, 0, Qt::AlignHCenter);
    auto *noPosts = style::plainLabel(QStringLiteral("No posts yet"), 18, QFont::Bold);
    noPosts->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(noPosts);
    auto *hint = style::plainLabel(QStringLiteral("Generate AI-written posts for Facebook."), 14);
    hint->setAlignment(Qt::AlignCenter);
    setTextColor(hint, TextColor::Secondary);
    emptyLayout->addWidget(hint);
    auto *first = new QPushButton(QStringLiteral("Generate your first post"));
    first->setObjectName(QStringLiteral("generateFirstPost"));
    first->setIcon(icons::appIcon(AppIcon::Sparkles, Qt::white));
    setButtonStyle(first, ButtonStyle::Filled);
    connect(first, &QPushButton::clicked, this, &SocialScreen::openGenerator);
    emptyLayout->addSpacing(8);
    emptyLayout->addWidget(first, 0, Qt::AlignHCenter);
    emptyLayout->addStretch();
    m_body->addWidget(m_empty);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("postList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    m_listPage = new QWidget;
    m_listPage->setObjectName(QStringLiteral("postListBody"));
    m_list = new QVBoxLayout(m_listPage);
    // The deep bottom margin lets the last card scroll clear of the floating button, which hovers
    // over the lower right corner.
    m_list->setContentsMargins(16, 8, 16, 100);
    m_list->setSpacing(12);
    scroll->setWidget(m_listPage);
    m_body->addWidget(scroll);
    pageLayout->addWidget(m_body, 1);

    // The button is a direct child of the screen and in no layout, so it can float over the list.
    // resizeEvent therefore has to place it.
    m_fab = new QPushButton(QStringLiteral("Generate Post"), this);
    m_fab->setObjectName(QStringLiteral("generatePostFab"));
    m_fab->setIcon(icons::appIcon(AppIcon::Sparkles, Qt::white));
    m_fab->setFont(style::unitFont(15, QFont::DemiBold));
    icons::setIconSize(m_fab, QSize(20, 20));
    m_fab->setCursor(Qt::PointingHandCursor);
    styleFloatingButton(m_fab, 16, QStringLiteral("16px 20px"));
    connect(m_fab, &QPushButton::clicked, this, &SocialScreen::openGenerator);
    m_fab->raise();

    // Each watch call returns the present value, which is shown at once; the callback passes later
    // values to the same method. Both paths must stay, or the page would start blank or stop
    // updating.
    const auto onAccounts = [this](const AsyncValue<QList<SocialAccount>> &v) { showConnection(v); };
    showConnection(m_container.watch(socialAccountsProvider, this, onAccounts));
    const auto onPosts = [this](const AsyncValue<QList<SocialPost>> &v) { showPosts(v); };
    showPosts(m_container.watch(socialPostsProvider, this, onPosts));
    // Date lines can depend on which day it is, so they are refreshed even when no post has
    // changed. The cards are looked up when the timer fires, because showPosts may have replaced
    // them since.
    m_newDay = std::make_unique<MidnightTimer>(*m_container.read(clockProvider), [this] {
        for (PostCard *card : m_listPage->findChildren<PostCard *>())
            card->refreshDateLine();
    });
}

void SocialScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The size has to be settled first, as the position is worked out from it. On a screen 1000
    // wide, a button 180 wide lands at x = 1000 - 180 - 20 = 800.
    m_fab->adjustSize();
    m_fab->move(width() - m_fab->width() - 20, height() - m_fab->height() - 20);
    m_fab->raise();
}

void SocialScreen::openGenerator()
{
    // The form opens over this page's window, so a request that arrives while the page is hidden
    // is dropped.
    if (!isVisible())
        return;
    SocialPostForm::open(this, m_container);
}

void SocialScreen::showConnection(const AsyncValue<QList<SocialAccount>> &accounts)
{
    // The checks run left to right, so value() is read only once a value is known to exist.
    // Loading, an error, an empty list and a list without a Facebook account all give the orange
    // bar.
    const bool connected = !accounts.isLoading() && !accounts.hasError() && accounts.hasValue()
        && std::any_of(accounts.value().cbegin(), accounts.value().cend(),
                       [](const SocialAccount &a) { return a.platform == social::facebook; });
    QLayout *layout = m_connection->layout();
    // takeAt hands over the layout item, and deleting that item does not delete its widget, so
    // both are deleted here, widget first. The loop ends when takeAt returns null.
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    auto *bar = new QFrame;
    bar->setObjectName(QStringLiteral("connectionStatusBar"));
    bar->setProperty("connected", connected);
    const QColor colour = connected ? kGreen : kOrange;
    // The object name in the selector keeps the border and background on the frame itself, so the
    // labels inside it do not pick them up.
    bar->setStyleSheet(QStringLiteral("QFrame#connectionStatusBar { background: %1; border: 1px solid %2; "
                                      "border-radius: 12px; }")
                           .arg(style::css(style::withAlpha(colour, connected ? 0.08 : 0.10)),
                                style::css(style::withAlpha(colour, connected ? 0.30 : 0.35))));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    auto *icon = new QLabel;
    icons::setLabelIcon(icon, connected ? AppIcon::CheckCircle : AppIcon::LinkOff, colour, 18);
    icon->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    row->addWidget(icon);
    if (connected) {
        auto *label = style::plainLabel(QStringLiteral("Connected:"), 12, QFont::DemiBold);
        label->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
        row->addWidget(label);
        auto *pill = new QFrame;
        pill->setObjectName(QStringLiteral("facebookPill"));
        pill->setStyleSheet(QStringLiteral("QFrame#facebookPill { background: %1; border: none; border-radius: 10px; }")
                                .arg(style::css(style::withAlpha(social::kFacebookBlue, 0.12))));
        auto *pillRow = new QHBoxLayout(pill);
        pillRow->setContentsMargins(8, 2, 10, 2);
        pillRow->setSpacing(4);
        auto *fb = new QLabel;
        icons::setLabelIcon(fb, AppIcon::Facebook, social::kFacebookBlue, 12);
        pillRow->addWidget(fb);
        auto *name = style::plainLabel(QStringLiteral("Facebook"), 11, QFont::DemiBold);
        name->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(style::css(social::kFacebookBlue)));
        pillRow->addWidget(name);
        row->addWidget(pill);
        row->addStretch();
    } else {
        auto *text = style::plainLabel(
            QStringLiteral("No accounts connected. Go to Settings → Social Media Accounts to connect Facebook."), 12);
        text->setObjectName(QStringLiteral("connectionText"));
        text->setWordWrap(true);
        text->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
        row->addWidget(text, 1);
    }
    layout->addWidget(bar);
}

void SocialScreen::showPosts(const AsyncValue<QList<SocialPost>> &posts)
{
    // An error wins even if an earlier value is still held. Loading is not tested as such: a
    // refresh that still carries a value keeps its posts on screen, and only the lack of a value
    // shows the loader.
    if (posts.hasError()) {
        m_error->setText(QStringLiteral("Error: ") + posts.errorText());
        m_body->setCurrentWidget(m_error);
        return;
    }
    if (!posts.hasValue()) {
        m_body->setCurrentWidget(m_loading);
        return;
    }
    // Returning here leaves earlier cards in the hidden list; the next filled list reuses or
    // deletes them.
    if (posts.value().isEmpty()) {
        m_body->setCurrentWidget(m_empty);
        return;
    }
    // A change to one post rebuilds only that post's card: the others are
    // taken out of the list and put back in the new order.
    QHash<QString, PostCard *> shown;
    // Cards stay children of the list page while out of the layout, so they can be added again.
    // Headings are deleted; spacing and stretch items have no widget, and deleting null does
    // nothing.
    while (QLayoutItem *item = m_list->takeAt(0)) {
        if (auto *card = qobject_cast<PostCard *>(item->widget()))
            shown.insert(card->post().id, card);
        else
            delete item->widget();
        delete item;
    }
    // Claims the old card for a post, or null if there is none. It is kept if its post is equal or
    // takePageChange accepts the new one; otherwise it is replaced. With cards A and B shown and a
    // new list of A unchanged, B edited and C, A is kept while B and C are built. inPosted reaches
    // only newly built cards.
    const auto cardFor = [&](const SocialPost &post, bool inPosted) -> PostCard * {
        PostCard *card = shown.take(post.id);
        if (card && (card->post() == post || card->takePageChange(post)))
            return card;
        delete card;
        return new PostCard(m_container, post, m_repository, inPosted);
    };
    const QList<SocialPost> drafts = social::draftSection(posts.value());
    const QList<SocialPost> posted = social::postedSection(posts.value());
    if (!drafts.isEmpty()) {
        m_list->addWidget(sectionHeader(AppIcon::Calendar, QStringLiteral("Scheduled & Drafts")));
        for (const SocialPost &post : drafts)
            m_list->addWidget(cardFor(post, false));
    }
    if (!posted.isEmpty()) {
        m_list->addSpacing(20);
        m_list->addWidget(sectionHeader(AppIcon::CheckCircle, QStringLiteral("Posted")));
        for (const SocialPost &post : posted)
            m_list->addWidget(cardFor(post, true));
    }
    // cardFor removed each card it claimed, so what is left belongs to posts that are in neither
    // section now.
    qDeleteAll(shown);
    // Takes up spare height so that a short list stays at the top. The next rebuild removes it
    // along with the other items.
    m_list->addStretch();
    m_body->setCurrentIndex(3);
}

// Registers a factory under the screen's name. Each call builds a fresh screen without a parent,
// and the route match is ignored because the page takes no parameters.
void registerSocialScreen(ScreenRegistry &registry)
{
    registry.registerScreen(QStringLiteral("SocialScreen"),
                            [](const RouteMatch &, ProviderContainer &c) { return new SocialScreen(c); });
}

} // namespace vormeld
