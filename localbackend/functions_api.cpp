/*
 * Answers HTTP calls to named server functions and gives their handlers access to the tables. A
 * request passes the token check unless its function is open, becomes a FunctionCall and goes to
 * an asynchronous handler, a synchronous one or an error reply. A synchronous reply is sent at
 * once or after its delay; an asynchronous one races a time limit, and the first of the two
 * answers. Handlers reach the Store through FunctionContext, which acts as the caller or, in the
 * AsService methods, as the service.
 */
#include "localbackend/functions_api.h"

#include "localbackend/store.h"

#include "platform/async/clock.h"

#include <QJsonDocument>

namespace vormeld::localbackend {

namespace {

// The server functions the application calls; the ones without a handler here
// answer that they have no local behaviour yet.
const QStringList &knownFunctions()
{
    // This list only chooses the error for a name without a handler: 501 if it is listed, 404 if
    // not. A registered handler runs whether or not its name is here.
    static const QStringList names{
        "generate_ai2", "gmail_ai_reply", "gmail_compose_ai", "generate_social_post", "generate_ai_image",
        "gmail_fetch_inbox", "gmail_fetch_thread", "gmail_mark_read", "gmail_send_reply", "gmail_send_email",
        "domain_mail_connect", "mail_imap_fetch", "mail_imap_thread", "mail_imap_mark_read", "mail_smtp_send",
        "send_invoice_email", "send_appointment_confirmation", "meta_oauth", "post_to_social", "fetch_fb_insights",
        "delete_account", "gmail_oauth_state", "gmail_oauth_callback",
    };
    return names;
}

HttpResponse jsonReply(int status, const QJsonObject &body)
{
    return HttpResponse::json(status, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

// As row.toObject().toVariantMap() gives it, without the object between.
QVariantMap toMap(const Row &row)
{
    QVariantMap map;
    for (qsizetype i = 0; i < row.names.size(); ++i) {
        // A later entry of the same name replaces an earlier one, and an undefined one takes the
        // name out: for the name a with 1 and then undefined, the map ends up without a. JSON null
        // is kept as a value.
        if (row.values[i].isUndefined())
            map.remove(row.names[i]);
        else
            map.insert(row.names[i], row.values[i].toVariant());
    }
    return map;
}

QList<QVariantMap> toMaps(const QList<Row> &rows)
{
    QList<QVariantMap> maps;
    for (const Row &r : rows)
        maps << toMap(r);
    return maps;
}

// The common failure result: an empty list or map, with the message in `error` if the caller
// passed one. An empty list alone can also mean that no row matched, so a handler that must tell
// the two apart has to look at the message.
template <typename T>
T failed(const ApiError &e, QString *error)
{
    if (error)
        *error = e.message;
    return T();
}

// The reply's delay is not carried over; handle reads it for synchronous handlers, and for
// asynchronous ones it has no effect.
HttpResponse responseOf(const FunctionReply &reply)
{
    HttpResponse response;
    response.status = reply.status;
    response.body = reply.body;
    response.setHeader("Content-Type", reply.contentType);
    return response;
}

// An empty user id stands for the anonymous caller throughout this code, so it must never be used
// for a failed lookup of a user.
Principal principalOf(const QString &userId)
{
    return userId.isEmpty() ? Principal::anon() : Principal::user(userId);
}

} // namespace

FunctionContext::FunctionContext(Store &store, const QString &userId) : m_store(store), m_userId(userId) {}

QString FunctionContext::appRole() const
{
    return m_userId.isEmpty() ? QString() : m_store.appRole(m_userId);
}

QList<QVariantMap> FunctionContext::select(const QString &table, const QString &query, QString *error)
{
    ApiError e;
    const auto q = parseReadQuery(decodeQuery(query.toUtf8()), {}, &e);
    // If the query does not parse, the store is not asked, and `e` holds the parser's message;
    // otherwise it is the store that fills it.
    const auto result = q ? m_store.select(principalOf(m_userId), table, *q, false, &e) : std::nullopt;
    return result ? toMaps(result->rows) : failed<QList<QVariantMap>>(e, error);
}

QVariantMap FunctionContext::insert(const QString &table, const QVariantMap &row, QString *error)
{
    ApiError e;
    const auto result = m_store.insert(principalOf(m_userId), table, QJsonArray{QJsonObject::fromVariantMap(row)}, {},
                                       {}, &e);
    // A successful insert that returns no row also gives an empty map, so an empty result does not
    // prove that nothing was written.
    return result && !result->rows.isEmpty() ? toMap(result->rows.first()) : failed<QVariantMap>(e, error);
}

// Runs as the service and does not consult the caller's id, so a handler must settle for itself
// whether the caller may cause this write.
QVariantMap FunctionContext::insertAsService(const QString &table, const QVariantMap &row, QString *error)
{
    ApiError e;
    const auto result = m_store.insert(Principal::service(), table, QJsonArray{QJsonObject::fromVariantMap(row)}, {},
                                       {}, &e);
    return result && !result->rows.isEmpty() ? toMap(result->rows.first()) : failed<QVariantMap>(e, error);
}

QList<QVariantMap> FunctionContext::update(const QString &table, const QString &query, const QVariantMap &values,
                                           QString *error)
{
    ApiError e;
    const auto filter = parseFilters(decodeQuery(query.toUtf8()), {}, &e);
    // Filters that do not parse end the call before the store is touched, so a malformed query
    // cannot turn into an update without its conditions.
    const auto result = filter ? m_store.update(principalOf(m_userId), table, *filter,
                                                QJsonObject::fromVariantMap(values), {}, &e)
                               : std::nullopt;
    return result ? toMaps(result->rows) : failed<QList<QVariantMap>>(e, error);
}

// The filters are the only limit on the rows here: to keep to the caller's own rows, the query has
// to name the user.
QList<QVariantMap> FunctionContext::updateAsService(const QString &table, const QString &query,
                                                    const QVariantMap &values, QString *error)
{
    ApiError e;
    const auto filter = parseFilters(decodeQuery(query.toUtf8()), {}, &e);
    const auto result = filter ? m_store.update(Principal::service(), table, *filter,
                                                QJsonObject::fromVariantMap(values), {}, &e)
                               : std::nullopt;
    return result ? toMaps(result->rows) : failed<QList<QVariantMap>>(e, error);
}

QList<QVariantMap> FunctionContext::remove(const QString &table, const QString &query, QString *error)
{
    ApiError e;
    const auto filter = parseFilters(decodeQuery(query.toUtf8()), {}, &e);
    const auto result = filter ? m_store.remove(principalOf(m_userId), table, *filter, {}, &e) : std::nullopt;
    return result ? toMaps(result->rows) : failed<QList<QVariantMap>>(e, error);
}

// Checks run from the cheapest to the dearest and each failure answers and returns, so a handler
// sees only calls that passed them all.
void FunctionsApi::handle(const HttpRequest &request, const QString &name, const HttpResponder &responder,
                          Store &store, const Gateway &gateway, Clock &clock)
{
    // Stays empty for an open function, whose token is not read even if one was sent; such a call
    // runs as anonymous.
    QString userId;
    if (!isOpen(name)) {
        // The hosted relay verifies the JWT before the function runs.
        if (Gateway::bearerToken(request).isEmpty()) {
            responder.send(jsonReply(401, QJsonObject{{"code", 401}, {"message", "Missing authorization header"}}));
            return;
        }
        Gateway::TokenProblem problem;
        const auto caller = gateway.callerFromToken(Gateway::bearerToken(request), &problem);
        if (!caller) {
            responder.send(jsonReply(401, QJsonObject{{"code", 401}, {"message", "Invalid JWT"}}));
            return;
        }
        userId = caller->principal.userId;
        // A token outlives the account it was issued for; no function may act
        // for an account that is gone.
        if (!userId.isEmpty() && !store.userExists(userId)) {
            responder.send(jsonReply(401, QJsonObject{{"error", "This account no longer exists"}}));
            return;
        }
    }
    FunctionCall call{name, userId, request.body, {}, request.query};
    for (const auto &[header, value] : request.headers)
        call.headers.insert(header, value);
    // Recorded after the token checks but before the dispatch, so calls answered 404 or 501 are in
    // the record and those answered 401 are not.
    if (m_recording)
        m_calls << call;

    // Asynchronous handlers are looked up first, so a name registered both ways gets the
    // asynchronous one.
    if (const auto async = m_async.constFind(name); async != m_async.constEnd()) {
        // The context lives on this stack frame. A handler may use it until it returns, but must
        // not keep a reference for work that finishes later.
        FunctionContext context(store, call.userId);
        const AsyncEntry entry = *async; // a copy, as below
        startAsync(entry, call, context, responder, clock);
        return;
    }
    const auto handler = m_handlers.constFind(name);
    if (handler == m_handlers.constEnd()) {
        if (!knownFunctions().contains(name)) {
            responder.send(jsonReply(404, QJsonObject{{"code", "NOT_FOUND"}, {"message", "Requested function was not found"}}));
            return;
        }
        responder.send(jsonReply(
            501, QJsonObject{{"error", QStringLiteral("The server function %1 has no behaviour in the local backend").arg(name)}}));
        return;
    }
    FunctionContext context(store, call.userId);
    // A copy, so that a handler may replace itself while it runs.
    const FunctionHandler run = *handler;
    const FunctionReply reply = run(call, context);
    const HttpResponse response = responseOf(reply);
    if (reply.delay.count() <= 0) {
        responder.send(response);
        return;
    }
    // Everything the delayed answer needs is captured by value, as the request and the locals are
    // gone when it runs. The entry in m_pending holds what callAfter returned until the response
    // is out.
    const quint64 key = ++m_nextPending;
    m_pending.emplace(key, clock.callAfter(reply.delay, [this, key, responder, response] {
        responder.send(response);
        m_pending.erase(key);
    }));
}

void FunctionsApi::startAsync(const AsyncEntry &entry, const FunctionCall &call, FunctionContext &context,
                              const HttpResponder &responder, Clock &clock)
{
    const quint64 key = ++m_nextPending;
    // The handler may hold on to its answer function longer than this object lives. A weak pointer
    // lets such a late answer find the table gone and do nothing.
    const std::weak_ptr<WaitingCalls> waiting = m_waiting;
    // Answers the call once: whichever of the handler and the time limit comes
    // first wins, and the other finds nothing left to answer.
    auto finish = [waiting, key](const HttpResponse &response) {
        const auto calls = waiting.lock();
        if (!calls)
            return;
        const auto it = calls->find(key);
        if (it == calls->end())
            return;
        // The responder is copied because the erase destroys the entry that holds it. Erasing
        // before sending means that a second answer, even one made during the send, finds no
        // entry.
        const HttpResponder out = it->second.responder;
        calls->erase(it);
        out.send(response);
    };
    // The entry and its time limit must be in place before the handler runs, since a handler may
    // answer before it returns, and finish drops an answer whose key is not in the table.
    Waiting &w = (*m_waiting)[key];
    w.responder = responder;
    w.limit = clock.callAfter(entry.limit, [finish] {
        finish(responseOf(FunctionReply{
            504, QJsonDocument(QJsonObject{{"error", "The request took too long. Please try again."}}).toJson(QJsonDocument::Compact),
            "application/json", {}}));
    });
    entry.handler(call, context, [finish](const FunctionReply &reply) { finish(responseOf(reply)); });
}

} // namespace vormeld::localbackend
