#pragma once

#include "platform/state/providers.h"

#include <QString>

#include <optional>

namespace vormeld {

// The version values of one run. Their own values stand for "nothing known"; the
// start routine sets all four at the container's root once the version check has
// run, and they do not change afterwards.

// The installed version.
inline const auto currentVersionProvider = Provider<QString>([](Ref &) { return QStringLiteral("0.0.0"); });

// The newest published version for this platform, when the check found one.
inline const auto latestVersionProvider =
    Provider<std::optional<QString>>([](Ref &) { return std::optional<QString>(); });

// Where the newest version can be downloaded, when its row names an address.
inline const auto downloadUrlProvider =
    Provider<std::optional<QString>>([](Ref &) { return std::optional<QString>(); });

// Whether the newest version must be installed before the application is used.
inline const auto forceUpdateProvider = Provider<bool>([](Ref &) { return false; });

// True when `latest` is newer than `installed`. Each version is read as three
// decimal numbers (major.minor.patch) after dropping any "+build" and "-suffix"
// part; missing numbers count as 0 and a fourth number is ignored, so "2.0.0.1"
// is not newer than "2.0.0.0". When either text has a part that is not a number,
// the versions cannot be ordered, and any difference between the texts counts
// as newer.
bool isNewerVersion(const QString &installed, const QString &latest);

} // namespace vormeld
