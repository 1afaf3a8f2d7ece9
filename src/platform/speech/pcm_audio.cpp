#include "platform/speech/pcm_audio.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace vormeld {

PcmConverter::PcmConverter(const QAudioFormat &from) : m_from(from) {}

bool PcmConverter::isValid() const
{
    return m_from.isValid();
}

QByteArray PcmConverter::convert(const QByteArray &input)
{
    if (!isValid())
        return {};
    const QByteArray data = m_partial + input;
    const int frameBytes = m_from.bytesPerFrame();
    const qsizetype frameCount = data.size() / frameBytes;
    m_partial = data.mid(frameCount * frameBytes);
    if (frameCount == 0)
        return {};

    std::vector<float> frames(size_t(frameCount), 0.0f);
    const int channels = m_from.channelCount();
    const char *bytes = data.constData();
    for (qsizetype f = 0; f < frameCount; ++f) {
        float sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += m_from.normalizedSampleValue(bytes + f * frameBytes + c * m_from.bytesPerSample());
        frames[size_t(f)] = sum / float(channels);
    }

    // Output sample k lies at input frame k × rate / 16000, counted from the start
    // of the stream in whole numbers, so the result does not depend on how the
    // input was split. Frame -1 of this piece is the last one of the previous piece.
    const auto frameAt = [&](qint64 index) { return index < 0 ? m_previous : frames[size_t(index)]; };
    const qint64 rate = m_from.sampleRate();
    const qint64 lastFrame = m_consumedFrames + frameCount - 1;
    QByteArray out;
    out.reserve((frameCount * SpeechAudioSource::sampleRate / rate + 2) * SpeechAudioSource::bytesPerSample);
    for (;; ++m_nextSample) {
        const qint64 at = m_nextSample * rate;
        const qint64 index = at / SpeechAudioSource::sampleRate;
        const qint64 remainder = at % SpeechAudioSource::sampleRate;
        if (index + (remainder > 0 ? 1 : 0) > lastFrame)
            break; // needs a frame of the next piece
        const float a = frameAt(index - m_consumedFrames);
        const float b = remainder > 0 ? frameAt(index + 1 - m_consumedFrames) : a;
        const double value = (a + (b - a) * double(remainder) / SpeechAudioSource::sampleRate)
                             * std::numeric_limits<qint16>::max();
        const auto sample = qint16(std::clamp(std::lround(value), long(std::numeric_limits<qint16>::min()),
                                              long(std::numeric_limits<qint16>::max())));
        out.append(reinterpret_cast<const char *>(&sample), sizeof sample);
    }
    m_consumedFrames += frameCount;
    m_previous = frames.back();
    return out;
}

namespace {

quint16 u16At(const QByteArray &data, qsizetype offset)
{
    return qFromLittleEndian<quint16>(data.constData() + offset);
}

quint32 u32At(const QByteArray &data, qsizetype offset)
{
    return qFromLittleEndian<quint32>(data.constData() + offset);
}

// The sample format of a WAV "fmt " chunk, or an invalid format when it is not one we read.
QAudioFormat wavFormat(const QByteArray &wav, qsizetype body, qsizetype length)
{
    constexpr quint16 integerPcm = 1;
    constexpr quint16 floatPcm = 3;
    constexpr quint16 extensible = 0xFFFE;
    QAudioFormat format;
    if (length < 16)
        return format;
    quint16 tag = u16At(wav, body);
    if (tag == extensible && length >= 26)
        tag = u16At(wav, body + 24); // the sub-format's first two bytes are the tag
    const quint16 bits = u16At(wav, body + 14);
    if (tag == integerPcm && bits == 8)
        format.setSampleFormat(QAudioFormat::UInt8);
    else if (tag == integerPcm && bits == 16)
        format.setSampleFormat(QAudioFormat::Int16);
    else if (tag == integerPcm && bits == 32)
        format.setSampleFormat(QAudioFormat::Int32);
    else if (tag == floatPcm && bits == 32)
        format.setSampleFormat(QAudioFormat::Float);
    else
        return format;
    format.setChannelCount(u16At(wav, body + 2));
    format.setSampleRate(int(std::min<quint32>(u32At(wav, body + 4), std::numeric_limits<int>::max())));
    return format;
}

} // namespace

// WAV samples are little-endian, as are the machines this runs on, so the
// converter reads them in place.
std::optional<QByteArray> speechPcmFromWav(const QByteArray &wav)
{
    if (wav.size() < 12 || !wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE")
        return std::nullopt;
    QAudioFormat format;
    qsizetype position = 12;
    while (position + 8 <= wav.size()) {
        const QByteArray id = wav.mid(position, 4);
        const qsizetype declared = u32At(wav, position + 4);
        const qsizetype body = position + 8;
        // A writer that could not seek back leaves the length too large; take what is there.
        const qsizetype length = std::min(declared, wav.size() - body);
        if (id == "fmt ") {
            format = wavFormat(wav, body, length);
            if (!format.isValid())
                return std::nullopt;
        } else if (id == "data") {
            if (!format.isValid())
                return std::nullopt;
            PcmConverter converter(format);
            return converter.convert(wav.mid(body, length));
        }
        position = body + declared + (declared & 1); // chunks are padded to even lengths
    }
    return std::nullopt;
}

} // namespace vormeld
