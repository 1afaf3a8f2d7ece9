#pragma once

#include "platform/backend/client_context.h"

#include <QString>

namespace vormeld {

// The application asset that names the backend project: "KEY=value" lines with
// SUPABASE_URL (the project's address) and ANON_KEY (its public anon key).
inline constexpr auto kEnvAsset = "assets/.env";

// Where the running application finds its ".env" asset (see assetPath); empty
// when it has none.
QString envAssetPath();

// The build's configured backend (VORMELD_DEFAULT_SUPABASE_URL and
// VORMELD_DEFAULT_ANON_KEY in the CMake cache).
BackendConfig defaultBackendConfig();

// The backend of this run: each key of the environment file at `envFilePath`,
// else the default for that key (silently; an empty value counts as absent).
// When the file cannot be loaded (none, unreadable, empty) the console gets
// "dotenv failed, using hardcoded fallback: " and the error, and both defaults
// are used.
BackendConfig backendConfigFromEnvFile(const QString &envFilePath, const BackendConfig &defaults);

// The support address: SUPPORT_EMAIL of the environment file, else the build's
// VORMELD_DEFAULT_SUPPORT_EMAIL.
QString supportEmailFromEnvFile(const QString &envFilePath);

// Throws AppException when the configuration cannot be used: an address that is
// not an http(s) address with a host, or a key that grants the backend's service
// role (such a key bypasses every row rule and must never ship in a desktop
// program). Only the address is named in the error, never the key.
void checkBackendConfig(const BackendConfig &config);

} // namespace vormeld
