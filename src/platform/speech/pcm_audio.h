#pragma once

// Reading audio into the speech sources' form. Uses Qt Multimedia's audio
// formats, so it lives beside the speech module (and the tests), outside the
// application's own libraries.

#include "platform/speech/speech_audio_source.h"

#include <QAudioFormat>
#include <QByteArray>

#include <optional>

namespace vormeld {

// Turns PCM of any rate, channel count and sample format into the sources' 16 kHz
// mono 16-bit form, piece by piece: channels are averaged, the rate is changed by
// linear interpolation, and bytes or frames split between pieces are carried over.
class PcmConverter
{
public:
    explicit PcmConverter(const QAudioFormat &from);

    // False for a format it cannot read (unknown sample format, no channels or rate).
    bool isValid() const;
    QByteArray convert(const QByteArray &input);

private:
    QAudioFormat m_from;
    qint64 m_nextSample = 0;     // index of the next output sample in the stream
    qint64 m_consumedFrames = 0; // input frames in the earlier pieces
    float m_previous = 0;        // the last of those frames
    QByteArray m_partial;        // the bytes of an incomplete frame
};

// The samples of a WAV file in the sources' form, or nothing when the data is not
// a WAV file of 8-, 16- or 32-bit integer or 32-bit float PCM.
std::optional<QByteArray> speechPcmFromWav(const QByteArray &wav);

} // namespace vormeld
