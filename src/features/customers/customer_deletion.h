#pragma once

#include <QCoroTask>
#include <QDialog>

class QPushButton;

namespace vormeld {

// The question before a customer is deleted with its data: "Delete Customer",
// the name in bold, the box of what goes ("THIS WILL DELETE:" and four lines,
// the kept invoices muted), "This cannot be undone.", "Cancel" and the red
// "Delete Everything". Only "Delete Everything" accepts; Cancel and Escape
// reject. A click outside does nothing (it is a modal window of its own).
class CustomerDeleteDialog : public QDialog
{
    Q_OBJECT
public:
    // `name` as the texts use it: the customer's name, or "this customer".
    explicit CustomerDeleteDialog(const QString &name, QWidget *parent = nullptr);

    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *deleteButton() const { return m_delete; }

private:
    QPushButton *m_cancel;
    QPushButton *m_delete;
};

// Opens the question over `parent`; true only for "Delete Everything", false
// also when the parent goes away first.
QCoro::Task<bool> confirmCustomerDeletion(QWidget *parent, const QString &name);

// The notice shown while the deletion runs: the loader and "Deleting customer
// data…" on a card over the application, which blocks every other input. Only
// finish() closes it; Escape and the window's close button do nothing.
class DeletingNotice : public QDialog
{
    Q_OBJECT
public:
    explicit DeletingNotice(QWidget *parent);

    void finish();
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool m_finished = false;
};

} // namespace vormeld
