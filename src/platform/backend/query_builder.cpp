#include "platform/backend/query_builder.h"

#include "platform/async/worker.h"
#include "platform/backend/auth_client.h"
#include "platform/backend/backend_error.h"
#include "platform/backend/query_encoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSet>

#include <algorithm>
#include <deque>
#include <functional>
#include <limits>
#include <map>

namespace vormeld {

// ---- Filter

Filter::Filter(QString column, QString op, QVariant value)
    : m_column(std::move(column)), m_op(std::move(op)), m_value(std::move(value))
{
}

Filter Filter::eq(const QString &column, const QVariant &value) { return {column, QStringLiteral("eq"), value}; }
Filter Filter::neq(const QString &column, const QVariant &value) { return {column, QStringLiteral("neq"), value}; }
Filter Filter::gt(const QString &column, const QVariant &value) { return {column, QStringLiteral("gt"), value}; }
Filter Filter::gte(const QString &column, const QVariant &value) { return {column, QStringLiteral("gte"), value}; }
Filter Filter::lt(const QString &column, const QVariant &value) { return {column, QStringLiteral("lt"), value}; }
Filter Filter::lte(const QString &column, const QVariant &value) { return {column, QStringLiteral("lte"), value}; }
Filter Filter::like(const QString &column, const QString &pattern) { return {column, QStringLiteral("like"), pattern}; }
Filter Filter::ilike(const QString &column, const QString &pattern) { return {column, QStringLiteral("ilike"), pattern}; }
Filter Filter::in(const QString &column, const QVariantList &values) { return {column, QStringLiteral("in"), values}; }
Filter Filter::is(const QString &column, const QVariant &value) { return {column, QStringLiteral("is"), value}; }

QString Filter::valuePart(bool inTree) const
{
    if (m_op == QLatin1String("in"))
        return query::list(m_value.toList());
    if (m_op == QLatin1String("is"))
        return query::valueText(m_value);
    // A lone parameter's value runs to its end, so it needs no quotes; inside
    // or=(…) a `,` or `)` would end it.
    return inTree ? query::listItem(m_value) : query::valueText(m_value);
}

QString Filter::parameterValue() const
{
    return m_op + QLatin1Char('.') + valuePart(false);
}

QString Filter::treeItem() const
{
    return m_column + QLatin1Char('.') + m_op + QLatin1Char('.') + valuePart(true);
}

// ---- QueryBuilder

namespace {

RestError restErrorFrom(const detail::HttpResponse &response)
{
    const QVariantMap object = json::parse(response.body).toMap();
    return RestError(response.status, object.value(QStringLiteral("code")).toString(),
                     backendtext::serverMessage(response.body, response.status, response.reasonPhrase),
                     object.value(QStringLiteral("details")).toString(), object.value(QStringLiteral("hint")).toString());
}

QCoro::Task<QList<Row>> run(QPointer<AuthClient> auth, detail::ClientContext context, detail::HttpRequest request)
{
    const detail::HttpResponse response = co_await detail::sendAuthorized(auth, context, std::move(request));
    if (!response.isSuccess())
        throw restErrorFrom(response);
    co_return json::rows(response.body);
}

} // namespace

QueryBuilder::QueryBuilder(QPointer<AuthClient> auth, detail::ClientContext context, QString table)
    : m_auth(std::move(auth)), m_context(std::move(context)), m_table(std::move(table))
{
}

QueryBuilder &QueryBuilder::select(const QString &columns)
{
    // Blanks outside double quotes mean nothing to the server.
    QString compact;
    bool inQuotes = false;
    for (const QChar c : columns) {
        if (c == QLatin1Char('"'))
            inQuotes = !inQuotes;
        if (inQuotes || !c.isSpace())
            compact += c;
    }
    m_columns = compact;
    if (m_method != Method::Select)
        m_returning = true;
    return *this;
}

void QueryBuilder::setBody(Method method, const QVariant &body, bool bulk)
{
    m_method = method;
    m_body = json::write(body);
    m_bulkColumns.clear();
    if (bulk) {
        // The union of the rows' keys, so rows with different keys go in one call.
        QStringList columns;
        QSet<QString> seen;
        for (const QVariant &row : body.toList()) {
            for (const QString &key : row.toMap().keys()) {
                if (!seen.contains(key)) {
                    seen.insert(key);
                    columns << query::quoted(key);
                }
            }
        }
        m_bulkColumns = columns.join(QLatin1Char(','));
    }
}

namespace {

QVariantList listOf(const QList<Row> &rows)
{
    QVariantList list;
    for (const Row &row : rows)
        list.append(row);
    return list;
}

} // namespace

QueryBuilder &QueryBuilder::insert(const Row &row)
{
    setBody(Method::Insert, row, false);
    return *this;
}

QueryBuilder &QueryBuilder::insert(const QList<Row> &rows)
{
    setBody(Method::Insert, listOf(rows), true);
    return *this;
}

QueryBuilder &QueryBuilder::update(const Row &values)
{
    setBody(Method::Update, values, false);
    return *this;
}

QueryBuilder &QueryBuilder::upsert(const Row &row, const QString &onConflict, bool ignoreDuplicates)
{
    setBody(Method::Upsert, row, false);
    m_onConflict = onConflict;
    m_ignoreDuplicates = ignoreDuplicates;
    return *this;
}

QueryBuilder &QueryBuilder::upsert(const QList<Row> &rows, const QString &onConflict, bool ignoreDuplicates)
{
    setBody(Method::Upsert, listOf(rows), true);
    m_onConflict = onConflict;
    m_ignoreDuplicates = ignoreDuplicates;
    return *this;
}

QueryBuilder &QueryBuilder::remove()
{
    m_method = Method::Delete;
    m_body.clear();
    return *this;
}

QueryBuilder &QueryBuilder::filter(const Filter &filter)
{
    m_filters.append({filter.m_column, filter.parameterValue()});
    return *this;
}

QueryBuilder &QueryBuilder::or_(const QList<Filter> &anyOf)
{
    QStringList items;
    for (const Filter &filter : anyOf)
        items << filter.treeItem();
    m_filters.append({QStringLiteral("or"), QLatin1Char('(') + items.join(QLatin1Char(',')) + QLatin1Char(')')});
    return *this;
}

QueryBuilder &QueryBuilder::order(const QString &column, bool ascending, Nulls nulls)
{
    QString item = column + (ascending ? QStringLiteral(".asc") : QStringLiteral(".desc"));
    if (nulls != Nulls::Default)
        item += nulls == Nulls::First ? QStringLiteral(".nullsfirst") : QStringLiteral(".nullslast");
    m_order << item;
    return *this;
}

QueryBuilder &QueryBuilder::limit(int count)
{
    m_limit = count;
    return *this;
}

QueryBuilder &QueryBuilder::range(int from, int to)
{
    m_offset = from;
    m_limit = to - from + 1;
    return *this;
}

detail::HttpRequest QueryBuilder::request(bool single) const
{
    QList<std::pair<QString, QString>> items;
    if (m_method == Method::Select || m_returning)
        items.append({QStringLiteral("select"), m_columns.isEmpty() ? QStringLiteral("*") : m_columns});
    items.append(m_filters);
    if (!m_order.isEmpty())
        items.append({QStringLiteral("order"), m_order.join(QLatin1Char(','))});
    if (m_limit)
        items.append({QStringLiteral("limit"), QString::number(*m_limit)});
    if (m_offset)
        items.append({QStringLiteral("offset"), QString::number(*m_offset)});
    if (m_method == Method::Upsert && !m_onConflict.isEmpty())
        items.append({QStringLiteral("on_conflict"), m_onConflict});
    if (!m_bulkColumns.isEmpty())
        items.append({QStringLiteral("columns"), m_bulkColumns});

    detail::HttpRequest request;
    request.url = m_context.endpoint(QStringLiteral("rest/v1/") + QString::fromLatin1(QUrl::toPercentEncoding(m_table)),
                                     query::encode(items));
    request.timeout = m_context.config.requestTimeout;
    switch (m_method) {
    case Method::Select: request.method = "GET"; break;
    case Method::Insert:
    case Method::Upsert: request.method = "POST"; break;
    case Method::Update: request.method = "PATCH"; break;
    case Method::Delete: request.method = "DELETE"; break;
    }
    if (m_method == Method::Select) {
        request.headers.emplaceBack("Accept-Profile", "public");
    } else {
        request.headers.emplaceBack("Content-Profile", "public");
        request.headers.emplaceBack("Content-Type", "application/json");
        request.body = m_body;
    }
    if (single)
        request.headers.emplaceBack("Accept", "application/vnd.pgrst.object+json");

    QByteArrayList prefer;
    if (m_method == Method::Upsert)
        prefer << (m_ignoreDuplicates ? "resolution=ignore-duplicates" : "resolution=merge-duplicates");
    if (m_returning)
        prefer << "return=representation";
    if (!prefer.isEmpty())
        request.headers.emplaceBack("Prefer", prefer.join(','));
    return request;
}

QCoro::Task<QList<Row>> QueryBuilder::execute() const
{
    return run(m_auth, m_context, request(false));
}

// The total after the "/" of a Content-Range ("0-999/10000"); nothing for "*".
static std::optional<qint64> contentRangeTotal(const detail::HttpResponse &response)
{
    const QByteArray range = response.header("Content-Range");
    const qsizetype slash = range.lastIndexOf('/');
    bool ok = false;
    const qint64 total = slash < 0 ? 0 : range.mid(slash + 1).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(total) : std::nullopt;
}

namespace {

// How many independent reads of one result (pages, chunks of ids) are in
// flight at a time: enough to hide the round trips and to keep a server that
// reads side by side busy; the connections Qt opens to one server. A long
// read's later pages wait behind the rest of the application's requests for
// a connection (HttpRequest::background).
constexpr int kParallelReads = 6;

// The rows of `count` reads, in read order, with at most `width` of them in
// flight: `start(i)` sends read i (a task runs up to its request at once), and
// the next is sent as soon as the oldest has answered.
QCoro::Task<QList<Row>> readsInOrder(qsizetype count, std::function<QCoro::Task<QList<Row>>(qsizetype)> start,
                                     int width)
{
    std::deque<QCoro::Task<QList<Row>>> inFlight;
    qsizetype next = 0;
    QList<Row> all;
    while (next < count || !inFlight.empty()) {
        while (next < count && qsizetype(inFlight.size()) < std::max(1, width))
            inFlight.push_back(start(next++));
        QCoro::Task<QList<Row>> oldest = std::move(inFlight.front());
        inFlight.pop_front();
        all += co_await std::move(oldest);
    }
    co_return all;
}

// A page of a long read holds up to a thousand rows, and reading them takes
// longer than a frame: a large reply is read on a worker, a small one at once.
constexpr qsizetype kRowsOnWorkerBytes = 64 * 1024;

QCoro::Task<qsizetype> parsePage(QueryBuilder::PageParser parse, qsizetype page, QByteArray body)
{
    if (body.size() < kRowsOnWorkerBytes)
        co_return parse(page, body);
    auto work = [parse = std::move(parse), page, body = std::move(body)] { return parse(page, body); };
    // Named, not a temporary of the awaiting expression (see readAllPages).
    QCoro::Task<qsizetype> rows = onWorker(std::move(work));
    co_return co_await std::move(rows);
}

QCoro::Task<qsizetype> readPage(QPointer<AuthClient> auth, detail::ClientContext context, detail::HttpRequest request,
                                QueryBuilder::PageParser parse, qsizetype page)
{
    const detail::HttpResponse response = co_await detail::sendAuthorized(auth, context, std::move(request));
    // Rows deleted since the first page may leave this offset past the end.
    if (response.status == 416)
        co_return 0;
    if (!response.isSuccess())
        throw restErrorFrom(response);
    QCoro::Task<qsizetype> rows = parsePage(std::move(parse), page, response.body);
    co_return co_await std::move(rows);
}

// The pages of a read of rows, each parsed into its own slot, possibly on
// several workers at once.
struct RowPages
{
    QMutex mutex;
    std::map<qsizetype, QList<Row>> pages;
};

} // namespace

QCoro::Task<QueryBuilder::PagesRead> readAllPages(QueryBuilder query, QueryBuilder::PageParser parse)
{
    // Ordered by id after any order given from the first page on, so that no
    // row falls between two pages and the first page is kept.
    const bool orderedById = std::any_of(query.m_order.cbegin(), query.m_order.cend(),
                                         [](const QString &item) { return item.startsWith(QLatin1String("id.")); });
    if (!orderedById)
        query.m_order << QStringLiteral("id.asc");
    const qint64 start = query.m_offset.value_or(0);
    const std::optional<int> cap = query.m_limit;

    // Unless told otherwise only the first page asks for the count: it tells
    // how many rows follow, and its length is the server's page size.
    detail::HttpRequest request = query.request(false);
    if (!query.m_untilShort)
        request.headers.emplaceBack("Prefer", "count=exact");
    const detail::HttpResponse response = co_await detail::sendAuthorized(query.m_auth, query.m_context,
                                                                          std::move(request));
    if (!response.isSuccess())
        throw restErrorFrom(response);
    QCoro::Task<qsizetype> first = parsePage(parse, 0, response.body);
    QueryBuilder::PagesRead read{1, co_await std::move(first)};
    // A server may send the total unasked; it then bounds the read as an asked one.
    const std::optional<qint64> total = contentRangeTotal(response);
    if (read.rows == 0 || (!total && !query.m_untilShort))
        co_return read;
    const qint64 pageSize = read.rows;
    const qint64 firstRest = start + pageSize;
    qint64 end = std::numeric_limits<qint64>::max();
    if (total)
        end = *total;
    if (cap)
        end = std::min<qint64>(end, start + *cap);
    if (firstRest >= end)
        co_return read;

    // The other pages do not depend on one another: a few at a time. Without
    // a total, pages are sent ahead until one comes short, and those sent
    // after it are dropped; the pages ahead start at one and double with each
    // full page, so a read that fitted its first page costs one more request.
    std::deque<QCoro::Task<qsizetype>> inFlight;
    std::deque<qint64> asked; // the rows each page in flight asked for
    qint64 from = firstRest;
    qsizetype page = 1;
    bool ended = false;
    int width = total ? kParallelReads : 1;
    while (!inFlight.empty() || (!ended && from < end)) {
        while (!ended && from < end && qsizetype(inFlight.size()) < width) {
            query.m_offset = int(from);
            query.m_limit = int(std::min(pageSize, end - from));
            detail::HttpRequest pageRequest = query.request(false);
            pageRequest.background = true;
            inFlight.push_back(readPage(query.m_auth, query.m_context, std::move(pageRequest), parse, page++));
            asked.push_back(*query.m_limit);
            from += pageSize;
        }
        // Named, not a temporary of the awaiting expression: g++ 12 destroys
        // such temporaries twice.
        QCoro::Task<qsizetype> oldest = std::move(inFlight.front());
        inFlight.pop_front();
        const qint64 wanted = asked.front();
        asked.pop_front();
        const qsizetype rows = co_await std::move(oldest);
        if (ended)
            continue;
        ++read.pages;
        read.rows += rows;
        if (!total && rows < wanted)
            ended = true;
        else
            width = std::min(width * 2, kParallelReads);
    }
    co_return read;
}

QCoro::Task<QueryBuilder::PagesRead> QueryBuilder::executeAllPages(PageParser parse) const
{
    return readAllPages(*this, std::move(parse));
}

namespace {

QCoro::Task<QList<Row>> readAllRows(QueryBuilder query, json::NullColumns nulls)
{
    auto store = std::make_shared<RowPages>();
    QueryBuilder::PageParser parse = [store, nulls](qsizetype page, const QByteArray &body) {
        QList<Row> rows = json::rows(body, nulls);
        const qsizetype count = rows.size();
        const QMutexLocker lock(&store->mutex);
        store->pages[page] = std::move(rows);
        return count;
    };
    QCoro::Task<QueryBuilder::PagesRead> pages = query.executeAllPages(std::move(parse));
    const QueryBuilder::PagesRead read = co_await std::move(pages);
    // Every parse has ended: the pages were awaited.
    QList<Row> all;
    all.reserve(read.rows);
    for (auto &[page, rows] : store->pages) {
        if (page >= read.pages)
            break;
        if (all.isEmpty())
            all = std::move(rows);
        else
            all.append(std::move(rows));
    }
    co_return all;
}

} // namespace

QCoro::Task<QList<Row>> QueryBuilder::executeAll() const
{
    return readAllRows(*this, m_nulls);
}

QCoro::Task<QList<Row>> readAllSettled(QueryBuilder query, std::function<bool()> changedMeanwhile,
                                       std::function<void()> startOver, int reads)
{
    // The most rows a hosted project answers in one page: fewer came in one
    // reply, which is one snapshot.
    constexpr qsizetype onePage = 1000;
    for (int read = 1;; ++read) {
        QCoro::Task<QList<Row>> all = query.executeAll();
        QList<Row> rows = co_await std::move(all);
        if (rows.size() < onePage || read >= reads || !changedMeanwhile())
            co_return rows;
        startOver();
        releaseOnWorker(std::move(rows));
    }
}

QueryBuilder &QueryBuilder::omitNullColumns()
{
    m_nulls = json::NullColumns::Omit;
    return *this;
}

QueryBuilder &QueryBuilder::pagesUntilShort()
{
    m_untilShort = true;
    return *this;
}

static QCoro::Task<qint64> runCount(QPointer<AuthClient> auth, detail::ClientContext context,
                                    detail::HttpRequest request)
{
    const detail::HttpResponse response = co_await detail::sendAuthorized(auth, context, std::move(request));
    if (!response.isSuccess())
        throw restErrorFrom(response);
    const std::optional<qint64> total = contentRangeTotal(response);
    if (!total)
        throw RestError(response.status, QString(), QStringLiteral("The reply carries no row count"));
    co_return *total;
}

QCoro::Task<qint64> QueryBuilder::count() const
{
    detail::HttpRequest head = request(false);
    head.method = "HEAD";
    head.headers.emplaceBack("Prefer", "count=exact");
    return runCount(m_auth, m_context, std::move(head));
}

QCoro::Task<QList<Row>> selectInChunks(QueryBuilder query, QString column, QVariantList values, int chunkSize)
{
    chunkSize = std::max(1, chunkSize);
    const qsizetype chunks = (values.size() + chunkSize - 1) / chunkSize;
    std::function<QCoro::Task<QList<Row>>(qsizetype)> startChunk = [query, column, values, chunkSize](qsizetype i) {
        QueryBuilder chunk = query;
        chunk.in(column, values.mid(i * chunkSize, chunkSize));
        return chunk.executeAll();
    };
    QCoro::Task<QList<Row>> rows = readsInOrder(chunks, std::move(startChunk), kParallelReads);
    co_return co_await std::move(rows);
}

namespace {

QCoro::Task<Row> runSingle(QCoro::Task<QList<Row>> rowsTask)
{
    // The server enforces one row when it honours the object Accept header; a
    // server that answers with a list is held to the same rule here.
    const QList<Row> rows = co_await std::move(rowsTask);
    if (rows.size() != 1)
        throw RestError::notSingle(rows.size());
    co_return rows.first();
}

QCoro::Task<std::optional<Row>> runMaybeSingle(QCoro::Task<QList<Row>> rowsTask)
{
    // Asked as a list and counted here, so "no row" never depends on the wording
    // of a server's error message.
    const QList<Row> rows = co_await std::move(rowsTask);
    if (rows.size() > 1)
        throw RestError::notSingle(rows.size());
    co_return rows.isEmpty() ? std::nullopt : std::optional<Row>(rows.first());
}

} // namespace

QCoro::Task<Row> QueryBuilder::single() const
{
    return runSingle(run(m_auth, m_context, request(true)));
}

QCoro::Task<std::optional<Row>> QueryBuilder::maybeSingle() const
{
    return runMaybeSingle(run(m_auth, m_context, request(false)));
}

} // namespace vormeld
