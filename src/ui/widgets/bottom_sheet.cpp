/*
 * Shows a modal panel that slides up from the bottom of the anchor's window over a darkened
 * backdrop, and reports one integer result when it closes. A single progress value, moved by one
 * animation, places the panel and sets the darkness of the backdrop, so opening and closing are
 * the same slide in two directions. Every way of closing goes through done(), which emits the
 * result first, then slides the panel out and deletes the sheet. Event filters on the window and
 * the panel keep the layout current and turn presses on the panel's top strip into a height drag.
 */
#include "ui/widgets/bottom_sheet.h"

#include "ui/widgets/await_result.h"
#include "ui/widgets/page_overlay.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace vormeld {
namespace {

constexpr int kMaxPanelWidth = 640;
constexpr int kSlideMs = 300;
constexpr double kScrimOpacity = 0.54;
constexpr int kHandleStrip = 28; // the panel's top, where a drag moves it
// A share of the window's height: with a minimum of 0.4, a drag released below 0.3 closes the
// sheet.
constexpr double kDismissBelowMin = 0.1;

} // namespace

BottomSheet::BottomSheet(QWidget *anchor)
    : QWidget(anchor->window()), m_panel(new QFrame(this)), m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("vormeldBottomSheet"));
    setFocusPolicy(Qt::StrongFocus);
    hide();

    m_panel->setObjectName(QStringLiteral("vormeldSheetPanel"));
    auto *handle = new QWidget(m_panel);
    handle->setObjectName(QStringLiteral("vormeldSheetHandle"));
    handle->setAttribute(Qt::WA_StyledBackground);
    handle->setFixedSize(32, 4);
    auto *layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(handle, 0, Qt::AlignHCenter);

    m_animation->setDuration(kSlideMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_shown = value.toDouble();
        relayout();
        update();
    });
    // This also fires when the opening slide ends; only the closing one may delete the sheet.
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        if (m_closing)
            deleteLater();
    });
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget *, QWidget *now) { keepFocusInside(now); });
    parentWidget()->installEventFilter(this);
    m_panel->installEventFilter(this);
    closeWithPage(this, anchor, [this] { done(kDismissed); });
}

BottomSheet::~BottomSheet()
{
    // QWidget's destructor clears the focus and so emits focusChanged after this
    // object has stopped being a BottomSheet.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

// The previous content is deleted at once, so it must not be in use by the caller. Passing the
// current content again returns early, since it would otherwise be deleted and then added back.
void BottomSheet::setContent(QWidget *content)
{
    if (content == m_content)
        return;
    delete m_content;
    m_content = content;
    if (content)
        m_panel->layout()->addWidget(content);
    relayout();
}

void BottomSheet::setTopGap(int gap)
{
    m_topGap = gap;
    relayout();
}

// From here on the height follows the window instead of the content. Needs min <= max, as
// std::clamp does.
void BottomSheet::setHeightFractions(double open, double min, double max)
{
    m_fractions = Fractions{min, max};
    m_fraction = std::clamp(open, min, max);
    relayout();
}

// A sheet opens once: after done() it is on its way to deletion and further calls do nothing.
void BottomSheet::open()
{
    if (m_open || m_closing)
        return;
    m_open = true;
    setGeometry(parentWidget()->rect());
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
    slide(1.0);
}

void BottomSheet::done(int result)
{
    if (m_closing)
        return;
    // Set before the signal, so that a slot calling done() again cannot give a second result.
    m_closing = true;
    m_open = false;
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // A slot connected to finished() may delete the sheet; nothing of it may be touched then.
    QPointer<BottomSheet> self = this;
    emit finished(result);
    if (!self)
        return;
    // A hidden sheet has no slide to show, so it goes without one.
    if (isVisible())
        slide(0.0);
    else
        deleteLater();
}

QCoro::Task<int> BottomSheet::closed()
{
    return awaitResult(this, &BottomSheet::finished, kDismissed);
}

void BottomSheet::slide(double to)
{
    // Starts from where the panel stands: closed while opening at 0.6, it turns back from 0.6
    // without a jump.
    m_animation->stop();
    m_animation->setStartValue(m_shown);
    m_animation->setEndValue(to);
    m_animation->start();
}

void BottomSheet::relayout()
{
    const QWidget *window = parentWidget();
    if (geometry() != window->rect())
        setGeometry(window->rect());
    const int width = std::min(kMaxPanelWidth, window->width());
    const int room = std::max(0, window->height() - m_topGap);
    // Content that can expand vertically gets all the room under the top gap; other content gets
    // the height it wants, up to that room.
    const bool fill = m_content && (m_content->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag);
    const int wanted = m_panel->hasHeightForWidth() ? m_panel->heightForWidth(width)
                                                    : m_panel->sizeHint().height();
    int height = fill ? room : std::min(room, wanted);
    // Fractions override both, and the top gap with them.
    if (m_fractions)
        height = static_cast<int>(std::lround(m_fraction * window->height()));
    // The panel keeps its full height and is pushed below the window's edge. In an 800 high
    // window, a 400 high panel at m_shown 0.25 is pushed down by 300, so its top stands at 700.
    const int hiddenBy = static_cast<int>(std::lround((1.0 - m_shown) * height));
    m_panel->setGeometry((window->width() - width) / 2, window->height() - height + hiddenBy, width, height);
}

void BottomSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, static_cast<int>(std::lround(255 * kScrimOpacity * m_shown))));
}

void BottomSheet::hideEvent(QHideEvent *event)
{
    // Hidden while open: the sheet steps aside for a page it opened. The focus
    // leaves with it; remember where it stood, to come back there.
    if (!event->spontaneous() && m_open) {
        QWidget *focus = QApplication::focusWidget();
        m_focusWhenHidden = focus && (focus == this || isAncestorOf(focus)) ? focus : nullptr;
    }
    QWidget::hideEvent(event);
}

void BottomSheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Back from stepping aside: the sheet is modal, so the focus comes back in.
    if (event->spontaneous() || !m_open)
        return;
    QWidget *focus = m_focusWhenHidden;
    m_focusWhenHidden.clear();
    // The remembered widget may have been deleted, hidden or disabled meanwhile; the sheet itself
    // then takes the focus.
    if (!focus || !focus->isVisibleTo(this) || !focus->isEnabled())
        focus = this;
    focus->setFocus(Qt::OtherFocusReason);
}

void BottomSheet::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        if (m_dismissible && m_open)
            done(kDismissed);
        // Accepted even when the sheet may not be dismissed, so that Escape does not reach the
        // window behind.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void BottomSheet::mousePressEvent(QMouseEvent *event)
{
    // Clicks on the panel arrive here too, when its children ignore them.
    if (m_dismissible && m_open && !m_panel->geometry().contains(event->position().toPoint()))
        done(kDismissed);
    event->accept(); // nothing behind the sheet is reachable
}

void BottomSheet::wheelEvent(QWheelEvent *event) { event->accept(); }

bool BottomSheet::eventFilter(QObject *watched, QEvent *event)
{
    // Follow the window's size and the content's wishes (an error line appearing).
    if ((watched == parentWidget() && event->type() == QEvent::Resize)
        || (watched == m_panel && event->type() == QEvent::LayoutRequest))
        relayout();
    if (watched == m_panel && m_fractions && m_open
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove
            || event->type() == QEvent::MouseButtonRelease)
        && dragHandle(static_cast<QMouseEvent *>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

bool BottomSheet::dragHandle(QMouseEvent *event)
{
    const int windowHeight = std::max(1, parentWidget()->height());
    // Measured in the window, because the panel's own coordinates shift as the drag resizes it.
    const int y = static_cast<int>(m_panel->mapTo(parentWidget(), event->position().toPoint()).y());
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (event->button() != Qt::LeftButton || event->position().y() >= kHandleStrip)
            return false;
        m_dragFrom = static_cast<int>(event->position().y());
        return true;
    case QEvent::MouseMove:
        if (!m_dragFrom)
            return false;
        // Keeps the grabbed point under the pointer: in an 800 high window, grabbed 10 below the
        // panel's top and moved to y 410, the fraction is (800 - 400) / 800 = 0.5. The lower limit
        // is 0, not the minimum, so that a drag can go far enough down to dismiss.
        m_fraction = std::clamp(double(windowHeight - (y - *m_dragFrom)) / windowHeight, 0.0, m_fractions->max);
        relayout();
        return true;
    case QEvent::MouseButtonRelease:
        if (!m_dragFrom)
            return false;
        m_dragFrom.reset();
        // With a minimum of 0.4, a release at 0.25 dismisses and one at 0.35 returns to 0.4. A
        // sheet that is not dismissible returns to its minimum from any lower height.
        if (m_dismissible && m_fraction < m_fractions->min - kDismissBelowMin) {
            done(kDismissed);
            return true;
        }
        m_fraction = std::clamp(m_fraction, m_fractions->min, m_fractions->max);
        relayout();
        return true;
    default: return false;
    }
}

bool BottomSheet::isTopmostOpenSheet() const
{
    const auto siblings = parentWidget()->children();
    // Qt keeps siblings in stacking order and raise() moves a widget to the end, so the first
    // match from the back is the uppermost.
    for (auto it = siblings.crbegin(); it != siblings.crend(); ++it)
        if (auto *sheet = qobject_cast<BottomSheet *>(*it); sheet && sheet->isOpen() && sheet->isVisible())
            return sheet == this;
    return false;
}

void BottomSheet::keepFocusInside(QWidget *now)
{
    // The sheet is modal: Tab must not walk into the page behind it. One that
    // stepped aside (hidden while a route it pushed is shown) leaves the focus
    // to that route's page.
    if (!m_open || !isVisible() || !now || now == this || isAncestorOf(now) || now->window() != window())
        return;
    // Only the uppermost sheet takes the focus back; two stacked ones would otherwise pull it from
    // each other endlessly.
    if (isTopmostOpenSheet())
        setFocus(Qt::OtherFocusReason);
}

} // namespace vormeld
