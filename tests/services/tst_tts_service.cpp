// Voice read-back: what reaches the synthesiser, and when nothing does.
#include "platform/prefs/preference_store.h"
#include "platform/speech/speech_synthesizer.h"
#include "services/voice/tts_service.h"

#include "support/backend_fixture.h"
#include "support/run_task.h"
#include "support/test_main.h"

#include <QTest>

using namespace vormeld;
using Utterance = InMemorySpeechSynthesizer::Utterance;
using vormeld::test::BackendFixture;
using vormeld::test::runTask;

Q_DECLARE_METATYPE(vormeld::VoiceGender)

namespace {

struct TtsFixture
{
    InMemorySpeechSynthesizer synthesizer;
    AppSettings settings = [] {
        AppSettings s;
        s.voiceReadbackEnabled = true;
        return s;
    }();
    TtsService service{synthesizer, [this] { return settings; }};
};

} // namespace

class TestTtsService : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void speaksTheCleanedText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("spoken"); // empty: nothing is started

        QTest::newRow("heading") << QStringLiteral("## Summary") << QStringLiteral("Summary");
        QTest::newRow("heading lines") << QStringLiteral("# Title\n###\tPart\nText")
                                       << QStringLiteral("Title\nPart\nText");
        QTest::newRow("bold and underscores") << QStringLiteral("**Paid** on __Monday__, a_b")
                                              << QStringLiteral("Paid on Monday, ab");
        QTest::newRow("hash inside a word and before a digit")
            << QStringLiteral("C#-code is #1, not#2") << QStringLiteral("C#-code is #1, not#2");
        QTest::newRow("hash followed by a blank mid-text") << QStringLiteral("Room # 4") << QStringLiteral("Room 4");
        QTest::newRow("marks go before headings") << QStringLiteral("#* Note") << QStringLiteral("Note");
        QTest::newRow("outer whitespace") << QStringLiteral("  \n Hello \t") << QStringLiteral("Hello");
        QTest::newRow("quotes and accents kept")
            << QStringLiteral("It's \u201cJos\u00e9's\u201d caf\u00e9 \"ok\" `x`")
            << QStringLiteral("It's \u201cJos\u00e9's\u201d caf\u00e9 \"ok\" `x`");
        QTest::newRow("only marks") << QStringLiteral("***__## \n# ") << QString();
        QTest::newRow("empty") << QString() << QString();
    }

    void speaksTheCleanedText()
    {
        QFETCH(QString, text);
        QFETCH(QString, spoken);
        TtsFixture f;
        f.service.speak(text);
        if (spoken.isEmpty())
            QVERIFY(f.synthesizer.utterances().isEmpty());
        else
            QCOMPARE(f.synthesizer.utterances(), (QList<Utterance>{{spoken, SpeechOptions{}}}));
    }

    void voiceSettingsBecomeSpeechOptions_data()
    {
        QTest::addColumn<double>("voiceRate");
        QTest::addColumn<QString>("voiceGender");
        QTest::addColumn<int>("rate");
        QTest::addColumn<VoiceGender>("gender");

        QTest::newRow("normal") << 1.0 << QStringLiteral("default") << 0 << VoiceGender::Default;
        QTest::newRow("half speed, female") << 0.5 << QStringLiteral("female") << -5 << VoiceGender::Female;
        QTest::newRow("1.5, male") << 1.5 << QStringLiteral("male") << 5 << VoiceGender::Male;
        QTest::newRow("double") << 2.0 << QStringLiteral("Female") << 10 << VoiceGender::Default;
        QTest::newRow("1.23 rounds down") << 1.23 << QStringLiteral("") << 2 << VoiceGender::Default;
        QTest::newRow("1.27 rounds up") << 1.27 << QStringLiteral("robot") << 3 << VoiceGender::Default;
        QTest::newRow("zero, clamped") << 0.0 << QStringLiteral("male") << -10 << VoiceGender::Male;
        QTest::newRow("3.0, clamped") << 3.0 << QStringLiteral("female") << 10 << VoiceGender::Female;
        QTest::newRow("not a number") << qQNaN() << QStringLiteral("default") << 0 << VoiceGender::Default;
    }

    void voiceSettingsBecomeSpeechOptions()
    {
        QFETCH(double, voiceRate);
        QFETCH(QString, voiceGender);
        QFETCH(int, rate);
        QFETCH(VoiceGender, gender);
        TtsFixture f;
        f.settings.voiceRate = voiceRate;
        f.settings.voiceGender = voiceGender;
        f.service.speak(QStringLiteral("Hello"));
        QCOMPARE(f.synthesizer.utterances(), (QList<Utterance>{{QStringLiteral("Hello"), SpeechOptions{rate, gender}}}));
    }

    // The settings are read at every call: switching read-back off silences the
    // next request, and a changed speed applies to the next utterance.
    void followsTheSettingsAtEachCall()
    {
        TtsFixture f;
        f.settings.voiceReadbackEnabled = false;
        f.service.speak(QStringLiteral("Not now"));
        QVERIFY(f.synthesizer.utterances().isEmpty());

        f.settings.voiceReadbackEnabled = true;
        f.service.speak(QStringLiteral("First"));
        f.settings.voiceRate = 1.5;
        f.service.speak(QStringLiteral("Second"));
        QCOMPARE(f.synthesizer.utterances(),
                 (QList<Utterance>{{QStringLiteral("First"), SpeechOptions{}},
                                   {QStringLiteral("Second"), SpeechOptions{5, VoiceGender::Default}}}));
        QVERIFY(f.synthesizer.isSpeaking());

        f.service.stop();
        QVERIFY(!f.synthesizer.isSpeaking());
        f.service.stop(); // silent: nothing happens
        QVERIFY(!f.synthesizer.isSpeaking());
    }

    void missingSynthesizerStaysSilent()
    {
        TtsFixture f;
        f.synthesizer.setAvailable(false);
        f.service.speak(QStringLiteral("Hello"));
        QVERIFY(f.synthesizer.utterances().isEmpty());
    }

    // Through the container: the settings record of settingsProvider decides, and
    // disposing the service ends the running utterance.
    void providerFollowsSettingsAndStopsOnDispose()
    {
        BackendFixture fixture;
        InMemorySecretStore secrets;
        const auto client = fixture.newClient(secrets);
        InMemoryPreferenceStore store;
        InMemorySpeechSynthesizer synthesizer;
        {
            ProviderContainer container({override(backendClientProvider, client.get()),
                                         override(preferenceStoreProvider, &store),
                                         override(speechSynthesizerProvider, &synthesizer)});
            const auto service = container.read(ttsServiceProvider);
            service->speak(QStringLiteral("Off by default"));
            QVERIFY(synthesizer.utterances().isEmpty());

            runTask(container.notifier(settingsProvider).setVoiceReadbackEnabled(true));
            runTask(container.notifier(settingsProvider).setVoiceGender(QStringLiteral("male")));
            service->speak(QStringLiteral("**Hello**"));
            QCOMPARE(synthesizer.utterances(),
                     (QList<Utterance>{{QStringLiteral("Hello"), SpeechOptions{0, VoiceGender::Male}}}));
            QVERIFY(synthesizer.isSpeaking());
        }
        QVERIFY(!synthesizer.isSpeaking());
        QCOMPARE(synthesizer.stopCalls(), 1);
    }
};

VORMELD_TEST_GUILESS_MAIN(TestTtsService)
#include "tst_tts_service.moc"
