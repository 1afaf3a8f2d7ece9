#pragma once

#include "localbackend/gateway.h"
#include "localbackend/http_server.h"

#include <QList>
#include <QObject>

#include <chrono>
#include <functional>
#include <optional>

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
    // A read or write that runs longer stops with 57014, as the hosted
    // server's statement_timeout for signed-in sessions (8 s) has it.
    void setStatementTimeout(std::chrono::milliseconds timeout) { m_statementTimeout = timeout; }
    // How long one request may hold the event loop, or a read one of the
    // readers beside it, before it runs again on the long work's worker.
    void setEventLoopSlice(std::chrono::milliseconds slice) { m_eventLoopSlice = slice; }

private:
    struct Waiting
    {
        HttpRequest request;
        QString route;
        HttpResponder responder;
    };

    // The answer, or std::nullopt when a long insert answers through `later`
    // once it is done (only where `later` is given).
    std::optional<HttpResponse> respond(const HttpRequest &request, const QString &route,
                                        const HttpResponder *later);
    // Handles the writes that waited for a long insert, in the order they came.
    void handleWaiting();
    enum class Worker { Reads, Writes };
    // The answer of `work` on the event loop, or, when it needs more than a
    // slice of it and `later` is given, std::nullopt: it runs again on the
    // store's reader or writer connection and answers through `later`. A
    // read with `later` runs beside the event loop from the start.
    std::optional<HttpResponse> limited(Worker worker, const HttpResponder *later,
                                        std::function<HttpResponse(Store &)> work);
    void readBeside(const HttpResponder &responder, std::function<HttpResponse(Store &)> work);
    void answerOnWorker(Worker worker, const HttpResponder &responder, std::function<HttpResponse(Store &)> work);
    // `work` under the statement deadline, less the `ran` it ran already.
    std::function<HttpResponse(Store &)> withDeadline(std::function<HttpResponse(Store &)> work,
                                                      std::chrono::steady_clock::duration ran) const;

    Store &m_store;
    const Gateway &m_gateway;
    qint64 m_maxRows = 0;
    std::chrono::milliseconds m_statementTimeout{8000};
    std::chrono::milliseconds m_eventLoopSlice{50};
    QList<Waiting> m_waiting;
    // Gone with this object: a long insert that ends later answers nothing.
    QObject m_alive;
};

} // namespace vormeld::localbackend
