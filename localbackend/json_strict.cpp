/*
 * Scans a JSON text in a single pass, tracking whether it is inside a string and decoding each
 * escape there, so that it can report the first surrogate escape without its partner.
 */
#include "localbackend/json_strict.h"

#include <optional>

namespace vormeld::localbackend {

namespace {

// The code unit of a `\uXXXX` escape starting at `at` (the backslash).
std::optional<unsigned> escapeAt(const QByteArray &s, qsizetype at)
{
    if (at + 6 > s.size() || s[at] != '\\' || s[at + 1] != 'u')
        return std::nullopt;
    bool ok = false;
    const unsigned unit = s.mid(at + 2, 4).toUInt(&ok, 16);
    return ok ? std::optional<unsigned>(unit) : std::nullopt;
}

bool isHigh(unsigned u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(unsigned u) { return u >= 0xDC00 && u <= 0xDFFF; }

} // namespace

bool hasLoneSurrogateEscape(const QByteArray &json)
{
    bool inString = false;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (!inString) {
            inString = c == '"';
            continue;
        }
        if (c == '"') {
            inString = false;
        } else if (c == '\\') {
            const auto unit = escapeAt(json, i);
            // Skipping the next character keeps an escaped quote from ending the string and an
            // escaped backslash from starting a new escape.
            if (!unit) {
                ++i; // the escaped character
                continue;
            }
            if (isLow(*unit))
                return true;
            if (isHigh(*unit)) {
                const auto next = escapeAt(json, i + 6);
                if (!next || !isLow(*next))
                    return true;
                // With this step, the one below and the loop's own, a pair moves on 12 bytes and a
                // single escape 6.
                i += 6;
            }
            i += 5;
        }
    }
    return false;
}

} // namespace vormeld::localbackend
