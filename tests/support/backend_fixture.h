#pragma once

#include "localbackend/local_backend.h"
#include "platform/async/clock.h"
#include "platform/backend/backend_client.h"
#include "platform/secrets/secret_store.h"

#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace vormeld::test {

// How long a test waits for an answer that the backend computes from a
// password (sign-up, sign-in, a password change: 100,000 rounds of PBKDF2 each,
// about a second under the sanitizers and several on a loaded machine).
constexpr int kPasswordWorkTimeoutMs = 30000;

// A local backend on a temporary folder and a free port, and clients of it. The
// backend and every client share one manual clock, so token lifetimes, expiry
// and timers move only when a test advances it.
class BackendFixture
{
public:
    struct User
    {
        QString email;
        QString password;
        QString id;
        std::unique_ptr<InMemorySecretStore> secrets;
        std::unique_ptr<BackendClient> client;
    };

    BackendFixture();
    ~BackendFixture();

    localbackend::LocalBackend &backend() { return m_backend; }
    ManualClock &clock() { return m_clock; }

    // An initialised client that has not signed in, keeping its session in `secrets`.
    std::unique_ptr<BackendClient> newClient(SecretStore &secrets);
    // Signs a fresh user up (a new address each call) and returns it signed in.
    User &signUpUser();
    // The first user, made on first use.
    User &user();

    // Stops and starts the backend on the same folder and port, as a restart does.
    void restart();

private:
    QTemporaryDir m_dir;
    ManualClock m_clock;
    localbackend::LocalBackend m_backend;
    quint16 m_port = 0;
    std::vector<std::unique_ptr<User>> m_users;
};

} // namespace vormeld::test
