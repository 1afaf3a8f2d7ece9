/*
 * Wraps the speech module's microphone as an audio source, passing its chunks and failures on as
 * signals; a missing module shows up as unavailable or, on start(), as a failure.
 */
#include "platform/speech/microphone_audio_source.h"

#include "platform/speech/speech_module.h"

namespace vormeld {

MicrophoneAudioSource::MicrophoneAudioSource(QObject *parent) : SpeechAudioSource(parent) {}

MicrophoneAudioSource::~MicrophoneAudioSource()
{
    stop();
}

speech_module::Microphone *MicrophoneAudioSource::microphone() const
{
    // The lookup happens once and its outcome is kept, so a module that could not be loaded is not
    // tried again.
    if (!m_looked) {
        m_looked = true;
        if (const speech_module::Entry *module = speech_module::load())
            m_microphone.reset(module->createMicrophone());
    }
    return m_microphone.get();
}

bool MicrophoneAudioSource::isAvailable() const
{
    const speech_module::Microphone *device = microphone();
    return device && device->isAvailable();
}

void MicrophoneAudioSource::start()
{
    speech_module::Microphone *device = microphone();
    if (!device) {
        Q_EMIT failed(QStringLiteral("No microphone found"));
        return;
    }
    device->start([this](const QByteArray &pcm) { Q_EMIT chunk(pcm); },
                  [this](const QString &reason) { Q_EMIT failed(reason); });
}

void MicrophoneAudioSource::stop()
{
    // Uses the member instead of microphone(), so stopping or destroying an unused source does not
    // load the module.
    if (m_microphone)
        m_microphone->stop();
}

bool MicrophoneAudioSource::isRunning() const
{
    return m_microphone && m_microphone->isRunning();
}

} // namespace vormeld
