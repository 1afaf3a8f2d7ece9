#pragma once

#include <QCalendarWidget>
#include <QDate>
#include <QMap>

#include <algorithm>

class QLabel;
class QToolButton;

namespace vormeld {

// The schedule's month calendar: a header with the month title between a
// previous and a next arrow (no other views), and day cells it paints itself:
// up to four marker dots under a day with entries, today in a tinted circle
// with a bold numeral, the selected day in a filled circle with a white
// numeral. Shows 2020 to 2030, widened to take in the selected day.
//
// Children by objectName: "calendarHeader" with "previousMonth", "monthTitle",
// "nextMonth".
class ScheduleCalendar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxDots = 4;

    explicit ScheduleCalendar(QWidget *parent = nullptr);

    // Shows `selected` on its month with these markers (entries per local day).
    void show(QDate selected, QDate today, const QMap<QDate, int> &markers);
    QCalendarWidget *calendar() const { return m_calendar; }
    QString monthTitle() const;
    // The dots drawn under `date`.
    int dotsOn(QDate date) const { return std::min(kMaxDots, m_markers.value(date)); }

signals:
    void dayPicked(QDate date);

private:
    class Grid;
    void updateHeader();

    QCalendarWidget *m_calendar;
    QLabel *m_title;
    QToolButton *m_previous;
    QToolButton *m_next;
    QMap<QDate, int> m_markers;
    QDate m_today;
};

} // namespace vormeld
