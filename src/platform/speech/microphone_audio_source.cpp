#include "platform/speech/microphone_audio_source.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QMediaDevices>

namespace vormeld {

namespace {

constexpr qsizetype chunkBytes = SpeechAudioSource::sampleRate / 10 * SpeechAudioSource::bytesPerSample;

} // namespace

MicrophoneAudioSource::MicrophoneAudioSource(QObject *parent) : SpeechAudioSource(parent) {}

MicrophoneAudioSource::~MicrophoneAudioSource()
{
    stop();
}

bool MicrophoneAudioSource::isAvailable() const
{
    return !QMediaDevices::defaultAudioInput().isNull();
}

void MicrophoneAudioSource::start()
{
    if (m_audio)
        return;
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) {
        Q_EMIT failed(QStringLiteral("No microphone found"));
        return;
    }
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format))
        format = device.preferredFormat();
    m_converter.emplace(format);
    if (!m_converter->isValid()) {
        Q_EMIT failed(QStringLiteral("The microphone's audio format cannot be read"));
        return;
    }
    m_audio = new QAudioSource(device, format, this);
    connect(m_audio, &QAudioSource::stateChanged, this, [this](QAudio::State state) {
        if (state == QAudio::StoppedState && m_audio && m_audio->error() != QAudio::NoError)
            fail(QStringLiteral("The microphone stopped working"));
    });
    m_device = m_audio->start();
    if (!m_device || m_audio->error() != QAudio::NoError) {
        fail(QStringLiteral("The microphone could not be opened"));
        return;
    }
    connect(m_device, &QIODevice::readyRead, this, &MicrophoneAudioSource::readAvailable);
}

void MicrophoneAudioSource::stop()
{
    if (!m_audio)
        return;
    // Deleted from the event loop: stop() may be called from the source's own signal.
    QAudioSource *audio = m_audio;
    m_audio = nullptr;
    audio->disconnect(this);
    if (m_device)
        m_device->disconnect(this);
    m_device = nullptr;
    audio->stop();
    audio->deleteLater();
    m_gathered.clear();
}

void MicrophoneAudioSource::readAvailable()
{
    if (!m_device)
        return;
    m_gathered += m_converter->convert(m_device->readAll());
    if (m_gathered.size() >= chunkBytes)
        Q_EMIT chunk(std::exchange(m_gathered, {}));
}

void MicrophoneAudioSource::fail(const QString &reason)
{
    stop();
    Q_EMIT failed(reason);
}

} // namespace vormeld
