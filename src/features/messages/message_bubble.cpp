/*
 * Draws one message as a painted card holding child widgets. The constructor fixes the bubble's
 * kind, runs the matching build method to create the children, then applyColors, which sets
 * colours, corners and margins, and only then setAvailableWidth, which subtracts those margins
 * from the room left for the text. Theme and font changes run applyColors again, and resizes run
 * setAvailableWidth again. Settings, speech and routing are read from the provider container at
 * the moment they are needed.
 */
#include "features/messages/message_bubble.h"

#include "features/messages/bubble_text.h"
#include "features/messages/message_style.h"
#include "router/router_provider.h"
#include "services/settings/settings_providers.h"
#include "services/voice/tts_service.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/style_helpers.h"
#include "ui/theme/theme.h"
#include "ui/widgets/icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vormeld {

using icons::AppIcon;
using style::css;
using style::unitFont;
using style::withAlpha;

namespace {

// Fractions of the window's width, not of the list's: in a 1000 px window a user bubble may reach
// 780 px and an AI bubble 820 px, if the list is that wide.
constexpr qreal kUserShare = 0.78;
constexpr qreal kAiShare = 0.82;
// User and other bubbles get their padding through the frame's contents margins in applyColors; AI
// bubbles get it from the layouts in buildAi, so that their footer can span the whole card.
constexpr int kUserPaddingH = 14;
constexpr int kPaddingV = 10;
constexpr int kAiPaddingH = 14;
constexpr int kOtherPaddingH = 12;
constexpr int kOtherPaddingV = 8;
// Shared by the footer button and the strip painted behind it; with two different values the tint
// would no longer lie under the button.
constexpr int kFooterHeight = 34;

// Fixed rather than taken from the theme, because the AI card's fill is nearly white in both light
// and dark themes.
const QColor kAiText(0x1A, 0x1A, 0x1A);

const QString kReportCategory = QStringLiteral("Inappropriate AI-Generated Content");

// Radii in clockwise order from the top left. The brace lists in applyColors depend on this order:
// {18, 18, 4, 18} makes the bottom right corner the tight one.
struct Corners
{
    qreal topLeft, topRight, bottomRight, bottomLeft;
};

// Walks the outline clockwise, bending each corner as a quadratic curve whose control point is the
// rectangle's own corner, so a radius of 0 gives a square corner. Radii are not clamped: two that
// share a side must not add up to more than its length, or the outline doubles back on itself.
QPainterPath roundedPath(const QRectF &r, const Corners &c)
{
    QPainterPath path;
    path.moveTo(r.left() + c.topLeft, r.top());
    path.lineTo(r.right() - c.topRight, r.top());
    path.quadTo(r.topRight(), QPointF(r.right(), r.top() + c.topRight));
    path.lineTo(r.right(), r.bottom() - c.bottomRight);
    path.quadTo(r.bottomRight(), QPointF(r.right() - c.bottomRight, r.bottom()));
    path.lineTo(r.left() + c.bottomLeft, r.bottom());
    path.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - c.bottomLeft));
    path.lineTo(r.left(), r.top() + c.topLeft);
    path.quadTo(r.topLeft(), QPointF(r.left() + c.topLeft, r.top()));
    path.closeSubpath();
    return path;
}

// The transparent background lets the card painted by Frame show through the label.
QString transparentText(const QColor &color)
{
    return QStringLiteral("color: %1; background: transparent;").arg(css(color));
}

} // namespace

// The bubble's shape: a rounded card with a soft shadow below it, and for AI
// messages a tinted strip along the bottom whose corners follow the card's.
// The shadow is drawn inside the widget, in margins kept free around the card.
class MessageBubble::Frame : public QWidget
{
public:
    // Everything paintEvent needs, as one plain value that applyColors fills afresh and hands over
    // whole, so nothing of an earlier theme lingers.
    struct Look
    {
        QColor fill;
        QColor border; // invalid: none
        QColor shadow;
        qreal shadowOffset = 2;
        qreal shadowBlur = 6;
        Corners corners{18, 18, 18, 18};
        // 0 means no strip; the two footer colours are then not read.
        int footerHeight = 0;
        QColor footerTint;
        QColor footerLine;
    };

    explicit Frame(QWidget *parent) : QWidget(parent) {}

    // Schedules a repaint but leaves the contents margins alone. Since those depend on the shadow,
    // the caller has to set them after this call.
    void setLook(const Look &look)
    {
        m_look = look;
        update();
    }
    // Room for the shadow around the card.
    QMargins shadowMargins() const { return shadowMarginsFor(m_look); }
    // Half the blur, rounded up, is needed on each side, and the downward offset moves room from
    // the top to the bottom. Blur 6 with offset 2 gives 3 left and right, 1 above and 5 below;
    // blur 8 gives 4, 2 and 6. An offset larger than the spread would make the top negative, hence
    // the lower bound of 0.
    static QMargins shadowMarginsFor(const Look &look)
    {
        const int spread = int(std::ceil(look.shadowBlur / 2));
        const int offset = int(std::ceil(look.shadowOffset));
        return QMargins(spread, std::max(0, spread - offset), spread, spread + offset);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Only the shadow's room is taken off here, not the contents margins, so the text's
        // padding lies inside the card.
        const QRectF card = QRectF(rect()).marginsRemoved(QMarginsF(shadowMargins()));
        // A blur approximated by a few growing, fading layers.
        const int layers = std::max(1, int(m_look.shadowBlur / 2));
        p.setPen(Qt::NoPen);
        // Goes from the largest layer to the smallest. Blur 6 gives 3 layers, grown by 3, 2 and 1
        // px; where they overlap, next to the card, the shadow is densest. Blur 0 still gives one
        // layer, which keeps the divisions by `layers` valid.
        for (int i = layers; i >= 1; --i) {
            const qreal grow = m_look.shadowBlur / 2 * i / layers;
            QColor c = m_look.shadow;
            // Each layer carries an equal part of the shadow's opacity: 0.25 over 3 layers is
            // about 0.083 each.
            c.setAlphaF(m_look.shadow.alphaF() / layers);
            p.setBrush(c);
            p.drawPath(roundedPath(card.adjusted(-grow, -grow, grow, grow).translated(0, m_look.shadowOffset),
                                   grown(m_look.corners, grow)));
        }
        const QPainterPath shape = roundedPath(card, m_look.corners);
        p.setBrush(m_look.fill);
        p.drawPath(shape);
        // Painted as plain rectangles clipped to the card's outline, which is how the strip gets
        // the card's bottom corners. The restore drops the clip again before the border is drawn.
        if (m_look.footerHeight > 0) {
            p.save();
            p.setClipPath(shape);
            const QRectF strip(card.left(), card.bottom() - m_look.footerHeight, card.width(), m_look.footerHeight);
            p.fillRect(strip, m_look.footerTint);
            p.fillRect(QRectF(strip.left(), strip.top(), strip.width(), 1), m_look.footerLine);
            p.restore();
        }
        // Drawn last, so it also runs over the footer's tint. The inset of half a pixel keeps a 1
        // px pen inside the card instead of straddling its edge.
        if (m_look.border.isValid()) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(m_look.border, 1));
            p.drawPath(roundedPath(card.adjusted(0.5, 0.5, -0.5, -0.5), m_look.corners));
        }
    }

private:
    // Radii grow by as much as the rectangle does, so the shadow's curves stay parallel to the
    // card's.
    static Corners grown(const Corners &c, qreal by)
    {
        return {c.topLeft + by, c.topRight + by, c.bottomRight + by, c.bottomLeft + by};
    }

    Look m_look;
};

// `fromUser` wins when both flags are set. The kind is const, so the set of child widgets never
// changes afterwards.
MessageBubble::MessageBubble(const QString &text, bool fromUser, bool fromAi, std::function<void()> sendAsEmail,
                             bool speakWhenFirstShown, ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_text(text)
    , m_kind(fromUser ? Kind::User : fromAi ? Kind::Ai : Kind::Other)
    , m_sendAsEmail(std::move(sendAsEmail))
    , m_frame(new Frame(this))
{
    setObjectName(QStringLiteral("messageBubble"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(0);
    // The frame keeps to its size hint and the stretches in the row take the rest, which makes
    // short texts narrow and puts the card right, left or centred.
    m_frame->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    switch (m_kind) {
    case Kind::User:
        buildUser();
        row->addStretch(1);
        row->addWidget(m_frame);
        break;
    case Kind::Ai:
        buildAi();
        row->addWidget(m_frame);
        row->addStretch(1);
        break;
    case Kind::Other:
        buildOther();
        row->addStretch(1);
        row->addWidget(m_frame);
        row->addStretch(1);
        break;
    }
    // Has to follow the build methods, whose widgets it dereferences, and precede
    // setAvailableWidth, which reads the margins it sets.
    applyColors();
    connect(ThemeController::instance(), &ThemeController::themeChanged, this, &MessageBubble::applyColors);
    // A first estimate, as the bubble has not been laid out yet; resizeEvent repeats the
    // calculation with the real width.
    setAvailableWidth(parent ? parent->width() : window()->width());
    if (speakWhenFirstShown)
        readAloudWhenShown();
}

// The layout's own margins stay 0 because applyColors puts the padding on the frame, and Qt lays
// out inside a widget's contents margins.
void MessageBubble::buildUser()
{
    m_frame->setObjectName(QStringLiteral("userBubble"));
    m_body = new BubbleText(m_text, 14, 1.45, m_frame);
    auto *layout = new QVBoxLayout(m_frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_body);
}

void MessageBubble::buildOther()
{
    m_frame->setObjectName(QStringLiteral("otherBubble"));
    m_body = new BubbleText(m_text, 13, 1.4, m_frame);
    auto *layout = new QVBoxLayout(m_frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_body);
}

// Stacks a header, the text and, with a callback, the footer. Side padding belongs to the header
// and body rows, so setAvailableWidth has to subtract it separately.
void MessageBubble::buildAi()
{
    m_frame->setObjectName(QStringLiteral("aiBubble"));
    m_sparkle = new QLabel(m_frame);
    m_label = new QLabel(QStringLiteral("AI Draft"), m_frame);
    m_label->setObjectName(QStringLiteral("aiLabel"));
    m_speakButton = new QToolButton(m_frame);
    m_speakButton->setObjectName(QStringLiteral("speakButton"));
    icons::setIconSize(m_speakButton, QSize(22, 22));
    m_speakButton->setCursor(Qt::PointingHandCursor);
    connect(m_speakButton, &QToolButton::clicked, this, [this] { m_speaking ? _stop() : _speak(); });
    m_reportButton = new QToolButton(m_frame);
    m_reportButton->setObjectName(QStringLiteral("reportButton"));
    icons::setIconSize(m_reportButton, QSize(18, 18));
    m_reportButton->setToolTip(QStringLiteral("Report this response"));
    m_reportButton->setCursor(Qt::PointingHandCursor);
    connect(m_reportButton, &QToolButton::clicked, this, &MessageBubble::report);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(kAiPaddingH, 4, 6, 0);
    header->setSpacing(4);
    header->addWidget(m_sparkle);
    header->addWidget(m_label);
    header->addStretch(1);
    header->addWidget(m_speakButton);
    header->addWidget(m_reportButton);

    m_body = new BubbleText(m_text, 14, 1.5, m_frame);
    auto *body = new QHBoxLayout;
    body->setContentsMargins(kAiPaddingH, 0, kAiPaddingH, kPaddingV);
    body->addWidget(m_body);
    // Takes up the slack when the header is wider than a short text, keeping the text at the left.
    body->addStretch(1);

    auto *layout = new QVBoxLayout(m_frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addLayout(header);
    layout->addLayout(body);

    // An empty std::function tests false. `m_footer` then stays null, and applyColors takes that
    // as the sign to paint no strip. The click handler below can call the function unchecked
    // because it is connected only here.
    if (m_sendAsEmail) {
        auto *footer = new QPushButton(m_frame);
        footer->setObjectName(QStringLiteral("sendAsEmail"));
        footer->setFixedHeight(kFooterHeight);
        footer->setCursor(Qt::PointingHandCursor);
        auto *strip = new QHBoxLayout(footer);
        strip->setContentsMargins(kAiPaddingH, 0, kAiPaddingH, 0);
        strip->setSpacing(6);
        m_footerIcon = new QLabel(footer);
        m_footerText = new QLabel(QStringLiteral("Send as Email"), footer);
        strip->addWidget(m_footerIcon);
        strip->addWidget(m_footerText);
        strip->addStretch(1);
        connect(footer, &QPushButton::clicked, this, [this] { m_sendAsEmail(); });
        layout->addWidget(footer);
        m_footer = footer;
    }
}

// Safe to repeat, as it restyles existing widgets and creates none. Margins depend on the kind
// alone, not on the theme, so later calls need no new setAvailableWidth; a theme-dependent shadow
// size or padding would change that.
void MessageBubble::applyColors()
{
    const QColor primary = style::brandPrimary();
    const bool dark = VormeldAdaptive(this).isDark();
    Frame::Look look;
    QMargins padding;
    switch (m_kind) {
    case Kind::User:
        look.fill = withAlpha(primary, 0.92);
        look.shadow = withAlpha(primary, 0.25);
        look.shadowBlur = 6;
        look.corners = {18, 18, 4, 18};
        padding = QMargins(kUserPaddingH, kPaddingV, kUserPaddingH, kPaddingV);
        m_body->setColor(Qt::white);
        break;
    // `padding` stays at zero for this kind; buildAi's rows supply it.
    case Kind::Ai: {
        look.fill = dark ? withAlpha(QColor(0xF5, 0xF5, 0xF5), 0.94) : withAlpha(Qt::white, 0.96);
        look.border = withAlpha(primary, 0.18);
        look.shadow = withAlpha(Qt::black, 0.10);
        look.shadowBlur = 8;
        look.corners = {18, 18, 18, 4};
        look.footerHeight = m_footer ? kFooterHeight : 0;
        look.footerTint = withAlpha(primary, 0.07);
        look.footerLine = withAlpha(primary, 0.15);
        m_body->setColor(kAiText);
        const QColor accent = withAlpha(primary, 0.80);
        icons::setLabelIcon(m_sparkle, AppIcon::SparklesRound, accent, 12);
        // Derived from the bubble's own font, which is why changeEvent runs this method again when
        // that font changes.
        m_label->setFont(unitFont(font(), 10, QFont::Bold));
        QFont label = m_label->font();
        label.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        m_label->setFont(label);
        m_label->setStyleSheet(transparentText(accent));
        m_reportButton->setIcon(icons::appIcon(AppIcon::Flag, withAlpha(messagestyle::kRedAccent, 0.80)));
        if (m_footer) {
            // The sheet's height rules replace setFixedHeight's, so they state the
            // strip's height themselves (the application's button rule would
            // otherwise let the card squeeze it).
            m_footer->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; "
                                                   "border-radius: 0; padding: 0; min-height: %1px; max-height: %1px; }")
                                        .arg(kFooterHeight));
            icons::setLabelIcon(m_footerIcon, AppIcon::SendFilled, primary, 14);
            m_footerText->setFont(unitFont(font(), 12, QFont::DemiBold));
            m_footerText->setStyleSheet(transparentText(primary));
        }
        // Passes the current flag back in, which leaves the state as it is and redraws the icon in
        // the new theme's colour.
        setSpeaking(m_speaking);
        break;
    }
    case Kind::Other:
        look.fill = dark ? withAlpha(QColor(0x42, 0x42, 0x42), 0.90) : withAlpha(QColor(0xEE, 0xEE, 0xEE), 0.92);
        // With no blur and no offset the shadow margins are all 0, so the grey card fills its
        // frame.
        look.shadow = QColor(Qt::transparent);
        look.shadowOffset = 0;
        look.shadowBlur = 0;
        look.corners = {12, 12, 12, 12};
        padding = QMargins(kOtherPaddingH, kOtherPaddingV, kOtherPaddingH, kOtherPaddingV);
        m_body->setColor(dark ? withAlpha(Qt::white, 0.70) : withAlpha(Qt::black, 0.54));
        break;
    }
    // The look goes first because shadowMargins() reads it. For a user bubble, 3, 1, 3, 5 plus the
    // padding 14, 10, 14, 10 gives 17, 11, 17, 15.
    m_frame->setLook(look);
    m_frame->setContentsMargins(m_frame->shadowMargins() + padding);
}

void MessageBubble::setSpeaking(bool speaking)
{
    m_speaking = speaking;
    if (!m_speakButton)
        return;
    const QColor primary = style::brandPrimary();
    m_speakButton->setIcon(speaking ? icons::appIcon(AppIcon::StopCircle, messagestyle::kRedAccent)
                                    : icons::appIcon(AppIcon::Speaker, withAlpha(primary, 0.85)));
}

void MessageBubble::readAloudWhenShown()
{
    if (m_kind != Kind::Ai)
        return;
    // After the frame that shows the bubble; a bubble gone by then says nothing.
    QTimer::singleShot(0, this, [this] {
        // Read when the timer fires, not when the reading was requested, so a change of the
        // setting in between counts.
        if (m_container.read(settingsProvider).voiceReadbackEnabled)
            _speak();
    });
}

void MessageBubble::_speak()
{
    setSpeaking(true);
    // Returns once the utterance has started; the voice service itself says
    // nothing while read-back is off.
    m_container.read(ttsServiceProvider)->speak(m_text);
    setSpeaking(false);
}

void MessageBubble::_stop()
{
    m_container.read(ttsServiceProvider)->stop();
    setSpeaking(false);
}

// The message goes in unshortened between quotes, below a heading line and a blank line; the
// category is the same for every report.
void MessageBubble::report()
{
    const QString context = QStringLiteral("Flagged AI response:\n\n\"") + m_text + QLatin1Char('"');
    const QVariantMap extra{{QStringLiteral("category"), kReportCategory}, {QStringLiteral("context"), context}};
    m_container.read(routerProvider)->push(QStringLiteral("/support"), extra);
}

void MessageBubble::setAvailableWidth(int available)
{
    // The widest bubble is a share of the window's width, and never wider than
    // the list it stands in.
    const qreal share = m_kind == Kind::User ? kUserShare : m_kind == Kind::Ai ? kAiShare : 1.0;
    // Example for an AI bubble in a 1000 px window with 900 px available: min(820, 900) is 820,
    // less 4 + 4 for the shadow and 2 * 14 for the rows leaves 784 for the text. The lower bound
    // of 1 keeps the result positive in a very narrow window.
    const int widest = std::min(int(window()->width() * share), available);
    const QMargins chrome = m_frame->contentsMargins();
    const int inner = m_kind == Kind::Ai ? 2 * kAiPaddingH : 0;
    m_body->setMaximumTextWidth(std::max(1, widest - chrome.left() - chrome.right() - inner));
}

void MessageBubble::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The bubble's width is that of the whole row, including the empty side, not that of the card.
    setAvailableWidth(width());
}

void MessageBubble::changeEvent(QEvent *event)
{
    // The theme itself arrives through ThemeController.
    if (event->type() == QEvent::FontChange)
        applyColors();
    QWidget::changeEvent(event);
}

} // namespace vormeld
