/*
 * Holds the published settings record and keeps it in step with the signed-in user, the local
 * store and the user's profile. A load reads the store, publishes, then lets applyProfileTheme
 * fetch the profile and route a differing theme through update like any other change. Setters go
 * through set, which checks the user first, to update, which publishes and then saves. The tasks
 * run at once up to their first suspension, and several steps rely on that. Two counters, m_loads
 * and m_themeEdits, tell a late profile answer whether it still applies.
 */
#include "services/settings/settings_notifier.h"

#include "data/repositories/profile_repository.h"
#include "platform/async/fire_and_forget.h"
#include "platform/backend/backend_client.h"
#include "platform/error/error.h"
#include "services/settings/settings_service.h"

#include <QPointer>

namespace vormeld {

SettingsNotifier::SettingsNotifier(std::shared_ptr<SettingsService> service,
                                   std::shared_ptr<ProfileRepository> profiles, BackendClient &client)
    : StateNotifier<AppSettings>(AppSettings()), m_service(std::move(service)), m_profiles(std::move(profiles))
{
    // The store is read and its record published before the constructor goes on; only the profile
    // step can still be under way when the listener is attached.
    fireAndForget(_load(), QStringLiteral("Loading the settings"));
    m_authEvents = client.auth().onAuthStateChange().listen([this](const AuthState &) { followSignedInUser(); });
}

SettingsNotifier::~SettingsNotifier() = default;

void SettingsNotifier::followSignedInUser()
{
    // An auth event for the same user, whose record was read, causes no reload.
    if (!isDisposed() && (m_service->uid() != m_owner || !m_read))
        fireAndForget(_load(), QStringLiteral("Loading the settings"));
}

QCoro::Task<> SettingsNotifier::_load()
{
    QPointer self = this;
    const quint64 load = ++m_loads;
    const QString owner = m_service->uid();
    // Compared before m_owner is overwritten on the next line; the failure path below needs the
    // answer.
    const bool newOwner = owner != m_owner;
    m_owner = owner;
    // Cleared before the read, so a throwing load leaves saving switched off.
    m_read = false;
    AppSettings record;
    try {
        record = m_service->load();
        m_read = true;
    } catch (...) {
        // Whatever happens, the record held is never another user's.
        if (newOwner)
            setState(AppSettings());
        throw;
    }
    setState(record);
    // The edit count is taken after publishing, so a theme change made by a watcher of that
    // publication already counts as part of the starting point.
    co_await applyProfileTheme(load, m_themeEdits, record.themeName);
    if (self)
        Q_EMIT self->loaded();
}

QCoro::Task<> SettingsNotifier::applyProfileTheme(quint64 load, quint64 themeEdits, QString loadedTheme)
{
    QPointer self = this;
    // An own reference keeps the repository alive during the fetch even if the notifier is
    // destroyed meanwhile.
    const std::shared_ptr<ProfileRepository> profiles = m_profiles;
    try {
        const std::optional<Row> profile = co_await profiles->fetchProfile();
        // Dropped when the notifier is gone, another user's load has begun, or
        // the theme was chosen here while the profile was on its way.
        if (!self || isDisposed() || load != m_loads || themeEdits != m_themeEdits || !profile)
            co_return;
        const QVariant theme = profile->value(QStringLiteral("theme_name"));
        if (theme.isNull() || theme.toString() == loadedTheme)
            co_return;
        // The current record, so a change made during the fetch is kept.
        co_await update(state().copyWith(&AppSettings::themeName, theme.toString()));
    } catch (...) {
        // The profile only refines the local record; the local record stands.
    }
}

void SettingsNotifier::publish(AppSettings next)
{
    // Only a different theme name counts. Dragging the voice rate from 1.0 to 1.2 leaves the
    // counter as it was, so a profile theme still on its way is applied.
    if (next.themeName != state().themeName)
        ++m_themeEdits;
    setState(std::move(next));
}

QCoro::Task<> SettingsNotifier::update(AppSettings next)
{
    QPointer self = this;
    publish(next);
    // Only over a record that was read: see the class comment.
    if (m_read && m_owner == m_service->uid()) {
        const std::shared_ptr<SettingsService> service = m_service;
        try {
            QCoro::Task<> saving = service->save(std::move(next));
            co_await std::move(saving);
        } catch (const Error &e) {
            // The notifier may have gone during the write; the error is still rethrown to the
            // caller.
            if (self)
                Q_EMIT self->saveFailed(e.text());
            throw;
        }
    }
}

template<typename T>
QCoro::Task<> SettingsNotifier::set(T AppSettings::*field, T value)
{
    // The auth event may not have reached this holder yet (another listener of
    // the same event may be the caller): load the new user's record first.
    followSignedInUser();
    // A load started above has already published the new user's record, so state() is read at the
    // right moment. If that load failed, m_read is false and update only publishes.
    return update(state().copyWith(field, std::move(value)));
}

// Each setter has published its value by the time it returns the task. With setWorkdayStart(8)
// followed at once by setWorkdayEnd(18), the second copy is built from a record that already holds
// 8, even if the first save is still running.
QCoro::Task<> SettingsNotifier::setBusinessName(QString value) { return set(&AppSettings::businessName, std::move(value)); }
QCoro::Task<> SettingsNotifier::setWorkdayStart(int value) { return set(&AppSettings::workdayStart, value); }
QCoro::Task<> SettingsNotifier::setWorkdayEnd(int value) { return set(&AppSettings::workdayEnd, value); }
QCoro::Task<> SettingsNotifier::setAiTone(QString value) { return set(&AppSettings::aiTone, std::move(value)); }
QCoro::Task<> SettingsNotifier::setRemindersEnabled(bool value) { return set(&AppSettings::remindersEnabled, value); }
QCoro::Task<> SettingsNotifier::setDefaultReminderMins(int value) { return set(&AppSettings::defaultReminderMins, value); }
QCoro::Task<> SettingsNotifier::setLogoBase64(QString value) { return set(&AppSettings::logoBase64, std::move(value)); }
QCoro::Task<> SettingsNotifier::setInvoiceTheme(QString value) { return set(&AppSettings::invoiceTheme, std::move(value)); }
QCoro::Task<> SettingsNotifier::setPhoneNumber(QString value) { return set(&AppSettings::phoneNumber, std::move(value)); }
QCoro::Task<> SettingsNotifier::setBusinessEmail(QString value) { return set(&AppSettings::businessEmail, std::move(value)); }
QCoro::Task<> SettingsNotifier::setVoiceReadbackEnabled(bool value) { return set(&AppSettings::voiceReadbackEnabled, value); }
QCoro::Task<> SettingsNotifier::setVoiceRate(double value) { return set(&AppSettings::voiceRate, value); }
QCoro::Task<> SettingsNotifier::setVoicePitch(double value) { return set(&AppSettings::voicePitch, value); }
QCoro::Task<> SettingsNotifier::setVoiceGender(QString value) { return set(&AppSettings::voiceGender, std::move(value)); }
QCoro::Task<> SettingsNotifier::setAccentColorLight(quint32 argb) { return set(&AppSettings::accentColorLight, argb); }
QCoro::Task<> SettingsNotifier::setAccentColorDark(quint32 argb) { return set(&AppSettings::accentColorDark, argb); }
QCoro::Task<> SettingsNotifier::setTextSize(QString value) { return set(&AppSettings::textSize, std::move(value)); }

QCoro::Task<> SettingsNotifier::setTheme(QString themeId)
{
    QPointer self = this;
    const std::shared_ptr<ProfileRepository> profiles = m_profiles;
    // A failed save throws here, so the profile is not written with a theme the local store
    // refused.
    co_await set(&AppSettings::themeName, themeId);
    if (!self)
        co_return;
    try {
        co_await profiles->updateTheme(themeId);
    } catch (...) {
        // The profile copy only carries the choice to other machines.
    }
}

} // namespace vormeld
