/*
 * Checks the order of status words and which listener receives a result as recognition sessions
 * start, overlap and end. initialize() registers the status and error listeners, and each listen()
 * brings its own result listener, so the two sides can have different lifetimes. SpeechRecording
 * collects what arrives and also serves as the context its listeners are bound to. The tests play
 * the speech engine themselves through sendResult, sendError and endSession.
 */
#include "platform/speech/speech_recognizer.h"
#include "speech_recording.h"
#include "support/run_task.h"
#include "support/test_main.h"

#include <QTest>

#include <memory>

using namespace vormeld;
using vormeld::test::runTask;
using vormeld::test::SpeechRecording;
using vormeld::test::statusWords;

// What every recognizer shares: listeners and their contexts, sessions that
// cannot start, and a listen() while a session runs. Driven through the scripted
// recognizer.
class TestSpeechRecognizer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initializeAnswersAvailability_data()
    {
        QTest::addColumn<bool>("available");
        QTest::newRow("available") << true;
        QTest::newRow("not available") << false;
    }

    void initializeAnswersAvailability()
    {
        QFETCH(bool, available);
        InMemorySpeechRecognizer recognizer;
        recognizer.setAvailable(available);
        SpeechRecording recording;
        QCOMPARE(runTask(recognizer.initialize(&recording, recording.statusListener(), recording.errorListener())),
                 available);
        // Availability is told through the returned value alone; neither answer reaches the
        // listeners.
        QVERIFY(recording.statuses.isEmpty());
        QVERIFY(recording.errors.isEmpty());
    }

    void listenWhenNotAvailableReportsAndEnds()
    {
        InMemorySpeechRecognizer recognizer;
        recognizer.setAvailable(false);
        SpeechRecording recording;
        runTask(recognizer.initialize(&recording, recording.statusListener(), recording.errorListener()));

        runTask(recognizer.listen(&recording, recording.resultListener()));

        QCOMPARE(recording.errors,
                 (QList<SpeechRecording::Failure>{{QStringLiteral("Speech recognition not available"), true}}));
        // Even without a session the statuses run through to done, so code that waits for done is
        // not left hanging. There is no listening before them, because no session started.
        QCOMPARE(recording.statuses, statusWords({speech_status::notListening, speech_status::done}));
        QCOMPARE(recognizer.sessionsStarted(), 0);
        QVERIFY(!recognizer.isListening());
    }

    void listenersEndWithTheirContext()
    {
        InMemorySpeechRecognizer recognizer;
        // Status and result sides are separate contexts, so that one can be destroyed while the
        // other still listens.
        auto statusSide = std::make_unique<SpeechRecording>();
        auto resultSide = std::make_unique<SpeechRecording>();
        runTask(recognizer.initialize(statusSide.get(), statusSide->statusListener(), statusSide->errorListener()));
        runTask(recognizer.listen(resultSide.get(), resultSide->resultListener()));
        recognizer.sendResult(QStringLiteral("hello"));
        QCOMPARE(resultSide->results.size(), 1);

        // The page that asked for the results is gone; the session goes on.
        resultSide.reset();
        // The result listener writes into the recording just destroyed, so calling it here would
        // touch freed memory. Only the status side hears the session end.
        recognizer.sendResult(QStringLiteral("hello there"));
        recognizer.endSession();
        QCOMPARE(statusSide->statuses,
                 statusWords({speech_status::listening, speech_status::notListening, speech_status::done}));

        // Now the status side is gone as well: nothing is called any more.
        statusSide.reset();
        // The recognizer is its own context here and so outlives the session. QFAIL leaves just
        // the lambda, but it still marks the test as failed.
        runTask(recognizer.listen(&recognizer, [](const SpeechRecognitionResult &) { QFAIL("called"); }));
        recognizer.sendError(SpeechRecognitionError(QStringLiteral("lost"), false));
        recognizer.endSession();
        QVERIFY(!recognizer.isListening());
    }

    void listenWhileListeningEndsTheRunningSessionFirst()
    {
        InMemorySpeechRecognizer recognizer;
        SpeechRecording statuses;
        SpeechRecording first;
        SpeechRecording second;
        runTask(recognizer.initialize(&statuses, statuses.statusListener(), statuses.errorListener()));
        runTask(recognizer.listen(&first, first.resultListener()));

        SpeechListenOptions options;
        options.pauseFor = std::chrono::seconds(2);
        runTask(recognizer.listen(&second, second.resultListener(), options));
        recognizer.sendResult(QStringLiteral("second words"));

        // The first session is reported as done before the second one reports listening, so a
        // status listener never sees two sessions overlap.
        QCOMPARE(statuses.statuses, statusWords({speech_status::listening, speech_status::notListening,
                                                 speech_status::done, speech_status::listening}));
        QCOMPARE(recognizer.stopCalls(), 1);
        QCOMPARE(recognizer.sessionsStarted(), 2);
        QCOMPARE(recognizer.lastOptions().pauseFor, std::chrono::seconds(2));
        // The result was sent after the second listen(), so it belongs to that session's listener
        // alone.
        QVERIFY(first.results.isEmpty());
        QCOMPARE(second.results, (QList<SpeechRecognitionResult>{{QStringLiteral("second words"), false}}));
    }

    void aListenerMayStartTheNextSession()
    {
        InMemorySpeechRecognizer recognizer;
        SpeechRecording recording;
        SpeechRecording next;
        bool restarted = false;
        // Wraps the recording's own listener, held as a copy in `record`, so statuses are logged
        // before the restart is considered.
        SpeechStatusListener onStatus = [&, record = recording.statusListener()](const QString &status) {
            record(status);
            // The flag limits this to one restart; otherwise the end of the second session would
            // start a third.
            if (status == speech_status::done && !restarted) {
                restarted = true;
                // This listen() runs inside the delivery of done, so the recognizer must have
                // finished with the old session before it reports that word.
                runTask(recognizer.listen(&next, next.resultListener()));
            }
        };
        runTask(recognizer.initialize(&recording, onStatus, recording.errorListener()));
        runTask(recognizer.listen(&recording, recording.resultListener()));
        recognizer.endSession();

        // The last listening comes from the nested call, and the ending session must not reset it
        // afterwards.
        QCOMPARE(recording.statuses, statusWords({speech_status::listening, speech_status::notListening,
                                                  speech_status::done, speech_status::listening}));
        QVERIFY(recognizer.isListening());
        recognizer.sendResult(QStringLiteral("more"));
        QCOMPARE(next.results.size(), 1);
        QVERIFY(recording.results.isEmpty());
    }
};

VORMELD_TEST_GUILESS_MAIN(TestSpeechRecognizer)
#include "tst_speech_recognizer.moc"
