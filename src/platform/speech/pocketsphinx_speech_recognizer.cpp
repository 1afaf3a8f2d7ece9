#include "platform/speech/pocketsphinx_speech_recognizer.h"

#include "platform/async/clock.h"
#include "platform/speech/microphone_audio_source.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QLocale>

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include <mutex>

namespace vormeld {

namespace detail {

// One outcome that several coroutines may await: the model loaded, a session over.
class SpeechFlight : public QObject
{
    Q_OBJECT
public:
    bool done = false;
    bool succeeded = false;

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

// The PocketSphinx decoder. It lives on the recognizer's worker thread, and every
// call into it runs there.
class PocketSphinxDecoder : public QObject
{
    Q_OBJECT
public:
    ~PocketSphinxDecoder() override { release(); }

    void load(const QString &modelDirectory)
    {
        // The library writes every step to standard error unless told otherwise.
        static std::once_flag quiet;
        std::call_once(quiet, [] { err_set_logfp(nullptr); });
        release();
        const QDir dir(modelDirectory);
        const QString acoustic = dir.filePath(QStringLiteral("en-us"));
        const QString language = dir.filePath(QStringLiteral("en-us.lm.bin"));
        const QString dictionary = dir.filePath(QStringLiteral("cmudict-en-us.dict"));
        // A missing file can make the library end the process instead of failing.
        if (QFile::exists(acoustic + QStringLiteral("/mdef")) && QFile::exists(language)
            && QFile::exists(dictionary)) {
            const QByteArray hmm = QFile::encodeName(acoustic);
            const QByteArray lm = QFile::encodeName(language);
            const QByteArray dict = QFile::encodeName(dictionary);
            m_config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(),
                                   "-dict", dict.constData(), static_cast<const char *>(nullptr));
            if (m_config)
                m_decoder = ps_init(m_config);
        }
        if (!m_decoder) {
            qWarning().noquote() << "Speech recognition model not loaded from" << modelDirectory;
            release();
        }
        Q_EMIT loaded(m_decoder != nullptr);
    }

    void startUtterance()
    {
        if (m_decoder)
            ps_start_utt(m_decoder);
    }

    void process(const QByteArray &pcm, qint64 arrivalMs)
    {
        bool inSpeech = false;
        if (m_decoder) {
            ps_process_raw(m_decoder, reinterpret_cast<const int16 *>(pcm.constData()),
                           size_t(pcm.size() / SpeechAudioSource::bytesPerSample), FALSE, FALSE);
            inSpeech = ps_get_in_speech(m_decoder) != 0;
        }
        Q_EMIT decoded(arrivalMs, inSpeech, hypothesis());
    }

    void endUtterance()
    {
        if (m_decoder)
            ps_end_utt(m_decoder);
        Q_EMIT ended(hypothesis());
    }

Q_SIGNALS:
    void loaded(bool loaded);
    void decoded(qint64 arrivalMs, bool inSpeech, const QString &hypothesis);
    void ended(const QString &hypothesis);

private:
    QString hypothesis() const
    {
        if (!m_decoder)
            return {};
        int32 score = 0;
        const char *words = ps_get_hyp(m_decoder, &score);
        return words ? QString::fromUtf8(words).simplified() : QString();
    }

    void release()
    {
        if (m_decoder)
            ps_free(std::exchange(m_decoder, nullptr));
        if (m_config)
            cmd_ln_free_r(std::exchange(m_config, nullptr));
    }

    cmd_ln_t *m_config = nullptr;
    ps_decoder_t *m_decoder = nullptr;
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
    if (!m_load || (m_load->done && !m_load->succeeded))
        startLoading();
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
    if (QLocale(options.localeId).language() != QLocale::English) {
        failSession(SpeechRecognitionError(QStringLiteral("Language not supported: ") + options.localeId, true));
        return;
    }
    m_options = options;
    m_state = State::Listening;
    m_sessionEnd = std::make_shared<SpeechFlight>();
    m_pendingChunks = 0;
    m_lastPartial.clear();
    m_lastSpeechMs = m_clock.nowMs();
    armPause();
    m_limitTimer = m_clock.callAfter(options.listenFor, [this] { finishSession(); });
    QMetaObject::invokeMethod(
        m_decoder.get(), [decoder = m_decoder.get()] { decoder->startUtterance(); }, Qt::QueuedConnection);
    m_audio->start();
    if (m_state == State::Listening)
        reportStatus(speech_status::listening);
}

void PocketSphinxSpeechRecognizer::armPause()
{
    m_pauseElapsed = false;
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
    if (m_pauseElapsed && m_pendingChunks == 0)
        finishSession();
}

void PocketSphinxSpeechRecognizer::finishSession(const SpeechRecognitionError *error)
{
    if (m_state != State::Listening)
        return;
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
    const auto end = std::exchange(m_sessionEnd, nullptr);
    m_state = State::Idle;
    m_pendingChunks = 0;
    reportDone();
    end->finish(true);
}

QCoro::Task<> PocketSphinxSpeechRecognizer::stop()
{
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
