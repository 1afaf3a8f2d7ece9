#include "platform/secrets/keychain_secret_store.h"

#include <QCoroSignal>
#include <QDebug>

#include <qt6keychain/keychain.h>

#include <future>
#include <memory>
#include <thread>
#include <type_traits>

#if defined(Q_OS_LINUX)
#include <dlfcn.h>
#endif

namespace vormeld {

namespace {

// A job's finished signal may still be on its way when the awaiting coroutine
// ends, so jobs are released through the event loop, never deleted in place.
struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

template<typename JobType>
using JobPtr = std::unique_ptr<JobType, DeleteLater>;

template<typename JobType>
JobPtr<JobType> makeJob(const QString &service, const QString &key)
{
    JobPtr<JobType> job(new JobType(service));
    job->setAutoDelete(false);
    job->setKey(key);
    return job;
}

// Job::start() only queues the job, so the connection made by the await is in
// place before `finished` can be emitted.
QCoro::Task<> run(QKeychain::Job *job)
{
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
}

bool serviceUnavailable(QKeychain::Error error)
{
    // OtherError is what the Secret Service backend answers when there is no
    // session bus to reach it on.
    return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented
           || error == QKeychain::OtherError;
}

void logFallbackOnce(const QString &reason)
{
    static bool logged = false;
    if (logged)
        return;
    logged = true;
    qWarning().noquote() << QStringLiteral("No secure credential storage available (%1); "
                                           "secrets are kept in memory for this run only")
                                .arg(reason);
}

#if defined(Q_OS_LINUX)
// libsecret and GLib, reached through the library that the credential library
// loads on its first use (no build needs their headers).
struct SecretLibrary
{
    using Ready = void (*)(void *source, void *result, void *self);
    void *(*contextNew)() = nullptr;
    void (*pushThreadDefault)(void *context) = nullptr;
    int (*iteration)(void *context, int mayBlock) = nullptr;
    void *(*loopNew)(void *context, int running) = nullptr;
    void (*loopRun)(void *loop) = nullptr;
    void (*backendGet)(int flags, void *cancellable, Ready ready, void *self) = nullptr;
    void *(*backendGetFinish)(void *result, void **error) = nullptr;
    void (*errorFree)(void *error) = nullptr;

    bool load()
    {
        void *library = dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_GLOBAL);
        if (!library)
            return false;
        const auto find = [library](auto &function, const char *name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
            return function != nullptr;
        };
        return find(contextNew, "g_main_context_new") && find(pushThreadDefault, "g_main_context_push_thread_default")
               && find(iteration, "g_main_context_iteration") && find(loopNew, "g_main_loop_new")
               && find(loopRun, "g_main_loop_run") && find(backendGet, "secret_backend_get")
               && find(backendGetFinish, "secret_backend_get_finish") && find(errorFree, "g_error_free");
    }
};

// The preparing thread's state: its library, its GLib context and whether a
// backend was made (and so has D-Bus signals to hear there).
struct PreparedBackend
{
    SecretLibrary secret;
    void *context = nullptr;
    bool answered = false;
    bool made = false;
};

// libsecret's password calls (QtKeychain's lookup, store and clear) go through
// its one shared backend object, cached apart from the service object that
// secret_service_get() makes. Made here with its session open, the GUI
// thread's first read neither opens a session of its own (a Diffie-Hellman
// exchange, two steps of it on the CPU) nor waits on the round trips that
// open it. Made in a context of this thread's own, so that its callbacks run
// here, not in the GUI thread's loop.
void preparePasswordBackend(PreparedBackend &prepared)
{
    if (!prepared.secret.load())
        return;
    prepared.context = prepared.secret.contextNew();
    prepared.secret.pushThreadDefault(prepared.context);
    constexpr int kOpenSession = 1 << 1;
    const SecretLibrary::Ready answered = [](void *, void *result, void *self) {
        auto &prepared = *static_cast<PreparedBackend *>(self);
        void *error = nullptr;
        // The cache holds the object for the run (libsecret's own callers
        // leave this reference to it too).
        prepared.made = prepared.secret.backendGetFinish(result, &error) != nullptr;
        if (error)
            prepared.secret.errorFree(error);
        prepared.answered = true;
    };
    prepared.secret.backendGet(kOpenSession, nullptr, answered, &prepared);
    while (!prepared.answered)
        prepared.secret.iteration(prepared.context, 1);
}

// The backend's D-Bus proxy hears the service's signals (the service's name
// changing owner, its properties) in the context it was made in: this thread
// goes on dispatching them for the run, as the GUI thread's loop would have.
void runPasswordBackendContext(PreparedBackend &prepared)
{
    if (prepared.made)
        prepared.secret.loopRun(prepared.secret.loopNew(prepared.context, 0));
}
#endif

} // namespace

std::shared_future<void> prepareSecretService()
{
    auto ready = std::make_shared<std::promise<void>>();
    std::shared_future<void> prepared = ready->get_future().share();
#if defined(Q_OS_LINUX)
    std::thread([ready] {
        PreparedBackend prepared; // lives as long as the thread
        preparePasswordBackend(prepared);
        ready->set_value();
        runPasswordBackendContext(prepared);
    }).detach();
#else
    ready->set_value();
#endif
    return prepared;
}

KeychainSecretStore::KeychainSecretStore(QString service) : m_service(std::move(service)) {}

KeychainSecretStore::~KeychainSecretStore() = default;

bool KeychainSecretStore::fallBackAfter(const QKeychain::Job &job)
{
    if (!serviceUnavailable(job.error()))
        return false;
    if (!m_fallback) {
        m_fallback.emplace();
        logFallbackOnce(job.errorString());
    }
    return true;
}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(const QString &key)
{
    if (m_fallback)
        co_return co_await m_fallback->read(key);
    auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
    co_await run(job.get());
    if (job->error() == QKeychain::NoError)
        co_return job->textData();
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (fallBackAfter(*job))
        co_return co_await m_fallback->read(key);
    throw SecretStoreError(job->errorString());
}

QCoro::Task<> KeychainSecretStore::write(const QString &key, const QString &value)
{
    if (m_fallback)
        co_return co_await m_fallback->write(key, value);
    auto job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    job->setTextData(value);
    co_await run(job.get());
    if (job->error() == QKeychain::NoError)
        co_return;
    if (fallBackAfter(*job))
        co_return co_await m_fallback->write(key, value);
    throw SecretStoreError(job->errorString());
}

QCoro::Task<> KeychainSecretStore::remove(const QString &key)
{
    if (m_fallback)
        co_return co_await m_fallback->remove(key);
    auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    co_await run(job.get());
    if (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound)
        co_return;
    if (fallBackAfter(*job))
        co_return co_await m_fallback->remove(key);
    throw SecretStoreError(job->errorString());
}

} // namespace vormeld
