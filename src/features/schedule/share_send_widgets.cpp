/*
 * Draws the toggles, account rows, notes and confirmation dialog of a posting form. The two button
 * classes paint themselves and keep their on or chosen state in a SelectionFade, from which they
 * blend colours and outline width between two looks. Neither changes state on a click by itself:
 * whoever handles the click calls the setter. The builder functions return widgets without a
 * parent, so the caller owns them until a layout or parent takes them. askToPost is a coroutine
 * that waits for its dialog's answer without blocking the event loop.
 */
#include "features/schedule/share_send_widgets.h"

#include "ui/theme/adaptive.h"
#include "ui/theme/material_scheme.h"
#include "ui/theme/style_helpers.h"
#include "ui/theme/style_roles.h"
#include "ui/widgets/await_result.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/selection_fade.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vormeld::schedule::detail {

using icons::AppIcon;

namespace {

// Shared by chips and account rows, so both change at the same pace.
constexpr int kFadeMs = 150;
const QColor kGreenFill{0xE8, 0xF5, 0xE9};   // green 50
const QColor kGreen{0x43, 0xA0, 0x47};       // green 600
const QColor kGreenText{0x2E, 0x7D, 0x32};   // green 800
const QColor kAmber{0xFF, 0xB3, 0x00};       // amber 600
const QColor kDarkOrange{0xE6, 0x51, 0x00};  // orange 900

// Taken from the widget's own text colour at 12 percent opacity, so separators and idle outlines
// follow the colours the widget is shown in.
QColor dividerColour(const QWidget *widget)
{
    return style::withAlpha(VormeldAdaptive(widget).textPrimary(), 0.12);
}

QLabel *clearIconLabel(AppIcon icon, const QColor &colour, int side)
{
    QLabel *label = icons::iconLabel(icon, colour, side);
    // Keeps the icon from painting a background or frame of its own over the tinted boxes it is
    // placed in.
    label->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    return label;
}

// Wrapping lets a long text grow downwards; the rows below give this label the stretch, so it
// wraps at the width the icon leaves.
QLabel *wrappedText(const QString &text, qreal units, int weight, const QColor &colour)
{
    auto *label = style::plainLabel(text, units, weight);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;").arg(style::css(colour)));
    return label;
}

// A rounded outline `width` wide inside `rect`, filled.
void paintBox(QPainter &p, const QRectF &rect, qreal radius, const QColor &fill, const QColor &line, qreal width)
{
    // A pen is centred on the path, so half the line would fall outside `rect` and be clipped.
    // Insetting by half the width keeps it whole: a 1.5 wide line moves each edge in by 0.75.
    const QRectF box = rect.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    p.setPen(QPen(line, width));
    p.setBrush(fill);
    p.drawRoundedRect(box, radius, radius);
}

} // namespace

// The button is not made checkable: QAbstractButton's own checked state stays unused and m_fade is
// the one source of truth. The fade is given this chip as its owner.
PlatformToggleChip::PlatformToggleChip(AppIcon icon, const QString &label, const QColor &colour, QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_colour(colour), m_fade(new SelectionFade(this, kFadeMs))
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFont(style::unitFont(13));
    // Fixed in both directions, so a layout gives the chip exactly its sizeHint and never
    // stretches the pill.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PlatformToggleChip::setOn(bool on)
{
    m_fade->setSelected(on);
    // Mirrors the state as a dynamic property that can be read without knowing this class.
    // Painting goes by m_fade alone, so setting the property directly does not change the look.
    setProperty("on", on);
}

bool PlatformToggleChip::isOn() const { return m_fade->isSelected(); }

QSize PlatformToggleChip::sizeHint() const
{
    // Room for the bold label and the check mark, so the chip keeps its width.
    const QFontMetrics bold(style::unitFont(13, QFont::Bold));
    // These terms must match the steps paintEvent takes along x: margin, icon, gap, label, gap,
    // check, margin. With unscaled icons the fixed parts come to 12 + 16 + 6 + 4 + 14 + 12 = 64,
    // plus the bold label's width.
    return {12 + icons::scaledSide(16) + 6 + bold.horizontalAdvance(text()) + 4 + icons::scaledSide(14) + 12,
            std::max(34, bold.height() + 16)};
}

// Paints from left to right with a running x. Each mix call takes the off value first and the on
// value second, so colours and outline glide during the fade, while the font weight and check mark
// switch at once when looksSelected changes.
void PlatformToggleChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const SelectionFade &f = *m_fade;
    const VormeldAdaptive adaptive(this);
    const QColor ink = f.mix(adaptive.textSecondary(), m_colour);
    // A radius of half the height rounds the ends into a pill whatever the height comes to.
    paintBox(p, rect(), height() / 2.0, f.mix(adaptive.cardBg(), style::withAlpha(m_colour, 0.12)),
             f.mix(dividerColour(this), m_colour), f.mix(1.0, 1.5));
    const qreal dpr = devicePixelRatioF();
    int x = 12;
    const int iconSide = icons::scaledSide(16);
    p.drawPixmap(x, (height() - iconSide) / 2, icons::appIconPixmap(m_icon, ink, iconSide, dpr));
    x += iconSide + 6;
    const QFont labelFont = style::unitFont(13, f.looksSelected() ? QFont::Bold : QFont::Normal);
    p.setFont(labelFont);
    p.setPen(ink);
    // Measured in the weight being drawn, not the bold width sizeHint reserves, so the check mark
    // sits right behind the label. The extra pixel in the text rectangle leaves room for rounding.
    const int textWidth = QFontMetrics(labelFont).horizontalAdvance(text());
    p.drawText(QRect(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    x += textWidth + 4;
    if (f.looksSelected())
    {
        const int checkSide = icons::scaledSide(14);
        p.drawPixmap(x, (height() - checkSide) / 2, icons::appIconPixmap(AppIcon::Check, m_colour, checkSide, dpr));
    }
}

AccountRow::AccountRow(Kind kind, QWidget *parent)
    : QAbstractButton(parent), m_kind(kind), m_fade(new SelectionFade(this, kFadeMs))
{
    // Only the Facebook kind shows the hand cursor. The cursor is a hint and nothing more: clicks
    // are still emitted for both kinds.
    setCursor(kind == Kind::Facebook ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFont(style::unitFont(14));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void AccountRow::setName(const QString &name)
{
    // The name is stored as the button's text, which name() reads back and paintEvent draws.
    setText(name);
    update();
}

void AccountRow::setChosen(bool chosen)
{
    m_fade->setSelected(chosen);
    setProperty("chosen", chosen);
}

bool AccountRow::isChosen() const { return m_fade->isSelected(); }

// The width is only a preference, because the horizontal policy is Expanding; the height of 54 is
// fixed.
QSize AccountRow::sizeHint() const { return {240, 54}; }

// Draws the tinted box, the badge, the elided name and finally the check circle. The room for the
// check is reserved even when it is absent, so choosing a row never moves or re-cuts the name for
// want of space.
void AccountRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const SelectionFade &f = *m_fade;
    const VormeldAdaptive adaptive(this);
    const QColor colour = m_kind == Kind::Facebook ? kFacebookBlue : kInstagramPink;
    paintBox(p, rect(), 10, f.mix(adaptive.cardBg(), style::withAlpha(colour, 0.08)),
             f.mix(dividerColour(this), colour), f.mix(1.0, 1.5));

    const qreal dpr = devicePixelRatioF();
    // Centred vertically: in a row 54 high the 32 high badge starts at (54 - 32) / 2 = 11.
    const QRectF badge(12, (height() - 32) / 2.0, 32, 32);
    QPainterPath square;
    square.addRoundedRect(badge, 8, 8);
    if (m_kind == Kind::Facebook) {
        p.fillPath(square, kFacebookBlue);
    } else {
        // The gradient runs from corner to corner of the badge, so its line must be built from the
        // badge's own coordinates.
        QLinearGradient gradient(badge.topLeft(), badge.bottomRight());
        gradient.setColorAt(0, QColor(0x83, 0x3A, 0xB4));
        gradient.setColorAt(0.5, QColor(0xE1, 0x30, 0x6C));
        gradient.setColorAt(1, QColor(0xF7, 0x77, 0x37));
        p.fillPath(square, gradient);
    }
    const int glyph = icons::scaledSide(m_kind == Kind::Facebook ? 20 : 18);
    p.drawPixmap(QPointF(badge.center().x() - glyph / 2.0, badge.center().y() - glyph / 2.0),
                 icons::appIconPixmap(m_kind == Kind::Facebook ? AppIcon::Facebook : AppIcon::Camera, Qt::white,
                                      glyph, dpr));

    const int checkSide = icons::scaledSide(22);
    const int textLeft = 12 + 32 + 12;
    // Leaves the right margin, the check and a gap of 8. With a width of 240 and a check of 22 the
    // name spans 56 to 198, which is 142 pixels.
    const int textRight = width() - 12 - checkSide - 8;
    const QFont nameFont = style::unitFont(14, f.looksSelected() ? QFont::Bold : QFont::Normal);
    p.setFont(nameFont);
    p.setPen(adaptive.textPrimary());
    // The clamp to zero covers a row narrower than its fixed parts, where the difference would be
    // negative. Eliding uses the same font as drawing, since bold text needs more room.
    const QString name = QFontMetrics(nameFont).elidedText(text(), Qt::ElideRight, qMax(0, textRight - textLeft));
    p.drawText(QRect(textLeft, 0, qMax(0, textRight - textLeft), height()), Qt::AlignVCenter | Qt::AlignLeft, name);
    if (f.progress() > 0) {
        // Opacity stays set on the painter for whatever follows, so the check must remain the last
        // thing drawn.
        p.setOpacity(f.progress());
        p.drawPixmap(width() - 12 - checkSide, (height() - checkSide) / 2,
                     icons::appIconPixmap(AppIcon::CheckCircle, colour, checkSide, dpr));
    }
}

QFrame *divider()
{
    auto *line = new QFrame;
    line->setObjectName(QStringLiteral("sectionDivider"));
    line->setFixedHeight(1);
    // The leading dot in the selector matches QFrame itself but not its subclasses.
    line->setStyleSheet(QStringLiteral(".QFrame { background: %1; border: none; }")
                            .arg(style::css(dividerColour(line))));
    return line;
}

QFrame *infoNote(const QString &text)
{
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("infoNote"));
    const VormeldAdaptive adaptive(box);
    // QLabel is a subclass of QFrame; with a plain QFrame selector the icon and text inside would
    // each get the border too.
    box->setStyleSheet(QStringLiteral(".QFrame { background: %1; border: 1px solid %2; border-radius: 10px; }")
                           .arg(style::css(adaptive.cardBg()), style::css(dividerColour(box))));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    // Aligned to the top, so the icon stays beside the first line when the text wraps.
    row->addWidget(clearIconLabel(AppIcon::Info, adaptive.textSecondary(), 20), 0, Qt::AlignTop);
    row->addWidget(wrappedText(text, 13, QFont::Normal, adaptive.textSecondary()), 1);
    return box;
}

QWidget *warningLine(const QString &text)
{
    auto *line = new QWidget;
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(2, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(clearIconLabel(AppIcon::Warning, kAmber, 16), 0, Qt::AlignTop);
    row->addWidget(wrappedText(text, 11, QFont::Normal, kDarkOrange), 1);
    return line;
}

// `label` must not be null, as it is written without a test. The label it receives belongs to the
// box and is gone once the box is deleted; it lets the caller change the message later.
QFrame *successBox(const QString &text, QLabel **label)
{
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("successBox"));
    box->setStyleSheet(QStringLiteral(".QFrame { background: %1; border: 1px solid %2; border-radius: 10px; }")
                           .arg(style::css(kGreenFill), style::css(style::withAlpha(kGreen, 0.35))));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    row->addWidget(clearIconLabel(AppIcon::CheckCircle, kGreen, 20));
    QLabel *message = wrappedText(text, 14, QFont::DemiBold, kGreenText);
    row->addWidget(message, 1);
    *label = message;
    return box;
}

// Replaces any style sheet the button already has. askToPost searches this sheet for the exact
// text "min-height: 44px", so changing that wording here means changing it there too; otherwise
// the replacement silently does nothing.
void styleBlueButton(QPushButton *button)
{
    icons::setIconSize(button, QSize(18, 18));
    button->setFont(style::unitFont(14, QFont::DemiBold));
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 10px; "
                       "padding: 0 18px; min-height: 44px; }"
                       "QPushButton:hover { background: %2; }"
                       "QPushButton:disabled { background: rgba(128, 128, 128, 64); color: rgba(110, 110, 110, 255); }")
            .arg(style::css(kFacebookBlue), style::css(kFacebookBlue.darker(112))));
}

// The focused outline takes the scheme's primary colour, read when this runs. A later change of
// scheme needs another call.
void styleRecipientField(QLineEdit *field)
{
    const VormeldAdaptive adaptive(field);
    field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 10px; "
                                        "padding: 0 6px; min-height: 40px; }"
                                        "QLineEdit:focus { border: 1.5px solid %3; }")
                             .arg(style::css(adaptive.cardBg()), style::css(dividerColour(field)),
                                  style::css(style::currentScheme().primary)));
}

// `targets` is taken by value, so the coroutine keeps its own copy. An empty list still shows the
// dialog, just without rows between the two sentences.
QCoro::Task<bool> askToPost(QWidget *parent, QStringList targets)
{
    // The parent owns the dialog and may be destroyed during the wait below; the QPointer then
    // turns null instead of dangling.
    QPointer<QDialog> dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("postConfirmDialog"));
    dialog->setWindowTitle(QStringLiteral("Post now?"));
    dialog->setModal(true);
    dialog->setMinimumWidth(360);

    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(12);
    auto *title = style::plainLabel(QStringLiteral("Post now?"), 14);
    title->setObjectName(QStringLiteral("title"));
    setTextStyle(title, TextStyle::HeadlineSmall);
    layout->addWidget(title);
    layout->addWidget(style::plainLabel(QStringLiteral("This will publish your post to:"), 14));
    for (const QString &target : std::as_const(targets)) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(clearIconLabel(AppIcon::CheckCircle, kFacebookBlue, 18));
        auto *name = style::plainLabel(target, 14, QFont::DemiBold);
        name->setObjectName(QStringLiteral("target"));
        row->addWidget(name, 1);
        layout->addLayout(row);
    }
    layout->addWidget(style::plainLabel(QStringLiteral("Are you sure you want to post now?"), 13));
    layout->addSpacing(8);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    setButtonStyle(cancel, ButtonStyle::Text);
    auto *post = new QPushButton(QStringLiteral("Post Now"));
    post->setObjectName(QStringLiteral("confirmButton"));
    setConfirmingButton(post, cancel);
    post->setFocus();
    styleBlueButton(post);
    // Must follow styleBlueButton, which sets the sheet being edited. It lowers this button from
    // 44 to 36 to fit the dialog.
    post->setStyleSheet(post->styleSheet().replace(QStringLiteral("min-height: 44px"), QStringLiteral("min-height: 36px")));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(post, &QPushButton::clicked, dialog, &QDialog::accept);
    buttons->addWidget(cancel);
    buttons->addWidget(post);
    layout->addLayout(buttons);

    // open() returns at once, unlike exec(), which would run a nested event loop. The coroutine
    // suspends on the next line until the dialog finishes, with Rejected as the fallback result.
    dialog->open();
    const int result = co_await awaitResult(dialog.data(), &QDialog::finished, int(QDialog::Rejected));
    // Null here when the parent took the dialog with it. Deletion is deferred because the
    // coroutine may be resumed from inside the dialog's own finished signal.
    if (dialog)
        dialog->deleteLater();
    co_return result == QDialog::Accepted;
}

} // namespace vormeld::schedule::detail
