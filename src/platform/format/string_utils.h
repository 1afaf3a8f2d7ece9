#pragma once

#include <QString>

namespace vormeld::StringUtils {

// The text with its first character upper-cased and the rest unchanged
// ("paid" → "Paid", "élan" → "Élan"); the empty text stays empty.
QString capitalized(const QString &text);

// The first `units` UTF-16 units of `text` (all of it when shorter), one unit
// fewer when the cut would fall inside a surrogate pair, so an emoji is never
// split in half.
QString leftUtf16(const QString &text, qsizetype units);

} // namespace vormeld::StringUtils
