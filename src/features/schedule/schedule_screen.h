#pragma once

#include "platform/async/midnight_timer.h"
#include "platform/backend/json.h"
#include "platform/state/async_value.h"
#include "ui/widgets/confirm_dialog.h"

#include <QCoroTask>
#include <QDate>
#include <QFrame>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace vormeld {

class AppointmentRepository;
class NotificationService;
class ProviderContainer;
class ScheduleCalendar;
class ScreenRegistry;

namespace schedule {
// The rows that start on each local day (rows without a readable start left out).
QMap<QDate, QList<Row>> entriesByDay(const QList<Row> &rows);
// "No appointments today", or "No appointments on " and the day as "MMM d".
QString emptyDayText(QDate day, QDate today);
// "Delete "<title>" with <customer>?", a blank line and "This cannot be undone.".
QString deleteQuestion(const Row &row);
} // namespace schedule

// One entry of the day list: the kind's icon, start and end time, the kind's
// badge with the title, the customer, the place or platform, the notes and the
// status chip. A click outside the share and delete buttons asks to edit it.
//
// Children by objectName: "kindBadge", "entryTitle", "startTime", "endTime",
// "customerName", "location", "platform", "description", "statusChip",
// "shareButton", "deleteButton".
class AppointmentCard : public QFrame
{
    Q_OBJECT
public:
    AppointmentCard(const Row &row, QDateTime now, QWidget *parent = nullptr);

signals:
    void editRequested();
    void shareRequested();
    void deleteRequested();
};

// The Schedule tab ("/schedule"): the month calendar with the entries' markers
// and the selected day's entries as cards, live. Adds, edits and deletes
// entries and opens the global search.
//
// Children by objectName: "searchButton", "shareScheduleButton", "addButton", "loader", "errorText",
// "calendar" (a ScheduleCalendar), "dayList", AppointmentCards, "emptyDay" with
// "emptyDayText".
class ScheduleScreen : public QWidget
{
    Q_OBJECT
public:
    explicit ScheduleScreen(ProviderContainer &container, QWidget *parent = nullptr);

    ScheduleCalendar *calendar() const { return m_calendar; }
    // The open delete question, or null.
    ConfirmDialog *deleteDialog() const { return m_deleteDialog; }

    void openNewEntry();
    void confirmDelete(const Row &row);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    QCoro::Task<> deleteEntry(Row row, QPointer<ConfirmDialog> dialog);

    ProviderContainer &m_container;
    std::shared_ptr<AppointmentRepository> m_repository;
    std::shared_ptr<NotificationService> m_notifications;
    AsyncValue<QList<Row>> m_entries;
    QDateTime m_selectedDay;
    QStackedWidget *m_body;
    QLabel *m_error;
    ScheduleCalendar *m_calendar;
    QStackedWidget *m_day;
    QVBoxLayout *m_list;
    QLabel *m_emptyText;
    QPushButton *m_add;
    QPointer<ConfirmDialog> m_deleteDialog;
    // "today" in the calendar and the day's texts follow the date.
    std::unique_ptr<MidnightTimer> m_newDay;
};

void registerScheduleScreen(ScreenRegistry &registry);

} // namespace vormeld
