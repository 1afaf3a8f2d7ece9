#pragma once

#include <QCoroTask>
#include <QDate>
#include <QDialog>

#include <optional>

class QCalendarWidget;

namespace vormeld {

// The application's one date picker: a modal calendar between `first` and
// `last` with "Cancel" and "OK"; a double click or Return picks the date too.
// The range widens to take in `initial`, so the picker never opens on a date it
// could not show.
//
// Children by objectName: "calendar", "pickerCancel", "pickerOk".
class DatePicker : public QDialog
{
    Q_OBJECT
public:
    DatePicker(QDate initial, QDate first, QDate last, QWidget *parent = nullptr);

    // Opens the picker over `parent` (with open()) and waits: the chosen date,
    // or nothing when it was cancelled or closed.
    static QCoro::Task<std::optional<QDate>> pick(QWidget *parent, QDate initial, QDate first, QDate last);

    QCalendarWidget *calendar() const { return m_calendar; }
    QDate selectedDate() const;

private:
    QCalendarWidget *m_calendar;
};

} // namespace vormeld
