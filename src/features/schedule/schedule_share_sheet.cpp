/*
 * Builds the bottom sheet that shares schedule entries: a choice step where one entry is picked or
 * a month is searched, and a preview step with caption, image and sending. Choosing entries goes
 * through setEntries, which drops what was generated for the previous choice; the caller then
 * moves to the preview and redraws. Redrawing is one-way: handlers change the state members and
 * refresh derives visibility, texts and colours from them. Searches and generation are coroutines
 * that take a generation number at the start and, once resumed, touch the sheet only if it still
 * exists and that number is current. The caption, image address and share text are pushed to the
 * sending section whenever they change.
 */
#include "features/schedule/schedule_share_sheet.h"

#include "data/core_providers.h"
#include "data/repositories/appointment_repository.h"
#include "data/repositories/social_posts_repository.h"
#include "features/schedule/share_send_sections.h"
#include "features/schedule/share_texts.h"
#include "features/social/ai_image_screen.h"
#include "features/social/ai_image_texts.h"
#include "platform/async/clock.h"
#include "platform/async/fire_and_forget.h"
#include "platform/backend/backend_client.h"
#include "platform/error/error.h"
#include "platform/format/date_format.h"
#include "platform/images/image_loader.h"
#include "services/settings/settings_providers.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/material_colors.h"
#include "ui/theme/material_scheme.h"
#include "ui/theme/style_helpers.h"
#include "ui/theme/style_roles.h"
#include "ui/widgets/bottom_sheet.h"
#include "ui/widgets/error_box.h"
#include "ui/widgets/floating_button.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/message_bar.h"
#include "ui/widgets/selection_fade.h"
#include "ui/widgets/tappable.h"
#include "ui/widgets/vormeld_loader.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleOption>
#include <QToolButton>
#include <QVBoxLayout>

namespace vormeld {

using icons::AppIcon;

namespace {

// Ink of whatever is not selected: mode cards, kind chip icons and style chips.
const QColor kGrey(0x9E, 0x9E, 0x9E);

// Hands back the label it was given, so naming fits inside the expression that creates it.
QLabel *sheetNamed(QLabel *label, const char *name)
{
    label->setObjectName(QLatin1String(name));
    return label;
}

QLabel *sheetHeading(const QString &text)
{
    return style::plainLabel(text, 15, QFont::Bold);
}

// The spinner sits in a named box so that showing or hiding the box takes the margins with it.
// Like the other helpers here it returns a widget without a parent; the layout it is added to
// gives it one.
QWidget *loaderBox(const char *name)
{
    auto *box = new QWidget;
    box->setObjectName(QLatin1String(name));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->addWidget(new VormeldLoader(80), 0, Qt::AlignCenter);
    return box;
}

// A borderless button of one colour with an icon, for the sheet's text actions.
QPushButton *textButton(const char *name, const QString &text, AppIcon icon, const QColor &colour, int size = 13)
{
    auto *button = new QPushButton(text);
    button->setObjectName(QLatin1String(name));
    button->setIcon(icons::appIcon(icon, colour));
    // The icon is 3 px larger than the text size: 13 gives 16 x 16, 14 gives 17 x 17.
    icons::setIconSize(button, QSize(size + 3, size + 3));
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(style::unitFont(size, QFont::DemiBold));
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 6px 8px; "
                                         "border-radius: 8px; } QPushButton:hover { background: %2; } "
                                         "QPushButton:disabled { color: %3; }")
                              .arg(style::css(colour), style::css(style::withAlpha(colour, 0.08)),
                                   style::css(style::withAlpha(colour, 0.38))));
    // Maximum makes the size hint the upper limit, so the button stays as wide as its text in a
    // wide column.
    button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return button;
}

// The colour is read from the current scheme once, when the line is made.
QFrame *sheetDivider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;")
                            .arg(style::css(style::withAlpha(style::currentScheme().onSurface, 0.12))));
    return line;
}

// Focus changes just the border's width, from 1 to 1.5 px; the colour is the same in both states.
QString fieldSheet(const QColor &colour, const QColor &fill)
{
    return QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 10px; padding: 8px 8px; background: %2; } "
                          "QLineEdit:focus { border: 1.5px solid %1; }")
        .arg(style::css(colour), style::css(fill));
}

// "MMMM yyyy" of a month's first day.
QDateTime firstOfMonth(const QDateTime &moment, int monthsLater)
{
    // The day is set to 1 before months are added, so the result is the start of a month whatever
    // day came in: 31 January with 1 gives 1 February, and any day in January with -1 gives 1
    // December of the year before.
    const QDate date = moment.toLocalTime().date();
    return localDateTime(QDate(date.year(), date.month(), 1).addMonths(monthsLater), QTime(0, 0));
}

// The texts hold a non-ASCII ellipsis, so a caller has to read them as UTF-8; QLatin1String would
// garble it.
const char *filterHint(EntryType type)
{
    switch (type) {
    case EntryType::event:
        return "Filter by event name or location…";
    case EntryType::meeting:
        return "Filter by title or attendee name…";
    case EntryType::other:
        return "Filter by label (e.g. Birthday, Practice…)";
    // Leaves the switch for the return below, which also ends the function for a value outside the
    // named kinds.
    case EntryType::appointment:
        break;
    }
    return "Filter by title or customer name…";
}

// A column that is absent or null comes back as an empty string, so callers test isEmpty and need
// no separate check for a missing key. The name has to be Latin-1.
QString column(const Row &row, const char *name)
{
    return row.value(QString::fromLatin1(name)).toString();
}

// Empty when the row has no readable start; both callers then leave the time line out instead of
// showing a blank one.
QString startText(const Row &row)
{
    const std::optional<QDateTime> start = schedule::entryStart(row);
    return start ? formatDateTime(*start, u"EEE, MMM d • h:mm a") : QString();
}

EntryType kindOf(const Row &row)
{
    return EntryTypeExt::fromString(column(row, "entry_type"));
}

// One upcoming entry of the single-entry list; a click picks it.
QAbstractButton *entryRow(const Row &row, const VormeldAdaptive &colours)
{
    const EntryType type = kindOf(row);
    const QColor colour = EntryTypeExt::color(type);
    // RowButton takes its height from the layout set below and paints the style sheet's box,
    // neither of which a bare QAbstractButton does.
    auto *button = new share::RowButton;
    button->setObjectName(QStringLiteral("entryRow"));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("#entryRow { background: %1; border: 1px solid %2; border-radius: 12px; } "
                                         "#entryRow:hover { border-color: %3; }")
                              .arg(style::css(colours.cardBg()), style::css(style::withAlpha(colours.textPrimary(), 0.08)),
                                   style::css(style::withAlpha(colour, 0.6))));
    auto *layout = new QHBoxLayout(button);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(12);
    auto *badge = iconLabel(EntryTypeExt::icon(type), colour, 20);
    // The radius in the style sheet is half of this size, 19 of 38, which makes the badge a
    // circle; change both together.
    badge->setFixedSize(38, 38);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 19px;").arg(style::css(style::withAlpha(colour, 0.12))));
    layout->addWidget(badge);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = sheetNamed(style::plainLabel(share::displayName(row), 14, QFont::DemiBold), "entryName");
    texts->addWidget(name);
    if (const QString customer = column(row, "customer_name"); !customer.isEmpty()) {
        auto *person = style::plainLabel(customer, 12);
        person->setStyleSheet(QStringLiteral("color: %1;").arg(style::css(colours.textSecondary())));
        texts->addWidget(person);
    }
    if (const QString start = startText(row); !start.isEmpty()) {
        auto *when = style::plainLabel(start, 11);
        when->setStyleSheet(QStringLiteral("color: %1;").arg(style::css(colours.textHint())));
        texts->addWidget(when);
    }
    layout->addLayout(texts, 1);
    auto *tag = style::plainLabel(EntryTypeExt::label(type), 9, QFont::Bold);
    tag->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 6px; padding: 2px 6px;")
                           .arg(style::css(colour), style::css(style::withAlpha(colour, 0.12))));
    layout->addWidget(tag, 0, Qt::AlignVCenter);
    // Mouse events pass through the labels to the button, so the whole row acts as one target.
    // This has to run after the last label is in the layout: findChildren sees just what already
    // belongs to the button.
    for (QLabel *label : button->findChildren<QLabel *>())
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return button;
}

// One entry of the preview, tinted in its kind's colour.
QFrame *previewBox(const Row &row, const VormeldAdaptive &colours)
{
    const EntryType type = kindOf(row);
    const QColor colour = EntryTypeExt::color(type);
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("previewEntry"));
    box->setStyleSheet(QStringLiteral("QFrame#previewEntry { background: %1; border: 1px solid %2; border-radius: 8px; }")
                           .arg(style::css(style::withAlpha(colour, 0.07)), style::css(style::withAlpha(colour, 0.30))));
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(10);
    layout->addWidget(iconLabel(EntryTypeExt::icon(type), colour, 16));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    const QString nameText = share::displayName(row);
    auto *name = sheetNamed(style::plainLabel(nameText, 13, QFont::DemiBold), "previewName");
    // With Ignored the label's own width no longer counts, so a long name can't widen the sheet.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Cut to 480 px with an ellipsis, measured in the label's own font; the tooltip below keeps
    // the full name.
    name->setText(name->fontMetrics().elidedText(nameText, Qt::ElideRight, 480));
    name->setToolTip(nameText);
    texts->addWidget(name);
    if (const QString start = startText(row); !start.isEmpty()) {
        auto *when = style::plainLabel(start, 11);
        when->setStyleSheet(QStringLiteral("color: %1;").arg(style::css(colours.textSecondary())));
        texts->addWidget(when);
    }
    layout->addLayout(texts, 1);
    return box;
}

} // namespace

namespace share {

// ---- the mode card

ModeCard::ModeCard(AppIcon icon, const QString &label, QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_fade(new SelectionFade(this, 180))
{
    // The label is kept as the button's own text, which paintEvent draws by hand.
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The fade holds the selection state; the card keeps no copy, so isSelected and the painting can't
// disagree.
void ModeCard::setSelected(bool selected)
{
    m_fade->setSelected(selected);
}

bool ModeCard::isSelected() const
{
    return m_fade->isSelected();
}

// The width is a starting point, since the card expands to share its row. The height is binding
// because the vertical policy is Fixed.
QSize ModeCard::sizeHint() const
{
    return QSize(160, 92);
}

void ModeCard::paintEvent(QPaintEvent *)
{
    const MaterialScheme scheme = style::currentScheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by 1 px so that the 1.5 px border, which is drawn centred on the edge, isn't clipped
    // by the widget.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    // Fades from the primary colour at zero alpha, so the border appears without passing through
    // another hue.
    const QColor border = m_fade->mix(style::withAlpha(scheme.primary, 0.0), scheme.primary);
    p.setPen(QPen(border, 1.5));
    p.setBrush(m_fade->mix(scheme.surfaceContainerHighest, scheme.primaryContainer));
    p.drawRoundedRect(box, 14, 14);
    const QColor ink = m_fade->mix(kGrey, scheme.primary);
    const QPixmap icon = icons::appIconPixmap(m_icon, ink, 28, devicePixelRatioF());
    // Centres the icon (28), the gap (8) and one text line as a block. At height 92 with a 20 px
    // line, top is (92 - 28 - 8 - 20) / 2 = 18, and the text starts 36 px lower, at 54.
    const int top = (height() - 28 - 8 - fontMetrics().height()) / 2;
    p.drawPixmap(QPoint((width() - 28) / 2, top), icon);
    p.setPen(ink);
    p.setFont(style::unitFont(14, m_fade->looksSelected() ? QFont::Bold : QFont::Normal));
    p.drawText(QRect(0, top + 36, width(), height() - top - 36), Qt::AlignHCenter | Qt::AlignTop, text());
}

// ---- the row button

RowButton::RowButton(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // Asks for a repaint when the pointer enters or leaves, which the ":hover" rules of the style
    // sheets need.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// A button's size hint knows nothing of a layout placed inside it. With the Fixed vertical policy,
// the layout's hint is what gives the row enough height for its children.
QSize RowButton::sizeHint() const
{
    return layout() ? layout()->sizeHint() : QAbstractButton::sizeHint();
}

void RowButton::paintEvent(QPaintEvent *)
{
    // QAbstractButton leaves painting to its subclasses. PE_Widget draws the background and border
    // from the style sheet; the child widgets then draw themselves on top.
    QStyleOption option;
    option.initFrom(this);
    QPainter p(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &p, this);
}

// ---- the image

SheetImage::SheetImage(QWidget *parent)
    : QWidget(parent), m_badge(new QWidget(this)), m_close(new QToolButton(this)), m_failure(new QLabel(this))
{
    setObjectName(QStringLiteral("sheetImage"));
    // A tap is reported unless loading has failed, when there is no picture to enlarge. It does
    // count while the picture is still loading.
    makeTappable(this, [this] {
        if (!m_failed)
            emit tapped();
    });
    setFixedHeight(200);
    m_badge->setObjectName(QStringLiteral("expandBadge"));
    m_badge->setAttribute(Qt::WA_StyledBackground);
    // The badge lies over the picture; letting the mouse through makes a tap on it a tap on the
    // picture.
    m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_badge->setStyleSheet(QStringLiteral("QWidget#expandBadge { background: rgba(0, 0, 0, 140); border-radius: 8px; }"));
    auto *badgeRow = new QHBoxLayout(m_badge);
    badgeRow->setContentsMargins(8, 4, 8, 4);
    badgeRow->setSpacing(4);
    badgeRow->addWidget(iconLabel(AppIcon::Fullscreen, Qt::white, 14));
    auto *expand = style::plainLabel(QStringLiteral("Tap to expand"), 11);
    expand->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    badgeRow->addWidget(expand);
    m_close->setObjectName(QStringLiteral("removeImage"));
    m_close->setToolTip(QStringLiteral("Remove image"));
    m_close->setIcon(icons::appIcon(AppIcon::Close, Qt::white));
    icons::setIconSize(m_close, QSize(16, 16));
    m_close->setFixedSize(30, 30);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setStyleSheet(QStringLiteral("QToolButton { background: rgba(0, 0, 0, 150); border: none; border-radius: 15px; }"));
    // Asks for removal and changes nothing here. The owner clears the address, which also has to
    // reach the sending section.
    connect(m_close, &QToolButton::clicked, this, &SheetImage::removeRequested);
    m_failure->setObjectName(QStringLiteral("imageFailed"));
    m_failure->setText(QStringLiteral("Could not load image"));
    m_failure->setAlignment(Qt::AlignCenter);
    m_failure->hide();
}

// Starts over for a new address: the old picture goes at once, and the height and badge that a
// failure may have changed are restored. Until the reply arrives, paintEvent shows the plain
// tinted box.
void SheetImage::setAddress(const std::shared_ptr<ImageLoader> &loader, const QString &address)
{
    m_address = address;
    m_image = QImage();
    m_failed = false;
    setFixedHeight(200);
    m_failure->hide();
    m_badge->show();
    update();
    loader->load(QUrl(address), this, [this, address](const std::optional<QImage> &image) {
        // A reply for an address that has since been replaced is dropped; otherwise a slow first
        // picture could overwrite the second one.
        if (address != m_address)
            return;
        if (image && !image->isNull()) {
            m_image = *image;
        } else {
            m_failed = true;
            // A failure needs room for one line of text, so the box shrinks from 200 to 80. The
            // change of height brings a resize event, which fits the message to the new box.
            setFixedHeight(80);
            m_badge->hide();
            m_failure->show();
        }
        update();
    });
}

void SheetImage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The rounded clip covers the tint and the picture alike, and also cuts off what the picture's
    // scaling pushes outside the box.
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 12, 12);
    p.setClipPath(clip);
    p.fillRect(rect(), style::withAlpha(style::currentScheme().onSurface, 0.06));
    if (m_image.isNull())
        return;
    // Cropped to fill: the image scaled to cover the box, centred.
    const QSizeF scaled = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
    // The offsets are zero or negative, since the scaled picture is at least as large as the box.
    // A 100 x 100 picture in a 400 x 200 box becomes 400 x 400 and is placed at y = -100, losing
    // 100 px above and below.
    const QRectF target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(), scaled.height());
    p.drawImage(target, m_image);
}

// The three children have no layout and are placed here. The badge is sized first because its
// position, 8 px from the bottom left, depends on its height; the close button sits 8 px from the
// top right.
void SheetImage::resizeEvent(QResizeEvent *)
{
    m_badge->adjustSize();
    m_badge->move(8, height() - m_badge->height() - 8);
    m_close->move(width() - m_close->width() - 8, 8);
    m_failure->setGeometry(rect());
}

} // namespace share

// ---- the sheet

ScheduleShareSheet::ScheduleShareSheet(ProviderContainer &container, std::optional<Row> singleEntry, QWidget *parent)
    : QWidget(parent),
      m_container(container),
      m_singleEntry(std::move(singleEntry)),
      m_loader(container.read(imageLoaderProvider)),
      m_month(container.read(clockProvider)->now().toLocalTime())
{
    setObjectName(QStringLiteral("scheduleShareSheet"));
    // An entry given by the caller skips the choice step. The members are set directly because
    // setEntries works on widgets that don't exist yet; the lines at the end of the constructor
    // make up for it.
    if (m_singleEntry) {
        m_step = 1;
        m_entries = {*m_singleEntry};
    }

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 0, 12, 8);
    header->setSpacing(10);
    header->addWidget(iconLabel(AppIcon::Share, style::currentScheme().primary, 22));
    header->addWidget(style::plainLabel(QStringLiteral("Share Schedule"), 18, QFont::Bold), 1);
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("closeButton"));
    close->setToolTip(QStringLiteral("Close"));
    close->setAutoRaise(true);
    close->setIcon(icons::appIcon(AppIcon::Close, VormeldAdaptive(this).textSecondary()));
    icons::setIconSize(close, QSize(22, 22));
    connect(close, &QToolButton::clicked, this, &ScheduleShareSheet::closeRequested);
    header->addWidget(close);
    outer->addLayout(header);
    outer->addWidget(sheetDivider());

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("sheetScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *body = new QWidget;
    body->setAutoFillBackground(false);
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(20, 16, 20, 32);
    bodyLayout->setSpacing(0);
    // Both steps are built once and from then on shown or hidden. No signal may lead to refresh
    // until both calls are done, because refresh touches widgets of either step.
    m_choice = buildChoiceStep();
    m_preview = buildPreviewStep();
    bodyLayout->addWidget(m_choice);
    bodyLayout->addWidget(m_preview);
    bodyLayout->addStretch();
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    // The value returned by watch fills the list for now, and the callback replaces it on later
    // changes. Such a change redraws the picker alone; entries already chosen stay as they were
    // copied into m_entries.
    m_upcoming = m_container.watch(appointmentsProvider, this, [this](const AsyncValue<QList<Row>> &rows) {
        m_upcoming = rows;
        rebuildPicker();
    });
    // First fill of what refresh doesn't rebuild: the picker rows, the preview cards and the share
    // text. No caption is requested here, so a sheet opened for one entry shows the button that
    // generates it.
    rebuildPicker();
    rebuildPreviewCards();
    m_send->setShareText(shareText());
    refresh();
}

ScheduleShareSheet::~ScheduleShareSheet() = default;

// Creates the widgets and their connections and leaves texts that depend on state, such as the
// month, the note and the find button, empty for refresh to fill. The picker and the month options
// are both created; refresh shows the one that suits the mode.
QWidget *ScheduleShareSheet::buildChoiceStep()
{
    const VormeldAdaptive colours(this);
    auto *step = new QWidget;
    step->setObjectName(QStringLiteral("choiceStep"));
    auto *layout = new QVBoxLayout(step);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(sheetHeading(QStringLiteral("What would you like to share?")));
    auto *cards = new QHBoxLayout;
    cards->setSpacing(12);
    m_singleCard = new share::ModeCard(AppIcon::EventNote, QStringLiteral("Single Entry"));
    m_singleCard->setObjectName(QStringLiteral("singleModeCard"));
    m_monthCard = new share::ModeCard(AppIcon::CalendarMonth, QStringLiteral("Full Month"));
    m_monthCard->setObjectName(QStringLiteral("monthModeCard"));
    connect(m_singleCard, &QAbstractButton::clicked, this, [this] { setFullMonth(false); });
    connect(m_monthCard, &QAbstractButton::clicked, this, [this] { setFullMonth(true); });
    cards->addWidget(m_singleCard);
    cards->addWidget(m_monthCard);
    layout->addLayout(cards);
    layout->addSpacing(8);

    m_picker = new QWidget;
    m_picker->setObjectName(QStringLiteral("singlePicker"));
    m_pickerRows = new QVBoxLayout(m_picker);
    m_pickerRows->setContentsMargins(0, 0, 0, 0);
    m_pickerRows->setSpacing(8);
    layout->addWidget(m_picker);

    m_monthOptions = new QWidget;
    m_monthOptions->setObjectName(QStringLiteral("monthOptions"));
    auto *month = new QVBoxLayout(m_monthOptions);
    month->setContentsMargins(0, 0, 0, 0);
    month->setSpacing(10);
    month->addWidget(style::plainLabel(QStringLiteral("Entry type"), 13, QFont::DemiBold));
    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    for (EntryType type : EntryTypeExt::all()) {
        auto *chip = new QPushButton(EntryTypeExt::label(type));
        chip->setObjectName(QStringLiteral("kindChip"));
        // refresh reads this property back to find which kind a chip stands for.
        chip->setProperty("kind", int(type));
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFont(style::unitFont(12));
        icons::setIconSize(chip, QSize(16, 16));
        connect(chip, &QPushButton::clicked, this, [this, type] { selectType(type); });
        m_kindChips << chip;
        chips->addWidget(chip);
    }
    chips->addStretch();
    month->addLayout(chips);

    m_filter = new QLineEdit;
    m_filter->setObjectName(QStringLiteral("filterField"));
    m_filter->setClearButtonEnabled(true);
    m_filter->setFont(style::unitFont(14));
    // The find button's text quotes the filter, so each edit redraws. The search itself waits for
    // Enter or the button.
    connect(m_filter, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(m_filter, &QLineEdit::returnPressed, this, [this] { fireAndForget(findMonth()); });
    month->addWidget(m_filter);
    m_filterNote = sheetNamed(style::plainLabel(QString(), 11), "filterNote");
    m_filterNote->setStyleSheet(QStringLiteral("color: %1;").arg(style::css(colours.textCaption())));
    month->addWidget(m_filterNote);

    month->addSpacing(4);
    month->addWidget(style::plainLabel(QStringLiteral("Month"), 13, QFont::DemiBold));
    auto *monthRow = new QHBoxLayout;
    // Makes both month arrows, which differ in icon, name and tooltip.
    const auto arrow = [this](AppIcon icon, const char *name, const QString &tip) {
        auto *button = new QToolButton;
        button->setObjectName(QLatin1String(name));
        button->setToolTip(tip);
        button->setAutoRaise(true);
        button->setIcon(icons::appIcon(icon, VormeldAdaptive(this).textPrimary()));
        icons::setIconSize(button, QSize(24, 24));
        return button;
    };
    QToolButton *previous = arrow(AppIcon::ChevronLeft, "previousMonth", QStringLiteral("Previous month"));
    QToolButton *next = arrow(AppIcon::ChevronRight, "nextMonth", QStringLiteral("Next month"));
    connect(previous, &QToolButton::clicked, this, &ScheduleShareSheet::showPreviousMonth);
    connect(next, &QToolButton::clicked, this, &ScheduleShareSheet::showNextMonth);
    m_monthLabel = sheetNamed(style::plainLabel(QString(), 15, QFont::DemiBold), "monthLabel");
    m_monthLabel->setAlignment(Qt::AlignCenter);
    monthRow->addWidget(previous);
    monthRow->addWidget(m_monthLabel, 1);
    monthRow->addWidget(next);
    month->addLayout(monthRow);

    m_find = new QPushButton;
    m_find->setObjectName(QStringLiteral("findButton"));
    m_find->setIcon(icons::appIcon(AppIcon::Search, Qt::white));
    icons::setIconSize(m_find, QSize(18, 18));
    m_find->setCursor(Qt::PointingHandCursor);
    styleFilledButton(m_find, 12, QStringLiteral("12px 16px"));
    connect(m_find, &QPushButton::clicked, this, [this] { fireAndForget(findMonth()); });
    month->addWidget(m_find);
    m_searchErrorBox = new ErrorBox;
    m_searchErrorBox->setObjectName(QStringLiteral("searchError"));
    month->addWidget(m_searchErrorBox);
    layout->addWidget(m_monthOptions);
    return step;
}

// Holds two blocks of which refresh shows one: the notice for an empty result, or the preview with
// caption, image and sending.
QWidget *ScheduleShareSheet::buildPreviewStep()
{
    const VormeldAdaptive colours(this);
    auto *step = new QWidget;
    step->setObjectName(QStringLiteral("previewStep"));
    auto *layout = new QVBoxLayout(step);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_noEntries = new QWidget;
    m_noEntries->setObjectName(QStringLiteral("noEntries"));
    auto *empty = new QVBoxLayout(m_noEntries);
    empty->setContentsMargins(0, 40, 0, 40);
    empty->setSpacing(12);
    empty->addWidget(iconLabel(AppIcon::EventBusy, colours.textCaption(), 48), 0, Qt::AlignHCenter);
    auto *none = style::plainLabel(QStringLiteral("No entries found for that period."), 14);
    none->setAlignment(Qt::AlignCenter);
    setTextColor(none, TextColor::Secondary);
    empty->addWidget(none);
    QPushButton *back = textButton("goBackButton", QStringLiteral("Go back"), AppIcon::ArrowBack,
                                   style::currentScheme().primary);
    connect(back, &QPushButton::clicked, this, &ScheduleShareSheet::goBack);
    empty->addWidget(back, 0, Qt::AlignHCenter);
    layout->addWidget(m_noEntries);

    m_previewContent = new QWidget;
    auto *content = new QVBoxLayout(m_previewContent);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(16);
    m_changeSelection = textButton("changeSelection", QStringLiteral("Change selection"), AppIcon::ArrowBack,
                                   style::currentScheme().primary);
    connect(m_changeSelection, &QPushButton::clicked, this, &ScheduleShareSheet::changeSelection);
    content->addWidget(m_changeSelection, 0, Qt::AlignLeft);
    auto *cards = new QWidget;
    // Kept as a member because rebuildPreviewCards empties and refills it; the section around it
    // stays.
    m_previewCards = new QVBoxLayout(cards);
    m_previewCards->setContentsMargins(0, 0, 0, 0);
    m_previewCards->setSpacing(6);
    content->addWidget(cards);
    content->addWidget(buildCaptionSection());
    m_imageSection = buildImageSection();
    content->addWidget(m_imageSection);
    content->addWidget(sheetDivider());
    // The caption editor's handler and setImageUrl both call m_send, so neither the caption nor
    // the image may change before this line has run.
    m_send = new ShareSendSections(m_container);
    content->addWidget(m_send);
    content->addSpacing(24);
    layout->addWidget(m_previewContent);
    return step;
}

// Creates four alternatives: the spinner, the error with its retry, the editor with its actions,
// and the generate button. refreshCaption shows exactly one of them.
QWidget *ScheduleShareSheet::buildCaptionSection()
{
    const VormeldAdaptive colours(this);
    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("captionSection"));
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(sheetHeading(QStringLiteral("AI-Generated Caption")));

    m_captionLoader = loaderBox("captionLoader");
    layout->addWidget(m_captionLoader);

    m_captionErrorRow = new QWidget;
    auto *errorRow = new QVBoxLayout(m_captionErrorRow);
    errorRow->setContentsMargins(0, 0, 0, 0);
    errorRow->setSpacing(4);
    m_captionErrorBox = new ErrorBox;
    m_captionErrorBox->setObjectName(QStringLiteral("captionError"));
    errorRow->addWidget(m_captionErrorBox);
    QPushButton *retry = textButton("retryCaption", QStringLiteral("Retry"), AppIcon::Refresh, style::currentScheme().primary);
    connect(retry, &QPushButton::clicked, this, [this] { fireAndForget(generateCaption()); });
    errorRow->addWidget(retry, 0, Qt::AlignLeft);
    layout->addWidget(m_captionErrorRow);

    m_editorBlock = new QWidget;
    auto *editor = new QVBoxLayout(m_editorBlock);
    editor->setContentsMargins(0, 0, 0, 0);
    editor->setSpacing(2);
    m_captionEdit = new QPlainTextEdit;
    m_captionEdit->setObjectName(QStringLiteral("captionEditor"));
    m_captionEdit->setPlaceholderText(QStringLiteral("Edit your caption here…"));
    m_captionEdit->setFont(style::unitFont(13));
    // Room for five lines plus 24 px: a line spacing of 16 gives 104. It is measured after
    // setFont, since the metrics follow the font.
    m_captionEdit->setMinimumHeight(m_captionEdit->fontMetrics().lineSpacing() * 5 + 24);
    m_captionEdit->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; border: 1px solid %2; border-radius: 12px; "
                                                "padding: 6px; } QPlainTextEdit:focus { border: 1.5px solid %3; }")
                                     .arg(style::css(colours.cardBg()), style::css(style::withAlpha(colours.textPrimary(), 0.12)),
                                          style::css(style::currentScheme().primary)));
    // Each edit is the caption at once, for posting too, without redrawing the sheet.
    connect(m_captionEdit, &QPlainTextEdit::textChanged, this, [this] {
        // Runs for typing and for setPlainText alike, which makes it the route by which a
        // generated caption reaches m_send. refreshImage follows because the image button depends
        // on there being a caption. refreshCaption is left out, as it would hide the editor as
        // soon as the user empties it.
        m_caption = m_captionEdit->toPlainText();
        m_send->setCaption(m_caption);
        refreshImage();
    });
    editor->addWidget(m_captionEdit);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(4);
    QPushButton *copy = textButton("copyCaption", QStringLiteral("Copy"), AppIcon::Copy, colours.textSecondary(), 12);
    connect(copy, &QPushButton::clicked, this, [this] {
        // Takes the text from the editor, so the user's own edits are copied too.
        QGuiApplication::clipboard()->setText(m_captionEdit->toPlainText());
        MessageBarOptions options;
        options.duration = std::chrono::seconds(4);
        MessageBar::show(this, QStringLiteral("Caption copied!"), options, *m_container.read(clockProvider));
    });
    QPushButton *regenerate =
        textButton("regenerateCaption", QStringLiteral("Regenerate"), AppIcon::Refresh, colours.textSecondary(), 12);
    connect(regenerate, &QPushButton::clicked, this, [this] { fireAndForget(generateCaption()); });
    actions->addWidget(copy);
    actions->addWidget(regenerate);
    actions->addStretch();
    editor->addLayout(actions);
    layout->addWidget(m_editorBlock);

    m_generateCaption = textButton("generateCaption", QStringLiteral("Generate Caption"), AppIcon::Sparkles, material::deepPurple500, 14);
    connect(m_generateCaption, &QPushButton::clicked, this, [this] { fireAndForget(generateCaption()); });
    layout->addWidget(m_generateCaption, 0, Qt::AlignLeft);
    return section;
}

QWidget *ScheduleShareSheet::buildImageSection()
{
    const VormeldAdaptive colours(this);
    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("imageSection"));
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(sheetHeading(QStringLiteral("AI Image (optional)")));

    m_imagePrompt = new QLineEdit;
    m_imagePrompt->setObjectName(QStringLiteral("imagePrompt"));
    m_imagePrompt->setPlaceholderText(QStringLiteral("Describe the image (e.g. \"a warm sunset concert crowd\")"));
    m_imagePrompt->setClearButtonEnabled(true);
    m_imagePrompt->setFont(style::unitFont(14));
    m_imagePrompt->addAction(icons::appIcon(AppIcon::Image, material::deepPurple500), QLineEdit::LeadingPosition);
    m_imagePrompt->setStyleSheet(fieldSheet(material::deepPurple500, colours.cardBg()));
    // The image button is enabled by either a caption or this text, so each edit has to redraw.
    connect(m_imagePrompt, &QLineEdit::textChanged, this, [this] { refresh(); });
    layout->addWidget(m_imagePrompt);
    auto *note = style::plainLabel(QStringLiteral("Leave blank to auto-generate from your entry details"), 11);
    note->setStyleSheet(QStringLiteral("color: %1;").arg(style::css(colours.textCaption())));
    layout->addWidget(note);

    auto *chipScroll = new QScrollArea;
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    chipScroll->setWidgetResizable(true);
    chipScroll->viewport()->setAutoFillBackground(false);
    auto *chipRow = new QWidget;
    chipRow->setAutoFillBackground(false);
    auto *chips = new QHBoxLayout(chipRow);
    chips->setContentsMargins(0, 2, 0, 2);
    chips->setSpacing(8);
    const QColor plainFill = style::currentScheme().surfaceContainerHighest;
    for (const ai_image::Style &imageStyle : ai_image::styles()) {
        auto *chip = new QPushButton(imageStyle.label);
        chip->setObjectName(QStringLiteral("styleChip"));
        chip->setProperty("styleKey", imageStyle.key);
        chip->setCursor(Qt::PointingHandCursor);
        icons::setIconSize(chip, QSize(14, 14));
        const AppIcon icon = imageStyle.icon;
        // The fade takes restyle as its callback while restyle needs the fade, so the pointer
        // travels through a shared slot filled just after construction. A call that comes before
        // then finds null and returns.
        const auto slot = std::make_shared<SelectionFade *>(nullptr);
        const auto restyle = [chip, slot, icon, plainFill] {
            const SelectionFade *fade = *slot;
            if (!fade)
                return;
            const QColor ink = fade->mix(kGrey, material::deepPurple500);
            chip->setIcon(icons::appIcon(icon, ink));
            chip->setFont(style::unitFont(12, fade->looksSelected() ? QFont::Bold : QFont::Normal));
            chip->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1.5px solid %3; "
                                               "border-radius: 16px; padding: 6px 12px; }")
                                    .arg(style::css(ink),
                                         style::css(fade->mix(plainFill, style::withAlpha(material::deepPurple500, 0.08))),
                                         style::css(fade->mix(style::withAlpha(material::deepPurple500, 0.0), material::deepPurple500))));
        };
        auto *fade = new SelectionFade(chip, 150, restyle);
        *slot = fade;
        fade->setSelected(imageStyle.key == m_imageStyle);
        // Styles the chip for the first time without depending on the fade to call back.
        restyle();
        // Lets refreshImage find the fade from the chip; it is stored as QObject and cast back
        // there.
        chip->setProperty("fade", QVariant::fromValue(static_cast<QObject *>(fade)));
        const QString key = imageStyle.key;
        connect(chip, &QPushButton::clicked, this, [this, key] { selectStyle(key); });
        m_styleChips << chip;
        chips->addWidget(chip);
    }
    chips->addStretch();
    chipScroll->setWidget(chipRow);
    // Measured once the row holds all its chips. Vertical scrolling is off, so a lower box would
    // cut them with no way to reach the rest.
    chipScroll->setFixedHeight(chipRow->sizeHint().height() + 14);
    layout->addWidget(chipScroll);

    m_generateImage = textButton("generateImage", QStringLiteral("Generate Image"), AppIcon::Sparkles, material::deepPurple500, 14);
    connect(m_generateImage, &QPushButton::clicked, this, [this] { fireAndForget(generateImage()); });
    layout->addWidget(m_generateImage, 0, Qt::AlignLeft);
    m_imageLoaderBox = loaderBox("imageLoader");
    layout->addWidget(m_imageLoaderBox);
    m_imageErrorBox = new ErrorBox;
    m_imageErrorBox->setObjectName(QStringLiteral("imageError"));
    layout->addWidget(m_imageErrorBox);
    m_image = new share::SheetImage;
    connect(m_image, &share::SheetImage::removeRequested, this, &ScheduleShareSheet::removeImage);
    connect(m_image, &share::SheetImage::tapped, this, &ScheduleShareSheet::showImageFullscreen);
    layout->addWidget(m_image);
    return section;
}

// ---- state

QString ScheduleShareSheet::shareText() const
{
    share::Selection selection{m_entries, m_type, m_month};
    return share::buildPromptText(selection, m_container.read(settingsProvider).businessName);
}

// For a kind labelled "Meeting" and a month in May this gives "Find all Meetings for May", and
// with "anna" in the filter it gives "Find "anna" Meetings for May". A filter of blanks counts as
// empty, as it does in findMonth.
QString ScheduleShareSheet::findLabel() const
{
    const QString kinds = EntryTypeExt::label(m_type) + QStringLiteral("s for ") + formatDateTime(m_month, u"MMMM");
    const QString search = m_filter->text().trimmed();
    if (search.isEmpty())
        return QStringLiteral("Find all ") + kinds;
    return QStringLiteral("Find \"") + search + QStringLiteral("\" ") + kinds;
}

// Switches which half of the choice step is visible. The kind, month, filter and chosen entries
// survive going back and forth.
void ScheduleShareSheet::setFullMonth(bool fullMonth)
{
    m_fullMonth = fullMonth;
    refresh();
}

void ScheduleShareSheet::selectType(EntryType type)
{
    // Set before the filter is cleared: clearing a non-empty field emits textChanged and so runs
    // refresh, which must already see the new kind. An empty field emits nothing, hence the
    // refresh at the end.
    m_type = type;
    m_filter->clear();
    refresh();
}

// Changes the month on display and searches nothing. A search already running keeps the month it
// copied at its start.
void ScheduleShareSheet::showPreviousMonth()
{
    m_month = firstOfMonth(m_month, -1);
    refresh();
}

void ScheduleShareSheet::showNextMonth()
{
    m_month = firstOfMonth(m_month, 1);
    refresh();
}

// Returns the caption and image to their unrequested state without redrawing; the callers refresh
// afterwards. The caption editor keeps its old text, which stays out of sight because an empty
// m_caption hides the editor.
void ScheduleShareSheet::forgetGenerated()
{
    // Requests made for the entries chosen before describe other entries: a
    // late reply finds its generation passed, and nothing of theirs is kept.
    ++m_captionGeneration;
    ++m_imageGeneration;
    // Both flags have to be cleared here: an outdated reply returns before it reaches the line
    // that would clear them, and the spinner would stay.
    m_generatingCaption = false;
    m_generatingImage = false;
    m_captionError.reset();
    m_imageError.reset();
    m_caption.clear();
    setImageUrl(std::nullopt);
    // Told directly, because clearing m_caption leaves the editor untouched and its handler
    // doesn't run.
    m_send->setCaption(m_caption);
}

// The one way to change the selection once the sheet is built. m_entries is replaced first because
// the cards and the share text are made from it. Nothing is shown or hidden here, so the caller
// sets the step and calls refresh.
void ScheduleShareSheet::setEntries(QList<Row> entries)
{
    m_entries = std::move(entries);
    forgetGenerated();
    rebuildPreviewCards();
    m_send->setShareText(shareText());
}

// The caption request comes last, so the preview is already showing when its spinner appears.
void ScheduleShareSheet::pickEntry(const Row &row)
{
    setEntries({row});
    m_step = 1;
    refresh();
    fireAndForget(generateCaption());
}

// Searches by kind and month in the repository and applies the text filter here, to the rows that
// come back. A failure stays on the choice step with its message; a result moves on to the
// preview, even when it is empty.
QCoro::Task<> ScheduleShareSheet::findMonth()
{
    // The sheet can be closed and destroyed during the wait. The pointer then turns null, and no
    // member may be used before it has been checked.
    QPointer self = this;
    // Starting a new search outdates the one before it, so with two quick searches only the later
    // one is applied.
    const int generation = ++m_searchGeneration;
    const std::shared_ptr<AppointmentRepository> repository = m_container.read(appointmentRepositoryProvider);
    // The kind, month and filter are copied before the wait, so changing them meanwhile can't mix
    // two searches in one result.
    const QString kind = EntryTypeExt::name(m_type);
    const QDate month = m_month.toLocalTime().date();
    const QString needle = m_filter->text().trimmed().toLower();
    m_searchError.reset();
    refresh();
    QList<Row> rows;
    try {
        QCoro::Task<QList<Row>> search = repository->fetchByTypeAndMonth(kind, month.month(), month.year());
        rows = co_await std::move(search);
    } catch (...) {
        const QString failure = errorText(std::current_exception());
        // The null check has to come first: reading m_searchGeneration needs the sheet to exist.
        // An outdated failure is dropped as well, so it can't cover the newer search's state.
        if (!self || superseded(generation, m_searchGeneration))
            co_return;
        m_searchError = failure;
        refresh();
        co_return;
    }
    if (!self || superseded(generation, m_searchGeneration))
        co_return;
    // Keeps rows where one of five columns contains the filter, with both sides in lower case:
    // "hall" finds a location "Town Hall". The break after a match stops a row that matches in two
    // columns from being added twice.
    if (!needle.isEmpty()) {
        QList<Row> kept;
        for (const Row &row : std::as_const(rows)) {
            for (const char *name : {"custom_label", "title", "customer_name", "location", "description"}) {
                if (column(row, name).toLower().contains(needle)) {
                    kept << row;
                    break;
                }
            }
        }
        rows = kept;
    }
    setEntries(rows);
    m_step = 1;
    refresh();
    // With no rows the preview shows its empty notice, and there is nothing to write a caption
    // about.
    if (!m_entries.isEmpty())
        fireAndForget(generateCaption());
}

// Generated content is dropped already on the way back, so replies still under way are ignored
// while the user chooses again. The entries themselves stay until the next choice.
void ScheduleShareSheet::changeSelection()
{
    m_step = 0;
    forgetGenerated();
    m_send->resetOutcome();
    refresh();
}

// Belongs to the notice for an empty result. setEntries has already cleared the generated state in
// that case, so changing the step is enough.
void ScheduleShareSheet::goBack()
{
    m_step = 0;
    refresh();
}

// Serves the first request, the retry and regeneration. Each call outdates the one before, so a
// repeated request replaces a running one, whereas generateImage refuses a second.
QCoro::Task<> ScheduleShareSheet::generateCaption()
{
    QPointer self = this;
    const int generation = ++m_captionGeneration;
    m_generatingCaption = true;
    m_captionError.reset();
    // Just the caption's blocks change at this point, so the rest isn't redrawn.
    refreshCaption();
    const QString business = m_container.read(settingsProvider).businessName.trimmed();
    const QString topic = QStringLiteral("Share schedule: ") + shareText();
    const std::shared_ptr<SocialPostsRepository> repository = m_container.read(socialRepoProvider);
    QString caption;
    // The failure is carried out of the catch block so that one check for a closed sheet or an
    // outdated request covers both outcomes.
    std::optional<QString> failure;
    try {
        QCoro::Task<SocialPostsRepository::GeneratedPost> call =
            repository->generatePost(QStringLiteral("professional"), business, QStringLiteral("facebook"), topic,
                                     QStringLiteral("Caption generation failed"));
        const SocialPostsRepository::GeneratedPost post = co_await std::move(call);
        caption = share::captionOf(post.content, post.hashtags);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!self || superseded(generation, m_captionGeneration))
        co_return;
    if (failure) {
        // m_caption is left alone, so after a failed regeneration the earlier caption remains the
        // one m_send holds.
        m_captionError = failure;
    } else {
        m_caption = caption;
        // Fires textChanged, whose handler passes the caption on to m_send; no separate call is
        // needed.
        m_captionEdit->setPlainText(caption);
    }
    // Reached by the current request alone. An outdated one has returned above, leaving the flag
    // to the request that replaced it.
    m_generatingCaption = false;
    refresh();
}

QCoro::Task<> ScheduleShareSheet::generateImage()
{
    // Checked here as well as in the button's state, so a second call during a running request, or
    // one with nothing to describe, does nothing.
    if (!canGenerateImage() || m_generatingImage)
        co_return;
    QPointer self = this;
    const int generation = ++m_imageGeneration;
    m_generatingImage = true;
    m_imageError.reset();
    // The previous image goes before the request starts, from m_send too. If the request fails
    // there is no image, rather than one that no longer fits.
    setImageUrl(std::nullopt);
    refresh();
    // The topic comes from this selection's caption: the editor keeps an
    // earlier selection's text after "Change selection" until a new caption
    // arrives, and that text describes other entries.
    JsonObjectBuilder body{{QStringLiteral("prompt"), share::buildImagePrompt(m_entries, m_imagePrompt->text(), m_caption)}};
    // The style is left out of the request when no key is set, instead of being sent as an empty
    // value.
    if (!m_imageStyle.isEmpty())
        body.set(QStringLiteral("style"), m_imageStyle);
    // The client, the name and the body are locals of the coroutine and so stay alive until the
    // reply is in, even if the sheet is destroyed first.
    const FunctionsClient functions = m_container.read(backendClientProvider)->functions();
    const QString name = QStringLiteral("generate_ai_image");
    QString address;
    std::optional<QString> failure;
    try {
        QCoro::Task<FunctionResponse> call = functions.invoke(name, body);
        const FunctionResponse reply = co_await std::move(call);
        // Read inside the try block, so a reply from which no address can be taken is reported
        // like a failed call.
        address = share::imageAddress(reply);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!self || superseded(generation, m_imageGeneration))
        co_return;
    if (failure)
        m_imageError = failure;
    else
        setImageUrl(address);
    m_generatingImage = false;
    refresh();
}

// Takes effect with the next generated image; one already shown or under way keeps its style.
void ScheduleShareSheet::selectStyle(const QString &key)
{
    m_imageStyle = key;
    refreshImage();
}

// With the address gone, refresh hides the picture and brings the generate button back.
void ScheduleShareSheet::removeImage()
{
    setImageUrl(std::nullopt);
    refresh();
}

void ScheduleShareSheet::showImageFullscreen()
{
    if (m_imageUrl)
        ai_image::showFullscreenImage(this, m_loader, *m_imageUrl);
}

// Keeps the address, the preview picture and m_send in step, so the address should be changed
// through here alone. With no address the picture widget isn't reset; refreshImage hides it. The
// caller does the redrawing.
void ScheduleShareSheet::setImageUrl(std::optional<QString> url)
{
    m_imageUrl = std::move(url);
    if (m_imageUrl)
        m_image->setAddress(m_loader, *m_imageUrl);
    m_send->setImageUrl(m_imageUrl);
}

// True with a caption or with a prompt that isn't blank. A prompt of spaces doesn't count, as it
// describes nothing.
bool ScheduleShareSheet::canGenerateImage() const
{
    return !m_caption.isEmpty() || !m_imagePrompt->text().trimmed().isEmpty();
}

// ---- drawing

void ScheduleShareSheet::rebuildPicker()
{
    // takeAt merely removes the item from the layout; the widget and the item have to be deleted
    // one by one, or old rows would stay visible under the new ones.
    while (QLayoutItem *item = m_pickerRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The error is looked at first, so it is shown even if a value is present as well. Neither an
    // error nor a value means the rows are still loading.
    if (m_upcoming.hasError()) {
        auto *error = sheetNamed(style::plainLabel(QStringLiteral("Error: ") + m_upcoming.errorText(), 13), "pickerError");
        error->setWordWrap(true);
        m_pickerRows->addWidget(error);
        return;
    }
    if (!m_upcoming.hasValue()) {
        m_pickerRows->addWidget(loaderBox("pickerLoader"));
        return;
    }
    // Entries stay on offer for a day after they start: at 10:00 on 5 May, those that began after
    // 10:00 on 4 May are listed. The limit is taken at each rebuild, and rows without a readable
    // start are left out.
    const QDateTime since = m_container.read(clockProvider)->now().addSecs(-24 * 60 * 60);
    QList<Row> offered;
    for (const Row &row : m_upcoming.value()) {
        const std::optional<QDateTime> start = schedule::entryStart(row);
        if (start && *start > since)
            offered << row;
    }
    if (offered.isEmpty()) {
        auto *none = sheetNamed(style::plainLabel(QStringLiteral("No upcoming entries found."), 14), "noUpcoming");
        none->setAlignment(Qt::AlignCenter);
        setTextColor(none, TextColor::Secondary);
        none->setContentsMargins(0, 24, 0, 24);
        m_pickerRows->addWidget(none);
        return;
    }
    auto *prompt = style::plainLabel(QStringLiteral("Select an entry to share:"), 13);
    setTextColor(prompt, TextColor::Secondary);
    m_pickerRows->addWidget(prompt);
    const VormeldAdaptive colours(this);
    for (const Row &row : std::as_const(offered)) {
        QAbstractButton *button = entryRow(row, colours);
        // The row is captured by value because the offered list ends with this function, while the
        // button lives until the next rebuild.
        connect(button, &QAbstractButton::clicked, this, [this, row] { pickEntry(row); });
        m_pickerRows->addWidget(button);
    }
}

// Called when the entries change, not from refresh, so typing a caption or prompt doesn't recreate
// the cards.
void ScheduleShareSheet::rebuildPreviewCards()
{
    while (QLayoutItem *item = m_previewCards->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const VormeldAdaptive colours(this);
    const qsizetype count = m_entries.size();
    auto *title = sheetNamed(style::plainLabel(count == 1 ? QStringLiteral("Sharing 1 entry")
                                                     : QStringLiteral("Sharing %1 entries").arg(count),
                                          15, QFont::Bold),
                        "sharingHeading");
    m_previewCards->addWidget(title);
    // Up to three entries are listed in full; beyond that, two and a count of the rest. Three give
    // three cards, four give two and "+ 2 more entries", so the line never stands for a single
    // entry.
    const qsizetype listed = count <= 3 ? count : 2;
    for (qsizetype i = 0; i < listed; ++i)
        m_previewCards->addWidget(previewBox(m_entries.at(i), colours));
    if (count > 3) {
        auto *more = sheetNamed(style::plainLabel(QStringLiteral("+ %1 more entries").arg(count - 2), 12), "moreEntries");
        more->setStyleSheet(QStringLiteral("color: %1;").arg(style::css(colours.textSecondary())));
        m_previewCards->addWidget(more);
    }
}

// Brings the widgets in line with the state and changes none of it, so it can be called after any
// change and as often as needed. It leaves out the picker rows, the preview cards and what m_send
// holds, which are updated where their data changes.
void ScheduleShareSheet::refresh()
{
    m_choice->setVisible(m_step == 0);
    m_preview->setVisible(m_step == 1);

    m_singleCard->setSelected(!m_fullMonth);
    m_monthCard->setSelected(m_fullMonth);
    m_picker->setVisible(!m_fullMonth);
    m_monthOptions->setVisible(m_fullMonth);
    const QColor kindColour = EntryTypeExt::color(m_type);
    const VormeldAdaptive colours(this);
    for (QPushButton *chip : std::as_const(m_kindChips)) {
        const EntryType type = EntryType(chip->property("kind").toInt());
        const bool on = type == m_type;
        const QColor colour = EntryTypeExt::color(type);
        chip->setIcon(icons::appIcon(EntryTypeExt::icon(type), on ? colour : kGrey));
        chip->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; "
                                           "border-radius: 16px; padding: 6px 12px; }")
                                .arg(style::css(on ? colour : colours.textSecondary()),
                                     style::css(on ? style::withAlpha(colour, 0.15) : colours.cardBg()),
                                     style::css(on ? style::withAlpha(colour, 0.5) : style::withAlpha(colours.textPrimary(), 0.12))));
    }
    m_filter->setPlaceholderText(QString::fromUtf8(filterHint(m_type)));
    m_filter->setStyleSheet(fieldSheet(kindColour, colours.cardBg()));
    // The leading icon is added once and recoloured afterwards. Adding it on each call would put
    // another icon into the field at every keystroke.
    if (!m_filterIcon)
        m_filterIcon = m_filter->addAction(icons::appIcon(AppIcon::Search, kindColour), QLineEdit::LeadingPosition);
    else
        m_filterIcon->setIcon(icons::appIcon(AppIcon::Search, kindColour));
    m_filterNote->setText(QStringLiteral("Leave blank to include all ") + EntryTypeExt::label(m_type).toLower()
                          + QStringLiteral("s for the month"));
    m_monthLabel->setText(formatDateTime(m_month, u"MMMM yyyy"));
    m_find->setText(findLabel());
    m_searchErrorBox->setText(m_searchError.value_or(QString()));

    m_noEntries->setVisible(m_entries.isEmpty());
    m_previewContent->setVisible(!m_entries.isEmpty());
    // Hidden when the sheet was opened for one entry, as there is no choice to go back to.
    m_changeSelection->setVisible(!m_singleEntry);
    refreshCaption();
    refreshImage();
}

// Loading wins over an error, an error over the caption, and with none of these the generate
// button shows. A caption kept from before thus stays hidden behind the spinner or the error.
void ScheduleShareSheet::refreshCaption()
{
    const bool loading = m_generatingCaption;
    const bool failed = !loading && m_captionError.has_value();
    const bool editing = !loading && !failed && !m_caption.isEmpty();
    m_captionLoader->setVisible(loading);
    m_captionErrorRow->setVisible(failed);
    m_captionErrorBox->setText(failed ? *m_captionError : QString());
    m_editorBlock->setVisible(editing);
    m_generateCaption->setVisible(!loading && !failed && !editing);
}

void ScheduleShareSheet::refreshImage()
{
    m_imageSection->setVisible(!m_entries.isEmpty());
    for (QPushButton *chip : std::as_const(m_styleChips)) {
        // A chip without a fade is skipped. The fades restyle the chips themselves, so setting the
        // selection is enough.
        if (auto *fade = dynamic_cast<SelectionFade *>(chip->property("fade").value<QObject *>()))
            fade->setSelected(chip->property("styleKey").toString() == m_imageStyle);
    }
    // Also true after a failure, so the button stands next to the error and serves as the retry.
    const bool idle = !m_generatingImage && !m_imageUrl;
    m_generateImage->setVisible(idle);
    m_generateImage->setEnabled(canGenerateImage());
    m_generateImage->setToolTip(canGenerateImage() ? QString()
                                                   : QStringLiteral("Generate a caption or type an image description first"));
    m_imageLoaderBox->setVisible(m_generatingImage);
    const bool failed = !m_generatingImage && m_imageError.has_value();
    m_imageErrorBox->setText(failed ? *m_imageError : QString());
    m_image->setVisible(!m_generatingImage && !failed && m_imageUrl.has_value());
}

// Opens the sheet over the page and returns it already open. With an entry it starts at that
// entry's preview, without one at the choice step.
BottomSheet *showScheduleShareSheet(QWidget *page, ProviderContainer &container, std::optional<QVariantMap> singleEntry)
{
    auto *sheet = new BottomSheet(page);
    sheet->setObjectName(QStringLiteral("scheduleShareBottomSheet"));
    sheet->setHeightFractions(0.85, 0.5, 0.95);
    auto *content = new ScheduleShareSheet(container, std::move(singleEntry));
    content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    sheet->setContent(content);
    // The content just asks to be closed; the sheet ends itself and reports finished. That signal
    // is also what tells the content it is closed, so closing in some other way that emits it is
    // covered too.
    QObject::connect(content, &ScheduleShareSheet::closeRequested, sheet, [sheet] { sheet->done(BottomSheet::kDismissed); });
    QObject::connect(sheet, &BottomSheet::finished, content, [content] { content->markClosed(); });
    sheet->open();
    return sheet;
}

} // namespace vormeld
