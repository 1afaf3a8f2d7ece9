#pragma once

#include "localbackend/gateway.h"
#include "localbackend/http_server.h"

namespace vormeld::localbackend {

class Store;

// /rest/v1/<table>: the hosted REST server's subset that the application
// uses, over the row-secured store.
class RestApi
{
public:
    RestApi(Store &store, const Gateway &gateway) : m_store(store), m_gateway(gateway) {}

    void handle(const HttpRequest &request, const QString &route, const HttpResponder &responder);
    // Every read answers at most `rows` rows, like the hosted server's max-rows
    // setting; 0 (the default) for no cap.
    void setMaxRows(qint64 rows) { m_maxRows = rows; }

private:
    HttpResponse respond(const HttpRequest &request, const QString &route);

    Store &m_store;
    const Gateway &m_gateway;
    qint64 m_maxRows = 0;
};

} // namespace vormeld::localbackend
