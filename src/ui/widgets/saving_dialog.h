#pragma once

#include <QCoroTask>
#include <QDialog>
#include <QStringList>

#include <functional>
#include <optional>

class QPushButton;

namespace vormeld {

class BusyButton;
class ErrorBox;

// Keeps a dialog's typed text from being dropped by a stray Escape: the texts
// of its fields are noted when it is first shown, and `mayReject()` answers
// whether a reject may go on now. When a field differs it answers false and
// asks "Discard changes?"; answered "Discard", it rejects the dialog itself
// (mayReject() then answers true). A dialog's reject() calls it first.
class DiscardGuard : public QObject
{
public:
    explicit DiscardGuard(QDialog *dialog);

    bool mayReject();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QStringList typedTexts() const;
    QCoro::Task<> ask();

    QDialog *m_dialog; // the parent
    std::optional<QStringList> m_opened;
    bool m_asking = false;
    bool m_discarded = false;
};

// A modal form that writes through the backend, with "Cancel", a save button
// that shows the loader while the write runs, and an error box for a failed
// write. The subclass lays them out (cancelButton, saveButton, errorBox).
//
// While a write runs, "Cancel", the save button, Escape and the window's close
// button do nothing, so a finished write always closes the dialog with Accepted
// and its opener always learns of it. A failed write keeps the entries, ends the
// busy state and shows the error's text (in errorBox(), unless the subclass
// shows it its own way). Every other way out is Rejected.
//
// "Cancel" discards what was typed. Escape and the window's close button, easy
// to press by mistake, first ask whether to discard when a text field differs
// from what it held when the dialog opened; answered no, the dialog stays.
class SavingDialog : public QDialog
{
    Q_OBJECT
public:
    bool isSaving() const { return m_saving; }
    void reject() override;

protected:
    SavingDialog(const QString &saveLabel, QWidget *parent);

    QPushButton *cancelButton() const { return m_cancel; }
    BusyButton *saveButton() const { return m_saveButton; }
    ErrorBox *errorBox() const { return m_error; }

    // Runs `write` as described above; does nothing while a write runs.
    QCoro::Task<> save(std::function<QCoro::Task<>()> write);

    // Shows a failed write's text; an empty text clears it. Called when a write
    // starts (empty) and after a failed one, once the busy state has ended.
    virtual void showSaveError(const QString &text);

    // Opens on the first text field (a form without one on its first control):
    // the two buttons stand first in the focus chain,
    // and Enter on a focused Cancel would close the form.
    void showEvent(QShowEvent *event) override;

private:
    void setSaving(bool saving);

    ErrorBox *m_error;
    QPushButton *m_cancel;
    BusyButton *m_saveButton;
    bool m_saving = false;
    DiscardGuard *m_guard;
};

} // namespace vormeld
