/*
 * Draws a month calendar on top of QCalendarWidget, with its own header and its own day cells. The
 * owner hands in the selected day, today and the entry counts through show(), which stores them
 * and repaints; the grid reads them back from its owner while painting. The user's choices leave
 * as dayPicked, whether by mouse or by keyboard. Calls to show() select the day with signals
 * blocked, so a receiver may answer dayPicked by calling show() again without starting a loop.
 */
#include "features/schedule/schedule_calendar.h"

#include "platform/format/date_format.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/material_scheme.h"
#include "ui/theme/style_helpers.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/tappable.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTableView>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vormeld {

namespace {

// The least range on offer: show() may stretch either end but does not go inside these two days,
// and the arrows stop at the range in force.
const QDate kFirstDay(2020, 1, 1);
const QDate kLastDay(2030, 12, 31);

} // namespace

class ScheduleCalendar::Grid : public QCalendarWidget
{
public:
    explicit Grid(ScheduleCalendar *owner) : QCalendarWidget(owner), m_owner(owner) {}

protected:
    void paintCell(QPainter *painter, const QRect &rect, QDate date) const override
    {
        const MaterialScheme scheme = style::currentScheme();
        const VormeldAdaptive adaptive(this);
        // The view paints its cells with one shared painter, so pen, brush, font and render hint
        // must be put back for the next cell.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The grid also shows days of the neighbouring months; these get the fainter text colour.
        const bool inMonth = date.month() == monthShown() && date.year() == yearShown();
        const bool selected = date == selectedDate();
        const bool today = date == m_owner->m_today;
        // Eight pixels of the height stay free for the dots. A cell 48 wide and 44 high gives
        // min(48, 36) * 0.78, a circle about 28 across.
        const qreal side = std::min(rect.width(), rect.height() - 8) * 0.78;
        const QRectF circle(rect.center().x() - side / 2 + 0.5, rect.top() + 2, side, side);
        // Bold is decided apart from the circles below, so today keeps its bold numeral when it is
        // also the selected day.
        QFont font = style::unitFont(13, today ? QFont::Bold : QFont::Normal);
        QColor text = inMonth ? adaptive.textPrimary() : adaptive.textCaption();
        if (selected) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(scheme.primary);
            painter->drawEllipse(circle);
            text = scheme.onPrimary; // white would not read on a dark preset's light primary
            // The keyboard focus sits on the calendar's inner table view, not on this widget, so
            // that view is asked.
            if (const QWidget *view = findChild<QTableView *>(); view && view->hasFocus()) {
                // The keyboard's place: a ring round the selected day.
                painter->setPen(QPen(focusRingColour(), kFocusRingWidth));
                painter->setBrush(Qt::NoBrush);
                painter->drawEllipse(circle.adjusted(-2, -2, 2, 2));
                painter->setPen(Qt::NoPen);
            }
        } else if (today) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(scheme.primaryContainer);
            painter->drawEllipse(circle);
            text = scheme.onPrimaryContainer;
        }
        painter->setFont(font);
        painter->setPen(text);
        painter->drawText(circle, Qt::AlignCenter, QString::number(date.day()));

        const int dots = m_owner->dotsOn(date);
        if (dots > 0) {
            const qreal r = 2.5;
            const qreal gap = 3;
            // Three dots are 3 * 5 + 2 * 3 = 21 wide; the first centre lies 8 left of the middle
            // and each step is 8, which puts the others at 0 and +8.
            const qreal width = dots * 2 * r + (dots - 1) * gap;
            qreal x = rect.center().x() - width / 2 + r;
            // Four pixels under the circle, but held inside the cell when the row is low.
            const qreal y = std::min<qreal>(circle.bottom() + 4, rect.bottom() - r - 1);
            painter->setPen(Qt::NoPen);
            painter->setBrush(scheme.secondary);
            for (int i = 0; i < dots; ++i, x += 2 * r + gap)
                painter->drawEllipse(QPointF(x, y), r, r);
        }
        painter->restore();
    }

private:
    ScheduleCalendar *m_owner;
};

ScheduleCalendar::ScheduleCalendar(QWidget *parent)
    : QWidget(parent), m_calendar(new Grid(this)), m_title(new QLabel), m_previous(new QToolButton),
      m_next(new QToolButton)
{
    const VormeldAdaptive adaptive(this);
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("calendarHeader"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(4, 0, 4, 0);
    m_previous->setObjectName(QStringLiteral("previousMonth"));
    m_previous->setToolTip(QStringLiteral("Previous month"));
    m_previous->setAutoRaise(true);
    m_previous->setIcon(icons::appIcon(icons::AppIcon::ArrowBack, adaptive.textPrimary()));
    m_next->setObjectName(QStringLiteral("nextMonth"));
    m_next->setToolTip(QStringLiteral("Next month"));
    m_next->setAutoRaise(true);
    m_next->setIcon(icons::appIcon(icons::AppIcon::ArrowForward, adaptive.textPrimary()));
    m_title->setObjectName(QStringLiteral("monthTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setFont(style::unitFont(17, QFont::DemiBold));
    row->addWidget(m_previous);
    // The stretch gives the title the spare width and keeps the arrows at the two edges.
    row->addWidget(m_title, 1);
    row->addWidget(m_next);

    m_calendar->setObjectName(QStringLiteral("monthCalendar"));
    m_calendar->setNavigationBarVisible(false);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    m_calendar->setGridVisible(false);
    m_calendar->setFirstDayOfWeek(Qt::Sunday);
    m_calendar->setLocale(appLocale());
    m_calendar->setMinimumHeight(300);
    // QCalendarWidget shows weekend days in red by default; Monday's format on both days makes the
    // row of day names uniform.
    QTextCharFormat weekend = m_calendar->weekdayTextFormat(Qt::Monday);
    m_calendar->setWeekdayTextFormat(Qt::Saturday, weekend);
    m_calendar->setWeekdayTextFormat(Qt::Sunday, weekend);
    m_calendar->setStyleSheet(QStringLiteral("QCalendarWidget QAbstractItemView { background: transparent; "
                                             "selection-background-color: transparent; outline: 0; }"));
    QTextCharFormat dayNames;
    dayNames.setForeground(adaptive.textSecondary());
    dayNames.setBackground(Qt::transparent);
    dayNames.setFont(style::unitFont(12, QFont::DemiBold));
    m_calendar->setHeaderTextFormat(dayNames);
    // The inner view is reached by searching the children, so the calendar still works, merely
    // with its default background, if none is found.
    if (auto *view = m_calendar->findChild<QTableView *>()) {
        // The cells paint themselves on the panel: no base, no selection square.
        QPalette palette = view->palette();
        for (auto role : {QPalette::Base, QPalette::AlternateBase, QPalette::Window, QPalette::Highlight})
            palette.setColor(role, Qt::transparent);
        view->setPalette(palette);
        view->viewport()->setAutoFillBackground(false);
        view->setStyleSheet(QStringLiteral("QAbstractItemView { background: transparent; border: none; outline: 0; } "
                                           "QAbstractItemView::item, QAbstractItemView::item:selected "
                                           "{ background: transparent; border: none; }"));
        // The day cells take their background from the calendar's palette.
        m_calendar->setPalette(palette);
    }
    // Must come before updateHeader() below, which enables the arrows by comparing the month with
    // this range.
    m_calendar->setDateRange(kFirstDay, kLastDay);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(4);
    layout->addWidget(header);
    layout->addWidget(m_calendar, 1);

    connect(m_previous, &QToolButton::clicked, m_calendar, &QCalendarWidget::showPreviousMonth);
    connect(m_next, &QToolButton::clicked, m_calendar, &QCalendarWidget::showNextMonth);
    connect(m_calendar, &QCalendarWidget::currentPageChanged, this, [this] { updateHeader(); });
    // A click on the day already selected changes no selection and arrives just through `clicked`.
    // A click on another day also changes the selection, so receivers must accept the same day
    // more than once.
    connect(m_calendar, &QCalendarWidget::clicked, this, &ScheduleCalendar::dayPicked);
    connect(m_calendar, &QCalendarWidget::activated, this, &ScheduleCalendar::dayPicked);
    // The arrow keys (and Page Up/Down) move the selection: its entries follow
    // at once, as a click would show them. show() sets the day with signals
    // blocked, so this answers only the user.
    connect(m_calendar, &QCalendarWidget::selectionChanged, this,
            [this] { emit dayPicked(m_calendar->selectedDate()); });
    updateHeader();
}

void ScheduleCalendar::show(QDate selected, QDate today, const QMap<QDate, int> &markers)
{
    // Stored before the calendar is touched, because painting reads both through the owner.
    m_markers = markers;
    m_today = today;
    // A selected day outside the usual years still shows.
    m_calendar->setDateRange(std::min(kFirstDay, selected), std::max(kLastDay, selected));
    // Without the block, selecting the day would come back as dayPicked. It also silences
    // currentPageChanged, which is why updateHeader() is called by hand.
    const QSignalBlocker block(m_calendar);
    m_calendar->setSelectedDate(selected);
    // Brings the view back to the selected day's month after the arrows have paged away from it.
    m_calendar->setCurrentPage(selected.year(), selected.month());
    updateHeader();
    m_calendar->update();
    // The cells are painted on the inner view's viewport, so it needs an update of its own when
    // just the markers or today have changed.
    if (auto *view = m_calendar->findChild<QTableView *>())
        view->viewport()->update();
}

QString ScheduleCalendar::monthTitle() const
{
    return m_title->text();
}

void ScheduleCalendar::updateHeader()
{
    m_title->setText(formatDate(QDate(m_calendar->yearShown(), m_calendar->monthShown(), 1), u"MMMM yyyy"));
    const QDate first(m_calendar->yearShown(), m_calendar->monthShown(), 1);
    // With the range from January 2020, that month's first day is not after the minimum and the
    // arrow is off; in February 2020 it is on.
    m_previous->setEnabled(first > m_calendar->minimumDate());
    // On December 2030 the next month starts on 1 January 2031, past the last day, so the arrow is
    // off.
    m_next->setEnabled(first.addMonths(1) <= m_calendar->maximumDate());
}

} // namespace vormeld
