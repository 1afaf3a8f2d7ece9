/*
 * Builds the branding settings card out of three blocks (logo, contact fields, invoice design) and
 * sends what the user changes there to the settings notifier. Data runs one way: a click or a left
 * field calls a setter of the notifier, and the logo and the marked design follow when a record
 * comes in through showRecord() or refresh(). The setters run as coroutines through
 * fireAndForget(), so the user interface does not wait for them. m_settings holds the last record
 * shown, and m_pickingLogo counts running picks; showLogo() combines the two into what the logo
 * block displays. The constructor has to build the blocks before its first showRecord(), which
 * needs the design tiles.
 */
#include "features/settings/branding_card.h"

#include "data/core_providers.h"
#include "features/settings/card_widgets.h"
#include "features/settings/settings_section.h"
#include "platform/async/fire_and_forget.h"
#include "platform/error/error.h"
#include "platform/files/image_picker.h"
#include "services/settings/invoice_designs.h"
#include "services/settings/settings_providers.h"
#include "ui/theme/control_look.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/material_scheme.h"
#include "ui/theme/style_helpers.h"
#include "ui/theme/style_roles.h"
#include "ui/theme/theme.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/selection_fade.h"
#include "ui/widgets/tappable.h"
#include "ui/widgets/vormeld_loader.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace vormeld::settings {

using icons::AppIcon;

namespace {

// What each invoice design looks like on its tile, by design id.
struct DesignLook
{
    // Drawn word-wrapped on the tile; its wrapped height decides how tall the tile is.
    QString description;
    AppIcon icon;
};

// An id without a branch of its own gets the last look, so a newly added design still has a text
// and an icon, though not its own.
DesignLook designLook(const QString &id)
{
    if (id == QLatin1String("modern"))
        return {QStringLiteral("Bold accent band with color header"), AppIcon::Dashboard};
    if (id == QLatin1String("minimal"))
        return {QStringLiteral("Ultra-clean, no decorations"), AppIcon::Minimize};
    if (id == QLatin1String("bold"))
        return {QStringLiteral("Dark header with high contrast"), AppIcon::PaintRoller};
    return {QStringLiteral("Clean blue-grey professional layout"), AppIcon::Document};
}

MaterialScheme scheme()
{
    return style::currentScheme();
}

// The label takes all the spare width (stretch 1), which pushes the trailing widget to the right
// edge. The row is returned without a parent; the layout the caller adds it to takes it over.
QWidget *heading(AppIcon icon, const QString &text, QWidget *trailing = nullptr)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto *iconLabel = new QLabel;
    icons::setLabelIcon(iconLabel, icon, scheme().primary, 18);
    layout->addWidget(iconLabel);
    auto *label = new QLabel(text);
    label->setFont(style::unitFont(14, QFont::DemiBold));
    setTextColor(label, TextColor::Primary);
    layout->addWidget(label, 1);
    if (trailing)
        layout->addWidget(trailing);
    return row;
}

// Plain text is forced so that a "<" or "&" in the text is shown as it stands and not read as
// markup.
QLabel *smallText(const QString &text, TextColor color)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(style::unitFont(12));
    setTextColor(label, color);
    return label;
}

} // namespace

// The 100 × 60 logo box: the loader while a pick runs, else the logo, the
// broken-image icon for a logo that does not decode, or "Add Logo".
class LogoBox : public QAbstractButton
{
public:
    LogoBox() : m_loader(new VormeldLoader(20, this))
    {
        setObjectName(QStringLiteral("logoBox"));
        // The fixed size is what the icon and text positions in paintEvent() are worked out for;
        // change them together.
        setFixedSize(100, 60);
        setCursor(Qt::PointingHandCursor);
        makeKeyboardButton(this, 10);
        setToolTip(QStringLiteral("Upload logo"));
        m_loader->setObjectName(QStringLiteral("logoLoader"));
        m_loader->hide();
    }

    // Chooses one of four states and keeps it in the "logoState" property, which paintEvent()
    // reads. A running pick comes before everything else, then an empty logo; any other text is
    // decoded and ends as "logo" or "broken". While a pick runs nothing is decoded, so a logo
    // stored in that time is decoded at the call that follows the pick.
    void showLogo(const QString &logoBase64, bool picking)
    {
        QString state;
        if (picking) {
            state = QStringLiteral("picking");
        } else if (logoBase64.isEmpty()) {
            state = QStringLiteral("none");
        } else if (logoBase64 != m_decodedFrom) {
            // The source text is remembered even if decoding fails, so repeated refreshes with the
            // same record decode neither a good nor a broken logo again.
            m_decodedFrom = logoBase64;
            m_logo = QImage::fromData(QByteArray::fromBase64(logoBase64.toLatin1()));
        }
        // Still empty here means there is a logo text and no pick is running, so the decoded image
        // decides.
        if (state.isEmpty())
            state = m_logo.isNull() ? QStringLiteral("broken") : QStringLiteral("logo");
        setProperty("logoState", state);
        m_loader->setVisible(picking);
        m_loader->move((width() - m_loader->sizeHint().width()) / 2, (height() - m_loader->sizeHint().height()) / 2);
        // Setting a dynamic property does not repaint a widget, so the repaint is asked for here.
        update();
    }

protected:
    // The "picking" state has no branch below: just the empty box is painted, and the loader, a
    // child widget, appears on top of it.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const MaterialScheme s = scheme();
        // The half pixel inset puts the middle of the 1 px pen on pixel centres, so the frame is
        // sharp and is not cut off at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(style::withAlpha(s.outline, 0.5), 1));
        p.setBrush(s.surfaceContainer);
        p.drawRoundedRect(box, 10, 10);
        const QString state = property("logoState").toString();
        if (state == QLatin1String("logo")) {
            // The clip lies 1 px inside the frame, with a radius smaller by the same 1 px, so a
            // logo that fills the box keeps rounded corners and does not cover the frame.
            QPainterPath clip;
            clip.addRoundedRect(box.adjusted(1, 1, -1, -1), 9, 9);
            p.setClipPath(clip);
            // The logo is fitted into 98 × 58 with its proportions kept, then centred. A 600 × 300
            // image becomes 98 × 49 and is drawn at x = 1, y = 5 (11 / 2 rounded down).
            const QSize fitted = m_logo.size().scaled(size() - QSize(2, 2), Qt::KeepAspectRatio);
            const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
            p.drawImage(target, m_logo);
        } else if (state == QLatin1String("broken")) {
            // Centred by fixed numbers: (100 - 24) / 2 = 38 and (60 - 24) / 2 = 18.
            p.drawPixmap(QRect(38, 18, 24, 24),
                         icons::appIconPixmap(AppIcon::BrokenImage, s.onSurfaceVariant, 24, devicePixelRatioF()));
        } else if (state == QLatin1String("none")) {
            p.drawPixmap(QRect(40, 9, 20, 20),
                         icons::appIconPixmap(AppIcon::AddPhoto, s.primary, 20, devicePixelRatioF()));
            p.setPen(s.onSurfaceVariant);
            p.setFont(style::unitFont(10));
            p.drawText(QRect(0, 32, width(), 20), Qt::AlignCenter, QStringLiteral("Add Logo"));
        }
    }

private:
    VormeldLoader *m_loader;
    // The base64 text m_logo was decoded from. It is kept when the logo is removed, so setting the
    // same logo again needs no new decoding.
    QString m_decodedFrom;
    QImage m_logo;
};

// One invoice design: 140 wide, its icon, label and description; the selected
// one is filled with the primary container colour, framed in the primary colour
// and marked with a check.
class DesignTile : public QAbstractButton
{
public:
    // m_look is filled before the body runs, which heightFor() relies on, as it measures the
    // description.
    DesignTile(const InvoiceDesign &design) : m_id(design.id), m_label(design.label), m_look(designLook(design.id))
    {
        setObjectName(QStringLiteral("invoiceTheme_") + design.id);
        setAccessibleName(design.label);
        setCursor(Qt::PointingHandCursor);
        makeKeyboardButton(this, 12);
        setFixedWidth(140);
        setMinimumHeight(heightFor());
    }

    QString id() const { return m_id; }
    // The property changes at once and is what isSelected() reports; the fade only drives the
    // painting, so the two can differ while a tile is changing its look.
    void setSelected(bool selected)
    {
        setProperty("selected", selected);
        m_fade->setSelected(selected);
    }
    bool isSelected() const { return property("selected").toBool(); }
    QSize sizeHint() const override { return {140, heightFor()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const MaterialScheme s = scheme();
        const SelectionFade &f = *m_fade;
        // An inset of 1 px leaves room for the frame at its widest: a 2 px pen reaches 1 px to
        // either side of the line.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(QPen(f.mix(style::withAlpha(s.outline, 0.4), s.primary), f.mix(1.0, 2.0)));
        p.setBrush(f.mix(s.surfaceContainer, s.primaryContainer));
        p.drawRoundedRect(box, 12, 12);
        const QColor ink = f.mix(s.onSurface, s.onPrimaryContainer);
        const int side = icons::scaledSide(22);
        // The icon colour is mixed towards ink, which is itself a mix, so at full selection the
        // icon and the text share one colour.
        p.drawPixmap(QRect(12, 12, side, side), icons::appIconPixmap(m_look.icon, f.mix(s.onSurfaceVariant, ink), side,
                                                                     devicePixelRatioF()));
        if (f.progress() > 0) {
            // The check fades in by opacity. It has to be set back to 1 afterwards, or the label
            // and description would be drawn just as faint.
            p.setOpacity(f.progress());
            const int check = icons::scaledSide(18);
            p.drawPixmap(QRect(width() - 10 - check, 10, check, check),
                         icons::appIconPixmap(AppIcon::CheckCircle, s.primary, check, devicePixelRatioF()));
            p.setOpacity(1);
        }
        p.setPen(ink);
        p.setFont(style::unitFont(14, QFont::DemiBold));
        p.drawText(QRect(12, 40, width() - 24, 20), Qt::AlignLeft | Qt::AlignVCenter, m_label);
        p.setPen(style::withAlpha(ink, 0.75));
        p.setFont(style::unitFont(11));
        // With the height from heightFor(), this rectangle is 4 px taller than the measured text:
        // (62 + text + 12) - 70 = text + 4.
        p.drawText(QRect(12, 62, width() - 24, height() - 70), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                   m_look.description);
    }

private:
    // The top of the description (62) plus its wrapped height plus 12 below it; a description 30
    // px high gives 62 + 30 + 12 = 104. The font and the width of 140 - 24 = 116 must match those
    // in paintEvent(), or the text could wrap into more lines than there is room for.
    int heightFor() const
    {
        const QFontMetrics small(style::unitFont(11));
        const int text = small.boundingRect(QRect(0, 0, 140 - 24, 1000), Qt::TextWordWrap, m_look.description).height();
        return 62 + text + 12;
    }

    QString m_id;
    QString m_label;
    DesignLook m_look;
    SelectionFade *m_fade = new SelectionFade(this, 180);
};

// The controls are created in the initialiser list without a parent, because the block builders
// only configure and place them; adding them to the layouts gives them to the card.
BrandingCard::BrandingCard(ProviderContainer &container, const AppSettings &settings, QWidget *parent)
    : QFrame(parent),
      m_container(container),
      m_notifier(container.notifier(settingsProvider)),
      m_settings(settings),
      m_logoBox(new LogoBox),
      m_logoStatus(new QLabel),
      m_uploadButton(new QPushButton),
      m_removeButton(new QPushButton(QStringLiteral("Remove"))),
      m_phoneCtrl(new QLineEdit(settings.phoneNumber)),
      m_emailCtrl(new QLineEdit(settings.businessEmail))
{
    setObjectName(QStringLiteral("brandingCard"));
    auto *layout = new QVBoxLayout(this);
    const QMargins shadow = Card::shadowMargins();
    // The shadow margins come on top of the 16 px padding because paintEvent() hands the widget's
    // whole rectangle to the card painter.
    layout->setContentsMargins(16 + shadow.left(), 16 + shadow.top(), 16 + shadow.right(), 16 + shadow.bottom());
    layout->setSpacing(14);
    layout->addWidget(logoBlock());
    layout->addWidget(thinDivider());
    layout->addWidget(contactBlock());
    layout->addWidget(thinDivider());
    layout->addWidget(designBlock());
    // Comes last: it marks a tile in m_designTiles, which designBlock() fills, and sets the button
    // texts that are still empty until now.
    showRecord(settings);
}

// Lays out the logo box beside its texts and buttons. The status text, the upload button's caption
// and whether the remove button is visible are left to showLogo(), as they depend on the record.
QWidget *BrandingCard::logoBlock()
{
    auto *block = new QWidget;
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(heading(AppIcon::Image, QStringLiteral("Business Logo")));

    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    row->addWidget(m_logoBox, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_logoStatus->setObjectName(QStringLiteral("logoStatus"));
    m_logoStatus->setFont(style::unitFont(14, QFont::DemiBold));
    setTextColor(m_logoStatus, TextColor::Primary);
    texts->addWidget(m_logoStatus);
    texts->addWidget(smallText(QStringLiteral("Shown on all exported invoices."), TextColor::Secondary));
    texts->addWidget(smallText(QStringLiteral("Recommended: PNG with transparent background."), TextColor::Secondary));
    auto *warning = new QLabel(QStringLiteral("⚠ Logo can only be changed here in Settings."));
    warning->setTextFormat(Qt::PlainText);
    warning->setWordWrap(true);
    warning->setFont(style::unitFont(12));
    warning->setObjectName(QStringLiteral("logoWarning"));
    style::setTextColour(warning, scheme().primary);
    texts->addWidget(warning);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_uploadButton->setObjectName(QStringLiteral("uploadLogoButton"));
    setButtonStyle(m_uploadButton, ButtonStyle::Outlined);
    m_uploadButton->setIcon(icons::appIcon(AppIcon::Upload, scheme().primary));
    m_removeButton->setObjectName(QStringLiteral("removeLogoButton"));
    setButtonStyle(m_removeButton, ButtonStyle::Outlined);
    // A QColor made from an RGB number ignores the alpha part, so this value without one is still
    // opaque.
    m_removeButton->setIcon(icons::appIcon(AppIcon::Delete, QColor(0xD32F2F)));
    setControlLook(m_uploadButton, ControlLook::SmallButton);
    setControlLook(m_removeButton, ControlLook::SmallDangerButton);
    for (QPushButton *button : {m_uploadButton, m_removeButton}) {
        button->setFont(style::unitFont(13, QFont::Medium));
        icons::setIconSize(button, QSize(16, 16));
    }
    buttons->addWidget(m_uploadButton);
    buttons->addWidget(m_removeButton);
    buttons->addStretch(1);
    texts->addSpacing(6);
    texts->addLayout(buttons);
    row->addLayout(texts, 1);
    layout->addLayout(row);

    // The box and the upload button share one action, so both go through the same counting and
    // error handling in pickLogo().
    const auto pick = [this] { fireAndForget(pickLogo(), QStringLiteral("_BrandingCard._pickLogo")); };
    connect(m_logoBox, &QAbstractButton::clicked, this, pick);
    connect(m_uploadButton, &QPushButton::clicked, this, pick);
    connect(m_removeButton, &QPushButton::clicked, this,
            [this] { fireAndForget(removeLogo(), QStringLiteral("_BrandingCard._removeLogo")); });
    return block;
}

// Both fields are saved on Enter, connected below, and on losing the focus, through the event
// filter installed on them here. Enter followed by leaving the field therefore stores the same
// text twice.
QWidget *BrandingCard::contactBlock()
{
    auto *block = new QWidget;
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto *note = smallText(QStringLiteral("Used in email signatures"), TextColor::Caption);
    // Wrapping is turned off again so that the note stays on one line beside the heading, which
    // takes the spare width.
    note->setWordWrap(false);
    layout->addWidget(heading(AppIcon::ContactCard, QStringLiteral("Contact Info"), note));

    const auto field = [&](QLineEdit *edit, const char *name, const QString &label, AppIcon icon, const QString &hint) {
        auto *caption = smallText(label, TextColor::Secondary);
        layout->addWidget(caption);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setAccessibleName(label);
        edit->setPlaceholderText(hint);
        setControlLook(edit, ControlLook::RoundField);
        edit->addAction(icons::appIcon(icon, VormeldAdaptive(this).textSecondary()), QLineEdit::LeadingPosition);
        edit->installEventFilter(this);
        layout->addWidget(edit);
    };
    field(m_phoneCtrl, "phoneField", QStringLiteral("Phone Number"), AppIcon::Phone,
          QStringLiteral("e.g. (555) 123-4567"));
    // Input hints choose a suitable on-screen keyboard; they do not check or limit what is typed
    // on a physical one.
    m_phoneCtrl->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    field(m_emailCtrl, "contactEmailField", QStringLiteral("Contact Email"), AppIcon::AlternateEmail,
          QStringLiteral("e.g. hello@yourbusiness.com"));
    m_emailCtrl->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    connect(m_phoneCtrl, &QLineEdit::returnPressed, this, &BrandingCard::savePhone);
    connect(m_emailCtrl, &QLineEdit::returnPressed, this, &BrandingCard::saveEmail);
    return block;
}

// Makes one tile per known design, in the order of invoiceDesigns(). A click only stores the id;
// the mark moves when the changed record reaches showRecord().
QWidget *BrandingCard::designBlock()
{
    auto *block = new QWidget;
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(heading(AppIcon::Receipt, QStringLiteral("Invoice Theme")));
    auto *tiles = new QWidget;
    tiles->setObjectName(QStringLiteral("invoiceThemeTiles"));
    auto *flow = new FlowLayout(tiles, 10, 10);
    for (const InvoiceDesign &design : invoiceDesigns()) {
        auto *tile = new DesignTile(design);
        m_designTiles.append(tile);
        flow->addWidget(tile);
        // The id is captured by value, since the design is a reference that belongs to the loop.
        connect(tile, &QAbstractButton::clicked, this, [this, id = design.id] {
            fireAndForget(m_notifier.setInvoiceTheme(id), QStringLiteral("SettingsNotifier.setInvoiceTheme"));
        });
    }
    layout->addWidget(tiles);
    return block;
}

// The record is copied because pickLogo() calls showLogo() later, without a record at hand. The
// contact fields are left alone, so text being typed is not replaced. A stored design id that no
// tile has leaves all tiles unmarked.
void BrandingCard::showRecord(const AppSettings &settings)
{
    m_settings = settings;
    showLogo();
    for (DesignTile *tile : m_designTiles)
        tile->setSelected(tile->id() == settings.invoiceTheme);
}

// Safe to call at any moment, since it derives everything from m_settings and the pick counter.
// The texts and the remove button follow the stored logo even while a pick runs; only the box
// shows the pick.
void BrandingCard::showLogo()
{
    const bool hasLogo = !m_settings.logoBase64.isEmpty();
    m_logoBox->showLogo(m_settings.logoBase64, m_pickingLogo > 0);
    m_logoStatus->setText(hasLogo ? QStringLiteral("Logo uploaded") : QStringLiteral("No logo set"));
    m_uploadButton->setText(hasLogo ? QStringLiteral("Replace") : QStringLiteral("Upload"));
    m_removeButton->setVisible(hasLogo);
}

// A record with neither detail does not use up the one take-over, so the card goes on waiting for
// the first that has one. Filling the fields in the constructor does not count either: the flag is
// set only here.
void BrandingCard::takeLateRecord(const AppSettings &settings)
{
    if (m_contactSynced || (settings.phoneNumber.isEmpty() && settings.businessEmail.isEmpty()))
        return;
    // Set before the focus checks, so a field skipped because of its focus is not filled later. If
    // the phone field has the focus, only the e-mail is taken over, and leaving the phone field
    // then stores what it holds.
    m_contactSynced = true;
    if (!m_phoneCtrl->hasFocus())
        m_phoneCtrl->setText(settings.phoneNumber);
    if (!m_emailCtrl->hasFocus())
        m_emailCtrl->setText(settings.businessEmail);
}

// Receives the events of both line edits before they do. Qt also sends FocusOut when the window
// stops being active, so switching to another window saves the field too.
bool BrandingCard::eventFilter(QObject *watched, QEvent *event)
{
    // Leaving a field saves it, also when it was not changed.
    if (event->type() == QEvent::FocusOut) {
        if (watched == m_phoneCtrl)
            savePhone();
        else if (watched == m_emailCtrl)
            saveEmail();
    }
    // The event is only observed: it has to go on to the line edit, which needs it for its own
    // focus handling.
    return QFrame::eventFilter(watched, event);
}

// Spaces around the number are cut from what is stored, not from the field. An emptied field
// stores an empty text, which clears the number.
void BrandingCard::savePhone()
{
    fireAndForget(m_notifier.setPhoneNumber(m_phoneCtrl->text().trimmed()),
                  QStringLiteral("SettingsNotifier.setPhoneNumber"));
}

void BrandingCard::saveEmail()
{
    fireAndForget(m_notifier.setBusinessEmail(m_emailCtrl->text().trimmed()),
                  QStringLiteral("SettingsNotifier.setBusinessEmail"));
}

// The card can be destroyed while the picker is open, so after the first co_await members may be
// touched only once self has been checked. A failure is kept and thrown again at the end, so that
// the counter and the loader are put right on success, cancel and error alike.
QCoro::Task<> BrandingCard::pickLogo()
{
    QPointer self = this;
    // A count rather than a flag, because a second pick can start during the first: 1, 2, then 1
    // when one ends, and the loader stays until the count is 0.
    ++m_pickingLogo;
    showLogo();
    ImagePicker *picker = m_container.read(imagePickerProvider);
    // A local reference, since the logo is stored after a co_await, when reading m_notifier
    // through a destroyed card would be invalid. A picked logo is thus stored even if the card has
    // gone.
    SettingsNotifier &notifier = m_notifier;
    std::exception_ptr failure;
    try {
        if (!picker)
            throw AppException(QStringLiteral("No image picker is available."));
        ImagePickOptions options;
        options.maxWidth = 600;
        options.maxHeight = 300;
        options.quality = 90;
        // The logo lives in the settings record, written whole at every change.
        options.maxFileBytes = 10LL * 1024 * 1024;
        // 200 × 1024 = 204800 bytes grow to 273068 characters in base64 (4 for each started group
        // of 3 bytes), which is the form that goes into the record.
        options.maxBytes = 200LL * 1024;
        const std::optional<PickedImage> picked = co_await picker->pickImage(this, options);
        // No value means that no image came back; the stored logo then stays as it is and no
        // message appears.
        if (picked) {
            const QString base64 = QString::fromLatin1(picked->bytes.toBase64());
            co_await notifier.setLogoBase64(base64);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Without the card there is no counter to lower and nowhere to show a message, so only the
    // rethrow below remains.
    if (self) {
        --m_pickingLogo;
        // Shows the logo of the last record given to showRecord(), not the image just picked.
        showLogo();
        if (failure) { // a file refused or unreadable: say so, not only in the log
            // Throwing the kept exception again is the way to reach its type and text. One not
            // derived from std::exception has no text to show, so no bar appears for it.
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception &e) {
                settings::showBar(this, m_container, errorText(e), MessageKind::Error, std::chrono::seconds(4));
            } catch (...) {
            }
        }
    }
    // Not caught here: the top-level guard logs it.
    if (failure)
        std::rethrow_exception(failure);
}

// An empty text is how the record says "no logo". Nothing of the card is used after the co_await,
// so it may be destroyed meanwhile; the box changes with the next record.
QCoro::Task<> BrandingCard::removeLogo()
{
    co_await m_notifier.setLogoBase64(QString());
}

// The card look replaces the QFrame drawing, so the base class is not called.
void BrandingCard::paintEvent(QPaintEvent *)
{
    Card::paintCard(this, rect());
}

} // namespace vormeld::settings
