#pragma once

#include "platform/speech/speech_recognizer.h"

#include <QObject>

#include <functional>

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

inline QStringList statusWords(std::initializer_list<QLatin1String> words)
{
    QStringList list;
    for (const auto word : words)
        list << QString(word);
    return list;
}

} // namespace vormeld::test
