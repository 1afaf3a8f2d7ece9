#pragma once

#include "platform/speech/speech_audio_source.h"

#include <optional>

class QAudioSource;
class QIODevice;

namespace vormeld {

// The system's default microphone through Qt Multimedia. It records in the
// sources' own form where the device offers it, and otherwise in the device's
// preferred format, converted. Chunks go out once at least 100 ms have gathered.
class MicrophoneAudioSource final : public SpeechAudioSource
{
    Q_OBJECT
public:
    explicit MicrophoneAudioSource(QObject *parent = nullptr);
    ~MicrophoneAudioSource() override;

    bool isAvailable() const override;
    void start() override;
    void stop() override;
    bool isRunning() const override { return m_audio != nullptr; }

private:
    void readAvailable();
    void fail(const QString &reason);

    QAudioSource *m_audio = nullptr;
    QIODevice *m_device = nullptr;
    std::optional<PcmConverter> m_converter;
    QByteArray m_gathered;
};

} // namespace vormeld
