#pragma once

#include <QString>

namespace vormeld {

// Where an application asset named as "assets/backgrounds/greenIce.png" is found:
// first in an "assets" folder beside the executable (so an installation can
// replace the artwork), then in the resources compiled into the program
// (":/assets/…"). Empty when neither has it.
QString assetPath(const QString &assetName);

} // namespace vormeld
