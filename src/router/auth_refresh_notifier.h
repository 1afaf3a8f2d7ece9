#pragma once

#include "platform/async/stream.h"
#include "platform/backend/auth_types.h"

#include <QObject>

namespace vormeld {

// The router's refresh signal: notified() on every authentication event (sign-in,
// sign-out, token refresh, user update, and the current state that the stream
// replays to each new subscriber), so the redirect runs again.
class AuthRefreshNotifier : public QObject
{
    Q_OBJECT
public:
    // Subscribes to `authChanges` at once.
    explicit AuthRefreshNotifier(const Stream<AuthState> &authChanges, QObject *parent = nullptr);

    // Cancels the subscription and drops every listener; nothing is notified afterwards.
    void dispose();

Q_SIGNALS:
    void notified();

private:
    Subscription m_sub;
};

} // namespace vormeld
