/*
 * Reads and writes the profile row of the signed-in user. The methods first check the session and
 * finish quietly without one, then build one query and wait for it. They reach the backend through
 * `client()`, which turns a destroyed client into an error instead of a dangling access.
 */
#include "data/repositories/profile_repository.h"

#include "data/repositories/row_values.h"
#include "data/repositories/signed_in_user.h"
#include "platform/backend/backend_client.h"

namespace vormeld {

// Each operation reads the session and builds its query before its first wait,
// so the repository is not touched once a request is under way.

namespace {

const QString profiles = QStringLiteral("profiles");

QVariant domainEmailValue(const std::optional<QString> &email)
{
    // Absent, empty and blank all end as null, so the column never holds an empty text: "  "
    // becomes null and " shop " becomes "shop".
    const QString trimmed = email ? email->trimmed() : QString();
    return trimmed.isEmpty() ? QVariant() : QVariant(trimmed);
}

} // namespace

ProfileRepository::ProfileRepository(BackendClient &client) : m_client(&client) {}

BackendClient &ProfileRepository::client() const
{
    // A QPointer turns null by itself when its object is destroyed, which a plain reference could
    // not show.
    if (!m_client)
        throw NetworkError::clientClosed();
    return *m_client;
}

QCoro::Task<std::optional<Row>> ProfileRepository::fetchProfile() const
{
    const auto userId = signedInUserId(client());
    if (!userId)
        co_return std::nullopt;
    const QueryBuilder query = client().from(profiles).select().eq(idColumn, *userId);
    // A user without a row gives std::nullopt here, not an error.
    co_return co_await query.maybeSingle();
}

QCoro::Task<> ProfileRepository::createProfile(QString userId, QString firstName, QString lastName,
                                               QString businessName, std::optional<QString> businessDomainEmail) const
{
    // Row security lets only a signed-in user write a profile, so without a
    // session the upsert could only be refused.
    if (!signedInUserId(client()))
        co_return;
    const Row row{{idColumn, userId},
                  {QStringLiteral("first_name"), firstName},
                  {QStringLiteral("last_name"), lastName},
                  {QStringLiteral("business_name"), businessName},
                  {QStringLiteral("business_domain_email"), domainEmailValue(businessDomainEmail)}};
    // The conflict column is the id, so a repeated call updates the existing row instead of
    // failing on a duplicate.
    const QueryBuilder query = client().from(profiles).upsert(row, idColumn);
    co_await query.execute();
}

QCoro::Task<> ProfileRepository::updateTheme(QString themeId) const
{
    const auto userId = signedInUserId(client());
    if (!userId)
        co_return;
    // The id filter is what limits the update to one user's row.
    const QueryBuilder query =
        client().from(profiles).update({{QStringLiteral("theme_name"), themeId}}).eq(idColumn, *userId);
    co_await query.execute();
}

QCoro::Task<> ProfileRepository::updateProfile(QString firstName, QString lastName, QString businessName,
                                               std::optional<QString> businessDomainEmail) const
{
    const auto userId = signedInUserId(client());
    if (!userId)
        co_return;
    // All four columns are written each time, so a caller changing one must pass the current
    // values of the others; an absent domain e-mail clears the stored one.
    const Row values{{QStringLiteral("first_name"), firstName},
                     {QStringLiteral("last_name"), lastName},
                     {QStringLiteral("business_name"), businessName},
                     {QStringLiteral("business_domain_email"), domainEmailValue(businessDomainEmail)}};
    const QueryBuilder query = client().from(profiles).update(values).eq(idColumn, *userId);
    co_await query.execute();
}

} // namespace vormeld
