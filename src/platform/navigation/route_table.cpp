/*
 * Turns a location text into a RouteMatch by walking the route tree. The text is first normalised
 * into path and query, then the path's segments are matched depth first, each level of children
 * continuing where its parent's pattern stopped. A location that no branch consumes completely
 * ends as an error match, which carries the same normalised location, query and extra.
 */
#include "platform/navigation/route_table.h"

#include <QUrl>

namespace vormeld {

namespace {

struct Location
{
    QString path;  // starts with "/" unless the text was malformed; no trailing slash
    QString query; // without the "?"

    QString text() const { return query.isEmpty() ? path : path + u'?' + query; }
};

Location parseLocation(const QString &text)
{
    // The fragment goes first, so a "?" inside it does not count as a query. Without a "#" the
    // index is -1, for which left() returns the whole text. "/a/?x=1#top" ends as path "/a" and
    // query "x=1".
    QString rest = text.left(text.indexOf(u'#'));
    const qsizetype q = rest.indexOf(u'?');
    Location loc{rest.left(q), q < 0 ? QString() : rest.mid(q + 1)};
    while (loc.path.size() > 1 && loc.path.endsWith(u'/'))
        loc.path.chop(1);
    if (loc.path.isEmpty())
        loc.path = QStringLiteral("/");
    return loc;
}

// "/" has no segments; "/a/b" has "a" and "b"; a child pattern "edit" has "edit".
QStringList segmentsOf(const QString &path)
{
    const QString body = path.startsWith(u'/') ? path.mid(1) : path;
    return body.isEmpty() ? QStringList() : body.split(u'/');
}

// Matches `pattern` against the segments from `offset` on, adding the
// parameters it names to `params`.
bool matchSegments(const QStringList &pattern, const QStringList &segments, qsizetype offset,
                   QHash<QString, QString> &params)
{
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        // Decoded only after the split, so an encoded slash (%2F) stays inside its segment and can
        // be part of a parameter.
        const QString segment = QUrl::fromPercentEncoding(segments[offset + i].toUtf8());
        if (pattern[i].startsWith(u':')) {
            if (segment.isEmpty())
                return false;
            params.insert(pattern[i].mid(1), segment);
        } else if (pattern[i] != segment) {
            return false;
        }
    }
    return true;
}

struct Found
{
    const Route *route = nullptr;
    bool inShell = false;
};

// For "/invoices/42/edit", the pattern "/invoices/:id" uses two of three segments, so its children
// are tried from offset 2, where "edit" uses up the rest. When no child fits, the search goes on
// with the next sibling.
Found matchRoutes(const QList<Route> &routes, const QStringList &segments, qsizetype offset,
                  bool parentInShell, QHash<QString, QString> &params)
{
    for (const Route &route : routes) {
        const QStringList pattern = segmentsOf(route.pattern);
        // Each attempt works on its own copy, so parameters from a branch that fails later do not
        // leak into the result.
        QHash<QString, QString> captured = params;
        // The length check has to come first: matchSegments() indexes the segments without
        // checking.
        if (offset + pattern.size() > segments.size()
            || !matchSegments(pattern, segments, offset, captured))
            continue;
        const bool inShell = parentInShell || route.inShell;
        const qsizetype next = offset + pattern.size();
        const Found found = next == segments.size()
                                ? Found{&route, inShell}
                                : matchRoutes(route.children, segments, next, inShell, captured);
        if (found.route) {
            params = std::move(captured);
            return found;
        }
    }
    return {};
}

} // namespace

RouteTable::RouteTable(QList<Route> routes)
    : m_routes(std::make_shared<const QList<Route>>(std::move(routes)))
{
}

RouteMatch RouteTable::match(const QString &location, const QVariant &extra) const
{
    const Location loc = parseLocation(location);
    if (loc.path.startsWith(u'/')) {
        QHash<QString, QString> params;
        if (const Found found = matchRoutes(*m_routes, segmentsOf(loc.path), 0, false, params);
            found.route) {
            RouteMatch m;
            // Shares ownership of the whole list while pointing at one route inside it, which has
            // no owner of its own.
            m.route = std::shared_ptr<const Route>(m_routes, found.route);
            m.params = std::move(params);
            m.location = loc.text();
            m.query = QUrlQuery(loc.query);
            m.extra = extra;
            m.inShell = found.inShell;
            return m;
        }
    }
    return errorMatch(loc.text(), QStringLiteral("No route for location: ") + loc.text(), extra);
}

RouteMatch RouteTable::errorMatch(const QString &location, const QString &error, const QVariant &extra)
{
    const Location loc = parseLocation(location);
    RouteMatch m;
    m.location = loc.text();
    m.query = QUrlQuery(loc.query);
    m.extra = extra;
    m.error = error;
    return m;
}

} // namespace vormeld
