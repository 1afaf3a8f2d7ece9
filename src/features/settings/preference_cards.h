#pragma once

#include "services/settings/app_settings.h"
#include "ui/widgets/icons.h"

#include <QAbstractButton>
#include <QWidget>

class QButtonGroup;
class QComboBox;
class QLabel;
class QSlider;

namespace vormeld {

class SettingsNotifier;

namespace settings {

class SettingsSwitch;

// "6:00 AM", "12:00 PM", and "12:00 AM" for 0 and for 24 (the end of the day).
QString hourLabel(int hour);
// The value a voice slider stores for one of its stops: the nearest tenth,
// halves away from zero (0.75 is stored as 0.8).
double storedSliderValue(double stop);
// "Normal" at exactly 1.0, else `above` or `below`.
QString voiceWord(double value, const QString &above, const QString &below);
// The slider's value label: one decimal, then `suffix` ("×" for the speed).
QString sliderValueLabel(double value, const QString &suffix);

// "Working Hours": the start (6 to 18) and end (12 to 24) hour drop-downs. A
// stored hour outside its list shows no selection and is left as it is.
class WorkingHoursCard : public QWidget
{
    Q_OBJECT
public:
    WorkingHoursCard(SettingsNotifier &notifier, const AppSettings &settings, QWidget *parent = nullptr);
    void refresh(const AppSettings &settings);

private:
    QComboBox *m_start;
    QComboBox *m_end;
};

// One choice of the AI reply tone.
class ToneTile : public QAbstractButton
{
    Q_OBJECT
public:
    ToneTile(const QString &value, const QString &label, const QString &description, icons::AppIcon icon,
             QWidget *parent = nullptr);
    QString value() const { return m_value; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_value;
    QString m_label;
    QString m_description;
    icons::AppIcon m_icon;
    bool m_selected = false;
};

// "AI Reply Tone": three tiles; tapping one stores its value, also when it is
// already the stored one.
class ToneCard : public QWidget
{
    Q_OBJECT
public:
    ToneCard(SettingsNotifier &notifier, const AppSettings &settings, QWidget *parent = nullptr);
    void refresh(const AppSettings &settings);

private:
    QList<ToneTile *> m_tiles;
};

// "AI Assist — Voice": the read-back switch and, while it is on, the voice,
// speed and pitch controls.
class VoiceCard : public QWidget
{
    Q_OBJECT
public:
    VoiceCard(SettingsNotifier &notifier, const AppSettings &settings, QWidget *parent = nullptr);
    void refresh(const AppSettings &settings);

private:
    struct SliderRow
    {
        QSlider *slider;
        QLabel *word;
        QLabel *value;
    };
    QWidget *sliderBlock(const QString &name, const QString &label, icons::AppIcon icon, SliderRow &row,
                         double AppSettings::*field, std::function<void(double)> store);
    void showSlider(const SliderRow &row, double value, const QString &above, const QString &below,
                    const QString &suffix);

    SettingsNotifier &m_notifier;
    bool m_showing = false; // the controls are being set from the record
    QAbstractButton *m_row;
    SettingsSwitch *m_switch;
    QLabel *m_speakerIcon;
    QWidget *m_details;
    QButtonGroup *m_gender;
    SliderRow m_rate{};
    SliderRow m_pitch{};
};

// "Notifications": the appointment reminder switch and, while it is on, the
// default reminder drop-down.
class RemindersCard : public QWidget
{
    Q_OBJECT
public:
    RemindersCard(SettingsNotifier &notifier, const AppSettings &settings, QWidget *parent = nullptr);
    void refresh(const AppSettings &settings);

private:
    SettingsSwitch *m_switch;
    QWidget *m_defaultRow;
    QComboBox *m_minutes;
};

} // namespace settings
} // namespace vormeld
