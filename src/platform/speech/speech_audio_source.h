#pragma once

#include <QByteArray>
#include <QObject>

#include <chrono>
#include <memory>

namespace vormeld {

class Clock;
class ClockTimer;

// Where a recognizer's audio comes from: 16 kHz mono signed 16-bit PCM in the
// machine's byte order, delivered in chunks as it is recorded.
class SpeechAudioSource : public QObject
{
    Q_OBJECT
public:
    static constexpr int sampleRate = 16000;
    static constexpr int bytesPerSample = 2;

    using QObject::QObject;

    // There is something to record from (a microphone is present).
    virtual bool isAvailable() const = 0;
    // Starts recording; a source that cannot start reports failed() (possibly at once).
    virtual void start() = 0;
    // Stops recording; no chunk follows. Does nothing when stopped.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

Q_SIGNALS:
    void chunk(const QByteArray &pcm);
    // Recording stopped by itself, for the reason given.
    void failed(const QString &reason);
};

// Plays PCM held in memory (16 kHz mono 16-bit) in real time on the given clock:
// one chunk of `chunkLength` each time that much time has passed. On a manual
// clock, advancing the clock plays the audio. After the end it stays running and
// silent, as a microphone in a quiet room would.
class BufferAudioSource final : public SpeechAudioSource
{
    Q_OBJECT
public:
    BufferAudioSource(QByteArray pcm, Clock &clock,
                      std::chrono::milliseconds chunkLength = std::chrono::milliseconds(100),
                      QObject *parent = nullptr);
    ~BufferAudioSource() override;

    bool isAvailable() const override { return true; }
    // Plays from the beginning.
    void start() override;
    void stop() override;
    bool isRunning() const override { return m_running; }

private:
    void deliverNext();

    QByteArray m_pcm;
    Clock &m_clock;
    std::chrono::milliseconds m_chunkLength;
    qsizetype m_position = 0;
    bool m_running = false;
    std::unique_ptr<ClockTimer> m_timer;
};

} // namespace vormeld
