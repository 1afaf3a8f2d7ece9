#pragma once

#include "ui/widgets/icons.h"

namespace vormeld::featureicons {

// The sign-in pages draw from the shared icon set; this name remains for the
// new-conversation dialog's address field until it takes the envelope from
// there too.
inline QIcon envelope(const QColor &color)
{
    return icons::appIcon(icons::AppIcon::Envelope, color);
}

} // namespace vormeld::featureicons
