#pragma once

#include <QString>

#include <type_traits>

namespace vormeld {

// The per-user settings record. Immutable by convention: make a changed copy with
// copyWith and hand it to SettingsNotifier::update. Field order is the order in
// which it is saved.
struct AppSettings
{
    QString businessName;
    int workdayStart = 9;
    int workdayEnd = 17;
    QString aiTone = QStringLiteral("professional");
    bool remindersEnabled = true;
    int defaultReminderMins = 30;
    QString themeName = QStringLiteral("green_ice");
    QString logoBase64;
    QString invoiceTheme = QStringLiteral("classic");
    QString phoneNumber;
    QString businessEmail;
    bool voiceReadbackEnabled = false;
    double voiceRate = 1.0;
    double voicePitch = 1.0;
    QString voiceGender = QStringLiteral("default");
    quint32 accentColorLight = 0; // ARGB; 0 = the preset's own primary colour
    quint32 accentColorDark = 0;
    QString textSize = QStringLiteral("medium");

    // A copy with one field replaced; chain it for several:
    //   s.copyWith(&AppSettings::themeName, QStringLiteral("plain_dark")).copyWith(&AppSettings::textSize, ...)
    template<typename T>
    AppSettings copyWith(T AppSettings::*field, std::type_identity_t<T> value) const
    {
        AppSettings copy = *this;
        copy.*field = std::move(value);
        return copy;
    }

    bool operator==(const AppSettings &) const = default;
};

} // namespace vormeld
