// The speech module (see speech_module.h): PocketSphinx and the microphone.
// Built as a loadable module with only its entry function exported.
#include "platform/speech/pcm_audio.h"
#include "platform/speech/speech_module.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QMediaDevices>
#include <QObject>

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include <mutex>
#include <optional>
#include <utility>

namespace vormeld::speech_module {

namespace {

// Wraps one PocketSphinx decoder and its configuration. Both pointers are set after a successful
// load() and null otherwise; without a decoder the utterance calls do nothing, process() returns
// false and hypothesis() is empty.
class SphinxDecoder final : public Decoder
{
public:
    ~SphinxDecoder() override { release(); }

    bool load(const QString &modelDirectory) override
    {
        // The library writes every step to standard error unless told otherwise.
        static std::once_flag quiet;
        std::call_once(quiet, [] { err_set_logfp(nullptr); });
        // Frees the model of an earlier load(), so a reload that fails leaves no decoder instead
        // of the old one.
        release();
        const QDir dir(modelDirectory);
        const QString acoustic = dir.filePath(QStringLiteral("en-us"));
        const QString language = dir.filePath(QStringLiteral("en-us.lm.bin"));
        const QString dictionary = dir.filePath(QStringLiteral("cmudict-en-us.dict"));
        // A missing file can make the library end the process instead of failing.
        if (QFile::exists(acoustic + QStringLiteral("/mdef")) && QFile::exists(language)
            && QFile::exists(dictionary)) {
            // The encoded paths are kept in variables because the call below takes bare pointers
            // into them.
            const QByteArray hmm = QFile::encodeName(acoustic);
            const QByteArray lm = QFile::encodeName(language);
            const QByteArray dict = QFile::encodeName(dictionary);
            // The option list ends at a null pointer; the cast makes sure that a pointer, not an
            // integer, is passed through the variable arguments.
            m_config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(),
                                   "-dict", dict.constData(), static_cast<const char *>(nullptr));
            if (m_config)
                m_decoder = ps_init(m_config);
        }
        // The configuration may exist although the decoder could not be made; this frees it.
        if (!m_decoder)
            release();
        return m_decoder != nullptr;
    }

    void startUtterance() override
    {
        if (m_decoder)
            ps_start_utt(m_decoder);
    }

    bool process(const QByteArray &pcm) override
    {
        if (!m_decoder)
            return false;
        // The length is counted in samples, not bytes: 3200 bytes are 1600 samples. The two FALSE
        // arguments ask for the search to run now and say that this is not the whole utterance, so
        // more calls may follow.
        ps_process_raw(m_decoder, reinterpret_cast<const int16 *>(pcm.constData()),
                       size_t(pcm.size() / SpeechAudioSource::bytesPerSample), FALSE, FALSE);
        return ps_get_in_speech(m_decoder) != 0;
    }

    void endUtterance() override
    {
        if (m_decoder)
            ps_end_utt(m_decoder);
    }

    QString hypothesis() const override
    {
        if (!m_decoder)
            return {};
        int32 score = 0;
        const char *words = ps_get_hyp(m_decoder, &score);
        // The library returns null while nothing has been recognised. The text belongs to the
        // decoder, so it is copied into a QString here.
        return words ? QString::fromUtf8(words).simplified() : QString();
    }

private:
    // Frees the decoder before the configuration it was made from. Both fields become null, so a
    // second call, such as the destructor's after a failed load(), does nothing.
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

// 100 ms of audio: 16000 / 10 samples × 2 bytes = 3200 bytes.
constexpr qsizetype kChunkBytes = SpeechAudioSource::sampleRate / 10 * SpeechAudioSource::bytesPerSample;

// Records in the sources' own form where the device offers it, and otherwise in
// the device's preferred format, converted.
class SystemMicrophone final : public Microphone
{
public:
    ~SystemMicrophone() override { stop(); }

    bool isAvailable() const override { return !QMediaDevices::defaultAudioInput().isNull(); }

    void start(ChunkCallback onChunk, FailureCallback onFailed) override
    {
        // While a recording runs, the call is ignored and the new callbacks are not taken.
        if (m_audio)
            return;
        m_onChunk = std::move(onChunk);
        m_onFailed = std::move(onFailed);
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull()) {
            // Nothing has been opened yet, so report() is enough; fail() is for the cases where a
            // source has to be stopped first.
            report(QStringLiteral("No microphone found"));
            return;
        }
        QAudioFormat format;
        format.setSampleRate(SpeechAudioSource::sampleRate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format))
            format = device.preferredFormat();
        // Made anew for each recording, since the default device and its format may have changed.
        // All audio passes through it, also when the device offers the wanted format.
        m_converter.emplace(format);
        if (!m_converter->isValid()) {
            report(QStringLiteral("The microphone's audio format cannot be read"));
            return;
        }
        m_audio = new QAudioSource(device, format, &m_context);
        QObject::connect(m_audio, &QAudioSource::stateChanged, &m_context, [this](QAudio::State state) {
            // A stop requested through stop() does not arrive here, because that clears m_audio
            // and disconnects the signal first. A stop without an error is not reported.
            if (state == QAudio::StoppedState && m_audio && m_audio->error() != QAudio::NoError)
                fail(QStringLiteral("The microphone stopped working"));
        });
        m_device = m_audio->start();
        if (!m_device || m_audio->error() != QAudio::NoError) {
            fail(QStringLiteral("The microphone could not be opened"));
            return;
        }
        QObject::connect(m_device, &QIODevice::readyRead, &m_context, [this] { readAvailable(); });
    }

    void stop() override
    {
        if (!m_audio)
            return;
        // Deleted from the event loop: stop() may be called from the source's own signal.
        QAudioSource *audio = std::exchange(m_audio, nullptr);
        // Disconnected before audio->stop(), so that the state change it causes is not taken for a
        // failure.
        audio->disconnect(&m_context);
        if (m_device)
            m_device->disconnect(&m_context);
        m_device = nullptr;
        audio->stop();
        audio->deleteLater();
        // Drops a remainder shorter than a chunk, so it cannot turn up at the start of the next
        // recording.
        m_gathered.clear();
    }

    bool isRunning() const override { return m_audio != nullptr; }

private:
    void readAvailable()
    {
        if (!m_device)
            return;
        m_gathered += m_converter->convert(m_device->readAll());
        // The chunk length is a minimum: two reads of 2000 converted bytes give one chunk of 4000.
        if (m_gathered.size() >= kChunkBytes) {
            // A copy: the callback may start a new recording with new callbacks.
            const ChunkCallback onChunk = m_onChunk;
            // The buffer is emptied before the callback runs, so a stop() or start() inside it
            // does not touch the bytes being delivered.
            if (onChunk)
                onChunk(std::exchange(m_gathered, {}));
        }
    }

    void fail(const QString &reason)
    {
        // Stops first, so the callback finds isRunning() false and may call start() again.
        stop();
        report(reason);
    }

    void report(const QString &reason)
    {
        // Copied because the callback may call start(), which replaces m_onFailed while it is
        // running.
        const FailureCallback onFailed = m_onFailed;
        if (onFailed)
            onFailed(reason);
    }

    QObject m_context; // receives the audio's signals; parent of the audio source
    QAudioSource *m_audio = nullptr;
    // Belongs to m_audio, so it is only set to null here, never deleted.
    QIODevice *m_device = nullptr;
    std::optional<PcmConverter> m_converter;
    QByteArray m_gathered;
    ChunkCallback m_onChunk;
    FailureCallback m_onFailed;
};

Decoder *createDecoder()
{
    return new SphinxDecoder;
}

Microphone *createMicrophone()
{
    return new SystemMicrophone;
}

} // namespace

} // namespace vormeld::speech_module

// C linkage keeps the name unmangled. It has to stay equal to kEntryName, by which the loader
// looks it up. The table is static, so the returned pointer stays valid while the module is
// loaded.
extern "C" Q_DECL_EXPORT const vormeld::speech_module::Entry *vormeld_speech_module()
{
    static const vormeld::speech_module::Entry entry{vormeld::speech_module::kVersion,
                                                     &vormeld::speech_module::createDecoder,
                                                     &vormeld::speech_module::createMicrophone};
    return &entry;
}
