#pragma once

#include "data/repositories/team_repository.h"

#include <QCoroTask>
#include <QWidget>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace vormeld {

class BusyButton;
class ProviderContainer;

// The top bar of a page pushed over another: the way back and the title.
QWidget *pushedPageBar(ProviderContainer &container, const QString &title);

// "Team Members" ("/team"): invite people by address, the live list of
// invitations and members, renewing a pending invitation and removing a member.
class TeamScreen : public QWidget
{
    Q_OBJECT
public:
    explicit TeamScreen(ProviderContainer &container, QWidget *parent = nullptr);

    bool isInviting() const { return m_inviting; }
    QString inviteError() const;
    QLineEdit *emailField() const { return m_email; }

    QCoro::Task<> _invite();
    QCoro::Task<> _resend(TeamMember member);
    QCoro::Task<> _confirmRemove(TeamMember member);

private:
    void showMembers(const AsyncValue<QList<TeamMember>> &members);
    void showInviting();
    void _snack(const QString &text, bool error = false);

    ProviderContainer &m_container;
    QLineEdit *m_email;
    QLabel *m_inviteError;
    BusyButton *m_inviteButton;
    QVBoxLayout *m_members;
    bool m_inviting = false;
};

} // namespace vormeld
