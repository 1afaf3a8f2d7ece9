#include "ui/widgets/page_overlay.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>

namespace vormeld {
namespace {

const char kPageProperty[] = "vormeldPage";
const QString kOverlayWatchName = QStringLiteral("vormeldOverlayWatch");

// Hidden by the application (the window system's hiding of a minimised window
// does not count) or closed.
bool pageGoes(const QEvent *event)
{
    return event->type() == QEvent::Close || (event->type() == QEvent::Hide && !event->spontaneous());
}

// Rejects the visible dialogs that stand in `page`.
void rejectDialogsOf(QWidget *page)
{
    QList<QPointer<QDialog>> dialogs;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible()
                                                           && pageOf(dialog->parentWidget()) == page)
            dialogs.append(dialog);
    for (const QPointer<QDialog> &dialog : dialogs)
        if (dialog)
            dialog->reject();
}

// Sits on a marked page and sends its dialogs away when it goes.
class PageWatch : public QObject
{
public:
    explicit PageWatch(QWidget *page) : QObject(page) { page->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && pageGoes(event))
            rejectDialogsOf(static_cast<QWidget *>(watched));
        return false;
    }
};

// Sits on an overlay and closes it when its page (or window) goes.
class OverlayWatch : public QObject
{
public:
    OverlayWatch(QWidget *overlay, QWidget *target, bool isPage, std::function<void()> close)
        : QObject(overlay), m_target(target), m_isPage(isPage), m_close(std::move(close))
    {
        setObjectName(kOverlayWatchName);
        target->installEventFilter(this);
        connect(target, &QObject::destroyed, this, &OverlayWatch::fire);
    }

    // The page the overlay belongs to; null when it only follows a window.
    QWidget *page() const { return m_isPage ? m_target.data() : nullptr; }

    void stepAside()
    {
        if (m_aside++ == 0)
            m_wentWhileAside = false;
    }
    void comeBack()
    {
        if (m_aside > 0 && --m_aside == 0 && m_wentWhileAside)
            fire();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_target)
            return false;
        if (m_aside > 0) {
            // The page goes under the overlay's own route and, when that route
            // returns, is shown again; anything else leaves it gone.
            if (pageGoes(event))
                m_wentWhileAside = true;
            else if (event->type() == QEvent::Show && !event->spontaneous())
                m_wentWhileAside = false;
        } else if (pageGoes(event)) {
            fire();
        }
        return false;
    }

private:
    void fire()
    {
        if (m_fired)
            return;
        m_fired = true;
        if (m_target)
            m_target->removeEventFilter(this);
        const std::function<void()> close = m_close; // closing may destroy this watch
        close();
    }

    QPointer<QWidget> m_target;
    const bool m_isPage;
    const std::function<void()> m_close;
    bool m_fired = false;
    int m_aside = 0;
    bool m_wentWhileAside = false;
};

} // namespace

void markAsPage(QWidget *page)
{
    if (!page || page->property(kPageProperty).toBool())
        return;
    page->setProperty(kPageProperty, true);
    new PageWatch(page);
}

QWidget *pageOf(QWidget *widget)
{
    for (QWidget *at = widget; at; at = at->parentWidget()) {
        if (at->property(kPageProperty).toBool())
            return at;
        if (const auto *watch = dynamic_cast<const OverlayWatch *>(
                at->findChild<QObject *>(kOverlayWatchName, Qt::FindDirectChildrenOnly)))
            return watch->page();
    }
    return nullptr;
}

void closeWithPage(QWidget *overlay, QWidget *anchor, std::function<void()> close)
{
    if (!overlay || !anchor)
        return;
    QWidget *page = pageOf(anchor);
    new OverlayWatch(overlay, page ? page : anchor->window(), page != nullptr, std::move(close));
}

OverlayStepAside::OverlayStepAside(QWidget *overlay)
{
    if (!overlay)
        return;
    auto *watch = dynamic_cast<OverlayWatch *>(overlay->findChild<QObject *>(kOverlayWatchName, Qt::FindDirectChildrenOnly));
    if (!watch)
        return;
    m_watch = watch;
    watch->stepAside();
}

OverlayStepAside::~OverlayStepAside()
{
    if (auto *watch = static_cast<OverlayWatch *>(m_watch.data()))
        watch->comeBack(); // may close the overlay, and so destroy the watch
}

} // namespace vormeld
