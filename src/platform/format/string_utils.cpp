#include "platform/format/string_utils.h"

namespace vormeld::StringUtils {

QString capitalized(const QString &text)
{
    if (text.isEmpty())
        return text;
    // A character outside the Basic Multilingual Plane takes two UTF-16 units.
    const qsizetype first = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
    return text.left(first).toUpper() + text.mid(first);
}

QString leftUtf16(const QString &text, qsizetype units)
{
    if (units >= text.size())
        return text;
    if (units <= 0)
        return QString();
    if (text.at(units - 1).isHighSurrogate() && text.at(units).isLowSurrogate())
        --units;
    return text.left(units);
}

} // namespace vormeld::StringUtils
