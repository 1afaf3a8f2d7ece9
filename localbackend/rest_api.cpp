#include "localbackend/rest_api.h"

#include "localbackend/database.h"
#include "localbackend/json_strict.h"
#include "localbackend/range_header.h"
#include "localbackend/store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <algorithm>
#include <cctype>

namespace vormeld::localbackend {

namespace {

HttpResponse errorResponse(const ApiError &e)
{
    HttpResponse r = HttpResponse::json(e.status, QJsonDocument(e.toJson()).toJson(QJsonDocument::Compact));
    if (e.code == "PGRST303" || e.code == "PGRST301") {
        r.setHeader("WWW-Authenticate", QStringLiteral("Bearer error=\"invalid_token\", error_description=\"%1\"")
                                            .arg(e.message)
                                            .toUtf8());
    }
    return r;
}

ApiError tokenError(const Gateway::TokenProblem &problem)
{
    switch (problem.failure) {
    case Jwt::Failure::Expired: return ApiError{401, "PGRST303", "JWT expired", QJsonValue::Null, QJsonValue::Null};
    case Jwt::Failure::BadSignature:
        return ApiError{401, "PGRST301", "JWSError JWSInvalidSignature", QJsonValue::Null, QJsonValue::Null};
    case Jwt::Failure::MissingClaims:
        return ApiError{401, "PGRST301", "JWT is missing a required claim", QJsonValue::Null, QJsonValue::Null};
    default: return ApiError{401, "PGRST301", "JWT could not be decoded", QJsonValue::Null, QJsonValue::Null};
    }
}

struct Preferences
{
    bool representation = false;
    bool count = false;
    Store::Resolution resolution = Store::Resolution::None;
};

Preferences preferences(const HttpRequest &request)
{
    Preferences p;
    for (const QByteArray &header : request.headerValues("prefer")) {
        for (const QByteArray &raw : header.split(',')) {
            const QByteArray item = raw.trimmed().toLower();
            if (item == "return=representation")
                p.representation = true;
            else if (item == "return=minimal" || item == "return=headers-only")
                p.representation = false;
            else if (item.startsWith("count="))
                p.count = true;
            else if (item == "resolution=merge-duplicates")
                p.resolution = Store::Resolution::MergeDuplicates;
            else if (item == "resolution=ignore-duplicates")
                p.resolution = Store::Resolution::IgnoreDuplicates;
        }
    }
    return p;
}

QStringList nameList(const QString &value)
{
    QStringList names;
    for (QString name : value.split(',', Qt::SkipEmptyParts)) {
        name = name.trimmed();
        if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"'))
            name = name.mid(1, name.size() - 2);
        names << name;
    }
    return names;
}

QString itemValue(const QueryItems &items, const QString &key)
{
    for (const auto &[k, v] : items) {
        if (k == key)
            return v;
    }
    return {};
}

HttpResponse rowsResponse(int status, const QList<Row> &rows, bool singleObject)
{
    return HttpResponse::json(status, singleObject ? rowJson(rows.first()) : rowsJson(rows));
}

// An insert of a body this long (about a thousand short rows) goes to the
// store's worker: parsing and writing it would be felt by every other client.
constexpr qsizetype longInsertBytes = 64 * 1024;

// A write's JSON body, or std::nullopt when it is not valid JSON.
std::optional<QJsonDocument> parsedBody(const QByteArray &body)
{
    QJsonParseError parseError;
    QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || document.isNull() || hasLoneSurrogateEscape(body))
        return std::nullopt;
    return document;
}

// The rows of an insert's body: an array of them, or one object.
QJsonArray bodyRows(const QJsonDocument &body)
{
    return body.isArray() ? body.array() : QJsonArray{body.object()};
}

// What a write answers: its rows with a representation, else an empty body.
HttpResponse writtenResponse(int withBody, int withoutBody, const Store::WriteResult &result, bool representation,
                             bool singleObject)
{
    if (!representation) {
        HttpResponse r;
        r.status = withoutBody;
        return r;
    }
    return rowsResponse(withBody, result.rows, singleObject);
}

HttpResponse insertResponse(const std::optional<Store::WriteResult> &result, const ApiError &error, bool upsert,
                            bool representation, bool singleObject)
{
    if (!result)
        return errorResponse(error);
    const int status = upsert && result->inserted == 0 ? 200 : 201;
    return writtenResponse(status, status, *result, representation, singleObject);
}

// One value of a CSV reply as the hosted service writes it (a row's text
// form): NULL as nothing, booleans as t and f, and quotes around a text that
// is empty or holds a separator, quote, parenthesis, backslash or blank.
QByteArray csvValue(const QJsonValue &v)
{
    if (v.isNull() || v.isUndefined())
        return {};
    if (v.isBool())
        return v.toBool() ? "t" : "f";
    if (v.isDouble()) {
        const QByteArray wrapped = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
        return wrapped.mid(1, wrapped.size() - 2);
    }
    const QByteArray text = v.isString() ? v.toString().toUtf8()
                                         : (v.isArray() ? QJsonDocument(v.toArray()) : QJsonDocument(v.toObject()))
                                               .toJson(QJsonDocument::Compact);
    const bool quoted = text.isEmpty() || std::any_of(text.begin(), text.end(), [](char c) {
        return c == ',' || c == '"' || c == '(' || c == ')' || c == '\\' || std::isspace(static_cast<unsigned char>(c));
    });
    if (!quoted)
        return text;
    QByteArray out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += c;
        out += c;
    }
    return out + '"';
}

// `Accept: text/csv`: a line of the column names, then a line per row.
QByteArray csvOf(const QList<Row> &rows)
{
    if (rows.isEmpty())
        return {};
    QByteArray out = rows.first().names.join(',').toUtf8();
    for (const Row &row : rows) {
        out += '\n';
        for (qsizetype i = 0; i < row.values.size(); ++i) {
            if (i)
                out += ',';
            out += csvValue(row.values[i]);
        }
    }
    return out;
}

// A read's answer: its rows (the single object with `singleObject`, CSV
// with `csv`) and Content-Range, or the error.
HttpResponse readResponse(Store &store, const Principal &who, const QString &route, const ReadQuery &query, bool count,
                          bool singleObject, bool csv)
{
    ApiError error;
    const auto result = store.select(who, route, query, count, &error, !csv);
    if (!result)
        return errorResponse(error);
    const qsizetype n = result->rowCount;
    if (result->total && query.offset > *result->total) {
        return errorResponse(ApiError{416, "PGRST103", "Requested range not satisfiable",
                                      QStringLiteral("An offset of %1 was requested, but there are only %2 rows.")
                                          .arg(query.offset)
                                          .arg(*result->total),
                                      QJsonValue::Null});
    }
    if (singleObject && n != 1) {
        return errorResponse(ApiError{406, "PGRST116", "Cannot coerce the result to a single JSON object",
                                      QStringLiteral("The result contains %1 rows").arg(n), QJsonValue::Null});
    }
    const QString total = result->total ? QString::number(*result->total) : QStringLiteral("*");
    const QString span = n == 0 ? QStringLiteral("*")
                                : QStringLiteral("%1-%2").arg(query.offset).arg(query.offset + n - 1);
    const bool partial = result->total && (query.offset > 0 || n < *result->total);
    HttpResponse r;
    if (csv) {
        r.status = partial ? 206 : 200;
        r.body = csvOf(result->rows);
        r.setHeader("Content-Type", "text/csv; charset=utf-8");
    } else {
        // The single object is the array's one element.
        r = HttpResponse::json(partial ? 206 : 200, singleObject ? result->json.mid(1, result->json.size() - 2)
                                                                  : result->json);
    }
    r.setHeader("Content-Range", (span + '/' + total).toLatin1());
    return r;
}

} // namespace

void RestApi::handle(const HttpRequest &request, const QString &route, const HttpResponder &responder)
{
    if (request.method != "POST" && request.method != "PATCH" && request.method != "DELETE") {
        // A long read answers later, from its thread.
        if (auto answered = respond(request, route, &responder))
            responder.send(std::move(*answered));
        return;
    }
    // A long insert holds SQLite's one write lock on its worker: writes wait
    // for it here, without holding the event loop, in the order they came.
    if (m_store.longWriteRunning()) {
        m_waiting.append(Waiting{request, route, responder});
        return;
    }
    // Writes read together share one commit; each is answered once that
    // commit is on disk. A write with no other request on its way commits
    // at once rather than a turn of the event loop later.
    std::optional<HttpResponse> answered;
    {
        const Store::SharingCommits sharing(m_store, responder.othersPending());
        answered = respond(request, route, &responder);
    }
    if (!answered)
        return;
    m_store.whenCommitted([responder, response = std::move(*answered)](bool committed) mutable {
        if (!committed && response.status < 300)
            response = errorResponse(ApiError::internal("could not commit the transaction"));
        responder.send(std::move(response));
    });
}

std::optional<HttpResponse> RestApi::limited(Worker worker, const HttpResponder *later,
                                             std::function<HttpResponse(Store &)> work)
{
    if (worker == Worker::Reads && later) {
        readBeside(*later, std::move(work));
        return std::nullopt;
    }
    const auto started = std::chrono::steady_clock::now();
    {
        // A request gets a slice of the event loop; one that needs more runs
        // again off it, up to the statement deadline. Only reads stop at the
        // slice (Store::update and remove write without a limit once their
        // rows are found), so a write stopped here has written nothing.
        const Database::StatementLimit slice(m_store.database(),
                                             started + (later ? m_eventLoopSlice : m_statementTimeout));
        HttpResponse answer = work(m_store);
        if (!later || !slice.reached())
            return answer;
    }
    answerOnWorker(worker, *later, withDeadline(std::move(work), std::chrono::steady_clock::now() - started));
    return std::nullopt;
}

void RestApi::readBeside(const HttpResponder &responder, std::function<HttpResponse(Store &)> work)
{
    // A read gets a slice on one of the readers beside the event loop; one
    // that needs more goes to the long reads' worker, so that one user's long
    // reads take one connection, not every reader, and the others' reads go on.
    struct Read
    {
        std::function<HttpResponse(Store &)> work;
        std::optional<HttpResponse> answer;
        std::chrono::steady_clock::duration ran{};
    };
    auto read = std::make_shared<Read>();
    read->work = std::move(work);
    m_store.readBeside(
        [read, slice = m_eventLoopSlice, timeout = m_statementTimeout](Store &store) {
            const auto started = std::chrono::steady_clock::now();
            // A slice longer than the deadline ends with the deadline's answer.
            const bool sliced = slice < timeout;
            const Database::StatementLimit limit(store.database(), started + std::min(slice, timeout));
            HttpResponse answer = read->work(store);
            if (!sliced || !limit.reached())
                read->answer = std::move(answer);
            read->ran = std::chrono::steady_clock::now() - started;
        },
        [this, alive = QPointer<QObject>(&m_alive), responder, read] {
            if (!alive)
                return;
            if (read->answer)
                responder.send(std::move(*read->answer));
            else
                answerOnWorker(Worker::Reads, responder, withDeadline(std::move(read->work), read->ran));
        });
}

std::function<HttpResponse(Store &)> RestApi::withDeadline(std::function<HttpResponse(Store &)> work,
                                                         std::chrono::steady_clock::duration ran) const
{
    // The deadline counts the time the request ran, as the hosted server's
    // statement_timeout counts a statement's: its slice and its run on the
    // worker, not its wait behind the worker's earlier requests, which under
    // a long list's pages reached a second and failed reads that needed a
    // fraction of the deadline.
    const auto left = m_statementTimeout - ran;
    return [work = std::move(work), left](Store &store) {
        const Database::StatementLimit deadline(store.database(), std::chrono::steady_clock::now() + left);
        return work(store);
    };
}

void RestApi::answerOnWorker(Worker worker, const HttpResponder &responder, std::function<HttpResponse(Store &)> work)
{
    auto answer = std::make_shared<HttpResponse>();
    auto run = [answer, work = std::move(work)](Store &store) { *answer = work(store); };
    auto done = [this, alive = QPointer<QObject>(&m_alive), responder, answer, worker] {
        if (!alive)
            return;
        responder.send(std::move(*answer));
        if (worker == Worker::Writes)
            handleWaiting();
    };
    if (worker == Worker::Reads)
        m_store.readOnWorker(std::move(run), std::move(done));
    else
        m_store.writeOnWorker(std::move(run), std::move(done));
}

void RestApi::handleWaiting()
{
    while (!m_waiting.isEmpty() && !m_store.longWriteRunning()) {
        const Waiting next = m_waiting.takeFirst();
        handle(next.request, next.route, next.responder);
    }
}

std::optional<HttpResponse> RestApi::respond(const HttpRequest &request, const QString &route,
                                             const HttpResponder *later)
{
    Gateway::TokenProblem problem;
    const auto caller = m_gateway.caller(request, &problem);
    if (!caller)
        return errorResponse(tokenError(problem));
    const Principal &who = caller->principal;

    const bool reads = request.method == "GET" || request.method == "HEAD";
    const QByteArray profile = request.header(reads ? "accept-profile" : "content-profile");
    if (!profile.isEmpty() && profile != "public") {
        return errorResponse(ApiError{406, "PGRST106", "The schema must be one of the following: public",
                                      QJsonValue::Null, QJsonValue::Null});
    }
    if (route.startsWith("rpc/")) {
        return errorResponse(ApiError{404, "PGRST202",
                                      QStringLiteral("Could not find the function public.%1 without parameters in the "
                                                     "schema cache")
                                          .arg(route.mid(4)),
                                      QJsonValue::Null, QJsonValue::Null});
    }

    const QByteArray accept = request.header("accept").toLower();
    const bool singleObject = accept.startsWith("application/vnd.pgrst.object");
    const bool csv = reads && accept.startsWith("text/csv");
    if (!singleObject && !csv && !accept.isEmpty() && !accept.contains("application/json") && !accept.contains("*/*")) {
        return errorResponse(ApiError{406, "PGRST107",
                                      "None of these media types are available: " + QString::fromUtf8(accept),
                                      QJsonValue::Null, QJsonValue::Null});
    }

    const Preferences prefer = preferences(request);
    const QueryItems items = decodeQuery(request.query);
    static const QStringList notFilters{"apikey", "columns", "on_conflict"};
    ApiError error;

    if (reads) {
        auto query = parseReadQuery(items, notFilters, &error);
        if (!query)
            return errorResponse(error);
        if (const auto range = parseRowRange(request.header("range"));
            range && !narrowToRows(*range, &query->offset, &query->limit)) {
            return errorResponse(ApiError{416, "PGRST103", "Requested range not satisfiable",
                                          QStringLiteral("An offset of %1 and a range from row %2 go past the "
                                                         "largest offset.")
                                              .arg(query->offset)
                                              .arg(range->first),
                                          QJsonValue::Null});
        }
        if (m_maxRows > 0)
            query->limit = query->limit ? std::min(*query->limit, m_maxRows) : m_maxRows;
        return limited(Worker::Reads, later,
                       [who, route, query = *query, count = prefer.count, singleObject, csv](Store &store) {
                           return readResponse(store, who, route, query, count, singleObject, csv);
                       });
    }

    const auto selected = parseReadQuery({{"select", itemValue(items, "select")}}, {}, &error);
    if (!selected)
        return errorResponse(error);
    const Store::Returning returning{prefer.representation ? selected->columns : QList<SelectItem>{},
                                     singleObject && prefer.representation};
    const bool representation = prefer.representation;
    if (request.method == "DELETE") {
        const auto filter = parseFilters(items, notFilters, &error);
        if (!filter)
            return errorResponse(error);
        return limited(Worker::Writes, later, [who, route, filter = *filter, returning, representation](Store &store) {
            ApiError failure;
            const auto result = store.remove(who, route, filter, returning, &failure);
            return result ? writtenResponse(200, 204, *result, representation, returning.singleObject)
                          : errorResponse(failure);
        });
    }

    Store::InsertOptions options;
    options.resolution = prefer.resolution;
    options.onConflict = nameList(itemValue(items, "on_conflict"));
    options.columns = nameList(itemValue(items, "columns"));
    if (request.method == "POST" && later && request.body.size() >= longInsertBytes) {
        // Parsed, written and answered on the worker: a body this long takes
        // a while even to parse, and its rows are freed there as well.
        answerOnWorker(Worker::Writes, *later,
                       [who, route, options, returning, body = request.body, representation](Store &store) {
                           ApiError failure;
                           const auto document = parsedBody(body);
                           std::optional<Store::WriteResult> result;
                           if (!document)
                               failure = ApiError::badRequest("PGRST102", "Empty or invalid json");
                           else
                               result = store.insert(who, route, bodyRows(*document), options, returning, &failure);
                           return insertResponse(result, failure, options.resolution != Store::Resolution::None,
                                                 representation, returning.singleObject);
                       });
        return std::nullopt;
    }

    const auto parsed = parsedBody(request.body);
    if (!parsed)
        return errorResponse(ApiError::badRequest("PGRST102", "Empty or invalid json"));
    const QJsonDocument &body = *parsed;

    if (request.method == "PATCH") {
        if (!body.isObject())
            return errorResponse(ApiError::badRequest("PGRST102", "Empty or invalid json"));
        const auto filter = parseFilters(items, notFilters, &error);
        if (!filter)
            return errorResponse(error);
        return limited(Worker::Writes, later,
                       [who, route, filter = *filter, values = body.object(), returning, representation](Store &store) {
                           ApiError failure;
                           const auto result = store.update(who, route, filter, values, returning, &failure);
                           return result ? writtenResponse(200, 204, *result, representation, returning.singleObject)
                                         : errorResponse(failure);
                       });
    }

    if (request.method == "POST") {
        const QJsonArray rows = bodyRows(body);
        const bool upsert = prefer.resolution != Store::Resolution::None;
        const auto result = m_store.insert(who, route, rows, options, returning, &error);
        return insertResponse(result, error, upsert, prefer.representation, returning.singleObject);
    }

    return errorResponse(ApiError{405, "PGRST117",
                                  "Unsupported HTTP method: " + QString::fromLatin1(request.method),
                                  QJsonValue::Null, QJsonValue::Null});
}

} // namespace vormeld::localbackend
