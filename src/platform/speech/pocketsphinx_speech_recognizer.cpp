/*
 * Turns audio chunks into partial and final text, decoding on a worker thread while the session's
 * state stays on the recognizer's own. prepare() loads the model and starts the worker, so it has
 * to come before startSession(), which posts the utterance start and opens the audio. Chunks are
 * posted to the decoder and answered in order through queued signals, with a count of those still
 * out. finishSession() posts the utterance end behind them, and the reply in utteranceEnded()
 * returns the state to Idle and wakes whoever awaits stop().
 */
#include "platform/speech/pocketsphinx_speech_recognizer.h"

#include "platform/async/clock.h"
#include "platform/speech/microphone_audio_source.h"
#include "platform/speech/speech_module.h"

#include <QCoroSignal>
#include <QLocale>

namespace vormeld {

namespace detail {

// One outcome that several coroutines may await: the model loaded, a session over.
class SpeechFlight : public QObject
{
    Q_OBJECT
public:
    bool done = false;
    bool succeeded = false;

    // The first outcome stands. Both flags are set before the signal goes out, because a coroutine
    // resumed by it may read succeeded straight away.
    void finish(bool success)
    {
        if (done)
            return;
        done = true;
        succeeded = success;
        Q_EMIT finished();
    }

Q_SIGNALS:
    void finished();
};

// The PocketSphinx decoder of the speech module, loaded with the model. It
// lives on the recognizer's worker thread, and every call into it runs there.
class PocketSphinxDecoder : public QObject
{
    Q_OBJECT
public:
    void load(const QString &modelDirectory)
    {
        // Cleared first, so that after a failed reload the other calls answer with no words. A
        // decoder object left by an earlier failed attempt is used again.
        m_loaded = false;
        if (!m_decoder) {
            if (const speech_module::Entry *module = speech_module::load())
                m_decoder.reset(module->createDecoder());
        }
        if (m_decoder)
            m_loaded = m_decoder->load(modelDirectory);
        if (!m_loaded)
            qWarning().noquote() << "Speech recognition model not loaded from" << modelDirectory;
        Q_EMIT loaded(m_loaded);
    }

    void startUtterance()
    {
        if (m_loaded)
            m_decoder->startUtterance();
    }

    void process(const QByteArray &pcm, qint64 arrivalMs)
    {
        // Answers even without a model, since the recognizer counts one reply for each chunk it
        // posts.
        const bool inSpeech = m_loaded && m_decoder->process(pcm);
        Q_EMIT decoded(arrivalMs, inSpeech, hypothesis());
    }

    void endUtterance()
    {
        if (m_loaded)
            m_decoder->endUtterance();
        // Sent with or without a model: the recognizer stays in Finishing, and stop() keeps
        // waiting, until this arrives.
        Q_EMIT ended(hypothesis());
    }

Q_SIGNALS:
    void loaded(bool loaded);
    void decoded(qint64 arrivalMs, bool inSpeech, const QString &hypothesis);
    void ended(const QString &hypothesis);

private:
    QString hypothesis() const { return m_loaded ? m_decoder->hypothesis() : QString(); }

    std::unique_ptr<speech_module::Decoder> m_decoder;
    bool m_loaded = false;
};

} // namespace detail

using detail::PocketSphinxDecoder;
using detail::SpeechFlight;

PocketSphinxSpeechRecognizer::PocketSphinxSpeechRecognizer(std::unique_ptr<SpeechAudioSource> audio,
                                                           QString modelDirectory, Clock &clock, QObject *parent)
    : SpeechRecognizer(parent), m_audio(std::move(audio)), m_modelDirectory(std::move(modelDirectory)),
      m_clock(clock), m_decoder(std::make_unique<PocketSphinxDecoder>())
{
    m_thread.setObjectName(QStringLiteral("speech recognizer"));
    m_decoder->moveToThread(&m_thread);
    // The decoder emits on the worker thread; queued delivery runs these slots on the recognizer's
    // thread in the order of emission, so the replies to a session's chunks come before its end.
    connect(m_decoder.get(), &PocketSphinxDecoder::loaded, this, &PocketSphinxSpeechRecognizer::modelLoaded,
            Qt::QueuedConnection);
    connect(m_decoder.get(), &PocketSphinxDecoder::decoded, this, &PocketSphinxSpeechRecognizer::chunkDecoded,
            Qt::QueuedConnection);
    connect(m_decoder.get(), &PocketSphinxDecoder::ended, this, &PocketSphinxSpeechRecognizer::utteranceEnded,
            Qt::QueuedConnection);
    connect(m_audio.get(), &SpeechAudioSource::chunk, this, &PocketSphinxSpeechRecognizer::chunkArrived);
    connect(m_audio.get(), &SpeechAudioSource::failed, this, [this](const QString &reason) {
        const SpeechRecognitionError error(reason, false);
        finishSession(&error);
    });
}

PocketSphinxSpeechRecognizer::~PocketSphinxSpeechRecognizer()
{
    m_audio->stop();
    m_thread.quit();
    m_thread.wait();
    m_decoder.reset();
    // Whoever still awaits one of these resumes from the event loop, after this
    // object is gone; the flights themselves live as long as their awaiters.
    for (const auto &flight : {m_load, m_sessionEnd}) {
        if (flight && !flight->done)
            QMetaObject::invokeMethod(flight.get(), [f = flight.get()] { f->finish(false); }, Qt::QueuedConnection);
    }
}

QString PocketSphinxSpeechRecognizer::defaultModelDirectory()
{
    return QStringLiteral(VORMELD_POCKETSPHINX_MODEL_DIR "/en-us");
}

QCoro::Task<bool> PocketSphinxSpeechRecognizer::prepare()
{
    if (!m_audio->isAvailable())
        co_return false;
    // A load that is running or has succeeded is shared; a failed one is tried again on the next
    // call.
    if (!m_load || (m_load->done && !m_load->succeeded))
        startLoading();
    // The local copy keeps the flight alive across the await, and nothing after it touches this
    // object, which may be gone by then.
    const auto load = m_load;
    if (!load->done)
        co_await qCoro(load.get(), &SpeechFlight::finished);
    co_return bool(load->succeeded);
}

void PocketSphinxSpeechRecognizer::startLoading()
{
    m_load = std::make_shared<SpeechFlight>();
    if (!m_thread.isRunning())
        m_thread.start();
    QMetaObject::invokeMethod(
        m_decoder.get(), [decoder = m_decoder.get(), dir = m_modelDirectory] { decoder->load(dir); },
        Qt::QueuedConnection);
}

void PocketSphinxSpeechRecognizer::modelLoaded(bool loaded)
{
    if (m_load)
        m_load->finish(loaded);
}

void PocketSphinxSpeechRecognizer::startSession(const SpeechListenOptions &options)
{
    // Only the language part counts: en_GB passes, while de_DE is refused before any session state
    // changes.
    if (QLocale(options.localeId).language() != QLocale::English) {
        failSession(SpeechRecognitionError(QStringLiteral("Language not supported: ") + options.localeId, true));
        return;
    }
    m_options = options;
    m_state = State::Listening;
    m_sessionEnd = std::make_shared<SpeechFlight>();
    m_pendingChunks = 0;
    m_lastPartial.clear();
    // The start counts as speech, so a session in which nobody speaks ends after pauseFor.
    m_lastSpeechMs = m_clock.nowMs();
    armPause();
    m_limitTimer = m_clock.callAfter(options.listenFor, [this] { finishSession(); });
    // Posted before the audio opens, so that it runs ahead of the first chunk's process().
    QMetaObject::invokeMethod(
        m_decoder.get(), [decoder = m_decoder.get()] { decoder->startUtterance(); }, Qt::QueuedConnection);
    m_audio->start();
    // If the source fails inside start(), the session has already ended by now, and listening must
    // not be reported after notListening.
    if (m_state == State::Listening)
        reportStatus(speech_status::listening);
}

void PocketSphinxSpeechRecognizer::armPause()
{
    m_pauseElapsed = false;
    // Counted from when the last speech arrived, not from when it was decoded: with speech at
    // 10000 ms and a pauseFor of 3000 ms the pause is due at 13000, however late the worker
    // answers.
    const QDateTime due = QDateTime::fromMSecsSinceEpoch(m_lastSpeechMs + m_options.pauseFor.count(), Qt::UTC);
    m_pauseTimer = m_clock.callAt(due, [this] { pauseElapsed(); });
}

void PocketSphinxSpeechRecognizer::pauseElapsed()
{
    // A chunk still on the worker may hold speech that came before the pause ran out.
    if (m_pendingChunks > 0)
        m_pauseElapsed = true;
    else
        finishSession();
}

void PocketSphinxSpeechRecognizer::chunkArrived(const QByteArray &pcm)
{
    if (m_state != State::Listening)
        return;
    ++m_pendingChunks;
    QMetaObject::invokeMethod(
        m_decoder.get(), [decoder = m_decoder.get(), pcm, arrivalMs = m_clock.nowMs()] {
            decoder->process(pcm, arrivalMs);
        },
        Qt::QueuedConnection);
}

void PocketSphinxSpeechRecognizer::chunkDecoded(qint64 arrivalMs, bool inSpeech, const QString &hypothesis)
{
    if (m_state != State::Listening) {
        m_pendingChunks = std::max(0, m_pendingChunks - 1);
        return;
    }
    --m_pendingChunks;
    // The decoder's voice detector takes about a second to learn a room's noise
    // and calls it speech meanwhile; so speech counts only once words have come.
    if (inSpeech && !hypothesis.isEmpty()) {
        m_lastSpeechMs = arrivalMs;
        armPause();
    }
    if (m_options.partialResults && !hypothesis.isEmpty() && hypothesis != m_lastPartial) {
        m_lastPartial = hypothesis;
        reportResult({hypothesis, false});
    }
    // The last outstanding chunk brought no new speech, or armPause() would have cleared the flag,
    // so the postponed end happens now.
    if (m_pauseElapsed && m_pendingChunks == 0)
        finishSession();
}

void PocketSphinxSpeechRecognizer::finishSession(const SpeechRecognitionError *error)
{
    if (m_state != State::Listening)
        return;
    // Changed first, so that a failure or chunk the source emits while stopping is ignored by the
    // state checks.
    m_state = State::Finishing;
    m_pauseTimer.reset();
    m_limitTimer.reset();
    m_pauseElapsed = false;
    m_audio->stop();
    QMetaObject::invokeMethod(
        m_decoder.get(), [decoder = m_decoder.get()] { decoder->endUtterance(); }, Qt::QueuedConnection);
    if (error)
        reportError(*error);
    reportStatus(speech_status::notListening);
}

void PocketSphinxSpeechRecognizer::utteranceEnded(const QString &hypothesis)
{
    if (m_state != State::Finishing)
        return;
    // While the final result is delivered the session still counts as running, so
    // that a listen() from its listener waits for this end instead of crossing it.
    if (!hypothesis.isEmpty())
        reportResult({hypothesis, true});
    // Taken out of the member before reportDone(), so that a session begun from there can set its
    // own flight without losing this one. Those awaiting this end are woken last, after the reset.
    const auto end = std::exchange(m_sessionEnd, nullptr);
    m_state = State::Idle;
    m_pendingChunks = 0;
    reportDone();
    end->finish(true);
}

QCoro::Task<> PocketSphinxSpeechRecognizer::stop()
{
    // Null means there is no session to end. The copy is needed because utteranceEnded() empties
    // the member. If the session is already finishing, finishSession() does nothing and this waits
    // for the same end.
    const auto end = m_sessionEnd;
    if (!end)
        co_return;
    finishSession();
    if (!end->done)
        co_await qCoro(end.get(), &SpeechFlight::finished);
}

std::unique_ptr<SpeechRecognizer> createSystemSpeechRecognizer(Clock &clock, QObject *parent)
{
    return std::make_unique<PocketSphinxSpeechRecognizer>(std::make_unique<MicrophoneAudioSource>(),
                                                          PocketSphinxSpeechRecognizer::defaultModelDirectory(),
                                                          clock, parent);
}

} // namespace vormeld

#include "pocketsphinx_speech_recognizer.moc"
