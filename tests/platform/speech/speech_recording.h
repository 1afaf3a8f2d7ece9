#pragma once

#include "platform/speech/pcm_audio.h"
#include "platform/speech/speech_recognizer.h"

#include <QFile>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>

namespace vormeld::test {

// Collects what a recognizer reports to the listeners made here; it is also their
// context, so deleting it silences them. `now` stamps each report (for instance
// with how much audio had played).
class SpeechRecording : public QObject
{
public:
    explicit SpeechRecording(std::function<qint64()> now = [] { return qint64(0); }) : m_now(std::move(now)) {}

    struct Failure
    {
        QString text;
        bool permanent;
        bool operator==(const Failure &) const = default;
    };

    QStringList statuses;
    QList<Failure> errors;
    QList<SpeechRecognitionResult> results;
    QList<qint64> resultTimes;
    qint64 doneTime = -1;

    SpeechStatusListener statusListener()
    {
        return [this](const QString &status) {
            statuses << status;
            if (status == speech_status::done)
                doneTime = m_now();
        };
    }
    SpeechErrorListener errorListener()
    {
        return [this](const SpeechRecognitionError &error) { errors.append({error.text(), error.permanent()}); };
    }
    SpeechResultListener resultListener()
    {
        return [this](const SpeechRecognitionResult &result) {
            results << result;
            resultTimes << m_now();
        };
    }

    bool isDone() const { return statuses.contains(QString(speech_status::done)); }
    bool hasStoppedListening() const { return statuses.contains(QString(speech_status::notListening)); }

private:
    std::function<qint64()> m_now;
};

// Low deterministic noise of `length`, as a microphone picks up in a quiet room
// (the sources' 16 kHz mono 16-bit form).
inline QByteArray quietRoom(std::chrono::milliseconds length)
{
    QByteArray pcm;
    quint32 seed = 7;
    for (qint64 i = 0; i < SpeechAudioSource::sampleRate * length.count() / 1000; ++i) {
        seed = seed * 1103515245u + 12345u;
        const auto sample = qint16(int((seed >> 16) % 33u) - 16);
        pcm.append(reinterpret_cast<const char *>(&sample), sizeof sample);
    }
    return pcm;
}

// Where the speech in the audio ends: after its last clearly audible sample.
inline qint64 speechEndMs(const QByteArray &pcm)
{
    const auto *samples = reinterpret_cast<const qint16 *>(pcm.constData());
    qsizetype last = 0;
    for (qsizetype i = 0; i < pcm.size() / SpeechAudioSource::bytesPerSample; ++i) {
        if (std::abs(samples[i]) > 300)
            last = i;
    }
    return (last + 1) * 1000 / SpeechAudioSource::sampleRate;
}

// The sentence as espeak-ng says it, in the sources' form; nothing when espeak-ng
// is missing or fails.
inline std::optional<QByteArray> spokenByEspeak(const QString &sentence)
{
    const QString espeak = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
    QTemporaryDir dir;
    if (espeak.isEmpty() || !dir.isValid())
        return std::nullopt;
    const QString wavPath = dir.filePath(QStringLiteral("sentence.wav"));
    QProcess process;
    process.start(espeak, {QStringLiteral("-w"), wavPath, sentence});
    QFile wav(wavPath);
    if (!process.waitForFinished(15000) || process.exitCode() != 0 || !wav.open(QIODevice::ReadOnly))
        return std::nullopt;
    return speechPcmFromWav(wav.readAll());
}

inline QStringList statusWords(std::initializer_list<QLatin1String> words)
{
    QStringList list;
    for (const auto word : words)
        list << QString(word);
    return list;
}

} // namespace vormeld::test
