/*
 * Assembles the local backend: one HTTP server in front of auth, rest, storage, functions and
 * realtime parts that share a database, a clock and a signing key kept in the data folder. A
 * request's head is judged first for route, key and upload token; the body limit follows from the
 * same head, and the finished request goes to the part its path prefix names. Starting builds the
 * parts in order of dependence, and stopping settles waiting writes and then takes them down in
 * reverse. Settings, function handlers and token request totals live in the private struct and
 * outlast a restart.
 */
#include "localbackend/local_backend.h"

#include "localbackend/ai_functions.h"
#include "localbackend/auth_api.h"
#include "localbackend/database.h"
#include "localbackend/functions_api.h"
#include "localbackend/gateway.h"
#include "localbackend/http_server.h"
#include "localbackend/jwt.h"
#include "localbackend/domain_mail_functions.h"
#include "localbackend/mail_functions.h"
#include "localbackend/social_functions.h"
#include "localbackend/realtime_api.h"
#include "localbackend/rest_api.h"
#include "localbackend/shared_commit.h"
#include "localbackend/row_security.h"
#include "localbackend/storage_api.h"
#include "localbackend/store.h"

#include "platform/async/clock.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vormeld::localbackend {

FunctionReply FunctionReply::json(int status, const QJsonObject &body)
{
    return FunctionReply{status, QJsonDocument(body).toJson(QJsonDocument::Compact), "application/json", {}};
}

FunctionReply FunctionReply::error(int status, const QString &text)
{
    return json(status, QJsonObject{{"error", text}});
}

// Everything but letters, digits and - . _ ~ is escaped, so a value cannot end its own query
// parameter: a+b@c becomes a%2Bb%40c.
QString queryValue(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

namespace {

// The rest reply in tooLarge spells out 6 MB, so the two must change together.
constexpr qint64 requestBodyLimit = 6 * 1024 * 1024;
constexpr qint64 uploadBodyLimit = 50 * 1024 * 1024;
// Counted from the creation time stored with the secret, not from now: 315,360,000 seconds.
constexpr qint64 anonKeyLifetimeSeconds = 10LL * 365 * 24 * 3600;

// The closing slash is part of each prefix: /auth/v1 without it matches no route, and routeOf
// returns what follows the slash.
const QByteArray authPrefix = "/auth/v1/";
const QByteArray restPrefix = "/rest/v1/";
const QByteArray storagePrefix = "/storage/v1/";
const QByteArray functionsPrefix = "/functions/v1/";

struct FolderKeys
{
    QByteArray secret;
    qint64 created = 0;
};

// The signing secret of a data folder, created on first use with owner-only
// permissions and never written anywhere else.
std::optional<FolderKeys> folderKeys(const QString &dataDir, QString *error)
{
    if (!QDir().mkpath(dataDir)) {
        *error = QStringLiteral("cannot create the data folder %1").arg(dataDir);
        return std::nullopt;
    }
    QFile::setPermissions(dataDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString path = dataDir + "/jwt-secret.json";
    const QByteArray nativePath = QFile::encodeName(path);
    // O_EXCL lets just one start create the file, so an existing secret is never overwritten,
    // which would void the tokens signed with it. The mode applies from creation, before any
    // secret byte is written. A failed open is not an error yet: the read below tells an existing
    // file from one that could not be made.
    const int fd = ::open(nativePath.constData(), O_WRONLY | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
    if (fd >= 0) {
        const QJsonObject o{{"secret", QString::fromLatin1(base64Url(randomBytes(48)))},
                            {"created", QDateTime::currentSecsSinceEpoch()}};
        const QByteArray text = QJsonDocument(o).toJson(QJsonDocument::Compact);
        const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
        ::close(fd);
        // A half-written file would block later starts, because creation is skipped once the path
        // exists, so it is taken away.
        if (!written) {
            QFile::remove(path);
            *error = QStringLiteral("cannot write %1").arg(path);
            return std::nullopt;
        }
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(path);
        return std::nullopt;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    FolderKeys keys{QByteArray::fromBase64(o.value("secret").toString().toLatin1(), QByteArray::Base64UrlEncoding),
                    qint64(o.value("created").toDouble())};
    // A file that is not JSON or lacks the secret field also ends here, since its secret decodes
    // to nothing. New secrets have 48 bytes.
    if (keys.secret.size() < 32) {
        *error = QStringLiteral("%1 holds no usable secret").arg(path);
        return std::nullopt;
    }
    return keys;
}

// Signed afresh on each call, yet the same each time, because iat and exp come from the stored
// creation time. Clients can therefore keep the key across restarts.
QString anonKeyOf(const FolderKeys &keys)
{
    const Jwt jwt(keys.secret);
    return QString::fromLatin1(jwt.sign(QJsonObject{{"iss", "supabase"},
                                                    {"ref", "local"},
                                                    {"role", "anon"},
                                                    {"iat", keys.created},
                                                    {"exp", keys.created + anonKeyLifetimeSeconds}}));
}

QString databasePath(const QString &dataDir)
{
    return dataDir + "/backend.sqlite3";
}

HttpResponse corsPreflight()
{
    HttpResponse r;
    r.status = 200;
    r.setHeader("Access-Control-Allow-Origin", "*");
    r.setHeader("Access-Control-Allow-Methods", "GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS");
    // A browser refuses the real call if it carries a custom header missing from this list, so a
    // new client header has to be added here.
    r.setHeader("Access-Control-Allow-Headers",
                "authorization, x-client-info, apikey, content-type, x-upsert, prefer, range, accept-profile, "
                "content-profile, x-supabase-api-version, x-region");
    return r;
}

// Each part has its own JSON shape for errors, chosen here by prefix because the refusal comes
// before the request reaches the part.
HttpResponse tooLarge(const HttpRequest &head)
{
    if (head.path.startsWith(authPrefix))
        return HttpResponse::json(413, R"({"code":"request_too_large","message":"Request body too large"})");
    if (head.path.startsWith(restPrefix)) {
        return HttpResponse::json(
            413, R"({"code":"PGRST413","details":"The request body is larger than 6 MB.","hint":null,"message":"Payload Too Large"})");
    }
    if (head.path.startsWith(storagePrefix)) {
        return HttpResponse::json(
            413, R"({"statusCode":"413","code":"EntityTooLarge","error":"Payload too large","message":"The object exceeded the maximum allowed size"})");
    }
    if (head.path.startsWith(functionsPrefix))
        return HttpResponse::json(413, R"({"error":"Payload Too Large"})");
    return HttpResponse::json(413, R"({"message":"Payload Too Large"})");
}

QString routeOf(const QByteArray &path, const QByteArray &prefix)
{
    // The prefix is cut off by length before decoding, so the path must already be known to start
    // with it. For /rest/v1/a%20b the route is "a b".
    return QString::fromUtf8(QByteArray::fromPercentEncoding(path.mid(prefix.size())));
}

} // namespace

// The pointers from db to server are null while stopped, and the accessors test them; mail and
// domainMail last as long as the object. The settings at the top are kept for the next start.
struct LocalBackend::Private
{
    Clock *clock = &Clock::system();
    ConnectionLimits limits;
    std::chrono::seconds lifetime{3600};
    qint64 maxRows = LocalBackend::kDefaultMaxRows;
    std::chrono::milliseconds statementTimeout = LocalBackend::kDefaultStatementTimeout;
    std::optional<std::chrono::milliseconds> eventLoopSlice;
    QString dataDir;
    QString anonKey;
    QHostAddress host;

    Jwt jwt;
    std::unique_ptr<Database> db;
    std::unique_ptr<Store> store;
    std::unique_ptr<Gateway> gateway;
    std::unique_ptr<AuthApi> auth;
    std::unique_ptr<RestApi> rest;
    std::unique_ptr<StorageApi> storage;
    std::unique_ptr<RealtimeApi> realtime;
    std::unique_ptr<HttpServer> server;
    FunctionsApi functions;
    std::unique_ptr<MailFunctions> mail;
    std::unique_ptr<DomainMailFunctions> domainMail;
    std::unique_ptr<ScheduledPostWatch> scheduledPosts;
    // Kept across restarts, as the test hooks promise.
    QHash<QString, int> earlierTokenRequests;

    // A refusal the head alone decides: an unknown route, no or an unknown
    // key, and for an upload a token that is not a user's.
    std::optional<HttpResponse> refuseFromHead(const HttpRequest &head) const;
    void dispatch(const HttpRequest &request, const HttpResponder &responder);
    FunctionReply deleteAccount(const FunctionCall &call);
    // Empties the write-ahead log now, or as soon as no other connection needs it.
    void truncateLogSoon(int attempt = 0);
};

std::optional<HttpResponse> LocalBackend::Private::refuseFromHead(const HttpRequest &head) const
{
    if (head.method == "OPTIONS")
        return std::nullopt;
    const QByteArray &path = head.path;
    const bool storageRoute = path.startsWith(storagePrefix);
    // Public objects are read without a key, so this test has to come before the key check.
    if (storageRoute && StorageApi::isPublicRead(head, routeOf(path, storagePrefix)))
        return std::nullopt;
    const bool known = path.startsWith(authPrefix) || path.startsWith(restPrefix) || storageRoute
        || path.startsWith(functionsPrefix);
    // dispatch relies on this refusal: it sends whatever matches none of its first three prefixes
    // to the functions.
    if (!known)
        return HttpResponse::json(404, R"({"message":"no Route matched with those values"})");
    const bool openFunction = path.startsWith(functionsPrefix) && functions.isOpen(routeOf(path, functionsPrefix));
    if (const auto refusal = openFunction ? std::nullopt : gateway->refuseApiKey(head))
        return refusal;
    // Uploads may be as large as 50 MB, so the caller is judged before the body arrives. Without a
    // valid token the answer is InvalidJWT; a valid token that names no user gets AccessDenied.
    if (storageRoute && StorageApi::isUpload(head, routeOf(path, storagePrefix))) {
        // As storage answers them (HTTP 400, the real status in the body).
        auto storageError = [](const char *status, const char *code, const char *error, const QString &message) {
            return HttpResponse::json(400, QJsonDocument(QJsonObject{{"statusCode", status}, {"code", code},
                                                                     {"error", error}, {"message", message}})
                                               .toJson(QJsonDocument::Compact));
        };
        Gateway::TokenProblem problem;
        const auto caller = gateway->caller(head, &problem);
        if (!caller) {
            return storageError("403", "InvalidJWT", "Unauthorized",
                                problem.failure == Jwt::Failure::Expired ? "jwt expired" : "invalid signature");
        }
        if (caller->principal.userId.isEmpty())
            return storageError("403", "AccessDenied", "Unauthorized", "new row violates row-level security policy");
    }
    return std::nullopt;
}

void LocalBackend::Private::dispatch(const HttpRequest &request, const HttpResponder &responder)
{
    // The route and key were checked from the head (refuseFromHead).
    if (request.method == "OPTIONS") {
        responder.send(corsPreflight());
        return;
    }
    const QByteArray &path = request.path;
    if (path.startsWith(authPrefix))
        auth->handle(request, routeOf(path, authPrefix), responder);
    else if (path.startsWith(restPrefix))
        rest->handle(request, routeOf(path, restPrefix), responder);
    else if (path.startsWith(storagePrefix))
        storage->handle(request, routeOf(path, storagePrefix), responder);
    else
        functions.handle(request, routeOf(path, functionsPrefix), responder, *store, *gateway, *clock);
}

// Removes everything of the caller: their rows (and the rows owned through
// them), their stored objects, their sessions and the account itself, in one
// transaction, so that no write of another session can land between and
// leave a row whose owner is gone. The stored files follow once it is on disk.
FunctionReply LocalBackend::Private::deleteAccount(const FunctionCall &call)
{
    auto reply = [](int status, const QJsonObject &body) {
        return FunctionReply{status, QJsonDocument(body).toJson(QJsonDocument::Compact), "application/json", {}};
    };
    if (call.userId.isEmpty())
        return reply(401, QJsonObject{{"error", "Not authenticated"}});
    const Principal who = Principal::user(call.userId);
    SharedCommit &shared = db->shared();
    // Other clients' writes go to disk on their own, before this transaction.
    shared.settle();
    // Stays empty if a table could not be cleared, which also keeps the account from being deleted
    // below.
    std::optional<QStringList> blobs;
    bool committed = false;
    {
        // This guard and the next live to the end of the block, which therefore holds the whole
        // transaction, from begin to settle or abandon.
        const Store::SharingCommits sharing(*store, false);
        // The account's rows must not stay readable in the file's free pages.
        const Database::SecureDelete zeroed(*db);
        bool done = shared.begin();
        for (const QString &table : servedTables()) {
            if (!done)
                break;
            // Just the tables with an owner policy are cleared directly. The delete runs as the
            // user with an empty filter, so the filter itself does not narrow the rows.
            if (policyFor(table)->kind != Policy::Kind::Owner)
                continue;
            ApiError error;
            done = store->remove(who, table, Filter(), {}, &error).has_value();
            if (!done)
                qWarning().noquote() << "[localbackend] account deletion:" << table << error.message;
        }
        if (done)
            blobs = storage->removeObjectRowsOf(call.userId);
        // The account goes last and only if all before it worked; one failure leaves done false
        // and the whole transaction is abandoned.
        done = blobs && auth->deleteUser(call.userId);
        if (done) {
            // The callback writes to a local, so it has to run before settle returns. committed
            // stays false if it reports failure, and the client then gets the 500 reply.
            store->whenCommitted([&committed](bool ok) { committed = ok; });
            shared.settle();
        } else {
            shared.abandon();
        }
    }
    if (!committed)
        return reply(500, QJsonObject{{"error", "Deletion failed. Please try again."}});
    // The files go after the commit, because a file deleted earlier could not be restored if the
    // transaction failed.
    storage->removeBlobs(*blobs);
    // Nor in the write-ahead log, which would hold them until a clean stop.
    truncateLogSoon();
    return reply(200, QJsonObject{{"success", true}});
}

void LocalBackend::Private::truncateLogSoon(int attempt)
{
    // A read on a worker connection may hold the log for up to its deadline.
    constexpr int attempts = 60;
    // The log is tried before the count is checked, so there are up to 60 tries, numbered 0 to 59
    // and one second apart.
    if (db->truncateLog() || attempt + 1 >= attempts || !server)
        return;
    // The server is the timer's context object, so destroying it in stop cancels the retry before
    // the database goes away.
    QTimer::singleShot(std::chrono::seconds(1), server.get(), [this, attempt] { truncateLogSoon(attempt + 1); });
}

LocalBackend::LocalBackend(QObject *parent) : QObject(parent), d(std::make_unique<Private>())
{
    // Handlers are set once here and stay through restarts. They hold the Private pointer, which
    // owns the function table and so outlives them.
    d->functions.setHandler("delete_account",
                            [p = d.get()](const FunctionCall &call, FunctionContext &) { return p->deleteAccount(call); });
    d->functions.setHandler("generate_ai2", generateAi2);
    // db and store are replaced on every start and dataDir may change, so the mail parts get
    // functions that look them up when called instead of pointers that would go stale.
    d->mail = std::make_unique<MailFunctions>([p = d.get()] { return p->db.get(); },
                                              [p = d.get()] { return p->store.get(); },
                                              [p = d.get()] { return p->dataDir; });
    d->mail->registerIn(d->functions);
    d->domainMail = std::make_unique<DomainMailFunctions>([p = d.get()] { return p->db.get(); },
                                                          [p = d.get()] { return p->store.get(); },
                                                          [p = d.get()] { return p->dataDir; });
    d->domainMail->registerIn(d->functions);
    registerSocialFunctions(d->functions);
}

LocalBackend::~LocalBackend()
{
    stop();
}

bool LocalBackend::start(const QString &dataDir, quint16 port, const QHostAddress &host, QString *error)
{
    stop();
    QString problem;
    // Whatever has been built by the time of a failure is torn down through stop, so a failed
    // start leaves nothing running. error may be null and is written only on failure.
    auto fail = [&](const QString &text) {
        problem = text;
        stop();
        if (error)
            *error = problem;
        return false;
    };
    const QString dir = QDir(dataDir).absolutePath();
    const auto keys = folderKeys(dir, &problem);
    if (!keys)
        return fail(problem);
    d->dataDir = dir;
    d->jwt = Jwt(keys->secret);
    d->anonKey = anonKeyOf(*keys);
    d->host = host;
    // Parts from here on are built from ones made before them, so this order is fixed and stop
    // resets them in reverse.
    d->db = std::make_unique<Database>();
    if (!d->db->open(databasePath(dir), d->clock, &problem))
        return fail(problem);
    d->store = std::make_unique<Store>(*d->db);
    // A folder from before tokens were sealed; on failure they still read.
    d->mail->sealStoredGrants();
    d->gateway = std::make_unique<Gateway>(d->jwt, *d->clock);
    d->auth = std::make_unique<AuthApi>(*d->db, d->jwt, *d->gateway);
    d->auth->setAccessTokenLifetime(d->lifetime);
    d->auth->normalizeStoredEmails();
    d->rest = std::make_unique<RestApi>(*d->store, *d->gateway);
    d->rest->setMaxRows(d->maxRows);
    d->rest->setStatementTimeout(d->statementTimeout);
    if (d->eventLoopSlice)
        d->rest->setEventLoopSlice(*d->eventLoopSlice);
    d->storage = std::make_unique<StorageApi>(*d->db, *d->gateway, dir);
    d->realtime = std::make_unique<RealtimeApi>(*d->store, *d->gateway, *d->clock);
    d->realtime->setLimits(d->limits);
    d->server = std::make_unique<HttpServer>();
    d->server->setLimits(d->limits, d->clock);
    d->server->setHandler([p = d.get()](const HttpRequest &r, const HttpResponder &out) { p->dispatch(r, out); });
    d->server->setHeadCheck([p = d.get()](const HttpRequest &head) { return p->refuseFromHead(head); });
    // Bodies arrive into files of the data folder; one left by a stop in
    // the middle of a request is of no use.
    for (const QString &left : QDir(dir).entryList({QStringLiteral("incoming-*")}, QDir::Files))
        QFile::remove(dir + '/' + left);
    // The clearing above has to come before listening starts, or it could delete a file that a
    // request is still filling.
    d->server->setSpoolDir(dir);
    d->server->setUpgradeHandler(
        [p = d.get()](QTcpSocket *socket, const HttpRequest &head) { p->realtime->accept(socket, head); });
    d->server->setBodyLimit(
        [](const HttpRequest &head) {
            // This is the same test as in refuseFromHead, so the uploads checked there for a user
            // are the ones that get the 50 MB limit and are received into a file.
            const bool upload = head.path.startsWith(storagePrefix)
                && StorageApi::isUpload(head, routeOf(head.path, storagePrefix));
            return HttpServer::BodyPlan{upload ? uploadBodyLimit : requestBodyLimit, upload};
        },
        tooLarge);
    if (!d->server->start(host, port))
        return fail(QStringLiteral("cannot listen on %1:%2: %3").arg(host.toString()).arg(port).arg(d->server->errorString()));
    // With port 0 the system picks the port, so the address is known only once the server listens.
    d->auth->setIssuer(url().toString() + "/auth/v1");
    d->scheduledPosts = std::make_unique<ScheduledPostWatch>(*d->store, *d->clock);
    return true;
}

void LocalBackend::stop()
{
    // Writes still waiting on a shared commit are committed and answered first.
    if (d->db)
        d->db->shared().settle();
    d->functions.cancelPending();
    d->scheduledPosts.reset();
    // The null checks let stop run before a first start, twice in a row, or halfway through a
    // failed start.
    if (d->server)
        d->server->shutDown();
    if (d->realtime)
        d->realtime->closeAll();
    if (d->auth) {
        // The counts live in auth, which is about to go, so they are added to the running totals:
        // 3 from one run and 2 from the next read as 5. Only these three grant types carry over.
        for (const QString &grant : {QStringLiteral("password"), QStringLiteral("refresh_token"), QStringLiteral("pkce")})
            d->earlierTokenRequests[grant] += d->auth->tokenRequestCount(grant);
    }
    d->server.reset();
    d->realtime.reset();
    d->storage.reset();
    d->rest.reset();
    d->auth.reset();
    d->gateway.reset();
    d->store.reset();
    d->db.reset();
}

bool LocalBackend::isRunning() const
{
    return d->server && d->server->isListening();
}

QUrl LocalBackend::url() const
{
    QUrl u;
    u.setScheme("http");
    u.setHost(d->host.isNull() ? QStringLiteral("127.0.0.1") : d->host.toString());
    u.setPort(port());
    return u;
}

quint16 LocalBackend::port() const
{
    return d->server ? d->server->serverPort() : 0;
}

QString LocalBackend::anonKey() const
{
    return d->anonKey;
}

QString LocalBackend::dataDir() const
{
    return d->dataDir;
}

void LocalBackend::setClock(Clock *clock)
{
    // Null brings back the system clock. The parts get the clock at start while dispatch reads
    // this field on each function call, so set it before start to keep them on one clock. It is
    // not owned and has to outlive its use here.
    d->clock = clock ? clock : &Clock::system();
}

void LocalBackend::setConnectionLimits(const ConnectionLimits &limits)
{
    d->limits = limits;
}

void LocalBackend::setFunctionHandler(const QString &name, FunctionHandler handler)
{
    d->functions.setHandler(name, std::move(handler));
}

void LocalBackend::setAsyncFunctionHandler(const QString &name, AsyncFunctionHandler handler,
                                           std::chrono::milliseconds limit)
{
    d->functions.setAsyncHandler(name, std::move(handler), limit);
}

void LocalBackend::setMailTransportOptions(const MailTransportOptions &options)
{
    d->domainMail->setOptions(options);
    d->domainMail->registerIn(d->functions);
}

void LocalBackend::setGmailCodeExchange(GmailCodeExchange exchange)
{
    d->mail->setCodeExchange(std::move(exchange));
}

std::optional<GmailGrant> LocalBackend::gmailGrant(const QString &userId) const
{
    return d->mail->storedGrant(userId);
}

void LocalBackend::removeFunctionHandler(const QString &name)
{
    d->functions.removeHandler(name);
}

QList<FunctionCall> LocalBackend::functionCalls() const
{
    return d->functions.calls();
}

void LocalBackend::setRecordsFunctionCalls(bool on)
{
    d->functions.setRecording(on);
}

void LocalBackend::clearFunctionCalls()
{
    d->functions.clearCalls();
}

bool LocalBackend::setUserRole(const QString &email, const QString &role, QString *error)
{
    QString problem;
    const bool ok = d->auth && d->auth->setRole(email, role, &problem);
    if (!d->auth)
        problem = QStringLiteral("the backend is not running");
    if (!ok && error)
        *error = problem;
    return ok;
}

QString LocalBackend::userId(const QString &email) const
{
    return d->auth ? d->auth->userId(email) : QString();
}

void LocalBackend::setAccessTokenLifetime(std::chrono::seconds lifetime)
{
    // Kept for the next start and passed to the running part if there is one; the row, timeout and
    // slice setters below do the same.
    d->lifetime = lifetime;
    if (d->auth)
        d->auth->setAccessTokenLifetime(lifetime);
}

void LocalBackend::setMaxRows(qint64 rows)
{
    d->maxRows = rows;
    if (d->rest)
        d->rest->setMaxRows(rows);
}

void LocalBackend::setStatementTimeout(std::chrono::milliseconds timeout)
{
    d->statementTimeout = timeout;
    if (d->rest)
        d->rest->setStatementTimeout(timeout);
}

void LocalBackend::setEventLoopSlice(std::chrono::milliseconds slice)
{
    d->eventLoopSlice = slice;
    if (d->rest)
        d->rest->setEventLoopSlice(slice);
}

qint64 LocalBackend::bodyMemoryInUse() const
{
    return d->server ? d->server->bodyMemoryInUse() : 0;
}

int LocalBackend::acceptFailures() const
{
    return d->server ? d->server->acceptFailures() : 0;
}

int LocalBackend::webSocketCount() const
{
    return d->realtime ? d->realtime->socketCount() : 0;
}

int LocalBackend::longRequestCount() const
{
    return d->store ? d->store->longRequestCount() : 0;
}

int LocalBackend::tokenRequestCount(const QString &grantType) const
{
    return d->earlierTokenRequests.value(grantType) + (d->auth ? d->auth->tokenRequestCount(grantType) : 0);
}

QString LocalBackend::pendingAuthCode(const QString &email) const
{
    return d->auth ? d->auth->pendingAuthCode(email) : QString();
}

QVariantMap LocalBackend::insertRowAsService(const QString &table, const QVariantMap &row, QString *error)
{
    if (!d->store) {
        if (error)
            *error = QStringLiteral("the backend is not running");
        return {};
    }
    FunctionContext context(*d->store, {});
    return context.insertAsService(table, row, error);
}

// These settings hold for the whole process, not for one backend. The arena limit does not take
// away arenas that threads already have, so call this before other threads start to allocate.
// Where the constants are not defined, nothing happens.
void LocalBackend::keepFreedMemory()
{
#ifdef M_TRIM_THRESHOLD
    // Blocks up to 32 MB (a long list's reply) come from the heap, and up to
    // 64 MB of free heap is kept.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    // Setting either threshold by hand also stops glibc from adjusting them itself.
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
#endif
#ifdef M_ARENA_MAX
    // Every thread allocates from the one heap: a thread's own arena grows a
    // page per system call, and a long insert on its worker made 69,000
    // mprotect calls for its rows.
    mallopt(M_ARENA_MAX, 1);
#endif
}

// Works without a running backend and gives the same key a start on this folder gives. It creates
// the folder and its secret if they do not exist yet.
QString LocalBackend::anonKeyFor(const QString &dataDir, QString *error)
{
    QString problem;
    const auto keys = folderKeys(QDir(dataDir).absolutePath(), &problem);
    if (!keys && error)
        *error = problem;
    return keys ? anonKeyOf(*keys) : QString();
}

bool LocalBackend::setUserRoleIn(const QString &dataDir, const QString &email, const QString &role, QString *error)
{
    QString problem;
    Database db;
    // AuthApi needs these two to be constructed. They are not given the folder's secret, so this
    // instance cannot sign or check the folder's tokens; it is here just to change the role.
    const Jwt jwt;
    const Gateway gateway(jwt, Clock::system());
    bool ok = db.open(databasePath(QDir(dataDir).absolutePath()), &Clock::system(), &problem);
    if (ok) {
        AuthApi auth(db, jwt, gateway);
        ok = auth.setRole(email, role, &problem);
    }
    if (!ok && error)
        *error = problem;
    return ok;
}

} // namespace vormeld::localbackend
