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

private:
    HttpResponse respond(const HttpRequest &request, const QString &route);

    Store &m_store;
    const Gateway &m_gateway;
};

} // namespace vormeld::localbackend
