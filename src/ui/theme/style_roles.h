#pragma once

class QAbstractButton;
class QWidget;

namespace vormeld {

// Hooks into the application style sheet (themeData). Each setter writes a dynamic
// property that the style sheet selects on and re-polishes the widget, so it may
// be called before or after the widget is shown.

// Material 3 button kinds. A QPushButton without a style is Elevated.
enum class ButtonStyle { Elevated, Filled, Tonal, Outlined, Text, Danger };
void setButtonStyle(QAbstractButton *button, ButtonStyle style);

// A button's own height, kept through every polish. The style sheet's button
// rule sets a minimum height each time a button is polished (its first show, a
// theme change, a style sheet or button style of its own), which replaces a
// height given with QWidget's setters; a height given here is put back after.
void setFixedButtonHeight(QAbstractButton *button, int height);
void setButtonMinimumHeight(QAbstractButton *button, int height);

// The Material 3 type scale, in the colours of the current theme.
enum class TextStyle {
    DisplayLarge, DisplayMedium, DisplaySmall,
    HeadlineLarge, HeadlineMedium, HeadlineSmall,
    TitleLarge, TitleMedium, TitleSmall,
    BodyLarge, BodyMedium, BodySmall,
    LabelLarge, LabelMedium, LabelSmall,
};
void setTextStyle(QWidget *label, TextStyle style);

// A text colour from VormeldAdaptive; it wins over the text style's colour.
enum class TextColor { Primary, Secondary, Caption, Hint };
void setTextColor(QWidget *label, TextColor color);

// Surfaces: a top bar (primary background, white content, no elevation), its
// title (white, 18 units, semi-bold), and the three card strengths of
// VormeldAdaptive. A card is best a QFrame (a plain QWidget paints no
// style-sheet background unless it has Qt::WA_StyledBackground, which this sets).
enum class SurfaceRole { TopBar, TopBarTitle, Card, CardStrong, CardSubtle };
void setSurfaceRole(QWidget *widget, SurfaceRole role);

namespace style {
// Property names and values as the style sheet spells them.
inline constexpr const char *kButtonStyle = "buttonStyle";
inline constexpr const char *kTextStyle = "textStyle";
inline constexpr const char *kTextColor = "textColor";
inline constexpr const char *kSurfaceRole = "vormeldRole";
const char *name(ButtonStyle style);
const char *name(TextStyle style);
const char *name(TextColor color);
const char *name(SurfaceRole role);
} // namespace style

} // namespace vormeld
