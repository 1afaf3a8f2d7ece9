#include "platform/speech/speech_audio_source.h"

#include "platform/async/clock.h"

#include <algorithm>

namespace vormeld {

BufferAudioSource::BufferAudioSource(QByteArray pcm, Clock &clock, std::chrono::milliseconds chunkLength,
                                     QObject *parent)
    : SpeechAudioSource(parent), m_pcm(std::move(pcm)), m_clock(clock),
      m_chunkLength(std::max(chunkLength, std::chrono::milliseconds(1)))
{
}

BufferAudioSource::~BufferAudioSource() = default;

void BufferAudioSource::start()
{
    m_running = true;
    m_position = 0;
    m_timer = m_clock.callAfter(m_chunkLength, [this] { deliverNext(); });
}

void BufferAudioSource::stop()
{
    m_running = false;
    m_timer.reset();
}

void BufferAudioSource::deliverNext()
{
    const qsizetype bytes = qsizetype(sampleRate) * m_chunkLength.count() / 1000 * bytesPerSample;
    const QByteArray piece = m_pcm.mid(m_position, bytes);
    m_position += piece.size();
    // The next chunk is due before this one goes out, so that a stop() in
    // reaction to it cancels the next one.
    if (m_position < m_pcm.size())
        m_timer = m_clock.callAfter(m_chunkLength, [this] { deliverNext(); });
    else
        m_timer.reset();
    if (!piece.isEmpty())
        Q_EMIT chunk(piece);
}

} // namespace vormeld
