/*
 * Tests the path from raw audio bytes to 16 kHz mono 16-bit samples, first through the converter
 * alone, then through WAV parsing, and last through a buffer source that emits chunks as a manual
 * clock advances. The helpers build input bytes and WAV headers in memory, so the tests need no
 * audio files or devices. Results are turned back into Samples before comparison. The conversion
 * and WAV tests are table driven: a slot ending in _data supplies rows, and the slot of the same
 * name runs once per row.
 */
#include "platform/async/clock.h"
#include "platform/speech/pcm_audio.h"
#include "support/test_main.h"

#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <optional>

using namespace std::chrono_literals;
using namespace vormeld;

using Samples = QList<qint16>;

namespace {

QAudioFormat audioFormat(QAudioFormat::SampleFormat sampleFormat, int rate, int channels)
{
    QAudioFormat format;
    format.setSampleFormat(sampleFormat);
    format.setSampleRate(rate);
    format.setChannelCount(channels);
    return format;
}

// Copies the samples in host byte order, so the result stays valid after the list is gone.
QByteArray int16Bytes(const Samples &samples)
{
    return QByteArray(reinterpret_cast<const char *>(samples.constData()), samples.size() * qsizetype(sizeof(qint16)));
}

QByteArray floatBytes(const QList<float> &values)
{
    return QByteArray(reinterpret_cast<const char *>(values.constData()), values.size() * qsizetype(sizeof(float)));
}

Samples samplesOf(const QByteArray &pcm)
{
    // The division drops an odd trailing byte, so a half sample would not show up in a comparison.
    Samples samples(pcm.size() / 2);
    // memcpy must not be given a null pointer even for zero bytes, so empty input skips the copy.
    if (!samples.isEmpty())
        memcpy(samples.data(), pcm.constData(), size_t(samples.size()) * 2);
    return samples;
}

// A ramp rising by `slope` per input frame, read at the 16 kHz instants: what
// linear interpolation must give for any input rate.
Samples rampAt16k(int inputRate, int frames, double slope)
{
    Samples out;
    // Input frames that pass per output sample: 1.378125 at 22050 Hz, 0.5 at 8000 Hz.
    const double step = double(inputRate) / 16000;
    // Output ends at the last input frame because interpolation has no later frame to lean on.
    // With 441 frames at 22050 Hz the limit is 440, so k runs to 319 and gives 320 samples. The
    // 1e-9 keeps an instant that falls exactly on the last frame from being lost to rounding.
    for (int k = 0; k * step <= frames - 1 + 1e-9; ++k)
        out << qint16(std::lround(slope * k * step));
    return out;
}

// The largest product, (frames - 1) * slope, has to fit in 16 bits; the biggest use here reaches
// 440 * 64 = 28160.
Samples ramp(int frames, int slope)
{
    Samples samples;
    for (int i = 0; i < frames; ++i)
        samples << qint16(i * slope);
    return samples;
}

// Deterministic noise, so that every run converts the same input.
Samples noise(int count, int amplitude, quint32 seed = 1)
{
    Samples samples;
    for (int i = 0; i < count; ++i) {
        // Unsigned arithmetic wraps at 32 bits by definition, so the sequence is the same on any
        // platform. The next line takes the upper 16 bits and maps them onto -amplitude to
        // +amplitude, both ends included.
        seed = seed * 1103515245u + 12345u;
        samples << qint16(int((seed >> 16) % quint32(2 * amplitude + 1)) - amplitude);
    }
    return samples;
}

void putU16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void putU32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// Builds one RIFF chunk: a four-byte id, a little-endian length, the body, and a zero byte if the
// body length is odd. The length leaves the pad byte out, so "abc" is declared as 3 but takes 4
// bytes. Pass `declared` to write a length that disagrees with the body.
QByteArray chunk(const QByteArray &id, const QByteArray &body, std::optional<quint32> declared = std::nullopt)
{
    QByteArray out = id;
    putU32(out, declared.value_or(quint32(body.size())));
    out += body;
    if (body.size() % 2)
        out += '\0';
    return out;
}

// Builds the body of a WAV fmt chunk, 16 bytes in the plain form and 40 in the extensible one.
// When subTag is given, `tag` is ignored and 0xFFFE is written in its place.
QByteArray fmtBody(quint16 tag, quint16 channels, quint32 rate, quint16 bits, std::optional<quint16> subTag = {})
{
    QByteArray body;
    putU16(body, subTag ? 0xFFFE : tag);
    putU16(body, channels);
    putU32(body, rate);
    // Bytes per second, followed by bytes per frame: 16000 Hz mono at 16 bits gives 32000 and 2.
    putU32(body, rate * channels * bits / 8);
    putU16(body, quint16(channels * bits / 8));
    putU16(body, bits);
    if (subTag) {
        // The extension's own size: 2 bytes of valid bits, 4 of channel mask and 16 of sub-format
        // identifier. The real format tag fills the first two bytes of that identifier, and the
        // fixed tail supplies the other 14.
        putU16(body, 22);
        putU16(body, bits);
        putU32(body, 0);
        putU16(body, *subTag);
        body += QByteArray::fromHex("000000001000800000aa00389b71");
    }
    return body;
}

QByteArray riff(const QByteArray &chunks)
{
    QByteArray out = "RIFF";
    // The RIFF length counts the "WAVE" word and the chunks but not the eight bytes before it.
    putU32(out, quint32(4 + chunks.size()));
    return out + "WAVE" + chunks;
}

} // namespace

class TestSpeechAudio : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void convertsToSixteenKilohertzMono_data()
    {
        QTest::addColumn<QAudioFormat>("format");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<Samples>("expected");

        // Both ends of the 16-bit range are included, so a pass through a narrower or symmetric
        // range would be noticed.
        const Samples plain{0, 1000, -1000, 32767, -32768, 12345};
        QTest::newRow("16 kHz mono 16-bit passes unchanged")
            << audioFormat(QAudioFormat::Int16, 16000, 1) << int16Bytes(plain) << plain;
        // (A slope of 64 keeps every expected value clear of a rounding tie.)
        QTest::newRow("22.05 kHz follows the ramp")
            << audioFormat(QAudioFormat::Int16, 22050, 1) << int16Bytes(ramp(441, 64)) << rampAt16k(22050, 441, 64);
        // Three input frames pass per output sample, so frames 0, 3, 6 and 9 of the ramp remain:
        // 0, 90, 180, 270.
        QTest::newRow("48 kHz keeps every third frame")
            << audioFormat(QAudioFormat::Int16, 48000, 1) << int16Bytes(ramp(10, 30)) << Samples{0, 90, 180, 270};
        // Three frames give five samples, not six, since nothing follows 200 to interpolate
        // towards.
        QTest::newRow("8 kHz puts the midpoints between")
            << audioFormat(QAudioFormat::Int16, 8000, 1) << int16Bytes({0, 100, 200}) << Samples{0, 50, 100, 150, 200};
        QTest::newRow("stereo channels are averaged")
            << audioFormat(QAudioFormat::Int16, 16000, 2) << int16Bytes({1000, 3000, -2000, 0, 500, -500})
            << Samples{2000, -1000, 0};
        // Full scale is 32767 in both directions: -1.0 becomes -32767, and 0.25 becomes 8191.75,
        // rounded to 8192.
        QTest::newRow("float samples are scaled to 16 bits")
            << audioFormat(QAudioFormat::Float, 16000, 1) << floatBytes({0.0f, 1.0f, -1.0f, 0.25f})
            << Samples{0, 32767, -32767, 8192};
        // Clipping uses the whole 16-bit range, so -2.0 ends at -32768, one step below what -1.0
        // gives.
        QTest::newRow("float beyond full scale is clipped")
            << audioFormat(QAudioFormat::Float, 16000, 1) << floatBytes({2.0f, -2.0f}) << Samples{32767, -32768};
        // A stereo 16-bit frame takes four bytes, and only three have arrived.
        QTest::newRow("an incomplete frame gives nothing yet")
            << audioFormat(QAudioFormat::Int16, 16000, 2) << QByteArray("\x01\x02\x03", 3) << Samples{};
        QTest::newRow("an unreadable format gives nothing")
            << audioFormat(QAudioFormat::Unknown, 16000, 1) << int16Bytes(plain) << Samples{};
    }

    void convertsToSixteenKilohertzMono()
    {
        QFETCH(QAudioFormat, format);
        QFETCH(QByteArray, input);
        QFETCH(Samples, expected);
        PcmConverter converter(format);
        QCOMPARE(samplesOf(converter.convert(input)), expected);
    }

    // The microphone hands over pieces of any size, also ones that split a frame
    // or fall between two output instants; the result must not depend on that.
    void piecesConvertLikeTheWhole_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::newRow("22.05 kHz stereo") << 22050 << 2;
        QTest::newRow("44.1 kHz mono") << 44100 << 1;
        QTest::newRow("11.025 kHz mono") << 11025 << 1;
        // No resampling happens at this rate, so the row isolates the joining of split stereo
        // frames.
        QTest::newRow("16 kHz stereo") << 16000 << 2;
    }

    void piecesConvertLikeTheWhole()
    {
        QFETCH(int, rate);
        QFETCH(int, channels);
        const QAudioFormat format = audioFormat(QAudioFormat::Int16, rate, channels);
        const QByteArray input = int16Bytes(noise(3000, 20000));

        PcmConverter whole(format);
        const QByteArray expected = whole.convert(input);

        PcmConverter pieces(format);
        QByteArray converted;
        // The sizes add up to 1083, an odd number, so the cuts shift against the sample boundaries
        // from one round to the next. The 6000 input bytes take more than five rounds.
        const int sizes[] = {1, 3, 7, 2, 64, 5, 1001};
        for (qsizetype at = 0, i = 0; at < input.size(); ++i) {
            const qsizetype size = sizes[i % std::size(sizes)];
            // mid() shortens the last piece to what is left, so the loop may step past the end
            // without reading there.
            converted += pieces.convert(input.mid(at, size));
            at += size;
        }
        QCOMPARE(samplesOf(converted), samplesOf(expected));
    }

    void readsWavFiles_data()
    {
        QTest::addColumn<QByteArray>("wav");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<Samples>("expected");

        const Samples samples{0, 100, -100, 32767};
        const QByteArray data = int16Bytes(samples);
        const QByteArray fmt16k = chunk("fmt ", fmtBody(1, 1, 16000, 16));
        QTest::newRow("16-bit mono") << riff(fmt16k + chunk("data", data)) << true << samples;
        QTest::newRow("8 kHz is resampled")
            << riff(chunk("fmt ", fmtBody(1, 1, 8000, 16)) + chunk("data", int16Bytes({0, 100, 200}))) << true
            << Samples{0, 50, 100, 150, 200};
        QTest::newRow("stereo is mixed down")
            << riff(chunk("fmt ", fmtBody(1, 2, 16000, 16)) + chunk("data", int16Bytes({1000, 3000}))) << true
            << Samples{2000};
        // A reader that ignored the pad byte would look for the next chunk id one byte too early.
        QTest::newRow("an odd-sized chunk before the data is skipped with its pad byte")
            << riff(fmt16k + chunk("LIST", "abc") + chunk("data", data)) << true << samples;
        // Half of 32767 is 16383.5, which rounds away from zero in both directions.
        QTest::newRow("extensible header with a float sub-format")
            << riff(chunk("fmt ", fmtBody(0, 1, 16000, 32, 3)) + chunk("data", floatBytes({0.5f, -0.5f}))) << true
            << Samples{16384, -16384};
        QTest::newRow("a data length past the end reads what is there")
            << riff(fmt16k + chunk("data", data, 0xFFFFFFFFu)) << true << samples;
        // Readable audio without samples is a value holding no bytes, distinct from the nullopt of
        // an unreadable file.
        QTest::newRow("an empty data chunk") << riff(fmt16k + chunk("data", {})) << true << Samples{};

        QTest::newRow("empty") << QByteArray() << false << Samples{};
        // The explicit length is needed because the literal contains zero bytes, at which the
        // string would otherwise end.
        QTest::newRow("not RIFF") << QByteArray("RIFX\0\0\0\0WAVE", 12) << false << Samples{};
        QTest::newRow("RIFF of another kind") << QByteArray("RIFF\4\0\0\0AVI ", 12) << false << Samples{};
        QTest::newRow("data before fmt") << riff(chunk("data", data) + fmt16k) << false << Samples{};
        QTest::newRow("no data chunk") << riff(fmt16k) << false << Samples{};
        QTest::newRow("compressed (ADPCM)")
            << riff(chunk("fmt ", fmtBody(2, 1, 16000, 4)) + chunk("data", data)) << false << Samples{};
        QTest::newRow("24-bit") << riff(chunk("fmt ", fmtBody(1, 1, 16000, 24)) + chunk("data", data)) << false
                                << Samples{};
        QTest::newRow("no channels") << riff(chunk("fmt ", fmtBody(1, 0, 16000, 16)) + chunk("data", data))
                                     << false << Samples{};
        QTest::newRow("a rate of zero") << riff(chunk("fmt ", fmtBody(1, 1, 0, 16)) + chunk("data", data)) << false
                                        << Samples{};
        // The chunk itself is well formed, but its ten bytes stop before the bits-per-sample
        // field.
        QTest::newRow("a cut-off fmt chunk")
            << riff(chunk("fmt ", fmtBody(1, 1, 16000, 16).left(10)) + chunk("data", data)) << false << Samples{};
    }

    void readsWavFiles()
    {
        QFETCH(QByteArray, wav);
        QFETCH(bool, readable);
        QFETCH(Samples, expected);
        const std::optional<QByteArray> pcm = speechPcmFromWav(wav);
        QCOMPARE(pcm.has_value(), readable);
        if (pcm)
            QCOMPARE(samplesOf(*pcm), expected);
    }

    void bufferPlaysInClockTime()
    {
        ManualClock clock;
        const Samples audio = noise(4000, 1000); // 250 ms
        // A 100 ms chunk is 1600 samples, so 4000 samples split into 1600, 1600 and 800.
        BufferAudioSource source(int16Bytes(audio), clock, 100ms);
        QSignalSpy chunks(&source, &SpeechAudioSource::chunk);

        source.start();
        QVERIFY(source.isRunning());
        // The first chunk comes one full interval after start(), not at once.
        clock.advance(99ms);
        QCOMPARE(chunks.size(), 0);
        clock.advance(1ms);
        QCOMPARE(chunks.size(), 1);
        QCOMPARE(chunks.at(0).at(0).toByteArray().size(), 1600 * 2);
        clock.advance(200ms);
        QCOMPARE(chunks.size(), 3);
        Samples played;
        for (const auto &call : chunks)
            played += samplesOf(call.at(0).toByteArray());
        QCOMPARE(played, audio);

        // At the end it stays open and silent.
        clock.advance(1s);
        QCOMPARE(chunks.size(), 3);
        QVERIFY(source.isRunning());
        // No timer is left running after the last chunk, even though the source still counts as
        // running.
        QCOMPARE(clock.pendingCount(), 0);
    }

    void bufferStopsAndStartsAgainFromTheBeginning()
    {
        ManualClock clock;
        const Samples audio = noise(8000, 1000); // 500 ms
        BufferAudioSource source(int16Bytes(audio), clock, 100ms);
        QSignalSpy chunks(&source, &SpeechAudioSource::chunk);
        // A stop from inside a chunk's delivery cancels the next one.
        connect(&source, &SpeechAudioSource::chunk, &source, [&] {
            // The spy was connected before this lambda and Qt calls slots in connection order, so
            // the count already includes the chunk being delivered. The stop therefore happens
            // inside the second delivery.
            if (chunks.size() == 2)
                source.stop();
        });

        source.start();
        clock.advance(1s);
        // The buffer holds five chunks, so without the stop this second would have played them
        // all.
        QCOMPARE(chunks.size(), 2);
        QVERIFY(!source.isRunning());
        QCOMPARE(clock.pendingCount(), 0);

        // Clearing the spy also rearms the lambda's count: the single chunk below brings it to 1,
        // and the lambda does not stop the source.
        chunks.clear();
        source.start();
        clock.advance(100ms);
        QCOMPARE(chunks.size(), 1);
        // The first 1600 samples come again; a resumed source would have continued at sample 3200.
        QCOMPARE(samplesOf(chunks.at(0).at(0).toByteArray()), audio.mid(0, 1600));
        source.stop();
        clock.advance(1s);
        QCOMPARE(chunks.size(), 1);
    }
};

VORMELD_TEST_GUILESS_MAIN(TestSpeechAudio)
#include "tst_speech_audio.moc"
