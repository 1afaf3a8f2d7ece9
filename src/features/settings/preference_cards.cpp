/*
 * Builds the settings cards for working hours, reply tone, voice and reminders, along with the
 * text and rounding helpers they use. Control runs in a circle: a user's choice calls a setter of
 * SettingsNotifier through store(), and a card shows a new value when refresh() is called with the
 * changed settings. Switches, voice segments and tone tiles therefore do not keep a click as their
 * own state. Each constructor builds its controls first and calls refresh() last, because
 * refresh() writes to them. The notifier is held by reference and must outlive the cards.
 */
#include "features/settings/preference_cards.h"

#include "features/settings/settings_section.h"
#include "platform/async/fire_and_forget.h"
#include "services/settings/settings_notifier.h"
#include "ui/theme/control_look.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/material_colors.h"
#include "ui/theme/material_scheme.h"
#include "ui/theme/style_helpers.h"
#include "ui/theme/style_roles.h"
#include "ui/widgets/tappable.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace vormeld::settings {

using icons::AppIcon;

namespace {

// QColor ignores the alpha byte of a plain RGB number, so six digits give an opaque colour.
const QColor kIndigo(0x3F51B5);

// The slider works in hundredths; its stops are 0.25 apart.
constexpr int kSliderMin = 50;
// From 50 to 200 in steps of 25 there are seven stops: 50, 75, 100, 125, 150, 175 and 200. Keep
// the distance a whole multiple of kStop, or rounding to a stop could miss the upper end.
constexpr int kSliderMax = 200;
constexpr int kStop = 25;

QLabel *paddedIconLabel(AppIcon icon, const QColor &color, int side = 22)
{
    return icons::iconLabel(icon, color, side, 2);
}

QLabel *rowText(const QString &text, int weight = QFont::Normal)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(style::unitFont(14, weight));
    setTextColor(label, TextColor::Primary);
    return label;
}

QComboBox *dropDown(const char *name)
{
    auto *combo = new QComboBox;
    combo->setObjectName(QString::fromLatin1(name));
    setControlLook(combo, ControlLook::BareField);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return combo;
}

// Selects the entry whose data is `value`; none when the value is not offered.
void selectData(QComboBox *combo, int value)
{
    combo->setCurrentIndex(combo->findData(value));
}

// A row of a card: content with the card's vertical padding.
QWidget *cardRow(QLayout *content)
{
    auto *row = new QWidget;
    row->setLayout(content);
    // Overwrites margins the caller has set on the layout. Spacing is left alone, so callers set
    // that themselves.
    content->setContentsMargins(0, 10, 0, 10);
    return row;
}

// Starts a setter's task without waiting for it. `setter` only labels the task, so it has to be
// kept in step with the function called by hand.
template<typename Task>
void store(Task &&task, const char *setter)
{
    fireAndForget(std::forward<Task>(task), QStringLiteral("SettingsNotifier.") + QLatin1String(setter));
}

} // namespace

// Takes hours from 0 to 24, where 24 is the midnight that ends the day. 0 and 24 both give "12:00
// AM", 12 gives "12:00 PM" and 18 gives "6:00 PM".
QString hourLabel(int hour)
{
    const int n = (hour == 0 || hour == 12 || hour == 24) ? 12 : (hour < 12 ? hour : hour - 12);
    const bool pm = hour >= 12 && hour <= 23;
    return QString::number(n) + QStringLiteral(":00 ") + (pm ? QStringLiteral("PM") : QStringLiteral("AM"));
}

// Halves round away from zero: the stop 0.75 becomes 0.8, 1.25 becomes 1.3 and 1.75 becomes 1.8,
// while 0.5, 1.0, 1.5 and 2.0 stay as they are.
double storedSliderValue(double stop)
{
    return std::round(stop * 10.0) / 10.0;
}

// The exact comparison works for values from storedSliderValue(), because the stop at 1.0 comes
// out as exactly 1.0. A value even slightly off gets one of the other two words.
QString voiceWord(double value, const QString &above, const QString &below)
{
    if (value == 1.0)
        return QStringLiteral("Normal");
    return value > 1.0 ? above : below;
}

QString sliderValueLabel(double value, const QString &suffix)
{
    return QString::number(value, 'f', 1) + suffix;
}

WorkingHoursCard::WorkingHoursCard(SettingsNotifier &notifier, const AppSettings &settings, QWidget *parent)
    : QWidget(parent), m_start(dropDown("workdayStart")), m_end(dropDown("workdayEnd"))
{
    // Each entry carries its hour as data, and selection and saving go by that, not by the row.
    // The start offers 6 to 18 and the end 12 to 24, so the ranges overlap and the card itself
    // does not compare the two.
    for (int h = 6; h <= 18; ++h)
        m_start->addItem(hourLabel(h), h);
    for (int h = 12; h <= 24; ++h)
        m_end->addItem(hourLabel(h), h);

    auto *card = new Card;
    const auto addRow = [&](AppIcon icon, const QColor &color, const QString &text, QComboBox *combo) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(paddedIconLabel(icon, color));
        row->addWidget(rowText(text), 1);
        row->addWidget(combo);
        card->contentLayout()->addWidget(cardRow(row));
    };
    addRow(AppIcon::Sun, material::orange600, QStringLiteral("Start time"), m_start);
    card->contentLayout()->addWidget(thinDivider());
    addRow(AppIcon::Moon, kIndigo, QStringLiteral("End time"), m_end);

    auto *note = new QLabel(QStringLiteral("Used by AI to suggest available appointment times."));
    note->setObjectName(QStringLiteral("workingHoursNote"));
    note->setFont(style::unitFont(12));
    setTextColor(note, TextColor::Caption);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(card);
    layout->addWidget(note);

    // `activated` is the user's choice only: showing a record never stores.
    connect(m_start, &QComboBox::activated, this, [this, &notifier](int index) {
        if (index >= 0)
            store(notifier.setWorkdayStart(m_start->itemData(index).toInt()), "setWorkdayStart");
    });
    connect(m_end, &QComboBox::activated, this, [this, &notifier](int index) {
        if (index >= 0)
            store(notifier.setWorkdayEnd(m_end->itemData(index).toInt()), "setWorkdayEnd");
    });
    refresh(settings);
}

// Setting the index from code does not emit `activated`, so no guard is needed here, unlike for
// the sliders in VoiceCard.
void WorkingHoursCard::refresh(const AppSettings &settings)
{
    selectData(m_start, settings.workdayStart);
    selectData(m_end, settings.workdayEnd);
}

ToneTile::ToneTile(const QString &value, const QString &label, const QString &description, AppIcon icon,
                   QWidget *parent)
    : QAbstractButton(parent), m_value(value), m_label(label), m_description(description), m_icon(icon)
{
    setObjectName(QStringLiteral("tone_") + value);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    makeKeyboardButton(this, 12);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Selection is a flag of its own, set from ToneCard::refresh(). A click alone does not change what
// the tile paints.
void ToneTile::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

// The height is one line of each font plus 26 pixels. paintEvent() centres the two lines, which
// leaves 13 above and 13 below; the fonts here must match the ones used there.
QSize ToneTile::sizeHint() const
{
    const int height = QFontMetrics(style::unitFont(14, QFont::DemiBold)).height()
        + QFontMetrics(style::unitFont(12)).height() + 26;
    return {260, height};
}

void ToneTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const MaterialScheme scheme = style::currentScheme();
    const VormeldAdaptive adaptive(this);
    const QColor accent = m_selected ? scheme.primary : adaptive.textSecondary();
    // Both icons are centred on this line. Their side is scaled, and the pixmaps are made for the
    // device pixel ratio so that they stay sharp on dense screens.
    const int mid = height() / 2;
    const int side = icons::scaledSide(22);
    p.drawPixmap(QRect(0, mid - side / 2, side, side), icons::appIconPixmap(m_icon, accent, side, devicePixelRatioF()));
    const QFont labelFont = style::unitFont(14, QFont::DemiBold);
    const QFont descFont = style::unitFont(12);
    const int labelHeight = QFontMetrics(labelFont).height();
    const int textTop = (height() - labelHeight - QFontMetrics(descFont).height()) / 2;
    p.setFont(labelFont);
    p.setPen(m_selected ? scheme.primary : adaptive.textPrimary());
    // The text keeps the same distance from both edges, which leaves room for the icon on the left
    // and the mark on the right. With a side of 22 and a width of 260 it runs from 36 to 224, and
    // the mark starts at 236.
    const int textLeft = side + 14;
    p.drawText(QRect(textLeft, textTop, width() - 2 * textLeft, labelHeight), Qt::AlignLeft | Qt::AlignVCenter,
               m_label);
    p.setFont(descFont);
    p.setPen(adaptive.textSecondary());
    p.drawText(QRect(textLeft, textTop + labelHeight, width() - 2 * textLeft, QFontMetrics(descFont).height()),
               Qt::AlignLeft | Qt::AlignVCenter, m_description);
    const AppIcon mark = m_selected ? AppIcon::CheckCircle : AppIcon::EmptyCircle;
    p.drawPixmap(QRect(width() - side - 2, mid - side / 2, side, side),
                 icons::appIconPixmap(mark, m_selected ? scheme.primary : adaptive.textHint(), side,
                                      devicePixelRatioF()));
}

ToneCard::ToneCard(SettingsNotifier &notifier, const AppSettings &settings, QWidget *parent) : QWidget(parent)
{
    struct Tone
    {
        const char *value;
        const char *label;
        const char *description;
        AppIcon icon;
    };
    // The first string of each entry is the stored value that refresh() compares with the
    // settings; the other texts are only shown. Changing it would leave an already stored tone
    // without a selected tile.
    static const Tone tones[] = {
        {"professional", "Professional", "Formal and business-appropriate.", AppIcon::Briefcase},
        {"friendly", "Friendly", "Warm, conversational, and approachable.", AppIcon::Smile},
        {"concise", "Concise", "Short, direct, and to the point.", AppIcon::Compress},
    };
    auto *card = new Card;
    for (const Tone &tone : tones) {
        // A divider goes before each tile but the first, so none stands at the top or bottom of
        // the card.
        if (!m_tiles.isEmpty())
            card->contentLayout()->addWidget(thinDivider());
        auto *tile = new ToneTile(QString::fromLatin1(tone.value), QString::fromUtf8(tone.label),
                                  QString::fromUtf8(tone.description), tone.icon);
        m_tiles.append(tile);
        card->contentLayout()->addWidget(tile);
        // The value is copied into the lambda, so the slot does not need the tile or the local
        // array.
        connect(tile, &QAbstractButton::clicked, this,
                [&notifier, value = tile->value()] { store(notifier.setAiTone(value), "setAiTone"); });
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
    refresh(settings);
}

// Goes through all the tiles, which clears the old selection as it sets the new one. A tone that
// matches none leaves them all unselected.
void ToneCard::refresh(const AppSettings &settings)
{
    for (ToneTile *tile : m_tiles)
        tile->setSelected(tile->value() == settings.aiTone);
}

VoiceCard::VoiceCard(SettingsNotifier &notifier, const AppSettings &settings, QWidget *parent)
    : QWidget(parent),
      m_notifier(notifier),
      m_row(new LayoutButton),
      m_switch(new SettingsSwitch),
      m_speakerIcon(new QLabel),
      m_details(new QWidget),
      m_gender(new QButtonGroup(this))
{
    auto *card = new Card;

    m_row->setObjectName(QStringLiteral("voiceReadbackRow"));
    m_row->setCursor(Qt::PointingHandCursor);
    auto *rowLayout = new QHBoxLayout(m_row);
    rowLayout->setContentsMargins(0, 12, 0, 12);
    rowLayout->setSpacing(12);
    m_speakerIcon->setFixedSize(26, 26);
    m_speakerIcon->setAlignment(Qt::AlignCenter);
    rowLayout->addWidget(m_speakerIcon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(rowText(QStringLiteral("Voice Readback"), QFont::DemiBold));
    auto *subtitle = new QLabel(
        QStringLiteral("AI replies are read aloud automatically. Tap the speaker icon on any AI bubble to replay."));
    subtitle->setWordWrap(true);
    subtitle->setFont(style::unitFont(12));
    setTextColor(subtitle, TextColor::Secondary);
    texts->addWidget(subtitle);
    rowLayout->addLayout(texts, 1);
    m_switch->setObjectName(QStringLiteral("voiceReadbackSwitch"));
    rowLayout->addWidget(m_switch, 0, Qt::AlignVCenter);
    card->contentLayout()->addWidget(m_row);
    // Asks for the opposite of what the switch shows, so the switch must still show the stored
    // state when this runs. That holds for a click on the row, which does not touch the switch.
    const auto toggle = [this] {
        store(m_notifier.setVoiceReadbackEnabled(!m_switch->isChecked()), "setVoiceReadbackEnabled");
    };
    connect(m_row, &QAbstractButton::clicked, this, toggle);
    // The switch shows the record: a click asks for the change and waits for it.
    connect(m_switch, &QAbstractButton::clicked, this, [this, toggle] {
        // The button has already flipped itself when `clicked` arrives. With readback off, a click
        // turns it on, this line turns it back off, and toggle() then asks for on. Without this
        // line toggle() would ask for the state that is already stored.
        m_switch->setChecked(!m_switch->isChecked());
        toggle();
    });

    auto *details = new QVBoxLayout(m_details);
    details->setContentsMargins(0, 0, 0, 4);
    details->setSpacing(0);
    details->addWidget(thinDivider());
    auto *voice = new QVBoxLayout;
    voice->setSpacing(8);
    voice->addWidget(rowText(QStringLiteral("Voice"), QFont::DemiBold));
    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    // An exclusive group does not let its checked button be unchecked by a click or by code, which
    // would defeat both the undo in the click slot and refresh(). The group serves only to list
    // the segments.
    m_gender->setExclusive(false);
    const std::pair<const char *, const char *> genders[] = {{"female", "Female"}, {"default", "Default"}, {"male", "Male"}};
    for (const auto &[value, label] : genders) {
        auto *segment = new QPushButton(QString::fromLatin1(label));
        segment->setObjectName(QStringLiteral("voiceGender_") + QLatin1String(value));
        segment->setCheckable(true);
        setButtonStyle(segment, ButtonStyle::Outlined);
        setControlLook(segment, ControlLook::Segment);
        // refresh() finds the segment to check by this property, so the label can change freely.
        segment->setProperty("gender", QString::fromLatin1(value));
        m_gender->addButton(segment);
        segments->addWidget(segment, 1);
        connect(segment, &QPushButton::clicked, this, [this, segment, value = QString::fromLatin1(value)] {
            segment->setChecked(!segment->isChecked()); // the record decides what is shown
            store(m_notifier.setVoiceGender(value), "setVoiceGender");
        });
    }
    voice->addLayout(segments);
    details->addWidget(cardRow(voice));
    details->addWidget(thinDivider());
    // The block fills m_rate with its widgets, and the member pointer tells it which setting a
    // drag changes. Both sliders have to be built before refresh() runs.
    details->addWidget(sliderBlock(QStringLiteral("voiceRate"), QStringLiteral("Speed"), AppIcon::Speed, m_rate,
                                   &AppSettings::voiceRate, [this](double v) { store(m_notifier.setVoiceRate(v), "setVoiceRate"); }));
    details->addWidget(thinDivider());
    details->addWidget(sliderBlock(QStringLiteral("voicePitch"), QStringLiteral("Pitch"), AppIcon::GraphicEq, m_pitch,
                                   &AppSettings::voicePitch, [this](double v) { store(m_notifier.setVoicePitch(v), "setVoicePitch"); }));
    card->contentLayout()->addWidget(m_details);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
    refresh(settings);
}

// Creates the widgets of one slider and leaves pointers to them in `row` for showSlider(). Inside
// this method `store` is the parameter, a function taking the value, and hides the helper of the
// same name; the helper is reached through the lambda the constructor passes in.
QWidget *VoiceCard::sliderBlock(const QString &name, const QString &label, AppIcon icon, SliderRow &row,
                                double AppSettings::*field, std::function<void(double)> store)
{
    auto *block = new QVBoxLayout;
    block->setSpacing(4);
    auto *head = new QHBoxLayout;
    head->setSpacing(10);
    head->addWidget(paddedIconLabel(icon, VormeldAdaptive(this).textSecondary(), 20));
    head->addWidget(rowText(label, QFont::DemiBold), 1);
    row.word = new QLabel;
    row.word->setObjectName(name + QStringLiteral("Word"));
    row.word->setFont(style::unitFont(13, QFont::DemiBold));
    style::setTextColour(row.word, style::currentScheme().primary);
    head->addWidget(row.word);
    block->addLayout(head);

    auto *line = new QHBoxLayout;
    row.slider = new QSlider(Qt::Horizontal);
    row.slider->setObjectName(name + QStringLiteral("Slider"));
    row.slider->setRange(kSliderMin, kSliderMax);
    row.slider->setSingleStep(kStop);
    row.slider->setPageStep(kStop);
    row.slider->setTickInterval(kStop);
    row.slider->setTickPosition(QSlider::TicksBelow);
    row.value = new QLabel;
    row.value->setObjectName(name + QStringLiteral("Value"));
    row.value->setFont(style::unitFont(12, QFont::DemiBold));
    row.value->setMinimumWidth(40);
    row.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(row.slider, 1);
    line->addWidget(row.value);
    block->addLayout(line);

    // The slider delivers only its stops; the stored value is the stop's nearest
    // tenth. A drag shows each stop at once and saves once, when it is let go;
    // a step from the keyboard or the wheel saves at once.
    QSlider *slider = row.slider;
    // Moves a raw position to the closest stop, counted from the minimum, and then to its tenth.
    // 62 goes to 50 and gives 0.5; 63 goes to 75 and gives 0.8. A shown 0.8 puts the handle at 80,
    // which goes back to 75 and 0.8, so showing and saving a value does not make it drift.
    const auto storedAt = [](int raw) {
        const int stop = kSliderMin + qRound(double(raw - kSliderMin) / kStop) * kStop;
        return storedSliderValue(stop / 100.0);
    };
    // `field`, `store` and `storedAt` are captured by value because the slot runs long after this
    // method has returned.
    connect(slider, &QSlider::valueChanged, this, [this, slider, field, store, storedAt](int raw) {
        if (m_showing)
            return;
        // While the handle is held, only a changed copy of the state is published, without calling
        // the setter. A key step from 80 arrives as 105, goes to the stop 100 and is stored as
        // 1.0.
        if (slider->isSliderDown())
            m_notifier.publish(m_notifier.state().copyWith(field, storedAt(raw)));
        else
            store(storedAt(raw));
    });
    // The final position is saved here because the steps of a drag were only published.
    connect(slider, &QSlider::sliderReleased, this, [slider, store, storedAt] { store(storedAt(slider->value())); });
    return cardRow(block);
}

void VoiceCard::showSlider(const SliderRow &row, double value, const QString &above, const QString &below,
                           const QString &suffix)
{
    // Moving the slider from code emits valueChanged too, so call this only while m_showing is
    // set, or showing a value would store it. Rounding is needed because a tenth times 100 may
    // fall just short of the whole number.
    row.slider->setValue(qRound(value * 100));
    row.slider->setToolTip(sliderValueLabel(value, suffix));
    row.value->setText(sliderValueLabel(value, suffix));
    row.word->setText(voiceWord(value, above, below));
}

// Brings every control of the card in line with the settings, including the sliders while the
// details are hidden, so they are right when readback is turned on.
void VoiceCard::refresh(const AppSettings &settings)
{
    // Makes the slider slots return at once until the end of this method, so the values set below
    // are not taken for the user's. An early return added in between would have to clear it, or
    // the sliders would stop saving.
    m_showing = true;
    const bool on = settings.voiceReadbackEnabled;
    m_switch->setChecked(on);
    icons::setLabelIcon(m_speakerIcon, on ? AppIcon::Speaker : AppIcon::SpeakerMuted, on ? style::currentScheme().primary : QColor(0x9E9E9E), 22);
    // The constructor calls refresh() only after the card is in its layout; a widget shown without
    // a parent would open as a window of its own.
    m_details->setVisible(on);
    // Sets each segment by itself, as the group is not exclusive. A stored value that matches none
    // leaves all three unchecked.
    for (QAbstractButton *segment : m_gender->buttons())
        segment->setChecked(segment->property("gender").toString() == settings.voiceGender);
    showSlider(m_rate, settings.voiceRate, QStringLiteral("Faster"), QStringLiteral("Slower"), QStringLiteral("×"));
    showSlider(m_pitch, settings.voicePitch, QStringLiteral("Higher"), QStringLiteral("Lower"), QString());
    m_showing = false;
}

RemindersCard::RemindersCard(SettingsNotifier &notifier, const AppSettings &settings, QWidget *parent)
    : QWidget(parent), m_switch(new SettingsSwitch), m_defaultRow(nullptr), m_minutes(dropDown("defaultReminder"))
{
    auto *card = new Card;
    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(paddedIconLabel(AppIcon::Bell, material::orange600));
    top->addWidget(rowText(QStringLiteral("Appointment reminders")), 1);
    m_switch->setObjectName(QStringLiteral("remindersSwitch"));
    m_switch->setOnColor(material::orange600);
    top->addWidget(m_switch);
    card->contentLayout()->addWidget(cardRow(top));
    connect(m_switch, &QAbstractButton::clicked, this, [this, &notifier] {
        // The click has already flipped the switch, so its state now is the wish. It has to be
        // read before the next line undoes the flip; VoiceCard does it the other way round,
        // undoing first and then negating.
        const bool wanted = m_switch->isChecked();
        m_switch->setChecked(!wanted); // the record decides what is shown
        store(notifier.setRemindersEnabled(wanted), "setRemindersEnabled");
    });

    // The divider sits inside this widget together with the row, so hiding it in refresh() removes
    // both and leaves no loose line under the switch.
    m_defaultRow = new QWidget;
    auto *rowLayout = new QVBoxLayout(m_defaultRow);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);
    rowLayout->addWidget(thinDivider());
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(paddedIconLabel(AppIcon::Timer, VormeldAdaptive(this).textSecondary()));
    row->addWidget(rowText(QStringLiteral("Default reminder")), 1);
    // The number is the stored count of minutes, and the text is only its label. A stored value
    // outside these four, such as 45, shows an empty box until the user picks one.
    const std::pair<int, const char *> choices[] = {
        {15, "15 min before"}, {30, "30 min before"}, {60, "1 hr before"}, {120, "2 hrs before"}};
    for (const auto &[minutes, label] : choices)
        m_minutes->addItem(QString::fromLatin1(label), minutes);
    row->addWidget(m_minutes);
    rowLayout->addWidget(cardRow(row));
    card->contentLayout()->addWidget(m_defaultRow);
    connect(m_minutes, &QComboBox::activated, this, [this, &notifier](int index) {
        if (index >= 0)
            store(notifier.setDefaultReminderMins(m_minutes->itemData(index).toInt()), "setDefaultReminderMins");
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
    refresh(settings);
}

void RemindersCard::refresh(const AppSettings &settings)
{
    m_switch->setChecked(settings.remindersEnabled);
    // Only the visibility follows the switch. The chosen minutes are still updated while the row
    // is hidden, so it comes back with the stored choice.
    m_defaultRow->setVisible(settings.remindersEnabled);
    selectData(m_minutes, settings.defaultReminderMins);
}

} // namespace vormeld::settings
