/*
 * Answers the social server functions without reaching an outside service, and fails scheduled
 * posts when their time comes. The handlers check the caller and the request and end in an error
 * reply, apart from the debug log that meta_oauth can return. ScheduledPostWatch keeps a single
 * timer for the earliest scheduled post: run marks what is due, armForNext looks up the next time,
 * and the store's change signal can bring the timer forward.
 */
#include "localbackend/social_functions.h"

#include "localbackend/database.h"
#include "localbackend/functions_api.h"
#include "localbackend/query.h"
#include "localbackend/store.h"
#include "platform/async/clock.h"

#include <QDebug>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <cmath>

namespace vormeld::localbackend {

namespace {

FunctionReply generateSocialPost(const FunctionCall &call, FunctionContext &context)
{
    if (context.userId().isEmpty())
        return FunctionReply::error(401, QStringLiteral("Not authenticated"));
    // A body that is not a JSON object becomes an empty one, so hashtagsOnly counts as false and
    // the reply speaks of posts.
    const QJsonObject body = QJsonDocument::fromJson(call.body).object();
    if (body.value("hashtagsOnly").toBool())
        return FunctionReply::error(501, QStringLiteral("The local backend has no AI model to write hashtags"));
    // A made-up post would be published or e-mailed as if the AI had written it.
    return FunctionReply::error(501, QStringLiteral("The local backend has no AI model to write posts"));
}

FunctionReply postToSocial(const FunctionCall &call, FunctionContext &context)
{
    if (context.userId().isEmpty())
        return FunctionReply::error(401, QStringLiteral("Not authenticated"));
    const QJsonObject body = QJsonDocument::fromJson(call.body).object();
    const QString postId = body.value("post_id").toString();
    if (postId.isEmpty() || !body.value("platforms").isArray())
        return FunctionReply::error(400, QStringLiteral("post_id and platforms are required"));
    // The id is percent-encoded before it joins the query text: a&b=1 goes in as a%26b%3D1 and
    // stays one value instead of adding a filter.
    QString error;
    // Row security answers only the caller's own post; an id that cannot be one
    // (not a UUID) is not found either.
    const QList<QVariantMap> post = context.select(
        "social_posts", "select=id&id=eq." + QString::fromLatin1(QUrl::toPercentEncoding(postId)), &error);
    if (post.isEmpty())
        return FunctionReply::error(404, QStringLiteral("Post not found"));
    return FunctionReply::error(501, QStringLiteral("Publishing to Facebook is not available on the local backend"));
}

// The caller's newest debug row of a Facebook sign-in, or 204 when there is none.
FunctionReply debugLog(FunctionContext &context)
{
    QString error;
    const QList<QVariantMap> rows = context.select(
        "oauth_debug_logs", "select=log,pages_found,updated_at,created_at&order=created_at.desc&limit=1", &error);
    // Tested before the empty check, so that a failed query is not answered with 204 as if there
    // were no log.
    if (!error.isEmpty())
        return FunctionReply::error(500, error);
    if (rows.isEmpty())
        return FunctionReply{204, {}, {}, {}};
    const QVariantMap &row = rows.first();
    return FunctionReply::json(200, QJsonObject{{"log", QJsonValue::fromVariant(row.value("log"))},
                                  {"pages_found", QJsonValue::fromVariant(row.value("pages_found"))},
                                  {"updated_at", QJsonValue::fromVariant(row.value("updated_at"))}});
}

// Whether `key` is absent, or a whole number above zero.
bool absentOrPositiveInteger(const QJsonObject &body, const char *key)
{
    // A key present with the value null counts as given and fails the number test below.
    if (!body.contains(QLatin1String(key)))
        return true;
    const QJsonValue value = body.value(QLatin1String(key));
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    // 512 passes; 0, 512.5 and 2e9 do not. The comparison with floor is what rejects fractions.
    return number >= 1 && number <= 1e9 && number == std::floor(number);
}

FunctionReply generateAiImage(const FunctionCall &call, FunctionContext &context)
{
    if (context.userId().isEmpty())
        return FunctionReply::error(401, QStringLiteral("Not authenticated"));
    const QJsonObject body = QJsonDocument::fromJson(call.body).object();
    const QJsonValue prompt = body.value("prompt");
    if (!prompt.isString() || prompt.toString().isEmpty())
        return FunctionReply::error(400, QStringLiteral("prompt is required"));
    if (!absentOrPositiveInteger(body, "width") || !absentOrPositiveInteger(body, "height"))
        return FunctionReply::error(400, QStringLiteral("width and height must be positive integers"));
    return FunctionReply::error(501, QStringLiteral("Image generation is not available on the local backend"));
}

FunctionReply metaOauth(const FunctionCall &call, FunctionContext &context)
{
    const QJsonObject body = QJsonDocument::fromJson(call.body).object();
    const QString action = body.value("action").toString();
    const bool adminAction = action == QLatin1String("get_debug_log") || action == QLatin1String("revoke_permissions");
    // The action is judged before the sign-in, so an unknown action gets 400 even from a caller
    // without a user.
    if (action != QLatin1String("get_oauth_url") && !adminAction)
        return FunctionReply::error(400, QStringLiteral("Unknown action"));
    if (context.userId().isEmpty())
        return FunctionReply::error(401, QStringLiteral("Not authenticated"));
    if (adminAction) {
        const QString role = context.appRole();
        if (role != QLatin1String("admin") && role != QLatin1String("tester"))
            return FunctionReply::error(403, QStringLiteral("Only administrator accounts may do this"));
        if (action == QLatin1String("get_debug_log"))
            return debugLog(context);
        // Nothing is deleted: the accounts stay as long as Facebook keeps the grant.
        return FunctionReply::error(501, QStringLiteral("Facebook cannot be reached from the local backend"));
    }
    // A missing user_id reads as an empty string, which cannot equal the caller's id, already
    // known to be non-empty.
    if (body.value("user_id").toString() != context.userId())
        return FunctionReply::error(403, QStringLiteral("user_id does not match the signed-in user"));
    return FunctionReply::error(501, QStringLiteral("Connecting Facebook is not available on the local backend"));
}

FunctionReply fetchFbInsights(const FunctionCall &, FunctionContext &context)
{
    if (context.userId().isEmpty())
        return FunctionReply::error(401, QStringLiteral("Not authenticated"));
    return FunctionReply::error(501, QStringLiteral("Facebook insights are not available on the local backend"));
}

} // namespace

// Connects before the first run, so that a post scheduled from then on is not missed. That run
// also fails the posts that came due while no watch existed.
ScheduledPostWatch::ScheduledPostWatch(Store &store, Clock &clock, QObject *parent)
    : QObject(parent), m_store(store), m_clock(clock)
{
    // A post scheduled earlier than the one waited for moves the wait up; any
    // other change is found when the wait ends.
    connect(&m_store, &Store::changed, this, [this](const Change &change) {
        if (change.table != QLatin1String("social_posts") || change.type == Change::Type::Delete
            || change.record.value("status").toString() != QLatin1String("scheduled"))
            return;
        const QDateTime due = QDateTime::fromString(change.record.value("scheduled_for").toString(), Qt::ISODateWithMs);
        // With a wait set for 15:00, a post due at 14:00 replaces it, while one due at 16:00 is
        // left for armForNext to find after the 15:00 run. An empty m_next means nothing is
        // awaited, so any valid time is taken.
        if (due.isValid() && (!m_next || due < m_nextDue)) {
            m_nextDue = due;
            m_next = m_clock.callAt(due, [this] { run(); });
        }
    });
    run();
}

// Defined here because the header only declares ClockTimer, and unique_ptr needs the full type to
// delete it.
ScheduledPostWatch::~ScheduledPostWatch() = default;

void ScheduledPostWatch::run()
{
    // Cleared first, so that the time of the finished wait no longer holds back a change that
    // arrives meanwhile.
    m_next.reset();
    const QByteArray now = QUrl::toPercentEncoding(isoTimestamp(m_clock.now()));
    ApiError error;
    // The lte filter takes in overdue posts as well as those due this instant, and the update runs
    // as the service because the posts may belong to different users.
    const auto due = parseFilters(decodeQuery("status=eq.scheduled&scheduled_for=lte." + now), {}, &error);
    const QJsonObject failed{{"status", "failed"}, {"post_error", QString::fromUtf8(kNoSocialPublishing)}};
    // Rows written here carry the status failed, so the change handler passes over them and does
    // not arm the timer again.
    if (!due || !m_store.update(Principal::service(), QStringLiteral("social_posts"), *due, failed, {}, &error))
        qWarning().noquote() << "[localbackend] scheduled posts could not be marked failed:" << error.message;
    armForNext();
}

void ScheduledPostWatch::armForNext()
{
    // Posts without a time are filtered out, and ascending order with a limit of one leaves the
    // earliest.
    ApiError error;
    const auto next = parseReadQuery(
        decodeQuery("select=scheduled_for&status=eq.scheduled&scheduled_for=not.is.null&order=scheduled_for.asc&limit=1"),
        {}, &error);
    const auto rows = next ? m_store.select(Principal::service(), QStringLiteral("social_posts"), *next, false, &error)
                           : std::nullopt;
    // Without a row no timer is set here; the change handler arms one when a post is scheduled.
    if (!rows || rows->rows.isEmpty())
        return;
    m_nextDue = QDateTime::fromString(rows->rows.first().value("scheduled_for").toString(), Qt::ISODateWithMs);
    if (m_nextDue.isValid())
        m_next = m_clock.callAt(m_nextDue, [this] { run(); });
}

void registerSocialFunctions(FunctionsApi &functions)
{
    // debugLog has no name of its own here; it is reached only through meta_oauth.
    functions.setHandler("generate_social_post", generateSocialPost);
    functions.setHandler("post_to_social", postToSocial);
    functions.setHandler("meta_oauth", metaOauth);
    functions.setHandler("fetch_fb_insights", fetchFbInsights);
    functions.setHandler("generate_ai_image", generateAiImage);
}

} // namespace vormeld::localbackend
