#include "ui/theme/vormeld_style.h"

#include "ui/widgets/icons.h"
#include "ui/widgets/tappable.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QPainterPath>
#include <QStyleOption>
#include <QTextEdit>
#include <QTimer>

namespace vormeld {

namespace {

// The arrow of a combo box, drawn over the right end of its rounded field in
// the field's text colour: the style sheet gives the platform's square arrow
// button no room there (it was drawn over the field's edge).
class ComboArrow final : public QWidget
{
public:
    explicit ComboArrow(QComboBox *combo) : QWidget(combo), m_combo(combo)
    {
        setObjectName(QStringLiteral("comboArrow"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        combo->installEventFilter(this);
        place();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show || event->type() == QEvent::FontChange)
            place();
        return false;
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QPalette::ColorGroup group = m_combo->isEnabled() ? QPalette::Active : QPalette::Disabled;
        painter.drawPixmap(0, 0, icons::appIconPixmap(icons::AppIcon::ChevronDown,
                                                      m_combo->palette().color(group, QPalette::Text), width(),
                                                      devicePixelRatioF()));
    }

private:
    void place()
    {
        // Centred where the arrow of the medium text size stands, inside the
        // field's right padding, whatever its size.
        const int side = icons::scaledSide(18);
        setGeometry(m_combo->width() - 19 - side / 2, (m_combo->height() - side) / 2, side, side);
        raise();
    }

    QComboBox *m_combo;
};

// Makes a combo box's popup list tall enough for all its items when they are
// no more than it shows at once. Qt sizes the list before the style sheet's
// frames are all counted on some platforms (the offscreen one among them):
// the list came out two pixels short, so its scroll arrows showed and the
// last item was cut in half, at every text size.
class PopupFit final : public QObject
{
public:
    static constexpr char kName[] = "vormeldPopupFit";

    explicit PopupFit(QComboBox *combo) : QObject(combo), m_combo(combo)
    {
        setObjectName(QLatin1String(kName));
        combo->view()->window()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // After the rest of showPopup(), which places the list and its arrows.
        if (event->type() == QEvent::Show)
            QTimer::singleShot(0, this, &PopupFit::fit);
        return false;
    }

private:
    void fit()
    {
        QAbstractItemView *view = m_combo->view();
        QWidget *popup = view->window();
        const int rows = m_combo->model()->rowCount(view->rootIndex());
        if (!popup->isVisible() || rows == 0 || rows > m_combo->maxVisibleItems())
            return;
        int needed = view->height() - view->viewport()->height();
        for (int row = 0; row < rows; ++row)
            needed += view->visualRect(m_combo->model()->index(row, m_combo->modelColumn(), view->rootIndex())).height();
        const int shortBy = needed - view->height();
        if (shortBy <= 0)
            return;
        QRect frame = popup->geometry();
        frame.setHeight(frame.height() + shortBy);
        const QRect screen = popup->screen()->availableGeometry();
        if (frame.bottom() > screen.bottom())
            frame.moveBottom(screen.bottom());
        if (frame.top() < screen.top())
            return; // more than the screen holds: the scroll arrows are right
        // Measured while the arrows show, the list ends up that much taller
        // than its items once they go: a little room below the last item,
        // which is never cut.
        popup->setGeometry(frame);
    }

    QComboBox *m_combo;
};

} // namespace

void VormeldStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                 const QWidget *widget) const
{
    if (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const QPalette &palette = option->palette;
    const bool on = option->state & (State_On | State_NoChange);
    const QColor accent = palette.color(QPalette::Active, QPalette::Highlight);
    const QColor outline = palette.color(QPalette::Active, QPalette::Dark);
    const QRectF box = QRectF(option->rect).adjusted(1, 1, -1, -1);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (!(option->state & State_Enabled))
        painter->setOpacity(0.38);
    if (element == PE_IndicatorRadioButton) {
        const qreal side = std::min(box.width(), box.height());
        const QRectF circle(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
        painter->setPen(QPen(on ? accent : outline, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(circle.adjusted(1, 1, -1, -1));
        if (on) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(accent);
            painter->drawEllipse(circle.center(), side * 0.24, side * 0.24);
        }
    } else if (on) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(accent);
        painter->drawRoundedRect(box, 2.5, 2.5);
        QPen mark(palette.color(QPalette::Active, QPalette::HighlightedText), std::max(1.6, box.width() / 7));
        mark.setCapStyle(Qt::RoundCap);
        mark.setJoinStyle(Qt::RoundJoin);
        painter->setPen(mark);
        const qreal w = box.width(), h = box.height();
        if (option->state & State_NoChange) {
            painter->drawLine(QPointF(box.left() + w * 0.25, box.center().y()),
                              QPointF(box.right() - w * 0.25, box.center().y()));
        } else {
            QPainterPath tick;
            tick.moveTo(box.left() + w * 0.22, box.top() + h * 0.52);
            tick.lineTo(box.left() + w * 0.42, box.top() + h * 0.72);
            tick.lineTo(box.left() + w * 0.78, box.top() + h * 0.30);
            painter->setBrush(Qt::NoBrush);
            painter->drawPath(tick);
        }
    } else {
        painter->setPen(QPen(outline, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 2.5, 2.5);
    }
    painter->restore();
}

int VormeldStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    const int base = QProxyStyle::pixelMetric(metric, option, widget);
    switch (metric) {
    case PM_SmallIconSize:
    case PM_ButtonIconSize:
    case PM_ToolBarIconSize:
    case PM_LargeIconSize:
    case PM_ListViewIconSize:
    case PM_IconViewIconSize:
    case PM_TabBarIconSize:
    case PM_MessageBoxIconSize:
        return icons::scaledSide(base);
    default:
        return base;
    }
}

void VormeldStyle::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);
    // Polish comes again with every style sheet change: each step is idempotent.
    if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        // Not a check box or radio button: Return there submits the form, as
        // from any other field, and Space ticks it.
        if (!qobject_cast<QCheckBox *>(button) && !qobject_cast<QRadioButton *>(button))
            pressOnEnter(button);
        if (qobject_cast<QPushButton *>(button) || qobject_cast<QToolButton *>(button)) {
            if (button->focusPolicy() & Qt::TabFocus)
                showFocusRing(button, kDefaultFocusRadius * 2);
        }
    } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        // A combo that draws its own arrow (a label of its own) keeps it.
        if (!combo->findChild<QWidget *>(QStringLiteral("comboArrow"), Qt::FindDirectChildrenOnly)
            && !combo->findChild<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
            new ComboArrow(combo);
        if (!combo->findChild<QObject *>(QLatin1String(PopupFit::kName), Qt::FindDirectChildrenOnly))
            new PopupFit(combo);
    } else if (auto *area = qobject_cast<QScrollArea *>(widget)) {
        area->setFocusPolicy(Qt::NoFocus);
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(widget)) {
        plain->setTabChangesFocus(true);
    } else if (auto *rich = qobject_cast<QTextEdit *>(widget)) {
        rich->setTabChangesFocus(true);
    }
}

void installVormeldStyle(QApplication &app)
{
    if (qobject_cast<VormeldStyle *>(app.style()))
        return;
    auto *style = new VormeldStyle;
    QApplication::setStyle(style);
    // A control that takes the focus shows in every scroll area round it: Tab
    // from outside an area (the tab bar, a floating header) does not scroll it
    // as Tab inside it does.
    QObject::connect(&app, &QApplication::focusChanged, style, [](QWidget *, QWidget *now) {
        for (QWidget *at = now ? now->parentWidget() : nullptr; at; at = at->parentWidget()) {
            auto *area = qobject_cast<QScrollArea *>(at);
            if (area && area->widget() && area->widget()->isAncestorOf(now))
                area->ensureWidgetVisible(now, 0, 16);
        }
    });
}

} // namespace vormeld
