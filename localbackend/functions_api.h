#pragma once

#include "localbackend/gateway.h"
#include "localbackend/http_server.h"
#include "localbackend/local_backend.h"

#include <QHash>
#include <QSet>

#include <map>
#include <memory>

namespace vormeld {
class Clock;
class ClockTimer;
}

namespace vormeld::localbackend {

class Store;

// /functions/v1/<name>: the caller is taken from the verified token, never
// from the body; a registry of handlers answers, and every call is recorded.
class FunctionsApi
{
public:
    void setHandler(const QString &name, FunctionHandler handler)
    {
        m_handlers.insert(name, std::move(handler));
        m_async.remove(name);
        m_open.remove(name);
    }
    // A handler that answers later; after `limit` on the backend's clock the
    // call is answered 504 in the function error shape.
    void setAsyncHandler(const QString &name, AsyncFunctionHandler handler, std::chrono::milliseconds limit)
    {
        m_async.insert(name, AsyncEntry{std::move(handler), limit});
        m_handlers.remove(name);
        m_open.remove(name);
    }
    // A handler that a browser reaches without the API key or a token (a
    // function deployed with JWT verification off, such as an OAuth redirect
    // target). Its calls have no user; the handler decides whom they concern.
    void setOpenHandler(const QString &name, FunctionHandler handler)
    {
        setHandler(name, std::move(handler));
        m_open.insert(name);
    }
    bool isOpen(const QString &name) const { return m_open.contains(name); }
    void removeHandler(const QString &name)
    {
        m_handlers.remove(name);
        m_async.remove(name);
        m_open.remove(name);
    }
    QList<FunctionCall> calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }
    void setRecording(bool on)
    {
        m_recording = on;
        if (!on)
            m_calls.clear();
    }

    void handle(const HttpRequest &request, const QString &name, const HttpResponder &responder, Store &store,
                const Gateway &gateway, Clock &clock);
    // Drops the replies still waiting for their delay or their answer.
    void cancelPending()
    {
        m_pending.clear();
        m_waiting->clear();
    }

private:
    struct AsyncEntry
    {
        AsyncFunctionHandler handler;
        std::chrono::milliseconds limit;
    };
    struct Waiting
    {
        HttpResponder responder;
        std::unique_ptr<ClockTimer> limit;
    };
    using WaitingCalls = std::map<quint64, Waiting>;

    void startAsync(const AsyncEntry &entry, const FunctionCall &call, FunctionContext &context,
                    const HttpResponder &responder, Clock &clock);

    QHash<QString, FunctionHandler> m_handlers;
    QHash<QString, AsyncEntry> m_async;
    // Shared with the answers handed out, which may outlive this registry.
    std::shared_ptr<WaitingCalls> m_waiting = std::make_shared<WaitingCalls>();
    QSet<QString> m_open;
    QList<FunctionCall> m_calls;
    bool m_recording = true;
    std::map<quint64, std::unique_ptr<ClockTimer>> m_pending;
    quint64 m_nextPending = 0;
};

} // namespace vormeld::localbackend
