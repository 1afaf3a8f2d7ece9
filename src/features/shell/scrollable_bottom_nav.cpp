/*
 * Draws a row of equally wide tab cells that scrolls sideways when it does not fit, with fading
 * arrow buttons over its ends. Clicking a cell only emits tapped; the highlight changes when the
 * owner answers with setCurrentIndex, which also scrolls the tab towards the middle. Arrows and
 * centring share one animation on the hidden scroll bar, whose value and range in turn decide
 * which arrows show. applyTheme measures the labels and gives all cells one size, and the
 * scrolling arithmetic depends on that common width.
 */
#include "features/shell/scrollable_bottom_nav.h"

#include "ui/theme/theme.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/painted_shadow.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QTransform>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>

namespace vormeld {

namespace {

constexpr int kIconSide = 24;
// Size of the pill behind the active icon at scale 1; paintEvent and applyTheme both derive the
// cell's height from it.
constexpr QSize kHighlight(56, 30);

// The curve known from CSS as ease-in-out: slow at both ends, with the segment ending at (1, 1) as
// an easing curve requires.
QEasingCurve easeInOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

} // namespace

// ---- TabCell

TabCell::TabCell(const TabInfo &tab, QWidget *parent)
    : QAbstractButton(parent), m_icon(tab.icon), m_activeIcon(tab.activeIcon), m_fade(new QVariantAnimation(this))
{
    setText(tab.label);
    setAccessibleName(tab.label);
    setToolTip(tab.label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(ScrollableBottomNav::kCellWidth, ScrollableBottomNav::kHeight);
    m_fade->setDuration(200);
    // The animation drives only the pill's opacity, from 0 to 1; icon and text colour switch at
    // once with m_active.
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_highlight = value.toReal();
        update();
    });
}

void TabCell::setActive(bool active, bool animate)
{
    // setCurrentIndex calls this on every cell, so those whose state stays the same leave here
    // without restarting a fade.
    if (active == m_active)
        return;
    m_active = active;
    m_fade->stop();
    const qreal target = active ? 1.0 : 0.0;
    if (animate) {
        // Starts from the opacity reached so far: a tab left halfway through its fade-in goes from
        // 0.5 back to 0 without a jump.
        m_fade->setStartValue(m_highlight);
        m_fade->setEndValue(target);
        m_fade->start();
    } else {
        m_highlight = target;
    }
    update();
}

void TabCell::setColors(const QColor &active, const QColor &inactive)
{
    m_activeColor = active;
    m_inactiveColor = inactive;
    update();
}

QSize TabCell::sizeHint() const
{
    // The size is fixed from outside by setScale, so the hint just reports it to the row's layout.
    return size();
}

QFont TabCell::labelFont() const
{
    QFont font = this->font();
    font.setPointSizeF(font.pointSizeF() * 12.0 / 14.0); // a 12-unit label beside 14-unit body text
    // applyTheme measures with this heavier weight, so a label still fits its cell when its tab
    // becomes active.
    font.setWeight(QFont::DemiBold);
    return font;
}

void TabCell::setScale(qreal scale, QSize size)
{
    m_scale = scale;
    setFixedSize(size);
    update();
}

void TabCell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = m_active ? m_activeColor : m_inactiveColor;

    QFont font = labelFont();
    // Inactive labels are drawn lighter than they were measured, which leaves the cell's width
    // unchanged when the tab changes.
    font.setWeight(m_active ? QFont::DemiBold : QFont::Normal);
    const int gap = 4;
    const int labelHeight = QFontMetrics(font).height(); // every cell lays out alike
    const QSize highlightSize = (QSizeF(kHighlight) * m_scale).toSize();
    const int iconSide = qRound(kIconSide * m_scale);
    const int contentHeight = highlightSize.height() + gap + labelHeight;
    // With scale 1 and a label 16 high, the content is 30 + 4 + 16 = 50; in a cell 62 high it
    // starts at 6.
    const int top = (height() - contentHeight) / 2;

    const QRect highlight(QPoint((width() - highlightSize.width()) / 2, top), highlightSize);
    if (m_highlight > 0.0) {
        QColor fill = m_activeColor;
        // The pill is a tint of the active colour: 12 % opaque when fully faded in, 6 % halfway.
        fill.setAlphaF(0.12 * m_highlight);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(highlight, highlight.height() / 2.0, highlight.height() / 2.0);
    }
    if (hasFocus()) {
        QColor ring = m_activeColor;
        ring.setAlphaF(0.6);
        p.setPen(QPen(ring, 1.5));
        p.setBrush(Qt::NoBrush);
        // The ring lies one pixel outside the pill, and its radius grows by the same pixel to keep
        // the two outlines parallel.
        p.drawRoundedRect(QRectF(highlight).adjusted(-1, -1, 1, 1), highlight.height() / 2.0 + 1,
                          highlight.height() / 2.0 + 1);
    }
    const QPixmap icon = icons::appIconPixmap(m_active ? m_activeIcon : m_icon, color, iconSide, devicePixelRatioF());
    // QRect::center() rounds down for even sizes, hence the + 1. In a pill 56 wide starting at 0
    // the centre is 27, so the icon starts at 27 - 12 + 1 = 16 and leaves 16 on both sides.
    p.drawPixmap(highlight.center().x() - iconSide / 2 + 1, highlight.center().y() - iconSide / 2 + 1, icon);

    // The bar made the cell wide enough for the label: it is drawn whole.
    const QFontMetrics metrics(font);
    p.setFont(font);
    p.setPen(color);
    // QRect::bottom() is the last row inside the rectangle, so the + 1 steps past the pill before
    // the gap is added.
    const QRect labelRect(0, highlight.bottom() + 1 + gap, width(), labelHeight);
    p.drawText(labelRect, Qt::AlignHCenter | Qt::AlignTop, text());
}

// ---- ScrollableBottomNav

ScrollableBottomNav::ScrollableBottomNav(QList<TabInfo> tabs, int currentIndex, QWidget *parent)
    : QWidget(parent)
    , m_tabs(std::move(tabs))
    , m_currentIndex(currentIndex)
    , m_scrollCtrl(new QScrollArea(this))
    , m_scroll(new QPropertyAnimation(this))
    , m_back(new QToolButton(this))
    , m_forward(new QToolButton(this))
{
    setObjectName(QStringLiteral("shellTabBar"));
    // Created without a parent; setWidget below hands it to the scroll area. The layout is filled
    // first, as QScrollArea expects.
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("shellTabRow"));
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(kEndMargin, 0, kEndMargin, 0);
    rowLayout->setSpacing(0);
    for (int i = 0; i < m_tabs.size(); ++i) {
        auto *cell = new TabCell(m_tabs[i], row);
        cell->setObjectName(QStringLiteral("shellTab%1").arg(i));
        // Without animation, so the bar appears with its tab already highlighted.
        cell->setActive(i == m_currentIndex, false);
        connect(cell, &TabCell::clicked, this, [this, i] { emit tapped(i); });
        cell->installEventFilter(this);
        rowLayout->addWidget(cell);
        m_cells.append(cell);
    }

    m_scrollCtrl->setObjectName(QStringLiteral("shellTabScroll"));
    m_scrollCtrl->setFrameShape(QFrame::NoFrame);
    m_scrollCtrl->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollCtrl->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Takes effect when the row is narrower than the viewport: the tabs then stand in the middle.
    m_scrollCtrl->setAlignment(Qt::AlignCenter);
    m_scrollCtrl->setWidget(row);
    // Wheel events over the row end up at the viewport, where eventFilter turns them into sideways
    // scrolling.
    m_scrollCtrl->viewport()->installEventFilter(this);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scrollCtrl);

    m_scroll->setTargetObject(m_scrollCtrl->horizontalScrollBar());
    m_scroll->setPropertyName("value");
    m_scroll->setDuration(300);
    m_scroll->setEasingCurve(easeInOut());

    for (QToolButton *button : {m_back, m_forward}) {
        const bool forward = button == m_forward;
        button->setObjectName(forward ? QStringLiteral("shellTabScrollRight") : QStringLiteral("shellTabScrollLeft"));
        button->setToolTip(forward ? QStringLiteral("Scroll tabs right") : QStringLiteral("Scroll tabs left"));
        button->setAccessibleName(button->toolTip());
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::NoFocus); // the keyboard walks the cells themselves
        // A held arrow keeps emitting clicked; scrollBy is written to add up such repeated calls.
        button->setAutoRepeat(true);
        button->hide();
        connect(button, &QToolButton::clicked, this, [this, forward] { scrollBy(forward ? 1 : -1); });
    }
    QScrollBar *bar = m_scrollCtrl->horizontalScrollBar();
    // Both signals matter: the value changes while scrolling, the range when the row or the
    // viewport changes its width.
    connect(bar, &QScrollBar::valueChanged, this, &ScrollableBottomNav::placeScrollButtons);
    connect(bar, &QScrollBar::rangeChanged, this, &ScrollableBottomNav::placeScrollButtons);

    // A soft shadow cast upwards onto the page, painted under the bar: an
    // effect on the bar re-rendered it at every change of the page below.
    castShadow(this, QColor(0, 0, 0, 40), 0, 6, QPoint(0, -2));

    // Has to come after the cells, scroll area and buttons exist, since it sizes and colours all
    // of them.
    applyTheme();
    connect(ThemeController::instance(), &ThemeController::themeChanged, this, &ScrollableBottomNav::applyTheme);
}

void ScrollableBottomNav::setCurrentIndex(int index)
{
    if (index == m_currentIndex)
        return;
    m_currentIndex = index;
    for (int i = 0; i < m_cells.size(); ++i)
        m_cells[i]->setActive(i == index, true);
    // After the next frame, so that a bar being laid out has its width.
    QTimer::singleShot(0, this, &ScrollableBottomNav::centreCurrent);
}

void ScrollableBottomNav::centreCurrent()
{
    QScrollBar *bar = m_scrollCtrl->horizontalScrollBar();
    const int visible = m_scrollCtrl->viewport()->width();
    // Without a visible, laid-out bar there is no useful width to centre in.
    if (!isVisible() || visible <= 0)
        return;
    // Cell 5 of width 90 in a viewport of 400 gives 450 - 200 + 45 = 295. Cell 0 gives -155, which
    // the clamp turns into the scroll bar's minimum, so the first and last tabs stay at their
    // ends.
    const int target = std::clamp(m_currentIndex * cellWidth() - visible / 2 + cellWidth() / 2, bar->minimum(),
                                   bar->maximum());
    m_scroll->stop();
    m_scroll->setStartValue(bar->value());
    m_scroll->setEndValue(target);
    m_scroll->start();
}

void ScrollableBottomNav::scrollBy(int direction)
{
    QScrollBar *bar = m_scrollCtrl->horizontalScrollBar();
    // One cell less than a full view, so a tab from the old view remains as a landmark: 400 - 90 =
    // 310. A very narrow bar still moves by one cell.
    const int step = std::max(cellWidth(), m_scrollCtrl->viewport()->width() - cellWidth());
    // While a scroll is running, the next step counts from its goal. Two quick clicks from 0 aim
    // at 310 and then 620, not at 310 plus wherever the row happened to be.
    const int from = m_scroll->state() == QAbstractAnimation::Running ? m_scroll->endValue().toInt() : bar->value();
    const int target = std::clamp(from + direction * step, bar->minimum(), bar->maximum());
    m_scroll->stop();
    // The movement itself continues from the visible position, so the row does not jump to the old
    // goal.
    m_scroll->setStartValue(bar->value());
    m_scroll->setEndValue(target);
    m_scroll->start();
}

void ScrollableBottomNav::placeScrollButtons()
{
    // The buttons are in no layout and lie over the row, so they are positioned by hand here and
    // raised above the scroll area. An arrow shows only while there is more to see on its side;
    // when the whole row fits, both are hidden.
    const QScrollBar *bar = m_scrollCtrl->horizontalScrollBar();
    const int side = icons::scaledSide(32);
    m_back->setGeometry(0, 0, side, height());
    m_forward->setGeometry(width() - side, 0, side, height());
    m_back->setVisible(bar->value() > bar->minimum());
    m_forward->setVisible(bar->value() < bar->maximum());
    m_back->raise();
    m_forward->raise();
}

void ScrollableBottomNav::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A change of height alone leaves the scroll bar's signals silent, yet the arrows must follow
    // it.
    placeScrollButtons();
}

int ScrollableBottomNav::cellWidth() const
{
    // Any cell would do, as applyTheme gives them the same width.
    return m_cells.isEmpty() ? kCellWidth : m_cells.first()->width();
}

void ScrollableBottomNav::applyTheme()
{
    const ThemeController *theme = ThemeController::instance();
    // The icons grow and shrink with the text; every label fits its cell.
    const qreal scale = theme->iconScale();
    int width = kCellWidth;
    int labelHeight = 0;
    // The widest label sets the width for all cells, with 20 pixels to spare; kCellWidth is the
    // lower limit.
    for (const TabCell *cell : std::as_const(m_cells)) {
        const QFontMetrics metrics(cell->labelFont());
        width = std::max(width, metrics.horizontalAdvance(cell->text()) + 20);
        labelHeight = std::max(labelHeight, metrics.height());
    }
    // Pill, gap and label as in TabCell::paintEvent, plus 12 for the space above and below. Scale
    // 1.5 and a label 24 high need 45 + 4 + 24 + 12 = 85. The 4 must match the gap used there.
    const int height = std::max(kHeight, qRound(kHighlight.height() * scale) + 4 + labelHeight + 12);
    for (TabCell *cell : std::as_const(m_cells))
        cell->setScale(scale, QSize(width, height));
    // The scroll area keeps its widget's size as it is, so the row has to be resized after its
    // cells have changed.
    if (QWidget *row = m_scrollCtrl->widget())
        row->adjustSize();
    setFixedHeight(height);
    const MaterialScheme scheme = themeData(theme->preset(), theme->textScale()).scheme;
    m_background = scheme.surfaceContainer.isValid() ? scheme.surfaceContainer : scheme.surface;
    const QColor inactive = scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant : scheme.onSurface;
    for (TabCell *cell : std::as_const(m_cells))
        cell->setColors(scheme.primary, inactive);
    // The arrows stand on the bar's own colour, fading into the row beside them.
    const auto arrow = [&](bool forward) {
        // One icon serves both arrows: the downward chevron turned by -90 degrees points right,
        // and by 90 degrees left.
        QPixmap pixmap = icons::appIconPixmap(icons::AppIcon::ChevronDown, inactive, icons::scaledSide(24),
                                              devicePixelRatioF());
        return QIcon(pixmap.transformed(QTransform().rotate(forward ? -90 : 90)));
    };
    for (QToolButton *button : {m_back, m_forward}) {
        const bool forward = button == m_forward;
        // The bar's own colour with zero alpha; fading to plain transparent, which is black
        // underneath, could darken the edge.
        QColor clear = m_background;
        clear.setAlpha(0);
        button->setIcon(arrow(forward));
        button->setIconSize(icons::scaledSize(QSize(24, 24)));
        // The gradient runs from the bar's outer edge inwards: opaque for three quarters of the
        // button, then fading out. The x coordinates are swapped for the right arrow, which makes
        // it the mirror image of the left one.
        button->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 0; padding: 0; "
                                             "background: qlineargradient(x1: %1, y1: 0, x2: %2, y2: 0, "
                                             "stop: 0 %3, stop: 0.75 %3, stop: 1 %4); }")
                                  .arg(forward ? 1 : 0)
                                  .arg(forward ? 0 : 1)
                                  .arg(m_background.name(QColor::HexArgb), clear.name(QColor::HexArgb)));
    }
    update();
}

void ScrollableBottomNav::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_background);
}

bool ScrollableBottomNav::eventFilter(QObject *watched, QEvent *event)
{
    // A cell reached with Tab comes into view, clear of the arrows.
    if (auto *cell = qobject_cast<TabCell *>(watched); cell && event->type() == QEvent::FocusIn && m_cells.contains(cell))
    {
        // Clear of the arrows (32 px) with some room to spare.
        constexpr int margin = 40;
        QScrollBar *bar = m_scrollCtrl->horizontalScrollBar();
        const int visible = m_scrollCtrl->viewport()->width();
        const int left = cell->x() - margin;
        const int right = cell->x() + cell->width() + margin;
        // A running animation would overwrite the position set below at its next step.
        m_scroll->stop();
        if (left < bar->value())
            bar->setValue(left);
        else if (right > bar->value() + visible)
            bar->setValue(right - visible);
    }
    // A mouse wheel turns the row sideways: the bar has nothing to scroll up or down.
    if (watched == m_scrollCtrl->viewport() && event->type() == QEvent::Wheel) {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        const QPoint delta = wheel->angleDelta();
        // The stronger axis wins, so sideways wheels and touchpads work as well as an ordinary
        // wheel.
        const int eighths = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
        QScrollBar *bar = m_scrollCtrl->horizontalScrollBar();
        // angleDelta reports 120 per notch. Multiplying before dividing keeps partial notches: 60
        // with cells 90 wide moves 45 pixels. Turning the wheel up moves towards the first tab.
        bar->setValue(bar->value() - eighths * cellWidth() / 120); // one notch: one cell
        // Consumed here, so the scroll area does not handle the same wheel event again.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vormeld
