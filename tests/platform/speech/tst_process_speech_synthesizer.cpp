/*
 * Runs the eSpeak synthesizer against a shell script that takes the program's place and writes
 * down what it was given, then checks arguments, standard input, process lifetime and the finished
 * signal. The script leaves its records in a temporary folder under its process id, and the tests
 * poll that folder while the event loop runs. Creating a file named "hold" beforehand keeps a run
 * alive, so that replacing, stopping and destroying can be seen to end a real process. One last
 * test uses the installed espeak-ng, if there is one, and looks at the audio it writes.
 */
#include "platform/speech/process_speech_synthesizer.h"
#include "support/test_main.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace vormeld;

// Lets VoiceGender be the type of a test data column. The macro has to stand outside any
// namespace, hence the qualified name.
Q_DECLARE_METATYPE(vormeld::VoiceGender)

namespace {

// A stand-in for espeak-ng: records its arguments and standard input per process
// id, and keeps running while the folder holds a file "hold".
class FakeSynthesizerProgram
{
public:
    FakeSynthesizerProgram()
    {
        // The order of the script matters. cat returns only once standard input is closed, and the
        // process id is written last, so an id listed in "pids" means that its input and arguments
        // are complete. exec puts sleep in the shell's own process, so the recorded id stays the
        // one to watch and killing it leaves no child behind.
        writeScript(path(), QStringLiteral("#!/bin/sh\n"
                                           "dir='%1'\n"
                                           "cat > \"$dir/$$.stdin\"\n"
                                           "printf '%s\\n' \"$@\" > \"$dir/$$.args\"\n"
                                           "echo $$ >> \"$dir/pids\"\n"
                                           "if [ -e \"$dir/hold\" ]; then exec sleep 60; fi\n")
                                .arg(m_dir.path()));
    }

    QString path() const { return m_dir.filePath(QStringLiteral("fake-espeak")); }
    QString dir() const { return m_dir.path(); }
    // Call before speak(): the script looks for the file once, after recording its input. The 60 s
    // it then sleeps far exceed the 5 s the QTRY checks wait, so a process seen to go away was
    // ended by the synthesizer.
    void hold() { QFile(m_dir.filePath(QStringLiteral("hold"))).open(QIODevice::WriteOnly); }

    // Process ids of the runs that have read their input, in start order.
    QStringList pids() const
    {
        // The file does not exist before the first run gets that far; read() then gives nothing
        // and the list is empty, which lets tests poll its size.
        return QString::fromUtf8(read(QStringLiteral("pids"))).split(u'\n', Qt::SkipEmptyParts);
    }
    QStringList arguments(const QString &pid) const
    {
        return QString::fromUtf8(read(pid + QStringLiteral(".args"))).split(u'\n', Qt::SkipEmptyParts);
    }
    QByteArray input(const QString &pid) const { return read(pid + QStringLiteral(".stdin")); }

    // Static, so that tests can write scripts of their own. The file is closed on return, which
    // flushes the text; Linux refuses to execute a file that is still open for writing.
    static void writeScript(const QString &path, const QString &text)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

private:
    QByteArray read(const QString &name) const
    {
        QFile file(m_dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Removed with this object, so every test starts without process ids or a "hold" file from
    // another one.
    QTemporaryDir m_dir;
};

bool processIsGone(const QString &pid)
{
    // An ended process keeps its /proc entry until its parent collects the exit status, so this
    // also requires the synthesizer's side to have reaped it.
    return !QFileInfo::exists(QStringLiteral("/proc/") + pid);
}

QStringList normalArgs(const QString &wordsPerMinute)
{
    // The arguments expected with the default voice, in order; -b 1 declares the text as UTF-8. A
    // chosen voice adds -v and its name after these.
    return {QStringLiteral("--stdin"), QStringLiteral("-b"), QStringLiteral("1"), QStringLiteral("-s"), wordsPerMinute};
}

} // namespace

class TestProcessSpeechSynthesizer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void argumentsFollowRateAndVoice_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<VoiceGender>("gender");
        QTest::addColumn<QStringList>("arguments");

        const QStringList female{QStringLiteral("-v"), QStringLiteral("en-us+f3")};
        const QStringList male{QStringLiteral("-v"), QStringLiteral("en-us+m3")};
        // The expected speeds follow 175 * 3^(rate / 10), held between 80 and 450. Rate 5 gives
        // 175 * 1.732 = 303 and rate 2 gives 218. Rate -10 would give 58 and is raised to 80; rate
        // 10 would give 525 and is lowered to 450, as is anything beyond the scale.
        QTest::newRow("normal, default voice") << 0 << VoiceGender::Default << normalArgs(QStringLiteral("175"));
        QTest::newRow("slowest, eSpeak's minimum") << -10 << VoiceGender::Default << normalArgs(QStringLiteral("80"));
        QTest::newRow("slower") << -5 << VoiceGender::Default << normalArgs(QStringLiteral("101"));
        QTest::newRow("a little faster") << 2 << VoiceGender::Default << normalArgs(QStringLiteral("218"));
        QTest::newRow("faster") << 5 << VoiceGender::Default << normalArgs(QStringLiteral("303"));
        QTest::newRow("fastest, eSpeak's maximum") << 10 << VoiceGender::Default << normalArgs(QStringLiteral("450"));
        QTest::newRow("beyond the scale") << 99 << VoiceGender::Default << normalArgs(QStringLiteral("450"));
        QTest::newRow("female") << 0 << VoiceGender::Female << normalArgs(QStringLiteral("175")) + female;
        QTest::newRow("male, slower") << -5 << VoiceGender::Male << normalArgs(QStringLiteral("101")) + male;
    }

    void argumentsFollowRateAndVoice()
    {
        QFETCH(int, rate);
        QFETCH(VoiceGender, gender);
        QFETCH(QStringList, arguments);

        FakeSynthesizerProgram program;
        EspeakSynthesizer synthesizer(program.path());
        QSignalSpy finished(&synthesizer, &SpeechSynthesizer::finished);
        synthesizer.speak(QStringLiteral("Hello"), {rate, gender});
        // Speaking must be reported as soon as speak() returns, before the event loop has had a
        // chance to run.
        QVERIFY(synthesizer.isSpeaking());

        QTRY_COMPARE(finished.count(), 1); // the program ended by itself
        QVERIFY(!synthesizer.isSpeaking());
        QCOMPARE(program.pids().size(), 1);
        QCOMPARE(program.arguments(program.pids()[0]), arguments);
    }

    void textIsPassedOnStandardInputOnly()
    {
        FakeSynthesizerProgram program;
        EspeakSynthesizer synthesizer(program.path());
        QSignalSpy finished(&synthesizer, &SpeechSynthesizer::finished);
        // Starts like an option and holds quotes, shell substitutions, non-ASCII letters and a
        // line break. It must arrive byte for byte on standard input, while the arguments stay the
        // same as for any other text.
        const QString text = QStringLiteral("-v xx --stdout \"It's\" ‘fine’; $(rm -rf ~) `id` & café\nNext line");
        synthesizer.speak(text, {});

        QTRY_COMPARE(finished.count(), 1);
        const QString pid = program.pids().value(0);
        QCOMPARE(program.input(pid), text.toUtf8());
        QCOMPARE(program.arguments(pid), normalArgs(QStringLiteral("175")));
    }

    void oneUtteranceAtATime()
    {
        FakeSynthesizerProgram program;
        program.hold();
        EspeakSynthesizer synthesizer(program.path());
        QSignalSpy finished(&synthesizer, &SpeechSynthesizer::finished);

        synthesizer.speak(QStringLiteral("first"), {});
        // Wait until the first run has recorded itself. Replaced any earlier, it could end before
        // writing its process id, and the counts below would be wrong.
        QTRY_COMPARE(program.pids().size(), 1);
        const QString first = program.pids()[0];
        synthesizer.speak(QStringLiteral("second"), {});
        QTRY_VERIFY(processIsGone(first));
        QTRY_COMPARE(program.pids().size(), 2);
        const QString second = program.pids()[1];
        QCOMPARE(program.input(second), QByteArray("second"));
        QVERIFY(synthesizer.isSpeaking());
        QCOMPARE(finished.count(), 0); // replaced, not fallen silent

        synthesizer.stop();
        QVERIFY(!synthesizer.isSpeaking());
        // stop() reports the end before it returns, so this is compared at once; the process
        // itself may take a little longer to disappear, so that is polled.
        QCOMPARE(finished.count(), 1);
        QTRY_VERIFY(processIsGone(second));
        synthesizer.stop(); // silent: nothing happens
        QCOMPARE(finished.count(), 1);
    }

    void destructionEndsTheUtterance()
    {
        FakeSynthesizerProgram program;
        program.hold();
        auto synthesizer = std::make_unique<EspeakSynthesizer>(program.path());
        synthesizer->speak(QStringLiteral("long text"), {});
        QTRY_COMPARE(program.pids().size(), 1);
        synthesizer.reset();
        QTRY_VERIFY(processIsGone(program.pids()[0]));
    }

    void missingProgramThrows_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("missing path") << QStringLiteral("/nonexistent/espeak-ng");
        QTest::newRow("name not on PATH") << QStringLiteral("no-such-speech-synthesiser");
        // Lies in the folder of the test class, since the file must still exist when the test
        // function runs after this one has returned. It exists but has no execute permission.
        const QString plainFile = m_dir.filePath(QStringLiteral("not-executable"));
        QFile file(plainFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QTest::newRow("not executable") << plainFile;
    }

    void missingProgramThrows()
    {
        QFETCH(QString, program);
        EspeakSynthesizer synthesizer(program);
        // A program that cannot be found or executed is reported by an exception from speak()
        // itself, and the synthesizer must not be left speaking.
        try {
            synthesizer.speak(QStringLiteral("Hello"), {});
            QFAIL("speak did not throw");
        } catch (const SpeechError &error) {
            QCOMPARE(error.text(), QStringLiteral("Speech synthesiser not available"));
        }
        QVERIFY(!synthesizer.isSpeaking());
    }

    void programThatCannotStartEndsTheUtterance()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("broken"));
        // The script exists and is executable, so speak() has no reason to throw; only starting it
        // fails, for want of its interpreter. The utterance must then end through the finished
        // signal, or a caller would wait forever.
        FakeSynthesizerProgram::writeScript(path, QStringLiteral("#!/nonexistent/interpreter\n"));
        EspeakSynthesizer synthesizer(path);
        QSignalSpy finished(&synthesizer, &SpeechSynthesizer::finished);
        synthesizer.speak(QStringLiteral("Hello"), {});
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(!synthesizer.isSpeaking());
    }

    void realEspeakProducesAudio()
    {
        const QString espeak = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
        if (espeak.isEmpty())
            QSKIP("espeak-ng is not installed");
        // Our arguments, plus writing the audio to a file instead of a sound device.
        QTemporaryDir dir;
        const QString wav = dir.filePath(QStringLiteral("out.wav"));
        const QString wrapper = dir.filePath(QStringLiteral("espeak-to-file"));
        // The wrapper passes on the arguments it gets and adds -w, so the real program has to
        // accept exactly what the synthesizer sends.
        FakeSynthesizerProgram::writeScript(
            wrapper, QStringLiteral("#!/bin/sh\nexec '%1' \"$@\" -w '%2'\n").arg(espeak, wav));

        EspeakSynthesizer synthesizer(wrapper);
        QSignalSpy finished(&synthesizer, &SpeechSynthesizer::finished);
        synthesizer.speak(QStringLiteral("Your invoice is due tomorrow."), {3, VoiceGender::Female});
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);

        QFile file(wav);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray audio = file.readAll();
        // A WAV file starts with RIFF, a four byte size and then WAVE at offset 8. The size check
        // tells real audio from a file that holds little more than its header, which takes only a
        // few dozen bytes.
        QCOMPARE(audio.left(4), QByteArray("RIFF"));
        QCOMPARE(audio.mid(8, 4), QByteArray("WAVE"));
        QVERIFY2(audio.size() > 10000, QByteArray::number(audio.size()));
    }

private:
    QTemporaryDir m_dir;
};

VORMELD_TEST_GUILESS_MAIN(TestProcessSpeechSynthesizer)
#include "tst_process_speech_synthesizer.moc"
