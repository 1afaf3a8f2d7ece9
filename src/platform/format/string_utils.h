#pragma once

#include <QString>

namespace vormeld::StringUtils {

// The text with its first character upper-cased and the rest unchanged
// ("paid" → "Paid", "élan" → "Élan"); the empty text stays empty.
QString capitalized(const QString &text);

} // namespace vormeld::StringUtils
