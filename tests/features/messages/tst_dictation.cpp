// Dictation in the composer with the real recognizer: PocketSphinx hears a
// sentence that espeak-ng spoke to a WAV file, played through the same audio
// seam as the microphone on a manual clock. The engine's accuracy on synthetic
// speech is poor, so no exact words are expected.
#include "features/messages/message_composer.h"
#include "messages_harness.h"
#include "platform/speech/pocketsphinx_speech_recognizer.h"
#include "platform/speech/speech_audio_source.h"
#include "platform/speech/speech_recording.h"
#include "support/test_main.h"

#include <QAbstractButton>
#include <QDeadlineTimer>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace vormeld;
using namespace vormeld::test;

namespace {

using namespace std::chrono_literals;

constexpr auto kStep = 100ms;

} // namespace

class TestDictation : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<BackendFixture> m_backend;
    QByteArray m_sentence;
    qint64 m_sentenceMs = 0;

private Q_SLOTS:
    void initTestCase()
    {
        const std::optional<QByteArray> pcm = spokenByEspeak(QStringLiteral("Can you fix the brakes on my van tomorrow"));
        QVERIFY2(pcm, "espeak-ng is needed to speak the test sentence");
        m_sentence = *pcm;
        m_sentenceMs = speechEndMs(m_sentence);
        QVERIFY2(m_sentenceMs > 1500, "the sentence should take a while to say");
        m_backend = std::make_unique<BackendFixture>();
        m_backend->user();
    }

    void cleanupTestCase() { m_backend.reset(); }

    // Words show in the field while the sentence plays and the final words
    // stay; the listening ends by itself four seconds after the speech. Silence
    // leaves the typed text alone and ends after four seconds too.
    void dictate_data()
    {
        QTest::addColumn<bool>("speech");
        QTest::newRow("a sentence") << true;
        QTest::newRow("silence") << false;
    }

    void dictate()
    {
        QFETCH(bool, speech);
        ManualClock clock;
        const QByteArray audio = (speech ? m_sentence : QByteArray()) + quietRoom(8s);
        PocketSphinxSpeechRecognizer recognizer(std::make_unique<BufferAudioSource>(audio, clock, kStep),
                                                PocketSphinxSpeechRecognizer::defaultModelDirectory(), clock);
        // The model loads on the recognizer's worker; loaded first, the composer
        // finds the microphone ready as it is made.
        QObject loading;
        QVERIFY(runTask(recognizer.initialize(&loading, {}, {}), 30s));
        MessagesHarness app(*m_backend, *m_backend->user().client, &recognizer);

        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *composer = new MessageComposer(createConversation(m_backend->user()), app.container);
        layout->addWidget(composer);
        window.resize(900, 600);
        window.show();
        auto *field = composer->findChild<QPlainTextEdit *>(QStringLiteral("messageField"));
        field->setPlainText(QStringLiteral("typed before"));
        auto *mic = composer->findChild<QAbstractButton *>(QStringLiteral("micButton"));

        QTest::mouseClick(mic, Qt::LeftButton);
        QTRY_VERIFY(recognizer.isListening());
        QVERIFY(composer->isListening());
        const qint64 start = clock.nowMs();

        const qint64 speechEnd = speech ? m_sentenceMs : 0;
        qint64 firstWordsAt = -1;
        while (composer->isListening() && clock.nowMs() - start < 15000) {
            clock.advance(kStep);
            const QDeadlineTimer decoding(5000);
            while (recognizer.pendingChunks() > 0 && !decoding.hasExpired())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            QCOMPARE(recognizer.pendingChunks(), 0);
            if (firstWordsAt < 0 && field->toPlainText() != QLatin1String("typed before"))
                firstWordsAt = clock.nowMs() - start;
        }
        QTRY_VERIFY(!recognizer.isListening());
        QVERIFY(!composer->isListening());
        QCOMPARE(mic->toolTip(), QStringLiteral("Speak a message"));
        const qint64 endedAt = clock.nowMs() - start;
        // The trailing pause: measured from where the audible speech ends, within
        // the engine's few frames of finding that end.
        QVERIFY2(endedAt >= speechEnd + 3500 && endedAt <= speechEnd + 4600,
                 qPrintable(QStringLiteral("ended at %1 ms, speech until %2 ms").arg(endedAt).arg(speechEnd)));

        if (speech) {
            QVERIFY2(firstWordsAt >= 0 && firstWordsAt < speechEnd, qPrintable(QString::number(firstWordsAt)));
            QVERIFY(!field->toPlainText().trimmed().isEmpty());
            QVERIFY(!field->toPlainText().contains(QLatin1String("typed before")));
            QCOMPARE(field->textCursor().position(), int(field->toPlainText().size()));
        } else {
            QCOMPARE(firstWordsAt, -1);
            QCOMPARE(field->toPlainText(), QStringLiteral("typed before"));
        }
    }
};

VORMELD_TEST_MAIN(TestDictation)
#include "tst_dictation.moc"
