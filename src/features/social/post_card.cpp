/*
 * Builds the card for one social post, with its row of account chips, and sends the user's changes
 * to the posts repository. Card and chips hold separate copies of the post, and no write here
 * edits either copy: changed pages come in through takePageChange(), which passes them on to the
 * chips' setPost(). The chips also watch the accounts provider and are rebuilt from what it
 * delivers. Writes run as coroutines that can outlast their widget, so they copy what they need
 * before suspending or check a QPointer afterwards. A failed write is swallowed and leaves the
 * display as it was.
 */
#include "features/social/post_card.h"

#include "data/repositories/social_accounts_repository.h"
#include "data/repositories/social_posts_repository.h"
#include "features/social/social_image_view.h"
#include "features/social/social_texts.h"
#include "platform/async/clock.h"
#include "platform/async/fire_and_forget.h"
#include "platform/images/image_loader.h"
#include "router/router_provider.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/material_scheme.h"
#include "ui/theme/style_helpers.h"
#include "ui/theme/style_roles.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/elided_label.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/selection_fade.h"
#include "ui/widgets/message_bar.h"
#include "ui/widgets/tappable.h"
#include "ui/widgets/vormeld_loader.h"

#include <QApplication>
#include <QClipboard>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTextLayout>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace vormeld {

namespace {

using icons::AppIcon;

QLabel *clearIconLabel(AppIcon icon, const QColor &colour, int side)
{
    QLabel *label = icons::iconLabel(icon, colour, side);
    // Keeps the label from painting a background of its own over the tint or tile it sits on.
    label->setStyleSheet(QStringLiteral("background: transparent;"));
    return label;
}

// A rounded label with an optional icon, in `colour` on a tint of it.
QWidget *badge(const QString &objectName, const QString &text, const QColor &colour, std::optional<AppIcon> icon,
               qreal radius = 8)
{
    auto *frame = new QFrame;
    frame->setObjectName(objectName);
    // The id selector keeps tint and radius on the frame, so the labels inside are not styled by
    // it. The two-value arg() fills %1 and %2 in one pass and the next call fills %3: a radius of
    // 8 ends as "border-radius: 8px".
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: %3px; }")
                             .arg(objectName, style::css(style::withAlpha(colour, 0.12)))
                             .arg(radius));
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(8, 3, 8, 3);
    row->setSpacing(4);
    if (icon)
        row->addWidget(clearIconLabel(*icon, colour, 12));
    auto *label = style::plainLabel(text, 11, QFont::DemiBold);
    label->setObjectName(QStringLiteral("badgeText"));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(style::css(colour)));
    row->addWidget(label);
    return frame;
}

// Plain text wrapped at the width it gets, at most `maxLines` lines, the last cut
// with an ellipsis; line height 1.4.
class ClampedText : public QWidget
{
public:
    ClampedText(QString text, int maxLines, const QFont &font, const QColor &colour)
        : m_text(std::move(text)), m_maxLines(maxLines), m_colour(colour)
    {
        // The widget's own font is the one copy of it: lines(), lineHeight() and paintEvent() all
        // read it back through font().
        setFont(font);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Makes the height depend on the width, so a layout asks heightForWidth() instead of
        // keeping the height of sizeHint().
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    QString text() const { return m_text; }
    bool hasHeightForWidth() const override { return true; }
    // The 2 extra pixels make up for the fraction int() cuts off. With a font height of 16 a line
    // takes 22.4, so three lines give 67.2, cut to 67, and a height of 69.
    int heightForWidth(int width) const override { return int(lines(width).size() * lineHeight()) + 2; }
    QSize sizeHint() const override { return QSize(300, heightForWidth(300)); }

protected:
    // Wraps again with the same lines() that heightForWidth() measures with, so the rows painted
    // match the height asked for at that width.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(m_colour);
        qreal y = 0;
        const QFontMetricsF metrics(font());
        for (const QString &line : lines(width())) {
            // drawText() takes the baseline, not the top. Half of the added line spacing goes
            // above the glyphs: with height 16 and ascent 13 the first baseline lies at 3.2 + 13 =
            // 16.2 and the second 22.4 lower, at 38.6.
            p.drawText(QPointF(0, y + (lineHeight() - metrics.height()) / 2 + metrics.ascent()), line);
            y += lineHeight();
        }
    }

private:
    qreal lineHeight() const { return QFontMetricsF(font()).height() * 1.4; }
    // Lets QTextLayout find the breaks for `width` and stops at the last permitted row, which
    // takes all the remaining text and is elided. With a limit of 3, two rows are wrapped normally
    // and the third is cut. The limit must be at least 1, as 0 would never match the test in the
    // loop.
    QStringList lines(int width) const
    {
        QStringList out;
        QTextLayout layout(m_text, font());
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // Setting the width is what fills the line; textLength() means nothing before it.
            line.setLineWidth(width);
            if (out.size() == m_maxLines - 1) {
                // simplified() turns line breaks and runs of blanks into single blanks, so the
                // rest is one line before it is measured. elidedText() returns it unchanged when
                // it fits.
                const QString rest = m_text.mid(line.textStart()).simplified();
                out << QFontMetrics(font()).elidedText(rest, Qt::ElideRight, width);
                break;
            }
            out << m_text.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        return out;
    }

    QString m_text;
    int m_maxLines;
    QColor m_colour;
};

// The tile of a post whose first media is a video.
QWidget *videoThumbnail()
{
    // The tile has no layout: icon and tag are parented by hand and placed at fixed positions,
    // which works because the tile is always 64 × 64.
    auto *tile = new QFrame;
    tile->setObjectName(QStringLiteral("videoThumbnail"));
    tile->setFixedSize(64, 64);
    tile->setStyleSheet(QStringLiteral("QFrame#videoThumbnail { background: #424242; border-radius: 8px; }"));
    auto *icon = clearIconLabel(AppIcon::Videocam, style::withAlpha(Qt::white, 0.9), 24);
    icon->setParent(tile);
    // Centred across, as (64 - 24) / 2 = 20, but 6 pixels above the vertical centre to leave room
    // for the tag.
    icon->setGeometry(20, 14, 24, 24);
    auto *tag = style::plainLabel(QStringLiteral("VIDEO"), 8, QFont::Bold);
    tag->setParent(tile);
    tag->setStyleSheet(QStringLiteral("color: white; background: rgba(0, 0, 0, 138); border-radius: 3px; padding: 0 3px;"));
    // The tag needs its final size before its height is used below: a tag 12 high is moved to y =
    // 64 - 12 - 4 = 48, which leaves 4 pixels under it.
    tag->adjustSize();
    tag->move(4, 64 - tag->height() - 4);
    return tile;
}

} // namespace

CardAccountChips::CardAccountChips(ProviderContainer &container, SocialPost post,
                                   std::shared_ptr<SocialPostsRepository> repository, QWidget *parent)
    : QWidget(parent), m_post(std::move(post)), m_repository(std::move(repository))
{
    setObjectName(QStringLiteral("cardAccountChips"));
    // Has to exist before the first show(), because rebuild() takes the row from layout() and
    // casts it without a check.
    new QHBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
    const auto show = [this](const AsyncValue<QList<SocialAccount>> &accounts) { rebuild(presentAccounts(accounts)); };
    // The same function serves twice: watch() gets it for later changes, and the value watch()
    // returns is shown right away, so the row is filled when the constructor ends.
    show(container.watch(socialAccountsProvider, this, show));
}

// Each platform has its own field in the post. An account that is not Facebook is compared with
// the Instagram one.
bool CardAccountChips::isChosen(const SocialAccount &account) const
{
    return account.platform == social::facebook ? m_post.scheduledFbPageId == account.pageId
                                                : m_post.scheduledIgPageId == account.pageId;
}

// Replaces the whole row. Selection comes from m_post and the disabled look from m_saving, so a
// rebuild in the middle of a write keeps both.
void CardAccountChips::rebuild(const QList<SocialAccount> &accounts)
{
    m_accounts = accounts;
    // The lists and the loader pointer are emptied before the widgets go, so setPost() and
    // setSaving() cannot reach a chip that is waiting for its deletion.
    m_chips.clear();
    m_fades.clear();
    m_loader = nullptr;
    auto *row = static_cast<QHBoxLayout *>(layout());
    // takeAt() hands over the layout item, and deleting that does not delete its widget. The
    // widget is hidden at once because deleteLater() keeps it alive until control is back in the
    // event loop, which also keeps a chip valid if this runs inside its own signal.
    while (QLayoutItem *item = row->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    setVisible(!accounts.isEmpty());
    if (accounts.isEmpty())
        return;
    row->setSpacing(6);
    auto *caption = style::plainLabel(QStringLiteral("Post to:"), 11, QFont::DemiBold);
    setTextColor(caption, TextColor::Secondary);
    row->addWidget(caption);
    for (const SocialAccount &account : accounts) {
        auto *chip = new QToolButton;
        chip->setObjectName(QStringLiteral("accountChip"));
        chip->setText(social::chipName(account.accountName));
        icons::setIconSize(chip, QSize(11, 11));
        chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        chip->setFont(style::unitFont(10, QFont::DemiBold));
        chip->setCursor(Qt::PointingHandCursor);
        chip->setEnabled(!m_saving);
        // The index is the shared key of m_accounts, m_chips and m_fades, so all three must stay
        // in the same order. It is taken before the append: the first chip gets 0.
        const int index = m_chips.size();
        m_chips << chip;
        m_fades << new SelectionFade(chip, 150, [this, index] { restyleChip(index); });
        // Chip and fade are both in their lists by now, so a callback made by setSelected() finds
        // them at this index.
        m_fades.last()->setSelected(isChosen(account));
        restyleChip(index);
        // The account is captured by value, since m_accounts may be replaced while the chip still
        // exists.
        connect(chip, &QToolButton::clicked, this,
                [this, account] { fireAndForget(toggle(account), QStringLiteral("Choosing a post's page")); });
        row->addWidget(chip);
    }
    m_loader = new VormeldLoader(12);
    m_loader->setObjectName(QStringLiteral("chipsLoader"));
    m_loader->setVisible(m_saving);
    row->addWidget(m_loader);
    row->addStretch();
}

// A chip between unselected (no fill, a faint border, icon and name at 40 %)
// and selected (filled at 12 % and bordered in the platform colour), as far
// as its change has come.
void CardAccountChips::restyleChip(int index)
{
    // A fade may call back with an index that the lists do not hold, for example after rebuild()
    // has emptied them. m_accounts needs no test of its own, because each chip is made from one of
    // its entries.
    if (index >= m_chips.size() || index >= m_fades.size())
        return;
    const SocialAccount &account = m_accounts.at(index);
    QToolButton *chip = m_chips.at(index);
    const SelectionFade &f = *m_fades.at(index);
    const QColor colour = social::accountColour(account.platform);
    // One blended ink serves icon and name, so they change together. Fill and border are blended
    // separately below, while the border width has no steps between 1px and 1.5px.
    const QColor ink = f.mix(style::withAlpha(colour, 0.4), colour);
    chip->setProperty("selected", f.isSelected());
    chip->setIcon(icons::appIcon(account.platform == social::facebook ? AppIcon::Facebook : AppIcon::Camera, ink));
    chip->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: %2 solid %3; border-radius: 10px; "
                                       "padding: 2px 8px; color: %4; }")
                            .arg(style::css(f.mix(QColor(Qt::transparent), style::withAlpha(colour, 0.12))),
                                 f.looksSelected() ? QStringLiteral("1.5px") : QStringLiteral("1px"),
                                 style::css(f.mix(style::withAlpha(colour, 0.3), colour)), style::css(ink)));
}

void CardAccountChips::setPost(const SocialPost &post)
{
    // Stored even when there are no chips yet: a later rebuild() reads its selection from here.
    m_post = post;
    for (int i = 0; i < m_chips.size() && i < m_accounts.size(); ++i) {
        m_fades.at(i)->setSelected(isChosen(m_accounts.at(i)));
        restyleChip(i);
    }
}

// The flag is kept as well as applied, because rebuild() makes new chips and a new loader from it.
// The loader is null while no account is shown.
void CardAccountChips::setSaving(bool saving)
{
    m_saving = saving;
    for (QToolButton *chip : std::as_const(m_chips))
        chip->setEnabled(!saving);
    if (m_loader)
        m_loader->setVisible(saving);
}

// Writes the choice that a tap on `account` leads to, without touching m_post. The account is
// taken by value so that it lives in the coroutine's frame across the await, whatever happens to
// the chip that was tapped.
QCoro::Task<> CardAccountChips::toggle(SocialAccount account)
{
    // One write at a time: a second one would be worked out from pages that the first is about to
    // change. Disabled chips stop taps, this stops direct calls.
    if (m_saving)
        co_return;
    // Both fields start from the post and only the tapped platform's changes. With Facebook page
    // "12" stored, tapping "12" clears the field and tapping "34" replaces it; the Instagram value
    // is written back as it was.
    std::optional<QString> fb = m_post.scheduledFbPageId;
    std::optional<QString> ig = m_post.scheduledIgPageId;
    if (account.platform == social::facebook)
        fb = fb == account.pageId ? std::nullopt : account.pageId;
    else
        ig = ig == account.pageId ? std::nullopt : account.pageId;
    // Becomes null if the row is destroyed during the write. After the await no member may be
    // touched before it has been checked.
    QPointer self = this;
    setSaving(true);
    const std::shared_ptr<SocialPostsRepository> repository = m_repository;
    // Named first: a braced temporary inside the await is destroyed twice.
    const SocialPostUpdate changes{.scheduledFbPageId = fb, .scheduledIgPageId = ig};
    try {
        QCoro::Task<> writing = repository->update(m_post.id, changes);
        co_await std::move(writing);
    } catch (...) {
        // Not reported: the chips keep showing what the backend holds.
    }
    if (!self)
        co_return;
    // Reached after success and failure alike, or the chips would stay disabled. m_post still
    // holds the earlier pages: the selection moves only through setPost(), so a failed write has
    // nothing to roll back.
    setSaving(false);
}

// Puts the new page ids into a copy of the shown post and compares the whole records. If they are
// equal, nothing but the pages can differ; a changed text, status or error gives false and leaves
// the card untouched. An identical post also returns true.
bool PostCard::takePageChange(const SocialPost &post)
{
    SocialPost shown = m_post;
    shown.scheduledFbPageId = post.scheduledFbPageId;
    shown.scheduledIgPageId = post.scheduledIgPageId;
    // A card built as posted has no chips, so it answers false even for a change of pages alone.
    auto *chips = findChild<CardAccountChips *>();
    if (!chips || !(shown == post))
        return false;
    // Both copies have to be replaced: the card's is used by copying, opening and the next
    // comparison, the chips' by their selection and the next toggle.
    m_post = post;
    chips->setPost(post);
    return true;
}

void PostCard::refreshDateLine()
{
    if (m_dateLine)
        m_dateLine->setText(social::dateLine(m_post, m_clock.now()));
}

// Clock and container are kept as references and must outlive the card. Most of the content is
// fixed here from the post; later only the date line and the chips are updated in place.
PostCard::PostCard(ProviderContainer &container, SocialPost post, std::shared_ptr<SocialPostsRepository> repository,
                   bool posted, QWidget *parent)
    : QFrame(parent), m_container(container), m_clock(*container.read(clockProvider)), m_post(std::move(post)),
      m_repository(std::move(repository))
{
    setObjectName(QStringLiteral("postCard"));
    makeTappable(this, [this] { open(); });
    const VormeldAdaptive adaptive(this);
    // Limited to the card by its object name, so that the frames, labels and buttons inside do not
    // take on its background and radius.
    setStyleSheet(QStringLiteral("QFrame#postCard { background: %1; border-radius: 16px; }")
                      .arg(style::css(posted ? adaptive.cardBgSubtle() : adaptive.cardBg())));
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(14);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 28));
    setGraphicsEffect(shadow);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 10);
    layout->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(badge(QStringLiteral("platformBadge"), QStringLiteral("Facebook"),
                            social::postColour(m_post.platform), AppIcon::Facebook));
    const social::Badge status = social::statusBadge(m_post.status, style::currentScheme().primary);
    header->addWidget(badge(QStringLiteral("statusBadge"), status.label, status.colour, std::nullopt));
    header->addStretch();
    auto *menu = new QToolButton;
    menu->setObjectName(QStringLiteral("postMenu"));
    menu->setIcon(icons::appIcon(AppIcon::MoreVert, adaptive.textSecondary()));
    menu->setAutoRaise(true);
    menu->setPopupMode(QToolButton::InstantPopup);
    // Three dots are the whole button: no drop-down arrow beside them.
    menu->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    auto *entries = new QMenu(menu);
    QAction *remove = entries->addAction(icons::appIcon(AppIcon::Delete, QColor(0xE5, 0x39, 0x35)), QStringLiteral("Delete"));
    remove->setObjectName(QStringLiteral("delete"));
    connect(remove, &QAction::triggered, this,
            [this] { fireAndForget(confirmDelete(), QStringLiteral("Deleting a post")); });
    menu->setMenu(entries);
    header->addWidget(menu);
    layout->addLayout(header);

    if (!posted)
        layout->addWidget(new CardAccountChips(container, m_post, m_repository));

    auto *date = style::plainLabel(social::dateLine(m_post, m_clock.now()), 11);
    date->setObjectName(QStringLiteral("dateLine"));
    m_dateLine = date;
    setTextColor(date, TextColor::Secondary);
    layout->addWidget(date);

    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    // Without media no thumbnail is added and the texts get the whole row. The video test comes
    // first, so that a video's address is not given to the image view.
    if (const auto first = m_post.firstMediaUrl()) {
        if (m_post.hasVideo()) {
            row->addWidget(videoThumbnail(), 0, Qt::AlignTop);
        } else {
            auto *box = new QFrame;
            box->setObjectName(QStringLiteral("thumbnailBox"));
            box->setFixedSize(64, 64);
            auto *image = new SocialImageView(container.read(imageLoaderProvider), *first, 64, box);
            image->setGeometry(0, 0, 64, 64);
            row->addWidget(box, 0, Qt::AlignTop);
        }
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *content = new ClampedText(m_post.content, 3, style::unitFont(13),
                                    posted ? adaptive.textSecondary() : adaptive.textPrimary());
    content->setObjectName(QStringLiteral("postContent"));
    texts->addWidget(content);
    if (!m_post.hashtags.isEmpty()) {
        // At the card's width: the label shortens with the card, never past it.
        auto *tags = new ElidedLabel(m_post.hashtags);
        tags->setObjectName(QStringLiteral("postHashtags"));
        tags->setFont(style::unitFont(12));
        tags->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                .arg(style::css(style::withAlpha(style::currentScheme().primary, 0.7))));
        texts->addWidget(tags);
    }
    row->addLayout(texts, 1);
    layout->addLayout(row);

    // Tests whether an error is present, not whether it has text: an empty string would still show
    // the banner.
    if (m_post.postError) {
        auto *banner = new QFrame;
        banner->setObjectName(QStringLiteral("errorBanner"));
        banner->setStyleSheet(QStringLiteral("QFrame#errorBanner { background: #FFEBEE; border: 1px solid #E57373; "
                                             "border-radius: 8px; }"));
        auto *bannerRow = new QHBoxLayout(banner);
        bannerRow->setContentsMargins(8, 6, 4, 6);
        bannerRow->setSpacing(6);
        bannerRow->addWidget(clearIconLabel(AppIcon::Error, QColor(0xE5, 0x39, 0x35), 16), 0, Qt::AlignTop);
        auto *text = style::plainLabel(*m_post.postError, 11);
        text->setObjectName(QStringLiteral("errorText"));
        text->setWordWrap(true);
        text->setStyleSheet(QStringLiteral("color: #B71C1C; background: transparent; border: none;"));
        bannerRow->addWidget(text, 1);
        auto *close = new QToolButton;
        close->setObjectName(QStringLiteral("clearError"));
        close->setIcon(icons::appIcon(AppIcon::Close, QColor(0xB7, 0x1C, 0x1C)));
        close->setAutoRaise(true);
        connect(close, &QToolButton::clicked, this,
                [this] { fireAndForget(clearError(), QStringLiteral("Clearing a post's error")); });
        bannerRow->addWidget(close, 0, Qt::AlignTop);
        layout->addWidget(banner);
    }

    auto *buttons = new QHBoxLayout;
    auto *copy = new QPushButton(QStringLiteral("Copy Post"));
    copy->setObjectName(QStringLiteral("copyPost"));
    copy->setIcon(icons::appIcon(AppIcon::Copy, Qt::white));
    setButtonStyle(copy, ButtonStyle::Filled);
    connect(copy, &QPushButton::clicked, this, &PostCard::copyPost);
    auto *view = new QPushButton(QStringLiteral("View"));
    view->setObjectName(QStringLiteral("viewPost"));
    view->setIcon(icons::appIcon(AppIcon::OpenInNew, style::currentScheme().primary));
    setButtonStyle(view, ButtonStyle::Text);
    connect(view, &QPushButton::clicked, this, &PostCard::open);
    buttons->addWidget(copy);
    buttons->addWidget(view);
    buttons->addStretch();
    layout->addLayout(buttons);
}

// Only text goes to the clipboard, so for a post with an image the message points to the post page
// for saving it.
void PostCard::copyPost()
{
    QApplication::clipboard()->setText(social::copyText(m_post.content, m_post.hashtags));
    MessageBarOptions options;
    options.kind = MessageKind::Success;
    options.duration = std::chrono::seconds(3);
    MessageBar::show(this,
                     m_post.imageUrl ? QStringLiteral("✓  Text copied! Save the image from the post detail.")
                                     : QStringLiteral("✓  Copied! Paste into Facebook."),
                     options, m_clock);
}

void PostCard::open()
{
    // The record travels with the path: post "42" is pushed as "/social/42" together with the post
    // as this card holds it now.
    m_container.read(routerProvider)->push(QStringLiteral("/social/") + m_post.id, QVariant::fromValue(m_post));
}

QCoro::Task<> PostCard::confirmDelete()
{
    QPointer self = this;
    // Repository and id are copied before the dialog opens, because the card may be gone by the
    // time it is answered. Nothing after the await uses a member.
    const std::shared_ptr<SocialPostsRepository> repository = m_repository;
    const QString id = m_post.id;
    const QString title = QStringLiteral("Delete post?");
    const QString text = QStringLiteral("This will permanently remove the post.");
    const QString label = QStringLiteral("Delete");
    const bool yes = co_await confirm(this, title, text, label);
    if (!yes)
        co_return;
    try {
        co_await repository->remove(id);
    } catch (...) {
        // Not reported: the card stays as the backend has it.
    }
}

// Leaves the banner in place even after a successful write. No member is used after the await, so
// no check of the widget is needed there.
QCoro::Task<> PostCard::clearError()
{
    const std::shared_ptr<SocialPostsRepository> repository = m_repository;
    const SocialPostUpdate changes{.postError = std::optional<QString>()};
    try {
        QCoro::Task<> writing = repository->update(m_post.id, changes);
        co_await std::move(writing);
    } catch (...) {
        // Not reported: the banner stays until the row changes.
    }
}

} // namespace vormeld
