#include "ui/theme/control_look.h"
#include "ui/theme/theme.h"

#include "ui/theme/adaptive.h"
#include "ui/theme/material_colors.h"
#include "ui/theme/style_helpers.h"
#include "ui/theme/style_roles.h"
#include "ui/theme/vormeld_style.h"

#include <QApplication>
#include <QMutex>
#include <QWidget>

#include <cmath>
#include <optional>
#include <utility>

namespace vormeld {

using style::css;
using style::withAlpha;

namespace {

const QColor kWhite = QColor::fromRgba(0xFFFFFFFF);
const QColor kDarkSmallText = QColor::fromRgba(0xFFE0E0E0);
// The red of destructive buttons and error message bars (Material red 700: white
// text on it stays legible).
const QColor kDangerRed = QColor::fromRgba(0xFFD32F2F);
const QColor kSuccessGreen = QColor::fromRgba(0xFF388E3C);
// Material red 300 and deep orange 500, of looks of single controls.
const QColor kLightRed = QColor::fromRgba(0xFFE57373);
const QColor kDeepOrange = QColor::fromRgba(0xFFFF5722);

// Disabled text: the theme's text colour, faded as far as it still reads at
// 4.5:1 on a disabled button on the hardest page of its brightness.
QColor disabledText(const MaterialScheme &s)
{
    return withAlpha(s.onSurface, s.dark ? 0.78 : 0.72);
}

// A state layer: `layer` at `opacity` over an opaque `base` (Material hover and
// press feedback).
QColor overlay(const QColor &base, const QColor &layer, double opacity)
{
    const auto mix = [opacity](int b, int l) {
        return static_cast<int>(std::lround(b + (l - b) * opacity));
    };
    return QColor(mix(base.red(), layer.red()), mix(base.green(), layer.green()),
                  mix(base.blue(), layer.blue()), base.alpha());
}

// The dark presets read white on every surface: the generated scheme's near-white
// text roles become white, its variant text a light grey.
void applyDarkTextRoles(MaterialScheme &s)
{
    s.onSurface = kWhite;
    s.onSurfaceVariant = kDarkSmallText;
    s.onBackground = kWhite;
    s.onSecondaryContainer = kWhite;
    s.onTertiaryContainer = kWhite;
}

QPalette paletteFor(const MaterialScheme &s, const VormeldAdaptive &adaptive)
{
    QPalette p;
    const auto set = [&p](QPalette::ColorRole role, const QColor &color) {
        p.setColor(QPalette::All, role, color);
    };
    set(QPalette::Window, s.surface);
    set(QPalette::WindowText, s.onSurface);
    set(QPalette::Base, s.surfaceContainerLowest);
    set(QPalette::AlternateBase, s.surfaceContainerLow);
    set(QPalette::Text, s.onSurface);
    set(QPalette::PlaceholderText, adaptive.textHint());
    set(QPalette::Button, s.surfaceContainerLow);
    set(QPalette::ButtonText, s.onSurface);
    set(QPalette::BrightText, kWhite);
    // Qt 6.4 has no accent role: the primary colour is the highlight, and the
    // application's own painting (the loader) takes it from there.
    set(QPalette::Highlight, s.primary);
    set(QPalette::HighlightedText, s.onPrimary);
    set(QPalette::Link, s.primary);
    set(QPalette::LinkVisited, s.tertiary);
    set(QPalette::ToolTipBase, s.inverseSurface);
    set(QPalette::ToolTipText, s.onInverseSurface);
    set(QPalette::Light, s.surfaceContainerLowest);
    set(QPalette::Midlight, s.surfaceContainerLow);
    set(QPalette::Mid, s.outlineVariant);
    set(QPalette::Dark, s.outline);
    set(QPalette::Shadow, s.shadow);

    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText(s));
    p.setColor(QPalette::Disabled, QPalette::Highlight, withAlpha(s.onSurface, 0.12));
    return p;
}

constexpr TextStyle kTextStyles[] = {
    TextStyle::DisplayLarge,  TextStyle::DisplayMedium, TextStyle::DisplaySmall, TextStyle::HeadlineLarge,
    TextStyle::HeadlineMedium, TextStyle::HeadlineSmall, TextStyle::TitleLarge,  TextStyle::TitleMedium,
    TextStyle::TitleSmall,    TextStyle::BodyLarge,     TextStyle::BodyMedium,   TextStyle::BodySmall,
    TextStyle::LabelLarge,    TextStyle::LabelMedium,   TextStyle::LabelSmall,
};

class SheetWriter
{
public:
    explicit SheetWriter(double textScale) : m_scale(textScale) {}

    // A font size in units, scaled with the text.
    QString px(int units) const
    {
        return QStringLiteral("%1px").arg(std::max(1L, std::lround(units * m_scale)));
    }

    void rule(const QString &selector, const QString &body)
    {
        m_sheet += selector + QStringLiteral(" { ") + body + QStringLiteral(" }\n");
    }

    QString result() const { return m_sheet; }

private:
    double m_scale;
    QString m_sheet;
};

QString attr(const char *property, const char *value)
{
    return QStringLiteral("[%1=\"%2\"]").arg(QLatin1String(property), QLatin1String(value));
}

QString styleSheetFor(const AppThemeConfig &preset, const MaterialScheme &s, const VormeldAdaptive &a,
                      double textScale)
{
    SheetWriter w(textScale);
    const bool dark = s.dark;

    // Pages are transparent, so the page background shows through every page.
    w.rule(QStringLiteral("QStackedWidget, QScrollArea, QScrollArea > QWidget#qt_scrollarea_viewport, "
                          "QScrollArea > QWidget#qt_scrollarea_viewport > QWidget, QTabWidget::pane"),
           QStringLiteral("background: transparent; border: none;"));
    // Lists on a page too; a view with no parent widget is a popup (a completer's)
    // and keeps an opaque background.
    w.rule(QStringLiteral("QWidget QAbstractItemView"),
           QStringLiteral("background: transparent; border: none; color: %1;").arg(css(s.onSurface)));
    w.rule(QStringLiteral("QAbstractItemView::item:selected"),
           QStringLiteral("background: %1; color: %2;")
               .arg(css(s.secondaryContainer), css(s.onSecondaryContainer)));
    w.rule(QStringLiteral("QComboBox QAbstractItemView"),
           QStringLiteral("background: %1; border: 1px solid %2;")
               .arg(css(s.surfaceContainer), css(s.outlineVariant)));
    // Dialogs and sheets carry the adaptive secondary grey, which reads on white
    // but not on the light schemes' tinted containers.
    const QColor raised = dark ? s.surfaceContainerHigh : s.surfaceContainerLowest;
    const QColor sheetPanel = dark ? s.surfaceContainerLow : s.surfaceContainerLowest;
    w.rule(QStringLiteral("QDialog"), QStringLiteral("background: %1;").arg(css(raised)));
    // The lists above are see-through for pages; a date picker's grid and a
    // file dialog's lists sit on no painted page, so they are opaque in the
    // dialog's colour, and the calendar's month bar carries the primary with
    // its own text colour (the tool-button grey would not read on it).
    w.rule(QStringLiteral("QCalendarWidget QAbstractItemView, QFileDialog QAbstractItemView"),
           QStringLiteral("background: %1; alternate-background-color: %1; color: %2; "
                          "selection-background-color: %3; selection-color: %4;")
               .arg(css(raised), css(s.onSurface), css(s.primary), css(s.onPrimary)));
    w.rule(QStringLiteral("QCalendarWidget QAbstractItemView:disabled"),
           QStringLiteral("color: %1;").arg(css(style::composite(withAlpha(s.onSurface, 0.45), raised))));
    w.rule(QStringLiteral("QCalendarWidget QWidget#qt_calendar_navigationbar"),
           QStringLiteral("background: %1;").arg(css(s.primary)));
    w.rule(QStringLiteral("QCalendarWidget QWidget#qt_calendar_navigationbar QToolButton"),
           QStringLiteral("color: %1; background: transparent; border-radius: 8px;").arg(css(s.onPrimary)));
    w.rule(QStringLiteral("QCalendarWidget QWidget#qt_calendar_navigationbar QToolButton:hover"),
           QStringLiteral("background: %1;").arg(css(withAlpha(s.onPrimary, 0.12))));
    // The padding belongs to the sections: on the header itself it would eat
    // into a height measured from the sections, and cut their text.
    w.rule(QStringLiteral("QFileDialog QHeaderView"), QStringLiteral("background: %1; border: none;")
                                                          .arg(css(s.surfaceContainerHigh)));
    w.rule(QStringLiteral("QFileDialog QHeaderView::section"),
           QStringLiteral("background: %1; color: %2; border: none; border-bottom: 1px solid %3; padding: 4px 8px;")
               .arg(css(s.surfaceContainerHigh), css(s.onSurface), css(s.outlineVariant)));

    // The type scale, then the adaptive text colours (which win when both are set).
    for (const TextStyle textStyle : kTextStyles) {
        const style::TypeScaleEntry entry = style::typeScale(textStyle);
        const QColor color = dark ? (entry.small ? kDarkSmallText : kWhite) : s.onSurface;
        w.rule(QStringLiteral("QLabel") + attr(style::kTextStyle, style::name(textStyle)),
               QStringLiteral("font-size: %1; font-weight: %2; color: %3;")
                   .arg(w.px(entry.size))
                   .arg(entry.weight)
                   .arg(css(color)));
    }
    const std::pair<TextColor, QColor> textColors[] = {{TextColor::Primary, a.textPrimary()},
                                                       {TextColor::Secondary, a.textSecondary()},
                                                       {TextColor::Caption, a.textCaption()},
                                                       {TextColor::Hint, a.textHint()}};
    for (const auto &[role, color] : textColors)
        w.rule(QStringLiteral("QLabel") + attr(style::kTextColor, style::name(role)),
               QStringLiteral("color: %1;").arg(css(color)));

    // Cards.
    const QColor cardEdge = withAlpha(dark ? kWhite : QColor(Qt::black), 0.06);
    const std::pair<SurfaceRole, QColor> cards[] = {{SurfaceRole::Card, a.cardBg()},
                                                    {SurfaceRole::CardStrong, a.cardBgStrong()},
                                                    {SurfaceRole::CardSubtle, a.cardBgSubtle()}};
    for (const auto &[role, color] : cards)
        w.rule(QStringLiteral("*") + attr(style::kSurfaceRole, style::name(role)),
               QStringLiteral("background: %1; border: 1px solid %2; border-radius: 16px;")
                   .arg(css(color), css(cardEdge)));

    // Buttons: elevated by default, the other kinds by property.
    // 40 units tall and fully rounded. Qt drops a radius above half the height, and
    // draws none for a border style of none, hence the transparent border.
    const QString buttonShape = QStringLiteral("border: 1px solid transparent; border-radius: 20px; "
                                               "padding: 9px 23px; font-weight: 500; min-height: 20px;");
    const auto button = [&](const QString &selector, const QColor &bg, const QColor &fg,
                            const QString &extra = {}) {
        const bool transparent = bg.alpha() == 0;
        const QColor hover = transparent ? withAlpha(fg, 0.08) : overlay(bg, fg, 0.08);
        const QColor pressed = transparent ? withAlpha(fg, 0.12) : overlay(bg, fg, 0.12);
        w.rule(selector, QStringLiteral("background: %1; color: %2; %3 %4")
                             .arg(css(bg), css(fg), buttonShape, extra));
        w.rule(selector + QStringLiteral(":hover"), QStringLiteral("background: %1;").arg(css(hover)));
        w.rule(selector + QStringLiteral(":pressed"), QStringLiteral("background: %1;").arg(css(pressed)));
        w.rule(selector + QStringLiteral(":disabled"),
               QStringLiteral("background: %1; color: %2;")
                   .arg(css(transparent ? QColor(Qt::transparent) : withAlpha(s.onSurface, 0.12)),
                        css(disabledText(s))));
    };
    const QString pushButton = QStringLiteral("QPushButton");
    const auto variant = [&](ButtonStyle b) { return pushButton + attr(style::kButtonStyle, style::name(b)); };
    button(pushButton, s.surfaceContainerLow, s.primary);
    button(variant(ButtonStyle::Filled), s.primary, s.onPrimary);
    button(variant(ButtonStyle::Tonal), s.secondaryContainer, s.onSecondaryContainer);
    button(variant(ButtonStyle::Outlined), QColor(Qt::transparent), s.primary,
           QStringLiteral("border: 1px solid %1;").arg(css(s.outline)));
    button(variant(ButtonStyle::Text), QColor(Qt::transparent), s.primary,
           QStringLiteral("padding: 9px 11px;"));
    button(variant(ButtonStyle::Danger), kDangerRed, kWhite);
    w.rule(QStringLiteral("QToolButton"),
           QStringLiteral("background: transparent; border: none; border-radius: 18px; padding: 6px; color: %1;")
               .arg(css(dark ? kWhite : s.onSurfaceVariant)));
    w.rule(QStringLiteral("QToolButton:hover"),
           QStringLiteral("background: %1;").arg(css(withAlpha(s.onSurface, 0.08))));

    // Text input, in the adaptive field colours.
    const QString inputs = QStringLiteral("QLineEdit, QTextEdit, QPlainTextEdit, QComboBox, QSpinBox, "
                                          "QDoubleSpinBox, QDateEdit, QTimeEdit, QDateTimeEdit");
    w.rule(inputs, QStringLiteral("background: %1; color: %2; border: 1px solid %3; border-radius: 12px; "
                                  "padding: 9px 12px; selection-background-color: %4; selection-color: %5;")
                       .arg(css(a.inputFill()), css(a.textPrimary()), css(a.borderNormal()),
                            css(s.primary), css(s.onPrimary)));
    QString focused;
    for (const auto &type : inputs.split(QStringLiteral(", ")))
        focused += (focused.isEmpty() ? QString() : QStringLiteral(", ")) + type + QStringLiteral(":focus");
    w.rule(focused, QStringLiteral("border: 2px solid %1; padding: 8px 11px;").arg(css(a.borderFocused())));
    // No square arrow button over the rounded field's right edge: the style
    // draws the arrow inside the field (VormeldStyle), with room kept for it.
    w.rule(QStringLiteral("QComboBox"), QStringLiteral("padding-right: 30px;"));
    w.rule(QStringLiteral("QComboBox:focus"), QStringLiteral("padding-right: 29px;"));
    w.rule(QStringLiteral("QComboBox::drop-down"),
           QStringLiteral("subcontrol-origin: padding; subcontrol-position: center right; width: 24px; "
                          "border: none; background: transparent;"));
    w.rule(QStringLiteral("QLineEdit[hasError=\"true\"], QTextEdit[hasError=\"true\"], "
                          "QPlainTextEdit[hasError=\"true\"]"),
           QStringLiteral("border: 2px solid %1; padding: 8px 11px;").arg(css(s.error)));
    w.rule(QStringLiteral("QLineEdit:disabled, QTextEdit:disabled, QPlainTextEdit:disabled"),
           QStringLiteral("color: %1;").arg(css(disabledText(s))));

    // Looks of single controls (ControlLook), after the rules they change.
    // Each lists every state whose rule above would otherwise win.
    const auto look = [](const QString &type, ControlLook l, const QStringList &states = {QString()}) {
        QStringList selectors;
        for (const QString &state : states)
            selectors << type + attr(style::kControlLook, style::name(l)) + state;
        return selectors.join(QStringLiteral(", "));
    };
    const QStringList always{QString(), QStringLiteral(":focus")};
    w.rule(look(QStringLiteral("QLineEdit"), ControlLook::BareField, always),
           QStringLiteral("border: none; background: transparent; padding: 4px 0px;"));
    w.rule(look(QStringLiteral("QComboBox"), ControlLook::BareField, always),
           QStringLiteral("border: none; background: transparent; padding: 4px 8px;"));
    w.rule(look(QStringLiteral("QLineEdit"), ControlLook::RoundField), QStringLiteral("border-radius: 10px;"));
    w.rule(look(QStringLiteral("QLineEdit"), ControlLook::OutlinedField, always),
           QStringLiteral("border: 1px solid %1; border-radius: 10px; padding: 4px 6px;").arg(css(a.borderNormal())));
    const QStringList everyState{QString(), QStringLiteral(":hover"), QStringLiteral(":pressed"),
                                 QStringLiteral(":disabled")};
    w.rule(look(QStringLiteral("QPushButton"), ControlLook::SmallButton, everyState) + QStringLiteral(", ")
               + look(QStringLiteral("QPushButton"), ControlLook::SmallDangerButton, everyState),
           QStringLiteral("padding: 3px 12px; min-height: 26px; border-radius: 14px;"));
    w.rule(look(QStringLiteral("QPushButton"), ControlLook::SmallDangerButton, everyState),
           QStringLiteral("color: %1; border-color: %1;").arg(css(kDangerRed)));
    w.rule(look(QStringLiteral("QPushButton"), ControlLook::Segment, everyState),
           QStringLiteral("border-radius: 0px; padding: 6px 10px;"));
    QStringList checked;
    for (const QString &state : everyState)
        checked << QStringLiteral(":checked") + state;
    w.rule(look(QStringLiteral("QPushButton"), ControlLook::Segment, checked),
           QStringLiteral("background: %1; color: %2; border-color: %3; font-weight: 600;")
               .arg(css(s.secondaryContainer), css(s.onSecondaryContainer), css(s.outline)));
    w.rule(look(QStringLiteral("QPushButton"), ControlLook::DangerOutlineButton, everyState),
           QStringLiteral("color: %1; border: 1px solid %2; border-radius: 10px; background: transparent; "
                          "padding: 6px 12px;")
               .arg(css(material::red500), css(kLightRed)));
    w.rule(look(QStringLiteral("QPushButton"), ControlLook::DangerOutlineButton, {QStringLiteral(":disabled")}),
           QStringLiteral("color: %1;").arg(css(kLightRed)));
    w.rule(look(QStringLiteral("QPushButton"), ControlLook::DangerTextButton, everyState),
           QStringLiteral("color: %1;").arg(css(material::red500)));
    const std::pair<ControlLook, QColor> filled[] = {{ControlLook::OrangeButton, material::orange500},
                                                     {ControlLook::DeepOrangeButton, kDeepOrange}};
    for (const auto &[l, colour] : filled) {
        w.rule(look(QStringLiteral("QPushButton"), l, everyState),
               QStringLiteral("background: %1; color: white; border-radius: 18px; padding: 8px 16px;").arg(css(colour)));
        w.rule(look(QStringLiteral("QPushButton"), l, {QStringLiteral(":disabled")}),
               QStringLiteral("background: %1;").arg(css(withAlpha(colour, 0.45))));
    }

    // Tabs, menus, tool tips, scroll bars.
    w.rule(QStringLiteral("QTabBar::tab"),
           QStringLiteral("background: transparent; color: %1; padding: 10px 16px; border: none; "
                          "border-bottom: 3px solid transparent; font-weight: 500;")
               .arg(css(s.onSurfaceVariant)));
    w.rule(QStringLiteral("QTabBar::tab:selected"),
           QStringLiteral("color: %1; border-bottom: 3px solid %1;").arg(css(s.primary)));
    w.rule(QStringLiteral("QMenu"),
           QStringLiteral("background: %1; color: %2; border: 1px solid %3; padding: 4px;")
               .arg(css(s.surfaceContainer), css(s.onSurface), css(s.outlineVariant)));
    w.rule(QStringLiteral("QMenu::item"), QStringLiteral("padding: 8px 24px; background: transparent;"));
    w.rule(QStringLiteral("QMenu::item:selected"),
           QStringLiteral("background: %1;").arg(css(withAlpha(s.onSurface, 0.08))));
    w.rule(QStringLiteral("QToolTip"),
           QStringLiteral("background: %1; color: %2; border: none; padding: 4px 8px;")
               .arg(css(s.inverseSurface), css(s.onInverseSurface)));
    w.rule(QStringLiteral("QScrollBar:vertical"), QStringLiteral("background: transparent; width: 10px; margin: 0;"));
    w.rule(QStringLiteral("QScrollBar:horizontal"), QStringLiteral("background: transparent; height: 10px; margin: 0;"));
    w.rule(QStringLiteral("QScrollBar::handle"),
           QStringLiteral("background: %1; border-radius: 3px; margin: 2px; min-height: 32px; min-width: 32px;")
               .arg(css(withAlpha(s.onSurface, 0.3))));
    w.rule(QStringLiteral("QScrollBar::add-line, QScrollBar::sub-line"),
           QStringLiteral("width: 0; height: 0; border: none; background: none;"));
    w.rule(QStringLiteral("QScrollBar::add-page, QScrollBar::sub-page"), QStringLiteral("background: none;"));

    // Top bars, in the preset's own primary colour as brandPrimary() gives it (the
    // scheme's primary of a dark preset is a pale tone that white text would not
    // stand on). They come after the text rules so that everything on them is white.
    const QString topBar = QStringLiteral("*") + attr(style::kSurfaceRole, style::name(SurfaceRole::TopBar));
    w.rule(topBar + QStringLiteral(", QToolBar"),
           QStringLiteral("background: %1; border: none;")
               .arg(css(style::brandPrimaryFor(preset.isDark, preset.primaryColor))));
    w.rule(topBar + QStringLiteral(" QLabel, ") + topBar + QStringLiteral(" QToolButton, QToolBar QToolButton"),
           QStringLiteral("color: %1; background: transparent;").arg(css(kWhite)));
    w.rule(topBar + QStringLiteral(" QToolButton:hover, QToolBar QToolButton:hover"),
           QStringLiteral("background: %1;").arg(css(withAlpha(kWhite, 0.12))));
    w.rule(QStringLiteral("QLabel") + attr(style::kSurfaceRole, style::name(SurfaceRole::TopBarTitle)),
           QStringLiteral("color: %1; font-size: %2; font-weight: 600; background: transparent;")
               .arg(css(kWhite), w.px(18)));
    w.rule(QStringLiteral("QLabel") + attr(style::kControlLook, style::name(ControlLook::TopBarNote)),
           QStringLiteral("color: %1;").arg(css(withAlpha(kWhite, 190.0 / 255.0))));

    // The widget kit.
    w.rule(QStringLiteral("QFrame#vormeldMessageBar"),
           QStringLiteral("background: %1; border: none; border-radius: 8px;").arg(css(s.inverseSurface)));
    w.rule(QStringLiteral("QFrame#vormeldMessageBar QLabel"),
           QStringLiteral("color: %1; background: transparent;").arg(css(s.onInverseSurface)));
    w.rule(QStringLiteral("QFrame#vormeldMessageBar[kind=\"error\"]"),
           QStringLiteral("background: %1;").arg(css(kDangerRed)));
    w.rule(QStringLiteral("QFrame#vormeldMessageBar[kind=\"success\"]"),
           QStringLiteral("background: %1;").arg(css(kSuccessGreen)));
    w.rule(QStringLiteral("QFrame#vormeldMessageBar[kind=\"error\"] QLabel, "
                          "QFrame#vormeldMessageBar[kind=\"success\"] QLabel"),
           QStringLiteral("color: %1;").arg(css(kWhite)));
    w.rule(QStringLiteral("QFrame#vormeldMessageBar QPushButton#action"),
           QStringLiteral("color: %1; background: transparent; border: none; font-weight: 600; padding: 0 4px;")
               .arg(css(kWhite)));
    w.rule(QStringLiteral("QFrame#vormeldSheetPanel"),
           QStringLiteral("background: %1; border: none; border-top: 1px solid %2; "
                          "border-top-left-radius: 20px; border-top-right-radius: 20px;")
               .arg(css(sheetPanel), css(s.outlineVariant)));
    w.rule(QStringLiteral("QWidget#vormeldSheetHandle"),
           QStringLiteral("background: %1; border-radius: 2px;").arg(css(withAlpha(s.onSurfaceVariant, 0.4))));
    w.rule(QStringLiteral("QLabel#vormeldFieldLabel"),
           QStringLiteral("color: %1; font-weight: 500;").arg(css(a.textSecondary())));
    w.rule(QStringLiteral("QLabel#vormeldFieldError"),
           QStringLiteral("color: %1; font-size: %2;").arg(css(s.error), w.px(12)));
    return w.result();
}

ThemeData composeThemeData(const AppThemeConfig &preset, double textScale)
{
    ThemeData data;
    data.preset = preset;
    data.scheme = MaterialScheme::fromSeed(preset.primaryColor, preset.darkBrightness);
    if (preset.isDark)
        applyDarkTextRoles(data.scheme);
    const auto adaptive = VormeldAdaptive::forBrightness(preset.isDark);
    data.palette = paletteFor(data.scheme, adaptive);
    data.styleSheet = styleSheetFor(preset, data.scheme, adaptive, textScale);
    return data;
}

bool samePreset(const AppThemeConfig &a, const AppThemeConfig &b)
{
    return a.id == b.id && a.displayName == b.displayName && a.primaryColor == b.primaryColor
           && a.backgroundColor == b.backgroundColor && a.backgroundImage == b.backgroundImage
           && a.darkBrightness == b.darkBrightness && a.isDark == b.isDark && a.imageOpacity == b.imageOpacity;
}

} // namespace

ThemeData themeData(const AppThemeConfig &preset, double textScale)
{
    // Widgets ask for the current colours as they are built and painted (some
    // dozens of times while a page is built); solving the scheme's colours and
    // writing the sheet happen once per look. The copy shares its texts.
    static QMutex mutex;
    static std::optional<std::pair<double, ThemeData>> last;
    const QMutexLocker lock(&mutex);
    if (!last || last->first != textScale || !samePreset(last->second.preset, preset))
        last.emplace(textScale, composeThemeData(preset, textScale));
    return last->second;
}

double textScaleFor(const QString &textSize)
{
    if (textSize == QLatin1String("small"))
        return 0.85;
    if (textSize == QLatin1String("large"))
        return 1.35;
    return 1.12;
}

void applyTheme(QApplication &app, const AppThemeConfig &preset, double textScale)
{
    const ThemeData data = themeData(preset, textScale);
    // Stored first: the style's icon sizes read the new scale while the style
    // sheet below repolishes every widget; the change is announced last.
    ThemeController *controller = ThemeController::instance();
    controller->set(preset, textScale);
    installVormeldStyle(app);
    app.setProperty(VormeldAdaptive::kDarkProperty, preset.isDark);
    app.setPalette(data.palette);
    QFont font = app.font();
    font.setPointSizeF(kBaseFontPointSize * textScale);
    app.setFont(font);
    app.setStyleSheet(data.styleSheet);
    emit controller->themeChanged();
    // Widgets that paint themselves from the palette or the adaptive colours.
    for (QWidget *window : QApplication::topLevelWidgets())
        window->update();
}

ThemeController::ThemeController(QObject *parent)
    : QObject(parent), m_preset(AppThemeConfig::fromId(QStringLiteral("plain_light")))
{
}

ThemeController *ThemeController::instance()
{
    QCoreApplication *app = QCoreApplication::instance();
    Q_ASSERT(app);
    auto *controller = app->findChild<ThemeController *>(QString(), Qt::FindDirectChildrenOnly);
    return controller ? controller : new ThemeController(app);
}

void ThemeController::set(const AppThemeConfig &preset, double textScale)
{
    m_preset = preset;
    m_textScale = textScale;
    m_iconScale = textScale / textScaleFor(QStringLiteral("medium"));
}

} // namespace vormeld
