#include "ui/widgets/date_picker.h"

#include "ui/theme/style_roles.h"
#include "ui/widgets/await_result.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vormeld {

QCoro::Task<std::optional<QDate>> DatePicker::pick(QWidget *parent, QDate initial, QDate first, QDate last)
{
    QPointer<QDialog> dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("datePicker"));
    dialog->setWindowTitle(QStringLiteral("Select date"));
    dialog->setModal(true);
    auto *calendar = new QCalendarWidget(dialog);
    calendar->setObjectName(QStringLiteral("calendar"));
    calendar->setDateRange(std::min(first, initial), std::max(last, initial));
    calendar->setSelectedDate(initial);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("pickerCancel"));
    setButtonStyle(cancel, ButtonStyle::Text);
    auto *ok = new QPushButton(QStringLiteral("OK"), dialog);
    ok->setObjectName(QStringLiteral("pickerOk"));
    setButtonStyle(ok, ButtonStyle::Text);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(calendar, &QCalendarWidget::activated, dialog, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(20, 20, 20, 12);
    layout->addWidget(calendar);
    layout->addLayout(buttons);

    dialog->open();
    const int result = co_await awaitResult(dialog.data(), &QDialog::finished, int(QDialog::Rejected));
    if (!dialog)
        co_return std::nullopt;
    const QDate chosen = calendar->selectedDate();
    dialog->deleteLater();
    if (result != QDialog::Accepted)
        co_return std::nullopt;
    co_return chosen;
}

} // namespace vormeld
