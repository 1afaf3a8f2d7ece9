#pragma once

#include "platform/async/clock.h"
#include "platform/state/providers.h"

namespace vormeld {

class BackendClient;
class DesktopNotifier;
class ImagePicker;
class PreferenceStore;
class ShareService;
class SpeechRecognizer;
class SpeechSynthesizer;
class UrlLauncher;

namespace detail {
[[noreturn]] void throwCoreObjectMissing(const char *providerName);
}

// The application's shared platform objects. The start routine owns them and
// sets them at the container's root (`override(backendClientProvider, &client)`);
// tests set their own: a client of the in-process local backend, in-memory stores,
// recording fakes, a ManualClock. Reading one that nobody set is a programming error.

inline const auto backendClientProvider = Provider<BackendClient *>(
    [](Ref &) -> BackendClient * { detail::throwCoreObjectMissing("backendClientProvider"); });

inline const auto clockProvider = Provider<Clock *>([](Ref &) { return &Clock::system(); });

inline const auto preferenceStoreProvider = Provider<PreferenceStore *>(
    [](Ref &) -> PreferenceStore * { detail::throwCoreObjectMissing("preferenceStoreProvider"); });

inline const auto desktopNotifierProvider = Provider<DesktopNotifier *>(
    [](Ref &) -> DesktopNotifier * { detail::throwCoreObjectMissing("desktopNotifierProvider"); });

inline const auto speechSynthesizerProvider = Provider<SpeechSynthesizer *>(
    [](Ref &) -> SpeechSynthesizer * { detail::throwCoreObjectMissing("speechSynthesizerProvider"); });

// The platform's speech recognizer, shared by every composer; null where the
// machine has none (dictation then reports the microphone as not available).
inline const auto speechRecognizerProvider = Provider<SpeechRecognizer *>([](Ref &) -> SpeechRecognizer * {
    return nullptr;
});

inline const auto urlLauncherProvider = Provider<UrlLauncher *>(
    [](Ref &) -> UrlLauncher * { detail::throwCoreObjectMissing("urlLauncherProvider"); });

// Where a file the application made goes (the desktop: a save dialog).
inline const auto shareServiceProvider = Provider<ShareService *>(
    [](Ref &) -> ShareService * { detail::throwCoreObjectMissing("shareServiceProvider"); });

// The desktop's image file chooser (a file dialog with scaling on the way in).
inline const auto imagePickerProvider = Provider<ImagePicker *>(
    [](Ref &) -> ImagePicker * { detail::throwCoreObjectMissing("imagePickerProvider"); });

} // namespace vormeld
