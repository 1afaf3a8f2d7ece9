#pragma once

#include "features/mail/mail_outbox.h"
#include "platform/backend/json.h"
#include "ui/widgets/saving_dialog.h"

#include <QCoroTask>

#include <optional>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QStackedWidget;

namespace vormeld {

class ProviderContainer;
class VormeldLoader;

// Sends the text of one conversation message by e-mail through the connected
// Gmail account or own-domain mailbox, to the conversation's customer, a
// customer picked from the list, or an address typed in. With both accounts
// connected the user chooses (Gmail until then); with none it offers the mail
// page instead. A failure stays in the dialog with every choice kept; a send
// closes it and says where the mail went. While a send runs nothing closes it,
// so its outcome is always shown.
//
// Children by objectName: "methodArea" ("noAccountNotice" with "connectLink",
// "methodChoice" with "gmailMethod", "domainMethod", or "methodNotice");
// "linkedOption", "pickOption", "customOption", "customerLoader",
// "customerDropdown", "noCustomersText", "customAddressField", "dialogError",
// "cancelButton", "sendButton".
class SendMessageEmailDialog : public SavingDialog
{
    Q_OBJECT
public:
    enum class EmailMode { Linked, Pick, Custom };

    SendMessageEmailDialog(QString messageText, std::optional<QString> customerName,
                           std::optional<QString> customerEmail, ProviderContainer &container,
                           QWidget *parent = nullptr);

    EmailMode mode() const { return m_mode; }
    // The account a send would use now; none while neither is connected.
    std::optional<MailAccountKind> effectiveMethod() const;
    QString errorText() const;

protected:
    void showSaveError(const QString &text) override;

private:
    void _onModeChanged(EmailMode mode);
    QCoro::Task<> _loadCustomers();
    std::optional<QString> _resolvedEmail() const;
    std::optional<QString> _resolvedName() const;
    QCoro::Task<> _send();

    void showConnections();
    void showCustomers();
    void setError(const QString &text);

    const QString m_text;
    const std::optional<QString> m_customerName;
    const std::optional<QString> m_customerEmail;
    ProviderContainer &m_container;
    EmailMode m_mode;
    std::optional<MailAccountKind> m_chosen;
    QList<Row> m_customers;
    std::optional<Row> m_picked;
    bool m_loadingCustomers = false;

    QStackedWidget *m_methods;
    QWidget *m_noAccount;
    QWidget *m_choice;
    QRadioButton *m_gmailMethod;
    QRadioButton *m_domainMethod;
    QLabel *m_gmailAddress;
    QLabel *m_domainAddress;
    QWidget *m_notice;
    QLabel *m_noticeTitle;
    QLabel *m_noticeSubtitle;
    QRadioButton *m_linked = nullptr;
    QRadioButton *m_pick;
    QRadioButton *m_custom;
    QWidget *m_pickArea;
    VormeldLoader *m_customerLoader;
    QComboBox *m_customerDropdown;
    QLabel *m_noCustomers;
    QLineEdit *m_address;
    QLabel *m_error;
};

// Opens the dialog over `parent` (modal, with open()) and returns at once; it
// deletes itself once closed.
SendMessageEmailDialog *showSendMessageEmailDialog(QWidget *parent, ProviderContainer &container, QString messageText,
                                                   std::optional<QString> customerName,
                                                   std::optional<QString> customerEmail);

} // namespace vormeld
