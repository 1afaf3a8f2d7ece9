/*
 * Takes the id from the client at construction, then from each auth event; an event without a
 * session gives the empty text.
 */
#include "data/signed_in_user_provider.h"

#include "data/repositories/signed_in_user.h"
#include "platform/backend/backend_client.h"

namespace vormeld {

MailUserNotifier::MailUserNotifier(BackendClient &client) : StateNotifier(signedInUserId(client).value_or(QString()))
{
    m_authEvents = client.auth().onAuthStateChange().listen([this](const AuthState &auth) {
        setState(auth.session ? auth.session->user.id : QString());
    });
}

} // namespace vormeld
