#include "ui/widgets/first_paint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace vormeld {

namespace {

// Long enough for a window's first frame, short enough not to be noticed when
// no frame comes.
constexpr int kLongestWaitMs = 250;

} // namespace

FirstPaint::FirstPaint(QWidget *widget) : QObject(widget), m_widget(widget)
{
    widget->installEventFilter(this);
}

void FirstPaint::then(std::function<void()> work)
{
    if (m_painted || !m_widget->isVisible()) {
        work();
        return;
    }
    m_held.push_back(std::move(work));
    if (!m_timing) {
        m_timing = true;
        QTimer::singleShot(kLongestWaitMs, this, [this] {
            m_painted = true;
            runHeld();
        });
    }
}

bool FirstPaint::eventFilter(QObject *, QEvent *event)
{
    // The frame is flushed at the end of the pass that paints: work asked for
    // before the next turn (a reply handled first) is held for that turn too.
    if (event->type() == QEvent::Paint) {
        m_widget->removeEventFilter(this);
        QTimer::singleShot(0, this, [this] {
            m_painted = true;
            runHeld();
        });
    }
    return false;
}

void FirstPaint::runHeld()
{
    const std::vector<std::function<void()>> held = std::exchange(m_held, {});
    for (const auto &work : held)
        work();
}

} // namespace vormeld
