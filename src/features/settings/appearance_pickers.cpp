/*
 * Builds the settings widgets for choosing a theme, a plain theme's accent colour and the text
 * size, and paints their tiles, circles and options. Data goes round in a loop: a click calls the
 * callback given at construction with an id, colour or size name, and the owner answers through
 * refresh(), which sets the marks. The click handlers here change no selection themselves.
 * ThemePicker holds two AccentColorPickers and shows at most one of them, depending on the theme
 * name. An accent value of 0 means that no colour was chosen, and effectiveAccentColor() turns it
 * into a default.
 */
#include "features/settings/appearance_pickers.h"

#include "features/settings/settings_section.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/material_scheme.h"
#include "ui/theme/style_helpers.h"
#include "ui/theme/style_roles.h"
#include "ui/widgets/flow_layout.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/selection_fade.h"
#include "ui/widgets/tappable.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace vormeld::settings {

using icons::AppIcon;

namespace {

// Defaults for an accent value of 0, written as 0xAARRGGBB like the palette entries, so they can
// be compared with them directly.
constexpr quint32 kPlainLightPrimary = 0xFF1565C0;
constexpr quint32 kPlainDarkPrimary = 0xFF42A5F5;

// Looks up the scheme on each call, so a paint event that uses it draws with the scheme in force
// at that moment.
QColor onSurface()
{
    return style::currentScheme().onSurface;
}

// The label is returned without a parent; adding it to a layout gives it to the widget that the
// layout belongs to.
QLabel *sectionHeading(const QString &text)
{
    auto *label = new QLabel(text);
    QFont font = style::unitFont(13, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    label->setFont(font);
    setTextColor(label, TextColor::Secondary);
    label->setContentsMargins(4, 0, 0, 8);
    return label;
}

QLabel *note(const QString &text)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setFont(style::unitFont(12));
    setTextColor(label, TextColor::Caption);
    return label;
}

// A palette circle of 36 in a 40 box (room for the mark's glow).
class Swatch : public QAbstractButton
{
public:
    explicit Swatch(quint32 argb) : m_argb(argb)
    {
        // The name carries all eight digits, alpha included: 0xFF1565C0 gives "accent_FF1565C0".
        // The accessible name below leaves alpha out and reads "#1565c0".
        setObjectName(QStringLiteral("accent_") + QString::number(argb, 16).toUpper());
        setFixedSize(40, 40);
        setCursor(Qt::PointingHandCursor);
        makeKeyboardButton(this, 20);
        setAccessibleName(QColor::fromRgba(argb).name());
    }
    quint32 argb() const { return m_argb; }
    // Sets the button's checked state and the fade together, so that both tell the same story.
    // isMarked() answers from the fade's target and not from the button.
    void setMarked(bool marked)
    {
        setChecked(marked);
        m_mark->setSelected(marked);
    }
    bool isMarked() const { return m_mark->isSelected(); }

protected:
    // Paints from back to front: glow, filled circle, then ring and check mark. Everything that
    // belongs to the mark is scaled by the fade's progress, so a half-faded swatch shows a
    // half-strength mark.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor colour = QColor::fromRgba(m_argb);
        const QPointF c(20, 20);
        const qreal mark = m_mark->progress();
        if (mark > 0) {
            // Runs from the largest circle to the smallest, so the overlapping layers add up
            // towards the centre. At full progress the radii are 20.1, 19.4 and 18.7 with alphas
            // 0.125, about 0.17 and 0.25.
            for (int i = 3; i >= 1; --i) {
                p.setPen(Qt::NoPen);
                p.setBrush(style::withAlpha(colour, mark * 0.5 / (i + 1)));
                p.drawEllipse(c, 18 + i * 0.7, 18 + i * 0.7);
            }
        }
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(c, 18, 18);
        if (mark > 0) {
            // The opacity applies to the ring and the check mark drawn after it, which is why the
            // solid circle has to be painted first.
            p.setOpacity(mark);
            p.setPen(QPen(onSurface(), 3));
            p.setBrush(Qt::NoBrush);
            // A pen of 3 centred on radius 16.5 covers 15 to 18, so the ring ends exactly at the
            // circle's edge.
            p.drawEllipse(c, 16.5, 16.5);
            p.drawPixmap(QRect(11, 11, 18, 18), icons::appIconPixmap(AppIcon::Check, Qt::white, 18, devicePixelRatioF()));
        }
    }

private:
    quint32 m_argb;
    // The QAbstractButton base is complete before this initializer runs, so the swatch can already
    // be passed on here.
    SelectionFade *m_mark = new SelectionFade(this, 150);
};

// The circle of 28 in the accent header, filled with the effective colour.
class CurrentColour : public QWidget
{
public:
    CurrentColour() { setFixedSize(28, 28); }
    void setColour(const QColor &colour)
    {
        m_colour = colour;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(style::withAlpha(onSurface(), 0.3), 1));
        p.setBrush(m_colour);
        // The inset of half a pixel keeps the outline of width 1 inside the widget: on a side of
        // 28 the path runs from 0.5 to 27.5 and the stroke from 0 to 28.
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }

private:
    QColor m_colour;
};

} // namespace

// The entries are distinct and opaque, so at most one swatch can match a colour. Both plain
// defaults, 0xFF1565C0 and 0xFF42A5F5, are among them; if one were removed, the picker could show
// that default in its header but mark no swatch for it.
const QList<quint32> &accentPalette()
{
    static const QList<quint32> palette{
        0xFF1565C0, 0xFF1976D2, 0xFF42A5F5, 0xFF0288D1, // blues
        0xFF2E7D32, 0xFF388E3C, 0xFF4CAF50, 0xFF00897B, // greens
        0xFFC62828, 0xFFD32F2F, 0xFFE91E63, 0xFFF06292, // reds and pinks
        0xFF6A1B9A, 0xFF7B1FA2, 0xFFAB47BC, 0xFF7E57C2, // purples
        0xFFE65100, 0xFFF57C00, 0xFFFF8F00, 0xFFFBC02D, // oranges and yellow
        0xFF00695C, 0xFF00838F, 0xFF0097A7, 0xFF26C6DA, // teals and cyans
        0xFF455A64, 0xFF546E7A, 0xFF78909C, 0xFF90A4AE, // blue-greys
    };
    return palette;
}

QColor effectiveAccentColor(quint32 value, bool isDark)
{
    if (value == 0)
        return QColor::fromRgba(isDark ? kPlainDarkPrimary : kPlainLightPrimary);
    // fromRgba keeps the alpha byte, so a stored value needs its leading FF. 0x001565C0 would come
    // out fully transparent.
    return QColor::fromRgba(value);
}

ThemeTile::ThemeTile(const AppThemeConfig &theme, QWidget *parent) : QAbstractButton(parent), m_theme(theme)
{
    setObjectName(QStringLiteral("themeTile_") + theme.id);
    setAccessibleName(theme.displayName);
    setCursor(Qt::PointingHandCursor);
    makeKeyboardButton(this, 12);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ThemeTile::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void ThemeTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor surfaceInk = onSurface();
    // The centre at x = 19 leaves room for the outline: radius 17 plus half of the 2.5 pen reaches
    // 18.25, just inside the left edge.
    const QPointF c(17 + 2, height() / 2.0);
    p.setPen(m_selected ? QPen(m_theme.primaryColor, 2.5) : QPen(style::withAlpha(surfaceInk, 0.3), 1.5));
    p.setBrush(m_theme.backgroundColor);
    p.drawEllipse(c, 17, 17);
    p.setPen(Qt::NoPen);
    p.setBrush(m_theme.primaryColor);
    p.drawEllipse(c, 10, 10);

    p.setFont(style::unitFont(14, m_selected ? QFont::DemiBold : QFont::Normal));
    p.setPen(m_selected ? m_theme.primaryColor : surfaceInk);
    // The text box starts at 52, right of the circle, and ends at width - 38, which leaves 12
    // before the mark at width - 26. A longer name is cut off there.
    p.drawText(QRect(52, 0, width() - 90, height()), Qt::AlignLeft | Qt::AlignVCenter, m_theme.displayName);
    const AppIcon mark = m_selected ? AppIcon::CheckCircle : AppIcon::EmptyCircle;
    p.drawPixmap(QRect(width() - 26, height() / 2 - 11, 22, 22),
                 icons::appIconPixmap(mark, m_selected ? m_theme.primaryColor : style::withAlpha(surfaceInk, 0.4), 22,
                                      devicePixelRatioF()));
}

// Builds the header, the swatches and the note, then puts them in a card. onChanged is called
// without a check, so it must hold a function.
AccentColorPicker::AccentColorPicker(const QString &title, bool isDark, std::function<void(quint32)> onChanged,
                                     QWidget *parent)
    : QWidget(parent), m_isDark(isDark), m_paletteIcon(new QLabel), m_current(new CurrentColour)
{
    setObjectName(isDark ? QStringLiteral("accentPickerDark") : QStringLiteral("accentPickerLight"));
    auto *content = new QWidget;
    auto *inner = new QVBoxLayout(content);
    inner->setContentsMargins(0, 14, 0, 14);
    inner->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(m_paletteIcon);
    auto *titleLabel = new QLabel(title);
    titleLabel->setObjectName(QStringLiteral("accentTitle"));
    titleLabel->setFont(style::unitFont(13, QFont::DemiBold));
    setTextColor(titleLabel, TextColor::Primary);
    header->addWidget(titleLabel, 1);
    header->addWidget(m_current);
    inner->addLayout(header);
    inner->addSpacing(12);
    auto *circles = new QWidget;
    auto *flow = new FlowLayout(circles, 6, 6);
    for (quint32 argb : accentPalette()) {
        auto *swatch = new Swatch(argb);
        m_swatches.append(swatch);
        flow->addWidget(swatch);
        // Each handler keeps its own copy of the callback and of its colour. A click reports the
        // colour but leaves the marks alone; they move when setValue() is called.
        connect(swatch, &QAbstractButton::clicked, this, [onChanged, argb] { onChanged(argb); });
    }
    inner->addWidget(circles);
    inner->addSpacing(6);
    inner->addWidget(note(QStringLiteral("Tap a color to set the app accent. Changes apply instantly.")));

    auto *card = new Card(content);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 4);
    layout->addWidget(card);
    // Comes last because setValue() touches the palette icon, the header circle and the swatches,
    // which must all exist by then.
    setValue(0);
}

// Brings the icon, the header circle and the marks in line with one colour. The comparison covers
// all 32 bits, alpha included, so a colour outside the palette is shown in the header while no
// swatch is marked.
void AccentColorPicker::setValue(quint32 value)
{
    m_value = value;
    const QColor colour = effectiveColor();
    icons::setLabelIcon(m_paletteIcon, AppIcon::Palette, colour, 20);
    // The cast holds because the constructor puts a CurrentColour into m_current; likewise
    // m_swatches receives nothing but Swatch objects. Both classes are local to this file.
    static_cast<CurrentColour *>(m_current)->setColour(colour);
    for (QAbstractButton *button : m_swatches) {
        auto *swatch = static_cast<Swatch *>(button);
        swatch->setMarked(swatch->argb() == colour.rgba());
    }
}

// Reads the answer back from the swatches instead of from m_value, so it returns 0 when the
// current colour is not in the palette.
quint32 AccentColorPicker::markedColor() const
{
    for (QAbstractButton *button : m_swatches) {
        const auto *swatch = static_cast<const Swatch *>(button);
        if (swatch->isMarked())
            return swatch->argb();
    }
    return 0;
}

ThemePicker::ThemePicker(Callbacks callbacks, QWidget *parent)
    : QWidget(parent),
      m_lightAccent(new AccentColorPicker(QStringLiteral("Accent Color — Plain Light"), false,
                                          callbacks.onAccentLightChanged)),
      m_darkAccent(new AccentColorPicker(QStringLiteral("Accent Color — Plain Dark"), true,
                                         callbacks.onAccentDarkChanged))
{
    setObjectName(QStringLiteral("themePicker"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Adds one heading and one card of tiles to the layout, and is called once for each of the two
    // lists. It captures by reference, which is fine as long as it is used within this
    // constructor.
    const auto list = [&](const QString &heading, const QList<AppThemeConfig> &themes) {
        layout->addWidget(sectionHeading(heading));
        auto *card = new Card;
        card->contentLayout()->setContentsMargins(card->contentLayout()->contentsMargins() + QMargins(0, 4, 0, 4));
        for (const AppThemeConfig &theme : themes) {
            // The new card starts out empty, so the first tile gets no divider and each later one
            // gets one above it: three tiles have two dividers.
            if (card->contentLayout()->count() > 0)
                card->contentLayout()->addWidget(thinDivider());
            auto *tile = new ThemeTile(theme);
            m_tiles.append(tile);
            card->contentLayout()->addWidget(tile);
            // The id is copied into the handler, since the loop's reference to the theme is gone
            // by the time of a click.
            connect(tile, &QAbstractButton::clicked, this,
                    [onThemeChanged = callbacks.onThemeChanged, id = theme.id] { onThemeChanged(id); });
        }
        layout->addWidget(card);
    };
    list(QStringLiteral("Light Themes"), AppThemeConfig::lightThemes());
    layout->addWidget(m_lightAccent);
    layout->addSpacing(14);
    list(QStringLiteral("Dark Themes"), AppThemeConfig::darkThemes());
    layout->addWidget(m_darkAccent);
    layout->addSpacing(8);
    layout->addWidget(note(QStringLiteral("Plain themes use a solid background. Ice themes use a background image.")));
}

// Sets the whole picker from the stored settings. An accent picker is visible just for its own
// plain theme, so any other name hides both, and a name that matches no tile leaves all tiles
// unselected. Hidden pickers still receive their value and are up to date when they appear.
void ThemePicker::refresh(const QString &themeName, quint32 accentColorLight, quint32 accentColorDark)
{
    for (ThemeTile *tile : m_tiles)
        tile->setSelected(tile->themeId() == themeName);
    m_lightAccent->setVisible(themeName == QLatin1String("plain_light"));
    m_lightAccent->setValue(accentColorLight);
    m_darkAccent->setVisible(themeName == QLatin1String("plain_dark"));
    m_darkAccent->setValue(accentColorDark);
}

TextSizeOption::TextSizeOption(const QString &value, const QString &label, qreal fontSize, qreal iconSize,
                               QWidget *parent)
    : QAbstractButton(parent)
    , m_value(value)
    , m_label(label)
    , m_fontSize(fontSize)
    , m_iconSize(iconSize)
    , m_fade(new SelectionFade(this, 180))
{
    setObjectName(QStringLiteral("textSize_") + value);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    makeKeyboardButton(this, 12);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TextSizeOption::setSelected(bool selected)
{
    m_fade->setSelected(selected);
}

bool TextSizeOption::isSelected() const
{
    return m_fade->isSelected();
}

// Measures with the bold font of 17, the largest size used in the row, and not with the option's
// own font, so the height does not change when selection turns the label bold.
QSize TextSizeOption::sizeHint() const
{
    return {90, int(m_iconSize) + QFontMetrics(style::unitFont(17, QFont::Bold)).height() + 30};
}

void TextSizeOption::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const MaterialScheme scheme = style::currentScheme();
    // The inset of 1 leaves room for half of the widest border, which grows from 1 to 2 as the
    // option becomes selected.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    const SelectionFade &f = *m_fade;
    p.setPen(QPen(f.mix(style::withAlpha(scheme.outline, 0.4), scheme.primary), f.mix(1.0, 2.0)));
    p.setBrush(f.mix(style::withAlpha(scheme.onSurface, 0.05), style::withAlpha(scheme.primary, 0.15)));
    p.drawRoundedRect(box, 12, 12);
    const QColor ink = f.mix(style::withAlpha(scheme.onSurface, 0.6), scheme.primary);
    const int icon = int(m_iconSize);
    // Colours and border width can be blended during the fade, but the font here is either bold or
    // normal, so looksSelected() picks one.
    const QFont font = style::unitFont(m_fontSize, f.looksSelected() ? QFont::Bold : QFont::Normal);
    const int textHeight = QFontMetrics(font).height();
    // Centres the icon, a gap of 4 and the label as one block. For "Large" when bold, the height
    // is 26 + text + 30 and the block 26 + 4 + text, which leaves 13 above and below.
    const int top = (height() - icon - 4 - textHeight) / 2;
    p.drawPixmap(QRect((width() - icon) / 2, top, icon, icon),
                 icons::appIconPixmap(AppIcon::TextFields, ink, icon, devicePixelRatioF()));
    p.setFont(font);
    p.setPen(ink);
    p.drawText(QRect(0, top + icon + 4, width(), textHeight), Qt::AlignCenter, m_label);
}

TextSizePicker::TextSizePicker(std::function<void(QString)> onChanged, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("textSizePicker"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *icon = new QLabel;
    icons::setLabelIcon(icon, AppIcon::TextFields, style::currentScheme().primary, 20);
    header->addWidget(icon);
    auto *title = new QLabel(QStringLiteral("Text Size"));
    title->setFont(style::unitFont(15, QFont::DemiBold));
    setTextColor(title, TextColor::Primary);
    header->addWidget(title, 1);
    layout->addLayout(header);
    layout->addSpacing(4);
    layout->addWidget(note(QStringLiteral("Adjust the size of all text and icons throughout the app.")));
    layout->addSpacing(14);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    struct Size
    {
        const char *value;
        const char *label;
        qreal fontSize;
        qreal iconSize;
    };
    // The first string is the value passed to onChanged and compared in refresh(); the second is
    // the visible label. They are followed by font size and icon size.
    static const Size sizes[] = {{"small", "Small", 12, 16}, {"medium", "Medium", 14, 20}, {"large", "Large", 17, 26}};
    for (const Size &size : sizes) {
        auto *option = new TextSizeOption(QString::fromLatin1(size.value), QString::fromLatin1(size.label),
                                          size.fontSize, size.iconSize);
        m_options.append(option);
        row->addWidget(option, 1);
        connect(option, &QAbstractButton::clicked, this, [onChanged, value = option->value()] { onChanged(value); });
    }
    layout->addLayout(row);
    // One height for the three, the tallest's.
    int height = 0;
    // Runs after all options exist, as their hints differ by icon size: 16, 20 and 26. Without a
    // shared height the boxes in the row would not line up.
    for (const TextSizeOption *option : m_options)
        height = qMax(height, option->sizeHint().height());
    for (TextSizeOption *option : m_options)
        option->setFixedHeight(height);
}

// Compares the exact value, so a text that is none of "small", "medium" and "large" leaves no
// option selected.
void TextSizePicker::refresh(const QString &textSize)
{
    for (TextSizeOption *option : m_options)
        option->setSelected(option->value() == textSize);
}

// Draws the rounded panel behind the header and the options, which are child widgets and are
// therefore painted on top of it.
void TextSizePicker::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const MaterialScheme scheme = style::currentScheme();
    p.setPen(QPen(style::withAlpha(scheme.outline, 0.4), 1));
    p.setBrush(style::withAlpha(scheme.onSurface, 0.04));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

} // namespace vormeld::settings
