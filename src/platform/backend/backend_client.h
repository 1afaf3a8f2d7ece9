#pragma once

#include "platform/backend/auth_client.h"
#include "platform/backend/backend_error.h"
#include "platform/backend/client_context.h"
#include "platform/backend/functions_client.h"
#include "platform/backend/json.h"
#include "platform/backend/query_builder.h"
#include "platform/backend/query_encoding.h"
#include "platform/backend/realtime_client.h"
#include "platform/backend/storage_client.h"

#include <QObject>

#include <optional>

namespace vormeld {

class Clock;
class SecretStore;

// The application's one way to its backend project: auth, REST tables, server
// functions, storage and realtime, over one long-lived network manager. Made once
// with the project's address and anon key; initialize() before the first screen.
class BackendClient : public QObject
{
    Q_OBJECT
public:
    BackendClient(BackendConfig config, Clock &clock, SecretStore &secrets, QObject *parent = nullptr);
    ~BackendClient() override;

    // Restores the stored session (see AuthClient::initialize).
    QCoro::Task<> initialize() { return m_auth->initialize(); }

    AuthClient &auth() { return *m_auth; }
    QueryBuilder from(const QString &table) const;
    const FunctionsClient &functions() const { return m_functions; }
    const StorageClient &storage() const { return m_storage; }
    RealtimeClient &realtime() { return *m_realtime; }

    const BackendConfig &config() const { return m_context.config; }

private:
    detail::ClientContext m_context;
    AuthClient *m_auth;
    FunctionsClient m_functions;
    StorageClient m_storage;
    RealtimeClient *m_realtime;
};

} // namespace vormeld
