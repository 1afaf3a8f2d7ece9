#pragma once

#include <QByteArray>

#include <optional>

namespace vormeld::localbackend {

// The Range header of a REST read: `[items=]first-[last]`, rows counted from
// the read's offset. Numbers too long for 64 bits read as the largest one.
struct RowRange
{
    qint64 first = 0;
    std::optional<qint64> last;
};
// Nothing when the header is not of that form (it is then ignored).
std::optional<RowRange> parseRowRange(const QByteArray &header);
// Moves `offset` to the range's first row and narrows `limit` to its rows;
// false when that first row lies past the largest offset there is (416).
bool narrowToRows(const RowRange &range, qint64 *offset, std::optional<qint64> *limit);

// The Range header of a download (RFC 9110 §14): one span of `bytes=` against
// an object of `size` bytes. A header in another unit, an invalid one and a
// set of several ranges are ignored (the whole object is served, as the RFC
// allows); a span that starts at or past the end is unsatisfiable (416).
struct ByteRange
{
    enum class Kind { Whole, Span, Unsatisfiable };
    Kind kind = Kind::Whole;
    qint64 first = 0;
    qint64 length = 0;
};
ByteRange resolveByteRange(const QByteArray &header, qint64 size);

} // namespace vormeld::localbackend
