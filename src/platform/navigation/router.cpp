/*
 * Keeps a stack of matched locations and changes it one request at a time. The public calls only
 * build a Request; request() queues it, apply() changes the stack, and stackChanged follows when
 * something changed. Locations pass through resolve(), which follows redirects before an entry is
 * made. Entries pushed for a result are tied to their waiting caller by key, and that caller is
 * answered through the event loop once its entry leaves the stack or the router is destroyed.
 */
#include "platform/navigation/router.h"

#include <QCoreApplication>
#include <QPointer>

#include <coroutine>
#include <utility>

namespace vormeld {

namespace detail {

// The result of one pushForResult entry, awaited by its caller.
struct PendingResult
{
    // Either side may come first: a value set before the await makes it complete without
    // suspending, otherwise the waiter is stored and resumed on delivery.
    std::optional<QVariant> value;
    std::coroutine_handle<> waiter;
};

} // namespace detail

namespace {

using detail::PendingResult;

// Holds the pending result by pointer, so that copies of the awaiter share it.
struct PendingAwaiter
{
    std::shared_ptr<PendingResult> pending;

    bool await_ready() const noexcept { return pending->value.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) noexcept { pending->waiter = handle; }
    QVariant await_resume() const { return *pending->value; }
};

QCoro::Task<QVariant> awaitResult(std::shared_ptr<PendingResult> pending)
{
    // A named awaiter: g++ 12 may destroy a temporary awaiter of a co_await twice.
    PendingAwaiter awaiter{std::move(pending)};
    co_return co_await awaiter;
}

// Completes from the event loop, so that the waiting caller never runs in the
// middle of a navigation or of the router's destruction.
void deliver(std::shared_ptr<PendingResult> pending, const QVariant &result)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [pending = std::move(pending), result] {
            pending->value = result;
            // The handle is cleared before resuming, so it cannot be resumed a second time.
            if (pending->waiter)
                std::exchange(pending->waiter, {}).resume();
        },
        Qt::QueuedConnection);
}

} // namespace

Router::Router(RouteTable table, const QString &initialLocation, Redirect redirect, QObject *parent)
    : QObject(parent)
    , m_table(std::move(table))
    , m_redirect(std::move(redirect))
{
    // Set directly rather than through request(), so no stackChanged is emitted for the first
    // entry.
    replaceStack(resolve(initialLocation, {}));
}

Router::~Router()
{
    // Open entries and pushes still waiting in the queue are both answered with an invalid
    // QVariant; otherwise their callers would wait forever.
    for (const std::shared_ptr<PendingResult> &pending : std::as_const(m_pending))
        deliver(pending, {});
    for (const Request &queued : std::as_const(m_queue)) {
        if (queued.pending)
            deliver(queued.pending, {});
    }
}

void Router::go(const QString &location, const QVariant &extra)
{
    request({Change::Go, location, extra, {}, {}});
}

void Router::push(const QString &location, const QVariant &extra)
{
    request({Change::Push, location, extra, {}, {}});
}

QCoro::Task<QVariant> Router::pushForResult(const QString &location, const QVariant &extra)
{
    // Created before the request, since a slot on stackChanged may pop the new entry before
    // request() returns; the shared state still takes the result.
    auto pending = std::make_shared<PendingResult>();
    request({Change::Push, location, extra, {}, pending});
    return awaitResult(std::move(pending));
}

void Router::pop(const QVariant &result)
{
    request({Change::Pop, {}, {}, result, {}});
}

void Router::refresh()
{
    request({Change::Refresh, {}, {}, {}, {}});
}

// A navigation made from a slot or from the redirect is only queued here, so the running change
// and its directly connected slots finish before the next change starts.
void Router::request(Request r)
{
    m_queue.enqueue(std::move(r));
    if (m_busy)
        return; // carried out by the loop below, further up the call stack
    m_busy = true;
    // A slot may delete the router. The pointer is then null, and neither the queue nor the busy
    // flag may be touched again.
    const QPointer<Router> self = this;
    while (self && !m_queue.isEmpty()) {
        const Request next = m_queue.dequeue();
        if (apply(next))
            emit stackChanged(next.change);
    }
    if (self)
        m_busy = false;
}

bool Router::apply(const Request &r)
{
    switch (r.change) {
    case Change::Go:
        replaceStack(resolve(r.location, r.extra));
        return true;
    case Change::Push: {
        RouteMatch match = resolve(r.location, r.extra);
        match.key = m_nextKey++;
        if (r.pending)
            m_pending.insert(match.key, r.pending);
        m_stack.append(std::move(match));
        return true;
    }
    case Change::Pop:
        if (!canPop())
            return false;
        finishEntry(m_stack.takeLast().key, r.result);
        return true;
    case Change::Refresh: {
        // The current location is resolved again with its own extra, so the redirect can decide
        // anew. If the outcome is the same, the stack stays and no signal is sent; otherwise the
        // whole stack is replaced, not just its top.
        const RouteMatch &top = currentMatch();
        RouteMatch match = resolve(top.location, top.extra);
        if (match.location == top.location && match.route == top.route)
            return false;
        replaceStack(std::move(match));
        return true;
    }
    }
    return false;
}

RouteMatch Router::resolve(const QString &location, const QVariant &extra) const
{
    RouteMatch match = m_table.match(location, extra);
    if (!m_redirect)
        return match;
    QStringList chain{match.location};
    while (const std::optional<QString> target = m_redirect(match)) {
        RouteMatch next = m_table.match(*target, extra);
        // A redirect to the location already reached counts as settled. A loop over two locations,
        // "/a" to "/b" and back, is not caught here but by the limit below.
        if (next.location == match.location)
            break;
        chain.append(next.location);
        // The chain also holds the starting location, hence the + 1: redirectLimit redirects are
        // followed, and one more gives the error match.
        if (chain.size() > redirectLimit + 1)
            return RouteTable::errorMatch(next.location,
                                          QStringLiteral("Too many redirects: ")
                                              + chain.join(QStringLiteral(" => ")),
                                          extra);
        match = std::move(next);
    }
    return match;
}

void Router::replaceStack(RouteMatch match)
{
    // With keys 1, 2, 3 on the stack, going to the location and route of entry 1 keeps key 1 and
    // finishes 2 and 3. Any other target gets a new key and finishes all three. The new match's
    // extra is taken in both cases.
    const bool keepBottom = !m_stack.isEmpty() && m_stack.first().location == match.location
                            && m_stack.first().route == match.route;
    match.key = keepBottom ? m_stack.first().key : m_nextKey++;
    // Finishing only queues the answers, so no waiting caller can run and navigate while this loop
    // walks the stack.
    for (const RouteMatch &old : std::as_const(m_stack)) {
        if (old.key != match.key)
            finishEntry(old.key, {});
    }
    m_stack = {std::move(match)};
}

void Router::finishEntry(quint64 key, const QVariant &result)
{
    // take() gives null for an entry pushed without a waiting caller, and removes the others so
    // that the destructor does not answer them again.
    if (std::shared_ptr<PendingResult> pending = m_pending.take(key))
        deliver(std::move(pending), result);
}

} // namespace vormeld
