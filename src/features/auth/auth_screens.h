#pragma once

namespace vormeld {

class ScreenRegistry;

// Registers LoginScreen and SignupScreen.
void registerAuthScreens(ScreenRegistry &registry);

} // namespace vormeld
