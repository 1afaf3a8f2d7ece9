#pragma once

#include "platform/speech/speech_audio_source.h"
#include "platform/speech/speech_recognizer.h"

#include <QThread>

#include <memory>

namespace vormeld {

class Clock;
class ClockTimer;

namespace detail {
class PocketSphinxDecoder;
class SpeechFlight;
} // namespace detail

// Recognises US English offline with PocketSphinx, from the audio of a
// SpeechAudioSource. The model is loaded and the audio decoded on a worker thread
// of its own; results and statuses are delivered on this object's thread.
//
// A session ends by stop(), after `pauseFor` without speech, after `listenFor`,
// or when the audio source fails. Both times are measured on the injected clock,
// at the moments the chunks arrive; a chunk still being decoded when the pause
// runs out can still prolong the session, so the outcome does not depend on how
// fast the worker is. Partial results are delivered while the microphone is open,
// each time the words change; the final result follows "notListening" and is left
// out when nothing was recognised.
class PocketSphinxSpeechRecognizer final : public SpeechRecognizer
{
    Q_OBJECT
public:
    // `modelDirectory` holds the acoustic model folder "en-us", the language model
    // "en-us.lm.bin" and the dictionary "cmudict-en-us.dict".
    PocketSphinxSpeechRecognizer(std::unique_ptr<SpeechAudioSource> audio, QString modelDirectory, Clock &clock,
                                 QObject *parent = nullptr);
    // Waits for the worker to finish the step it is on (at most the loading of
    // the model); awaiting operations resume with "not available".
    ~PocketSphinxSpeechRecognizer() override;

    QCoro::Task<> stop() override;
    bool isListening() const override { return m_state != State::Idle; }

    // Chunks handed to the worker whose decoding has not come back yet.
    int pendingChunks() const { return m_pendingChunks; }

    // The folder of the model that the pocketsphinx-en-us package installs.
    static QString defaultModelDirectory();

protected:
    QCoro::Task<bool> prepare() override;
    void startSession(const SpeechListenOptions &options) override;

private:
    enum class State { Idle, Listening, Finishing };

    void startLoading();
    void modelLoaded(bool loaded);
    void chunkArrived(const QByteArray &pcm);
    void chunkDecoded(qint64 arrivalMs, bool inSpeech, const QString &hypothesis);
    void pauseElapsed();
    void armPause();
    // Closes the microphone and asks the worker for the final result.
    void finishSession(const SpeechRecognitionError *error = nullptr);
    void utteranceEnded(const QString &hypothesis);

    std::unique_ptr<SpeechAudioSource> m_audio;
    QString m_modelDirectory;
    Clock &m_clock;
    QThread m_thread;
    std::unique_ptr<detail::PocketSphinxDecoder> m_decoder;
    std::shared_ptr<detail::SpeechFlight> m_load;
    std::shared_ptr<detail::SpeechFlight> m_sessionEnd;

    State m_state = State::Idle;
    SpeechListenOptions m_options;
    int m_pendingChunks = 0;
    qint64 m_lastSpeechMs = 0;
    bool m_pauseElapsed = false;
    QString m_lastPartial;
    std::unique_ptr<ClockTimer> m_pauseTimer;
    std::unique_ptr<ClockTimer> m_limitTimer;
};

// The platform's recognizer: PocketSphinx on the default microphone. Not
// available when there is no microphone or no model.
std::unique_ptr<SpeechRecognizer> createSystemSpeechRecognizer(Clock &clock, QObject *parent = nullptr);

} // namespace vormeld
