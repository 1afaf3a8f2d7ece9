#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QUrlQuery>
#include <QVariant>

#include <memory>

namespace vormeld {

// One entry of the route table. A pattern is a path whose segments are either
// literal or a parameter (":name"); a child's pattern continues its parent's
// ("edit" below "/invoices/:id" matches "/invoices/42/edit").
struct Route
{
    QString pattern;
    QString name;         // the screen the host builds, e.g. "ConversationDetailScreen"
    bool inShell = false; // shown inside the main shell; children inherit it
    QList<Route> children;
};

// The outcome of matching one location. A match without a route is the error
// page; `error` then says why. `route` keeps the table it points into alive.
struct RouteMatch
{
    std::shared_ptr<const Route> route;
    QHash<QString, QString> params; // path parameters, percent-decoded
    QString location;               // path (no trailing slash) and query, e.g. "/login?x"
    QUrlQuery query;
    QVariant extra;                 // the value handed along with the navigation
    bool inShell = false;
    QString error;
    // Identifies one entry of a Router's stack (0 for a bare match). A host keeps
    // one page per key: an entry keeps its key while it stays on the stack.
    quint64 key = 0;

    bool isError() const { return route == nullptr; }
    QString name() const { return route ? route->name : QString(); }
};

// An immutable, ordered route table; the first route that matches wins. Copies
// share the routes.
class RouteTable
{
public:
    explicit RouteTable(QList<Route> routes = {});

    const QList<Route> &routes() const { return *m_routes; }

    // Matches a location ("/invoices/42/edit?x=1"). A trailing slash and a
    // fragment are ignored; literal segments compare case-sensitively after
    // percent-decoding. No match gives the error match of the location.
    RouteMatch match(const QString &location, const QVariant &extra = {}) const;

    static RouteMatch errorMatch(const QString &location, const QString &error,
                                 const QVariant &extra = {});

private:
    std::shared_ptr<const QList<Route>> m_routes;
};

} // namespace vormeld
