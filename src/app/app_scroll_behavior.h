#pragma once

class QApplication;

namespace vormeld {

// Lets every list and scroll area of the application be dragged with the mouse
// (and touch, pen or trackpad, which reach widgets as mouse presses), besides
// the wheel and the scroll bars. A press becomes a drag once it has moved the
// platform's drag distance; until then it is an ordinary press, so clicks and
// item selection work as before. Controls that take the press themselves
// (buttons, fields) keep it; text fields keep the mouse for selecting text, and
// views that drag their items keep it for that. Installing it again does nothing.
void installAppScrollBehavior(QApplication &app);

} // namespace vormeld
