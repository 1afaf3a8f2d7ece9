#pragma once

#include "platform/backend/json.h"

#include <QCoroTask>
#include <QDialog>

#include <optional>

class QAction;
class QLabel;
class QPushButton;
class QToolButton;

namespace vormeld {

namespace icons {
enum class AppIcon;
}

class BusyButton;
class DiscardGuard;
class CustomerPicker;
class LabeledTextField;
class ProviderContainer;
class Router;

// The modal dialog that starts a conversation: a customer name and a subject,
// optionally an e-mail address and a phone number, and optionally a link to a
// customer picked from the live customer list. "Create" inserts the
// conversation, links it to the picked customer, closes the dialog and opens
// the new conversation over the page that opened it.
//
// Children by objectName: "title", "customerNameField", "subjectField",
// "emailField", "phoneField" (LabeledTextField), "linkCustomerButton",
// "customerPicker" (CustomerPicker), "linkedBanner" (with "linkedText" and
// "clearLinkButton"), "cancelButton", "createButton" (BusyButton).
class NewConversationDialog : public QDialog
{
    Q_OBJECT
public:
    NewConversationDialog(ProviderContainer &container, QWidget *parent);

    bool isBusy() const { return m_busy; }
    bool isPickerOpen() const { return m_pickerOpen; }
    std::optional<QString> linkedCustomerId() const { return m_linkedId; }

    // While a creation runs, Escape and the window's close button do nothing;
    // after typing they ask before dropping it ("Cancel" drops it at once).
    void reject() override;

protected:
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> _submit();
    bool validate();
    void _selectCustomer(const Row &customer);
    void _filterCustomers(const QString &search, const QList<Row> &customers);
    void _clearCustomerLink();
    void openPicker();
    void closePicker();
    void setBusy(bool busy);
    void updateLinkArea();
    void updateIcons();

    ProviderContainer &m_container;
    const std::shared_ptr<Router> m_router;
    DiscardGuard *m_guard;
    bool m_busy = false;
    bool m_pickerOpen = false;
    std::optional<QString> m_linkedId;
    std::optional<QString> m_linkedName;
    QList<Row> m_customers; // the live list; empty while it loads or after it failed
    QList<Row> m_filtered;

    LabeledTextField *m_name;
    LabeledTextField *m_subject;
    LabeledTextField *m_email;
    LabeledTextField *m_phone;
    QList<std::pair<QAction *, icons::AppIcon>> m_fieldIcons;
    QPushButton *m_linkButton;
    CustomerPicker *m_picker;
    QWidget *m_linkedBanner;
    QLabel *m_linkedText;
    QLabel *m_linkedIcon;
    QToolButton *m_clearLink;
    QPushButton *m_cancel;
    BusyButton *m_create;
};

// Opens the dialog over `opener` (window-modal, deleted when closed) and returns
// at once; the dashboard's quick actions open it the same way as the list.
NewConversationDialog *showNewConversationDialog(QWidget *opener, ProviderContainer &container);

} // namespace vormeld
