/*
 * Plays recorded or generated audio into the PocketSphinx recognizer on a clock the test moves by
 * hand, and checks which results, errors and statuses come back and when. A Rig ties the parts
 * together: advancing its clock releases audio chunks, the recognizer decodes them, and its
 * reports return through the event loop into a SpeechRecording stamped with time since listening
 * began. Each test initializes, then listens, then plays audio or breaks the source. Clock time is
 * exact while decoding takes real time, so the rig waits for the decoder after each step to keep
 * the measured times repeatable.
 */
#include "platform/async/clock.h"
#include "platform/speech/pocketsphinx_speech_recognizer.h"
#include "speech_recording.h"
#include "support/run_task.h"
#include "support/test_main.h"

#include <QAudioDevice>
#include <QDeadlineTimer>
#include <QMediaDevices>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;
using namespace vormeld;
using vormeld::test::runTask;
using vormeld::test::SpeechRecording;
using vormeld::test::quietRoom;
using vormeld::test::speechEndMs;
using vormeld::test::spokenByEspeak;
using vormeld::test::statusWords;

namespace {

// Both the length of a chunk and the distance the clock moves at a time, so one advance releases
// one chunk. The lagging decoder test counts on this: 45 advances leave 45 chunks pending.
constexpr auto step = 100ms;

QByteArray digitalSilence(std::chrono::milliseconds length)
{
    // The division comes before the sample width, so the result holds whole samples. At 16 kHz and
    // two bytes a sample, 6 s gives 96000 samples or 192000 bytes.
    return QByteArray(SpeechAudioSource::sampleRate * length.count() / 1000 * SpeechAudioSource::bytesPerSample, '\0');
}

// A source the test opens and breaks by hand.
class ScriptedAudioSource final : public SpeechAudioSource
{
public:
    explicit ScriptedAudioSource(bool available) : m_available(available) {}
    bool isAvailable() const override { return m_available; }
    void start() override
    {
        // Counts each call, even if the source is already running, so a test can tell a microphone
        // that was never opened from one that was opened and closed again.
        m_running = true;
        ++starts;
    }
    void stop() override { m_running = false; }
    bool isRunning() const override { return m_running; }

    void fail(const QString &reason)
    {
        // Cleared before the signal, so that whoever handles the failure already finds the source
        // stopped.
        m_running = false;
        Q_EMIT failed(reason);
    }

    int starts = 0;

private:
    bool m_available;
    bool m_running = false;
};

// One recognizer on a manual clock, fed by a source of the test's choosing.
struct Rig
{
    explicit Rig(const QByteArray &pcm) { make(std::make_unique<BufferAudioSource>(pcm, clock, step)); }
    // For tests that bring their own source or need a model directory that does not exist; the
    // other constructor uses the default model.
    Rig(std::unique_ptr<SpeechAudioSource> audio, const QString &modelDirectory)
    {
        make(std::move(audio), modelDirectory);
    }

    bool initialize()
    {
        // The recording is passed as context and also supplies the listeners, so it has to outlive
        // the recognizer's use of them or silence them by going away.
        return runTask(recognizer->initialize(&recording, recording.statusListener(), recording.errorListener()));
    }
    void listen(const SpeechListenOptions &options = {})
    {
        // Taken just before listening starts, so that time spent in initialize() does not count
        // and every recorded time is relative to this session.
        startMs = clock.nowMs();
        runTask(recognizer->listen(&recording, recording.resultListener(), options));
    }
    // Plays the audio a step at a time and lets the decoder catch up after each,
    // as a decoder faster than real time would, until the microphone closes or
    // `length` has been played.
    void play(std::chrono::milliseconds length)
    {
        QTimer wake; // lets the wait below notice a hung decoder
        wake.start(100);
        for (auto played = 0ms; played < length && !recording.hasStoppedListening(); played += step) {
            clock.advance(step);
            QVERIFY(decoderCaughtUp());
        }
    }
    bool decoderCaughtUp()
    {
        const QDeadlineTimer deadline(5000);
        // WaitForMoreEvents blocks until something happens, and the deadline is looked at only
        // between events. The timer in play() fires every 100 ms of real time, so a decoder that
        // never answers is noticed soon after 5 s instead of blocking forever.
        while (recognizer->pendingChunks() > 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return recognizer->pendingChunks() == 0;
    }
    void playToTheEnd(std::chrono::milliseconds atMost)
    {
        // Playing stops at notListening, which comes before done. The wait that follows runs the
        // event loop but leaves the manual clock alone, so doneTime is the clock time at which the
        // microphone closed, however long the decoder needs to finish.
        play(atMost);
        QTRY_VERIFY(recording.isDone());
    }

    // Declared first because startMs reads it on construction and the sources and the recognizer
    // are built on it; it is therefore also destroyed last.
    ManualClock clock;
    qint64 startMs = clock.nowMs();
    // Not owned: the recognizer takes the source over, and this pointer only serves to look at its
    // state.
    SpeechAudioSource *source = nullptr;
    std::unique_ptr<PocketSphinxSpeechRecognizer> recognizer;
    // Declared last, so that it goes first: the listeners are silent while the
    // recognizer shuts down.
    SpeechRecording recording{[this] { return clock.nowMs() - startMs; }};

private:
    void make(std::unique_ptr<SpeechAudioSource> audio,
              const QString &modelDirectory = PocketSphinxSpeechRecognizer::defaultModelDirectory())
    {
        // The pointer has to be taken before the move, which leaves audio empty.
        source = audio.get();
        recognizer = std::make_unique<PocketSphinxSpeechRecognizer>(std::move(audio), modelDirectory, clock);
    }
};

} // namespace

// The spoken sentence is made once and shared by the tests, each of which builds its own rig and
// appends the silence it needs.
class TestPocketSphinxSpeechRecognizer : public QObject
{
    Q_OBJECT
private:
    // Nothing is written here, so a path inside it is certain to hold no model.
    QTemporaryDir m_dir;
    QByteArray m_speech;
    qint64 m_speechEndMs = 0;

    // A session may report any number of partial results but exactly one final one, and that comes
    // last and has words in it. With a single result the loop does not run.
    void verifyFinalLast(const SpeechRecording &recording)
    {
        QVERIFY(!recording.results.isEmpty());
        QVERIFY(recording.results.last().finalResult);
        QVERIFY(!recording.results.last().recognizedWords.trimmed().isEmpty());
        for (qsizetype i = 0; i + 1 < recording.results.size(); ++i)
            QVERIFY(!recording.results.at(i).finalResult);
    }

private Q_SLOTS:
    // A failure here keeps the test functions from running, so they can rely on having speech. The
    // minimum length matters too: stopping halfway needs enough speech before the cut, and the
    // time limit test needs two copies to last longer than its 2 s.
    void initTestCase()
    {
        const std::optional<QByteArray> pcm =
            spokenByEspeak(QStringLiteral("Please send the invoice to the customer tomorrow morning"));
        QVERIFY2(pcm, "espeak-ng is needed to speak the test sentence");
        m_speech = *pcm;
        m_speechEndMs = speechEndMs(m_speech);
        QVERIFY2(m_speechEndMs > 1500, "the sentence should take a while to say");
    }

    void speechGivesResultsAndEndsAfterThePause_data()
    {
        QTest::addColumn<bool>("partialResults");
        QTest::newRow("partial results") << true;
        QTest::newRow("final result only") << false;
    }

    void speechGivesResultsAndEndsAfterThePause()
    {
        QFETCH(bool, partialResults);
        // The noise has to outlast the four second pause that ends a session; the audio would
        // otherwise run out before the recognizer could decide.
        Rig rig(m_speech + quietRoom(6s));
        QVERIFY(rig.initialize());
        SpeechListenOptions options;
        options.partialResults = partialResults;
        rig.listen(options);
        QCOMPARE(rig.recording.statuses, statusWords({speech_status::listening}));
        QVERIFY(rig.source->isRunning());

        rig.playToTheEnd(12s);

        verifyFinalLast(rig.recording);
        if (partialResults) {
            QVERIFY(rig.recording.results.size() >= 2);
            // The words show while the sentence is still being said.
            QVERIFY2(rig.recording.resultTimes.first() < m_speechEndMs,
                     qPrintable(QString::number(rig.recording.resultTimes.first())));
        } else {
            QCOMPARE(rig.recording.results.size(), 1);
        }
        QCOMPARE(rig.recording.statuses,
                 statusWords({speech_status::listening, speech_status::notListening, speech_status::done}));
        // For speech that ends at 3000 ms the check below accepts 6800 to 7500 ms. The range
        // allows for the decoder and speechEndMs() placing the end of the sentence slightly
        // differently.
        QVERIFY(rig.recording.errors.isEmpty());
        // Four seconds after the last word; the decoder hears the end of speech
        // within a few frames.
        QVERIFY2(rig.recording.doneTime >= m_speechEndMs + 3800 && rig.recording.doneTime <= m_speechEndMs + 4500,
                 qPrintable(QStringLiteral("done at %1 ms, speech ended at %2 ms")
                                .arg(rig.recording.doneTime)
                                .arg(m_speechEndMs)));
        QVERIFY(!rig.source->isRunning());
        QVERIFY(!rig.recognizer->isListening());
    }

    // The pause runs out while the chunks with the last words still wait for the
    // decoder: the session must go on, and end as it would with a fast decoder.
    void aLaggingDecoderDoesNotCutTheSessionShort()
    {
        // The reference and the lagging rig get the same bytes, so any difference between them
        // comes from the order in which chunks are decoded.
        const QByteArray audio = m_speech + quietRoom(6s);
        Rig reference(audio);
        QVERIFY(reference.initialize());
        reference.listen();
        reference.playToTheEnd(12s);

        Rig rig(audio);
        QVERIFY(rig.initialize());
        rig.listen();
        // No event is handled meanwhile, so none of these chunks has come back.
        for (int i = 0; i < 45; ++i)
            rig.clock.advance(step);
        // 45 steps are 4500 ms, past the 4000 ms after which a silent session ends. The decoder
        // has reported no speech yet, so a recognizer that looked at the clock alone would close
        // here.
        QCOMPARE(rig.recognizer->pendingChunks(), 45);
        rig.playToTheEnd(12s);

        QCOMPARE(rig.recording.doneTime, reference.recording.doneTime);
        QCOMPARE(rig.recording.results.last(), reference.recording.results.last());
        QCOMPARE(rig.recording.statuses, reference.recording.statuses);
    }

    void silenceGivesNoWords_data()
    {
        QTest::addColumn<QByteArray>("audio");
        QTest::newRow("quiet room") << quietRoom(6s);
        QTest::newRow("digital silence") << digitalSilence(6s);
    }

    void silenceGivesNoWords()
    {
        QFETCH(QByteArray, audio);
        Rig rig(audio);
        QVERIFY(rig.initialize());
        rig.listen();

        rig.playToTheEnd(8s);

        QVERIFY(rig.recording.results.isEmpty());
        QVERIFY(rig.recording.errors.isEmpty());
        QCOMPARE(rig.recording.statuses,
                 statusWords({speech_status::listening, speech_status::notListening, speech_status::done}));
        // With no speech at all the pause counts from the start of listening, so the session ends
        // after exactly 40 steps of 100 ms.
        QCOMPARE(rig.recording.doneTime, 4000);
    }

    void stopEndsWithTheWordsSoFar()
    {
        Rig rig(m_speech + quietRoom(6s));
        QVERIFY(rig.initialize());
        rig.listen();
        // Cuts the sentence in the middle, while the microphone is open and the pause has not
        // begun, so only stop() can be what ends the session.
        rig.play(std::chrono::milliseconds(m_speechEndMs / 2));
        QVERIFY(!rig.recording.isDone());

        runTask(rig.recognizer->stop());

        // Compared without waiting: when the task of stop() completes, the final result and both
        // closing statuses must already have been delivered.
        QCOMPARE(rig.recording.statuses,
                 statusWords({speech_status::listening, speech_status::notListening, speech_status::done}));
        verifyFinalLast(rig.recording);
        QVERIFY(!rig.source->isRunning());
        // Nothing of the session is left to fire.
        QCOMPARE(rig.clock.pendingCount(), 0);

        // Stopping again changes nothing.
        runTask(rig.recognizer->stop());
        QCOMPARE(rig.recording.statuses.size(), 3);
    }

    void endsAtTheTimeLimitEvenWhileSpeaking()
    {
        // Each copy is longer than 1500 ms, so two last at least 3 s and the limit of 2 s falls
        // within the spoken audio, where the pause cannot be what ends the session.
        Rig rig(m_speech + m_speech + quietRoom(6s));
        QVERIFY(rig.initialize());
        SpeechListenOptions options;
        options.listenFor = 2s;
        rig.listen(options);

        rig.playToTheEnd(10s);

        QCOMPARE(rig.recording.doneTime, 2000);
        verifyFinalLast(rig.recording);
        QCOMPARE(rig.recording.statuses,
                 statusWords({speech_status::listening, speech_status::notListening, speech_status::done}));
    }

    // Without a microphone or model initialize() already answers false. An unsupported language
    // shows only in listen(), so there initialize() answers true and the session still fails.
    void sessionsThatCannotStart_data()
    {
        QTest::addColumn<bool>("microphone");
        QTest::addColumn<bool>("model");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("available");
        QTest::addColumn<QString>("error");

        const QString notAvailable = QStringLiteral("Speech recognition not available");
        const QString english = QStringLiteral("en_US");
        QTest::newRow("no microphone") << false << true << english << false << notAvailable;
        QTest::newRow("no model") << true << false << english << false << notAvailable;
        QTest::newRow("another language") << true << true << QStringLiteral("de_DE") << true
                                          << QStringLiteral("Language not supported: de_DE");
    }

    void sessionsThatCannotStart()
    {
        QFETCH(bool, microphone);
        QFETCH(bool, model);
        QFETCH(QString, locale);
        QFETCH(bool, available);
        QFETCH(QString, error);
        auto audio = std::make_unique<ScriptedAudioSource>(microphone);
        ScriptedAudioSource *source = audio.get();
        const QString modelDirectory =
            model ? PocketSphinxSpeechRecognizer::defaultModelDirectory() : m_dir.filePath(QStringLiteral("none"));
        Rig rig(std::move(audio), modelDirectory);
        if (!model) {
            // Once for initialize() and once more for listen(), which asks again.
            const QRegularExpression warning(QStringLiteral("^Speech recognition model not loaded from "));
            // Each call expects one message, and an expected message that never comes fails the
            // test. Both must be registered before initialize(), which logs the first.
            QTest::ignoreMessage(QtWarningMsg, warning);
            QTest::ignoreMessage(QtWarningMsg, warning);
        }
        QCOMPARE(rig.initialize(), available);

        SpeechListenOptions options;
        options.localeId = locale;
        rig.listen(options);

        // One permanent error in all, although both initialize() and listen() ran. The statuses go
        // straight to notListening and done, without listening, so a caller waiting for done is
        // still released.
        QCOMPARE(rig.recording.errors, (QList<SpeechRecording::Failure>{{error, true}}));
        QCOMPARE(rig.recording.statuses, statusWords({speech_status::notListening, speech_status::done}));
        QCOMPARE(source->starts, 0);
        QVERIFY(!rig.recognizer->isListening());
    }

    void aFailingMicrophoneEndsTheSession()
    {
        auto audio = std::make_unique<ScriptedAudioSource>(true);
        ScriptedAudioSource *source = audio.get();
        Rig rig(std::move(audio), PocketSphinxSpeechRecognizer::defaultModelDirectory());
        QVERIFY(rig.initialize());
        rig.listen();
        QCOMPARE(source->starts, 1);

        // Unlike a session that cannot start, this one has reported listening, and its error is
        // not permanent: a later attempt may work.
        source->fail(QStringLiteral("The microphone stopped working"));

        QTRY_VERIFY(rig.recording.isDone());
        QCOMPARE(rig.recording.errors,
                 (QList<SpeechRecording::Failure>{{QStringLiteral("The microphone stopped working"), false}}));
        QCOMPARE(rig.recording.statuses,
                 statusWords({speech_status::listening, speech_status::notListening, speech_status::done}));
        QVERIFY(rig.recording.results.isEmpty());
    }

    void destroyedWhileLoadingAnswersNotAvailable()
    {
        ManualClock clock;
        auto recognizer = std::make_unique<PocketSphinxSpeechRecognizer>(
            std::make_unique<ScriptedAudioSource>(true), PocketSphinxSpeechRecognizer::defaultModelDirectory(), clock);
        SpeechRecording recording;
        auto initialized = recognizer->initialize(&recording, recording.statusListener(), recording.errorListener());
        // The task is still held when its recognizer goes away. It must complete with false and
        // not hang or touch the destroyed object.
        recognizer.reset();
        QCOMPARE(runTask(std::move(initialized)), false);
    }

    // The platform's recognizer works wherever there is a microphone; machines
    // without one (build servers) get "not available".
    void systemRecognizerNeedsAMicrophone()
    {
        const auto recognizer = createSystemSpeechRecognizer(Clock::system());
        SpeechRecording recording;
        QCOMPARE(runTask(recognizer->initialize(&recording, recording.statusListener(), recording.errorListener())),
                 !QMediaDevices::defaultAudioInput().isNull());
    }
};

VORMELD_TEST_GUILESS_MAIN(TestPocketSphinxSpeechRecognizer)
#include "tst_pocketsphinx_speech_recognizer.moc"
