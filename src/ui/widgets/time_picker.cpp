/*
 * Builds a small dialog round a time edit, opens it without blocking and suspends the coroutine
 * until the dialog finishes. OK and Cancel end it through accept and reject, and only an accepted
 * result returns a time.
 */
#include "ui/widgets/time_picker.h"

#include "ui/theme/style_roles.h"
#include "ui/widgets/await_result.h"
#include "ui/widgets/confirm_dialog.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace vormeld {

QCoro::Task<std::optional<QTime>> TimePicker::pick(QWidget *parent, QTime initial)
{
    // A guarded pointer, since the parent owns the dialog and may delete it while the coroutine
    // waits.
    QPointer<QDialog> dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("timePicker"));
    dialog->setWindowTitle(QStringLiteral("Select time"));
    dialog->setModal(true);
    auto *heading = new QLabel(QStringLiteral("Select time"), dialog);
    setTextStyle(heading, TextStyle::LabelLarge);
    // An invalid initial time starts at 9:00, and seconds are dropped: 14:05:37 opens as 2:05 PM.
    auto *edit = new QTimeEdit(initial.isValid() ? QTime(initial.hour(), initial.minute()) : QTime(9, 0), dialog);
    edit->setObjectName(QStringLiteral("timeEdit"));
    edit->setDisplayFormat(QStringLiteral("h:mm AP"));
    edit->setMinimumHeight(40);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("pickerCancel"));
    setButtonStyle(cancel, ButtonStyle::Text);
    auto *ok = new QPushButton(QStringLiteral("OK"), dialog);
    ok->setObjectName(QStringLiteral("pickerOk"));
    setButtonStyle(ok, ButtonStyle::Text);
    setConfirmingButton(ok, cancel);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(20, 20, 20, 12);
    layout->setSpacing(12);
    layout->addWidget(heading);
    layout->addWidget(edit);
    layout->addLayout(buttons);
    dialog->setMinimumWidth(260);

    dialog->open();
    const int result = co_await awaitResult(dialog.data(), &QDialog::finished, int(QDialog::Rejected));
    // This check must precede any use of `edit`, which is a child of the dialog and dies with it.
    if (!dialog)
        co_return std::nullopt;
    const QTime chosen = edit->time();
    // Deferred, because the coroutine may be resumed from the dialog's own finished signal. It
    // stands before the result check so that a cancelled dialog is deleted too.
    dialog->deleteLater();
    if (result != QDialog::Accepted)
        co_return std::nullopt;
    co_return QTime(chosen.hour(), chosen.minute());
}

} // namespace vormeld
