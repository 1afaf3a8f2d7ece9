#pragma once

namespace vormeld {

class ScreenRegistry;

// Registers a placeholder page for every screen of the route table that has not
// been built yet. Each page says that it is not available yet (and which
// arguments its route handed over); none pretends to work. A feature that
// builds its screen removes its line here and registers the real one.
void registerPlaceholderScreens(ScreenRegistry &registry);

} // namespace vormeld
