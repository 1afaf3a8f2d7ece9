/*
 * Implements a sliding page container and the row of dots that goes with it. The container places
 * its pages side by side and shifts them by one pixel offset, which either the slide animation or
 * a mouse drag sets. Both kinds of move end in slideTo, but only a swipe leaves a target to be
 * reported when the slide finishes. The dots blend between the previous and the current index with
 * one progress value that feeds both width and opacity.
 */
#include "features/onboarding/tour_widgets.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace vormeld::tour {

namespace {

// A drag this far (in pixels) is a swipe rather than a click.
constexpr qreal kDragStart = 8;
// A swipe past this share of the width goes on to the neighbouring page.
constexpr qreal kSwipeShare = 0.2;

constexpr qreal kDotSize = 8;
constexpr qreal kCurrentDotWidth = 24;
constexpr qreal kDotGap = 8;

} // namespace

PageView::PageView(QWidget *parent)
    : QWidget(parent), m_slide(new QVariantAnimation(this)), m_opacity(new QGraphicsOpacityEffect(this))
{
    m_slide->setDuration(kSlideMs);
    m_slide->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setOffset(v.toReal()); });
    // Stopping a slide midway does not emit finished, so an interrupted swipe is not reported
    // here. The target is cleared before the callback runs, which leaves the callback free to
    // start another move.
    connect(m_slide, &QVariantAnimation::finished, this, [this] {
        if (const auto swiped = std::exchange(m_swipedTo, std::nullopt); swiped && m_onSwiped)
            m_onSwiped(*swiped);
    });
    m_opacity->setOpacity(1.0);
    setGraphicsEffect(m_opacity);
}

// Takes ownership by reparenting. setParent hides the widget, hence the explicit show.
void PageView::addPage(QWidget *page)
{
    page->setParent(this);
    m_pages.append(page);
    layoutPages();
    page->show();
}

void PageView::animateTo(int index)
{
    // Drops a swipe still waiting to be reported, since this move replaces it.
    m_swipedTo.reset();
    slideTo(index);
}

void PageView::slideTo(int index)
{
    // Clamped to the existing pages, and 0 when there are none.
    m_index = std::clamp(index, 0, std::max(0, count() - 1));
    m_slide->stop();
    // Starts from the present offset, so a move that interrupts another continues without a jump.
    m_slide->setStartValue(m_offset);
    m_slide->setEndValue(qreal(m_index * width()));
    m_slide->start();
}

void PageView::setContentOpacity(qreal opacity) { m_opacity->setOpacity(opacity); }

qreal PageView::contentOpacity() const { return m_opacity->opacity(); }

void PageView::setOffset(qreal offset)
{
    m_offset = offset;
    layoutPages();
}

void PageView::layoutPages()
{
    // Rounded once for all pages so that neighbours stay flush. At width 400 and offset 100, page
    // 0 sits at -100 and page 1 at 300.
    const int x = int(std::lround(m_offset));
    for (int i = 0; i < count(); ++i)
        m_pages[i]->setGeometry(i * width() - x, 0, width(), height());
}

void PageView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Offsets are in pixels of the old width: a running slide gets a new end, a resting view jumps
    // to its page.
    if (m_slide->state() == QAbstractAnimation::Running)
        m_slide->setEndValue(qreal(m_index * width()));
    else
        m_offset = m_index * width();
    layoutPages();
}

void PageView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressX = event->position().x();
    m_dragging = false;
}

void PageView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressX)
        return QWidget::mouseMoveEvent(event);
    const qreal dx = event->position().x() - *m_pressX;
    if (!m_dragging && std::abs(dx) < kDragStart)
        return;
    // A slide is stopped only once the press proves to be a drag, so a plain click leaves it
    // running.
    if (!m_dragging) {
        m_dragging = true;
        m_slide->stop();
    }
    setOffset(std::clamp(m_index * width() - dx, 0.0, qreal(std::max(0, count() - 1) * width())));
}

void PageView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressX || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    const qreal dx = event->position().x() - *m_pressX;
    m_pressX.reset();
    if (!std::exchange(m_dragging, false))
        return;
    const int before = m_index;
    const qreal threshold = width() * kSwipeShare;
    // At width 400 the threshold is 80: dx of -90 goes forward, 90 goes back, and -50 returns to
    // the same page.
    const int target = dx <= -threshold ? before + 1 : dx >= threshold ? before - 1 : before;
    slideTo(target);
    // Set after slideTo, which clamps m_index; a swipe beyond the first or last page therefore
    // reports nothing.
    m_swipedTo = m_index != before ? std::optional<int>(m_index) : std::nullopt;
}

PageDots::PageDots(int count, QWidget *parent) : QWidget(parent), m_count(count), m_change(new QVariantAnimation(this))
{
    m_change->setDuration(kChangeMs);
    m_change->setStartValue(0.0);
    m_change->setEndValue(1.0);
    connect(m_change, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toReal();
        update();
    });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void PageDots::setCurrent(int index)
{
    // Keeps a repeated call with the same index from replaying the animation.
    if (index == m_current)
        return;
    m_previous = m_current;
    m_current = index;
    m_progress = 0;
    m_change->stop();
    m_change->start();
    update();
}

// The weights of the old and new dot add up to 1, so the row keeps its total width while they
// change.
qreal PageDots::weight(int index) const
{
    if (index == m_current)
        return m_progress;
    return index == m_previous ? 1 - m_progress : 0;
}

qreal PageDots::dotWidth(int index) const { return kDotSize + (kCurrentDotWidth - kDotSize) * weight(index); }

QSize PageDots::sizeHint() const
{
    // For nine dots: 24 + 8 * 16 = 152 pixels wide.
    return {int(kCurrentDotWidth + (m_count - 1) * (kDotSize + kDotGap)), int(kDotSize)};
}

void PageDots::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QColor primary = palette().color(QPalette::Highlight);
    qreal x = (width() - sizeHint().width()) / 2.0;
    const qreal y = (height() - kDotSize) / 2.0;
    for (int i = 0; i < m_count; ++i) {
        QColor colour = primary;
        // Opacity runs from 0.25 for the other dots to 1 for the current one.
        colour.setAlphaF(float(0.25 + 0.75 * weight(i)));
        p.setBrush(colour);
        const qreal w = dotWidth(i);
        p.drawRoundedRect(QRectF(x, y, w, kDotSize), kDotSize / 2, kDotSize / 2);
        x += w + kDotGap;
    }
}

} // namespace vormeld::tour
