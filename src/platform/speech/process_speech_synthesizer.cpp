/*
 * Speaks each text by starting one process for it and writing the text to its standard input.
 * speak() resolves the program, retires a process still running and starts the new one; when that
 * process stops, its stateChanged signal leads to ended(), which emits finished(). m_process ties
 * these together: it is set while an utterance counts as running and is cleared before finished()
 * goes out, so a listener may call speak() again at once. The subclasses only turn the options
 * into an argument list.
 */
#include "platform/speech/process_speech_synthesizer.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vormeld {

namespace {

// Limits the rate to the range that $voice.Rate accepts; 15 becomes 10, for example.
int clampedRate(int rate)
{
    return std::clamp(rate, -10, 10);
}

// The absolute path of the program, or an empty text when there is none to run.
QString resolveProgram(const QString &program)
{
    // A text with a separator is taken as a path and is not looked up in PATH; a relative one
    // counts from the current directory.
    if (program.contains(u'/') || program.contains(u'\\')) {
        const QFileInfo info(program);
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(program);
}

// Ends a process that is no longer the current utterance. It is killed at once
// and deletes itself once reaped, so nobody waits for it; without a parent it
// outlives the synthesiser without a blocking wait in QProcess's destructor.
void retire(QProcess *process, QObject *owner)
{
    // Comes before kill(): otherwise the killed process would still reach ended(), which would
    // clear m_process and emit finished() although a newer utterance may be running.
    process->disconnect(owner);
    process->setParent(nullptr);
    // A process that has already stopped sends no further state change, so it has to be deleted
    // from here.
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    QObject::connect(process, &QProcess::stateChanged, process, [process](QProcess::ProcessState state) {
        if (state == QProcess::NotRunning)
            process->deleteLater();
    });
    process->kill();
}

} // namespace

ProcessSpeechSynthesizer::ProcessSpeechSynthesizer(QString program, QObject *parent)
    : SpeechSynthesizer(parent), m_program(std::move(program))
{
}

ProcessSpeechSynthesizer::~ProcessSpeechSynthesizer()
{
    // Has to happen before QObject's destructor deletes the children, since retire() takes the
    // process out of them. No finished() is emitted.
    if (m_process)
        retire(m_process, this);
}

void ProcessSpeechSynthesizer::speak(const QString &text, const SpeechOptions &options)
{
    const QString program = resolveProgram(m_program);
    if (program.isEmpty()) {
        // The earlier utterance ends even though the new one cannot be spoken, so its finished()
        // goes out before the exception.
        stop();
        throw SpeechError(QStringLiteral("Speech synthesiser not available"));
    }
    // A replaced utterance ends without finished(); the next one emitted belongs to the new text.
    if (m_process)
        retire(std::exchange(m_process, nullptr), this);

    auto *process = new QProcess(this);
    // Set before start(), because a failed start can call ended() from inside it. The comparison
    // after start() then finds null, or another process if a finished() listener has already
    // spoken again.
    m_process = process;
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // NotRunning follows both the end of the speech and a failed start.
    connect(process, &QProcess::stateChanged, this, [this, process](QProcess::ProcessState state) {
        if (state == QProcess::NotRunning)
            ended(process);
    });
    process->start(program, arguments(options));
    if (m_process != process)
        return; // failed at once; already ended
    process->write(text.toUtf8());
    // The programs read their input to its end before they speak, so they need this end of file.
    // QProcess closes the channel only after the pending text is written.
    process->closeWriteChannel();
}

void ProcessSpeechSynthesizer::stop()
{
    if (!m_process)
        return;
    retire(std::exchange(m_process, nullptr), this);
    Q_EMIT finished();
}

void ProcessSpeechSynthesizer::ended(QProcess *process)
{
    m_process = nullptr;
    // Deleted later because this runs inside the process's own signal.
    process->deleteLater();
    Q_EMIT finished();
}

EspeakSynthesizer::EspeakSynthesizer(QString program, QObject *parent)
    : ProcessSpeechSynthesizer(std::move(program), parent)
{
}

QStringList EspeakSynthesizer::arguments(const SpeechOptions &options) const
{
    // Rate 5 gives 175 × 3^0.5 ≈ 303 words per minute. The limits cut both ends: rate 10 gives 525
    // and becomes 450, rate -10 gives 58 and becomes 80.
    const int wordsPerMinute =
        std::clamp(int(std::lround(175 * std::pow(3.0, clampedRate(options.rate) / 10.0))), 80, 450);
    QStringList args{QStringLiteral("--stdin"), QStringLiteral("-b"), QStringLiteral("1"),
                     QStringLiteral("-s"), QString::number(wordsPerMinute)};
    switch (options.gender) {
    case VoiceGender::Female:
        args << QStringLiteral("-v") << QStringLiteral("en-us+f3");
        break;
    case VoiceGender::Male:
        args << QStringLiteral("-v") << QStringLiteral("en-us+m3");
        break;
    case VoiceGender::Default:
        break;
    }
    return args;
}

#ifdef Q_OS_WIN
PowerShellSynthesizer::PowerShellSynthesizer(QObject *parent)
    : ProcessSpeechSynthesizer(QStringLiteral("powershell"), parent)
{
}

QStringList PowerShellSynthesizer::arguments(const SpeechOptions &options) const
{
    // Only numbers and fixed names of ours go into the script; the text stays data.
    QString hint;
    if (options.gender == VoiceGender::Female)
        hint = QStringLiteral("$voice.SelectVoiceByHints([System.Speech.Synthesis.VoiceGender]::Female); ");
    else if (options.gender == VoiceGender::Male)
        hint = QStringLiteral("$voice.SelectVoiceByHints([System.Speech.Synthesis.VoiceGender]::Male); ");
    // The first arg() fills %1 with the rate and the second fills %2 with the hint, which is empty
    // for the default gender and then leaves nothing behind.
    const QString script = QStringLiteral(
        "Add-Type -AssemblyName System.Speech; "
        "$bytes = New-Object System.IO.MemoryStream; "
        "[Console]::OpenStandardInput().CopyTo($bytes); "
        "$text = [System.Text.Encoding]::UTF8.GetString($bytes.ToArray()); "
        "$voice = New-Object System.Speech.Synthesis.SpeechSynthesizer; "
        "$voice.Rate = %1; "
        "%2"
        "$voice.Speak($text)")
        .arg(clampedRate(options.rate))
        .arg(hint);
    return {QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"), QStringLiteral("-Command"), script};
}
#endif

std::unique_ptr<SpeechSynthesizer> createSystemSpeechSynthesizer(QObject *parent)
{
#ifdef Q_OS_WIN
    return std::make_unique<PowerShellSynthesizer>(parent);
#else
    return std::make_unique<EspeakSynthesizer>(QStringLiteral("espeak-ng"), parent);
#endif
}

} // namespace vormeld
