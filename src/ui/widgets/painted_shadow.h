#pragma once

#include <QColor>
#include <QPoint>

class QPainter;
class QRect;
class QWidget;

namespace vormeld {

// A soft shadow painted from a blurred nine-patch (made once per look and pixel
// ratio) instead of a QGraphicsDropShadowEffect: an effect renders its widget
// off screen, and every change of what lies under or beside it walks and
// repaints through the effect, which in a window of many widgets costs more
// than the change itself.

// The shadow of a rounded rectangle `shape` (already moved by the offset the
// shadow falls by), fading out over `fade` pixels on each side of its edge.
void paintShadow(QPainter &painter, const QRect &shape, int radius, int fade, const QColor &color);

// How far beyond its shape a shadow of `fade` reaches.
constexpr int shadowReach(int fade)
{
    return 2 * fade;
}

// Casts a shadow of `target`'s rounded shape moved by `offset`: a widget of
// its own stacked just under `target` in the same parent, following its
// geometry, visibility and stacking. It takes no input. Returns the shadow
// widget, owned by `target`'s parent (deleted with `target`).
QWidget *castShadow(QWidget *target, const QColor &color, int radius, int fade, QPoint offset);

} // namespace vormeld
