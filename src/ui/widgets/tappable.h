#pragma once

#include <functional>

class QWidget;

namespace vormeld {

// Which keys open a tappable widget besides the mouse.
enum class TapKeys { None, EnterAndSpace };

// Makes `widget` (a card, tile or row) open something: `onTap` runs when the
// left button is released inside it, and the cursor over it is the pointing
// hand. With TapKeys::EnterAndSpace it takes focus (Tab and click) and Return,
// Enter and Space run `onTap` too. A disabled widget does nothing; an empty
// `onTap` keeps the look and does nothing. The release or key that runs it
// goes no further.
void makeTappable(QWidget *widget, std::function<void()> onTap, TapKeys keys = TapKeys::None);

} // namespace vormeld
