#include "ui/widgets/first_frame.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace vormeld {

namespace {

// Long enough for a window's first frame, short enough not to be noticed when
// no frame comes.
constexpr int kLongestWaitMs = 250;

class FirstPaintWatch : public QObject
{
public:
    FirstPaintWatch(QWidget *widget, std::function<void()> work) : QObject(widget), m_work(std::move(work))
    {
        widget->installEventFilter(this);
        QTimer::singleShot(kLongestWaitMs, this, [this] { finish(); });
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The frame is flushed in the same pass as the paint: the work waits
        // for the next turn.
        if (event->type() == QEvent::Paint)
            QTimer::singleShot(0, this, [this] { finish(); });
        return false;
    }

private:
    void finish()
    {
        if (!m_work)
            return;
        parent()->removeEventFilter(this);
        const std::function<void()> work = std::exchange(m_work, {});
        deleteLater();
        work();
    }

    std::function<void()> m_work;
};

} // namespace

void afterFirstPaint(QWidget *widget, std::function<void()> work)
{
    if (!widget->isVisible()) {
        work();
        return;
    }
    new FirstPaintWatch(widget, std::move(work));
}

} // namespace vormeld
