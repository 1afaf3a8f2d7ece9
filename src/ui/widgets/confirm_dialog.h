#pragma once

#include <QCoroTask>
#include <QDialog>

class QLabel;
class QPushButton;

namespace vormeld {

class VormeldLoader;

// The keys of every dialog: Enter presses `confirm`, the dialog's default
// button, unless the keyboard focus stands on `cancel`, which Enter then
// presses; Escape rejects the dialog (QDialog's own). A dialog with nothing to
// type in gives `confirm` the first focus itself.
void setConfirmingButton(QPushButton *confirm, QPushButton *cancel);

// A question before a destructive action: a title, a plain text, "Cancel" and a
// red confirm button. Opened with open(), never exec().
//
// By default the confirm button accepts the dialog. A dialog that does the work
// itself while staying open (and stays open when it fails) turns that off with
// setAcceptOnConfirm(false), listens to confirmClicked() and shows setBusy(true)
// meanwhile: both buttons disabled, a small loader in the confirm button's place.
class ConfirmDialog : public QDialog
{
    Q_OBJECT
public:
    ConfirmDialog(const QString &title, const QString &text, const QString &confirmLabel,
                  QWidget *parent = nullptr);

    QPushButton *cancelButton() const { return m_cancel; }
    // While busy, Escape and the window's close button do nothing either.
    void reject() override;
    QPushButton *confirmButton() const { return m_confirm; }

    void setAcceptOnConfirm(bool accept) { m_acceptOnConfirm = accept; }
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

signals:
    void confirmClicked();

private:
    QPushButton *m_cancel;
    QPushButton *m_confirm;
    VormeldLoader *m_loader;
    QString m_confirmLabel;
    bool m_acceptOnConfirm = true;
    bool m_busy = false;
};

// Opens a ConfirmDialog over `parent` and answers true when the user confirms;
// false on "Cancel", Escape, closing it, or when the parent goes away first.
QCoro::Task<bool> confirm(QWidget *parent, const QString &title, const QString &text,
                          const QString &confirmLabel);

} // namespace vormeld
