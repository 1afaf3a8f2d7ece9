// Any bytes as the Range header of a REST read and of a download. Narrowed
// rows never start before the read's own offset nor take a negative count;
// a served span lies inside the object and is never empty.
#include "localbackend/range_header.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

using namespace vormeld::localbackend;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray header(reinterpret_cast<const char *>(data), qsizetype(size));
    constexpr qint64 largest = std::numeric_limits<qint64>::max();

    if (const auto rows = parseRowRange(header)) {
        if (rows->first < 0 || (rows->last && *rows->last < 0))
            std::abort();
        for (const qint64 start : {qint64(0), qint64(7), largest - 1, largest}) {
            for (const std::optional<qint64> cap : {std::optional<qint64>(), std::optional<qint64>(0),
                                                    std::optional<qint64>(1000), std::optional<qint64>(largest)}) {
                qint64 offset = start;
                std::optional<qint64> limit = cap;
                if (!narrowToRows(*rows, &offset, &limit))
                    continue;
                if (offset < start || (limit && *limit < 0) || (cap && limit && *limit > *cap))
                    std::abort();
            }
        }
    }

    for (const qint64 length : {qint64(0), qint64(1), qint64(100), largest}) {
        const ByteRange range = resolveByteRange(header, length);
        if (range.kind == ByteRange::Kind::Span
            && (range.first < 0 || range.length < 1 || range.first > length - range.length))
            std::abort();
    }
    return 0;
}
