#pragma once

#include "platform/error/error.h"

#include <QList>
#include <QObject>
#include <QString>

namespace vormeld {

enum class VoiceGender { Default, Female, Male };

struct SpeechOptions
{
    // Speaking rate on the system synthesiser's own scale: -10 (slowest), 0 (normal),
    // 10 (fastest). Values outside are clamped.
    int rate = 0;
    // Default leaves the choice of voice to the system.
    VoiceGender gender = VoiceGender::Default;

    bool operator==(const SpeechOptions &) const = default;
};

// The synthesiser cannot speak at all (its program is missing).
class SpeechError : public Error
{
public:
    explicit SpeechError(QString text) : m_text(std::move(text)) {}
    QString text() const override { return m_text; }

private:
    QString m_text;
};

// Reads texts aloud, one utterance at a time.
class SpeechSynthesizer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Ends the running utterance, then starts speaking `text` and returns at once;
    // the utterance ends by itself once spoken. Throws SpeechError when the
    // synthesiser is not available.
    virtual void speak(const QString &text, const SpeechOptions &options) = 0;
    // Ends the running utterance at once; does nothing when silent.
    virtual void stop() = 0;
    virtual bool isSpeaking() const = 0;

Q_SIGNALS:
    // The synthesiser fell silent: the utterance was spoken to its end, stopped,
    // or could not be started. Not emitted when a new utterance replaces it.
    void finished();
};

// Records utterances and stops; for tests of the services above it.
class InMemorySpeechSynthesizer final : public SpeechSynthesizer
{
public:
    struct Utterance
    {
        QString text;
        SpeechOptions options;
        bool operator==(const Utterance &) const = default;
    };

    using SpeechSynthesizer::SpeechSynthesizer;

    void speak(const QString &text, const SpeechOptions &options) override
    {
        if (!m_available)
            throw SpeechError(QStringLiteral("Speech synthesiser not available"));
        m_utterances.append({text, options});
        m_speaking = true;
    }
    void stop() override
    {
        ++m_stopCalls;
        endUtterance();
    }
    bool isSpeaking() const override { return m_speaking; }

    // Lets the running utterance end as if it had been spoken to its end.
    void endUtterance()
    {
        if (!m_speaking)
            return;
        m_speaking = false;
        Q_EMIT finished();
    }
    void setAvailable(bool available) { m_available = available; }

    // Every utterance started, oldest first.
    const QList<Utterance> &utterances() const { return m_utterances; }
    int stopCalls() const { return m_stopCalls; }

private:
    QList<Utterance> m_utterances;
    int m_stopCalls = 0;
    bool m_speaking = false;
    bool m_available = true;
};

} // namespace vormeld
