#pragma once

#include <QColor>

namespace vormeld::messagestyle {

// The conversation page's red: the speaking bubble's stop button, the report
// flag, the listening microphone and an expired conversation's banner.
inline const QColor kRedAccent = QColor(0xEF, 0x53, 0x50); // #EF5350

} // namespace vormeld::messagestyle
