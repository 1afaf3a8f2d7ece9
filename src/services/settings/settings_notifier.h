#pragma once

#include "platform/async/stream.h"
#include "platform/state/providers.h"
#include "services/settings/app_settings.h"

#include <QCoroTask>
#include <QObject>

#include <memory>

namespace vormeld {

class BackendClient;
class ProfileRepository;
class SettingsService;

// The holder of the one current settings record. Made with the defaults, it loads
// the signed-in user's record at once, then lets the theme of the user's profile
// (chosen on another machine) win over the stored one.
//
// The record always belongs to the user signed in now: when another user signs
// in, or the user signs out, the record of the new user (or "anonymous") is
// loaded and published, and nothing of the previous record is saved under the new
// user's keys. A setter called while the switch is under way applies its one field
// to the new user's record.
//
// Every setter replaces one field of the current record and hands the copy to
// update(); it completes when the save has finished, and a failed save reaches
// its caller (the published record stays published). Only the fields that
// changed are written, off the UI thread; a value being dragged is published
// with publish() and saved once, when it settles.
//
// A stored value of another type (a hand-edited file) costs only its field,
// which reads as its default (see SettingsService::load). Nothing is saved for
// a user whose stored record could not be read at all: the defaults published
// then are not that user's record, and saving them would overwrite every stored
// field. Each setter tries the read again first; until one succeeds, changes
// are published only.
//
// A save the store refuses (a read-only folder, a full disk) is announced with
// saveFailed() before it reaches the caller; the root view shows it.
class SettingsNotifier : public QObject, public StateNotifier<AppSettings>
{
    Q_OBJECT
public:
    SettingsNotifier(std::shared_ptr<SettingsService> service, std::shared_ptr<ProfileRepository> profiles,
                     BackendClient &client);
    ~SettingsNotifier() override;

    // Publishes `next` to every watcher at once, then saves the whole record as
    // the signed-in user's. Build `next` from state() right before the call.
    QCoro::Task<> update(AppSettings next);
    // Publishes `next` without saving it; the next update() saves it with the rest.
    void publish(AppSettings next);

    QCoro::Task<> setBusinessName(QString value);
    QCoro::Task<> setWorkdayStart(int value);
    QCoro::Task<> setWorkdayEnd(int value);
    QCoro::Task<> setAiTone(QString value);
    QCoro::Task<> setRemindersEnabled(bool value);
    QCoro::Task<> setDefaultReminderMins(int value);
    // Then writes the id to the signed-in user's profile (not when signed out);
    // a failure of that write is ignored and the local change stands.
    QCoro::Task<> setTheme(QString themeId);
    QCoro::Task<> setLogoBase64(QString value);
    QCoro::Task<> setInvoiceTheme(QString value);
    QCoro::Task<> setPhoneNumber(QString value);
    QCoro::Task<> setBusinessEmail(QString value);
    QCoro::Task<> setVoiceReadbackEnabled(bool value);
    QCoro::Task<> setVoiceRate(double value);
    QCoro::Task<> setVoicePitch(double value);
    QCoro::Task<> setVoiceGender(QString value);
    QCoro::Task<> setAccentColorLight(quint32 argb);
    QCoro::Task<> setAccentColorDark(quint32 argb);
    QCoro::Task<> setTextSize(QString value);

Q_SIGNALS:
    // A load has finished, its profile step included: once per load that read
    // the store, also when the profile step failed or a newer load overtook it.
    void loaded();
    // A save failed; `reason` is the store's text.
    void saveFailed(const QString &reason);

private:
    // Loads the signed-in user's record, publishes it, then applies the profile's
    // theme. Started, never awaited; a failing store read reaches the top-level guard.
    QCoro::Task<> _load();
    QCoro::Task<> applyProfileTheme(quint64 load, quint64 themeEdits, QString loadedTheme);
    // Loads again when the signed-in user is not the one the record belongs to,
    // or when that user's record could not be read.
    void followSignedInUser();
    template<typename T>
    QCoro::Task<> set(T AppSettings::*field, T value);

    std::shared_ptr<SettingsService> m_service;
    std::shared_ptr<ProfileRepository> m_profiles;
    QString m_owner;          // whose record is held: a user id or "anonymous"
    bool m_read = false;      // the owner's stored record was read: saves may write its keys
    quint64 m_loads = 0;      // the newest load; an older one's profile answer is dropped
    quint64 m_themeEdits = 0; // theme changes published so far
    Subscription m_authEvents;
};

} // namespace vormeld
