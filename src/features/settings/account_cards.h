#pragma once

#include "data/repositories/social_records.h"

#include <QCoroTask>
#include <QDialog>
#include <QFrame>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace vormeld {

class BusyButton;
class DiscardGuard;
class ProviderContainer;

namespace settings {

// Whether an address handed over by the backend may go to the browser: https,
// or http to this machine only (the local backend).
bool isSecureSignInUrl(const QUrl &url);

// "Social Media Accounts": the connected Facebook pages, live, with "Connect" /
// "Add Account" (the network's consent page in the browser) and "Disconnect".
// The list is read afresh whenever the application comes back to the front
// while the card is shown.
class SocialAccountsCard : public QWidget
{
    Q_OBJECT
public:
    explicit SocialAccountsCard(ProviderContainer &container, QWidget *parent = nullptr);

    QPushButton *connectButton() const { return m_connect; }
    QToolButton *refreshButton() const { return m_refresh; }
    QList<SocialAccount> listed() const { return m_listed; }

private:
    void showAccounts(const QList<SocialAccount> &accounts);
    QCoro::Task<> _connectMeta();
    QCoro::Task<> _disconnectAccount(SocialAccount account);

    ProviderContainer &m_container;
    QToolButton *m_refresh;
    QPushButton *m_connect;
    QVBoxLayout *m_rows;
    QList<SocialAccount> m_listed;
    bool m_wasActive = true;
};

// "Account": the signed-in address and the account actions (password, team,
// what's new, support, the tour again, sign-out).
class AccountCard : public QWidget
{
    Q_OBJECT
public:
    explicit AccountCard(ProviderContainer &container, QWidget *parent = nullptr);

    QString emailShown() const;

private:
    QCoro::Task<> signOut();

    ProviderContainer &m_container;
    QLabel *m_email;
};

// Changes the password: the current one, the new one twice. Passwords are
// taken exactly as typed and never logged. Escape and the window's close
// button ask before they drop what was typed (DiscardGuard); "Cancel" does not.
class ChangePasswordDialog : public QDialog
{
    Q_OBJECT
public:
    ChangePasswordDialog(ProviderContainer &container, QWidget *parent = nullptr);

    QString errorText() const;
    bool isSaving() const { return m_saving; }
    void reject() override;

private:
    QCoro::Task<> _save();
    void setError(const QString &text);

    ProviderContainer &m_container;
    QLineEdit *m_currentCtrl;
    QLineEdit *m_newPasswordCtrl;
    QLineEdit *m_confirmCtrl;
    QLabel *m_error;
    QPushButton *m_cancel;
    BusyButton *m_update;
    DiscardGuard *m_guard;
    bool m_saving = false;
};

// "Delete Account": the danger zone; asks twice, then deletes the account on the
// backend, forgets it on this machine and shows the sign-in page.
class DeleteAccountCard : public QFrame
{
    Q_OBJECT
public:
    explicit DeleteAccountCard(ProviderContainer &container, QWidget *parent = nullptr);

    bool isDeleting() const { return m_deleting; }
    QPushButton *deleteButton() const { return m_button; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> _confirmAndDelete();
    void showDeleting();

    ProviderContainer &m_container;
    QPushButton *m_button;
    bool m_deleting = false;
};

// The second question before a deletion: "Delete Forever" only while the field
// holds exactly "DELETE".
class FinalDeleteDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FinalDeleteDialog(QWidget *parent = nullptr);
    QLineEdit *field() const { return m_field; }
    QPushButton *deleteButton() const { return m_delete; }

private:
    QLineEdit *m_field;
    QPushButton *m_delete;
};

} // namespace settings
} // namespace vormeld
