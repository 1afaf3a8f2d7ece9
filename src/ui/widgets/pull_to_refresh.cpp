/*
 * Turns extra wheel travel at the top of a scroll area, the Refresh shortcut or a button click
 * into one signal, refreshRequested(), and does no refreshing itself. The constructor hooks the
 * viewport and the scroll bar; the event filter then adds up travel in m_pulled, which a scroll
 * bar movement or a downward turn sets back to zero.
 */
#include "ui/widgets/pull_to_refresh.h"

#include "ui/widgets/icons.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>
#include <QWheelEvent>

namespace vormeld {

PullToRefresh::PullToRefresh(QAbstractScrollArea *area, QWidget *scope)
    : QObject(area), m_area(area), m_viewport(area->viewport())
{
    m_viewport->installEventFilter(this);
    // Scrolling away from the top starts the pull anew.
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { m_pulled = 0; });
    auto *shortcut = new QShortcut(QKeySequence::Refresh, scope);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, &PullToRefresh::refreshRequested);
}

QToolButton *PullToRefresh::makeButton(const QColor &color, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("refreshButton"));
    button->setIcon(icons::appIcon(icons::AppIcon::Refresh, color));
    icons::setIconSize(button, QSize(22, 22));
    button->setAutoRaise(true);
    button->setToolTip(tr("Refresh (F5)"));
    button->setAccessibleName(tr("Refresh"));
    connect(button, &QToolButton::clicked, this, &PullToRefresh::refreshRequested);
    return button;
}

bool PullToRefresh::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel && watched == m_viewport) {
        const int delta = static_cast<QWheelEvent *>(event)->angleDelta().y();
        QScrollBar *bar = m_area->verticalScrollBar();
        // Wheel events reach the filter before the area scrolls, so the notch that brings the list
        // to its top is not counted. Three notches of 120 after it make 360 and emit once.
        if (delta > 0 && bar->value() == bar->minimum()) {
            m_pulled += delta;
            if (m_pulled >= kPullDistance) {
                m_pulled = 0;
                Q_EMIT refreshRequested();
            }
        } else if (delta < 0) {
            m_pulled = 0;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vormeld
