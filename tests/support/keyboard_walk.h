#pragma once

// Walking a window from the keyboard as a user does: the Tab chain, the focus
// mark a focused control paints, and Enter or Space on it.

#include "ui/widgets/tappable.h"

#include <QApplication>
#include <QImage>
#include <QList>
#include <QTest>
#include <QWidget>

#include <cstdlib>

namespace vormeld::test {

// The widgets Tab visits from the window's first focus, in order, once each.
inline QList<QWidget *> tabChain(QWidget *window)
{
    QList<QWidget *> chain;
    window->activateWindow();
    QWidget *start = window->focusWidget();
    if (!start) {
        QTest::keyClick(window, Qt::Key_Tab);
        start = QApplication::focusWidget();
    }
    for (QWidget *at = start; at && !chain.contains(at) && chain.size() < 500;) {
        chain << at;
        QTest::keyClick(at, Qt::Key_Tab);
        at = QApplication::focusWidget();
    }
    return chain;
}

inline bool nearColour(QColor a, QColor b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Whether the grab of `widget` shows the focus ring: the theme's primary on
// the middle of all four edges, one pixel in.
inline bool paintsFocusRing(QWidget *widget)
{
    const QImage image = widget->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    const int w = int(image.width() / ratio), h = int(image.height() / ratio);
    const QColor ring = focusRingColour();
    const QList<QPoint> probes{{1, h / 2}, {w - 2, h / 2}, {w / 2, 1}, {w / 2, h - 2}};
    for (const QPoint &p : probes) {
        if (!nearColour(image.pixelColor(int(p.x() * ratio), int(p.y() * ratio)), ring))
            return false;
    }
    return true;
}

} // namespace vormeld::test
