/*
 * Writes a social media post in a bottom sheet: AI text and hashtags from a topic, photos, an
 * optional time, then copy, save or publish. Build functions make the widgets once; after that the
 * state sits in members, refresh() carries it to the widgets and rebuildMedia() makes the tiles
 * anew from the two media lists. The slow actions are coroutines which, after waiting, check
 * through a QPointer that the form still exists before they touch it. save() and postNow() share
 * uploadAllMedia() and writePost(), which reuse what an earlier failed attempt already uploaded or
 * created.
 */
#include "features/social/social_post_form.h"

#include "data/repositories/social_accounts_repository.h"
#include "features/social/account_picker.h"
#include "features/social/social_buttons.h"
#include "features/social/social_texts.h"
#include "platform/async/clock.h"
#include "platform/async/fire_and_forget.h"
#include "platform/async/worker.h"
#include "platform/error/error.h"
#include "platform/files/image_picker.h"
#include "platform/format/date_format.h"
#include "platform/images/image_decode.h"
#include "platform/images/image_loader.h"
#include "router/router_provider.h"
#include "services/settings/settings_providers.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/material_scheme.h"
#include "ui/theme/style_helpers.h"
#include "ui/theme/style_roles.h"
#include "ui/widgets/bottom_sheet.h"
#include "ui/widgets/date_picker.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/loading_button.h"
#include "ui/widgets/message_bar.h"
#include "ui/widgets/page_overlay.h"
#include "ui/widgets/time_picker.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vormeld {

namespace {

using icons::AppIcon;
using social::actionButton;
using social::loadingActionButton;

// The most picked files the form holds: pickMedia() asks for the room left, with 7 in the list 10
// - 7 = 3, and drops what comes back beyond it. The same ten is written out in the hint, the photo
// choice and the messages, so those texts have to change with it.
constexpr int kMaxPicked = 10;

QLabel *sectionLabel(const QString &text)
{
    auto *label = style::plainLabel(text, 13, QFont::DemiBold);
    label->setObjectName(QStringLiteral("formLabel"));
    return label;
}

// A text box of fixed height; text longer than `lines` scrolls inside it. It is made without a
// parent: adding it to a layout hands it to the part being built, which then owns it.
QPlainTextEdit *editor(const QString &objectName, const QString &hint, int lines)
{
    auto *edit = new QPlainTextEdit;
    edit->setObjectName(objectName);
    edit->setPlaceholderText(hint);
    // Tab moves on to the next field, so the form can be walked by keyboard; a tab character
    // cannot be typed in return.
    edit->setTabChangesFocus(true);
    // The height follows the font: with a line spacing of 17, two lines give 17 * 2 + 22 = 56
    // pixels. The style sheet below sets no font, so measuring before it is applied is enough.
    const int lineHeight = edit->fontMetrics().lineSpacing();
    edit->setFixedHeight(lineHeight * lines + 22);
    edit->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid %1; border-radius: 12px; padding: 4px 6px; }"
                                       "QPlainTextEdit:focus { border: 1.5px solid %2; }")
                            .arg(style::css(VormeldAdaptive(edit).borderNormal()),
                                 style::css(style::currentScheme().primary)));
    return edit;
}

// A media tile of the strip, 80 by 100 with corners 10, and its remove button.
class Thumbnail : public QFrame
{
public:
    // `onRemove` runs inside the click of a button that belongs to this tile, so it must not
    // delete the tile on the spot; rebuildMedia() uses deleteLater() for that.
    Thumbnail(const QString &objectName, std::function<void()> onRemove, QWidget *parent = nullptr)
        : QFrame(parent)
    {
        setObjectName(objectName);
        // Has to come before the button is placed, which reckons from width().
        setFixedSize(80, 100);
        auto *remove = new QToolButton(this);
        remove->setObjectName(QStringLiteral("removeMedia"));
        remove->setIcon(icons::appIcon(AppIcon::Close, Qt::white));
        icons::setIconSize(remove, QSize(13, 13));
        remove->setFixedSize(22, 22);
        remove->setCursor(Qt::PointingHandCursor);
        remove->setStyleSheet(QStringLiteral("QToolButton { background: rgba(0, 0, 0, 138); border: none; "
                                             "border-radius: 11px; }"));
        // 80 - 26 = 54, so the button of 22 ends at 76: 4 pixels from the right edge, the same as
        // from the top.
        remove->move(width() - 26, 4);
        connect(remove, &QToolButton::clicked, this, std::move(onRemove));
    }

    // The picture scaled to cover; nothing = the grey broken-image tile.
    void setImage(const std::optional<QImage> &image)
    {
        // Set for a missing picture too. This is what tells "still loading" from "could not be
        // loaded" in paintEvent().
        m_loaded = true;
        m_image = image.value_or(QImage());
        update();
    }
    // Asks for no repaint, so it is meant for a tile not yet shown, as rebuildMedia() uses it; on
    // a visible tile update() would have to follow.
    void setTag(const QString &tag) { m_tag = tag; }

protected:
    // Draws one of three states: a purple placeholder until setImage() was called, the grey tile
    // when it brought no picture, else the picture. The tag is drawn last so that it lies over any
    // of them. The clip rounds the corners of whichever is drawn.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 10, 10);
        p.setClipPath(clip);
        if (!m_loaded) {
            p.fillRect(rect(), QColor(0xE1, 0xBE, 0xE7));
        } else if (m_image.isNull()) {
            p.fillRect(rect(), QColor(0xEE, 0xEE, 0xEE));
            // Centres the 24-pixel icon in the 80 by 100 tile: (80 - 24) / 2 = 28 and (100 - 24) /
            // 2 = 38. Another tile or icon size needs new numbers here.
            p.drawPixmap(28, 38, icons::appIconPixmap(AppIcon::BrokenImage, QColor(0x9E, 0x9E, 0x9E), 24,
                                                      devicePixelRatioF()));
        } else {
            // Fills the tile without distortion and lets the longer side hang over. A picture of
            // 400 by 300 becomes 133 by 100 and is drawn from x = (80 - 133) / 2 = -26, so both
            // sides are cut about equally by the clip.
            const QSize covered = m_image.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRect(QPoint((width() - covered.width()) / 2, (height() - covered.height()) / 2), covered),
                        m_image);
        }
        if (!m_tag.isEmpty()) {
            QFont font = style::unitFont(9, QFont::Bold);
            p.setFont(font);
            // As wide as its text plus 5 pixels on either side. In a tile 100 high it runs from 78
            // to 94, which leaves 6 below it, the same as on its left.
            const QRect tag(6, height() - 22, QFontMetrics(font).horizontalAdvance(m_tag) + 10, 16);
            p.setPen(Qt::NoPen);
            p.setBrush(style::withAlpha(QColor(0x8E, 0x24, 0xAA), 0.85));
            p.drawRoundedRect(tag, 4, 4);
            p.setPen(Qt::white);
            p.drawText(tag, Qt::AlignCenter, m_tag);
        }
    }

private:
    bool m_loaded = false;
    QImage m_image;
    QString m_tag;
};

// A picked file decoded on a worker at the tile's size (ten photos took half a
// second of the window's time at each add or remove); the tile shows its
// placeholder until then.
QCoro::Task<> showDecoded(QPointer<Thumbnail> thumb, MediaFile file)
{
    // In device pixels, so the picture stays sharp on a dense screen: 80 by 100 at a ratio of 2
    // decodes to 160 by 200. The tile is read here before the first wait, so the caller must pass
    // a live one.
    const QSize cover = thumb->size() * thumb->devicePixelRatioF();
    auto work = [file, cover] { // copies, made before the await (see ImageLoader::decode)
        return decodeImage(file.bytes.value_or(QByteArray()), file.path, cover, Qt::KeepAspectRatioByExpanding);
    };
    const QImage image = co_await onWorker(std::move(work));
    // The strip may have been rebuilt while the worker ran, and then this tile is gone and the
    // result is dropped. A file that could not be decoded comes as a null image and is passed on
    // as "nothing", which shows the broken-image tile.
    if (thumb)
        thumb->setImage(image.isNull() ? std::nullopt : std::optional<QImage>(image));
}

// The tap-to-add tiles: the strip's add tile and the empty box in its place.
class AddTile : public QPushButton
{
public:
    // Sets neither icon nor border: setActive() must be called once before the tile looks
    // finished.
    AddTile(const QString &objectName, const QString &text, QSize size, QWidget *parent = nullptr)
        : QPushButton(parent)
    {
        setObjectName(objectName);
        setCursor(Qt::PointingHandCursor);
        setText(text);
        icons::setIconSize(this, QSize(26, 26));
        setFixedButtonHeight(this, size.height());
        // A width of 0 leaves the width to the layout.
        if (size.width() > 0)
            setFixedWidth(size.width());
    }
    // Only colours and the "active" property change; the tile still takes clicks when inactive,
    // and it is for the click handler to look at the property. Enabling is separate and done by
    // refresh().
    void setActive(bool active)
    {
        const QColor primary = style::currentScheme().primary;
        const QColor colour = active ? primary : QColor(0x9E, 0x9E, 0x9E);
        setIcon(icons::appIcon(AppIcon::AddPhoto, colour));
        setStyleSheet(QStringLiteral("QPushButton { border: 1.5px dashed %1; border-radius: 10px; background: %2; "
                                     "color: %3; }")
                          .arg(style::css(style::withAlpha(colour, 0.4)), style::css(style::withAlpha(colour, 0.05)),
                               style::css(colour)));
        // Read back by the add tile's click handler in rebuildMedia(). Until this has run once the
        // property is unset and reads as false.
        setProperty("active", active);
    }

};

// The photo choice: "Add Photo(s)" closes it with 1; "Add Video" is not offered yet.
QWidget *photoChoice(BottomSheet *sheet)
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("photoChoice"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 0, 16, 20);
    layout->setSpacing(4);
    // Builds one row of the choice and adds it to the layout. The labels lie in a layout on the
    // button itself, so the whole row is one button; an empty `tag` leaves out the orange badge.
    const auto entry = [&](const QString &name, AppIcon icon, const QString &title, const QString &subtitle,
                           const QString &tag) {
        auto *b = new QPushButton;
        b->setObjectName(name);
        b->setFlat(true);
        setButtonMinimumHeight(b, 60);
        auto *row = new QHBoxLayout(b);
        row->setContentsMargins(12, 8, 12, 8);
        row->setSpacing(14);
        auto *i = new QLabel;
        icons::setLabelIcon(i, icon, style::currentScheme().primary, 24);
        row->addWidget(i);
        auto *texts = new QVBoxLayout;
        auto *titleRow = new QHBoxLayout;
        titleRow->addWidget(style::plainLabel(title, 15, QFont::DemiBold));
        if (!tag.isEmpty()) {
            auto *t = style::plainLabel(tag, 10, QFont::Bold);
            t->setStyleSheet(QStringLiteral("color: white; background: #FB8C00; border-radius: 6px; padding: 1px 6px;"));
            titleRow->addWidget(t);
        }
        titleRow->addStretch();
        texts->addLayout(titleRow);
        auto *sub = style::plainLabel(subtitle, 12);
        setTextColor(sub, TextColor::Secondary);
        texts->addWidget(sub);
        row->addLayout(texts, 1);
        layout->addWidget(b);
        return b;
    };
    QPushButton *photos = entry(QStringLiteral("addPhotos"), AppIcon::PhotoLibrary, QStringLiteral("Add Photo(s)"),
                                QStringLiteral("Up to 10 images, max 50 MB each"), {});
    QPushButton *video = entry(QStringLiteral("addVideo"), AppIcon::Videocam, QStringLiteral("Add Video"),
                               QStringLiteral("Video posting coming in a future update"), QStringLiteral("Coming Soon"));
    video->setEnabled(false);
    // pickMedia() waits for the sheet's result and goes on only with this 1, so the two numbers
    // have to stay the same.
    QObject::connect(photos, &QPushButton::clicked, sheet, [sheet] { sheet->done(1); });
    return content;
}

} // namespace

// Builds the widgets first and connects the data last, because refresh() reaches into the widgets
// of all four parts without checking for null. `page` is the widget below the sheet, used for
// messages that must outlast the form.
SocialPostForm::SocialPostForm(ProviderContainer &container, QWidget *page, QWidget *parent)
    : QWidget(parent), m_container(container), m_clock(*container.read(clockProvider)),
      m_repository(container.read(socialRepoProvider)), m_page(page)
{
    setObjectName(QStringLiteral("socialPostForm"));
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("formScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("formBody"));
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(20, 0, 20, 24);
    layout->setSpacing(10);
    auto *title = style::plainLabel(QStringLiteral("Generate Social Post"), 18, QFont::Bold);
    layout->addWidget(title);
    layout->addWidget(buildTopPart());
    m_editing = buildEditingPart();
    layout->addWidget(m_editing);
    layout->addWidget(buildMediaPart());
    layout->addWidget(buildBottomPart());
    scroll->setWidget(body);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

    // Runs for later changes of the accounts as well, so "Post Now" and its caption follow an
    // account connected or removed while the form is open.
    const auto accountsChanged = [this](const AsyncValue<QList<SocialAccount>> &accounts) {
        m_hasAccounts = !presentAccounts(accounts).isEmpty();
        refresh();
    };
    // The value watch() returns goes through the same handler, so the form starts with the present
    // accounts and not only after their first change.
    accountsChanged(m_container.watch(socialAccountsProvider, this, accountsChanged));
    rebuildMedia();
    refresh();
}

// Puts a new form into a new sheet over `page` and shows it. The result is the form, not the
// sheet.
SocialPostForm *SocialPostForm::open(QWidget *page, ProviderContainer &container)
{
    auto *sheet = new BottomSheet(page);
    sheet->setTopGap(40);
    auto *form = new SocialPostForm(container, page);
    // Set before the sheet opens: setBusyLock() and the closing done(1) after a save or publish go
    // through m_sheet and do nothing while it is null.
    form->m_sheet = sheet;
    sheet->setContent(form);
    sheet->open();
    return form;
}

// Builds platform, topic, tone and the generate button, and sets m_facebook, m_topic, m_tones and
// m_generate. What the user picks here is kept in m_platform and m_tone; the topic is read from
// its box when it is needed.
QWidget *SocialPostForm::buildTopPart()
{
    auto *part = new QWidget;
    auto *layout = new QVBoxLayout(part);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const QColor primary = style::currentScheme().primary;

    layout->addWidget(sectionLabel(QStringLiteral("Platform")));
    m_facebook = new QToolButton;
    m_facebook->setObjectName(QStringLiteral("platformFacebook"));
    m_facebook->setText(QStringLiteral("Facebook"));
    m_facebook->setIcon(icons::appIcon(AppIcon::Facebook, social::kFacebookBlue));
    m_facebook->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_facebook->setCheckable(true);
    m_facebook->setFont(style::unitFont(12, QFont::Medium));
    m_facebook->setMinimumHeight(34);
    m_facebook->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 17px; padding: 0 14px; }"
                                             "QToolButton:checked { background: %2; border-color: %3; }")
                                  .arg(style::css(VormeldAdaptive(part).borderNormal()),
                                       style::css(style::withAlpha(primary, 0.15)), style::css(primary)));
    // Once chosen the platform stays chosen.
    connect(m_facebook, &QToolButton::clicked, this, [this] {
        m_platform = social::facebook;
        // The click has already flipped the checkable button, so a second tap would leave it
        // unchecked. setChecked() emits no clicked(), so this handler does not run again.
        m_facebook->setChecked(true);
    });
    layout->addWidget(m_facebook, 0, Qt::AlignLeft);

    layout->addWidget(sectionLabel(QStringLiteral("Topic / Prompt")));
    m_topic = editor(QStringLiteral("topicEdit"), QStringLiteral("e.g. New spring menu, weekend sale, customer tip…"), 2);
    layout->addWidget(m_topic);

    layout->addWidget(sectionLabel(QStringLiteral("Tone")));
    auto *tones = new QHBoxLayout;
    tones->setSpacing(0);
    m_tones = new QButtonGroup(this);
    // The group unchecks the other tones when one is pressed, so each button needs to handle only
    // its own click.
    m_tones->setExclusive(true);
    // First the value kept in m_tone and sent to the generator, then the text on the button. The
    // value is also part of the object name, "tone_friendly" for example.
    const std::pair<const char *, const char *> toneNames[] = {
        {"professional", "Professional"}, {"friendly", "Friendly"}, {"concise", "Concise"}};
    int index = 0;
    for (const auto &[value, label] : toneNames) {
        auto *b = new QToolButton;
        b->setObjectName(QStringLiteral("tone_") + QLatin1String(value));
        b->setText(QLatin1String(label));
        b->setCheckable(true);
        // Checking a button in code emits no clicked(), so this does not set m_tone; its starting
        // value has to agree with the first entry.
        b->setChecked(index == 0);
        b->setFont(style::unitFont(12, QFont::Medium));
        b->setMinimumHeight(34);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The three buttons touch and look like one pill: index 0 rounds its left corners, index 2
        // its right ones, the middle none. The 2 stands for the last of three entries, so a tone
        // added to the list needs it changed.
        const QString radius = index == 0 ? QStringLiteral("border-top-left-radius: 17px; border-bottom-left-radius: 17px;")
                               : index == 2 ? QStringLiteral("border-top-right-radius: 17px; border-bottom-right-radius: 17px;")
                                            : QString();
        b->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid %1; %4 }"
                                        "QToolButton:checked { background: %2; border-color: %3; }")
                             .arg(style::css(VormeldAdaptive(part).borderNormal()),
                                  style::css(style::withAlpha(primary, 0.15)), style::css(primary), radius));
        m_tones->addButton(b, index++);
        tones->addWidget(b);
        connect(b, &QToolButton::clicked, this, [this, value = QString::fromLatin1(value)] { m_tone = value; });
    }
    layout->addLayout(tones);

    m_generate = loadingActionButton(QStringLiteral("generateButton"), QStringLiteral("Generate with AI"), AppIcon::Sparkles,
                        ButtonStyle::Filled, Qt::white);
    setFixedButtonHeight(m_generate, 48);
    connect(m_generate, &QPushButton::clicked, this,
            [this] { fireAndForget(generate(), QStringLiteral("Generating a post")); });
    layout->addSpacing(4);
    layout->addWidget(m_generate);
    return part;
}

// Builds the text and hashtag boxes. They exist from the start and are only hidden, so copy(),
// save() and postNow() can read them before anything was generated and then simply find them
// empty.
QWidget *SocialPostForm::buildEditingPart()
{
    auto *part = new QWidget;
    part->setObjectName(QStringLiteral("editingPart"));
    auto *layout = new QVBoxLayout(part);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(8);
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(style::css(style::withAlpha(Qt::gray, 0.35))));
    layout->addWidget(line);
    layout->addWidget(sectionLabel(QStringLiteral("Post Content (editable)")));
    m_content = editor(QStringLiteral("contentEdit"), QStringLiteral("Post content…"), 6);
    layout->addWidget(m_content);
    auto *row = new QHBoxLayout;
    row->addWidget(sectionLabel(QStringLiteral("Hashtags (editable)")));
    row->addStretch();
    m_hashtagsButton = loadingActionButton(QStringLiteral("hashtagsButton"), QStringLiteral("AI Generate"), AppIcon::Sparkles,
                              ButtonStyle::Text, style::currentScheme().primary);
    connect(m_hashtagsButton, &QPushButton::clicked, this,
            [this] { fireAndForget(generateHashtags(), QStringLiteral("Generating hashtags")); });
    row->addWidget(m_hashtagsButton);
    layout->addLayout(row);
    m_hashtags = editor(QStringLiteral("hashtagsEdit"), QStringLiteral("#hashtags…"), 2);
    layout->addWidget(m_hashtags);
    // Stays hidden until generate() first succeeds and sets m_generated; refresh() then shows it.
    part->hide();
    return part;
}

// Builds the media heading with its buttons and an empty strip. The tiles come from
// rebuildMedia(), which the constructor calls once all parts exist.
QWidget *SocialPostForm::buildMediaPart()
{
    auto *part = new QWidget;
    auto *layout = new QVBoxLayout(part);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(8);
    const QColor primary = style::currentScheme().primary;
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(sectionLabel(QStringLiteral("Photos & Videos")));
    m_counter = style::plainLabel(QString(), 12);
    m_counter->setObjectName(QStringLiteral("mediaCounter"));
    setTextColor(m_counter, TextColor::Secondary);
    row->addWidget(m_counter);
    row->addStretch();
    m_aiImageButton = actionButton(QStringLiteral("aiImageButton"), QStringLiteral("AI Image"), AppIcon::Sparkles,
                             ButtonStyle::Text, primary);
    connect(m_aiImageButton, &QPushButton::clicked, this,
            [this] { fireAndForget(addAiImage(), QStringLiteral("Adding an AI image")); });
    row->addWidget(m_aiImageButton);
    m_addButton = loadingActionButton(QStringLiteral("addMediaButton"), QStringLiteral("Add"), AppIcon::AddPhoto,
                                      ButtonStyle::Text, primary);
    connect(m_addButton, &QPushButton::clicked, this,
            [this] { fireAndForget(pickMedia(), QStringLiteral("Adding photos")); });
    row->addWidget(m_addButton);
    layout->addLayout(row);

    auto *scroll = new QScrollArea;
    // rebuildMedia() finds the scroll area by this name to change its height; renamed in one place
    // only, the height would silently stay as it is.
    scroll->setObjectName(QStringLiteral("mediaScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    // The 100 of a tile plus 8. rebuildMedia() sets the same 108 again whenever there is media.
    scroll->setFixedHeight(108);
    m_strip = new QWidget;
    m_strip->setObjectName(QStringLiteral("mediaStrip"));
    m_stripLayout = new QHBoxLayout(m_strip);
    m_stripLayout->setContentsMargins(0, 0, 0, 0);
    m_stripLayout->setSpacing(8);
    scroll->setWidget(m_strip);
    layout->addWidget(scroll);

    auto *hint = style::plainLabel(QStringLiteral("Photos: up to 10 images · Video: 1 per post · Max 50 MB per file"), 11);
    QFont italic = hint->font();
    italic.setItalic(true);
    hint->setFont(italic);
    setTextColor(hint, TextColor::Secondary);
    layout->addWidget(hint);
    return part;
}

// Builds the schedule box, the action buttons and the caption for missing accounts. Icon and text
// of the schedule box are left empty here, since refresh() fills them from m_scheduled.
QWidget *SocialPostForm::buildBottomPart()
{
    auto *part = new QWidget;
    auto *layout = new QVBoxLayout(part);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(sectionLabel(QStringLiteral("Schedule (optional)")));
    m_scheduleBox = new QPushButton;
    m_scheduleBox->setObjectName(QStringLiteral("scheduleBox"));
    setButtonMinimumHeight(m_scheduleBox, 48);
    m_scheduleBox->setCursor(Qt::PointingHandCursor);
    m_scheduleBox->setStyleSheet(QStringLiteral("QPushButton#scheduleBox { border: 1px solid %1; border-radius: 12px; "
                                                "text-align: left; background: transparent; }")
                                     .arg(style::css(VormeldAdaptive(part).borderNormal())));
    auto *boxRow = new QHBoxLayout(m_scheduleBox);
    boxRow->setContentsMargins(14, 0, 6, 0);
    boxRow->setSpacing(10);
    m_scheduleIcon = new QLabel;
    boxRow->addWidget(m_scheduleIcon);
    m_scheduleText = style::plainLabel(QString(), 14);
    m_scheduleText->setObjectName(QStringLiteral("scheduleText"));
    boxRow->addWidget(m_scheduleText, 1);
    // A button of its own on top of the schedule box: it takes its click itself, so clearing the
    // time does not open the date picker as well.
    m_clearSchedule = new QToolButton;
    m_clearSchedule->setObjectName(QStringLiteral("clearSchedule"));
    m_clearSchedule->setIcon(icons::appIcon(AppIcon::Close, VormeldAdaptive(part).textSecondary()));
    m_clearSchedule->setAutoRaise(true);
    connect(m_clearSchedule, &QToolButton::clicked, this, &SocialPostForm::clearSchedule);
    boxRow->addWidget(m_clearSchedule);
    connect(m_scheduleBox, &QPushButton::clicked, this,
            [this] { fireAndForget(pickDateTime(), QStringLiteral("Picking a time")); });
    layout->addWidget(m_scheduleBox);

    auto *caption = style::plainLabel(QStringLiteral("\"Posted with VormeldAI\" will be appended to live posts."), 11);
    QFont italic = caption->font();
    italic.setItalic(true);
    caption->setFont(italic);
    setTextColor(caption, TextColor::Secondary);
    layout->addWidget(caption);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    const QColor primary = style::currentScheme().primary;
    m_copy = actionButton(QStringLiteral("copyButton"), QStringLiteral("Copy"), AppIcon::Copy, ButtonStyle::Outlined, primary);
    connect(m_copy, &QPushButton::clicked, this, &SocialPostForm::copy);
    m_save = loadingActionButton(QStringLiteral("saveButton"), QStringLiteral("Save Draft"), AppIcon::Save, ButtonStyle::Outlined,
                    primary);
    connect(m_save, &QPushButton::clicked, this, [this] { fireAndForget(save(), QStringLiteral("Saving a post")); });
    m_postNow = loadingActionButton(QStringLiteral("postNowButton"), QStringLiteral("Post Now"), AppIcon::SendFilled,
                       ButtonStyle::Filled, Qt::white);
    connect(m_postNow, &QPushButton::clicked, this,
            [this] { fireAndForget(showPostNowPicker(), QStringLiteral("Publishing a post")); });
    // The equal stretch of 1 shares the row evenly among the three, whatever the length of their
    // texts.
    for (QPushButton *b : std::initializer_list<QPushButton *>{m_copy, m_save, m_postNow}) {
        setButtonMinimumHeight(b, 44);
        actions->addWidget(b, 1);
    }
    layout->addSpacing(4);
    layout->addLayout(actions);
    m_noAccounts = style::plainLabel(QStringLiteral("Connect accounts in Settings to use Post Now."), 12);
    m_noAccounts->setObjectName(QStringLiteral("noAccountsCaption"));
    m_noAccounts->setAlignment(Qt::AlignCenter);
    setTextColor(m_noAccounts, TextColor::Secondary);
    layout->addWidget(m_noAccounts);
    return part;
}

// Brings the widgets in line with the members and changes no state itself, so it can be called at
// any time and as often as wanted. Whoever changes a flag, the schedule or the accounts has to
// call it, or the form goes on showing the old state. Each running action shows a loader in its
// own button, while `busy` disables the others along with it.
void SocialPostForm::refresh()
{
    const bool busy = isBusy();
    m_editing->setVisible(m_generated);
    m_generate->setLoading(m_generating, QStringLiteral("Generating…"));
    m_generate->setEnabled(!busy);
    m_hashtagsButton->setLoading(m_generatingHashtags, QStringLiteral("Generating…"));
    m_hashtagsButton->setEnabled(!busy);
    m_aiImageButton->setEnabled(!busy);
    // The loader in "Add" marks photos being read.
    m_addButton->setLoading(m_picking, m_addButton->idleText());
    m_addButton->setEnabled(!busy);
    // Counts both kinds together: 2 AI images and 3 picked files show "(5/10)".
    m_counter->setText(QStringLiteral("(%1/%2)").arg(m_aiImages.size() + m_picked.size()).arg(kMaxPicked));

    const bool scheduled = m_scheduled.has_value();
    const VormeldAdaptive adaptive(this);
    icons::setLabelIcon(m_scheduleIcon, AppIcon::Calendar, scheduled ? style::currentScheme().primary : adaptive.textSecondary(), 20);
    m_scheduleText->setText(scheduled ? formatDateTime(*m_scheduled, u"EEE, MMM d · h:mm a")
                                      : QStringLiteral("Save as draft (no schedule)"));
    m_clearSchedule->setVisible(scheduled);

    m_copy->setEnabled(!busy);
    // Has to come before setLoading(), which is given idleText() as its text: with a time set, the
    // loader then stands beside "Schedule" and not "Save Draft".
    m_save->setIdleText(scheduled ? QStringLiteral("Schedule") : QStringLiteral("Save Draft"));
    m_save->setLoading(m_saving, m_save->idleText());
    m_save->setEnabled(!busy);
    m_postNow->setLoading(m_posting, m_postNow->idleText());
    // Needs an account on top of an idle form. The caption below tells the user why the button is
    // grey in that case.
    m_postNow->setEnabled(!busy && m_hasAccounts);
    m_noAccounts->setVisible(!m_hasAccounts);
    for (auto *tile : m_strip->findChildren<AddTile *>())
        tile->setEnabled(!busy);
    if (auto *add = m_strip->findChild<AddTile *>(QStringLiteral("addTile")))
        add->setActive(m_aiImages.size() + m_picked.size() < kMaxPicked);
}

// Throws away all tiles and builds them from m_aiImages and m_picked: AI images first, then picked
// files, then the add tile. With both lists empty one wide box takes their place. To be called
// after each change of either list, since the tiles hold positions and addresses from the time
// they were built.
void SocialPostForm::rebuildMedia()
{
    // takeAt() hands over the layout item but not its widget, so both are disposed of. The widget
    // goes through deleteLater() because this often runs inside a click on one of these very
    // tiles. The stretch at the end is an item without a widget.
    while (QLayoutItem *item = m_stripLayout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    // The box stands in the strip's place at its own height; the strip keeps
    // room for a sideways scroll bar below its tiles.
    const bool noMedia = m_aiImages.isEmpty() && m_picked.isEmpty();
    if (auto *scroll = findChild<QScrollArea *>(QStringLiteral("mediaScroll")))
        scroll->setFixedHeight(noMedia ? 80 : 108);
    if (noMedia) {
        auto *empty = new AddTile(QStringLiteral("emptyMediaBox"), QStringLiteral("Tap to add photos or video"),
                                  QSize(0, 80));
        empty->setActive(true);
        connect(empty, &QPushButton::clicked, this, [this] {
            if (!isBusy())
                fireAndForget(pickMedia(), QStringLiteral("Adding photos"));
        });
        m_stripLayout->addWidget(empty, 1, Qt::AlignTop);
        // The counter depends on the lists too, so this early way out needs the refresh as much as
        // the one at the end.
        refresh();
        return;
    }
    const auto loader = m_container.read(imageLoaderProvider);
    for (int i = 0; i < m_aiImages.size(); ++i) {
        const QString address = m_aiImages.at(i);
        auto *thumb = new Thumbnail(QStringLiteral("aiThumbnail"), [this, address] {
            m_aiImages.removeOne(address);
            rebuildMedia();
        });
        thumb->setTag(QStringLiteral("AI"));
        loader->load(QUrl(address), thumb, [thumb](const std::optional<QImage> &image) { thumb->setImage(image); });
        m_stripLayout->addWidget(thumb);
    }
    for (int i = 0; i < m_picked.size(); ++i) {
        const MediaFile file = m_picked.at(i);
        // The position holds as long as the strip is rebuilt after each change of m_picked. A
        // replaced tile lives on until the event loop deletes it, and the check keeps such a tile
        // from reaching past the end of a list that has become shorter.
        auto *thumb = new Thumbnail(QStringLiteral("mediaThumbnail"), [this, i] {
            if (i < m_picked.size())
                m_picked.removeAt(i);
            rebuildMedia();
        });
        fireAndForget(showDecoded(thumb, file), QStringLiteral("Decoding a picked image"));
        m_stripLayout->addWidget(thumb);
    }
    auto *add = new AddTile(QStringLiteral("addTile"), QString(), QSize(80, 100));
    connect(add, &QPushButton::clicked, this, [this, add] {
        if (!isBusy() && add->property("active").toBool())
            fireAndForget(pickMedia(), QStringLiteral("Adding photos"));
    });
    m_stripLayout->addWidget(add);
    m_stripLayout->addStretch();
    refresh();
}

// To be called in place of refresh() when m_saving or m_posting changes. The other actions leave
// the sheet dismissible, which is one reason why they check after each wait that the form is still
// there.
void SocialPostForm::setBusyLock()
{
    // A running save or publish keeps the sheet open: its outcome must show.
    if (m_sheet)
        m_sheet->setDismissible(!m_saving && !m_posting);
    refresh();
}

// A short note over the form itself, gone after three seconds. For something that must be read
// after the sheet has closed there is showParentSnack().
void SocialPostForm::showSnack(const QString &text)
{
    MessageBarOptions options;
    options.duration = std::chrono::seconds(3);
    MessageBar::show(this, text, options, m_clock);
}

// For failures of the slow actions: unlike showSnack() it sets no three-second limit, so the
// reason is not missed by someone who looked away during a long upload.
void SocialPostForm::showErrorSnack(const QString &text)
{
    MessageBar::show(this, text, MessageBarOptions::errorUntilClosed(), m_clock);
}

// Shows the message on the page under the sheet. It waits for the next turn of the event loop, by
// which time the caller has gone on to close the sheet. The form may be gone by then, so the
// closure takes the page, the text and the clock and not `this`.
void SocialPostForm::showParentSnack(const QString &text)
{
    QPointer<QWidget> page = m_page;
    Clock *clock = &m_clock;
    QTimer::singleShot(0, page, [page, text, clock] {
        if (page)
            MessageBar::show(page, text, {}, *clock);
    });
}

// Asks the repository for a text from topic, tone, platform and business name. Success overwrites
// both boxes, edits included; a failure leaves them, and the visibility of the editing part, as
// they were.
QCoro::Task<> SocialPostForm::generate()
{
    const QString topic = m_topic->toPlainText().trimmed();
    if (topic.isEmpty()) {
        showSnack(QStringLiteral("Please enter a topic first"));
        co_return;
    }
    // Taken before the wait. The sheet can be dismissed while the text is generated, and the
    // coroutine goes on after the form is deleted; each continuation, the catch block too, has to
    // ask `self` before it uses a member.
    QPointer self = this;
    m_generating = true;
    refresh();
    const QString businessName = m_container.read(settingsProvider).businessName;
    try {
        const auto post = co_await m_repository->generatePost(m_tone, businessName, m_platform, topic);
        if (!self)
            co_return;
        m_content->setPlainText(post.content);
        m_hashtags->setPlainText(post.hashtags);
        m_generated = true;
        m_generating = false;
        refresh();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        m_generating = false;
        refresh();
        showErrorSnack(QStringLiteral("Generation failed: ") + errorText(e));
    }
}

// Like generate(), but works from the content box as it stands, edits included, and replaces only
// the hashtags. Content of nothing but spaces counts as empty and sends no request.
QCoro::Task<> SocialPostForm::generateHashtags()
{
    const QString content = m_content->toPlainText().trimmed();
    if (content.isEmpty()) {
        showSnack(QStringLiteral("Write or generate post content first"));
        co_return;
    }
    QPointer self = this;
    m_generatingHashtags = true;
    refresh();
    const QString businessName = m_container.read(settingsProvider).businessName;
    try {
        const QString hashtags = co_await m_repository->generateHashtags(businessName, content);
        if (!self)
            co_return;
        m_hashtags->setPlainText(hashtags);
        m_generatingHashtags = false;
        refresh();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        m_generatingHashtags = false;
        refresh();
        showErrorSnack(QStringLiteral("Hashtag generation failed: ") + errorText(e));
    }
}

// Asks first for the kind of media, then for the files, and adds them to m_picked. m_picking is
// set only after the first question, so two runs can both have their choice open; that is why it
// is looked at before and after that wait.
QCoro::Task<> SocialPostForm::pickMedia()
{
    if (m_picking) {
        // One pick at a time: this one starts when the running one is done.
        m_pickWaiting = true;
        co_return;
    }
    QPointer self = this;
    QPointer<BottomSheet> choice = new BottomSheet(this);
    choice->setContent(photoChoice(choice));
    choice->open();
    // Another result than 1 means that the sheet was closed without choosing photos, and nothing
    // changes.
    const int chosen = co_await choice->closed();
    if (!self || chosen != 1)
        co_return;
    if (m_picking) {
        m_pickWaiting = true;
        co_return;
    }
    if (m_picked.size() >= kMaxPicked) {
        showSnack(QStringLiteral("Maximum 10 images reached"));
        co_return;
    }
    m_picking = true;
    refresh();
    // One choice of several photos, as many as still fit.
    QCoro::Task<QList<MediaFile>> picking = social::pickPostImages(
        this, m_container.read(imagePickerProvider), m_clock, int(kMaxPicked - m_picked.size()));
    const QList<MediaFile> picked = co_await std::move(picking);
    if (!self)
        co_return;
    m_picking = false;
    // Checked again for each file, since the limit given to the picker does not by itself keep the
    // list within it: with 8 in the list, 2 of the files returned are added and a third is
    // dropped.
    for (const MediaFile &file : picked) {
        if (m_picked.size() >= kMaxPicked)
            break; // further ones are dropped
        m_picked.append(file);
    }
    rebuildMedia();
    // The flag is cleared as it is read, so several requests that came during the pick lead to one
    // new run. That run begins at the start and asks for the kind of media again.
    if (std::exchange(m_pickWaiting, false))
        fireAndForget(pickMedia(), QStringLiteral("Adding photos"));
}

QCoro::Task<> SocialPostForm::addAiImage()
{
    if (m_picked.size() >= kMaxPicked) {
        showSnack(QStringLiteral("Maximum 10 images reached"));
        co_return;
    }
    QPointer self = this;
    const std::shared_ptr<Router> router = m_container.read(routerProvider);
    // The sheet steps aside while the creator is shown, and comes back as it
    // was: the page under it going for the creator must not close it.
    const OverlayStepAside aside(m_sheet);
    if (m_sheet)
        m_sheet->hide();
    const QVariantMap extra{{QStringLiteral("showUseInPost"), true}};
    const QString location = QStringLiteral("/ai-image");
    QCoro::Task<QVariant> pushed = router->pushForResult(location, extra);
    // May take as long as the user stays in the creator. The router is held in a shared pointer
    // and the sheet's step aside lasts until this function ends, so both outlive the wait.
    const QVariant result = co_await std::move(pushed);
    if (!self)
        co_return;
    if (m_sheet) {
        m_sheet->show();
        m_sheet->raise();
    }
    // Only a text counts as an address. A creator left without a choice yields something else or
    // an empty text, and the list stays as it is.
    const QString address = result.typeId() == QMetaType::QString ? result.toString() : QString();
    if (!address.isEmpty()) {
        m_aiImages.append(address);
        rebuildMedia();
    }
}

// Asks for a day and then a time, and sets m_scheduled only when both are given: cancelling the
// second picker drops the chosen day too and keeps an earlier schedule.
QCoro::Task<> SocialPostForm::pickDateTime()
{
    QPointer self = this;
    const QDateTime now = m_clock.now().toLocalTime();
    // Opens on the schedule already set, else on tomorrow. The days offered run from today to 365
    // days ahead.
    const QDate initialDate = m_scheduled ? m_scheduled->date() : now.addDays(1).date();
    const std::optional<QDate> date = co_await DatePicker::pick(this, initialDate, now.date(), now.addDays(365).date());
    if (!self || !date)
        co_return;
    // Without a schedule the suggestion is an hour from now. Only the time of day is taken, so at
    // 23:30 it is 00:30, on the day just picked.
    const QTime initialTime = m_scheduled ? m_scheduled->time() : now.addSecs(3600).time();
    const std::optional<QTime> time = co_await TimePicker::pick(this, initialTime);
    if (!self || !time)
        co_return;
    // Built from hour and minute alone, so seconds from the suggestion are dropped: 15:20:37 is
    // stored as 15:20:00.
    m_scheduled = localDateTime(*date, QTime(time->hour(), time->minute()));
    refresh();
}

void SocialPostForm::clearSchedule()
{
    m_scheduled.reset();
    refresh();
}

void SocialPostForm::copy()
{
    QApplication::clipboard()->setText(social::copyText(m_content->toPlainText(), m_hashtags->toPlainText()));
    showSnack(QStringLiteral("Copied!"));
}

// Returns the addresses for the post: those of the AI images as they are, then one for each picked
// file in its order. Files go up one after another. Each success is noted in m_uploaded, so if the
// third of three photos fails, the next attempt sends only that one.
QCoro::Task<QStringList> SocialPostForm::uploadAllMedia()
{
    // Both lists as they stand now: a thumbnail removed meanwhile changes
    // nothing of this run.
    QPointer self = this;
    QStringList addresses = m_aiImages;
    const QList<MediaFile> files = m_picked;
    // An own share of the repository keeps it alive through the waits, even if the form and its
    // member are gone.
    const std::shared_ptr<SocialPostsRepository> repository = m_repository;
    for (const MediaFile &file : files) {
        // A photo uploaded by an earlier attempt that failed later is not sent again.
        const auto done = std::find_if(m_uploaded.cbegin(), m_uploaded.cend(), [&file](const Uploaded &u) {
            // All three must agree, the bytes included, so a file whose content differs under the
            // same path and name is uploaded anew. The same photo picked twice is uploaded once
            // and its address used twice.
            return u.file.path == file.path && u.file.name == file.name && u.file.bytes == file.bytes;
        });
        if (done != m_uploaded.cend()) {
            addresses.append(done->address);
            continue;
        }
        QCoro::Task<QString> upload = repository->uploadMedia(file);
        const QString address = co_await std::move(upload);
        // m_uploaded went with the form, and there is no full list to return, so the run ends with
        // an exception. The callers ask `self` before they show any error.
        if (!self)
            throw AppException(QStringLiteral("The form was closed"));
        // Noted right after each upload and not at the end, so that a failure of the next file
        // loses nothing.
        m_uploaded.append({file, address});
        addresses.append(address);
    }
    co_return addresses;
}

// Returns the id of the post, new or rewritten. It works only with its parameters, taken by value,
// and touches no member, so a write under way can finish after the form is gone.
QCoro::Task<QString> SocialPostForm::writePost(std::shared_ptr<SocialPostsRepository> repository,
                                               std::optional<QString> draft, NewSocialPost post)
{
    // After a failed Post Now its draft is the post: any next try, Post Now,
    // Save Draft or Schedule, writes it anew with what the form shows now.
    if (!draft)
        co_return co_await repository->create(std::move(post));
    QCoro::Task<> rewriting = repository->rewrite(*draft, std::move(post));
    co_await std::move(rewriting);
    co_return *draft;
}

// Stores the form as a draft, or as a scheduled post if a time is set: upload the media, write the
// post, report on the page, close the sheet. Needs content but no topic.
QCoro::Task<> SocialPostForm::save()
{
    const QString content = m_content->toPlainText().trimmed();
    if (content.isEmpty()) {
        showSnack(QStringLiteral("Generate a post first"));
        co_return;
    }
    QPointer self = this;
    m_saving = true;
    setBusyLock();
    // Read once: status, stored time and the message at the end all come from this copy, so they
    // agree even if the schedule is cleared during the upload.
    const std::optional<QDateTime> scheduled = m_scheduled;
    // The texts are copied before the first wait; what is typed during the upload does not reach
    // this post.
    NewSocialPost post{.content = content,
                       .hashtags = m_hashtags->toPlainText().trimmed(),
                       .platform = m_platform,
                       .status = scheduled ? QStringLiteral("scheduled") : QStringLiteral("draft"),
                       .topic = m_topic->toPlainText().trimmed(),
                       .scheduledFor = scheduled};
    const std::shared_ptr<SocialPostsRepository> repository = m_repository;
    try {
        const QStringList media = co_await uploadAllMedia();
        if (!self)
            co_return;
        // No media is passed as "no value" and not as an empty list.
        post.mediaUrls = media.isEmpty() ? std::nullopt : std::optional<QStringList>(media);
        QCoro::Task<QString> writing = writePost(repository, m_postNowDraft, std::move(post));
        co_await std::move(writing);
        if (!self)
            co_return;
        // Before done(), while the form is surely still there to be called; the message itself
        // appears a turn later, on the page.
        showParentSnack(scheduled ? QStringLiteral("Post scheduled!") : QStringLiteral("Saved as draft!"));
        if (m_sheet)
            m_sheet->done(1);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        // Only a failure lifts the lock. After a success m_saving stays set while the sheet
        // closes, so the form is not opened up for a second save.
        m_saving = false;
        setBusyLock();
        showErrorSnack(QStringLiteral("Save failed: ") + errorText(e));
    }
}

// The way from "Post Now" to postNow(): first an account of any kind, then one for the chosen
// platform, then the user's choice of targets. Each of the first two has its own message, since
// the remedy differs.
QCoro::Task<> SocialPostForm::showPostNowPicker()
{
    const QList<SocialAccount> accounts = presentAccounts(m_container.read(socialAccountsProvider));
    if (accounts.isEmpty()) {
        showSnack(QStringLiteral("Connect Facebook in Settings first"));
        co_return;
    }
    // "both" accepts an account of either platform. With Facebook chosen and only an Instagram
    // account connected this is false, and the picker is not opened with nothing to offer.
    const bool any = std::any_of(accounts.cbegin(), accounts.cend(), [this](const SocialAccount &a) {
        return m_platform == QLatin1String("both") || a.platform == m_platform;
    });
    if (!any) {
        showSnack(QStringLiteral("No accounts connected for the selected platform"));
        co_return;
    }
    QPointer self = this;
    QCoro::Task<std::optional<PublishTargets>> choosing = AccountPicker::choose(this, accounts, m_platform);
    const std::optional<PublishTargets> targets = co_await std::move(choosing);
    if (!self || !targets)
        co_return;
    QCoro::Task<> posting = postNow(*targets);
    co_await std::move(posting);
}

// Publishes in two steps: the post is written as a draft, then postToSocial() is told its id and
// the targets. `targets` is taken by value because it is needed again after the waits.
QCoro::Task<> SocialPostForm::postNow(PublishTargets targets)
{
    const QString content = m_content->toPlainText().trimmed();
    if (content.isEmpty()) {
        showSnack(QStringLiteral("Generate a post first"));
        co_return;
    }
    QPointer self = this;
    m_posting = true;
    setBusyLock();
    // Published at once: a time set in the form is not passed.
    NewSocialPost post{.content = content,
                       .hashtags = m_hashtags->toPlainText().trimmed(),
                       .platform = m_platform,
                       .status = QStringLiteral("draft"),
                       .topic = m_topic->toPlainText().trimmed()};
    const std::shared_ptr<SocialPostsRepository> repository = m_repository;
    try {
        const QStringList media = co_await uploadAllMedia();
        if (!self)
            co_return;
        post.mediaUrls = media.isEmpty() ? std::nullopt : std::optional<QStringList>(media);
        QCoro::Task<QString> writing = writePost(repository, m_postNowDraft, std::move(post));
        const QString postId = co_await std::move(writing);
        if (!self)
            co_return;
        // Kept before publishing starts. If that step fails, the next attempt finds the id here
        // and writePost() rewrites this draft; set any later, each retry would leave one more
        // draft behind.
        m_postNowDraft = postId;
        const QVariantMap reply =
            co_await repository->postToSocial(targets.fbPageId, targets.igAccountId, targets.platforms, postId);
        if (!self)
            co_return;
        // The reply is turned into the text shown on the page, so the message depends on what came
        // back and is not a fixed "published".
        const QString outcome = social::publishOutcome(reply);
        showParentSnack(outcome);
        if (m_sheet)
            m_sheet->done(1);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        // Opens the form and the sheet again with everything still filled in. m_uploaded and
        // m_postNowDraft stay, and the next attempt builds on them.
        m_posting = false;
        setBusyLock();
        showErrorSnack(QStringLiteral("Post failed: ") + errorText(e));
    }
}

} // namespace vormeld
