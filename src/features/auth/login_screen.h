#pragma once

#include "features/auth/auth_page_flow.h"

#include <QCoroTask>
#include <QWidget>

class QAction;
class QPushButton;

namespace vormeld {

class BusyButton;
class Clock;
class LabeledTextField;
class ProviderContainer;

// The sign-in page at "/login". After a sign-in it goes to "/dashboard", or to
// "/onboarding" while this machine has not completed the tour.
//
// Children by objectName: "emailField", "passwordField" (LabeledTextField),
// "forgotPasswordButton", "loginButton" (BusyButton), "signupLink".
class LoginScreen : public QWidget
{
    Q_OBJECT
public:
    explicit LoginScreen(ProviderContainer &container, QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }

protected:
    void changeEvent(QEvent *event) override;
    // The router dropped the page: it is deleted soon, and a flow still under way
    // touches it no more.
    void closeEvent(QCloseEvent *event) override;

private:
    QCoro::Task<> _login();
    QCoro::Task<> _forgotPassword();
    void setLoading(bool loading);
    void updateIcons();
    void showMessage(const QString &text, bool success = false);

    ProviderContainer &m_container;
    Clock &m_clock;
    AuthPageFlow m_flow;
    LabeledTextField *m_email;
    LabeledTextField *m_password;
    QAction *m_emailIcon;
    QAction *m_passwordIcon;
    QPushButton *m_forgot;
    BusyButton *m_login;
    bool m_loading = false;
    bool m_closed = false;
};

} // namespace vormeld
