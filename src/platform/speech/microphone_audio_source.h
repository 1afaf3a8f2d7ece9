#pragma once

#include "platform/speech/speech_audio_source.h"

#include <memory>

namespace vormeld {

namespace speech_module {
class Microphone;
}

// The system's default microphone, recorded by the speech module (Qt
// Multimedia), which is loaded when the microphone is first asked for. It
// records in the sources' own form where the device offers it, and otherwise in
// the device's preferred format, converted. Chunks go out once at least 100 ms
// have gathered. Without the module there is no microphone.
class MicrophoneAudioSource final : public SpeechAudioSource
{
    Q_OBJECT
public:
    explicit MicrophoneAudioSource(QObject *parent = nullptr);
    ~MicrophoneAudioSource() override;

    bool isAvailable() const override;
    void start() override;
    void stop() override;
    bool isRunning() const override;

private:
    speech_module::Microphone *microphone() const;

    mutable std::unique_ptr<speech_module::Microphone> m_microphone;
    mutable bool m_looked = false;
};

} // namespace vormeld
