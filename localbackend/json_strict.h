#pragma once

#include <QByteArray>

namespace vormeld::localbackend {

// Whether a JSON text holds a `\uD800`-`\uDFFF` escape that is not one half
// of a surrogate pair. The JSON parsers of the hosted service refuse such a
// text; Qt's parser instead merges a lone high surrogate with the character
// after it, so the stored value would differ from the one sent.
bool hasLoneSurrogateEscape(const QByteArray &json);

} // namespace vormeld::localbackend
