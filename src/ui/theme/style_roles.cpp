/*
 * Turns the style enums into dynamic properties that the application style sheet selects on, and
 * keeps button heights that the sheet would otherwise replace. The public setters go through
 * setStyleProperty(), which stores the name and re-polishes a widget that has already been
 * polished. Heights take another path: setOwnHeight() records them as properties, and
 * keepOwnHeight() reads them back after a polish, called either by the event filter or by
 * setStyleProperty(). The name() and typeScale() tables also feed the code that writes the sheet,
 * so both sides share one spelling.
 */
#include "ui/theme/control_look.h"
#include "ui/theme/style_roles.h"

#include <QAbstractButton>
#include <QEvent>
#include <QStyle>
#include <QWidget>

#include <optional>

namespace vormeld {
namespace style {

const char *name(ButtonStyle style)
{
    switch (style) {
    case ButtonStyle::Elevated: return "elevated";
    case ButtonStyle::Filled: return "filled";
    case ButtonStyle::Tonal: return "tonal";
    case ButtonStyle::Outlined: return "outlined";
    case ButtonStyle::Text: return "text";
    case ButtonStyle::Danger: return "danger";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so compilers can
    // warn when a new enumerator lacks a case.
    return "elevated";
}

const char *name(TextStyle style)
{
    switch (style) {
    case TextStyle::DisplayLarge: return "displayLarge";
    case TextStyle::DisplayMedium: return "displayMedium";
    case TextStyle::DisplaySmall: return "displaySmall";
    case TextStyle::HeadlineLarge: return "headlineLarge";
    case TextStyle::HeadlineMedium: return "headlineMedium";
    case TextStyle::HeadlineSmall: return "headlineSmall";
    case TextStyle::TitleLarge: return "titleLarge";
    case TextStyle::TitleMedium: return "titleMedium";
    case TextStyle::TitleSmall: return "titleSmall";
    case TextStyle::BodyLarge: return "bodyLarge";
    case TextStyle::BodyMedium: return "bodyMedium";
    case TextStyle::BodySmall: return "bodySmall";
    case TextStyle::LabelLarge: return "labelLarge";
    case TextStyle::LabelMedium: return "labelMedium";
    case TextStyle::LabelSmall: return "labelSmall";
    }
    return "bodyMedium";
}

const char *name(TextColor color)
{
    switch (color) {
    case TextColor::Primary: return "primary";
    case TextColor::Secondary: return "secondary";
    case TextColor::Caption: return "caption";
    case TextColor::Hint: return "hint";
    }
    return "primary";
}

const char *name(SurfaceRole role)
{
    switch (role) {
    case SurfaceRole::TopBar: return "topBar";
    case SurfaceRole::TopBarTitle: return "topBarTitle";
    case SurfaceRole::Card: return "card";
    case SurfaceRole::CardStrong: return "cardStrong";
    case SurfaceRole::CardSubtle: return "cardSubtle";
    }
    return "card";
}

// The sheet pairs a look with a widget type, so a look acts only on the types it has rules for:
// BareField has them for QLineEdit and QComboBox, Segment for QPushButton.
const char *name(ControlLook look)
{
    switch (look) {
    case ControlLook::BareField: return "bareField";
    case ControlLook::RoundField: return "roundField";
    case ControlLook::OutlinedField: return "outlinedField";
    case ControlLook::SmallButton: return "smallButton";
    case ControlLook::SmallDangerButton: return "smallDangerButton";
    case ControlLook::Segment: return "segment";
    case ControlLook::DangerOutlineButton: return "dangerOutlineButton";
    case ControlLook::DangerTextButton: return "dangerTextButton";
    case ControlLook::TopBarNote: return "topBarNote";
    case ControlLook::OrangeButton: return "orangeButton";
    case ControlLook::DeepOrangeButton: return "deepOrangeButton";
    }
    return "bareField";
}

// Size in units before text scaling, weight, and the flag that makes the sheet use light grey
// instead of white on dark schemes. HeadlineSmall's 24 units at scale 1.35 are 32.4, written as
// 32px.
TypeScaleEntry typeScale(TextStyle style)
{
    switch (style) {
    case TextStyle::DisplayLarge: return {57, 400, false};
    case TextStyle::DisplayMedium: return {45, 400, false};
    case TextStyle::DisplaySmall: return {36, 400, false};
    case TextStyle::HeadlineLarge: return {32, 400, false};
    case TextStyle::HeadlineMedium: return {28, 400, false};
    case TextStyle::HeadlineSmall: return {24, 400, false};
    case TextStyle::TitleLarge: return {22, 400, false};
    case TextStyle::TitleMedium: return {16, 500, false};
    case TextStyle::TitleSmall: return {14, 500, false};
    case TextStyle::BodyLarge: return {16, 400, false};
    case TextStyle::BodyMedium: return {14, 400, false};
    case TextStyle::BodySmall: return {12, 400, true};
    case TextStyle::LabelLarge: return {14, 500, false};
    case TextStyle::LabelMedium: return {12, 500, true};
    case TextStyle::LabelSmall: return {11, 500, true};
    }
    // The same values as BodyMedium, matching the fallback of name(TextStyle).
    return {14, 400, false};
}

} // namespace style

namespace {

constexpr const char *kOwnMinHeight = "vormeldOwnMinHeight";
constexpr const char *kOwnMaxHeight = "vormeldOwnMaxHeight";
// Marks a button that already has its filter, so that setting a height again does not install a
// second one.
constexpr const char *kHeightKept = "vormeldHeightKept";

// Puts back the height a button was given with setFixedButtonHeight or
// setButtonMinimumHeight.
void keepOwnHeight(QWidget *widget)
{
    // setStyleProperty() calls this for widgets of any kind; one without a recorded minimum is
    // left alone.
    const QVariant minimum = widget->property(kOwnMinHeight);
    if (!minimum.isValid())
        return;
    widget->setMinimumHeight(minimum.toInt());
    const QVariant maximum = widget->property(kOwnMaxHeight);
    if (maximum.isValid())
        widget->setMaximumHeight(maximum.toInt());
}

// Re-applies the button's own height after each polish. A polish happens inside
// the widget's own handling of Polish (first show) and before StyleChange
// (a style sheet set on it or on the application), so the filter lets the
// widget handle the event first.
class OwnHeightKeeper final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Polish && event->type() != QEvent::StyleChange)
            return false;
        // Calling event() directly bypasses the event filters, so this does not come back here.
        // Returning true below then stops Qt from delivering the same event a second time.
        watched->event(event);
        // The cast holds because setOwnHeight() installs the filter on buttons only.
        keepOwnHeight(static_cast<QWidget *>(watched));
        return true;
    }
};

void setOwnHeight(QAbstractButton *button, int minimum, std::optional<int> maximum)
{
    button->setProperty(kOwnMinHeight, minimum);
    // An invalid QVariant leaves the property unset, which keepOwnHeight() reads as having no
    // maximum to restore.
    button->setProperty(kOwnMaxHeight, maximum ? QVariant(*maximum) : QVariant());
    // Once: the height itself is read from the properties at each polish.
    if (!button->property(kHeightKept).toBool()) {
        button->setProperty(kHeightKept, true);
        // The button is the filter's parent, so the filter is deleted along with it.
        button->installEventFilter(new OwnHeightKeeper(button));
    }
    // Also applied at once, since a button already on screen may not be polished again for a long
    // time.
    if (maximum)
        button->setFixedHeight(*maximum);
    else
        button->setMinimumHeight(minimum);
}

void setStyleProperty(QWidget *widget, const char *property, const char *value)
{
    // Stored before any polish, because the sheet's selectors are matched against the value
    // present at that moment.
    widget->setProperty(property, QString::fromLatin1(value));
    // A widget not polished yet sees the property at its first polish (when
    // it is first shown): polishing it now would match it against the whole
    // sheet once more for nothing.
    if (!widget->testAttribute(Qt::WA_WState_Polished))
        return;
    // A changed dynamic property is only seen by the style sheet after a re-polish.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    // The direct polish above sends no Polish event, so the filter does not see it and the height
    // has to be put back here.
    keepOwnHeight(widget);
    widget->update();
}

} // namespace

void setFixedButtonHeight(QAbstractButton *button, int height)
{
    setOwnHeight(button, height, height);
}

void setButtonMinimumHeight(QAbstractButton *button, int height)
{
    setOwnHeight(button, height, std::nullopt);
}

void setButtonStyle(QAbstractButton *button, ButtonStyle style)
{
    // The parameter hides the namespace of the same name, but a name before :: is looked up among
    // namespaces and types only, so style:: still resolves.
    setStyleProperty(button, style::kButtonStyle, style::name(style));
}

void setTextStyle(QWidget *label, TextStyle style)
{
    setStyleProperty(label, style::kTextStyle, style::name(style));
}

void setTextColor(QWidget *label, TextColor color)
{
    // Text style and text colour are separate properties, so a label can take its size from one
    // and its colour from the other.
    setStyleProperty(label, style::kTextColor, style::name(color));
}

void setControlLook(QWidget *widget, ControlLook look)
{
    // A look combines with a button style: SmallButton on a Tonal button changes padding, minimum
    // height and radius and keeps the Tonal colours. A second look replaces the first, as both use
    // one property.
    setStyleProperty(widget, style::kControlLook, style::name(look));
}

void setSurfaceRole(QWidget *widget, SurfaceRole role)
{
    // The title's rule has a transparent background, so it needs no styled background; the other
    // roles paint one, on whatever widget type carries them.
    if (role != SurfaceRole::TopBarTitle)
        widget->setAttribute(Qt::WA_StyledBackground);
    setStyleProperty(widget, style::kSurfaceRole, style::name(role));
}

} // namespace vormeld
