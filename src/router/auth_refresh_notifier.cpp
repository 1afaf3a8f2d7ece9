/*
 * Reduces each authentication event to a signal without data, so a listener has to read the
 * session itself.
 */
#include "router/auth_refresh_notifier.h"

#include <QPointer>

namespace vormeld {

AuthRefreshNotifier::AuthRefreshNotifier(const Stream<AuthState> &authChanges, QObject *parent)
    : QObject(parent)
{
    // The guarded pointer turns an event delivered after destruction into a no-op.
    m_sub = authChanges.listen([self = QPointer(this)](const AuthState &) {
        if (self)
            emit self->notified();
    });
}

void AuthRefreshNotifier::dispose()
{
    m_sub.cancel();
    disconnect(this, &AuthRefreshNotifier::notified, nullptr, nullptr);
}

} // namespace vormeld
