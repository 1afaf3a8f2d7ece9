#pragma once

#include "features/mail/domain_mail_connection.h"

#include <QList>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QToolButton;

namespace vormeld {

class BottomSheet;
class LabeledTextField;
class LoadingButton;
class ProviderContainer;

// A preset of the connect sheet's provider list: the servers of one hosting or
// mail provider. The security flags come from detectMailSettings, not from here.
struct MailProviderPreset
{
    QString label;
    QString imapHost;
    int imapPort = 993;
    QString smtpHost;
    int smtpPort = 465;
    QString note; // empty: none
};

// The example domain of the host hints and of the Bluehost / HostGator preset,
// which the user replaces with their own.
inline constexpr auto kPlaceholderMailDomain = "yourdomain.com";

// The seventeen presets, in the order of the drop-down.
const QList<MailProviderPreset> &mailProviderPresets();

// What the sheet hands to the connection for the fields as typed: the address
// and name trimmed (an empty name becomes the address's part before its first
// "@"), the password as typed, each host trimmed (empty counts as absent), each
// port's trimmed text as a whole number, else 993 and 465.
DomainMailConnectRequest connectRequestFromFields(const QString &email, const QString &password,
                                                  const QString &displayName, const QString &imapHost,
                                                  const QString &imapPort, const QString &smtpHost,
                                                  const QString &smtpPort);

// The own-domain connect form, shown in a bottom sheet. Fields are checked when
// "Connect" is pressed: "Enter a valid email" (empty or no "@"), "Required"
// (the password and both hosts). Choosing a preset overwrites the four server
// fields. While the connection runs the button is disabled and the sheet can
// still be closed; once connected the sheet closes itself. The box at the top
// shows the connection's error without its "Exception: " prefix.
//
// Children by objectName: "providerDropdown", "providerNote", the labelled
// fields "emailField", "passwordField", "displayNameField", "imapHostField",
// "imapPortField", "smtpHostField", "smtpPortField", and "connectButton",
// "connectError", "closeButton".
class DomainMailConnectScreen : public QWidget
{
    Q_OBJECT
public:
    DomainMailConnectScreen(ProviderContainer &container, QWidget *parent = nullptr);

    LabeledTextField *field(const char *objectName) const;
    // The preset chosen last, none at first.
    std::optional<int> selectedPreset() const { return m_selected; }

signals:
    void closeRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _applyProvider(int index);
    QCoro::Task<> _connect();
    bool validate();
    void showConnection(const DomainMailConnectionState &state);
    void applyTheme();

    ProviderContainer &m_container;
    std::optional<int> m_selected;
    QComboBox *m_dropdown;
    QLabel *m_arrow;
    QLabel *m_noteIcon;
    QLabel *m_note;
    QWidget *m_noteRow;
    QLabel *m_error;
    LabeledTextField *m_email;
    LabeledTextField *m_password;
    LabeledTextField *m_displayName;
    LabeledTextField *m_imapHost;
    LabeledTextField *m_imapPort;
    LabeledTextField *m_smtpHost;
    LabeledTextField *m_smtpPort;
    LoadingButton *m_connect;
    QToolButton *m_close;
    QLabel *m_globe;
};

// Opens the connect sheet over `anchor`'s window and returns at once.
BottomSheet *showDomainMailConnect(QWidget *anchor, ProviderContainer &container);

} // namespace vormeld
