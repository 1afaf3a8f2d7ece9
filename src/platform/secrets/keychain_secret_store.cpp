#include "platform/secrets/keychain_secret_store.h"

#include <QCoroSignal>
#include <QDebug>

#include <qt6keychain/keychain.h>

#include <memory>
#include <thread>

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

} // namespace

void prepareSecretService()
{
#if defined(Q_OS_LINUX)
    std::thread([] {
        // The credential library loads the same file on its first use, and
        // asks libsecret for its shared service object, which this call
        // leaves made, with its session open.
        void *library = dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_GLOBAL);
        if (!library)
            return;
        using ServiceGet = void *(*)(int flags, void *cancellable, void **error);
        using ErrorFree = void (*)(void *error);
        constexpr int kOpenSession = 1 << 1;
        const auto get = reinterpret_cast<ServiceGet>(dlsym(library, "secret_service_get_sync"));
        const auto freeError = reinterpret_cast<ErrorFree>(dlsym(library, "g_error_free"));
        if (!get || !freeError)
            return;
        void *error = nullptr;
        get(kOpenSession, nullptr, &error); // the service object stays shared for the run
        if (error)
            freeError(error);
    }).detach();
#endif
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
