#pragma once

#include "services/settings/app_settings.h"

#include <QString>

#include <optional>

namespace vormeld {

class BackendClient;
class PreferenceStore;

// Stores the settings record field by field in the preference store, under keys
// of the user signed in at the moment of each call: that user's id (or
// "anonymous" when signed out) followed by the field's suffix, for example
// "<user id>_settings_theme_name". The store answers at once, so a load or save
// is done when the call returns and two saves never interleave.
class SettingsService
{
public:
    SettingsService(PreferenceStore &store, BackendClient &client);

    // The 18 fields of the signed-in user; a missing key gives the field's
    // default, and so does a value stored with another type (logged).
    AppSettings load();
    // Sets current() at once, then writes all 18 keys in field order, in one
    // write; a failed write throws PreferenceWriteError.
    void save(const AppSettings &settings);

    // The record last loaded or saved; unset before the first.
    const std::optional<AppSettings> &current() const { return m_current; }
    // What the keys begin with right now: the session's user id, or "anonymous".
    QString uid() const;

    // Removes every stored setting of `userId` (a deleted account's).
    static void removeAll(PreferenceStore &store, const QString &userId);

private:
    PreferenceStore &m_store;
    BackendClient &m_client;
    std::optional<AppSettings> m_current;
};

} // namespace vormeld
