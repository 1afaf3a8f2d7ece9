#pragma once

#include "data/core_providers.h"
#include "platform/state/providers.h"
#include "services/settings/app_settings.h"
#include "services/settings/settings_providers.h"

#include <QString>

#include <functional>
#include <memory>

namespace vormeld {

class SpeechSynthesizer;

// Reads texts aloud through the system synthesiser, one utterance at a time: a
// new utterance ends the one still running. Whether anything is spoken, and with
// which voice and speed, follows the settings record, read again at every call.
// No failure reaches the caller: without a synthesiser the application stays
// silent.
class TtsService
{
public:
    // `settings` gives the current settings record.
    TtsService(SpeechSynthesizer &synthesizer, std::function<AppSettings()> settings);

    // With voice read-back on, speaks the text without its markdown marks (runs
    // of "*" and "_", "#" heading marks with the blank after them) and returns
    // once the utterance has started. Does nothing with read-back off or when
    // nothing is left to say.
    void speak(const QString &text);
    // Ends the running utterance; does nothing while silent.
    void stop();

private:
    static QString _clean(const QString &text);
    void _windowsSpeak(const QString &cleanedText, const QString &gender, double rate);

    SpeechSynthesizer &m_synthesizer;
    std::function<AppSettings()> m_settings;
};

// One service per container, speaking through the container's synthesiser with
// its current settings record; disposing it ends the running utterance. The
// service reads the settings through the container, so it must not outlive it.
inline const auto ttsServiceProvider = Provider<std::shared_ptr<TtsService>>([](Ref &ref) {
    ProviderContainer &container = ref.container();
    auto service = std::make_shared<TtsService>(*ref.read(speechSynthesizerProvider),
                                                [&container] { return container.read(settingsProvider); });
    ref.onDispose([service] { service->stop(); });
    return service;
});

} // namespace vormeld
