/*
 * Draws the invoice designs as tiles and marks the one stored in the settings. Control runs in a
 * loop: a click stores the design's id through the settings notifier, the watched settings report
 * the change, and the card passes the selection on to its tiles. A tile therefore does not change
 * its look on the click itself, but when the stored value changes. Within a tile a flag flips at
 * once while a progress value from 0 to 1 drives the fading colours.
 */
#include "features/invoices/pdf_theme_card.h"

#include "platform/async/fire_and_forget.h"
#include "services/settings/invoice_designs.h"
#include "services/settings/settings_providers.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/material_scheme.h"
#include "ui/theme/style_helpers.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/tappable.h"

#include <QAbstractButton>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>

namespace vormeld {

using icons::AppIcon;

namespace {

constexpr int kTileWidth = 148;
constexpr int kPadX = 10;
constexpr int kPadY = 9;
constexpr int kIconSize = 18;
constexpr int kCheckSize = 14;
constexpr int kGap = 8;

struct TileLook
{
    QString description;
    AppIcon icon;
};

// Picks the text and icon by the design's id. An id that matches none of the three tests gets the
// last look, so a newly added design still shows a tile, with that description, until it has a
// branch here.
TileLook tileLook(const QString &id)
{
    if (id == QLatin1String("modern"))
        return {QStringLiteral("Bold accent header"), AppIcon::Dashboard};
    if (id == QLatin1String("minimal"))
        return {QStringLiteral("Ultra-clean, no frills"), AppIcon::Minimize};
    if (id == QLatin1String("bold"))
        return {QStringLiteral("Dark high-contrast header"), AppIcon::PaintRoller};
    return {QStringLiteral("Clean blue-grey layout"), AppIcon::Document};
}

QColor mix(const QColor &from, const QColor &to, double t)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}

} // namespace

// One design: its icon, name above description and, when selected, a check;
// fill and border follow the selection over 160 ms.
class PdfThemeTile : public QAbstractButton
{
public:
    explicit PdfThemeTile(const InvoiceDesign &design, QWidget *parent = nullptr)
        : QAbstractButton(parent), m_id(design.id), m_name(design.label), m_look(tileLook(design.id))
    {
        setObjectName(QStringLiteral("pdfTheme_") + design.id);
        setAccessibleName(design.label);
        setCursor(Qt::PointingHandCursor);
        makeKeyboardButton(this, 10);
        // Measured once, here; a later change of the fonts does not resize the tile.
        setFixedSize(kTileWidth, heightFor());
        m_animation.setDuration(160);
        connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_progress = value.toDouble();
            update();
        });
    }

    QString id() const { return m_id; }
    // Callers may repeat the current state freely: it returns early, so a settings change that has
    // nothing to do with the design neither repaints nor restarts a fade.
    void setSelected(bool selected, bool animate)
    {
        if (selected == m_selected)
            return;
        m_selected = selected;
        setProperty("selected", selected);
        // Stopped before either branch, or a fade still running would overwrite the progress set
        // below.
        m_animation.stop();
        if (animate && isVisible()) {
            // Starts from where the last fade stood, not from an end: a tile deselected at 0.4
            // goes from 0.4 back to 0 without a jump.
            m_animation.setStartValue(m_progress);
            m_animation.setEndValue(selected ? 1.0 : 0.0);
            m_animation.start();
        } else {
            m_progress = selected ? 1.0 : 0.0;
            update();
        }
    }

protected:
    // Fill and frame follow the progress, while text colours, icon colour and the check follow the
    // flag and switch at once.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const MaterialScheme s = style::currentScheme();
        const VormeldAdaptive adaptive(this);
        const double t = m_progress;
        const double border = 1 + t;
        const QColor fill = mix(s.surfaceContainerHighest, s.primaryContainer, t);
        const QColor frame = mix(s.outlineVariant, s.primary, t);
        p.setPen(QPen(frame, border));
        p.setBrush(fill);
        // The pen is centred on the outline, so the rectangle is inset by half its width. At full
        // selection the border is 2 wide and the inset 1, which keeps the whole line inside the
        // widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2), 10, 10);

        const QColor ink = s.onPrimaryContainer;
        const QColor iconColor = m_selected ? ink : adaptive.textSecondary();
        const int iconTop = (height() - kIconSize) / 2;
        p.drawPixmap(QRect(kPadX, iconTop, kIconSize, kIconSize),
                     icons::appIconPixmap(m_look.icon, iconColor, kIconSize, devicePixelRatioF()));
        const int textLeft = kPadX + kIconSize + kGap;
        // The check's place is kept free even when the tile is not selected, so the description
        // does not wrap anew on selection. With the constants above this is 148 - 36 - 10 - 14 - 4
        // = 84.
        const int textWidth = width() - textLeft - kPadX - kCheckSize - 4;
        const QFont nameFont = style::unitFont(12, QFont::DemiBold);
        const QFont descFont = style::unitFont(10);
        const int nameHeight = QFontMetrics(nameFont).height();
        p.setFont(nameFont);
        p.setPen(m_selected ? ink : adaptive.textPrimary());
        p.drawText(QRect(textLeft, kPadY, textWidth, nameHeight), Qt::AlignLeft | Qt::AlignVCenter, m_name);
        p.setFont(descFont);
        p.setPen(m_selected ? style::withAlpha(ink, 0.7) : adaptive.textHint());
        p.drawText(QRect(textLeft, kPadY + nameHeight, textWidth, height() - kPadY * 2 - nameHeight),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_look.description);
        if (m_selected)
            p.drawPixmap(QRect(width() - kPadX - kCheckSize, (height() - kCheckSize) / 2, kCheckSize, kCheckSize),
                         icons::appIconPixmap(AppIcon::CheckCircle, s.primary, kCheckSize, devicePixelRatioF()));
    }

private:
    // The tallest design's height, so that the tiles of a row line up.
    static int heightFor()
    {
        // Must give the same width as the one in paintEvent (148 - 20 - 18 - 8 - 14 - 4 = 84), or
        // the measured line breaks differ from the painted ones and a description may not fit.
        const int textWidth = kTileWidth - kPadX * 2 - kIconSize - kGap - kCheckSize - 4;
        const QFontMetrics name(style::unitFont(12, QFont::DemiBold));
        const QFontMetrics desc(style::unitFont(10));
        int tallest = 0;
        // The 1000 is just room to wrap in; the result is the height the wrapped text really
        // takes.
        for (const InvoiceDesign &design : invoiceDesigns())
            tallest = std::max(tallest, desc.boundingRect(QRect(0, 0, textWidth, 1000), Qt::TextWordWrap,
                                                          tileLook(design.id).description)
                                            .height());
        return kPadY * 2 + name.height() + tallest;
    }

    QString m_id;
    QString m_name;
    TileLook m_look;
    bool m_selected = false;
    double m_progress = 0;
    QVariantAnimation m_animation;
};

// The card's own colours are written into style sheets here, once, whereas the tiles ask for the
// scheme at each paint.
PdfThemeCard::PdfThemeCard(ProviderContainer &container, QWidget *parent) : QFrame(parent), m_container(container)
{
    setObjectName(QStringLiteral("pdfThemeCard"));
    const VormeldAdaptive adaptive(parent ? parent : this);
    const QColor primary = style::brandPrimary();
    // The selector names this frame, so the background and radius do not spread to its child
    // widgets.
    setStyleSheet(QStringLiteral("QFrame#pdfThemeCard { background: %1; border-radius: 14px; }")
                      .arg(style::css(adaptive.cardBgStrong())));
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 28));
    setGraphicsEffect(shadow);

    auto *icon = new QLabel;
    icons::setLabelIcon(icon, AppIcon::Receipt, primary, 18);
    auto *title = style::plainLabel(QStringLiteral("PDF Theme"), 13, QFont::DemiBold);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(style::css(adaptive.textPrimary())));
    auto *hint = style::plainLabel(QStringLiteral("⚠ Change logo in Settings"), 11);
    hint->setObjectName(QStringLiteral("logoHint"));
    hint->setStyleSheet(QStringLiteral("color: %1;").arg(style::css(primary)));
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(icon);
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(hint);

    auto *tiles = new QWidget;
    tiles->setObjectName(QStringLiteral("pdfThemeTiles"));
    auto *flow = new FlowLayout(tiles, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const InvoiceDesign &design : invoiceDesigns()) {
        auto *tile = new PdfThemeTile(design);
        m_tiles.append(tile);
        flow->addWidget(tile);
        // The id is copied into the lambda because `design` ends with the loop pass. The click
        // selects nothing itself; that follows from the settings watched below.
        connect(tile, &QAbstractButton::clicked, this, [this, id = design.id] {
            auto &notifier = m_container.notifier(settingsProvider);
            fireAndForget(notifier.setInvoiceTheme(id), QStringLiteral("SettingsNotifier.setInvoiceTheme"));
        });
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 16);
    layout->setSpacing(12);
    layout->addLayout(header);
    layout->addWidget(tiles);

    // The tiles must exist before this point, since the callback walks through them. The returned
    // value is the present state, and the callback serves later changes.
    const AppSettings settings = container.watch(settingsProvider, this, [this](const AppSettings &s) {
        showSelection(s);
    });
    // The first selection is set without a fade, so the card opens in its final look.
    for (PdfThemeTile *tile : m_tiles)
        tile->setSelected(tile->id() == settings.invoiceTheme, false);
}

// One pass both clears the old tile and marks the new one; tiles whose state stays the same return
// early.
void PdfThemeCard::showSelection(const AppSettings &settings)
{
    for (PdfThemeTile *tile : m_tiles)
        tile->setSelected(tile->id() == settings.invoiceTheme, true);
}

} // namespace vormeld
