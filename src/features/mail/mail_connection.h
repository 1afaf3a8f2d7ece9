#pragma once

#include "data/core_providers.h"
#include "data/signed_in_user_provider.h"
#include "platform/async/stream.h"
#include "platform/backend/backend_client.h"
#include "platform/state/providers.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace vormeld {

// Whether a mail account of one kind is connected for the signed-in user.
struct MailConnectionState
{
    bool isConnected = false;
    bool isLoading = false;                // a connect or disconnect is running
    std::optional<QString> connectedEmail; // the address as the backend stored it
    std::optional<QString> error;          // the text of the last failure
    bool isChecking = false;               // the backend's row is being read
    bool checkFailed = false;              // the last read of the row failed: unknown whether connected

    struct Changes
    {
        std::optional<bool> isConnected;
        std::optional<bool> isLoading;
        std::optional<std::optional<QString>> connectedEmail;
        std::optional<QString> error;
        std::optional<bool> isChecking;
        std::optional<bool> checkFailed;
    };
    // A copy with the given fields; the others keep their values, except
    // `error`, which every copy replaces (a copy that gives none clears it).
    MailConnectionState copyWith(const Changes &changes) const;
    bool operator==(const MailConnectionState &) const = default;
};

using GmailConnectionState = MailConnectionState;
using DomainMailConnectionState = MailConnectionState;

// Whose mail a mailbox shows: the signed-in user and the account connected for
// them (no address while not connected).
struct MailAccount
{
    QString userId;
    bool isConnected = false;
    std::optional<QString> connectedEmail;

    static MailAccount of(const QString &userId, const MailConnectionState &connection)
    {
        return {userId, connection.isConnected, connection.isConnected ? connection.connectedEmail : std::nullopt};
    }
    bool operator==(const MailAccount &) const = default;
};

// The connection of one kind of account, recorded by the backend alone: the
// user's row in `table` (read for `email_address`). Nothing is stored locally;
// after a restart the check finds the row again.
//
// Made for one signed-in user (see mailUserIdProvider). At creation and on each
// sign-in or token refresh the row is read (isChecking meanwhile): a row sets
// connected with its address, no row resets a connected state, a failing read
// changes nothing but marks checkFailed until a read succeeds. A sign-out
// resets the state. Nothing is written once the holder is disposed.
class MailConnectionNotifier : public QObject, public StateNotifier<MailConnectionState>
{
public:
    // Deletes the signed-in user's rows (none when nobody is signed in), then
    // the initial state. A failed delete keeps the account connected and stores
    // the client's error text.
    QCoro::Task<> disconnect();

protected:
    MailConnectionNotifier(BackendClient &client, QString table);

    QCoro::Task<> _checkExistingConnection();
    void _listenToAuthChanges();
    // Connected with `address`, no longer loading.
    void succeed(std::optional<QString> address);
    // isLoading false and the failure's text; the connection stays as it was.
    void fail(const std::exception &error);
    // The signed-in user's row of `table`, if any.
    QCoro::Task<std::optional<Row>> fetchRow(QString userId) const;
    // After an await: the holder was deleted or disposed meanwhile, or the
    // client it works through has gone.
    static bool gone(const QPointer<MailConnectionNotifier> &self)
    {
        return !self || self->isDisposed() || !self->m_client;
    }
    // The client; throws the client-closed error once it has gone.
    BackendClient &client() const;

    QPointer<BackendClient> m_client;
    const QString m_table;
    // Bumped by every connect and disconnect: a check that read the row before
    // one of them finished must not undo it.
    int m_changes = 0;
    // Checks of the row started so far: only the newest one's answer is kept.
    int m_checks = 0;

private:
    Subscription m_authEvents;
};

} // namespace vormeld
