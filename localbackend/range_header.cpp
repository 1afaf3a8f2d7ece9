#include "localbackend/range_header.h"

#include <algorithm>
#include <limits>

namespace vormeld::localbackend {

namespace {

constexpr qint64 largest = std::numeric_limits<qint64>::max();

// One run of digits at `*at`, saturating at the largest qint64; nothing
// when there is none.
std::optional<qint64> digits(const QByteArray &text, qsizetype *at)
{
    qsizetype i = *at;
    qint64 value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        const int digit = text[i] - '0';
        value = value > (largest - digit) / 10 ? largest : value * 10 + digit;
        ++i;
    }
    if (i == *at)
        return std::nullopt;
    *at = i;
    return value;
}

qint64 saturatingAdd(qint64 a, qint64 b)
{
    return a > largest - b ? largest : a + b;
}

} // namespace

std::optional<RowRange> parseRowRange(const QByteArray &header)
{
    const QByteArray text = header.trimmed();
    qsizetype at = text.startsWith("items=") ? 6 : 0;
    const auto first = digits(text, &at);
    if (!first || at >= text.size() || text[at] != '-')
        return std::nullopt;
    ++at;
    RowRange range{*first, std::nullopt};
    if (at < text.size()) {
        range.last = digits(text, &at);
        if (!range.last || at != text.size())
            return std::nullopt;
    }
    return range;
}

bool narrowToRows(const RowRange &range, qint64 *offset, std::optional<qint64> *limit)
{
    // Offsets are non-negative: the sum is past the largest only when it
    // does not fit, and no row is there.
    if (*offset > largest - range.first)
        return false;
    *offset += range.first;
    if (range.last) {
        // last - first cannot overflow, both being non-negative.
        const qint64 span = *range.last < range.first ? 0 : saturatingAdd(*range.last - range.first, 1);
        *limit = *limit ? std::min(**limit, span) : span;
    }
    return true;
}

ByteRange resolveByteRange(const QByteArray &header, qint64 size)
{
    const QByteArray text = header.trimmed();
    if (!text.startsWith("bytes="))
        return {};
    qsizetype at = 6;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    std::optional<qint64> first;
    if (at < text.size() && text[at] != '-') {
        first = digits(text, &at);
        if (!first)
            return {};
    }
    if (at >= text.size() || text[at] != '-')
        return {};
    ++at;
    std::optional<qint64> last;
    if (at < text.size() && text[at] >= '0' && text[at] <= '9')
        last = digits(text, &at);
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    // A comma starts another range: a set of several is served whole.
    if (at != text.size())
        return {};
    if (!first) {
        // `-n`: the last n bytes.
        if (!last)
            return {};
        if (*last == 0 || size == 0)
            return {ByteRange::Kind::Unsatisfiable, 0, 0};
        const qint64 length = std::min(*last, size);
        return {ByteRange::Kind::Span, size - length, length};
    }
    if (last && *last < *first)
        return {};
    if (*first >= size)
        return {ByteRange::Kind::Unsatisfiable, 0, 0};
    const qint64 end = last ? std::min(*last, size - 1) : size - 1;
    return {ByteRange::Kind::Span, *first, end - *first + 1};
}

} // namespace vormeld::localbackend
