/*
 * Shows one appointment on a dark card centred over a dimmed window. The constructor builds the
 * card from the entry's details and leaves the pop-up hidden; open() then places it, shows it and
 * starts the animation, and dismiss() hides it and schedules its deletion, so an instance is shown
 * once. One progress value from 0 to 1 drives both the dimming in paintEvent and the card's growth
 * through GrowFadeEffect. An event filter on the window runs place() again when the window is
 * resized.
 */
#include "features/customers/appointment_detail_popup.h"

#include "features/customers/customer_cards.h"
#include "ui/theme/style_helpers.h"
#include "ui/theme/style_roles.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/page_overlay.h"

#include <QApplication>
#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace vormeld {

using icons::AppIcon;

using style::css;
using style::plainLabel;
using style::withAlpha;

// Paints its widget scaled about its centre and faded, by one progress value:
// 0 is 92 % of the size and invisible, 1 the widget as it is.
class GrowFadeEffect : public QGraphicsEffect
{
public:
    using QGraphicsEffect::QGraphicsEffect;

    // Repainting is requested here because the effect cannot otherwise know that its next frame
    // differs.
    void setProgress(qreal progress)
    {
        m_progress = progress;
        update();
    }

protected:
    void draw(QPainter *painter) override
    {
        // At full progress the widget paints itself directly, which keeps the text sharp and skips
        // the detour through a pixmap.
        if (m_progress >= 1.0) {
            drawSource(painter);
            return;
        }
        QPoint offset;
        // The widget is rendered into a pixmap in device coordinates, and `offset` receives the
        // place where that pixmap belongs.
        const QPixmap pixmap = sourcePixmap(Qt::DeviceCoordinates, &offset);
        // At progress 0.5 the scale is 0.96, so a card 440 wide is drawn 422.4 wide, with 8.8 left
        // free on either side because the centre stays put.
        const qreal scale = 0.92 + 0.08 * m_progress;
        const QRectF whole(offset, pixmap.deviceIndependentSize());
        QRectF scaled(0, 0, whole.width() * scale, whole.height() * scale);
        scaled.moveCenter(whole.center());
        painter->save();
        // The pixmap's position already is in device coordinates; with the painter's own transform
        // still set, the widget's offset would be applied twice.
        painter->setWorldTransform(QTransform());
        painter->setOpacity(m_progress);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        // The source rectangle is in the pixmap's real pixels and the target in device-independent
        // ones, so on a 2x screen the source is twice as large and nothing is cropped.
        painter->drawPixmap(scaled, pixmap, pixmap.rect());
        painter->restore();
    }

private:
    // Starts at 0, so a paint that comes before the first animation step shows nothing instead of
    // flashing the full card.
    qreal m_progress = 0.0;
};

namespace {

// The smallest gap between the card and the window's edges; place() takes it off on both sides.
constexpr int kInset = 24;
constexpr int kMaxCardWidth = 440;
constexpr int kAnimationMs = 200;
const QColor kWhite(Qt::white);

QFrame *divider()
{
    auto *line = new QFrame;
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(css(withAlpha(kWhite, 0.12))));
    return line;
}

// The opacity goes into the text colour's alpha. Word wrap makes the label's height depend on its
// width, which place() allows for when it measures the card.
QLabel *whiteLabel(const QString &text, qreal units, qreal opacity, int weight = QFont::Normal)
{
    QLabel *label = plainLabel(text, units, weight);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(withAlpha(kWhite, opacity))));
    return label;
}

// One labelled row: the icon, and the label in capitals over the value (a text,
// or the element given instead).
QWidget *detailRow(const char *name, AppIcon icon, const QString &label, const QString &value,
                   QWidget *element = nullptr)
{
    // When `element` is given, `value` is ignored and the layout takes ownership of the element.
    auto *row = new QWidget;
    row->setObjectName(QLatin1String(name));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(14);
    auto *iconLabel = new QLabel;
    icons::setLabelIcon(iconLabel, icon, withAlpha(kWhite, 0.7), 20);
    layout->addWidget(iconLabel, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    QLabel *caption = whiteLabel(label.toUpper(), 11, 0.55, QFont::DemiBold);
    caption->setObjectName(QStringLiteral("label"));
    // The letter spacing is set on a copy of the caption's font, which is then put back, so the
    // size and weight chosen by whiteLabel() survive.
    QFont spaced = caption->font();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    caption->setFont(spaced);
    texts->addWidget(caption);
    if (element) {
        // Aligned left so that the chip keeps its natural width instead of stretching across the
        // row.
        texts->addWidget(element, 0, Qt::AlignLeft);
    } else {
        QLabel *valueLabel = whiteLabel(value, 15, 0.95);
        valueLabel->setObjectName(QStringLiteral("value"));
        texts->addWidget(valueLabel);
    }
    layout->addLayout(texts, 1);
    return row;
}

// One colour serves three parts: full strength for the text, 22 % for the fill and 50 % for the
// border.
QLabel *statusChip(const QString &status, const QColor &colour)
{
    QLabel *chip = plainLabel(status, 12, QFont::Bold);
    chip->setObjectName(QStringLiteral("statusChip"));
    chip->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 10px; "
                                       "padding: 3px 10px;")
                            .arg(css(colour), css(withAlpha(colour, 0.22)), css(withAlpha(colour, 0.5))));
    return chip;
}

} // namespace

// The parent is the anchor's window, not the anchor, so the barrier covers the whole window. The
// anchor must not be null, as it is used at once.
AppointmentDetailPopup::AppointmentDetailPopup(const Row &entry, QWidget *anchor)
    : QWidget(anchor->window()), m_card(new QFrame(this)), m_effect(new GrowFadeEffect(this)),
      m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("AppointmentDetailPopup"));
    // Lets the pop-up itself hold the keyboard focus, without which Escape would not reach
    // keyPressEvent().
    setFocusPolicy(Qt::StrongFocus);
    // An explicit hide keeps the pop-up from appearing along with its window; it waits for open().
    hide();
    const customercards::AppointmentDetails details = customercards::appointmentDetails(entry);

    // The card is dark in every theme, so its contents are white.
    m_card->setObjectName(QStringLiteral("appointmentCard"));
    // Limited to the card by its name, since the labels and dividers inside are QFrames too and
    // would otherwise get the same border and background.
    m_card->setStyleSheet(QStringLiteral("QFrame#appointmentCard { background: %1; border: 1px solid %2; "
                                         "border-radius: 20px; }")
                              .arg(css(QColor(0x1C, 0x1F, 0x2A, 0xF0)), css(withAlpha(kWhite, 0.14))));
    auto *cardLayout = new QVBoxLayout(m_card);
    cardLayout->setContentsMargins(22, 20, 22, 20);
    cardLayout->setSpacing(14);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    auto *eventIcon = new QLabel;
    eventIcon->setFixedSize(44, 44);
    eventIcon->setAlignment(Qt::AlignCenter);
    icons::setLabelIcon(eventIcon, AppIcon::CalendarEvent, kWhite, 22);
    // The radius is half of the fixed 44, which makes the background a circle.
    eventIcon->setStyleSheet(QStringLiteral("background: %1; border-radius: 22px;").arg(css(withAlpha(kWhite, 0.1))));
    QLabel *title = whiteLabel(details.title, 20, 1.0, QFont::Bold);
    title->setObjectName(QStringLiteral("title"));
    auto *cross = new QToolButton;
    cross->setObjectName(QStringLiteral("closeCross"));
    cross->setToolTip(QStringLiteral("Close"));
    cross->setIcon(icons::appIcon(AppIcon::CloseBold, withAlpha(kWhite, 0.8)));
    icons::setIconSize(cross, QSize(22, 22));
    cross->setAutoRaise(true);
    cross->setCursor(Qt::PointingHandCursor);
    cross->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; border-radius: 16px; "
                                        "padding: 5px; } QToolButton:hover { background: %1; }")
                             .arg(css(withAlpha(kWhite, 0.12))));
    header->addWidget(eventIcon, 0, Qt::AlignVCenter);
    header->addWidget(title, 1, Qt::AlignVCenter);
    header->addWidget(cross, 0, Qt::AlignTop);
    cardLayout->addLayout(header);
    cardLayout->addWidget(divider());

    auto *rows = new QWidget;
    rows->setObjectName(QStringLiteral("rows"));
    rows->setStyleSheet(QStringLiteral("QWidget#rows { background: transparent; }"));
    auto *rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(2);
    // Customer, date and time get a row when the appointment has them; the status row is always
    // there.
    if (!details.customerName.isEmpty())
        rowsLayout->addWidget(detailRow("row:Customer", AppIcon::PersonFilled, QStringLiteral("Customer"), details.customerName));
    if (details.date)
        rowsLayout->addWidget(detailRow("row:Date", AppIcon::CalendarMonth, QStringLiteral("Date"), *details.date));
    if (details.time)
        rowsLayout->addWidget(detailRow("row:Time", AppIcon::Clock, QStringLiteral("Time"), *details.time));
    rowsLayout->addWidget(detailRow("row:Status", AppIcon::Info, QStringLiteral("Status"), {},
                                    statusChip(details.status, customercards::toneColour(details.tone))));
    if (!details.description.isEmpty()) {
        rowsLayout->addSpacing(8);
        rowsLayout->addWidget(divider());
        rowsLayout->addSpacing(8);
        QLabel *notesLabel = whiteLabel(QStringLiteral("Notes"), 13, 0.6, QFont::DemiBold);
        notesLabel->setObjectName(QStringLiteral("notesLabel"));
        rowsLayout->addWidget(notesLabel);
        QLabel *notes = whiteLabel(details.description, 14, 0.85);
        notes->setObjectName(QStringLiteral("notes"));
        notes->setTextInteractionFlags(Qt::TextSelectableByMouse);
        rowsLayout->addWidget(notes);
    }
    // Keeps the rows together at the top if the scroll area is taller than they are.
    rowsLayout->addStretch();
    // Long notes scroll inside the card rather than push "Close" off the window.
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("rowsScroll"));
    scroll->setWidget(rows);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // Otherwise the viewport would fill itself with the theme's background and cover the dark card
    // behind the rows.
    scroll->viewport()->setAutoFillBackground(false);
    cardLayout->addWidget(scroll, 1);

    auto *close = new QPushButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("closeButton"));
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: 1px solid %2; "
                                        "border-radius: 12px; padding: 11px; font-weight: 600; } "
                                        "QPushButton:hover { background: %3; }")
                             .arg(css(withAlpha(kWhite, 0.12)), css(withAlpha(kWhite, 0.18)),
                                  css(withAlpha(kWhite, 0.2))));
    cardLayout->addWidget(close);

    connect(cross, &QToolButton::clicked, this, &AppointmentDetailPopup::dismiss);
    connect(close, &QPushButton::clicked, this, &AppointmentDetailPopup::dismiss);
    // The pop-up belongs to the page that opened it.
    connect(anchor, &QObject::destroyed, this, &QObject::deleteLater);
    closeWithPage(this, anchor, [this] { dismiss(); });

    // The card takes ownership of the effect here, so the effect is deleted when it is replaced or
    // when the card goes.
    m_card->setGraphicsEffect(m_effect);
    m_animation->setDuration(kAnimationMs);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setProgress(value.toReal()); });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        setProgress(1.0);
        // Drawn directly from here on.
        m_card->setGraphicsEffect(nullptr);
        // Removing the effect from the card has deleted it, so the pointer is cleared at once;
        // setProgress() tests it before use.
        m_effect = nullptr;
    });
    // The pop-up is a plain child outside any layout, so nothing resizes it with the window;
    // eventFilter() does that.
    parentWidget()->installEventFilter(this);
    // Focus is pulled back when it lands in the same window outside the pop-up. No focused widget,
    // as when the application loses focus, and widgets in other windows are left alone.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // Tab must not walk into the page behind the barrier.
        if (isVisible() && now && now != this && !isAncestorOf(now) && now->window() == window())
            setFocus(Qt::OtherFocusReason);
    });
}

// Placed before it is shown so that the first frame has the right geometry, raised above the
// page's other widgets, and focused once visible so that Escape works at once.
void AppointmentDetailPopup::open()
{
    place();
    show();
    raise();
    setFocus(Qt::PopupFocusReason);
    m_animation->start();
}

// Deletion is deferred because this runs from the pop-up's own buttons and key handler, which must
// return before the objects go. Calling it again before then does no harm.
void AppointmentDetailPopup::dismiss()
{
    m_animation->stop();
    hide();
    deleteLater();
}

bool AppointmentDetailPopup::isAnimating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

// Updates both users of the value: the barrier through m_progress and the card through its effect,
// which is gone once the animation has finished.
void AppointmentDetailPopup::setProgress(qreal progress)
{
    m_progress = progress;
    if (m_effect)
        m_effect->setProgress(progress);
    update();
}

// Fits the pop-up to the window and centres the card, letting the rows scroll when the card would
// be too tall. It can be run again at any time, since each run sets all sizes afresh.
void AppointmentDetailPopup::place()
{
    const QRect area = parentWidget()->rect();
    setGeometry(area);
    // A window 1000 wide gives 440, one 400 wide gives 352, and one narrower than 48 gives 0
    // rather than a negative width.
    const int width = std::min(kMaxCardWidth, std::max(0, area.width() - 2 * kInset));
    const int available = std::max(0, area.height() - 2 * kInset);
    QLayout *layout = m_card->layout();
    // Brings the layout up to date before its margins and heights are read.
    layout->activate();
    auto *scroll = m_card->findChild<QScrollArea *>(QStringLiteral("rowsScroll"));
    QWidget *rows = scroll->widget();
    const QMargins margins = layout->contentsMargins();
    // The rows are measured at the width they will really have, for example 396 on a card 440 wide
    // with margins of 22, because wrapped text grows taller as it gets narrower.
    const int inner = width - margins.left() - margins.right();
    const int rowsHeight = rows->hasHeightForWidth() ? rows->heightForWidth(inner) : rows->sizeHint().height();
    // The scroll area first gets the full height of its rows, so that the total measured next is
    // what the card would need without scrolling.
    scroll->setFixedHeight(rowsHeight);
    int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
    if (height > available) {
        // The excess is taken from the rows alone, leaving the header and the Close button whole.
        // With 552 available, a card needing 900 and rows of 700, the rows shrink by 348 to 352.
        // The scroll area is not made lower than 40.
        scroll->setFixedHeight(std::max(40, rowsHeight - (height - available)));
        height = available;
    }
    m_card->setGeometry((area.width() - width) / 2, (area.height() - height) / 2, width, height);
}

void AppointmentDetailPopup::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Darkens the window in step with the card: the alpha is 91 at half progress and ends at 183
    // of 255.
    painter.fillRect(rect(), QColor(0, 0, 0, int(0.72 * 255 * m_progress)));
}

void AppointmentDetailPopup::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    // Other keys go to the base class, which ignores them, so they travel on to the parent.
    QWidget::keyPressEvent(event);
}

void AppointmentDetailPopup::mousePressEvent(QMouseEvent *event)
{
    // The barrier takes the click and keeps the pop-up open.
    event->accept();
}

bool AppointmentDetailPopup::eventFilter(QObject *watched, QEvent *event)
{
    // The window already has its new size when this event arrives, so place() can read it. The
    // event is passed on, not swallowed, and the window still handles its own resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

} // namespace vormeld
