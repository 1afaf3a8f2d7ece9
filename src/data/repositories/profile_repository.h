#pragma once

#include "data/core_providers.h"
#include "platform/backend/json.h"

#include <QCoroTask>
#include <QPointer>

#include <memory>
#include <optional>

namespace vormeld {

class BackendClient;

// The signed-in user's `profiles` row (its `id` is the auth user id). Every
// operation is a no-op while signed out: nothing is sent and nothing fails.
class ProfileRepository
{
public:
    explicit ProfileRepository(BackendClient &client);

    // The row, or std::nullopt when signed out or when the user has none.
    QCoro::Task<std::optional<Row>> fetchProfile() const;
    // Upserts (on `id`) the row of `userId` with these values; columns not given
    // (`theme_name`) keep theirs. The domain e-mail is stored trimmed, or null
    // when absent or blank; the other texts as given.
    QCoro::Task<> createProfile(QString userId, QString firstName, QString lastName, QString businessName,
                                std::optional<QString> businessDomainEmail) const;
    // Sets `theme_name` of the signed-in user's row.
    QCoro::Task<> updateTheme(QString themeId) const;
    // Sets the four columns of the signed-in user's row (domain e-mail as in createProfile).
    QCoro::Task<> updateProfile(QString firstName, QString lastName, QString businessName,
                                std::optional<QString> businessDomainEmail) const;

private:
    // The client; throws the client-closed error once it has gone (a holder of
    // the repository may call it after a wait that outlived the client).
    BackendClient &client() const;

    QPointer<BackendClient> m_client;
};

inline const auto profileRepositoryProvider = Provider<std::shared_ptr<ProfileRepository>>(
    [](Ref &ref) { return std::make_shared<ProfileRepository>(*ref.watch(backendClientProvider)); });

} // namespace vormeld
