#pragma once

// Walking a window from the keyboard as a user does: the Tab chain, the focus
// mark a focused control paints, and Enter or Space on it.

#include "ui/widgets/tappable.h"

#include <QApplication>
#include <QImage>
#include <QList>
#include <QStringList>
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

// The stops of `view`'s Tab chain that show nothing of having the focus: the
// window grabbed over each while it has the focus is the same as once it has
// lost it. Walked by Tab, as a user does, so that each is scrolled into view;
// a stop outside the window is named too.
inline QStringList unmarkedFocusStops(QWidget *view)
{
    QWidget *window = view->window();
    QStringList unmarked;
    const QList<QWidget *> chain = tabChain(view);
    for (int i = 0; i < chain.size(); ++i) {
        QWidget *widget = QApplication::focusWidget();
        if (!widget)
            return unmarked << QStringLiteral("no focus after %1 stops").arg(i);
        const QString name = QStringLiteral("%1 \"%2\" in %3")
                                 .arg(QLatin1String(widget->metaObject()->className()), widget->objectName(),
                                      widget->parentWidget() ? widget->parentWidget()->objectName() : QString());
        const QRect area(widget->mapTo(window, QPoint(0, 0)), widget->size());
        if (!window->rect().intersects(area)) {
            unmarked << name + QStringLiteral(" (out of view)");
        } else {
            const QImage focused = window->grab(area).toImage();
            widget->clearFocus();
            const QImage plain = window->grab(area).toImage();
            widget->setFocus(Qt::TabFocusReason);
            if (focused == plain)
                unmarked << name;
        }
        QTest::keyClick(widget, Qt::Key_Tab);
    }
    return unmarked;
}

} // namespace vormeld::test
