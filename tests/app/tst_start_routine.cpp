// The start routine against the in-process local backend: the backend of the
// ".env" file or the defaults, the last run's session restored before the first
// screen, the version values and platform objects at the container's root, the
// non-fatal failures, and the window shown when the backend cannot be set up.

#include "app/start_failure_window.h"
#include "app/start_routine.h"
#include "app/vormeld_app.h"
#include "data/core_providers.h"
#include "platform/launcher/url_launcher.h"
#include "platform/notify/desktop_notifier.h"
#include "platform/prefs/preference_store.h"
#include "platform/speech/speech_synthesizer.h"
#include "router/router_provider.h"
#include "services/notification/notification_service.h"
#include "support/backend_fixture.h"
#include "support/holding_proxy.h"
#include "support/run_task.h"
#include "support/test_main.h"
#include "ui/widgets/message_bar.h"
#include "update/update_providers.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

using namespace vormeld;
using namespace vormeld::test;

namespace {

// Runs the whole start routine against local backends and checks the state it leaves behind. Each
// test builds a platform of in-memory fakes, seeds it through the raw pointers kept here, moves it
// into a StartRoutine and runs that to its end. The session is sampled in the finished signal, the
// container, windows and router afterwards. The pointers do not own anything: moving a unique_ptr
// leaves its object where it is, so they can be used for as long as the platform's new owner keeps
// the objects.
struct Fakes
{
    InMemorySecretStore *secrets;
    InMemoryPreferenceStore *preferences;
    InMemoryDesktopNotifier *notifier;
};

// The clock is kept as a plain pointer, so the caller's clock must outlive the platform and
// whatever the platform is moved into. Whatever `fakes` held before is overwritten.
AppPlatform fakePlatform(Clock &clock, Fakes &fakes)
{
    AppPlatform platform;
    platform.clock = &clock;
    auto secrets = std::make_unique<InMemorySecretStore>();
    auto preferences = std::make_unique<InMemoryPreferenceStore>();
    auto notifier = std::make_unique<InMemoryDesktopNotifier>();
    // The pointers must be taken before the moves below: a moved-from unique_ptr is null, and
    // get() would then return nullptr.
    fakes = {secrets.get(), preferences.get(), notifier.get()};
    platform.secrets = std::move(secrets);
    platform.preferences = std::move(preferences);
    platform.notifier = std::move(notifier);
    platform.speech = std::make_unique<InMemorySpeechSynthesizer>();
    platform.launcher = std::make_unique<RecordingUrlLauncher>();
    return platform;
}

// The file is closed, and so flushed, when `file` goes out of scope, which is before the caller
// can hand the path on. The folder is deleted with `dir`, so `dir` has to live until the start has
// read the file.
QString writeEnvFile(const QTemporaryDir &dir, const QByteArray &contents)
{
    const QString path = dir.filePath(QStringLiteral(".env"));
    QFile file(path);
    // write() returns the number of bytes taken, or -1 on an error, so comparing with the size
    // also catches a partial write. qFatal ends the whole run, because no test could mean anything
    // without its file.
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
        qFatal("could not write the .env file");
    return path;
}

QByteArray envFor(const localbackend::LocalBackend &backend)
{
    return "SUPABASE_URL=" + backend.url().toString().toUtf8() + "\nANON_KEY=" + backend.anonKey().toUtf8() + "\n";
}

// Names under ".invalid" are reserved and do not resolve, so a start that wrongly fell back to
// these defaults could not reach a backend, and its configured address would differ from the one
// expected.
BackendConfig unusedDefaults()
{
    BackendConfig config;
    config.url = QUrl(QStringLiteral("https://default.invalid"));
    config.anonKey = QStringLiteral("default-key");
    return config;
}

} // namespace

class TestStartRoutine : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test function, so the redirected folders apply to
    // every routine the tests create.
    void initTestCase()
    {
        // The start keeps its composed background in the cache folder: a test's own.
        QStandardPaths::setTestModeEnabled(true);
    }

    // The good path: a user's stored session is copied into the fake secret store, as if an
    // earlier run had left it there, and the backend offers a version newer than the running one.
    // Locals are destroyed in reverse order, so the routine goes before the folder, the user and
    // the clock it was given.
    void startsSignedInWithVersionValues()
    {
        BackendFixture f;
        auto &user = f.user();
        QVERIFY(!f.backend()
                     .insertRowAsService(QStringLiteral("app_versions"),
                                         {{QStringLiteral("platform"), QStringLiteral("windows")},
                                          {QStringLiteral("version"), QStringLiteral("2.1.0")},
                                          {QStringLiteral("download_url"), QStringLiteral("https://example.com/v.exe")},
                                          {QStringLiteral("force_update"), true}})
                     .isEmpty());
        QTemporaryDir dir;
        Fakes fakes{};
        AppPlatform platform = fakePlatform(f.clock(), fakes);
        // The session the last run stored.
        const auto stored = runTask(user.secrets->read(QStringLiteral("supabase_session")));
        // QVERIFY leaves the function when it fails, so the optional is known to hold a value
        // where it is dereferenced next.
        QVERIFY(stored);
        runTask(fakes.secrets->write(QStringLiteral("supabase_session"), *stored));

        StartRoutine routine(std::move(platform), {writeEnvFile(dir, envFor(f.backend())), unusedDefaults()});
        QString userAtFirstScreen;
        // Connected before run(), because the signal comes during it. Reading the session inside
        // the handler fixes what was true at that moment; a sign-in completed only later would
        // still be recorded as "signed out" and fail the comparison with the user's id.
        connect(&routine, &StartRoutine::finished, this, [&] {
            const auto &session = routine.backendClient()->auth().currentSession();
            userAtFirstScreen = session ? session->user.id : QStringLiteral("signed out");
        });
        // Has to be set before the run. Any warning that matches turns into a test failure, so a
        // fallback to the defaults or a failed version check cannot pass unnoticed behind
        // correct-looking values.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("dotenv|failed|Uncaught")));
        runTask(routine.run());

        QCOMPARE(userAtFirstScreen, user.id);
        QVERIFY(routine.rootView() && routine.rootView()->isVisible());
        QVERIFY(!routine.failureWindow());
        // The address comes from the file and not from unusedDefaults(), which shows that a
        // readable file wins over the defaults.
        QCOMPARE(routine.backendClient()->config().url, f.backend().url());

        ProviderContainer &root = *routine.container();
        QCOMPARE(root.read(currentVersionProvider), QStringLiteral("2.0.0.0"));
        QCOMPARE(root.read(latestVersionProvider), std::optional<QString>(QStringLiteral("2.1.0")));
        QCOMPARE(root.read(downloadUrlProvider), std::optional<QString>(QStringLiteral("https://example.com/v.exe")));
        QCOMPARE(root.read(forceUpdateProvider), true);
        QCOMPARE(root.read(backendClientProvider), routine.backendClient());
        // QCOMPARE wants both sides to have the same type, hence the casts to the interface. The
        // pointers are compared, so the container must hand out the very objects the platform was
        // built with, not equal ones.
        QCOMPARE(root.read(clockProvider), static_cast<Clock *>(&f.clock()));
        QCOMPARE(root.read(preferenceStoreProvider), static_cast<PreferenceStore *>(fakes.preferences));
        QCOMPARE(root.read(desktopNotifierProvider), static_cast<DesktopNotifier *>(fakes.notifier));
        QVERIFY(root.read(speechSynthesizerProvider));
        QVERIFY(root.read(urlLauncherProvider));
        QCOMPARE(fakes.notifier->appName(), std::optional<QString>(QStringLiteral("Vormeld AI")));
    }

    // A stored session this backend does not accept (here: signed by another
    // project) is refused at start, its refresh too: the first page is the sign-in.
    void aRefusedStoredSessionStartsAtTheSignIn()
    {
        BackendFixture f;
        // A second backend with a user of its own supplies a well-formed session that the first
        // backend did not issue.
        BackendFixture elsewhere;
        const auto stored = runTask(elsewhere.user().secrets->read(QStringLiteral("supabase_session")));
        QVERIFY(stored);
        QTemporaryDir dir;
        Fakes fakes{};
        AppPlatform platform = fakePlatform(f.clock(), fakes);
        runTask(fakes.secrets->write(QStringLiteral("supabase_session"), *stored));

        StartRoutine routine(std::move(platform), {writeEnvFile(dir, envFor(f.backend())), unusedDefaults()});
        // Starts as true so that the check below also fails if the finished signal never arrives.
        bool signedInAtFirstScreen = true;
        connect(&routine, &StartRoutine::finished, this,
                [&] { signedInAtFirstScreen = routine.backendClient()->auth().currentSession().has_value(); });
        runTask(routine.run());

        QVERIFY(!signedInAtFirstScreen);
        // Removing the stored session and moving to the login page may complete after run() has
        // returned, so both are polled instead of being checked once.
        QTRY_VERIFY(!fakes.secrets->values().contains(QStringLiteral("supabase_session")));
        QTRY_COMPARE(routine.container()->read(routerProvider)->currentLocation(), QStringLiteral("/login"));
    }

    // Every request waits before the backend sees it: the first page still
    // follows the stored session (none, a good one, one the backend refuses),
    // and the version values still arrive before it.
    void aSlowBackendStillStartsRight_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("no session") << QStringLiteral("none");
        QTest::newRow("restored session") << QStringLiteral("good");
        QTest::newRow("refused session") << QStringLiteral("refused");
    }
    void aSlowBackendStillStartsRight()
    {
        QFETCH(QString, stored);
        BackendFixture f;
        BackendFixture elsewhere;
        QVERIFY(!f.backend()
                     .insertRowAsService(QStringLiteral("app_versions"),
                                         {{QStringLiteral("platform"), QStringLiteral("windows")},
                                          {QStringLiteral("version"), QStringLiteral("2.1.0")},
                                          {QStringLiteral("download_url"), QStringLiteral("https://example.com/v.exe")}})
                     .isEmpty());
        Fakes fakes{};
        AppPlatform platform = fakePlatform(f.clock(), fakes);
        // "good" takes the session from the backend under test, "refused" takes it from the other
        // one, and "none" leaves the secret store empty. The same flag selects the expected
        // outcome further down.
        const bool restores = stored == QLatin1String("good");
        if (stored != QLatin1String("none")) {
            auto &from = restores ? f.user() : elsewhere.user();
            const auto session = runTask(from.secrets->read(QStringLiteral("supabase_session")));
            QVERIFY(session);
            runTask(fakes.secrets->write(QStringLiteral("supabase_session"), *session));
        }

        HoldingProxy proxy(quint16(f.backend().url().port()));
        // Holds every request, so nothing reaches the backend until the timer below lets it
        // through.
        proxy.holdIf = [](const ProxiedRequest &) { return true; };
        int heldAtOnce = 0;
        QTimer slow;
        slow.setInterval(250);
        // Lets one waiting request go per tick: three requests already waiting would leave at
        // about 250, 500 and 750 ms. The count is taken before the release, otherwise a single
        // waiting request would be recorded as zero.
        connect(&slow, &QTimer::timeout, this, [&] {
            heldAtOnce = std::max(heldAtOnce, proxy.heldCount());
            proxy.releaseOne();
        });
        slow.start();
        QTemporaryDir dir;
        // Built by hand because envFor() would give the backend's own address and bypass the
        // proxy. The key is still the backend's, as the proxy passes the requests on to it.
        const QByteArray env = "SUPABASE_URL=" + proxy.url().toString().toUtf8() + "\nANON_KEY="
                               + f.backend().anonKey().toUtf8() + "\n";
        StartRoutine routine(std::move(platform), {writeEnvFile(dir, env), unusedDefaults()});
        // Stays empty until the finished signal, so the watcher below also uses it to tell whether
        // the start is still under way.
        std::optional<QString> userAtFirstScreen;
        bool shownBeforeFinished = false;
        connect(&routine, &StartRoutine::finished, this, [&] {
            const auto &session = routine.backendClient()->auth().currentSession();
            userAtFirstScreen = session ? session->user.id : QStringLiteral("signed out");
        });
        QTimer watch;
        watch.setInterval(20);
        // Looks every 20 ms for a window that is visible before the start has finished. The view
        // may not exist yet at this stage, hence the null check before isVisible().
        connect(&watch, &QTimer::timeout, this, [&] {
            if (!userAtFirstScreen && routine.rootView() && routine.rootView()->isVisible())
                shownBeforeFinished = true;
        });
        watch.start();
        runTask(routine.run());

        QVERIFY(heldAtOnce > 0); // the start did wait on the backend
        QVERIFY(!shownBeforeFinished);
        QCOMPARE(userAtFirstScreen, std::optional<QString>(restores ? f.user().id : QStringLiteral("signed out")));
        QVERIFY(routine.rootView() && routine.rootView()->isVisible());
        QCOMPARE(routine.container()->read(latestVersionProvider), std::optional<QString>(QStringLiteral("2.1.0")));
        const QString location = routine.container()->read(routerProvider)->currentLocation();
        // With a restored session the location is checked at once, since the first page must
        // already be right. Without one the router is given time to arrive at the login page.
        if (restores)
            QVERIFY2(location != QLatin1String("/login"), qPrintable(location));
        else
            QTRY_COMPARE(routine.container()->read(routerProvider)->currentLocation(), QStringLiteral("/login"));
        slow.stop();
        // The hold rule is cleared before the release, so requests that follow from the released
        // replies are not held again with no timer left to free them.
        proxy.holdIf = {};
        proxy.releaseAll();
    }

    // Three things go wrong in one start: no file path is given, the backend has no version row,
    // and the notifier fails to initialize. The window must still appear, with the version values
    // from the backend left empty.
    void nonFatalFailuresStillStart()
    {
        BackendFixture f;
        Fakes fakes{};
        AppPlatform platform = fakePlatform(f.clock(), fakes);
        // Set through the kept pointer before the run, so the failure is in place when the routine
        // initializes the notifier.
        fakes.notifier->setInitializeFailure(QStringLiteral("No notification service"));
        BackendConfig defaults;
        // Here the defaults are really used, so they have to point at the running backend, unlike
        // unusedDefaults().
        defaults.url = f.backend().url();
        defaults.anonKey = f.backend().anonKey();

        StartRoutine routine(std::move(platform), {QString(), defaults});
        // Each ignoreMessage takes up one matching message and fails the test if none comes. A
        // repeat of the same warning is no longer covered and runs into failOnWarning.
        QTest::ignoreMessage(QtWarningMsg, "dotenv failed, using hardcoded fallback: File not found: .env");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Version check failed \\(non-fatal\\): ")));
        QTest::ignoreMessage(QtWarningMsg, "NotificationService init failed: No notification service");
        QTest::failOnWarning(QRegularExpression(QStringLiteral("dotenv|failed|Uncaught"))); // each line once
        runTask(routine.run());

        QVERIFY(routine.rootView() && routine.rootView()->isVisible());
        QCOMPARE(routine.backendClient()->config().url, f.backend().url());
        QVERIFY(!routine.backendClient()->auth().currentSession());
        ProviderContainer &root = *routine.container();
        // The running version is known even though the version check failed; only the values read
        // from the backend are absent.
        QCOMPARE(root.read(currentVersionProvider), QStringLiteral("2.0.0.0"));
        QCOMPARE(root.read(latestVersionProvider), std::nullopt);
        QCOMPARE(root.read(downloadUrlProvider), std::nullopt);
        QCOMPARE(root.read(forceUpdateProvider), false);

        // A reminder the desktop cannot show appears in the window instead.
        QTest::ignoreMessage(QtWarningMsg, "Reminders show in the application's window: No notification service");
        const auto notifications = root.read(notificationServiceProvider);
        // The appointment is 3600 s ahead with a lead of 30 minutes, so the reminder is due 1800 s
        // from now. Advancing the clock by exactly 30 minutes reaches that moment.
        runTask(notifications->scheduleAppointmentReminder(QStringLiteral("e1"), f.clock().now().addSecs(3600),
                                                           QStringLiteral("Ann"), 30, QStringLiteral("Check-up")));
        f.clock().advance(std::chrono::minutes(30));
        QTRY_VERIFY(MessageBar::current(routine.rootView()));
        QCOMPARE(MessageBar::current(routine.rootView())->text(),
                 QStringLiteral("Check-up: Appointment with Ann in 30min"));
    }

    // The address in the file has no scheme and is rejected. The start must report this and not
    // quietly move on to the defaults, which are well-formed here.
    void unusableBackendShowsWhy()
    {
        QTemporaryDir dir;
        ManualClock clock;
        Fakes fakes{};
        StartRoutine routine(fakePlatform(clock, fakes),
                             {writeEnvFile(dir, "SUPABASE_URL=project.example.com\nANON_KEY=k\n"), unusedDefaults()});
        // The pattern ends at the first line break, so the warning may carry further lines after
        // the error text.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Uncaught error: Exception: The backend address is "
                                                               "not a web address: project.example.com\n")));
        // A failed set-up does not come out of the task as an exception: run() completes, and the
        // outcome is read from the routine's windows.
        runTask(routine.run());

        QVERIFY(!routine.rootView());
        QVERIFY(!routine.backendClient());
        StartFailureWindow *window = routine.failureWindow();
        QVERIFY(window && window->isVisible());
        auto *text = window->findChild<QLabel *>(QStringLiteral("startFailureText"));
        QVERIFY(text);
        QCOMPARE(text->text(), QStringLiteral("Exception: The backend address is not a web address: project.example.com"));
        // Plain text keeps Qt from treating angle brackets in an error message as markup.
        QCOMPARE(text->textFormat(), Qt::PlainText);

        auto *quit = window->findChild<QPushButton *>(QStringLiteral("quitButton"));
        QVERIFY(quit);
        // The button ends the application's event loop.
        QTimer::singleShot(0, quit, &QPushButton::click);
        // Keeps a button that does nothing from hanging the run: after 10 s the loop ends with
        // code 1, which the comparison with 0 reports. Both timers must be set up before exec(),
        // because it blocks until the loop ends.
        QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(1); });
        QCOMPARE(QCoreApplication::exec(), 0);
    }
};

VORMELD_TEST_MAIN(TestStartRoutine)
#include "tst_start_routine.moc"
