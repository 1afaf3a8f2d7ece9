/*
 * Asks the user to confirm an action and hands the answer back to a coroutine. confirm() creates
 * the dialog, opens it and suspends until it finishes; only an accepted result becomes true. A
 * caller that keeps the dialog open during its work instead listens to confirmClicked() and
 * switches the busy state, which disables the buttons and makes reject() do nothing.
 */
#include "ui/widgets/confirm_dialog.h"

#include "ui/theme/style_roles.h"
#include "ui/widgets/await_result.h"
#include "ui/widgets/vormeld_loader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vormeld {

void setConfirmingButton(QPushButton *confirm, QPushButton *cancel)
{
    // A focused auto-default button is the one Enter presses; the confirming
    // button is pressed from anywhere else in the dialog.
    cancel->setAutoDefault(true);
    confirm->setAutoDefault(true);
    confirm->setDefault(true);
}

// The loader is a child of m_confirm, so m_confirm must stay declared before m_loader: members are
// initialised in the order of their declaration.
ConfirmDialog::ConfirmDialog(const QString &title, const QString &text, const QString &confirmLabel,
                             QWidget *parent)
    : QDialog(parent),
      m_cancel(new QPushButton(tr("Cancel"), this)),
      m_confirm(new QPushButton(confirmLabel, this)),
      m_loader(new VormeldLoader(20, m_confirm)),
      m_confirmLabel(confirmLabel)
{
    setWindowTitle(title);
    setModal(true);
    setMinimumWidth(360);

    auto *titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("title"));
    // Plain text shows a name such as "<b>" as typed, where QLabel's automatic detection could
    // take it for markup.
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setWordWrap(true);
    setTextStyle(titleLabel, TextStyle::HeadlineSmall);

    auto *textLabel = new QLabel(text, this);
    textLabel->setObjectName(QStringLiteral("text"));
    textLabel->setTextFormat(Qt::PlainText);
    textLabel->setWordWrap(true);
    setTextStyle(textLabel, TextStyle::BodyMedium);

    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_confirm->setObjectName(QStringLiteral("confirmButton"));
    setConfirmingButton(m_confirm, m_cancel);
    m_confirm->setFocus(); // nothing to type: the dialog opens on its answer
    setButtonStyle(m_cancel, ButtonStyle::Text);
    setButtonStyle(m_confirm, ButtonStyle::Danger);
    auto *loaderLayout = new QHBoxLayout(m_confirm);
    loaderLayout->setContentsMargins(0, 0, 0, 0);
    loaderLayout->addWidget(m_loader, 0, Qt::AlignCenter);
    m_loader->hide();

    connect(m_cancel, &QPushButton::clicked, this, &ConfirmDialog::reject);
    // Listeners run while the dialog is still open. The flag is read after them, so a directly
    // connected slot can still turn accepting off for this click.
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        emit confirmClicked();
        if (m_acceptOnConfirm)
            accept();
    });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(16);
    layout->addWidget(titleLabel);
    layout->addWidget(textLabel);
    layout->addSpacing(8);
    layout->addLayout(buttons);
}

void ConfirmDialog::setBusy(bool busy)
{
    m_busy = busy;
    m_cancel->setEnabled(!busy);
    // A disabled default button does not answer Enter either, so the work cannot be started twice
    // from the keyboard.
    m_confirm->setEnabled(!busy);
    // Keep the button's width while the label gives way to the loader.
    if (busy)
        m_confirm->setMinimumWidth(m_confirm->width());
    m_confirm->setText(busy ? QString() : m_confirmLabel);
    m_loader->setVisible(busy);
}

void ConfirmDialog::reject()
{
    // Escape and the window's close button both come through here. accept() is not held back, so
    // work that succeeds can close the dialog while it is still busy.
    if (!m_busy)
        QDialog::reject();
}

QCoro::Task<bool> confirm(QWidget *parent, const QString &title, const QString &text,
                          const QString &confirmLabel)
{
    QPointer<ConfirmDialog> dialog = new ConfirmDialog(title, text, confirmLabel, parent);
    dialog->open();
    const int result = co_await awaitResult(dialog.data(), &QDialog::finished, QDialog::Rejected);
    // Null when the parent was destroyed during the wait and took the dialog with it; nothing is
    // then left to delete.
    if (dialog)
        dialog->deleteLater();
    co_return result == QDialog::Accepted;
}

} // namespace vormeld
