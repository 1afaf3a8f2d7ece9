/*
 * Runs a modal form's write as a coroutine and guards its typed text against an accidental close.
 * save() turns the busy state on, awaits the write, then closes with Accepted or goes back to
 * editing with the error shown. reject() is the gate for Escape and the close button: a running
 * write blocks it, and DiscardGuard may hold it back, ask, and call reject() again after a yes.
 * Code that resumes after an await first checks that the dialog still exists.
 */
#include "ui/widgets/saving_dialog.h"

#include "platform/error/error.h"
#include "ui/theme/style_roles.h"
#include "ui/widgets/busy_button.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/error_box.h"

#include "platform/async/fire_and_forget.h"

#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

namespace vormeld {

DiscardGuard::DiscardGuard(QDialog *dialog) : QObject(dialog), m_dialog(dialog)
{
    dialog->installEventFilter(this);
}

bool DiscardGuard::eventFilter(QObject *, QEvent *event)
{
    // Only the first show takes the snapshot, so a dialog hidden and shown again is still compared
    // with its first texts.
    if (event->type() == QEvent::Show && !m_opened)
        m_opened = typedTexts();
    return false;
}

// The texts are compared as one list, by position, so a field added or removed since the first
// show counts as a change too.
QStringList DiscardGuard::typedTexts() const
{
    QStringList texts;
    for (const QLineEdit *edit : m_dialog->findChildren<QLineEdit *>())
        texts << edit->text();
    for (const QPlainTextEdit *edit : m_dialog->findChildren<QPlainTextEdit *>())
        texts << edit->toPlainText();
    for (const QTextEdit *edit : m_dialog->findChildren<QTextEdit *>())
        texts << edit->toPlainText();
    return texts;
}

bool DiscardGuard::mayReject()
{
    if (m_discarded)
        return true;
    // The question is already open; a second Escape must not stack another.
    if (m_asking)
        return false;
    if (!m_opened || typedTexts() == *m_opened)
        return true;
    fireAndForget(ask(), QStringLiteral("DiscardGuard.ask"));
    return false;
}

QCoro::Task<> DiscardGuard::ask()
{
    m_asking = true;
    QPointer<QDialog> dialog = m_dialog;
    const bool discard = co_await confirm(m_dialog, QStringLiteral("Discard changes?"),
                                          QStringLiteral("What you typed in this form will be lost."),
                                          QStringLiteral("Discard"));
    if (!dialog)
        co_return;
    m_asking = false;
    if (!discard)
        co_return;
    // reject() asks mayReject() again, which this flag lets through; it is cleared afterwards so
    // that a reopened dialog is guarded again.
    m_discarded = true;
    dialog->reject();
    m_discarded = false;
}

SavingDialog::SavingDialog(const QString &saveLabel, QWidget *parent)
    : QDialog(parent),
      m_error(new ErrorBox(this)),
      m_cancel(new QPushButton(QStringLiteral("Cancel"), this)),
      m_saveButton(new BusyButton(saveLabel, this)),
      m_guard(new DiscardGuard(this))
{
    setModal(true);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    setButtonStyle(m_cancel, ButtonStyle::Text);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    setConfirmingButton(m_saveButton, m_cancel);
    // Goes past SavingDialog::reject(), and so past the discard question.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (!m_saving)
            QDialog::reject();
    });
}



void SavingDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (QWidget *focused = focusWidget(); focused && focused != m_cancel && focused != m_saveButton)
        return;
    // The first text field, where typing goes; a form without one opens on
    // its first other control.
    QWidget *first = nullptr;
    // With the chain Cancel, Save, check box, line edit, the check box is kept as a fallback and
    // the line edit wins.
    for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (w == m_cancel || w == m_saveButton || !isAncestorOf(w) || !w->isVisibleTo(this) || !w->isEnabled()
            || !(w->focusPolicy() & Qt::TabFocus))
            continue;
        if (qobject_cast<QLineEdit *>(w) || qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QTextEdit *>(w)) {
            first = w;
            break;
        }
        if (!first)
            first = w;
    }
    if (first)
        first->setFocus(Qt::TabFocusReason);
}

void SavingDialog::setSaving(bool saving)
{
    m_saving = saving;
    m_cancel->setEnabled(!saving);
    m_saveButton->setBusy(saving);
}

void SavingDialog::reject()
{
    // A write under way finishes first, so that its outcome is never lost.
    if (m_saving || !m_guard->mayReject())
        return;
    QDialog::reject();
}


void SavingDialog::showSaveError(const QString &text) { m_error->setText(text); }

QCoro::Task<> SavingDialog::save(std::function<QCoro::Task<>()> write)
{
    if (m_saving)
        co_return;
    setSaving(true);
    showSaveError({});
    QPointer self = this;
    std::exception_ptr failure;
    try {
        QCoro::Task<> writing = write();
        co_await std::move(writing);
    } catch (...) {
        // Only stored here: the dialog may be gone by now, so `self` is checked before the error
        // is shown.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        setSaving(false);
        showSaveError(errorText(failure));
        co_return;
    }
    // The busy state stays: the dialog is closing.
    done(QDialog::Accepted);
}

} // namespace vormeld
