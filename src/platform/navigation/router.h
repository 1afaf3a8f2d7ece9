#pragma once

#include "platform/navigation/route_table.h"

#include <QCoroTask>
#include <QObject>
#include <QQueue>

#include <functional>
#include <memory>
#include <optional>

namespace vormeld {

namespace detail {
struct PendingResult;
}

// What a redirect decides on: the match of the location about to be shown.
using RouterState = RouteMatch;

// The navigation engine: a stack of matched locations with a redirect that runs
// for every new location and after every refresh notification.
//
// Everything is synchronous on the UI thread. stackChanged() is emitted after the
// stack is consistent; a navigation requested while stackChanged() (or the
// redirect) is running is queued and carried out as soon as the current one has
// been announced to every listener, so all listeners of one change see the same
// state.
//
// A host shows the page of the top entry and keeps one page per entry key while
// that key stays on the stack (pages below the top stay alive for a pop). Each
// entry says whether it stands inside the shell, so the host keeps the shell as
// long as the top entry does.
class Router : public QObject
{
    Q_OBJECT
public:
    // A location to go to instead, or none (or the same location) to stay.
    using Redirect = std::function<std::optional<QString>(const RouterState &)>;

    enum class Change {
        Go,      // the stack was replaced by one entry
        Push,    // an entry was added on top
        Pop,     // the top entry was removed
        Refresh, // a refresh notification redirected: the stack was replaced by one entry
    };
    Q_ENUM(Change)

    // A chain of more redirects than this ends on the error page.
    static constexpr int redirectLimit = 5;

    Router(RouteTable table, const QString &initialLocation, Redirect redirect = {},
           QObject *parent = nullptr);
    ~Router() override;

    // Replaces the whole stack with `location`. When the bottom entry already
    // shows that location it stays (same key), so its page is kept.
    void go(const QString &location, const QVariant &extra = {});
    // Puts `location` on top of the stack.
    void push(const QString &location, const QVariant &extra = {});
    // Pushes `location` and completes with the result its entry is popped with;
    // with an invalid QVariant when the entry leaves the stack otherwise (a go,
    // a refresh redirect, the router's destruction). The result arrives on the
    // next event-loop turn.
    QCoro::Task<QVariant> pushForResult(const QString &location, const QVariant &extra = {});
    // Returns to the entry below the top; ignored when there is none.
    void pop(const QVariant &result = {});

    bool canPop() const { return m_stack.size() > 1; }
    QString currentLocation() const { return currentMatch().location; }
    const RouteMatch &currentMatch() const { return m_stack.last(); }
    // Bottom first; the last entry is the one shown.
    const QList<RouteMatch> &stack() const { return m_stack; }
    const RouteTable &routeTable() const { return m_table; }

    // Every emission of `signal` runs refresh(); replaces an earlier refresh signal.
    template<typename Sender, typename Signal>
    void setRefreshSignal(const Sender *sender, Signal signal)
    {
        disconnect(m_refreshConnection);
        m_refreshConnection = connect(sender, signal, this, &Router::refresh);
    }

public Q_SLOTS:
    // Runs the redirect again on the current location; when it leads elsewhere
    // the stack is replaced by the new location.
    void refresh();

Q_SIGNALS:
    void stackChanged(vormeld::Router::Change change);

private:
    struct Request
    {
        Change change;
        QString location;
        QVariant extra;
        QVariant result;                                // of a pop
        std::shared_ptr<detail::PendingResult> pending; // of a pushForResult
    };

    void request(Request r);
    bool apply(const Request &r);
    RouteMatch resolve(const QString &location, const QVariant &extra) const;
    void replaceStack(RouteMatch match);
    void finishEntry(quint64 key, const QVariant &result);

    const RouteTable m_table;
    const Redirect m_redirect;
    QList<RouteMatch> m_stack;
    QHash<quint64, std::shared_ptr<detail::PendingResult>> m_pending; // by entry key
    QQueue<Request> m_queue;
    bool m_busy = false;
    quint64 m_nextKey = 1;
    QMetaObject::Connection m_refreshConnection;
};

} // namespace vormeld
