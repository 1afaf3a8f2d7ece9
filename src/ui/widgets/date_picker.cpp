/*
 * Lets the user choose a day in a modal calendar dialog. The constructor sets the allowed range
 * and leads OK and an activated day to accept(), Cancel to reject(). pick() opens such a dialog,
 * suspends until it finishes, reads the date and deletes the dialog; any ending but acceptance
 * gives an empty optional.
 */
#include "ui/widgets/date_picker.h"

#include "ui/theme/style_roles.h"
#include "ui/widgets/await_result.h"
#include "ui/widgets/confirm_dialog.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTextCharFormat>
#include <QVBoxLayout>

#include <algorithm>

namespace vormeld {

DatePicker::DatePicker(QDate initial, QDate first, QDate last, QWidget *parent)
    : QDialog(parent), m_calendar(new QCalendarWidget(this))
{
    setObjectName(QStringLiteral("datePicker"));
    setWindowTitle(QStringLiteral("Select date"));
    setModal(true);
    // The range widens to take in an initial date outside it: with first on the 10th, last on the
    // 20th and initial on the 5th, it runs from the 5th to the 20th.
    if (initial.isValid()) {
        first = std::min(first, initial);
        last = std::max(last, initial);
    }
    m_calendar->setObjectName(QStringLiteral("calendar"));
    m_calendar->setDateRange(first, last);
    // Set after the range, since the calendar keeps its selection within it. Without a valid
    // initial date the picker starts on the first allowed day.
    m_calendar->setSelectedDate(initial.isValid() ? initial : first);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // Weekends in the theme's text colour: Qt's default red does not reach
    // 4.5:1 on white nor on the dark dialogs.
    for (const Qt::DayOfWeek day : {Qt::Saturday, Qt::Sunday})
        m_calendar->setWeekdayTextFormat(day, QTextCharFormat());
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("pickerCancel"));
    setButtonStyle(cancel, ButtonStyle::Text);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("pickerOk"));
    setButtonStyle(ok, ButtonStyle::Text);
    setConfirmingButton(ok, cancel);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_calendar, &QCalendarWidget::activated, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 12);
    layout->addWidget(m_calendar);
    layout->addLayout(buttons);
}

QDate DatePicker::selectedDate() const
{
    return m_calendar->selectedDate();
}

QCoro::Task<std::optional<QDate>> DatePicker::pick(QWidget *parent, QDate initial, QDate first, QDate last)
{
    QPointer<DatePicker> picker = new DatePicker(initial, first, last, parent);
    // The dialog must outlive its closing, as the chosen date is read from it afterwards.
    picker->setAttribute(Qt::WA_DeleteOnClose, false);
    picker->open();
    const int result = co_await awaitResult(picker.data(), &QDialog::finished, int(QDialog::Rejected));
    std::optional<QDate> chosen;
    // The pointer is null when the parent was destroyed during the wait; there is then no calendar
    // to read, and chosen stays empty.
    if (picker && result == QDialog::Accepted)
        chosen = picker->selectedDate();
    delete picker.data();
    co_return chosen;
}

} // namespace vormeld
