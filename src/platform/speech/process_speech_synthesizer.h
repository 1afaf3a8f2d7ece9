#pragma once

#include "platform/speech/speech_synthesizer.h"

#include <QStringList>

#include <memory>

class QProcess;

namespace vormeld {

// Speaks each utterance through a process of its own that ends when the speech
// ends. The program and its arguments are fixed by the subclass and started
// directly, never through a shell; the text reaches the process only on its
// standard input, so no character of it can be read as an option or a command.
class ProcessSpeechSynthesizer : public SpeechSynthesizer
{
    Q_OBJECT
public:
    ~ProcessSpeechSynthesizer() override;

    // Throws SpeechError("Speech synthesiser not available") when the program is
    // missing; a program that exists but fails to start ends the utterance with
    // finished().
    void speak(const QString &text, const SpeechOptions &options) override;
    void stop() override;
    bool isSpeaking() const override { return m_process != nullptr; }

protected:
    // `program`: a name looked up in PATH, or a path to the executable.
    ProcessSpeechSynthesizer(QString program, QObject *parent);
    virtual QStringList arguments(const SpeechOptions &options) const = 0;

private:
    // The current utterance's process stopped by itself (spoken, or not started).
    void ended(QProcess *process);

    QString m_program;
    QProcess *m_process = nullptr;
};

// eSpeak NG. Rate r (-10…10) becomes 175 × 3^(r/10) words per minute (175 is
// eSpeak's normal speed; the ends are a third and three times as fast, as on the
// system synthesiser's scale), kept within eSpeak's 80…450. Female and Male pick
// the variants "en-us+f3" and "en-us+m3"; Default passes no voice, so eSpeak's
// configured default speaks.
class EspeakSynthesizer final : public ProcessSpeechSynthesizer
{
    Q_OBJECT
public:
    explicit EspeakSynthesizer(QString program = QStringLiteral("espeak-ng"), QObject *parent = nullptr);

protected:
    QStringList arguments(const SpeechOptions &options) const override;
};

#ifdef Q_OS_WIN
// The Windows speech library (System.Speech) driven by a fixed PowerShell script
// that reads the text as UTF-8 bytes from standard input.
class PowerShellSynthesizer final : public ProcessSpeechSynthesizer
{
    Q_OBJECT
public:
    explicit PowerShellSynthesizer(QObject *parent = nullptr);

protected:
    QStringList arguments(const SpeechOptions &options) const override;
};
#endif

// The platform's synthesiser: PowerShellSynthesizer on Windows, EspeakSynthesizer elsewhere.
std::unique_ptr<SpeechSynthesizer> createSystemSpeechSynthesizer(QObject *parent = nullptr);

} // namespace vormeld
