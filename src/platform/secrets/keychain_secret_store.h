#pragma once

#include "platform/error/error.h"
#include "platform/secrets/secret_store.h"

#include <future>
#include <optional>

namespace QKeychain {
class Job;
}

namespace vormeld {

// The credential service refused or failed an operation. The text is the
// service's own reason; it never carries the secret.
class SecretStoreError : public Error
{
public:
    explicit SecretStoreError(QString reason) : m_reason(std::move(reason)) {}
    QString text() const override { return QStringLiteral("Secure storage failed: ") + m_reason; }

private:
    QString m_reason;
};

// Opens the desktop's secret service on a thread of its own, to be called
// first thing in main(): loading its library and setting up its encrypted
// session then overlap the making of the application object, where the first
// read of the stored session would otherwise wait for both. Does nothing
// where the service is not the Secret Service, and changes nothing a store
// does: it only readies what the first read would set up. The future is ready
// once that is done or has failed (a store works either way).
std::shared_future<void> prepareSecretService();

// Secrets in the operating system's credential store (Secret Service on Linux,
// Credential Manager on Windows, Keychain on macOS) under one service name.
//
// Where no credential service is available (no session bus, no secret service),
// nothing is written anywhere in the clear: from then on this store keeps its
// secrets in memory for the rest of the run, and the process logs one console
// line saying so. Other failures (access denied) throw SecretStoreError.
//
// The store must outlive the tasks it hands out.
class KeychainSecretStore final : public SecretStore
{
public:
    explicit KeychainSecretStore(QString service = QStringLiteral("Vormeld AI"));
    ~KeychainSecretStore() override;

    QCoro::Task<std::optional<QString>> read(const QString &key) override;
    QCoro::Task<> write(const QString &key, const QString &value) override;
    QCoro::Task<> remove(const QString &key) override;

    // True once the store has switched to memory for this run.
    bool isUsingMemoryFallback() const { return m_fallback.has_value(); }

private:
    // Switches to memory when the finished job says the service is unavailable;
    // false for any other failure.
    bool fallBackAfter(const QKeychain::Job &job);

    QString m_service;
    std::optional<InMemorySecretStore> m_fallback;
};

} // namespace vormeld
