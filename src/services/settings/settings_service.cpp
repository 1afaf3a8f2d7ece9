/*
 * Maps the settings record to and from single preference keys, each made of the user's id and a
 * fixed suffix. The keys table drives everything: load, save and removeAll walk it, and the member
 * pointer in each row selects the matching conversion in read and stored. The service also
 * remembers the record last loaded or handed to save as m_current. Load must come first for a
 * user, because save compares the full record with the store and would write defaults over values
 * that were not read.
 */
#include "services/settings/settings_service.h"

#include "data/repositories/signed_in_user.h"
#include "platform/prefs/preference_store.h"

#include <QDebug>

#include <iterator>
#include <variant>

namespace vormeld {

namespace {

// The key suffix and the field of each stored setting, in field (save) order.
// Texts are stored as strings, the two flags as booleans, the hours, minutes and
// colours as integers, rate and pitch as reals.
using Field = std::variant<QString AppSettings::*, int AppSettings::*, bool AppSettings::*, double AppSettings::*,
                           quint32 AppSettings::*>;

// For the user "u1", the suffix "_settings_text_size" gives the key "u1_settings_text_size".
struct Key
{
    const char *suffix;
    Field field;
};

// A new field of AppSettings needs a row here, or it is neither loaded, saved nor removed.
// Changing a suffix orphans the values stored under the old one.
const Key keys[] = {
    {"_settings_business_name", &AppSettings::businessName},
    {"_settings_workday_start", &AppSettings::workdayStart},
    {"_settings_workday_end", &AppSettings::workdayEnd},
    {"_settings_ai_tone", &AppSettings::aiTone},
    {"_settings_reminders_enabled", &AppSettings::remindersEnabled},
    {"_settings_default_reminder_mins", &AppSettings::defaultReminderMins},
    {"_settings_theme_name", &AppSettings::themeName},
    {"_settings_logo_base64", &AppSettings::logoBase64},
    {"_settings_invoice_theme", &AppSettings::invoiceTheme},
    {"_settings_phone_number", &AppSettings::phoneNumber},
    {"_settings_business_email", &AppSettings::businessEmail},
    {"_settings_voice_readback_enabled", &AppSettings::voiceReadbackEnabled},
    {"_settings_voice_rate", &AppSettings::voiceRate},
    {"_settings_voice_pitch", &AppSettings::voicePitch},
    {"_settings_voice_gender", &AppSettings::voiceGender},
    {"_settings_accent_color_light", &AppSettings::accentColorLight},
    {"_settings_accent_color_dark", &AppSettings::accentColorDark},
    {"_settings_text_size", &AppSettings::textSize},
};

// A missing key leaves `target` untouched, which is how the defaults of AppSettings survive a
// first start.
template<typename T>
void read(const PreferenceStore &store, const QString &key, T &target)
{
    if constexpr (std::is_same_v<T, QString>) {
        if (const auto v = store.getString(key))
            target = *v;
    } else if constexpr (std::is_same_v<T, bool>) {
        if (const auto v = store.getBool(key))
            target = *v;
    } else if constexpr (std::is_same_v<T, double>) {
        if (const auto v = store.getReal(key))
            target = *v;
    } else {
        // Serves both int and the unsigned colours.
        if (const auto v = store.getInt(key))
            target = static_cast<T>(*v);
    }
}

// The counterpart of read: what it widens to 64 bits is narrowed again there. An opaque colour
// such as 0xFF000000 is 4278190080, too large for a signed 32-bit integer but not for qint64.
template<typename T>
PreferenceStore::Value stored(const T &value)
{
    if constexpr (std::is_same_v<T, QString> || std::is_same_v<T, bool> || std::is_same_v<T, double>)
        return value;
    else
        return qint64(value);
}

} // namespace

SettingsService::SettingsService(PreferenceStore &store, BackendClient &client) : m_store(store), m_client(client) {}

QString SettingsService::uid() const
{
    return signedInUserId(m_client).value_or(QStringLiteral("anonymous"));
}

AppSettings SettingsService::load()
{
    const QString prefix = uid();
    AppSettings settings;
    for (const Key &key : keys) {
        // One value of another type (a hand-edited or damaged file) costs only
        // its own field, which keeps its default; the next save mends the key.
        try {
            std::visit([&](auto member) { read(m_store, prefix + QLatin1String(key.suffix), settings.*member); },
                       key.field);
        } catch (const PreferenceTypeError &e) {
            qWarning().noquote() << "Setting unreadable, its default used:" << e.text();
        }
    }
    // Set even when some fields fell back to their defaults, so one damaged value does not make
    // the settings count as not loaded.
    m_current = settings;
    return settings;
}

QCoro::Task<> SettingsService::save(AppSettings settings)
{
    // Updated before the write, so readers of the current record see the new values at once and
    // keep them if the write fails.
    m_current = settings;
    // Fixed before the first suspension: a change of user during the write cannot redirect these
    // values to other keys.
    const QString prefix = uid();
    QList<std::pair<QString, PreferenceStore::Value>> values;
    for (const Key &key : keys)
        std::visit(
            [&](auto member) {
                QString name = prefix + QLatin1String(key.suffix);
                PreferenceStore::Value value = stored(settings.*member);
                // If only the text size differs from the store, the list holds one pair and the
                // other keys are left alone.
                if (m_store.value(name) != value)
                    values.append({std::move(name), std::move(value)});
            },
            key.field);
    // With nothing to change, the store is not asked to write.
    if (values.isEmpty())
        co_return;
    QCoro::Task<> writing = m_store.setValuesInBackground(std::move(values));
    co_await std::move(writing);
}

// Works from the id it is given, not from the signed-in user, and leaves m_current as it is. Keys
// of other users and other preferences are not touched, since only names built from the table are
// removed.
void SettingsService::removeAll(PreferenceStore &store, const QString &userId)
{
    QStringList names;
    for (const Key &key : keys)
        names.append(userId + QLatin1String(key.suffix));
    store.removeValues(names);
}

} // namespace vormeld
