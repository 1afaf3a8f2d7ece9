/*
 * Adds drag scrolling to list views and scroll areas without changing the widgets themselves. A
 * filter on the application watches for Polish events and gives each suitable area a DragScroller
 * on its viewport. That scroller remembers where the left button went down and where both scroll
 * bars stood, then turns mouse moves into scroll bar values until the button is released.
 */
#include "app/app_scroll_behavior.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>

#include <optional>

namespace vormeld {

namespace {

const auto kBehaviorName = QStringLiteral("vormeldAppScrollBehavior");

bool draggable(const QAbstractScrollArea &area)
{
    if (qobject_cast<const QTextEdit *>(&area) || qobject_cast<const QPlainTextEdit *>(&area))
        return false;
    // A combo box's list follows the pressed mouse to choose an item.
    if (area.window()->windowFlags().testFlag(Qt::Popup))
        return false;
    if (const auto *view = qobject_cast<const QAbstractItemView *>(&area))
        return !view->dragEnabled();
    // Other subclasses of QAbstractScrollArea get no drag scrolling.
    return qobject_cast<const QScrollArea *>(&area) != nullptr;
}

// Scrolls one area while the left button drags across its viewport. It sees
// the viewport's own mouse events and those its children leave unhandled.
class DragScroller final : public QObject
{
public:
    explicit DragScroller(QAbstractScrollArea *area) : QObject(area), m_area(area) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            // The press is only recorded and still reaches the view, because it may turn out to be
            // a plain click. Global coordinates stay comparable while the content moves under the
            // mouse.
            if (mouse->button() == Qt::LeftButton)
                m_press = Press{mouse->globalPosition().toPoint(), m_area->horizontalScrollBar()->value(),
                                m_area->verticalScrollBar()->value(), false};
            return false;
        }
        case QEvent::MouseMove: {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (!m_press || !(mouse->buttons() & Qt::LeftButton))
                return false;
            const QPoint moved = mouse->globalPosition().toPoint() - m_press->origin;
            if (!m_press->dragging && moved.manhattanLength() < QApplication::startDragDistance())
                return false;
            m_press->dragging = true;
            // Each value is worked out from the press, not from the previous move, so clamping at
            // the ends adds up no error. With the vertical bar at 50 and the mouse dragged 40
            // pixels up, moved.y() is -40 and the bar goes to 90.
            m_area->horizontalScrollBar()->setValue(m_press->horizontal - moved.x());
            m_area->verticalScrollBar()->setValue(m_press->vertical - moved.y());
            return true; // a drag is no selection gesture
        }
        case QEvent::MouseButtonRelease: {
            // Read before the reset below clears it: the release that ends a drag is swallowed,
            // while that of a click passes on to the view.
            const bool dragged = m_press && m_press->dragging;
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
                m_press.reset();
            return dragged;
        }
        default:
            return false;
        }
    }

private:
    struct Press
    {
        QPoint origin;
        int horizontal;
        int vertical;
        bool dragging;
    };

    QAbstractScrollArea *m_area; // the parent
    std::optional<Press> m_press;
};

class AppScrollBehavior final : public QObject
{
public:
    explicit AppScrollBehavior(QObject *parent) : QObject(parent) { setObjectName(kBehaviorName); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Polish comes once per widget, before it is first shown.
        if (event->type() == QEvent::Polish) {
            // The viewport is filtered because it, not the area, receives the mouse events.
            // Whether the area is draggable is decided here once, so a view must have its item
            // dragging set before it is polished. The scroller is the area's child and goes with
            // it.
            if (auto *area = qobject_cast<QAbstractScrollArea *>(watched); area && draggable(*area))
                area->viewport()->installEventFilter(new DragScroller(area));
        }
        return false;
    }
};

} // namespace

void installAppScrollBehavior(QApplication &app)
{
    // The named child of the application marks the behavior as installed; a second filter would
    // give each area two scrollers.
    if (app.findChild<QObject *>(kBehaviorName, Qt::FindDirectChildrenOnly))
        return;
    app.installEventFilter(new AppScrollBehavior(&app));
}

} // namespace vormeld
