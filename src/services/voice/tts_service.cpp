#include "services/voice/tts_service.h"

#include "platform/speech/speech_synthesizer.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace vormeld {

namespace {

// The settings' speed (1.0 normal, 0.5 half, 2.0 double) on the synthesiser's
// -10…10 scale: ten steps per 1.0 away from normal, rounded half away from zero
// and clamped, so 0.5 gives -5, 1.23 gives 2 and 3.0 gives 10. A value that is
// not a number speaks at normal speed.
int speechRate(double voiceRate)
{
    const double steps = (voiceRate - 1.0) * 10.0;
    if (std::isnan(steps))
        return 0;
    return int(std::lround(std::clamp(steps, -10.0, 10.0)));
}

VoiceGender speechGender(const QString &voiceGender)
{
    if (voiceGender == QLatin1String("female"))
        return VoiceGender::Female;
    if (voiceGender == QLatin1String("male"))
        return VoiceGender::Male;
    return VoiceGender::Default;
}

} // namespace

TtsService::TtsService(SpeechSynthesizer &synthesizer, std::function<AppSettings()> settings)
    : m_synthesizer(synthesizer), m_settings(std::move(settings))
{
}

void TtsService::speak(const QString &text)
{
    const AppSettings settings = m_settings();
    if (!settings.voiceReadbackEnabled)
        return;
    const QString cleaned = _clean(text);
    if (!cleaned.isEmpty())
        _windowsSpeak(cleaned, settings.voiceGender, settings.voiceRate);
}

void TtsService::stop()
{
    m_synthesizer.stop();
}

QString TtsService::_clean(const QString &text)
{
    static const QRegularExpression emphasis(QStringLiteral("[*]+|_+"));
    static const QRegularExpression headingMark(QStringLiteral("#+\\s"));
    QString cleaned = text;
    cleaned.remove(emphasis).remove(headingMark);
    return cleaned.trimmed();
}

void TtsService::_windowsSpeak(const QString &cleanedText, const QString &gender, double rate)
{
    // The synthesiser ends the running utterance before it starts this one.
    try {
        m_synthesizer.speak(cleanedText, SpeechOptions{speechRate(rate), speechGender(gender)});
    } catch (const SpeechError &) {
        // No synthesiser on this machine: stay silent.
    }
}

} // namespace vormeld
