#pragma once

#include "features/auth/auth_repository.h"
#include "platform/backend/auth_types.h"
#include "platform/state/providers.h"

#include <QCoroTask>
#include <QObject>

#include <memory>
#include <optional>

namespace vormeld {

class ProviderContainer;

// The profile values typed on the sign-up page, as they travel in the new user's
// metadata (keys as the `profiles` columns). The page writes the profile row at
// once when the sign-up comes with a session; when it does not (the address has
// to be confirmed first), the first sign-in with a session writes it from here.
struct SignupProfile
{
    QString firstName;
    QString lastName;
    QString businessName;
    std::optional<QString> businessDomainEmail; // trimmed; none when blank

    QVariantMap toMetadata() const;
    // The values a sign-up stored in `metadata`; none when it holds none.
    static std::optional<SignupProfile> fromMetadata(const QVariantMap &metadata);
};

// Signs users in and up. Its state is the user of the last successful sign-in or
// sign-up (at first the user of the client's current session); a sign-out
// elsewhere does not change it, since the router and the screens read the
// client's session itself.
class AuthController : public QObject, public StateNotifier<std::optional<User>>
{
    Q_OBJECT
public:
    AuthController(std::shared_ptr<AuthRepository> repository, std::optional<User> initialUser,
                   ProviderContainer &container);
    // Over the root's backend client, starting with its current session's user.
    static std::unique_ptr<AuthController> create(Ref &ref);

    // Signs in, publishes the user, then copies the profile's business name into
    // the settings record (and writes a profile row that a confirmed sign-up
    // left pending). A refused sign-in reaches the caller and changes nothing.
    QCoro::Task<> signIn(QString email, QString password);
    // Creates the account with `profile` in its metadata and publishes the new
    // user (none when the backend returns none). Writes no profile row.
    QCoro::Task<> signUp(QString email, QString password, SignupProfile profile);
    // Copies the business name of the signed-in user's profile into the settings
    // record when it is not empty. When the user has no profile row yet but the
    // sign-up's metadata holds one, that row is written first. Never fails.
    QCoro::Task<> _syncProfileToSettings();

private:
    std::shared_ptr<AuthRepository> m_repository;
    ProviderContainer &m_container;
};

// Kept for the whole run. The sign-in and sign-up pages call its notifier.
inline const auto authControllerProvider = StateNotifierProvider<AuthController>(&AuthController::create);

} // namespace vormeld
