#pragma once

#include "router/screen_registry.h"

namespace vormeld {

// Every screen of the application and the main shell, for the RouterView of the
// application window: the placeholders first, then each feature's own screens,
// which replace the placeholder of the same name.
ScreenRegistry applicationScreens();

} // namespace vormeld
