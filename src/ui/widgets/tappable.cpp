#include "ui/widgets/tappable.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace vormeld {

namespace {

// Watches the widget it belongs to; the widget's own handlers see every event
// it lets pass.
class TapWatcher final : public QObject
{
public:
    TapWatcher(QWidget *widget, std::function<void()> onTap, TapKeys keys)
        : QObject(widget), m_onTap(std::move(onTap)), m_keys(keys)
    {
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = static_cast<QWidget *>(watched);
        if (!widget->isEnabled())
            return false;
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() != Qt::LeftButton || !widget->rect().contains(mouse->position().toPoint()))
                return false;
            return run();
        }
        if (event->type() == QEvent::KeyPress && m_keys == TapKeys::EnterAndSpace) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)
                return run();
        }
        return false;
    }

private:
    bool run()
    {
        // A copy: what the tap opens may delete the widget, and this with it.
        if (const std::function<void()> onTap = m_onTap)
            onTap();
        return true;
    }

    std::function<void()> m_onTap;
    TapKeys m_keys;
};

} // namespace

void makeTappable(QWidget *widget, std::function<void()> onTap, TapKeys keys)
{
    widget->setCursor(Qt::PointingHandCursor);
    if (keys == TapKeys::EnterAndSpace)
        widget->setFocusPolicy(Qt::StrongFocus);
    widget->installEventFilter(new TapWatcher(widget, std::move(onTap), keys));
}

} // namespace vormeld
