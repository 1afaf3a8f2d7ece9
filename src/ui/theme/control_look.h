#pragma once

#include <QColor>
#include <QFont>

class QLabel;
class QWidget;

namespace vormeld {

enum class TextStyle;

// Looks of single controls that differ from the application sheet's own,
// drawn by rules of that sheet (see themeData). A style sheet set on the
// widget itself would make Qt match it, and every widget inside it, against
// the whole application sheet again each time it or a box round it is put
// into its parent.
enum class ControlLook {
    BareField,           // a line edit or drop-down with no frame or fill, also focused
    RoundField,          // an input with corners of 10
    OutlinedField,       // a line edit in a thin border, corners of 10, also focused
    SmallButton,         // a button 26 high inside, corners of 14
    SmallDangerButton,   // the same with red text and border
    Segment,             // a square part of a row of buttons; checked: the secondary container
    DangerOutlineButton, // red text in a light red border, corners of 10, never filled
    DangerTextButton,    // red text, also when disabled
    TopBarNote,          // a label on a top bar in white at 75 %
    OrangeButton,        // white on orange 500, fully rounded, paler when disabled
    DeepOrangeButton,    // the same on deep orange 500
};
// Writes the property the sheet selects on (re-polishing a widget already polished).
void setControlLook(QWidget *widget, ControlLook look);

namespace style {

inline constexpr const char *kControlLook = "vormeldLook";
const char *name(ControlLook look);

// A type style's size in units (14 is the body text) and CSS weight; `small`
// styles are drawn in the lighter grey on dark presets.
struct TypeScaleEntry
{
    int size;
    int weight;
    bool small;
};
TypeScaleEntry typeScale(TextStyle style);

// `base` in the size and weight a type style gives it, as the application
// sheet's rule for that style does (sizes in whole pixels at the text scale);
// a `weight` above 0 stands in for the style's.
QFont typeStyleFont(TextStyle style, QFont base, int weight = 0);

// A label in a type style with a colour of its own: the style's font and the
// colour set on the label's palette (so that no rule of the sheet applies to
// it), the font made again at each theme change, as the sheet's text rules
// follow the text scale. A `weight` above 0 stands in for the style's.
void setTypeStyle(QLabel *label, TextStyle style, const QColor &colour, int weight = 0);

} // namespace style

} // namespace vormeld
