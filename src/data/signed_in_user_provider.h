#pragma once

#include "data/core_providers.h"
#include "platform/async/stream.h"
#include "platform/state/providers.h"

#include <QString>

namespace vormeld {

class BackendClient;

// The signed-in user's id, "" when nobody is signed in. State holders that keep
// one user's data watch it: a sign-out or another user's sign-in makes them
// anew, so nothing of one user reaches the next.
class MailUserNotifier : public StateNotifier<QString>
{
public:
    explicit MailUserNotifier(BackendClient &client);

private:
    Subscription m_authEvents;
};

inline const auto mailUserIdProvider = StateNotifierProvider<MailUserNotifier>(
    [](Ref &ref) { return std::make_unique<MailUserNotifier>(*ref.read(backendClientProvider)); });

} // namespace vormeld
