#pragma once

#include <functional>

#include <QColor>

class QAbstractButton;
class QWidget;

namespace vormeld {

// Which keys open a tappable widget besides the mouse.
enum class TapKeys { None, EnterAndSpace };

// The corner radius a focus ring takes when the widget does not say.
inline constexpr double kDefaultFocusRadius = 12.0;

// Makes `widget` (a card, tile or row) open something: `onTap` runs when the
// left button is released inside it, and the cursor over it is the pointing
// hand. With TapKeys::EnterAndSpace (the default: every tappable is one for
// the keyboard too) it takes focus (Tab and click), shows the focus ring (see
// showFocusRing) with `radius`, and Return, Enter and Space run `onTap` too;
// TapKeys::None is for a surface the keyboard reaches another way. A disabled widget does nothing; an empty `onTap` keeps the
// look and does nothing. The release or key that runs it goes no further.
void makeTappable(QWidget *widget, std::function<void()> onTap, TapKeys keys = TapKeys::EnterAndSpace,
                  double radius = kDefaultFocusRadius);

// The one focus mark of the application's painted controls: while `widget`
// has keyboard focus a 2 px ring in the theme's primary colour is drawn just
// inside its edge, with the corners rounded by `radius` (clamped to half the
// shorter side). The ring is a mouse-transparent child that stays on top of
// the widget's own children and follows its size.
void showFocusRing(QWidget *widget, double radius = kDefaultFocusRadius);

// For a painted button (tile, chip, circle, option): it takes Tab focus, shows
// the focus ring, and Return and Enter click it as Space already does.
void makeKeyboardButton(QWidget *button, double radius = kDefaultFocusRadius);

// Return and Enter click `button` while it has the focus, as Space does. The
// application's style gives this to every button as it is polished.
void pressOnEnter(QAbstractButton *button);

// Puts the Tab stops inside `container` in reading order (top to bottom, then
// left to right, as laid out now), starting where the first of them stood in
// the window's chain. Tab follows the order widgets were made in; a section
// rebuilt after a reply would otherwise be reached after everything else.
void orderTabsAsRead(QWidget *container);

// The ring's colour and width, for tests and for widgets that paint a mark of
// the same kind themselves.
QColor focusRingColour();
inline constexpr double kFocusRingWidth = 2.0;

} // namespace vormeld
