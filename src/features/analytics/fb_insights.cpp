/*
 * Turns `social_posts` rows into Facebook post metrics, asks the backend to refresh those metrics,
 * and builds the web address of a post. Refreshed numbers don't come back through the refresh
 * call: its reply carries counts and per-post results, while the metrics reach the UI through the
 * live row stream, which filters and parses every list it receives. A row that can't be read turns
 * into a stream error, whereas a bad address setting falls back to a default.
 */
#include "features/analytics/fb_insights.h"

#include "data/repositories/signed_in_user.h"
#include "data/row_reader.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/functions_client.h"
#include "platform/backend/realtime_client.h"
#include "platform/envfile/env_file.h"
#include "platform/error/error.h"
#include "platform/format/date_format.h"

#include <QTimer>

namespace vormeld {

namespace {

std::optional<QDateTime> localDate(const RowReader &r, const QString &column)
{
    const auto text = r.optionalText(column);
    if (!text)
        return std::nullopt;
    const auto parsed = parseIsoDateTime(*text);
    return parsed ? std::optional<QDateTime>(parsed->toLocalTime()) : std::nullopt;
}

// A missing metric becomes 0 and can't be told from a measured 0 afterwards.
qint64 metric(const RowReader &r, const char *column)
{
    return r.optionalInteger(QString::fromLatin1(column)).value_or(0);
}

// More lenient than `metric`: a missing or non-numeric count in the reply gives 0 instead of
// throwing.
qint64 wholeOr0(const QVariant &value)
{
    bool ok = false;
    const qint64 n = value.toLongLong(&ok);
    return ok ? n : 0;
}

} // namespace

FbPostInsight FbPostInsight::fromMap(const Row &row)
{
    const RowReader r(row);
    // The value is dropped; the call is there for its check, which throws on a row without a text
    // `id`.
    r.text(QStringLiteral("id"));
    FbPostInsight post;
    post.fbPostId = r.optionalText(QStringLiteral("fb_post_id"));
    post.topic = r.optionalText(QStringLiteral("topic")).value_or(QString());
    post.content = r.optionalText(QStringLiteral("content")).value_or(QString());
    post.imageUrl = r.optionalText(QStringLiteral("image_url"));
    // A scheduled post keeps its scheduled time, even one that does not read.
    post.postDate = r.has(QStringLiteral("scheduled_for")) ? localDate(r, QStringLiteral("scheduled_for"))
                                                            : localDate(r, QStringLiteral("created_at"));
    post.impressions = metric(r, "impressions");
    post.reach = metric(r, "reach");
    post.reactions = metric(r, "reactions");
    post.comments = metric(r, "comments");
    post.shares = metric(r, "shares");
    post.insightsFetchedAt = localDate(r, QStringLiteral("insights_fetched_at"));
    return post;
}

double FbPostInsight::engagementRate() const
{
    // Also keeps the division below from a zero reach. With 8 reactions, 3 comments, 1 share and a
    // reach of 400 the result is 12 / 400 x 100 = 3.
    if (reach < 1)
        return 0;
    return double(reactions + comments + shares) / double(reach) * 100;
}

QList<FbPostInsight> publishedFacebookPosts(const QList<Row> &rows)
{
    QList<FbPostInsight> posts;
    for (const Row &row : rows) {
        const QVariant fbPostId = row.value(QStringLiteral("fb_post_id"));
        // Skipped before parsing, so a malformed draft can't throw; one malformed published row
        // still fails the whole list.
        if (fbPostId.isNull() || row.value(QStringLiteral("status")).toString() != QLatin1String("posted"))
            continue;
        posts.append(FbPostInsight::fromMap(row));
    }
    return posts;
}

QCoro::Task<QVariantMap> FbInsightsRepository::refreshInsights() const
{
    const QString function = QStringLiteral("fetch_fb_insights");
    const JsonObjectBuilder empty;
    const FunctionResponse reply = co_await m_client.functions().invoke(function, empty);
    // A body that is not a map becomes an empty one, so a failure without an `error` falls back to
    // its HTTP status.
    const QVariantMap body = reply.data.toMap();
    if (reply.status != 200) {
        const QVariant error = body.value(QStringLiteral("error"));
        throw AppException(error.isNull() ? QStringLiteral("HTTP %1").arg(reply.status) : error.toString());
    }
    const qint64 updated = wholeOr0(body.value(QStringLiteral("updated")));
    const qint64 total = wholeOr0(body.value(QStringLiteral("total")));
    // Partial success is no failure: 2 updated of 5 returns normally, as does a total of 0. Only 0
    // of 5 throws, with the error of the first result not marked `ok`.
    if (total > 0 && updated == 0) {
        for (const QVariant &entry : body.value(QStringLiteral("results")).toList()) {
            const QVariantMap result = entry.toMap();
            if (result.value(QStringLiteral("ok")).toBool())
                continue;
            const QVariant error = result.value(QStringLiteral("error"));
            throw AppException(error.isNull() ? QStringLiteral("Unknown error") : error.toString());
        }
        throw AppException(QStringLiteral("All posts failed to sync"));
    }
    co_return QVariantMap(body);
}

Stream<QList<FbPostInsight>> subscribeToFbPostInsights(BackendClient &client)
{
    const auto userId = signedInUserId(client);
    if (!userId) {
        return Stream<QList<FbPostInsight>>([](Stream<QList<FbPostInsight>>::DataFn onData,
                                               Stream<QList<FbPostInsight>>::ErrorFn) {
            auto active = std::make_shared<bool>(true);
            // Delivered from the event loop, after the listen call has returned. Ending the
            // subscription before then clears the shared flag, and the timer does nothing.
            QTimer::singleShot(0, [active, onData] {
                if (*active)
                    onData({});
            });
            return Subscription([active] { *active = false; });
        });
    }
    StreamOptions options;
    options.eqColumn = QStringLiteral("user_id");
    options.eqValue = *userId;
    options.orderColumn = QStringLiteral("created_at");
    // Newest first has to be asked for here, since the filtering below keeps the order of the
    // rows.
    options.ascending = false;
    const Stream<QList<Row>> rows = client.realtime().stream(QStringLiteral("social_posts"), options);
    return Stream<QList<FbPostInsight>>([rows](Stream<QList<FbPostInsight>>::DataFn onData,
                                               Stream<QList<FbPostInsight>>::ErrorFn onError) {
        return rows.listen(
            [onData, onError](const QList<Row> &list) {
                QList<FbPostInsight> posts;
                try {
                    posts = publishedFacebookPosts(list);
                } catch (...) {
                    onError(std::current_exception());
                    return;
                }
                // Outside the `try`, so an exception thrown by the receiver is not reported as an
                // unreadable row.
                onData(posts);
            },
            onError);
    });
}

QUrl facebookWebUrlFromEnvFile(const QString &envFilePath)
{
    QUrl url(QString::fromLatin1(kDefaultFacebookWebUrl));
    try {
        const QUrl configured(EnvFile::load(envFilePath).value(QStringLiteral("FACEBOOK_WEB_URL")));
        if (configured.isValid() && (configured.scheme() == QLatin1String("https") || configured.scheme() == QLatin1String("http"))
            && !configured.host().isEmpty())
            url = configured;
    } catch (const EnvFileError &) {
    }
    return url;
}

QUrl facebookPostUrl(const QUrl &webUrl, const QString &fbPostId)
{
    QUrl url = webUrl;
    url.setQuery(QString());
    url.setFragment(QString());
    QString path = url.path(QUrl::FullyEncoded);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    // Encoding the id turns "a/b" into "a%2Fb", one segment. The path is read fully encoded and
    // set in strict mode so that existing escapes are kept as they are.
    path += QString::fromLatin1(QUrl::toPercentEncoding(fbPostId));
    url.setPath(path, QUrl::StrictMode);
    return url;
}

} // namespace vormeld
