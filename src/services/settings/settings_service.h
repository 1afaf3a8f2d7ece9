#pragma once

#include "services/settings/app_settings.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vormeld {

class BackendClient;
class PreferenceStore;

// Stores the settings record field by field in the preference store, under keys
// of the user signed in at the moment of each call: that user's id (or
// "anonymous" when signed out) followed by the field's suffix, for example
// "<user id>_settings_theme_name". A load is done when the call returns; a save
// changes what reads back at once and writes the file away from the UI thread.
class SettingsService
{
public:
    SettingsService(PreferenceStore &store, BackendClient &client);

    // The 18 fields of the signed-in user; a missing key gives the field's
    // default, and so does a value stored with another type (logged).
    AppSettings load();
    // Sets current() and the stored keys at once, then writes the keys whose
    // value changed, in one write off the calling thread (none when nothing
    // changed); a failed write throws PreferenceWriteError. Of overlapping
    // saves the newest lands last.
    QCoro::Task<> save(AppSettings settings);

    // The record last loaded or saved; unset before the first.
    const std::optional<AppSettings> &current() const { return m_current; }
    // What the keys begin with right now: the session's user id, or "anonymous".
    QString uid() const;

    // Removes every stored setting of `userId` (a deleted account's), in one
    // write; a failed write throws PreferenceWriteError, the keys being gone
    // from the store's memory all the same.
    static void removeAll(PreferenceStore &store, const QString &userId);

private:
    PreferenceStore &m_store;
    BackendClient &m_client;
    std::optional<AppSettings> m_current;
};

} // namespace vormeld
