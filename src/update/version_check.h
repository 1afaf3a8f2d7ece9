#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace vormeld {

class BackendClient;

// What the backend says about the newest published version of this application.
struct LatestVersion
{
    std::optional<QString> version;
    std::optional<QString> downloadUrl;
    bool forceUpdate = false;

    bool operator==(const LatestVersion &) const = default;
};

// The platform whose published versions this application reads from `app_versions`.
inline constexpr auto kAppVersionPlatform = "windows";

// Reads the newest `app_versions` row of kAppVersionPlatform. Never throws: a
// failure (no row, a backend or network error, a column of another type) writes
// "Version check failed (non-fatal): " and the error's text to the console and
// keeps the values read before it, so a failed check offers no update. A null or
// blank version counts as none; a null force flag as false.
// `client` must outlive the task.
QCoro::Task<LatestVersion> checkLatestVersion(const BackendClient &client);

} // namespace vormeld
