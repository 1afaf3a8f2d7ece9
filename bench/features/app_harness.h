#pragma once

// The application as its start routine makes it, signed in, against a local
// backend that serves from a thread of its own, so that the main thread's CPU
// clock counts the application's work only, or, after serveFromProcess(),
// from a process of its own, so that this process's resident set is the
// application's alone. In-memory stores stand in for the desktop's (secret
// store, preferences, notifications, speech).

#include "bench_wait.h"
#include "app/start_routine.h"
#include "app/vormeld_app.h"
#include "localbackend/local_backend.h"
#include "platform/backend/backend_client.h"
#include "platform/launcher/url_launcher.h"
#include "platform/notify/desktop_notifier.h"
#include "platform/prefs/preference_store.h"
#include "platform/secrets/secret_store.h"
#include "platform/speech/speech_synthesizer.h"
#include "router/router_provider.h"
#include "support/run_task.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSemaphore>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace vormeld::bench {

// CPU time of the calling thread.
inline double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// A figure of /proc/PID/status in MB ("VmRSS", "RssAnon", ...), of this
// process when `pid` is 0.
inline double statusMb(const std::string &field, qint64 pid = 0)
{
    std::ifstream status(pid ? "/proc/" + std::to_string(pid) + "/status" : std::string("/proc/self/status"));
    std::string line;
    const std::string prefix = field + ':';
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::stod(line.substr(prefix.size())) / 1024.0;
    }
    return 0;
}

// Resident set of this process (VmRSS).
inline double residentMb()
{
    return statusMb("VmRSS");
}

// The part of it that is the process's own memory (RssAnon): without mapped
// files, the libraries and the local backend's memory-mapped database among
// them, which the system can take back at any time.
inline double residentAnonMb()
{
    return statusMb("RssAnon");
}

// A local backend on a temporary folder, living in and serving from its own thread.
class BackendThread : public QThread
{
public:
    BackendThread()
    {
        start();
        m_ready.acquire();
        if (!m_backend)
            qFatal("the local backend did not start: %s", qPrintable(m_error));
    }
    ~BackendThread() override { stop(); }

    // Ends the thread and closes the database; the folder stays until this
    // object goes.
    void stop()
    {
        quit();
        wait();
    }

    QString folder() const { return m_dir.path(); }
    QUrl url() const { return m_url; }
    QString anonKey() const { return m_anonKey; }

    // Runs `work` on the backend's thread and waits for it.
    void onBackend(const std::function<void(localbackend::LocalBackend &)> &work)
    {
        QMetaObject::invokeMethod(m_backend, [this, &work] { work(*m_backend); }, Qt::BlockingQueuedConnection);
    }

protected:
    void run() override
    {
        localbackend::LocalBackend backend;
        if (backend.start(m_dir.path(), 0, QHostAddress::LocalHost, &m_error)) {
            m_backend = &backend;
            m_url = backend.url();
            m_anonKey = backend.anonKey();
        }
        m_ready.release();
        if (m_backend)
            exec();
        m_backend = nullptr;
    }

private:
    QTemporaryDir m_dir;
    QSemaphore m_ready;
    localbackend::LocalBackend *m_backend = nullptr;
    QString m_error;
    QUrl m_url;
    QString m_anonKey;
};

// The local backend's program (as scripts/run starts it) serving a data folder.
class BackendProcess
{
public:
    explicit BackendProcess(const QString &folder)
    {
        m_process.setProgram(QStringLiteral(VORMELD_LOCAL_BACKEND_PROGRAM));
        m_process.setArguments({QStringLiteral("--data"), folder, QStringLiteral("--port"), QStringLiteral("0")});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        // "vormeld-local-backend listening on URL anon key KEY"
        if (!m_process.waitForStarted() || !m_process.waitForReadyRead(30000))
            qFatal("the local backend's program did not start: %s", qPrintable(m_process.errorString()));
        const QStringList words = QString::fromUtf8(m_process.readLine()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const qsizetype at = words.indexOf(QStringLiteral("on"));
        if (at < 0 || at + 1 >= words.size())
            qFatal("the local backend's program said no address");
        m_url = QUrl(words.at(at + 1));
    }
    ~BackendProcess()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }

    QUrl url() const { return m_url; }
    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
    QUrl m_url;
};

// The started application with a signed-up user's session restored.
class RunningApp
{
public:
    RunningApp()
    {
        QStandardPaths::setTestModeEnabled(true);
        BackendConfig config;
        config.url = m_backend.url();
        config.anonKey = m_backend.anonKey();
        m_client = std::make_unique<BackendClient>(config, Clock::system(), m_secrets);
        test::runTask(m_client->initialize());
        const AuthResponse signedUp =
            test::runTask(m_client->auth().signUp(QStringLiteral("owner@example.com"), QStringLiteral("correct horse 1")),
                          std::chrono::seconds(60));
        if (!signedUp.session)
            qFatal("sign-up gave no session");
        m_userId = signedUp.session->user.id;
        const auto stored = test::runTask(m_secrets.read(QStringLiteral("supabase_session")));
        if (!stored)
            qFatal("no stored session");
        m_session = *stored;
        writeEnv(config.url);
    }

    BackendThread &backend() { return m_backend; }
    const QString &userId() const { return m_userId; }
    // The user's own client (the one that signed up), for writes as the user;
    // none after serveFromProcess().
    BackendClient &client()
    {
        if (!m_client)
            qFatal("the signed-up user's client went with the backend's thread");
        return *m_client;
    }

    // Before start(): the backend's thread stops and the backend's program
    // serves the same folder (rows, users and keys) from a process of its
    // own; the memory its thread and the seeding left is given back. This
    // process's resident set is then the application's own, as in use, and
    // backendPid() tells where the backend's is.
    void serveFromProcess()
    {
        m_client.reset();
        m_backend.stop();
        m_process = std::make_unique<BackendProcess>(m_backend.folder());
        writeEnv(m_process->url());
#ifdef __GLIBC__
        malloc_trim(0);
#endif
    }
    qint64 backendPid() const { return m_process ? m_process->pid() : 0; }

    // Writes rows as the server would, on the backend's thread.
    void insert(const QString &table, const QList<QVariantMap> &rows)
    {
        m_backend.onBackend([&](localbackend::LocalBackend &b) {
            for (const QVariantMap &row : rows) {
                QString error;
                if (b.insertRowAsService(table, row, &error).isEmpty())
                    qFatal("insert into %s: %s", qPrintable(table), qPrintable(error));
            }
        });
    }

    // Takes the server-set role (see LocalBackend::setUserRole) into the
    // session the application starts with.
    void refreshSession()
    {
        test::runTask(m_client->auth().refreshSession());
        const auto stored = test::runTask(m_secrets.read(QStringLiteral("supabase_session")));
        if (!stored)
            qFatal("no stored session");
        m_session = *stored;
    }

    // Starts the application (after the rows are in) and waits for its window.
    void start()
    {
        AppPlatform platform;
        auto secrets = std::make_unique<InMemorySecretStore>();
        test::runTask(secrets->write(QStringLiteral("supabase_session"), m_session));
        platform.secrets = std::move(secrets);
        platform.preferences = std::make_unique<InMemoryPreferenceStore>();
        platform.notifier = std::make_unique<InMemoryDesktopNotifier>();
        platform.speech = std::make_unique<InMemorySpeechSynthesizer>();
        platform.launcher = std::make_unique<RecordingUrlLauncher>();
        BackendConfig unused;
        unused.url = QUrl(QStringLiteral("https://default.invalid"));
        unused.anonKey = QStringLiteral("unused");
        m_routine = std::make_unique<StartRoutine>(std::move(platform), StartOptions{m_envPath, unused});
        test::runTask(m_routine->run(), std::chrono::seconds(60));
        if (!m_routine->rootView())
            qFatal("the application did not start");
    }

    VormeldApp &window() { return *m_routine->rootView(); }
    ProviderContainer &container() { return *m_routine->container(); }
    Router &router() { return *container().read(routerProvider); }

private:
    void writeEnv(const QUrl &url)
    {
        const QString envPath = m_dir.filePath(QStringLiteral("bench.env"));
        QFile env(envPath);
        if (!env.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(envPath));
        env.write("SUPABASE_URL=" + url.toString().toUtf8() + "\nANON_KEY=" + m_backend.anonKey().toUtf8() + "\n");
        m_envPath = envPath;
    }

    BackendThread m_backend;
    std::unique_ptr<BackendProcess> m_process;
    InMemorySecretStore m_secrets;
    std::unique_ptr<BackendClient> m_client;
    QTemporaryDir m_dir;
    QString m_userId;
    QString m_session;
    QString m_envPath;
    std::unique_ptr<StartRoutine> m_routine;
};

// Main-thread CPU and wall time from `start` until the event loop is quiet: a
// window of `quietMs` in which the main thread spent under 3% of it (a
// spinning loader or a caret costs less than that). The figures stop at the
// start of that window.
struct UntilQuiet
{
    double cpuMs = 0;
    double wallMs = 0;
    bool timedOut = false;
};

inline UntilQuiet runUntilQuiet(double cpuStart, const QElapsedTimer &wall, int quietMs = 150, int timeoutMs = 10000)
{
    constexpr int kSliceMs = 10;
    const int slices = quietMs / kSliceMs;
    QList<std::pair<double, double>> samples; // (wall, cpu) at each slice's end
    samples.append({double(wall.nsecsElapsed()) / 1e6, threadCpuMs()});
    while (true) {
        // Waits for events (processEvents alone would spin and count the
        // spinning as the page's work).
        QEventLoop slice;
        QTimer::singleShot(kSliceMs, &slice, &QEventLoop::quit);
        slice.exec();
        samples.append({double(wall.nsecsElapsed()) / 1e6, threadCpuMs()});
        if (samples.size() > slices) {
            const auto &from = samples.at(samples.size() - 1 - slices);
            const auto &to = samples.last();
            if (to.second - from.second < 0.03 * (to.first - from.first))
                return {from.second - cpuStart, from.first, false};
        }
        if (samples.last().first > timeoutMs)
            return {samples.last().second - cpuStart, samples.last().first, true};
    }
}

// The longest stretch the main thread worked without going back to wait for
// events, from begin(): while it lasts the window neither repaints nor answers
// a key or a click. A stretch starts when the event loop wakes and ends when it
// is about to wait again; begin() starts one, since what the caller does next
// (a page built on a tab click) runs before the loop gets a turn.
class StallMeter : public QObject
{
public:
    StallMeter()
    {
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] {
            if (!m_working) {
                m_working = true;
                m_since.start();
            }
        });
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { endStretch(); });
    }
    void begin()
    {
        m_longestMs = 0;
        m_working = true;
        m_since.start();
    }
    double longestMs()
    {
        endStretch();
        return m_longestMs;
    }

private:
    void endStretch()
    {
        if (m_working)
            m_longestMs = std::max(m_longestMs, double(m_since.nsecsElapsed()) / 1e6);
        m_working = false;
    }

    QElapsedTimer m_since;
    double m_longestMs = 0;
    bool m_working = false;
};

} // namespace vormeld::bench
