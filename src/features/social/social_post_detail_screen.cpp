/*
 * Shows one social post as a page on which it can be read, edited, given a picture, assigned to a
 * connected account and published. The screen keeps the post in m_post; refresh() brings texts,
 * buttons and child widgets in line with it, and rebuildMedia() makes the picture area anew. The
 * saves are coroutines that send to the repository first and change m_post only once that has
 * succeeded. The account selector reports a choice by signal and the publish row reports its
 * outcome by callbacks, and the screen turns both into saves or messages. A page can be closed
 * during a wait, so the coroutines test a QPointer after each co_await before they touch a member.
 */
#include "features/social/social_post_detail_screen.h"

#include "data/repositories/social_accounts_repository.h"
#include "features/social/ai_image_screen.h"
#include "features/social/post_detail_texts.h"
#include "features/social/social_buttons.h"
#include "features/social/social_image_view.h"
#include "features/social/social_texts.h"
#include "platform/async/clock.h"
#include "platform/async/fire_and_forget.h"
#include "platform/error/error.h"
#include "platform/files/image_picker.h"
#include "platform/format/date_format.h"
#include "platform/images/image_loader.h"
#include "platform/navigation/extra.h"
#include "router/app_routes.h"
#include "router/router_provider.h"
#include "router/screen_registry.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/material_scheme.h"
#include "ui/theme/style_helpers.h"
#include "ui/theme/style_roles.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/loading_button.h"
#include "ui/widgets/message_bar.h"
#include "ui/widgets/page_frame.h"
#include "ui/widgets/tappable.h"
#include "ui/widgets/vormeld_loader.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace vormeld {

namespace {

using icons::AppIcon;
using social::sectionLabel;

const QColor kGrey(0x9E, 0x9E, 0x9E);
const QColor kOrange(0xFB, 0x8C, 0x00);

// One colour gives the whole look: full for the text, 12 % for the fill, 35 % for the border. It
// is also stored as the property "colour", where it can be read without parsing the style sheet.
QWidget *chip(const social::Badge &badge, const char *name)
{
    auto *label = style::plainLabel(badge.label, 12, QFont::DemiBold);
    label->setObjectName(QLatin1String(name));
    label->setProperty("colour", badge.colour);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3; border-radius: 10px; "
                                        "padding: 3px 10px; }")
                             .arg(style::css(badge.colour), style::css(style::withAlpha(badge.colour, 0.12)),
                                  style::css(style::withAlpha(badge.colour, 0.35))));
    return label;
}

// Starts empty; refresh() puts the post's text in. The mouse can select the text although it
// cannot be edited.
QLabel *readOnlyText(const char *name)
{
    auto *label = style::plainLabel(QString(), 14);
    label->setObjectName(QLatin1String(name));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A picked file, fitted inside the width and at most 260 high; a broken-image
// icon when it does not decode.
class PickedPreview : public QWidget
{
public:
    explicit PickedPreview(const MediaFile &file, QWidget *parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("pickedPreview"));
        // Bytes in memory win over the path. The decoding happens right here in the constructor,
        // and a null image is the mark of failure that the other methods test.
        m_image = file.bytes ? QImage::fromData(*file.bytes) : QImage(file.path);
        // 260 is only a start value for a decoded picture: its real height needs the width, which
        // is first known in resizeEvent().
        setFixedHeight(m_image.isNull() ? 120 : 260);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    bool decoded() const { return !m_image.isNull(); }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // A 1200×900 picture at width 300 gets 225; a 900×1200 one would need 400 and is held to
        // 260. The new height causes a further resize, which settles at once because the result
        // depends on the width alone.
        if (!m_image.isNull() && width() > 0)
            setFixedHeight(std::min(260, int(qreal(width()) * m_image.height() / m_image.width())));
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        if (m_image.isNull()) {
            p.fillRect(rect(), QColor(0xEE, 0xEE, 0xEE));
            const int side = icons::scaledSide(40);
            const QPixmap icon = icons::appIconPixmap(AppIcon::BrokenImage, kGrey, side, devicePixelRatioF());
            p.drawPixmap((width() - side) / 2, (height() - side) / 2, icon);
            return;
        }
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Where the height was held to 260 the picture is narrower than the widget and is centred:
        // 900×1200 becomes 195×260, which starts at x = 52 in a width of 300.
        const QSize fitted = m_image.size().scaled(size(), Qt::KeepAspectRatio);
        p.drawImage(QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted), m_image);
    }

private:
    QImage m_image;
};

QWidget *videoPlaceholder()
{
    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("videoPlaceholder"));
    panel->setFixedHeight(200);
    // The rule names the panel because QLabel is itself a QFrame: a plain QFrame selector would
    // give the labels inside the dark box and round corners as well.
    panel->setStyleSheet(QStringLiteral("QFrame#videoPlaceholder { background: #263238; border-radius: 12px; }"
                                        "QLabel { background: transparent; }"));
    auto *column = new QVBoxLayout(panel);
    column->addStretch();
    auto *icon = new QLabel;
    icons::setLabelIcon(icon, AppIcon::Videocam, Qt::white, 48);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto *title = style::plainLabel(QStringLiteral("Video attached"), 15, QFont::DemiBold);
    title->setStyleSheet(QStringLiteral("color: white;"));
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto *note = style::plainLabel(QStringLiteral("Video playback not available in preview"), 12);
    note->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 160);"));
    column->addWidget(note, 0, Qt::AlignHCenter);
    column->addStretch();
    return panel;
}

// Keeps a label in the lower right corner of the widget it watches.
class CornerKeeper : public QObject
{
public:
    // The label owns its keeper, so the filter goes away together with the label it moves.
    explicit CornerKeeper(QLabel *label) : QObject(label), m_label(label) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
            auto *w = static_cast<QWidget *>(watched);
            // Leaves 8 pixels to the right and below: a 70×20 label in a 300×200 widget goes to
            // (222, 172).
            m_label->move(w->width() - m_label->width() - 8, w->height() - m_label->height() - 8);
            m_label->raise();
        }
        // The event is only observed; the watched widget still has to handle its own resize.
        return false;
    }

private:
    QLabel *m_label;
};

} // namespace

namespace social {

// m_selected is the choice itself, while m_look is how far the painting has come towards it, from
// 0 (plain) to 1 (filled). A chip made as selected starts at 1 and so does not animate when it
// appears.
AccountChip::AccountChip(const QString &label, bool selected, QWidget *parent)
    : QFrame(parent), m_label(label), m_selected(selected), m_look(selected ? 1.0 : 0.0),
      m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("accountChip"));
    makeTappable(this, [this] { Q_EMIT tapped(); });
    setFont(style::unitFont(12, QFont::DemiBold));
    setToolTip(label);
    m_animation->setDuration(150);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_look = value.toReal();
        update();
    });
    // Has to follow setFont(), since sizeHint() measures the name in the chip's own font.
    setFixedSize(sizeHint());
}

// An unchanged value returns early, so callers may repeat the present state without starting the
// animation again.
void AccountChip::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    m_animation->stop();
    // Starts from what is painted now and not from 0 or 1, so a chip changed back halfway through
    // its 150 ms turns round without a jump.
    m_animation->setStartValue(m_look);
    m_animation->setEndValue(selected ? 1.0 : 0.0);
    m_animation->start();
}

QSize AccountChip::sizeHint() const
{
    // From left to right: margin 12, icon 16, gap 6, name, gap 8, mark 16, margin 12. A name 100
    // wide gives 170. paintEvent() places its parts by the same numbers, so the two must change
    // together.
    const int text = QFontMetrics(font()).horizontalAdvance(selectorChipName(m_label));
    return {12 + 16 + 6 + text + 8 + 16 + 12, 34};
}

void AccountChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal t = m_look;
    const qreal border = 1.0 + 1.0 * t;
    // The pen is centred on the outline, so the box is drawn in by half the border and another
    // half pixel. At t = 1 the border is 2 and the inset 1.5, which leaves a box 31 high of the
    // 34; at t = 0 it is 32.
    const QRectF box = QRectF(rect()).adjusted(border / 2 + 0.5, border / 2 + 0.5, -border / 2 - 0.5, -border / 2 - 0.5);
    p.setPen(QPen(style::withAlpha(kFacebookBlue, 0.35 + 0.65 * t), border));
    p.setBrush(style::withAlpha(kFacebookBlue, 0.05 + 0.95 * t));
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    // The ink does not fade but switches to white past the halfway point, where the fill is
    // already more than half opaque (0.05 + 0.95 × 0.5 = 0.525).
    const QColor ink = t > 0.5 ? QColor(Qt::white) : style::withAlpha(kFacebookBlue, 0.75);
    const qreal dpr = devicePixelRatioF();
    p.drawPixmap(12, 9, icons::appIconPixmap(AppIcon::Facebook, ink, 16, dpr));
    p.setPen(ink);
    p.setFont(font());
    const QString name = selectorChipName(m_label);
    const int textX = 12 + 16 + 6;
    const int textWidth = QFontMetrics(font()).horizontalAdvance(name);
    p.drawText(QRect(textX, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, name);
    // The mark follows m_selected and not m_look, so it changes with the next repaint while the
    // colours are still fading.
    p.drawPixmap(textX + textWidth + 8, 9,
                 icons::appIconPixmap(m_selected ? AppIcon::CheckCircle : AppIcon::EmptyCircle, ink, 16, dpr));
}

// Takes the first choice from the post and keeps its own from then on. The account list comes from
// the provider: watch() hands back the present value for the first build, and the callback takes
// later ones.
ScheduledAccountSelector::ScheduledAccountSelector(ProviderContainer &container, const SocialPost &post,
                                                   QWidget *parent)
    : QWidget(parent), m_selected(post.scheduledFbPageId), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("accountSelector"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
    const auto onAccounts = [this](const AsyncValue<QList<SocialAccount>> &accounts) {
        const QList<SocialAccount> present = presentAccounts(accounts);
        // Chips are rebuilt only for a list that really differs; an equal one leaves the widgets
        // and their running animations alone.
        if (present == m_accounts)
            return;
        m_accounts = present;
        rebuild();
    };
    m_accounts = presentAccounts(container.watch(socialAccountsProvider, this, onAccounts));
    rebuild();
}

void ScheduledAccountSelector::setSaving(bool saving)
{
    m_saving = saving;
    sync();
}

// A tap on the chosen account clears the choice, a tap on another one moves it. Taps during a save
// are ignored, so that one choice is stored before the next can be made.
void ScheduledAccountSelector::tap(const SocialAccount &account)
{
    if (m_saving || account.platform != facebook)
        return;
    m_selected = m_selected == account.pageId ? std::nullopt : account.pageId;
    // The chips show the new choice before the listener of changed() begins to save it.
    sync();
    Q_EMIT changed(m_selected, std::nullopt);
}

// Throws away the heading, the chips and the note and makes them again from m_accounts. With no
// accounts the whole selector hides and stays empty.
void ScheduledAccountSelector::rebuild()
{
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        // takeAt() hands over the layout item but not its widget, so both need deleting. The
        // widget goes later, through the event loop, because one of its own signals may still be
        // running.
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    m_chips.clear();
    // These point into the widgets just given up. A null m_none also tells sync() that there are
    // no rows to update.
    m_loader = nullptr;
    m_none = nullptr;
    setVisible(!m_accounts.isEmpty());
    if (m_accounts.isEmpty())
        return;
    auto *heading = new QWidget;
    auto *headingRow = new QHBoxLayout(heading);
    headingRow->setContentsMargins(0, 0, 0, 0);
    headingRow->addWidget(sectionLabel(QStringLiteral("Publish to")));
    headingRow->addStretch();
    m_loader = new VormeldLoader(14);
    m_loader->setObjectName(QStringLiteral("selectorLoader"));
    headingRow->addWidget(m_loader);
    m_layout->addWidget(heading);

    auto *chips = new QWidget;
    auto *flow = new FlowLayout(chips, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const SocialAccount &account : std::as_const(m_accounts)) {
        if (account.platform != facebook)
            continue;
        // Both page ids can be empty and two empty ones compare equal. Without has_value(), an
        // account lacking an id would look chosen when nothing is.
        auto *c = new AccountChip(account.accountName, m_selected.has_value() && account.pageId == m_selected);
        // The account is captured by value, because m_accounts may be replaced while the chip
        // still exists.
        connect(c, &AccountChip::tapped, this, [this, account] { tap(account); });
        m_chips.append({c, account.pageId});
        flow->addWidget(c);
    }
    m_layout->addWidget(chips);
    m_none = style::plainLabel(
        QStringLiteral("No account selected — tap an account above to choose where to publish."), 12);
    m_none->setObjectName(QStringLiteral("noAccountSelected"));
    m_none->setWordWrap(true);
    QFont italic = m_none->font();
    italic.setItalic(true);
    m_none->setFont(italic);
    m_none->setStyleSheet(QStringLiteral("color: %1;").arg(style::css(kOrange)));
    m_layout->addWidget(m_none);
    sync();
}

// Brings the rows in line with m_selected and m_saving without rebuilding them. It may be called
// at any time, also while no rows exist.
void ScheduledAccountSelector::sync()
{
    if (!m_none)
        return;
    m_loader->setVisible(m_saving);
    for (const auto &[chip, pageId] : std::as_const(m_chips)) {
        chip->setSelected(m_selected.has_value() && pageId == m_selected);
        chip->setEnabled(!m_saving);
    }
    m_none->setVisible(!m_selected);
}

// A row with Copy and Publish Now that knows nothing of the page around it: results leave through
// the three callbacks. The post arrives separately through setPost(), which the owner has to call
// before a click can publish it.
InlinePublishSection::InlinePublishSection(ProviderContainer &container, std::function<void()> onCopy,
                                           std::function<void()> onSuccess, std::function<void(QString)> onFailure,
                                           QWidget *parent)
    : QWidget(parent), m_container(container), m_repository(container.read(socialRepoProvider)),
      m_onCopy(std::move(onCopy)), m_onSuccess(std::move(onSuccess)), m_onFailure(std::move(onFailure))
{
    setObjectName(QStringLiteral("publishSection"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    const QColor primary = style::currentScheme().primary;
    QPushButton *copy = actionButton(QStringLiteral("copyButton"), QStringLiteral("Copy"), AppIcon::Copy,
                                     ButtonStyle::Outlined, primary);
    setButtonMinimumHeight(copy, 46);
    connect(copy, &QPushButton::clicked, this, [this] { m_onCopy(); });
    row->addWidget(copy);
    m_publish = loadingActionButton(QStringLiteral("publishButton"), QStringLiteral("Publish Now"),
                                    AppIcon::SendFilled, ButtonStyle::Filled, Qt::white);
    setButtonMinimumHeight(m_publish, 46);
    connect(m_publish, &QPushButton::clicked, this, [this] {
        // The accounts are read at the click and not when the row is made, so one connected while
        // the page is open counts.
        fireAndForget(publish(presentAccounts(m_container.read(socialAccountsProvider))),
                      QStringLiteral("Publishing a post"));
    });
    row->addWidget(m_publish, 1);
}

void InlinePublishSection::refresh()
{
    m_publish->setLoading(m_publishing, QStringLiteral("Publishing…"));
}

// Sends the post to the accounts picked by publishChoice() and ends in exactly one of onSuccess or
// onFailure, unless a publish is already running or the widget is gone by the time of the answer.
QCoro::Task<> InlinePublishSection::publish(QList<SocialAccount> accounts)
{
    if (m_publishing)
        co_return;
    // No choice means there is nothing to publish to; the user is told before the button ever
    // turns to its busy state.
    const std::optional<PublishChoice> choice = publishChoice(m_post, accounts);
    if (!choice) {
        m_onFailure(QStringLiteral("No accounts connected. Go to Settings → Social Media Accounts."));
        co_return;
    }
    QPointer self = this;
    m_publishing = true;
    refresh();
    // A copy of its own, so the repository outlives the wait even when this widget, with its
    // member, does not.
    const std::shared_ptr<SocialPostsRepository> repository = m_repository;
    std::optional<QString> failure;
    try {
        QCoro::Task<QVariantMap> call = repository->postToSocial(choice->fbPageId, std::nullopt, choice->platforms,
                                                                 m_post.id);
        const QVariantMap reply = co_await std::move(call);
        if (!self)
            co_return;
        const PublishReply read = readPublishReply(reply);
        // A call that returns can still report a failure in its reply. It is brought into the same
        // variable as a thrown error, so both end in one message.
        if (read.failed())
            failure = read.failureReasons();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        failure = errorText(e);
    }
    // Reset before the callbacks run, so the button is usable again by the time the message
    // appears.
    m_publishing = false;
    refresh();
    if (failure)
        m_onFailure(*failure);
    else
        m_onSuccess();
}

} // namespace social

// Builds the page once from top to bottom: title bar, chips, account selector, media area, texts
// with their edit fields, publish row and footer. Reading and editing widgets exist side by side,
// and refresh() decides which of them show.
SocialPostDetailScreen::SocialPostDetailScreen(ProviderContainer &container, SocialPost post, QWidget *parent)
    : QWidget(parent), m_container(container), m_clock(*container.read(clockProvider)),
      m_repository(container.read(socialRepoProvider)), m_post(std::move(post))
{
    setObjectName(QStringLiteral("SocialPostDetailScreen"));
    const QColor primary = style::currentScheme().primary;
    // A posted post gets neither selector nor publish row, which is why refresh() tests both
    // pointers before using them.
    const bool posted = m_post.status == QLatin1String("posted");

    QVBoxLayout *pageLayout = pageColumnOnBackground(this);
    const PageBar bar = pageTopBar(QStringLiteral("Post Detail"), social::backToPreviousPage(container));
    bar.bar->setMinimumHeight(54); // the same with or without its buttons
    bar.row->setContentsMargins(8, 8, 8, 8);
    using social::barButton;
    m_edit = barButton(AppIcon::Edit, QStringLiteral("Edit"), "editAction");
    connect(m_edit, &QToolButton::clicked, this, &SocialPostDetailScreen::startEditing);
    bar.row->addWidget(m_edit);
    m_save = barButton(AppIcon::Check, QStringLiteral("Save"), "saveAction");
    connect(m_save, &QToolButton::clicked, this, [this] { fireAndForget(saveEdits(), QStringLiteral("Saving a post")); });
    bar.row->addWidget(m_save);
    pageLayout->addWidget(bar.bar);

    QScrollArea *scroll = social::pageScroll("detailScroll");
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("detailBody"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(12);

    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    chips->addWidget(chip(social::platformChip(m_post.platform), "platformChip"));
    chips->addWidget(chip(social::detailStatusChip(m_post.status, primary), "statusChip"));
    chips->addStretch();
    m_time = style::plainLabel(QString(), 12);
    m_time->setObjectName(QStringLiteral("scheduledTime"));
    setTextColor(m_time, TextColor::Secondary);
    if (m_post.scheduledFor) {
        auto *calendar = new QLabel;
        icons::setLabelIcon(calendar, AppIcon::Calendar, VormeldAdaptive(this).textSecondary(), 14);
        chips->addWidget(calendar);
        m_time->setText(formatDateTime(*m_post.scheduledFor, u"MMM d · h:mm a"));
        chips->addWidget(m_time);
    } else {
        m_time->hide();
    }
    column->addLayout(chips);

    if (!posted) {
        m_selector = new social::ScheduledAccountSelector(container, m_post);
        // A change of account is stored at once; it does not wait for Edit and Save.
        connect(m_selector, &social::ScheduledAccountSelector::changed, this,
                [this](std::optional<QString> fb, std::optional<QString> ig) {
                    fireAndForget(saveScheduledAccounts(std::move(fb), std::move(ig)),
                                  QStringLiteral("Saving the page of a post"));
                });
        column->addWidget(m_selector);
    }

    // A tap on the media area picks an image while the page is editing (the
    // cursor says so: it follows the editing state).
    m_media = new QFrame;
    makeTappable(m_media, [this] {
        if (m_editing)
            fireAndForget(pickImage(), QStringLiteral("Picking an image"));
    });
    m_media->setObjectName(QStringLiteral("mediaArea"));
    // Maximum keeps the area at the height of its content, so that spare room on a tall page goes
    // to the stretch at the end of the column.
    m_media->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto *mediaLayout = new QVBoxLayout(m_media);
    mediaLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_media);

    column->addWidget(sectionLabel(QStringLiteral("Post Content")));
    m_contentText = readOnlyText("contentText");
    column->addWidget(m_contentText);
    m_contentEdit = social::filledEditField("contentEdit", QString(), 8);
    // The edit fields are filled here and not in refresh(). That runs during editing too, for
    // example when an account is saved, and would otherwise overwrite what the user has typed.
    m_contentEdit->setPlainText(m_post.content);
    column->addWidget(m_contentEdit);

    m_hashtagsBlock = new QWidget;
    m_hashtagsBlock->setObjectName(QStringLiteral("hashtagsBlock"));
    m_hashtagsBlock->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto *hashtags = new QVBoxLayout(m_hashtagsBlock);
    hashtags->setContentsMargins(0, 0, 0, 0);
    hashtags->setSpacing(8);
    hashtags->addWidget(sectionLabel(QStringLiteral("Hashtags")));
    m_hashtagsText = readOnlyText("hashtagsText");
    m_hashtagsText->setStyleSheet(QStringLiteral("color: %1;").arg(style::css(primary)));
    hashtags->addWidget(m_hashtagsText);
    m_hashtagsEdit = social::filledEditField("hashtagsEdit", QStringLiteral("#hashtags…"), 2);
    m_hashtagsEdit->setPlainText(m_post.hashtags);
    hashtags->addWidget(m_hashtagsEdit);
    column->addWidget(m_hashtagsBlock);

    if (!posted) {
        // The callbacks may capture `this`: the row sits inside the page, and publish() checks
        // that the row still lives before it calls them after a wait.
        m_publish = new social::InlinePublishSection(
            container, [this] { copy(); }, [this] { snack(QStringLiteral("✅ Published successfully!")); },
            [this](const QString &error) { snack(QStringLiteral("Publish failed: ") + error, true); });
        m_publish->setPost(m_post);
        column->addSpacing(4);
        column->addWidget(m_publish);
    }

    auto *footer = new QFrame;
    footer->setObjectName(QStringLiteral("detailFooter"));
    footer->setStyleSheet(QStringLiteral("QFrame#detailFooter { background: %1; border-radius: 12px; }")
                              .arg(style::css(style::withAlpha(primary, 0.08))));
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(12, 10, 12, 10);
    footerRow->addStretch();
    auto *sparkle = new QLabel;
    icons::setLabelIcon(sparkle, AppIcon::Sparkles, primary, 16);
    footerRow->addWidget(sparkle);
    auto *made = style::plainLabel(QStringLiteral("Created with Vormeld AI"), 12, QFont::Medium);
    made->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(style::css(primary)));
    footerRow->addWidget(made);
    footerRow->addStretch();
    column->addSpacing(8);
    column->addWidget(footer);
    column->addStretch();

    scroll->setWidget(body);
    pageLayout->addWidget(scroll, 1);

    // First fill, after the widgets that both methods work on have been made.
    rebuildMedia();
    refresh();
}

// Has to run after each change of m_post or of an editing or saving flag. It leaves the media area
// alone, because rebuilding that would make a new image view and load the picture again.
void SocialPostDetailScreen::refresh()
{
    const bool posted = m_post.status == QLatin1String("posted");
    m_edit->setVisible(!posted && !m_editing);
    m_save->setVisible(m_editing);
    m_save->setEnabled(!m_savingEdits);
    m_contentText->setText(m_post.content);
    m_contentText->setVisible(!m_editing);
    m_contentEdit->setVisible(m_editing);
    // Shown without hashtags while editing, as there would otherwise be no field to add the first
    // ones in.
    m_hashtagsBlock->setVisible(!m_post.hashtags.isEmpty() || m_editing);
    m_hashtagsText->setText(m_post.hashtags);
    m_hashtagsText->setVisible(!m_editing);
    m_hashtagsEdit->setVisible(m_editing);
    if (m_publish)
        m_publish->setPost(m_post);
    if (m_selector)
        m_selector->setSaving(m_savingAccounts);
}

// Chooses what the area shows, in this order: the file just picked, the post's first media (a
// panel for a video, else the image), an invitation to add one while editing, or nothing, which
// hides the area. Run it after a change of m_editing, m_picked or the post's media.
void SocialPostDetailScreen::rebuildMedia()
{
    QLayout *layout = m_media->layout();
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    const QColor primary = style::currentScheme().primary;
    const std::optional<QString> first = m_post.firstMediaUrl();
    QWidget *shown = nullptr;
    // Whether the content is a picture or video that can be replaced; the panel for adding one
    // needs no "Change" label.
    bool overImage = true;
    if (m_picked) {
        shown = new PickedPreview(*m_picked);
    } else if (first) {
        if (m_post.hasVideo())
            shown = videoPlaceholder();
        else
            shown = new SocialImageView(m_container.read(imageLoaderProvider), *first, 260);
    } else if (m_editing) {
        overImage = false;
        auto *empty = new QWidget;
        empty->setObjectName(QStringLiteral("addImagePanel"));
        empty->setFixedHeight(140);
        auto *emptyColumn = new QVBoxLayout(empty);
        emptyColumn->addStretch();
        auto *icon = new QLabel;
        icons::setLabelIcon(icon, AppIcon::AddPhoto, primary, 40);
        emptyColumn->addWidget(icon, 0, Qt::AlignHCenter);
        auto *text = style::plainLabel(QStringLiteral("Tap to add image"), 13, QFont::Medium);
        text->setStyleSheet(QStringLiteral("color: %1;").arg(style::css(primary)));
        emptyColumn->addWidget(text, 0, Qt::AlignHCenter);
        emptyColumn->addStretch();
        shown = empty;
    }
    m_media->setVisible(shown != nullptr);
    m_media->setCursor(m_editing ? Qt::PointingHandCursor : Qt::ArrowCursor);
    m_media->setStyleSheet(m_editing ? QStringLiteral("QFrame#mediaArea { border: 2px solid %1; border-radius: 12px; "
                                                      "background: %2; }")
                                           .arg(style::css(primary), style::css(style::withAlpha(primary, 0.04)))
                                     : QStringLiteral("QFrame#mediaArea { border: none; }"));
    if (!shown)
        return;
    // The margin of 2 matches the border of the editing state, so the content does not cover it.
    m_media->layout()->setContentsMargins(m_editing ? QMargins(2, 2, 2, 2) : QMargins());
    layout->addWidget(shown);
    if (m_editing && overImage) {
        auto *change = new QLabel(QStringLiteral(" ✎ Change "), shown);
        change->setObjectName(QStringLiteral("changeLabel"));
        change->setStyleSheet(QStringLiteral("color: white; background: rgba(0, 0, 0, 150); border-radius: 8px; "
                                             "padding: 3px 6px;"));
        change->setFont(style::unitFont(11, QFont::DemiBold));
        // The label is in no layout, so it has to take its own size here; CornerKeeper computes
        // the position from it.
        change->adjustSize();
        // Lets a tap on the label reach the area beneath, where it opens the picker like a tap
        // beside it.
        change->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Kept in the lower right corner as the preview takes its size.
        shown->installEventFilter(new CornerKeeper(change));
    }
}

// The status is tested here as well as in refresh(), which hides the Edit button of a posted post.
// Editing lasts until saveEdits() succeeds.
void SocialPostDetailScreen::startEditing()
{
    if (m_post.status == QLatin1String("posted"))
        return;
    m_editing = true;
    rebuildMedia();
    refresh();
}

void SocialPostDetailScreen::snack(const QString &text, bool error)
{
    social::showMessage(this, text, error, m_clock);
}

// Copies the post as last saved; text still being typed in the edit fields is not part of it.
void SocialPostDetailScreen::copy()
{
    QApplication::clipboard()->setText(social::copyText(m_post.content, m_post.hashtags));
    snack(QStringLiteral("Copied! Paste into Facebook."));
}

// Only remembers and previews the file; the upload waits for saveEdits(). A cancelled or failed
// choice leaves an earlier pick in place.
QCoro::Task<> SocialPostDetailScreen::pickImage()
{
    QPointer self = this;
    QCoro::Task<std::optional<MediaFile>> picking =
        social::pickPostImage(this, m_container.read(imagePickerProvider), m_clock);
    std::optional<MediaFile> picked = co_await std::move(picking);
    if (!self || !picked)
        co_return;
    m_picked = std::move(picked);
    rebuildMedia();
}

// Uploads a newly picked image, if there is one, then updates the post, then takes the same values
// into m_post. When a step fails the page stays in editing with its text and its pick, so the user
// can press Save again.
QCoro::Task<> SocialPostDetailScreen::saveEdits()
{
    if (m_savingEdits)
        co_return;
    QPointer self = this;
    m_savingEdits = true;
    refresh();
    const std::shared_ptr<SocialPostsRepository> repository = m_repository;
    // The picked file and both texts are taken before the first wait. What is sent and what later
    // goes into m_post are then the same, even if the user types on during the save.
    const std::optional<MediaFile> picked = m_picked;
    const QString postId = m_post.id;
    const QString content = m_contentEdit->toPlainText().trimmed();
    const QString hashtags = m_hashtagsEdit->toPlainText().trimmed();
    try {
        std::optional<QString> uploaded;
        // The upload comes first because the update needs the address it returns. Without a picked
        // file `uploaded` stays empty, and imageChange() works from that.
        if (picked) {
            QCoro::Task<QString> upload = repository->uploadMedia(*picked);
            uploaded = co_await std::move(upload);
            if (!self)
                co_return;
        }
        const social::ImageChange image = social::imageChange(m_post, uploaded);
        SocialPostUpdate update{.content = content, .hashtags = hashtags, .imageUrl = image.imageUrl,
                                .mediaUrls = image.mediaUrls};
        co_await repository->update(postId, update);
        if (!self)
            co_return;
        // Built on m_post as it is after the wait and not on a copy from before, so a page choice
        // saved in the meantime is kept.
        m_post = m_post.copyWith({.content = content, .hashtags = hashtags, .imageUrl = image.imageUrl,
                                  .mediaUrls = image.mediaUrls});
        // Editing and the pick must be reset before rebuildMedia(), which reads both: it then
        // shows the picture by the post's own address, without border or "Change".
        m_editing = false;
        m_picked.reset();
        m_savingEdits = false;
        rebuildMedia();
        refresh();
        snack(QStringLiteral("Changes saved"));
    } catch (const std::exception &e) {
        // An error can also arrive after the page has closed; there is then no widget left to show
        // it on.
        if (!self)
            co_return;
        m_savingEdits = false;
        refresh();
        snack(QStringLiteral("Save failed: ") + errorText(e), true);
    }
}

// Stores the account choice on its own, apart from the text edits. The ids are taken by value
// because the coroutine runs on after the signal handler that started it has returned.
QCoro::Task<> SocialPostDetailScreen::saveScheduledAccounts(std::optional<QString> fbPageId,
                                                            std::optional<QString> igPageId)
{
    QPointer self = this;
    // refresh() passes this flag to the selector, which locks its chips and shows its loader. That
    // keeps a second choice from being sent while this one is under way.
    m_savingAccounts = true;
    refresh();
    const std::shared_ptr<SocialPostsRepository> repository = m_repository;
    const QString postId = m_post.id;
    try {
        SocialPostUpdate update{.scheduledFbPageId = fbPageId, .scheduledIgPageId = igPageId};
        co_await repository->update(postId, update);
        if (!self)
            co_return;
        // m_post follows only after the repository has accepted the choice; on an error it keeps
        // the earlier ids.
        m_post = m_post.copyWith({.scheduledFbPageId = fbPageId, .scheduledIgPageId = igPageId});
        m_savingAccounts = false;
        refresh();
        snack(QStringLiteral("Accounts saved"));
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        m_savingAccounts = false;
        refresh();
        snack(QStringLiteral("Failed to save accounts: ") + errorText(e), true);
    }
}

void registerSocialPostDetailScreen(ScreenRegistry &registry)
{
    registry.registerScreen(QStringLiteral("SocialPostDetailScreen"), [](const RouteMatch &match, ProviderContainer &c) {
        // The page needs the whole post handed over with the navigation, as it has no way to load
        // one by id. A route that brings none ends in the exception below and no half-filled page
        // is made.
        const std::optional<SocialPost> post = extraRecord<SocialPost>(screenArguments(match).post);
        if (!post)
            throw AppException(QStringLiteral("This post can only be opened from the Social page"));
        return new SocialPostDetailScreen(c, *post);
    });
}

// One call for the two screens that belong together, so the caller need not know each of them.
void registerPostAndImageScreens(ScreenRegistry &registry)
{
    registerSocialPostDetailScreen(registry);
    registerAiImageScreen(registry);
}

} // namespace vormeld
