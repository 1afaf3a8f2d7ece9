/*
 * Runs the sign-in and sign-up calls of the repository, publishes the returned user as state, and
 * after a sign-in carries the profile's business name over to the settings. The sign-up form's
 * values travel as a metadata map, which the sync after a later sign-in turns back into a profile
 * when no row exists. Each coroutine watches itself through a QPointer, because the controller may
 * be destroyed while a request is under way.
 */
#include "features/auth/auth_controller.h"

#include "data/core_providers.h"
#include "data/repositories/profile_repository.h"
#include "platform/backend/backend_client.h"
#include "platform/error/error.h"
#include "services/settings/settings_providers.h"

#include <QPointer>

namespace vormeld {

namespace {

// The same keys serve the sign-up metadata and the fetched profile row, so changing one affects
// both reads.
const QString firstNameKey = QStringLiteral("first_name");
const QString lastNameKey = QStringLiteral("last_name");
const QString businessNameKey = QStringLiteral("business_name");
const QString domainEmailKey = QStringLiteral("business_domain_email");

} // namespace

// The three names are written even when empty, which lets fromMetadata() recognise the map; the
// domain address gets a key when there is one.
QVariantMap SignupProfile::toMetadata() const
{
    QVariantMap metadata{{firstNameKey, firstName}, {lastNameKey, lastName}, {businessNameKey, businessName}};
    if (businessDomainEmail)
        metadata.insert(domainEmailKey, *businessDomainEmail);
    return metadata;
}

std::optional<SignupProfile> SignupProfile::fromMetadata(const QVariantMap &metadata)
{
    // One of the three name keys is enough, and the missing ones become empty strings. A map with
    // just the domain address gives no profile.
    if (!metadata.contains(firstNameKey) && !metadata.contains(lastNameKey) && !metadata.contains(businessNameKey))
        return std::nullopt;
    SignupProfile profile{metadata.value(firstNameKey).toString(), metadata.value(lastNameKey).toString(),
                          metadata.value(businessNameKey).toString(), std::nullopt};
    // A blank value such as "  " trims to nothing and leaves the field unset.
    const QString domainEmail = metadata.value(domainEmailKey).toString().trimmed();
    if (!domainEmail.isEmpty())
        profile.businessDomainEmail = domainEmail;
    return profile;
}

AuthController::AuthController(std::shared_ptr<AuthRepository> repository, std::optional<User> initialUser,
                               ProviderContainer &container)
    : StateNotifier(std::move(initialUser)), m_repository(std::move(repository)), m_container(container)
{
}

std::unique_ptr<AuthController> AuthController::create(Ref &ref)
{
    BackendClient *client = ref.read(backendClientProvider);
    const auto &session = client->auth().currentSession();
    return std::make_unique<AuthController>(std::make_shared<AuthRepository>(*client),
                                            session ? std::optional<User>(session->user) : std::nullopt,
                                            ref.container());
}

QCoro::Task<> AuthController::signIn(QString email, QString password)
{
    // Taken before the first await, since `this` may be gone when the coroutine resumes.
    QPointer self = this;
    const AuthResponse response = co_await m_repository->signIn(std::move(email), std::move(password));
    if (!self)
        co_return;
    // A refused sign-in throws at the await above, so the earlier state stays. The user is
    // published before the sync, which may take further requests.
    setState(response.user);
    co_await _syncProfileToSettings();
}

QCoro::Task<> AuthController::signUp(QString email, QString password, SignupProfile profile)
{
    QPointer self = this;
    const AuthResponse response =
        co_await m_repository->signUp(std::move(email), std::move(password), profile.toMetadata());
    if (!self)
        co_return;
    setState(response.user);
}

QCoro::Task<> AuthController::_syncProfileToSettings()
{
    QPointer self = this;
    // The container outlives every holder in it; the session is read now, as the
    // repository does, so a later sign-out cannot mix two users' values.
    ProviderContainer &container = m_container;
    try {
        const auto profiles = container.read(profileRepositoryProvider);
        const auto &session = container.read(backendClientProvider)->auth().currentSession();
        // `pending` and `userId` are copies, so nothing after the first await reads `session`
        // again.
        const std::optional<SignupProfile> pending =
            session ? SignupProfile::fromMetadata(session->user.userMetadata) : std::nullopt;
        const QString userId = session ? session->user.id : QString();

        const std::optional<Row> row = co_await profiles->fetchProfile();
        if (!self)
            co_return;
        QString businessName;
        // An existing row wins over the metadata, even with an empty name. With neither row nor
        // metadata the name stays empty and the settings are left alone.
        if (row) {
            businessName = row->value(businessNameKey).toString();
        } else if (pending) {
            co_await profiles->createProfile(userId, pending->firstName, pending->lastName, pending->businessName,
                                             pending->businessDomainEmail);
            if (!self)
                co_return;
            businessName = pending->businessName;
        }
        // An empty name is skipped, so it cannot overwrite one already in the settings.
        if (!businessName.isEmpty())
            co_await container.notifier(settingsProvider).setBusinessName(businessName);
    } catch (const std::exception &error) {
        // The sign-in stands without it; the settings page shows the profile again.
        qWarning().noquote() << "Could not copy the profile into the settings:" << errorText(error);
    }
}

} // namespace vormeld
