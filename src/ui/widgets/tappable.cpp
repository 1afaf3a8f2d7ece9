/*
 * Gives plain widgets and buttons tap, key and focus behaviour from outside, through event filters
 * that are children of the widget they watch and so die with it. makeTappable() installs a
 * TapWatcher that turns releases and keys into a callback; makeKeyboardButton() adds Return and
 * Enter to real buttons through EnterClicks. Either may add a FocusRing, an overlay that shows and
 * hides itself with its owner's focus. orderTabsAsRead() stands apart: it relinks a container's
 * tab chain by position.
 */
#include "ui/widgets/tappable.h"

#include "ui/theme/material_scheme.h"
#include "ui/theme/style_helpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <algorithm>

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
            // A press dragged off the widget and released outside is no tap, which leaves a way to
            // back out.
            if (mouse->button() != Qt::LeftButton || !widget->rect().contains(mouse->position().toPoint()))
                return false;
            return run();
        }
        // Only its own keys: a Return a field inside left unhandled comes up
        // here too and is not a tap.
        if (event->type() == QEvent::KeyPress && m_keys == TapKeys::EnterAndSpace && !focusInside(widget)) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->isAutoRepeat())
                return false;
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space)
                return run();
        }
        return false;
    }

private:
    static bool focusInside(const QWidget *widget)
    {
        const QWidget *focus = QApplication::focusWidget();
        return focus && focus != widget && widget->isAncestorOf(focus);
    }

    // Returns true even for an empty callback, so a tap is consumed and does not go on to the
    // widget's own handlers.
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

// Return and Enter click a button; Space already does in QAbstractButton.
class EnterClicks final : public QObject
{
public:
    explicit EnterClicks(QObject *parent) : QObject(parent) { setObjectName(QStringLiteral("enterClicks")); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        // Keypad Enter carries KeypadModifier, so that one is allowed; Ctrl+Return passes on.
        auto *button = qobject_cast<QAbstractButton *>(watched);
        // Only its own key: a Return a child left unhandled is not a press.
        if (!button || !button->isEnabled() || !button->hasFocus() || key->modifiers() & ~Qt::KeypadModifier)
            return false;
        // A held Return clicks once; its repeats are swallowed too, so they cannot reach a
        // dialog's default button.
        if (!key->isAutoRepeat())
            button->click();
        return true;
    }
};

// Draws its owner's focus ring as a child laid over the whole owner, so the owner's own painting
// needs no change. It lets the mouse through and takes no focus.
class FocusRing final : public QWidget
{
public:
    FocusRing(QWidget *owner, double radius) : QWidget(owner), m_radius(radius)
    {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(owner->rect());
        setVisible(owner->hasFocus());
        owner->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *owner = static_cast<QWidget *>(watched);
        switch (event->type()) {
        case QEvent::Resize:
            setGeometry(owner->rect());
            break;
        case QEvent::FocusIn:
            setGeometry(owner->rect());
            raise();
            show();
            break;
        case QEvent::FocusOut:
            hide();
            break;
        // A child added later would be stacked above the ring and cover it.
        case QEvent::ChildAdded:
            if (isVisible())
                raise();
            break;
        default:
            break;
        }
        return false;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A pen is centred on its path, so on the widget's edge half of it would be cut off. For a
        // width of 2 the path moves in by 1 and a radius of 8 becomes 7.
        const double half = kFocusRingWidth / 2.0;
        const QRectF ring = QRectF(rect()).adjusted(half, half, -half, -half);
        // Capped at half the shorter side: an oversized radius gives a pill shape.
        const double radius = std::clamp(m_radius - half, 0.0, std::min(ring.width(), ring.height()) / 2.0);
        painter.setPen(QPen(focusRingColour(), kFocusRingWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(ring, radius, radius);
        // A hairline of the surface colour just inside, so the ring still shows
        // on a control filled with the primary colour itself.
        const QRectF inner = ring.adjusted(half + 0.5, half + 0.5, -half - 0.5, -half - 0.5);
        const double innerRadius = std::max(0.0, radius - half - 0.5);
        painter.setPen(QPen(palette().color(QPalette::Base), 1.0));
        painter.drawRoundedRect(inner, innerRadius, innerRadius);
    }

private:
    double m_radius;
};

} // namespace

QColor focusRingColour()
{
    return style::currentScheme().primary;
}

void showFocusRing(QWidget *widget, double radius)
{
    // Called again for the same widget, this keeps the first ring and its radius.
    if (widget->findChild<QWidget *>(QStringLiteral("focusRing"), Qt::FindDirectChildrenOnly))
        return;
    new FocusRing(widget, radius);
}

void pressOnEnter(QAbstractButton *button)
{
    // EnterClicks has no Q_OBJECT, so a search by type alone would match a plain QObject child;
    // the name tells it apart.
    if (!button->findChild<EnterClicks *>(QStringLiteral("enterClicks"), Qt::FindDirectChildrenOnly))
        button->installEventFilter(new EnterClicks(button));
}

void makeKeyboardButton(QWidget *button, double radius)
{
    button->setFocusPolicy(Qt::StrongFocus);
    // Other widgets get focus and a ring but no key handling here.
    if (auto *abstractButton = qobject_cast<QAbstractButton *>(button))
        pressOnEnter(abstractButton);
    showFocusRing(button, radius);
}

void orderTabsAsRead(QWidget *container)
{
    // Positions are compared below, and before the first show the layout may not have set them
    // yet.
    if (QLayout *layout = container->layout())
        layout->activate();
    QList<QWidget *> stops;
    for (QWidget *widget : container->findChildren<QWidget *>())
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(container))
            stops << widget;
    if (stops.isEmpty())
        return;
    // The stop before the container's first one in the chain stays the anchor.
    QWidget *anchor = nullptr;
    // Stays null when the chain holds no tab stop outside the container; then only the container's
    // stops are linked.
    for (QWidget *at = stops.first()->previousInFocusChain(); at && at != stops.first(); at = at->previousInFocusChain())
        if ((at->focusPolicy() & Qt::TabFocus) && !container->isAncestorOf(at)) {
            anchor = at;
            break;
        }
    const auto place = [container](const QWidget *w) { return w->mapTo(container, QPoint(0, 0)); };
    // Top to bottom, then left to right, by exact pixel: (80, 9) comes before (0, 10), which comes
    // before (80, 10). Stops at one spot keep their order.
    std::stable_sort(stops.begin(), stops.end(), [&](const QWidget *a, const QWidget *b) {
        const QPoint pa = place(a), pb = place(b);
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    QWidget *previous = anchor;
    for (QWidget *stop : std::as_const(stops)) {
        if (previous)
            QWidget::setTabOrder(previous, stop);
        previous = stop;
    }
}

void makeTappable(QWidget *widget, std::function<void()> onTap, TapKeys keys, double radius)
{
    widget->setCursor(Qt::PointingHandCursor);
    // Mouse-only tapping leaves the focus policy alone, so it adds no tab stop.
    if (keys == TapKeys::EnterAndSpace) {
        widget->setFocusPolicy(Qt::StrongFocus);
        showFocusRing(widget, radius);
    }
    widget->installEventFilter(new TapWatcher(widget, std::move(onTap), keys));
}

} // namespace vormeld
