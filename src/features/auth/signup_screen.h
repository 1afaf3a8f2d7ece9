#pragma once

#include "features/auth/auth_page_flow.h"

#include <QCoroTask>
#include <QWidget>

#include <array>

class QAction;
class QLabel;

namespace vormeld {

class BusyButton;
class ErrorBox;
class LabeledTextField;
class ProviderContainer;

// The sign-up page at "/signup": creates the account, writes the user's profile
// row, copies the business name into the settings record and goes on to the tour.
//
// Children by objectName: the LabeledTextFields "firstNameField", "lastNameField",
// "emailField", "passwordField", "confirmPasswordField", "businessNameField",
// "domainEmailField" (the two password fields with a checkable QAction
// "togglePasswordVisibility"); "passwordChecklist" with the rows "rule0" to
// "rule4" (bool property "met"; QLabels "icon" and "text"); "errorBox"
// (ErrorBox); "createAccountButton" (BusyButton); "signInLink".
class SignupScreen : public QWidget
{
    Q_OBJECT
public:
    explicit SignupScreen(ProviderContainer &container, QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }

protected:
    void changeEvent(QEvent *event) override;
    // The router dropped the page: it is deleted soon, and a flow still under way
    // touches it no more.
    void closeEvent(QCloseEvent *event) override;

private:
    struct ChecklistRow
    {
        QWidget *row;
        QLabel *icon;
        QLabel *text;
    };
    struct HiddenField
    {
        LabeledTextField *field;
        QAction *toggle;
    };

    QCoro::Task<> _submit();
    // Shows each field's message (clearing the others'); true when all pass.
    bool checkFields();
    void setLoading(bool loading);
    void updateChecklist();
    void updateIcons();
    HiddenField hiddenField(const QString &label, const QString &objectName);

    ProviderContainer &m_container;
    AuthPageFlow m_flow;
    LabeledTextField *m_firstName;
    LabeledTextField *m_lastName;
    LabeledTextField *m_email;
    HiddenField m_password;
    HiddenField m_confirm;
    LabeledTextField *m_businessName;
    LabeledTextField *m_domainEmail;
    std::array<ChecklistRow, 5> m_rules{};
    ErrorBox *m_error;
    BusyButton *m_create;
    bool m_loading = false;
    bool m_closed = false;
};

} // namespace vormeld
