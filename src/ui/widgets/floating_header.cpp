#include "ui/widgets/floating_header.h"

#include "ui/theme/style_roles.h"

#include <QApplication>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>

namespace vormeld {

FloatingHeader::FloatingHeader(QScrollArea *area, int expandedHeight, int collapsedHeight)
    : QFrame(area), m_viewport(area->viewport()), m_bar(area->verticalScrollBar()), m_content(new QWidget(this)),
      m_snap(new QVariantAnimation(this)),
      m_expanded(std::max(1, expandedHeight)), m_collapsed(std::clamp(collapsedHeight, 1, m_expanded))
{
    setObjectName(QStringLiteral("floatingHeader"));
    setSurfaceRole(this, SurfaceRole::TopBar);
    m_content->setObjectName(QStringLiteral("floatingHeaderContent"));
    m_snap->setDuration(kSnapMs);
    m_snap->setEasingCurve(QEasingCurve::OutCubic);
    // A flag of its own: values arrive before the state is Running.
    connect(m_snap, &QVariantAnimation::finished, this, [this] { m_snapping = false; });
    connect(m_snap, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_hidden = value.toDouble();
        place();
    });
    m_viewport->installEventFilter(this);
    m_lastValue = m_bar->value();
    connect(m_bar, &QScrollBar::valueChanged, this, &FloatingHeader::scrolled);
    // A control of the bar that takes the focus (Tab from the page's end back
    // to its start) brings the bar back whole, at the top.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now && m_content->isAncestorOf(now) && m_bar)
            m_bar->setValue(m_bar->minimum());
    });
    place();
    raise();
}

int FloatingHeader::shownExtent() const
{
    return m_viewport ? std::max(0, geometry().bottom() + 1 - m_viewport->geometry().top()) : 0;
}

bool FloatingHeader::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_viewport.data() && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        place();
    return QFrame::eventFilter(watched, event);
}

void FloatingHeader::scrolled(int value)
{
    const int delta = value - m_lastValue;
    m_lastValue = value;
    if (delta > 0 && m_floating) {
        // Moves away with the content again.
        m_snap->stop();
        m_snapping = false;
        m_hidden = std::min<double>(m_expanded, m_hidden + delta);
    } else if (delta < 0) {
        const int shown = shownExtent();
        if (shown < m_expanded && !m_snapping) {
            // Back whole, from as much as shows now, so nothing jumps.
            // (Setting the start value already reports a value.)
            m_floating = true;
            m_snapping = true;
            m_hidden = m_expanded - shown;
            m_snap->setStartValue(m_hidden);
            m_snap->setEndValue(0.0);
            m_snap->start();
        }
    }
    place();
}

void FloatingHeader::place()
{
    // In its place at the top the bar's bottom edge follows the content, and
    // the bar shrinks down to its collapsed height before it moves away.
    if (!m_viewport || !m_bar)
        return;
    const int value = m_bar->value();
    const int naturalBottom = std::clamp(m_expanded - value, 0, m_expanded);
    int bottom = naturalBottom;
    int height = std::max(m_collapsed, naturalBottom);
    if (m_floating) {
        const int floatingBottom = m_expanded - int(m_hidden + 0.5);
        if (floatingBottom > naturalBottom) {
            bottom = floatingBottom;
            height = m_expanded;
        }
        // Gone again, or back in its place: the next scroll up starts anew.
        if (!m_snapping && (floatingBottom <= 0 || value == 0))
            m_floating = false;
    }
    const QRect viewport = m_viewport->geometry();
    setGeometry(viewport.left(), viewport.top() + bottom - height, viewport.width(), height);
    m_content->setGeometry(0, height - m_expanded, viewport.width(), m_expanded);
    raise();
}

} // namespace vormeld
