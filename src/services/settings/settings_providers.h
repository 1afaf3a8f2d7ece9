#pragma once

#include "data/core_providers.h"
#include "data/repositories/profile_repository.h"
#include "services/settings/settings_notifier.h"
#include "services/settings/settings_service.h"

#include <memory>

namespace vormeld {

// The store of the settings record over the root's preference store and client;
// one per container, so every test has its own.
inline const auto settingsServiceProvider = Provider<std::shared_ptr<SettingsService>>([](Ref &ref) {
    return std::make_shared<SettingsService>(*ref.watch(preferenceStoreProvider), *ref.watch(backendClientProvider));
});

// The current settings record. Made at its first read (the root view at start-up)
// and kept for the whole run. `container.read(settingsProvider).businessName` is the
// current business name; `container.notifier(settingsProvider)` has the setters.
inline const auto settingsProvider = StateNotifierProvider<SettingsNotifier>([](Ref &ref) {
    return std::make_unique<SettingsNotifier>(ref.watch(settingsServiceProvider), ref.watch(profileRepositoryProvider),
                                              *ref.watch(backendClientProvider));
});

} // namespace vormeld
