// The settings record: its 18 keys, types and defaults in the preference store,
// the setters, the profile's theme, and the record following the signed-in user.

#include "data/repositories/profile_repository.h"
#include "platform/prefs/preference_store.h"
#include "services/settings/settings_providers.h"
#include "support/backend_fixture.h"
#include "support/recording_server.h"
#include "support/run_task.h"
#include "support/test_main.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vormeld;
using namespace vormeld::test;

namespace {

// An in-memory store that remembers which keys were written, in order.
class RecordingStore final : public PreferenceStore
{
public:
    std::optional<Value> value(const QString &key) const override { return m_values.value(key); }
    void setValue(const QString &key, const Value &value) override
    {
        writes << key;
        m_values.setValue(key, value);
    }
    void remove(const QString &key) override { m_values.remove(key); }

    QStringList writes;

private:
    InMemoryPreferenceStore m_values;
};

// One field of the record: its key suffix, default, another value, its setter
// and its value in the record (integers as qlonglong, as the store keeps them).
struct FieldCase
{
    const char *field;
    const char *suffix;
    QVariant defaultValue;
    QVariant other;
    std::function<QCoro::Task<>(SettingsNotifier &, const QVariant &)> set;
    std::function<QVariant(const AppSettings &)> get;
};

QVariant text(const char *value) { return QString::fromUtf8(value); }
QVariant integer(qint64 value) { return QVariant::fromValue<qlonglong>(value); }

const QList<FieldCase> &fields()
{
    using N = SettingsNotifier;
    using S = AppSettings;
    static const QList<FieldCase> all{
        {"businessName", "_settings_business_name", text(""), text("Lee Roofing"),
         [](N &n, const QVariant &v) { return n.setBusinessName(v.toString()); }, [](const S &s) { return QVariant(s.businessName); }},
        {"workdayStart", "_settings_workday_start", integer(9), integer(7),
         [](N &n, const QVariant &v) { return n.setWorkdayStart(int(v.toLongLong())); }, [](const S &s) { return integer(s.workdayStart); }},
        {"workdayEnd", "_settings_workday_end", integer(17), integer(19),
         [](N &n, const QVariant &v) { return n.setWorkdayEnd(int(v.toLongLong())); }, [](const S &s) { return integer(s.workdayEnd); }},
        {"aiTone", "_settings_ai_tone", text("professional"), text("friendly"),
         [](N &n, const QVariant &v) { return n.setAiTone(v.toString()); }, [](const S &s) { return QVariant(s.aiTone); }},
        {"remindersEnabled", "_settings_reminders_enabled", true, false,
         [](N &n, const QVariant &v) { return n.setRemindersEnabled(v.toBool()); }, [](const S &s) { return QVariant(s.remindersEnabled); }},
        {"defaultReminderMins", "_settings_default_reminder_mins", integer(30), integer(45),
         [](N &n, const QVariant &v) { return n.setDefaultReminderMins(int(v.toLongLong())); }, [](const S &s) { return integer(s.defaultReminderMins); }},
        {"themeName", "_settings_theme_name", text("green_ice"), text("plain_dark"),
         [](N &n, const QVariant &v) { return n.setTheme(v.toString()); }, [](const S &s) { return QVariant(s.themeName); }},
        {"logoBase64", "_settings_logo_base64", text(""), text("iVBORw0KGgo="),
         [](N &n, const QVariant &v) { return n.setLogoBase64(v.toString()); }, [](const S &s) { return QVariant(s.logoBase64); }},
        {"invoiceTheme", "_settings_invoice_theme", text("classic"), text("bold"),
         [](N &n, const QVariant &v) { return n.setInvoiceTheme(v.toString()); }, [](const S &s) { return QVariant(s.invoiceTheme); }},
        {"phoneNumber", "_settings_phone_number", text(""), text("+1 555 0100"),
         [](N &n, const QVariant &v) { return n.setPhoneNumber(v.toString()); }, [](const S &s) { return QVariant(s.phoneNumber); }},
        {"businessEmail", "_settings_business_email", text(""), text("ops@lee.example"),
         [](N &n, const QVariant &v) { return n.setBusinessEmail(v.toString()); }, [](const S &s) { return QVariant(s.businessEmail); }},
        {"voiceReadbackEnabled", "_settings_voice_readback_enabled", false, true,
         [](N &n, const QVariant &v) { return n.setVoiceReadbackEnabled(v.toBool()); }, [](const S &s) { return QVariant(s.voiceReadbackEnabled); }},
        {"voiceRate", "_settings_voice_rate", 1.0, 1.5,
         [](N &n, const QVariant &v) { return n.setVoiceRate(v.toDouble()); }, [](const S &s) { return QVariant(s.voiceRate); }},
        {"voicePitch", "_settings_voice_pitch", 1.0, 0.75,
         [](N &n, const QVariant &v) { return n.setVoicePitch(v.toDouble()); }, [](const S &s) { return QVariant(s.voicePitch); }},
        {"voiceGender", "_settings_voice_gender", text("default"), text("female"),
         [](N &n, const QVariant &v) { return n.setVoiceGender(v.toString()); }, [](const S &s) { return QVariant(s.voiceGender); }},
        // Above 0x7FFFFFFF: a colour must not come back negative.
        {"accentColorLight", "_settings_accent_color_light", integer(0), integer(0xFF336699),
         [](N &n, const QVariant &v) { return n.setAccentColorLight(quint32(v.toLongLong())); }, [](const S &s) { return integer(s.accentColorLight); }},
        {"accentColorDark", "_settings_accent_color_dark", integer(0), integer(0xFFE0A030),
         [](N &n, const QVariant &v) { return n.setAccentColorDark(quint32(v.toLongLong())); }, [](const S &s) { return integer(s.accentColorDark); }},
        {"textSize", "_settings_text_size", text("medium"), text("large"),
         [](N &n, const QVariant &v) { return n.setTextSize(v.toString()); }, [](const S &s) { return QVariant(s.textSize); }},
    };
    return all;
}

// The value as the store keeps it: strings, booleans, 64-bit integers, reals.
PreferenceStore::Value stored(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool();
    case QMetaType::LongLong: return qint64(v.toLongLong());
    case QMetaType::Double: return v.toDouble();
    default: return v.toString();
    }
}

QStringList keysOf(const QString &uid)
{
    QStringList keys;
    for (const FieldCase &f : fields())
        keys << uid + QLatin1String(f.suffix);
    return keys;
}

// Fills the 18 keys of `uid` with each field's other value.
void storeOthers(PreferenceStore &store, const QString &uid)
{
    for (const FieldCase &f : fields())
        store.setValue(uid + QLatin1String(f.suffix), stored(f.other));
}

QList<std::optional<PreferenceStore::Value>> valuesOf(const PreferenceStore &store, const QString &uid)
{
    QList<std::optional<PreferenceStore::Value>> values;
    for (const QString &key : keysOf(uid))
        values << store.value(key);
    return values;
}

std::unique_ptr<ProviderContainer> containerFor(BackendClient &client, PreferenceStore &store)
{
    return std::make_unique<ProviderContainer>(
        std::vector<ProviderOverride>{override(backendClientProvider, &client), override(preferenceStoreProvider, &store)});
}

// A signed-out client whose server records anything it is sent.
struct SignedOut
{
    RecordingServer server;
    ManualClock clock;
    InMemorySecretStore secrets;
    std::unique_ptr<BackendClient> client;

    SignedOut()
    {
        if (!server.start())
            qFatal("the recording server did not start");
        BackendConfig config;
        config.url = server.url();
        config.anonKey = QStringLiteral("anon-key");
        client = std::make_unique<BackendClient>(config, clock, secrets);
    }
};

void setProfileTheme(BackendClient &client, const QString &userId, const std::optional<QString> &theme)
{
    const ProfileRepository profiles(client);
    runTask(profiles.createProfile(userId, QStringLiteral("Ann"), QStringLiteral("Lee"), QStringLiteral("Lee Roofing"), std::nullopt));
    if (theme)
        runTask(profiles.updateTheme(*theme));
}

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private:
    void fieldRows()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < fields().size(); ++i)
            QTest::newRow(fields().at(i).field) << i;
    }

private Q_SLOTS:
    void keysTypesAndDefaults_data() { fieldRows(); }

    // Signed out: the keys begin with "anonymous"; an empty store gives every
    // default, which is written with the field's own type; a stored value of
    // that type is what the field loads.
    void keysTypesAndDefaults()
    {
        QFETCH(int, index);
        const FieldCase &field = fields().at(index);
        const QString key = QStringLiteral("anonymous") + QLatin1String(field.suffix);
        SignedOut s;
        {
            RecordingStore store;
            auto container = containerFor(*s.client, store);
            QCOMPARE(field.get(container->read(settingsProvider)), field.defaultValue);
            QCOMPARE(container->read(settingsServiceProvider)->current(), std::optional(AppSettings()));
            SettingsNotifier &notifier = container->notifier(settingsProvider);
            runTask(notifier.update(notifier.state()));
            QCOMPARE(store.writes, keysOf(QStringLiteral("anonymous")));
            QCOMPARE(store.value(key), std::optional(stored(field.defaultValue)));
        }
        {
            RecordingStore store;
            storeOthers(store, QStringLiteral("anonymous"));
            auto container = containerFor(*s.client, store);
            QCOMPARE(field.get(container->read(settingsProvider)), field.other);
        }
        QVERIFY(s.server.requests().isEmpty()); // signed out, nothing asks the backend
    }

    // A setter writes its one key, and only when the value changed.
    void eachSetterChangesOneFieldAndWritesOnlyIt_data() { fieldRows(); }

    void eachSetterChangesOneFieldAndWritesOnlyIt()
    {
        QFETCH(int, index);
        const FieldCase &field = fields().at(index);
        SignedOut s;
        RecordingStore store;
        storeOthers(store, QStringLiteral("anonymous"));
        store.writes.clear();
        auto container = containerFor(*s.client, store);
        QList<AppSettings> published;
        container->listen(settingsProvider, this, [&](const AppSettings &v) { published << v; });

        runTask(field.set(container->notifier(settingsProvider), field.defaultValue));
        QCOMPARE(store.writes, QStringList{QStringLiteral("anonymous") + QLatin1String(field.suffix)});
        runTask(field.set(container->notifier(settingsProvider), field.defaultValue));
        QCOMPARE(store.writes.size(), 1);
        const AppSettings now = container->read(settingsProvider);
        QCOMPARE(published, QList<AppSettings>{now});
        for (int i = 0; i < fields().size(); ++i) {
            const FieldCase &f = fields().at(i);
            const QVariant expected = i == index ? f.defaultValue : f.other;
            QCOMPARE(f.get(now), expected);
            QCOMPARE(store.value(QStringLiteral("anonymous") + QLatin1String(f.suffix)), std::optional(stored(expected)));
        }
        QCOMPARE(container->read(settingsServiceProvider)->current(), std::optional(now));
    }

    // A value that does not read as its field's type (a hand-edited file, a
    // string where a number belongs) costs only that field: it takes its
    // default and the warning names the key; every other field loads, and the
    // next change is saved over the whole record, the damaged key mended.
    void aValueOfAnotherTypeCostsOnlyItsField_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("raw"); // the text in the file, as a hand would write it
        const auto row = [](const char *name, const char *suffix, const char *raw) {
            for (int i = 0; i < fields().size(); ++i)
                if (qstrcmp(fields().at(i).suffix, suffix) == 0)
                    QTest::newRow(name) << i << QString::fromLatin1(raw);
        };
        row("an hour without its type tag", "_settings_workday_start", "10");
        row("a word for a rate", "_settings_voice_rate", "s:fast");
        row("a number for a flag", "_settings_reminders_enabled", "i:1");
        row("a flag for a text", "_settings_business_name", "b:true");
        row("an unreadable colour", "_settings_accent_color_light", "r:");
    }
    void aValueOfAnotherTypeCostsOnlyItsField()
    {
        QFETCH(int, index);
        QFETCH(QString, raw);
        const FieldCase &damaged = fields().at(index);
        const QString uid = QStringLiteral("anonymous");
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("preferences.ini"));
        {
            SettingsPreferenceStore filled(file);
            storeOthers(filled, uid);
        }
        QSettings(file, QSettings::IniFormat).setValue(uid + QLatin1String(damaged.suffix), raw);

        SignedOut s;
        SettingsPreferenceStore store(file);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Setting unreadable, its default used: .*")
                                                + QLatin1String(damaged.suffix)));
        auto container = containerFor(*s.client, store);
        const AppSettings loaded = container->read(settingsProvider);
        for (int i = 0; i < fields().size(); ++i)
            QCOMPARE(fields().at(i).get(loaded), i == index ? fields().at(i).defaultValue : fields().at(i).other);

        const int changed = index == 3 ? 0 : 3; // the tone, or the name when the tone is the damaged one
        runTask(fields().at(changed).set(container->notifier(settingsProvider), fields().at(changed).defaultValue));
        SettingsPreferenceStore reread(file);
        for (int i = 0; i < fields().size(); ++i) {
            const FieldCase &f = fields().at(i);
            const QVariant expected = i == index || i == changed ? f.defaultValue : f.other;
            QCOMPARE(reread.value(uid + QLatin1String(f.suffix)), std::optional(stored(expected)));
        }
    }

    void theProfileThemeWinsOverTheStoredOne()
    {
        BackendFixture f;
        BackendFixture::User &user = f.user();
        setProfileTheme(*user.client, user.id, QStringLiteral("plain_dark"));
        RecordingStore store;
        store.setString(user.id + QStringLiteral("_settings_theme_name"), QStringLiteral("green_ice"));
        store.setString(user.id + QStringLiteral("_settings_business_name"), QStringLiteral("Lee Roofing"));
        auto container = containerFor(*user.client, store);
        QSignalSpy loaded(&container->notifier(settingsProvider), &SettingsNotifier::loaded);
        QCOMPARE(container->read(settingsProvider).themeName, QStringLiteral("green_ice"));

        QTRY_COMPARE(loaded.count(), 1);
        QCOMPARE(container->read(settingsProvider).themeName, QStringLiteral("plain_dark"));
        QCOMPARE(container->read(settingsProvider).businessName, QStringLiteral("Lee Roofing"));
        QCOMPARE(store.getString(user.id + QStringLiteral("_settings_theme_name")), QStringLiteral("plain_dark"));
    }

    void aProfileWithoutANewThemeSavesNothing_data()
    {
        QTest::addColumn<bool>("hasProfile");
        QTest::addColumn<QString>("profileTheme"); // empty: none
        QTest::newRow("no profile row") << false << QString();
        QTest::newRow("profile without theme") << true << QString();
        QTest::newRow("same theme") << true << QStringLiteral("plain_light");
    }

    void aProfileWithoutANewThemeSavesNothing()
    {
        QFETCH(bool, hasProfile);
        QFETCH(QString, profileTheme);
        BackendFixture f;
        BackendFixture::User &user = f.user();
        if (hasProfile)
            setProfileTheme(*user.client, user.id, profileTheme.isEmpty() ? std::nullopt : std::optional(profileTheme));
        RecordingStore store;
        store.setString(user.id + QStringLiteral("_settings_theme_name"), QStringLiteral("plain_light"));
        store.writes.clear();
        auto container = containerFor(*user.client, store);
        QSignalSpy loaded(&container->notifier(settingsProvider), &SettingsNotifier::loaded);
        QTRY_COMPARE(loaded.count(), 1);
        QCOMPARE(container->read(settingsProvider).themeName, QStringLiteral("plain_light"));
        QVERIFY(store.writes.isEmpty());
    }

    void setThemeStoresLocallyEvenWhenTheBackendIsDown()
    {
        BackendFixture f;
        BackendFixture::User &user = f.user();
        setProfileTheme(*user.client, user.id, std::nullopt);
        RecordingStore store;
        auto container = containerFor(*user.client, store);
        QSignalSpy loaded(&container->notifier(settingsProvider), &SettingsNotifier::loaded);
        QTRY_COMPARE(loaded.count(), 1);
        const QString key = user.id + QStringLiteral("_settings_theme_name");
        const ProfileRepository profiles(*user.client);

        runTask(container->notifier(settingsProvider).setTheme(QStringLiteral("plain_light")));
        QCOMPARE(runTask(profiles.fetchProfile())->value(QStringLiteral("theme_name")).toString(), QStringLiteral("plain_light"));

        f.backend().stop();
        runTask(container->notifier(settingsProvider).setTheme(QStringLiteral("plain_dark")));
        QCOMPARE(container->read(settingsProvider).themeName, QStringLiteral("plain_dark"));
        QCOMPARE(store.getString(key), QStringLiteral("plain_dark"));
        f.restart();
        QCOMPARE(runTask(profiles.fetchProfile())->value(QStringLiteral("theme_name")).toString(), QStringLiteral("plain_light"));
    }

    // The profile's theme lands on the record as it is when the profile arrives.
    void changesMadeWhileTheProfileIsFetchedAreKept_data()
    {
        QTest::addColumn<bool>("changeTheme");
        QTest::newRow("another field changed") << false;
        QTest::newRow("theme chosen here") << true;
    }

    void changesMadeWhileTheProfileIsFetchedAreKept()
    {
        QFETCH(bool, changeTheme);
        BackendFixture f;
        BackendFixture::User &user = f.user();
        setProfileTheme(*user.client, user.id, QStringLiteral("plain_dark"));
        RecordingStore store;
        auto container = containerFor(*user.client, store);
        SettingsNotifier &notifier = container->notifier(settingsProvider);
        QSignalSpy loaded(&notifier, &SettingsNotifier::loaded);

        auto change = changeTheme ? notifier.setTheme(QStringLiteral("plain_light"))
                                  : notifier.setBusinessName(QStringLiteral("Lee Roofing"));
        QCOMPARE(loaded.count(), 0); // the profile is still on its way
        QTRY_COMPARE(loaded.count(), 1);
        runTask(std::move(change));

        const QString theme = changeTheme ? QStringLiteral("plain_light") : QStringLiteral("plain_dark");
        const QString name = changeTheme ? QString() : QStringLiteral("Lee Roofing");
        QCOMPARE(container->read(settingsProvider).themeName, theme);
        QCOMPARE(container->read(settingsProvider).businessName, name);
        QCOMPARE(store.getString(user.id + QStringLiteral("_settings_theme_name")), theme);
        QCOMPARE(store.getString(user.id + QStringLiteral("_settings_business_name")), name);
    }

    // Another user signs in on the same client, then signs out.
    void theRecordFollowsTheSignedInUser()
    {
        BackendFixture f;
        BackendFixture::User &alice = f.user();
        BackendFixture::User &bob = f.signUpUser();
        setProfileTheme(*bob.client, bob.id, QStringLiteral("plain_light"));
        BackendClient &client = *alice.client;
        RecordingStore store;
        store.setReal(alice.id + QStringLiteral("_settings_voice_rate"), 1.5);
        store.setString(bob.id + QStringLiteral("_settings_text_size"), QStringLiteral("large"));

        // Another listener of the same sign-in event (as the sign-in flow is) sets
        // the business name before the holder has seen the event.
        std::optional<QCoro::Task<>> bobsName;
        std::unique_ptr<ProviderContainer> container;
        QObject context;
        connect(&client.auth(), &AuthClient::authStateChanged, &context, [&](const AuthState &state) {
            if (!bobsName && state.session && state.session->user.id == bob.id)
                bobsName = container->notifier(settingsProvider).setBusinessName(QStringLiteral("Bob's Bikes"));
        });
        container = containerFor(client, store);
        SettingsNotifier &notifier = container->notifier(settingsProvider);
        QSignalSpy loaded(&notifier, &SettingsNotifier::loaded);
        QTRY_COMPARE(loaded.count(), 1);
        runTask(notifier.setBusinessName(QStringLiteral("Alice's Cakes")));
        const auto aliceStored = valuesOf(store, alice.id);

        runTask(client.auth().signInWithPassword(bob.email, bob.password));
        QVERIFY(bobsName);
        runTask(std::move(*bobsName));
        QTRY_COMPARE(loaded.count(), 2);
        AppSettings expected;
        expected.businessName = QStringLiteral("Bob's Bikes");
        expected.textSize = QStringLiteral("large");
        expected.themeName = QStringLiteral("plain_light"); // Bob's profile theme
        QCOMPARE(container->read(settingsProvider), expected);
        QCOMPARE(valuesOf(store, alice.id), aliceStored);
        QCOMPARE(store.getString(bob.id + QStringLiteral("_settings_business_name")), QStringLiteral("Bob's Bikes"));
        QCOMPARE(store.getString(bob.id + QStringLiteral("_settings_theme_name")), QStringLiteral("plain_light"));
        QCOMPARE(store.getReal(bob.id + QStringLiteral("_settings_voice_rate")), 1.0);
        const auto bobStored = valuesOf(store, bob.id);

        store.writes.clear();
        runTask(client.auth().signOut());
        QTRY_COMPARE(loaded.count(), 3);
        QCOMPARE(container->read(settingsProvider), AppSettings());
        QVERIFY(store.writes.isEmpty());
        QCOMPARE(valuesOf(store, bob.id), bobStored);
    }

    // A profile asked for the user who has since signed out is not applied.
    void aProfileThatArrivesAfterASignOutIsDropped()
    {
        BackendFixture f;
        BackendFixture::User &user = f.user();
        setProfileTheme(*user.client, user.id, QStringLiteral("plain_dark"));
        RecordingStore store;
        auto container = containerFor(*user.client, store);
        QSignalSpy loaded(&container->notifier(settingsProvider), &SettingsNotifier::loaded);
        auto signOut = user.client->auth().signOut(); // the profile is still on its way
        runTask(std::move(signOut));
        QTRY_COMPARE(loaded.count(), 2);
        QCOMPARE(container->read(settingsProvider).themeName, QStringLiteral("green_ice"));
        QVERIFY(store.writes.isEmpty());
    }
};

VORMELD_TEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
