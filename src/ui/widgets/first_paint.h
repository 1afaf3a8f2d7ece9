#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace vormeld {

// Watches a widget for its first paint, from the moment it is made (a child of
// the widget). For what a page builds when its data arrives: a start whose data
// comes before the window's first frame puts the window on the screen first
// and builds the rest right after, instead of holding the window back for it.
class FirstPaint : public QObject
{
public:
    explicit FirstPaint(QWidget *widget);

    // Runs `work` at once when the widget has been painted or is not on the
    // screen (hidden, or in a window not shown yet); otherwise in the turn of
    // the event loop after its first paint, or after a short while if no paint
    // comes (a covered window). Work held before runs first; nothing runs once
    // the widget is gone.
    void then(std::function<void()> work);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void runHeld();

    QWidget *m_widget;
    bool m_painted = false;
    bool m_timing = false;
    std::vector<std::function<void()>> m_held;
};

} // namespace vormeld
