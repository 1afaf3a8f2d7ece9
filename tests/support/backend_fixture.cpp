/*
 * Runs a backend on a temporary folder and gives tests clients that share its manual clock.
 * Construction and sign-up end the test through qFatal when they fail, so callers get a working
 * fixture or none. Users stay in one list until destruction, which drops them before stopping the
 * backend.
 */
#include "support/backend_fixture.h"

#include "support/run_task.h"

#include <QTest>

namespace vormeld::test {

BackendFixture::BackendFixture()
{
    if (!m_dir.isValid())
        qFatal("no temporary folder for the local backend");
    // Set before start(), so the backend is on the manual clock from its first request.
    m_backend.setClock(&m_clock);
    QString error;
    if (!m_backend.start(m_dir.path(), 0, QHostAddress::LocalHost, &error))
        qFatal("the local backend did not start: %s", qPrintable(error));
    // Port 0 let the system choose; the real number is kept because clients hold a URL with it and
    // restart() must listen there again.
    m_port = m_backend.port();
}

BackendFixture::~BackendFixture()
{
    m_users.clear(); // clients first, while the backend still answers
    m_backend.stop();
}

std::unique_ptr<BackendClient> BackendFixture::newClient(SecretStore &secrets)
{
    BackendConfig config;
    config.url = m_backend.url();
    config.anonKey = m_backend.anonKey();
    auto client = std::make_unique<BackendClient>(config, m_clock, secrets);
    runTask(client->initialize());
    return client;
}

BackendFixture::User &BackendFixture::signUpUser()
{
    auto user = std::make_unique<User>();
    user->email = QStringLiteral("user%1@example.com").arg(m_users.size() + 1);
    user->password = QStringLiteral("correct horse %1").arg(m_users.size() + 1);
    user->secrets = std::make_unique<InMemorySecretStore>();
    user->client = newClient(*user->secrets);
    const AuthResponse response = runTask(user->client->auth().signUp(user->email, user->password));
    if (!response.session)
        qFatal("sign-up gave no session");
    user->id = response.session->user.id;
    // The list holds pointers, so references returned earlier stay valid when it grows.
    m_users.push_back(std::move(user));
    return *m_users.back();
}

BackendFixture::User &BackendFixture::user()
{
    return m_users.empty() ? signUpUser() : *m_users.front();
}

void BackendFixture::restart()
{
    m_backend.stop();
    QString error;
    if (!m_backend.start(m_dir.path(), m_port, QHostAddress::LocalHost, &error))
        qFatal("the local backend did not restart: %s", qPrintable(error));
}

} // namespace vormeld::test
