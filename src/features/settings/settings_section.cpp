/*
 * Builds a collapsible settings section and the pieces its page is put together from: card,
 * layout-driven button, scroll area, divider and switch. A click on a section's header flips its
 * expanded flag and starts an animation, whose values pass through one function that sets how much
 * of the body the clip box shows and how far the chevron is turned. The body's children come from
 * a callback that is run at the first opening and then dropped, so opening must build before it
 * animates. A theme change recolours the header and applies the current open fraction again
 * without altering it.
 */
#include "features/settings/settings_section.h"

#include "ui/theme/adaptive.h"
#include "ui/theme/material_scheme.h"
#include "ui/theme/style_helpers.h"
#include "ui/theme/theme.h"
#include "ui/widgets/tappable.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTransform>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <utility>

namespace vormeld::settings {

namespace {

// The header row: one click target holding its labels, lit under the mouse.
class HeaderButton : public LayoutButton
{
public:
    using LayoutButton::LayoutButton;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!underMouse())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(style::withAlpha(VormeldAdaptive(this).textPrimary(), 0.04));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    // The hover look is decided from underMouse() at paint time, so entering and leaving have no
    // state to keep and just ask for a repaint.
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }
};

// Shows the top `openness` part of its one child at the child's full height,
// asking its parent layout for only that much room.
class ClipBox : public QWidget
{
public:
    explicit ClipBox(QWidget *child) : m_child(child)
    {
        child->setParent(this);
        // The child lays itself out without telling this box, so its layout requests are watched
        // from outside.
        child->installEventFilter(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // The child may hold wrapping text, whose height depends on the width. With this flag the
        // parent layout asks heightForWidth(), and the Fixed policy makes it give exactly that
        // height.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void setOpenness(qreal openness)
    {
        m_openness = openness;
        // Nothing of a page still being built is shown or measured: both
        // polish the child and all it holds there, to be polished again when
        // the page is put in its place. A box not hidden shows with its
        // parent, and is measured when it gets its size.
        const bool open = openness > 0.0;
        // The right side is true only for a box hidden by an explicit call, so the two sides being
        // equal means the state has to flip. A new box with openness 1 compares true with false
        // and is left to appear with its parent; with openness 0 it compares false with false and
        // gets hidden.
        if (open == (isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide)))
            setVisible(open);
        // The size hints depend on the fraction, so the parent layout has to ask for them again
        // after each change.
        updateGeometry();
        if (isVisible())
            placeChild();
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Fully open, never less than the child needs at the least.
        const int full = qMax(childHeight(width), m_child->minimumSizeHint().height());
        // Rounded up, so a box that is open at all keeps at least one pixel of a child that has
        // height: 101 at 0.5 gives 51.
        return qCeil(full * m_openness);
    }
    QSize sizeHint() const override
    {
        // The width offered is the child's own wish, but the height is measured at the width the
        // box has now, because text wraps by that one.
        const int width = m_child->sizeHint().width();
        return {width, heightForWidth(this->width() > 0 ? this->width() : width)};
    }
    QSize minimumSizeHint() const override
    {
        const QSize child = m_child->minimumSizeHint();
        // The child's minimum height counts only when fully open; demanded earlier, it would keep
        // the layout from making the box lower than the child.
        return {child.width(), m_openness >= 1.0 ? child.height() : 0};
    }

protected:
    void resizeEvent(QResizeEvent *) override { placeChild(); }
    void showEvent(QShowEvent *) override { placeChild(); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_child && event->type() == QEvent::LayoutRequest) {
            // The child's layout settles its new size while handling this event:
            // measure it once that is done.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Both calls are needed: the first asks the parent for a new height, the
                    // second resizes the child even when the box keeps its size and gets no resize
                    // event. With the box as context, the queued call is dropped if the box is
                    // destroyed first.
                    updateGeometry();
                    placeChild();
                },
                Qt::QueuedConnection);
        }
        // The event is only observed; returning false lets the child handle it as usual.
        return false;
    }

private:
    int childHeight(int width) const
    {
        return m_child->hasHeightForWidth() ? m_child->heightForWidth(width) : m_child->sizeHint().height();
    }
    void placeChild()
    {
        const int w = width();
        // The child gets its full height whatever the openness, and Qt cuts off what reaches below
        // the box. The body is therefore not squeezed or laid out anew at each animation step.
        m_child->setGeometry(0, 0, w, qMax(childHeight(w), m_child->minimumSizeHint().height()));
    }

    QWidget *m_child;
    qreal m_openness = 1.0;
};

} // namespace

SettingsSection::SettingsSection(const QString &title, icons::AppIcon icon, Content content, bool initiallyExpanded,
                                 QWidget *parent)
    : QWidget(parent),
      m_title(title),
      m_content(std::move(content)),
      m_icon(icon),
      m_expanded(initiallyExpanded),
      m_openness(initiallyExpanded ? 1.0 : 0.0),
      m_header(new HeaderButton),
      m_iconLabel(new QLabel),
      m_titleLabel(new QLabel(title.toUpper())),
      m_chevron(new QLabel),
      m_body(new QWidget),
      m_ctrl(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("settingsSection"));
    m_header->setObjectName(QStringLiteral("sectionHeader"));
    m_header->setCursor(Qt::PointingHandCursor);
    // The button has no text of its own, as its labels are separate widgets, so assistive tools
    // get the name from here.
    m_header->setAccessibleName(title);
    auto *headerLayout = new QHBoxLayout(m_header);
    headerLayout->setContentsMargins(4, 8, 4, 8);
    headerLayout->setSpacing(8);
    headerLayout->addWidget(m_iconLabel);
    m_titleLabel->setObjectName(QStringLiteral("sectionTitle"));
    m_titleLabel->setTextFormat(Qt::PlainText);
    headerLayout->addWidget(m_titleLabel, 1);
    m_chevron->setAlignment(Qt::AlignCenter);
    headerLayout->addWidget(m_chevron);
    connect(m_header, &QAbstractButton::clicked, this, &SettingsSection::toggle);

    m_body->setObjectName(QStringLiteral("sectionBody"));
    auto *bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 8, 0, 20);
    bodyLayout->setSpacing(0);
    auto *clip = new ClipBox(m_body);
    // Kept as a plain QWidget because ClipBox is known only in this source file; applyOpenness()
    // casts it back, so nothing but a ClipBox may be stored here.
    m_clip = clip;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(m_clip);
    if (m_expanded)
        buildContent();

    m_ctrl->setDuration(kAnimationMs);
    m_ctrl->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_ctrl, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { applyOpenness(v.toReal()); });

    applyTheme();
    applyOpenness(m_openness);
    connect(ThemeController::instance(), &ThemeController::themeChanged, this, &SettingsSection::applyTheme);
}

void SettingsSection::buildContent()
{
    if (!m_content)
        return;
    // The callback is taken out before it runs, so a nested call finds it empty and cannot build
    // twice. What it captured is released when this function returns.
    const Content content = std::exchange(m_content, nullptr);
    for (QWidget *child : content())
        m_body->layout()->addWidget(child);
    // Widgets put into a window that is already built join the end of its Tab
    // chain: the body's controls go back to just after the header.
    QList<QWidget *> chain;
    QWidget *w = m_body;
    // The focus chain is a ring, so the walk from the body ends when it is back at the body. The
    // Tab stops are collected first and linked afterwards, since setTabOrder() changes the very
    // chain being followed.
    do {
        if ((w->focusPolicy() & Qt::TabFocus) && m_body->isAncestorOf(w))
            chain << w;
        w = w->nextInFocusChain();
    } while (w && w != m_body);
    QWidget *before = m_header;
    for (QWidget *next : chain) {
        // With controls A and B this links header to A, then A to B.
        QWidget::setTabOrder(before, next);
        before = next;
    }
}

void SettingsSection::toggle()
{
    m_expanded = !m_expanded;
    if (m_expanded)
        buildContent();
    m_ctrl->stop();
    // Starting from the fraction shown makes a click during the animation turn round without a
    // jump: a section caught at 0.3 while opening closes from 0.3 to 0.
    m_ctrl->setStartValue(m_openness);
    m_ctrl->setEndValue(m_expanded ? 1.0 : 0.0);
    m_ctrl->start();
}

void SettingsSection::applyOpenness(qreal value)
{
    m_openness = value;
    static_cast<ClipBox *>(m_clip)->setOpenness(value);
    // Down when open, a quarter turn back (pointing right) when closed.
    const QColor color = style::withAlpha(VormeldAdaptive(this).textSecondary(), 0.8);
    const int side = icons::scaledSide(20);
    // The turned pixmap needs a larger bounding box, about 1.41 times the side at 45 degrees. The
    // fixed size keeps the header from shifting while it turns.
    m_chevron->setFixedSize(side, side);
    const QPixmap chevron = icons::appIconPixmap(icons::AppIcon::ChevronDown, color, side, devicePixelRatioF());
    // A value of 0 turns by -90 degrees, 0.5 by -45 and 1 not at all.
    m_chevron->setPixmap(chevron.transformed(QTransform().rotate(-90.0 * (1.0 - value)), Qt::SmoothTransformation));
}

void SettingsSection::applyTheme()
{
    const ThemeController *theme = ThemeController::instance();
    const MaterialScheme scheme = themeData(theme->preset(), theme->textScale()).scheme;
    icons::setLabelIcon(m_iconLabel, m_icon, scheme.primary, 18);
    QFont font = style::unitFont(12, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.1);
    m_titleLabel->setFont(font);
    style::setTextColour(m_titleLabel, style::withAlpha(VormeldAdaptive(this).textPrimary(), 0.6));
    // The chevron's colour is set while it is drawn in applyOpenness(), so the unchanged fraction
    // is applied again to recolour it.
    applyOpenness(m_openness);
}

Card::Card(QWidget *child, QWidget *parent) : QFrame(parent), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("settingsCard"));
    const QMargins shadow = shadowMargins();
    // The shadow's room is added to the inner margin, giving 18 left and right, 1 above and 5
    // below. Content that wants space above and below brings its own.
    m_layout->setContentsMargins(16 + shadow.left(), shadow.top(), 16 + shadow.right(), shadow.bottom());
    m_layout->setSpacing(0);
    if (child)
        m_layout->addWidget(child);
}

void Card::paintCard(QWidget *widget, QRect rect, qreal radius)
{
    QPainter p(widget);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect).marginsRemoved(QMarginsF(shadowMargins()));
    // A soft shadow 3 below: rings of falling opacity standing in for the blur.
    p.setPen(Qt::NoPen);
    // The widest ring comes first and the overlaps darken towards the box, with alphas of 1, 2, 4,
    // 5 and 6. Ring 5 reaches 2 past the sides and, moved down by 3, 5 below the box, which is
    // just the room shadowMargins() keeps; a larger one would be cut off at the widget's edge.
    for (int i = 5; i >= 1; --i) {
        p.setBrush(QColor(0, 0, 0, int(255 * 0.08 / 5.0 * (6 - i) / 3.0)));
        p.drawRoundedRect(box.translated(0, 3).adjusted(-i * 0.4, -i * 0.2, i * 0.4, i * 0.4), radius + i * 0.4,
                          radius + i * 0.4);
    }
    p.setBrush(VormeldAdaptive(widget).cardBgStrong());
    p.drawRoundedRect(box, radius, radius);
}

void Card::paintEvent(QPaintEvent *)
{
    paintCard(this, rect());
}

LayoutButton::LayoutButton(QWidget *parent) : QAbstractButton(parent)
{
    makeKeyboardButton(this, 8);
}

QSize LayoutButton::sizeHint() const
{
    // Without a layout the size is invalid, which Qt takes as no preference.
    return layout() ? layout()->sizeHint() : QSize();
}

QSize LayoutButton::minimumSizeHint() const
{
    return layout() ? layout()->minimumSize() : QSize();
}

QScrollArea *transparentScrollArea(QWidget *content)
{
    auto *scroll = new QScrollArea;
    // The content follows the viewport's width, which matters because the horizontal scroll bar is
    // off: anything wider could not be reached by it.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    return scroll;
}

namespace {

class ThinDivider : public QFrame
{
public:
    ThinDivider()
    {
        setObjectName(QStringLiteral("thinDivider"));
        setFixedHeight(1);
    }

protected:
    // The grey is mostly transparent (46 of 255, about 18 %), so it shows on light and dark cards
    // alike without asking the theme.
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(128, 128, 128, 46)); }
};

} // namespace

QFrame *thinDivider()
{
    return new ThinDivider;
}

SettingsSwitch::SettingsSwitch(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void SettingsSwitch::setOnColor(const QColor &color)
{
    m_onColor = color;
    update();
}

void SettingsSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const MaterialScheme scheme = style::currentScheme();
    const QColor on = m_onColor.isValid() ? m_onColor : style::brandPrimary();
    // At 46 by 26 the track is 44 by 22 with end radius 11; the inset leaves room for the outline,
    // which is drawn half outside the track's edge.
    const QRectF track = QRectF(rect()).adjusted(1, 2, -1, -2);
    p.setPen(isChecked() ? Qt::NoPen : QPen(scheme.outline, 1.5));
    p.setBrush(isChecked() ? on : scheme.surfaceContainerHighest);
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // With a track 22 high, the knob's radius is 8 when on and 6 when off. Its centre lies 11 from
    // the track's end, at x = 34 when on and x = 12 when off.
    const qreal r = isChecked() ? track.height() / 2 - 3 : track.height() / 2 - 5;
    const QPointF centre(isChecked() ? track.right() - track.height() / 2 : track.left() + track.height() / 2,
                         track.center().y());
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? QColor(Qt::white) : scheme.outline);
    p.drawEllipse(centre, r, r);
}

} // namespace vormeld::settings
