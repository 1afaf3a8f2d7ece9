// Start to first frame and resident memory of the application against a bare
// Qt Widgets window of the same size built with the same flags, the two run
// one after the other in turns. Needs a display and a session bus with a secret
// service, as a desktop has:
//   xvfb-run -a dbus-run-session -- scripts/with-session-services build-release/bench/startup/bench_startup
// Starts a local backend of its own and measures three starts: signed out (the
// sign-in page), with the last session restored (the home page), and the
// memory once the customer list shows 10,000 customers. Prints ratios; asserts
// nothing. With --serve (or --serve-signed-out, storing no session) it only sets up the backend, the stored session and
// the 10,000 customers, prints the ".env" file to start bench_start_app with
// (for a profiler), and serves until it is stopped.
// With VORMELD_BENCH_MEMORY=1 in the environment every measured program also
// prints where its resident memory lies ("memory ..." on stderr: heap, other
// anonymous memory, libraries, fonts, files, the allocator's counts and the
// peak); with VORMELD_BENCH_MEMORY=/some/prefix it keeps its whole
// /proc/self/smaps as /some/prefix-<frame|customers>.smaps.
#include "first_frame_probe.h"
#include "localbackend/local_backend.h"
#include "platform/backend/backend_client.h"
#include "platform/secrets/keychain_secret_store.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace vormeld;

namespace {

constexpr int kRounds = 12;
constexpr int kCustomers = 10000;

struct Run
{
    double frameMs = -1;
    qint64 frameRssKb = -1;
    qint64 customersRssKb = -1;
};

Run runChild(const QString &program, const QStringList &args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    const qint64 start = bench::monotonicNs();
    process.start(program, args);
    loop.exec();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
    Run run;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() < 4)
            continue;
        if (words.at(0) == "frame") {
            run.frameMs = (words.at(1).toLongLong() - start) / 1e6;
            run.frameRssKb = words.at(3).toLongLong();
        } else if (words.at(0) == "customers") {
            run.customersRssKb = words.at(3).toLongLong();
        }
    }
    return run;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values.at(values.size() / 2);
}

void compare(const char *what, const QString &anchor, const QString &app, const QStringList &appArgs)
{
    QList<double> anchorMs, appMs, anchorRss, appRss;
    for (int round = 0; round < kRounds; ++round) {
        const Run a = runChild(anchor, {});
        const Run b = runChild(app, appArgs);
        if (a.frameMs < 0 || b.frameMs < 0) {
            std::printf("%s: a run of the %s showed no frame\n", what, a.frameMs < 0 ? "bare window" : "app");
            return;
        }
        anchorMs.append(a.frameMs);
        appMs.append(b.frameMs);
        anchorRss.append(a.frameRssKb);
        appRss.append(b.frameRssKb);
    }
    const double ma = median(anchorMs), mb = median(appMs);
    std::printf("%-34s bare window %7.1f ms  app %7.1f ms  ratio %5.2f   rss %6.0f / %6.0f kB  ratio %5.2f\n", what, ma,
                mb, mb / ma, median(anchorRss), median(appRss), median(appRss) / median(anchorRss));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString dir = QCoreApplication::applicationDirPath();
    const QString anchor = dir + QStringLiteral("/bench_anchor_window");
    const QString program = dir + QStringLiteral("/bench_start_app");

    QTemporaryDir data;
    localbackend::LocalBackend backend;
    QString error;
    if (!backend.start(data.path(), 0, QHostAddress::LocalHost, &error))
        qFatal("the local backend did not start: %s", qPrintable(error));
    const QString envPath = data.filePath(QStringLiteral("bench.env"));
    QFile env(envPath);
    if (!env.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(envPath));
    env.write("SUPABASE_URL=" + backend.url().toString().toUtf8() + "\nANON_KEY=" + backend.anonKey().toUtf8() + "\n");
    env.close();
    const QStringList appArgs{QStringLiteral("--env"), envPath};
    const bool signedOut = QCoreApplication::arguments().contains(QStringLiteral("--serve-signed-out"));
    const bool serve = signedOut || QCoreApplication::arguments().contains(QStringLiteral("--serve"));

    // The application keeps its session in the desktop's secret store.
    KeychainSecretStore keychain;
    const QString sessionKey = QStringLiteral("supabase_session");
    test::runTask(keychain.remove(sessionKey));

    std::printf("start to first frame, %d rounds each, medians (xvfb; the app against a local backend)\n", kRounds);
    if (!serve)
        compare("signed out (sign-in page):", anchor, program, appArgs);

    BackendConfig config;
    config.url = backend.url();
    config.anonKey = backend.anonKey();
    InMemorySecretStore secrets;
    BackendClient client(config, Clock::system(), secrets);
    test::runTask(client.initialize());
    const AuthResponse signedUp =
        test::runTask(client.auth().signUp(QStringLiteral("owner@example.com"), QStringLiteral("correct horse 1")));
    if (!signedUp.session)
        qFatal("sign-up gave no session");
    const auto stored = test::runTask(secrets.read(sessionKey));
    if (!stored)
        qFatal("no stored session");
    if (!signedOut)
        test::runTask(keychain.write(sessionKey, *stored));
    if (!serve)
        compare("session restored (home page):", anchor, program, appArgs);

    const QString userId = signedUp.session->user.id;
    for (int i = 0; i < kCustomers; ++i) {
        QVariantMap row{{"user_id", userId},
                        {"name", QStringLiteral("Customer %1").arg(i, 5, 10, QLatin1Char('0'))},
                        {"is_company", i % 7 == 0}};
        if (i % 3 != 0)
            row.insert("email", QStringLiteral("customer%1@example.com").arg(i));
        if (i % 2 == 0)
            row.insert("phone", QStringLiteral("+32 9 %1").arg(i));
        if (backend.insertRowAsService(QStringLiteral("customers"), row, &error).isEmpty())
            qFatal("insert failed: %s", qPrintable(error));
    }
    if (serve) {
        std::printf("serving; start: bench_start_app --env %s [--customers %d]\n", qPrintable(envPath), kCustomers);
        std::fflush(stdout);
        return app.exec();
    }
    QList<double> anchorRss, appRss;
    for (int round = 0; round < 3; ++round) {
        anchorRss.append(runChild(anchor, {}).frameRssKb);
        const Run run = runChild(program, appArgs + QStringList{QStringLiteral("--customers"), QString::number(kCustomers)});
        appRss.append(run.customersRssKb);
    }
    std::printf("%-34s bare window %6.0f kB  app %6.0f kB  ratio %5.2f\n", "rss, 10,000 customers shown:",
                median(anchorRss), median(appRss), median(appRss) / median(anchorRss));
    test::runTask(keychain.remove(sessionKey));
    return 0;
}
