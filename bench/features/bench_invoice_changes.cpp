// The invoice list end to end at 1,000, 10,000 and 100,000 invoices, over a
// local backend at its default row cap that runs on a thread of its own (so
// that the main thread's time is the application's alone):
//  - opening the tab: from making the page to its first paint of the whole
//    list, the main thread's CPU time and the wall time, and the resident
//    memory it then holds and still holds once the page is gone, beside the
//    same with no invoices (each opening in a process of its own, signed in
//    before the count starts);
//  - one change: a REST write by another client (on the backend's thread), its
//    realtime frame, and the main thread's CPU time from the write to the
//    list repainted and the event loop quiet, for a new invoice (at the top,
//    newest first), a status change and a delete of random invoices.
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise. Prints
// the figures; asserts nothing. Arguments: the invoice counts to measure and
// "-n N" for N changes of each kind. Run a Release build.
#include "../startup/first_frame_probe.h"
#include "change_timing.h"
#include "data/core_providers.h"
#include "features/invoices/invoice_list_view.h"
#include "features/invoices/invoice_providers.h"
#include "features/invoices/invoices_screen.h"
#include "localbackend/local_backend.h"
#include "platform/async/clock.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/query_builder.h"
#include "platform/secrets/secret_store.h"
#include "support/run_task.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>

using namespace vormeld;
using vormeld::bench::median;
using vormeld::test::runTask;

namespace {

constexpr int kPasswordMs = 60000;
const char *const kStatuses[] = {"draft", "sent", "paid", "overdue", "cancelled"};

// Runs the event loop until `done()` holds; false after `timeoutMs`. The loop
// sleeps in its wait between events (a ticking timer wakes it to check), so
// that waiting costs the main thread no CPU time of its own.
template<typename Done>
bool spinUntil(Done done, int timeoutMs = 300000)
{
    QElapsedTimer timer;
    timer.start();
    QTimer tick;
    tick.start(5);
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Lets the event loop run for `ms` of wall time, so that the delayed
// layouts, paints and timers a change started have run.
void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    spinUntil([&] { return timer.elapsed() >= ms; });
}

// The local backend, at its default row cap, on a thread of its own, and a
// plain HTTP client on that thread for the writes of "another device".
class BackendThread : public QThread
{
public:
    BackendThread()
    {
        start();
        m_ready.acquire();
    }
    ~BackendThread() override
    {
        quit();
        wait();
    }

    QUrl url() const { return m_url; }
    QString anonKey() const { return m_anonKey; }

    // Sends one REST request from the backend's thread; `done` is set once
    // its reply is in, `failed` when it was not a success.
    void send(const QByteArray &verb, const QString &pathAndQuery, const QByteArray &body, const QString &token,
              std::atomic<bool> *done, std::atomic<bool> *failed)
    {
        QMetaObject::invokeMethod(
            m_writer,
            [=, this] {
                QNetworkRequest request(QUrl(m_url.toString() + pathAndQuery));
                request.setRawHeader("apikey", m_anonKey.toUtf8());
                request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
                request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
                request.setRawHeader("Prefer", "return=minimal");
                QNetworkReply *reply = m_nam->sendCustomRequest(request, verb, body);
                QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done, failed] {
                    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                    if (status < 200 || status >= 300)
                        failed->store(true);
                    done->store(true);
                    reply->deleteLater();
                });
            },
            Qt::QueuedConnection);
    }

protected:
    void run() override
    {
        QTemporaryDir dir;
        localbackend::LocalBackend backend;
        QString error;
        if (!backend.start(dir.path(), 0, QHostAddress::LocalHost, &error))
            qFatal("the local backend did not start: %s", qPrintable(error));
        QObject writer;
        QNetworkAccessManager nam;
        m_writer = &writer;
        m_nam = &nam;
        m_url = backend.url();
        m_anonKey = backend.anonKey();
        m_ready.release();
        exec();
        backend.stop();
    }

private:
    QSemaphore m_ready;
    QUrl m_url;
    QString m_anonKey;
    QObject *m_writer = nullptr;
    QNetworkAccessManager *m_nam = nullptr;
};

struct Account
{
    QString email;
    QString password;
};

std::unique_ptr<BackendClient> signedIn(const QUrl &url, const QString &anonKey, SecretStore &secrets,
                                        const Account &account, bool signUp)
{
    BackendConfig config;
    config.url = url;
    config.anonKey = anonKey;
    auto client = std::make_unique<BackendClient>(config, Clock::system(), secrets);
    runTask(client->initialize());
    if (signUp)
        runTask(client->auth().signUp(account.email, account.password), std::chrono::milliseconds(kPasswordMs));
    else
        runTask(client->auth().signInWithPassword(account.email, account.password),
                std::chrono::milliseconds(kPasswordMs));
    return client;
}

QString createdAt(int n)
{
    return QDateTime(QDate(2020, 1, 1), QTime(8, 0), Qt::UTC).addSecs(qint64(n) * 600).toString(Qt::ISODateWithMs);
}

QVariantMap invoice(const QString &userId, int n, quint32 r)
{
    const QDate issued = QDate(2020, 1, 1).addDays(n / 10);
    QVariantMap row{{"user_id", userId},
                    {"invoice_number", QStringLiteral("INV-%1").arg(n, 6, 10, QLatin1Char('0'))},
                    {"status", QLatin1String(kStatuses[r % 5])},
                    {"customer_name", QStringLiteral("Customer %1").arg(r % 997)},
                    {"issue_date", issued.toString(Qt::ISODate)},
                    {"tax_rate", 8},
                    {"created_at", createdAt(n)}};
    if (n % 4 != 0)
        row.insert("due_date", issued.addDays(30).toString(Qt::ISODate));
    return row;
}

// Writes `count` invoices of the client's user; their ids.
QStringList seed(BackendClient &client, int count)
{
    const QString userId = client.auth().currentSession()->user.id;
    QRandomGenerator random(count);
    QStringList ids;
    for (int from = 0; from < count; from += 1000) {
        QList<Row> rows;
        for (int n = from; n < std::min(count, from + 1000); ++n)
            rows << invoice(userId, n, random.generate());
        for (const Row &row : runTask(client.from("invoices").insert(rows).select("id").execute(), std::chrono::minutes(2)))
            ids << row.value("id").toString();
    }
    return ids;
}

std::vector<ProviderOverride> overridesFor(BackendClient &client)
{
    return {override(backendClientProvider, &client), override(clockProvider, static_cast<Clock *>(&Clock::system()))};
}

// Whether the page shows its list of `count` invoices (or, for none, the empty card).
bool showsAll(const InvoicesScreen &screen, int count)
{
    if (count == 0) {
        const auto *empty = screen.findChild<QWidget *>(QStringLiteral("emptyCard"));
        return empty && empty->isVisible();
    }
    return screen.list()->isVisible() && screen.invoiceModel()->rowCount() == count;
}

// One opening of the tab with the account's `count` invoices, in this process:
// prints "<cpu ms> <wall ms> <rss kB shown> <rss kB after leaving>", the memory
// counted from before the page was made.
int openOnce(const QUrl &url, const QString &anonKey, const Account &account, int count)
{
    InMemorySecretStore secrets;
    const auto client = signedIn(url, anonKey, secrets, account, false);
    {   // What any page costs the first time (fonts, styles, icons) is not the list's.
        ProviderContainer warm({overrideWith(invoicesProvider, [](Ref &) {
            return Stream<RowList>([](auto onData, auto) {
                onData(RowList());
                return Subscription();
            });
        })});
        InvoicesScreen screen(warm);
        screen.resize(600, 800);
        screen.show();
        screen.repaint();
        QApplication::processEvents();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    const qint64 before = bench::residentKb();
    QElapsedTimer wall;
    wall.start();
    const qint64 start = bench::threadCpuNs();
    {
        ProviderContainer container(overridesFor(*client));
        auto screen = std::make_unique<InvoicesScreen>(container);
        screen->resize(600, 800);
        screen->show();
        if (!spinUntil([&] { return showsAll(*screen, count); }))
            return 1;
        screen->repaint();
        const double ms = (bench::threadCpuNs() - start) / 1e6;
        const double wallMs = double(wall.nsecsElapsed()) / 1e6;
        const qint64 shown = bench::residentKb();
        screen.reset();
        // The list's provider goes one turn after its last watcher.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settle(100);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const qint64 left = bench::residentKb();
        std::printf("%.3f %.3f %lld %lld\n", ms, wallMs, shown - before, left - before);
    }
    return 0;
}

// The list's model has changed since `reset()`.
class ModelChanges
{
public:
    explicit ModelChanges(QAbstractItemModel *model)
    {
        const auto mark = [this] { m_changed = true; };
        QObject::connect(model, &QAbstractItemModel::rowsInserted, &m_context, mark);
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, &m_context, mark);
        QObject::connect(model, &QAbstractItemModel::rowsMoved, &m_context, mark);
        QObject::connect(model, &QAbstractItemModel::dataChanged, &m_context, mark);
        QObject::connect(model, &QAbstractItemModel::modelReset, &m_context, mark);
    }
    void reset() { m_changed = false; }
    bool changed() const { return m_changed; }

private:
    QObject m_context;
    bool m_changed = false;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (const qsizetype open = args.indexOf(QStringLiteral("--open")); open > 0 && open + 5 < args.size())
        return openOnce(QUrl(args.at(open + 1)), args.at(open + 2), {args.at(open + 3), args.at(open + 4)},
                        args.at(open + 5).toInt());
    const bench::ChangeArguments run = bench::changeArguments({1000, 10000, 100000}, 10);

    BackendThread backend;
    int accounts = 0;
    const auto account = [&] {
        ++accounts;
        return Account{QStringLiteral("bench%1@example.com").arg(accounts),
                       QStringLiteral("correct horse %1").arg(accounts)};
    };

    std::printf("opening the tab end to end: main-thread CPU and wall time to the first paint of the whole list,\n"
                "resident memory shown and after leaving (beside none: the same with no invoices)\n");
    std::printf("%8s %12s %12s %12s %12s %14s\n", "invoices", "open ms", "wall ms", "shown MB", "left MB",
                "shown - none");
    QList<int> openCounts{0};
    openCounts << run.counts;
    double noneShownMb = 0;
    QList<std::pair<Account, QStringList>> seeded;
    for (const int count : std::as_const(openCounts)) {
        const Account who = account();
        InMemorySecretStore secrets;
        const auto client = signedIn(backend.url(), backend.anonKey(), secrets, who, true);
        QStringList ids = seed(*client, count);
        if (count > 0)
            seeded.append({who, std::move(ids)});
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--open"), backend.url().toString(), backend.anonKey(), who.email, who.password,
                     QString::number(count)});
        // The backend answers on its own thread while this one waits.
        child.waitForFinished(-1);
        const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
        if (figures.size() != 4) {
            std::printf("%8d (failed)\n", count);
            continue;
        }
        const double shownMb = figures.at(2).toDouble() / 1024;
        if (count == 0)
            noneShownMb = shownMb;
        std::printf("%8d %12.1f %12.1f %12.1f %12.1f %14.1f\n", count, figures.at(0).toDouble(),
                    figures.at(1).toDouble(), shownMb, figures.at(3).toDouble() / 1024, shownMb - noneShownMb);
        std::fflush(stdout);
    }

    std::printf("one change end to end (a REST write from another client, its realtime frame, the list repainted),\n"
                "main-thread CPU from the write until quiet (median of %d)\n",
                run.changes);
    std::printf("%8s %12s %12s %12s\n", "invoices", "insert ms", "update ms", "delete ms");
    for (auto &[who, ids] : seeded) {
        const int count = int(ids.size());
        InMemorySecretStore secrets;
        const auto client = signedIn(backend.url(), backend.anonKey(), secrets, who, false);
        InMemorySecretStore writerSecrets;
        const auto writer = signedIn(backend.url(), backend.anonKey(), writerSecrets, who, false);
        const QString token = writer->auth().currentSession()->accessToken;
        const QString userId = writer->auth().currentSession()->user.id;

        ProviderContainer container(overridesFor(*client));
        InvoicesScreen screen(container);
        screen.resize(600, 800);
        screen.show();
        if (!spinUntil([&] { return showsAll(screen, count); })) {
            std::printf("%8d (the list did not load)\n", count);
            continue;
        }
        screen.repaint();
        settle(300);
        ModelChanges changes(screen.invoiceModel());

        QRandomGenerator random(count + 1);
        const auto measure = [&](const QByteArray &verb, const QString &pathAndQuery, const QByteArray &body) {
            std::atomic<bool> done = false, failed = false;
            changes.reset();
            const qint64 start = bench::threadCpuNs();
            backend.send(verb, pathAndQuery, body, token, &done, &failed);
            if (!spinUntil([&] { return done.load() && (failed.load() || changes.changed()); }, 60000))
                return -1.0;
            settle(50);
            const double ms = (bench::threadCpuNs() - start) / 1e6;
            return failed.load() ? -1.0 : ms;
        };
        const auto byId = [](const QString &id) { return QStringLiteral("/rest/v1/invoices?id=eq.") + id; };
        QList<double> inserts, updates, deletes;
        int next = count;
        for (int i = 0; i < run.changes; ++i) {
            QVariantMap row = invoice(userId, next++, random.generate());
            row.remove("created_at"); // now: at the top of the list
            inserts << measure("POST", QStringLiteral("/rest/v1/invoices"),
                               QJsonDocument(QJsonObject::fromVariantMap(row)).toJson(QJsonDocument::Compact));
            const QString changed = ids.at(int(random.bounded(qsizetype(ids.size()))));
            updates << measure("PATCH", byId(changed),
                               QJsonDocument(QJsonObject{{"status", QLatin1String(kStatuses[random.bounded(5)])},
                                                         {"customer_name", QStringLiteral("Renamed %1").arg(i)}})
                                   .toJson(QJsonDocument::Compact));
            const QString gone = ids.takeAt(int(random.bounded(qsizetype(ids.size()))));
            deletes << measure("DELETE", byId(gone), QByteArray());
        }
        std::printf("%8d %12.3f %12.3f %12.3f\n", count, median(inserts), median(updates), median(deletes));
        std::fflush(stdout);
    }
    return 0;
}
