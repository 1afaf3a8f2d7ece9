#pragma once

#include <functional>

class QWidget;

namespace vormeld {

// Runs `work` in the turn of the event loop after `widget` is first painted,
// or at once when the widget is not on the screen (hidden, or in a window not
// shown yet). For what a page builds when its data arrives: a start whose data
// comes before the window's first frame puts the window on the screen first
// and builds the rest right after, instead of holding the window back for it.
// A window that gets no paint (covered, say) runs `work` after a short while
// all the same. Nothing runs once `widget` is gone.
void afterFirstPaint(QWidget *widget, std::function<void()> work);

} // namespace vormeld
