/*
 * Puts an in-memory and an INI-file preference store through the same writes and typed reads, then
 * tests how the file store saves, fails and recovers. The index of a Value's variant (0 string, 1
 * bool, 2 integer, 3 real) links the table of values to the getter that describe() picks. Tests of
 * the file store use paths in one shared temporary directory, and most open a second store on the
 * same file to see what was really saved. Failed writes arrive as exceptions, from the call itself
 * or through the background task.
 */
#include "platform/prefs/preference_store.h"
#include "support/run_task.h"
#include "support/test_main.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <limits>
#include <memory>

using namespace vormeld;
using vormeld::test::runTask;

using Value = PreferenceStore::Value;
// addColumn<Value>() and QFETCH pass the variant through Qt's meta-type system, to which this line
// declares it. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(PreferenceStore::Value)

namespace {

// Keys that QSettings would otherwise read as groups, fold by case or escape.
const QStringList oddKeys = {
    QStringLiteral("a/b"),          QStringLiteral("a//b"),   QStringLiteral("/a/b/"),
    QStringLiteral("a\\b"),         QStringLiteral("Theme"),  QStringLiteral("theme"),
    QStringLiteral("with space"),   QStringLiteral("ünï €"), QStringLiteral("key=with;eq#"),
    QStringLiteral("[General]"),    QStringLiteral("general"), QStringLiteral("%41"),
    QStringLiteral(".0041"),        QStringLiteral("A"),      QStringLiteral("@at"),
    QStringLiteral(""),
};

// The same read, whatever the type asked for: the value or the error's text.
QString describe(const PreferenceStore &store, const QString &key, int type)
{
    try {
        switch (type) {
        case 0: return store.getString(key).value_or(QStringLiteral("<none>"));
        case 1: return store.getBool(key) ? QVariant(*store.getBool(key)).toString() : QStringLiteral("<none>");
        case 2: return store.getInt(key) ? QString::number(*store.getInt(key)) : QStringLiteral("<none>");
        // QString::number() keeps six significant digits here, so this text is a description and
        // no proof of equality. The exact check is the comparison of value(key) in the round-trip
        // test.
        default: return store.getReal(key) ? QString::number(*store.getReal(key)) : QStringLiteral("<none>");
        }
    } catch (const PreferenceTypeError &error) {
        return error.text();
    }
}

} // namespace

// One table of values runs against each store; the INI store is also read
// again from its file by a new instance.
class TestPreferenceStore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // QTest runs all tests and rows on one object, so the counter keeps rising and no row finds
    // the file of an earlier one.
    int m_files = 0;

    // The first call gives prefs1.ini, the next prefs2.ini. The file itself is not created; a
    // store has to cope with a path that does not exist yet.
    QString newFile() { return m_dir.filePath(QStringLiteral("prefs%1.ini").arg(++m_files)); }

    std::unique_ptr<PreferenceStore> makeStore(const QString &kind, const QString &file)
    {
        // The memory store ignores the file. Any other kind, not just "settings", gets the file
        // store.
        if (kind == QLatin1String("memory"))
            return std::make_unique<InMemoryPreferenceStore>();
        return std::make_unique<SettingsPreferenceStore>(file);
    }

    // Adds one row per store under a name such as "memory: true" and "settings: true". The kind is
    // streamed first, so it must be the first column declared; the callback then streams the
    // remaining columns in their order.
    static void addStoreRows(const char *name, const std::function<void(QTestData &)> &columns)
    {
        for (const char *kind : {"memory", "settings"})
            columns(QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(kind), QLatin1String(name))))
                    << QString::fromLatin1(kind));
    }

private Q_SLOTS:
    void valuesRoundTripWithTheirType_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<Value>("value");
        const auto row = [](const char *name, Value value) {
            // The value is captured by copy and streamed once for each store.
            addStoreRows(name, [value](QTestData &data) { data << value; });
        };
        row("theme id", QStringLiteral("green_ice"));
        row("empty string", QString());
        // Looks just like the way the file holds the integer 42, with its "i:" tag. It must come
        // back as a string, so the tag has to be judged apart from the text.
        row("string of other types' look", QStringLiteral("i:42"));
        row("multi-line unicode string", QStringLiteral("Büro „Nord“\nline 2; a=b # c @d\\e"));
        // Base64 turns each started group of 3 bytes into 4 characters, so 200000 bytes become
        // 66667 groups and 266668 characters on one line.
        row("long base64", QString(QByteArray(200000, 'x').toBase64()));
        row("true", true);
        row("false", false);
        row("zero", qint64(0));
        row("minutes", qint64(30));
        row("negative", qint64(-1));
        // This is 4279383126, above the 32-bit maximum of 2147483647. Passing through an int
        // anywhere would bring it back negative.
        row("ARGB colour above 2^31", qint64(0xFF123456));
        row("int64 max", std::numeric_limits<qint64>::max());
        row("int64 min", std::numeric_limits<qint64>::min());
        // A real without a fraction can be printed as "1", just like an integer, so the type must
        // be stored and not guessed from the digits.
        row("whole real stays real", 1.0);
        // 0.1 has no exact binary form, and the comparison is exact, so the file must hold enough
        // digits to give back the same double.
        row("fraction", 0.1);
        row("negative real", -2.5);
        row("tiny real", 1e-300);
        // Infinity equals itself and can be compared with ==. NaN could not be a row here, as it
        // is unequal even to itself.
        row("infinite real", std::numeric_limits<double>::infinity());
    }
    void valuesRoundTripWithTheirType()
    {
        QFETCH(QString, kind);
        QFETCH(Value, value);
        const QString file = newFile();
        const QString key = QStringLiteral("3f0c1d2e-0000-4000-8000-123456789abc_settings_value");
        // The same number later selects the matching getter in describe(), so the order of its
        // cases has to follow the order of the variant's alternatives.
        const int type = int(value.index());
        QString written;
        {
            auto store = makeStore(kind, file);
            // A key that was never written is absent for each of the four getters, and asking for
            // the wrong type is no error yet.
            QCOMPARE(store->contains(key), false);
            for (int t = 0; t < 4; ++t)
                QCOMPARE(describe(*store, key, t), QStringLiteral("<none>"));
            // Calls the setter that belongs to the alternative held. decay_t strips the const
            // reference from the argument's type; without it no is_same_v test would match and
            // everything would go to setReal().
            std::visit(
                [&](const auto &v) {
                    using T = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<T, QString>)
                        store->setString(key, v);
                    else if constexpr (std::is_same_v<T, bool>)
                        store->setBool(key, v);
                    else if constexpr (std::is_same_v<T, qint64>)
                        store->setInt(key, v);
                    else
                        store->setReal(key, v);
                },
                value);
            QVERIFY(store->contains(key));
            // Variants are equal only if both the alternative and the value agree, so an integer 1
            // returned for the real 1.0 fails here.
            QVERIFY(store->value(key) == value);
            written = describe(*store, key, type);
            // Any other type is an error that names the key, not the value.
            for (int t = 0; t < 4; ++t) {
                // Reads do not convert: even an integer asked for as a real has to throw. The
                // prefix proves that the text is an error and names the key.
                if (t != type)
                    QVERIFY2(describe(*store, key, t).startsWith(QStringLiteral("Preference \"") + key + u'"'),
                             qPrintable(describe(*store, key, t)));
            }
        }
        // The first store is destroyed at the end of the block above, so this one can get its
        // values only from the file.
        if (kind == QLatin1String("settings")) {
            SettingsPreferenceStore reopened(file);
            QVERIFY(reopened.value(key) == value);
            QCOMPARE(describe(reopened, key, type), written);
        }
    }

    void typeErrorText()
    {
        InMemoryPreferenceStore store;
        store.setInt(QStringLiteral("anonymous_settings_workday_start"), 9);
        try {
            // The result is not used; the call is made for its exception. Without one, QFAIL ends
            // the test.
            store.getString(QStringLiteral("anonymous_settings_workday_start"));
            QFAIL("expected a type error");
        } catch (const PreferenceTypeError &error) {
            // The text gives the stored type first and the requested one second, and leaves out
            // the value 9.
            QCOMPARE(error.text(),
                     QStringLiteral("Preference \"anonymous_settings_workday_start\" holds an integer, not a string"));
        }
    }

    void keysAreKeptApart_data()
    {
        QTest::addColumn<QString>("kind");
        // The kind is the only column, so the callback has nothing to add.
        addStoreRows("odd keys", [](QTestData &) {});
    }
    void keysAreKeptApart()
    {
        QFETCH(QString, kind);
        const QString file = newFile();
        {
            auto store = makeStore(kind, file);
            // Each value contains its own key. If "Theme" and "theme" shared an entry, the later
            // write would win and "Theme" would read "value of theme".
            for (const QString &key : oddKeys)
                store->setString(key, QStringLiteral("value of ") + key);
            // A loop of its own, because a clash shows only after all the keys have been written.
            for (const QString &key : oddKeys)
                QCOMPARE(store->getString(key), QStringLiteral("value of ") + key);
        }
        if (kind == QLatin1String("settings")) {
            SettingsPreferenceStore reopened(file);
            for (const QString &key : oddKeys)
                QCOMPARE(reopened.getString(key), QStringLiteral("value of ") + key);
        }
    }

    void removeDropsOnlyThatKey_data() { keysAreKeptApart_data(); }
    void removeDropsOnlyThatKey()
    {
        QFETCH(QString, kind);
        const QString file = newFile();
        {
            auto store = makeStore(kind, file);
            for (const QString &key : oddKeys)
                store->setBool(key, true);
            // Written as an integer here and as a string further down: a set replaces the type
            // along with the value, so the later getString() must not throw.
            store->setInt(QStringLiteral("update_dismissed_version"), 1);
            store->remove(QString()); // QSettings would clear everything for ""
            store->remove(QStringLiteral("a/b"));
            // Removing a key that does not exist is allowed and must leave the others alone.
            store->remove(QStringLiteral("never_written"));
            store->setString(QStringLiteral("update_dismissed_version"), QStringLiteral("2.1.0.0"));

            QCOMPARE(store->contains(QString()), false);
            QCOMPARE(store->getBool(QStringLiteral("a/b")), std::nullopt);
            // QSettings by itself reduces "a//b" to "a/b", so this key would have gone with the
            // other if keys were handed to it unchanged.
            QCOMPARE(store->getBool(QStringLiteral("a//b")), true);
            QCOMPARE(store->getString(QStringLiteral("update_dismissed_version")), QStringLiteral("2.1.0.0"));
        }
        if (kind == QLatin1String("settings")) {
            SettingsPreferenceStore reopened(file);
            QCOMPARE(reopened.contains(QString()), false);
            QCOMPARE(reopened.contains(QStringLiteral("a/b")), false);
            QCOMPARE(reopened.getBool(QStringLiteral("theme")), true);
            QCOMPARE(reopened.getString(QStringLiteral("update_dismissed_version")), QStringLiteral("2.1.0.0"));
        }
    }

    // Each change is in the file when the call returns, a set, a batch or a
    // removal alike.
    void changesAreOnDiskAtOnce()
    {
        const QString file = newFile();
        SettingsPreferenceStore store(file);
        // Opens the file afresh on every call, past any state held by the store. A file that
        // cannot be opened reads as empty text, which fails the contains() checks.
        const auto onDisk = [&file] {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        };
        store.setInt(QStringLiteral("workday_start"), 8);
        // Shows the stored form: the key, then a one-letter type tag, a colon and the value, here
        // "i:8" for the integer 8.
        QVERIFY2(onDisk().contains(QStringLiteral("workday_start=i:8")), qPrintable(onDisk()));
        store.setValues({{QStringLiteral("a"), Value(QStringLiteral("x"))}, {QStringLiteral("b"), Value(true)}});
        QVERIFY(onDisk().contains(QStringLiteral("a=s:x")));
        QVERIFY(onDisk().contains(QStringLiteral("b=b:true")));
        store.remove(QStringLiteral("a"));
        QVERIFY(!onDisk().contains(QStringLiteral("a=s:x")));
    }

    // A file that cannot be written (here its folder is a plain file) fails
    // every write with a reason naming the file; reads still answer what was
    // written, and once the folder can be written the next write saves all.
    void aFailedWriteIsReportedAndRetried()
    {
        // A plain file in the folder's place stops even root, whom missing write permissions would
        // not.
        const QString folder = m_dir.filePath(QStringLiteral("blocked"));
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString file = folder + QStringLiteral("/preferences.ini");
        SettingsPreferenceStore store(file);
        // A single set, a batch and the removal of a key that was never set: each counts as a
        // write and has to report the failure itself.
        for (const auto &write : std::initializer_list<std::function<void()>>{
                 [&] { store.setString(QStringLiteral("name"), QStringLiteral("Ann")); },
                 [&] { store.setValues({{QStringLiteral("hour"), Value(qint64(7))}}); },
                 [&] { store.remove(QStringLiteral("gone")); }}) {
            QString reason;
            try {
                write();
            } catch (const PreferenceWriteError &e) {
                reason = e.text();
            }
            // If nothing was thrown the reason is still empty, so this comparison also catches a
            // failure that went unreported.
            QCOMPARE(reason, QDir::toNativeSeparators(file) + QStringLiteral(" cannot be written"));
        }
        // The failed writes stay in the store's memory, which is what the later write saves.
        QCOMPARE(store.getString(QStringLiteral("name")), QStringLiteral("Ann"));
        QCOMPARE(store.getInt(QStringLiteral("hour")), 7);

        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir().mkpath(folder));
        // Sets only "flag", yet the file must afterwards also hold the name and the hour from the
        // writes that failed.
        store.setBool(QStringLiteral("flag"), true); // no error left over from before
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(written.readAll());
        for (const char *line : {"name=s:Ann", "hour=i:7", "flag=b:true"})
            QVERIFY2(text.contains(QLatin1String(line)), qPrintable(text));
    }

    // A damaged file that still reads (QSettings keeps the error of that first
    // read for good) is replaced whole by the first write, which succeeds and
    // says so; what the damaged file still held is kept.
    void aDamagedFileIsMendedByTheFirstWrite()
    {
        const QString file = newFile();
        {
            QFile damaged(file);
            QVERIFY(damaged.open(QIODevice::WriteOnly));
            // The section header on the third line has no closing bracket, which makes the file
            // malformed; the name stands before it and can still be read.
            damaged.write("[General]\nname=s:Ann\n[unclosed\nhour=i:7\n");
        }
        // Makes sure that QSettings really rejects this text, since otherwise the test would pass
        // without a damaged file.
        QCOMPARE(QSettings(file, QSettings::IniFormat).status(), QSettings::FormatError);
        SettingsPreferenceStore store(file);
        QCOMPARE(store.getString(QStringLiteral("name")), QStringLiteral("Ann"));
        store.setBool(QStringLiteral("flag"), true); // throws on a reported failure
        // The background path has to get past the remembered read error as well, not just the
        // synchronous one.
        runTask(store.setValuesInBackground({{QStringLiteral("theme"), Value(QStringLiteral("plain_dark"))}}));
        const QSettings reread(file, QSettings::IniFormat);
        QCOMPARE(reread.status(), QSettings::NoError);
        SettingsPreferenceStore reopened(file);
        QCOMPARE(reopened.getString(QStringLiteral("name")), QStringLiteral("Ann"));
        QCOMPARE(reopened.getBool(QStringLiteral("flag")), true);
        QCOMPARE(reopened.getString(QStringLiteral("theme")), QStringLiteral("plain_dark"));
        // The pattern matches names that go on after ".ini", such as a lock or temporary file
        // beside the settings. It covers the whole shared directory, so leftovers of earlier tests
        // would show too.
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("*.ini.*")}, QDir::Files), QStringList());
    }

    // A write in the background reads back at once and is on disk when its task
    // ends; of two that overlap, the newer stands; a refused one throws.
    void backgroundWrites()
    {
        const QString file = newFile();
        SettingsPreferenceStore store(file);
        // The task is kept and not yet waited for, so the next line reads the value while the
        // write may still be going on.
        QCoro::Task<> first = store.setValuesInBackground({{QStringLiteral("rate"), Value(1.2)}});
        QCOMPARE(store.getReal(QStringLiteral("rate")), 1.2);
        // Started before the first has been waited for, so both writes of the same key can be
        // pending together.
        QCoro::Task<> second = store.setValuesInBackground({{QStringLiteral("rate"), Value(1.5)}});
        QCOMPARE(store.getReal(QStringLiteral("rate")), 1.5);
        runTask(std::move(first));
        runTask(std::move(second));
        // A new store reads the file: 1.5 must stand there, and an older write that finished late
        // would have left 1.2.
        QCOMPARE(SettingsPreferenceStore(file).getReal(QStringLiteral("rate")), 1.5);
        store.setBool(QStringLiteral("flag"), true); // a synchronous write after them keeps them
        QCOMPARE(SettingsPreferenceStore(file).getReal(QStringLiteral("rate")), 1.5);

        const QString folder = m_dir.filePath(QStringLiteral("plainfile"));
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        SettingsPreferenceStore blocked(folder + QStringLiteral("/preferences.ini"));
        QString reason;
        try {
            // The call and the wait are both inside the try, so it makes no difference which of
            // them throws.
            runTask(blocked.setValuesInBackground({{QStringLiteral("rate"), Value(2.0)}}));
        } catch (const PreferenceWriteError &e) {
            reason = e.text();
        }
        QCOMPARE(reason, QDir::toNativeSeparators(folder + QStringLiteral("/preferences.ini")) +
                             QStringLiteral(" cannot be written"));
        // As with synchronous writes, a value that could not be saved still reads back from this
        // store.
        QCOMPARE(blocked.getReal(QStringLiteral("rate")), 2.0);
    }

    // Two stores on one file (two instances of the application): each write
    // keeps the keys only the other one changed.
    void twoWritersKeepEachOthersKeys()
    {
        const QString file = newFile();
        SettingsPreferenceStore first(file);
        // Both stores are opened before anything is written, so neither learns of the other's keys
        // at construction.
        SettingsPreferenceStore second(file);
        first.setString(QStringLiteral("theme"), QStringLiteral("plain_dark"));
        second.setBool(QStringLiteral("flag"), true);
        // The first store never set "flag". Writing just its own view of the preferences would
        // drop that key, so each write has to take in what the file holds by then.
        runTask(first.setValuesInBackground({{QStringLiteral("rate"), Value(1.5)}}));
        // Removing an unknown key still writes the file, so here the second store has to keep
        // "rate", which only the first one set.
        second.remove(QStringLiteral("theme_never_set"));
        const SettingsPreferenceStore reopened(file);
        QCOMPARE(reopened.getString(QStringLiteral("theme")), QStringLiteral("plain_dark"));
        QCOMPARE(reopened.getBool(QStringLiteral("flag")), true);
        QCOMPARE(reopened.getReal(QStringLiteral("rate")), 1.5);
    }
};

VORMELD_TEST_GUILESS_MAIN(TestPreferenceStore)
#include "tst_preference_store.moc"
