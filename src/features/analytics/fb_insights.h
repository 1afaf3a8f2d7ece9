#pragma once

#include "data/core_providers.h"
#include "data/signed_in_user_provider.h"
#include "platform/async/stream.h"
#include "platform/backend/json.h"
#include "platform/state/providers.h"

#include <QCoroTask>
#include <QDateTime>
#include <QUrl>

#include <memory>
#include <optional>

namespace vormeld {

class BackendClient;

// One post published to Facebook with the metrics the backend gathered for it,
// read from a `social_posts` row.
struct FbPostInsight
{
    std::optional<QString> fbPostId;
    QString topic;
    QString content;
    std::optional<QString> imageUrl;
    std::optional<QDateTime> postDate; // `scheduled_for` when the row has one, else `created_at`
    qint64 impressions = 0;
    qint64 reach = 0;
    qint64 reactions = 0;
    qint64 comments = 0;
    qint64 shares = 0;
    std::optional<QDateTime> insightsFetchedAt;

    // `id` must be a text and the metrics whole numbers or missing (else it
    // throws naming the column); a date that does not parse is none.
    static FbPostInsight fromMap(const Row &row);
    // (reactions + comments + shares) / reach x 100; 0 without reach.
    double engagementRate() const;
};

// The published Facebook posts of `rows` (status "posted" with a `fb_post_id`),
// in their order.
QList<FbPostInsight> publishedFacebookPosts(const QList<Row> &rows);

// Asks the server function `fetch_fb_insights` to fetch fresh metrics; the
// metrics then arrive in the posts' rows. Returns the reply (`results`,
// `updated`, `total`); fails when every post tried failed, or on another 2xx
// than 200.
class FbInsightsRepository
{
public:
    explicit FbInsightsRepository(BackendClient &client) : m_client(client) {}
    QCoro::Task<QVariantMap> refreshInsights() const;

private:
    BackendClient &m_client;
};

inline const auto fbInsightsRepoProvider = Provider<std::shared_ptr<FbInsightsRepository>>(
    [](Ref &ref) { return std::make_shared<FbInsightsRepository>(*ref.read(backendClientProvider)); });

// The signed-in user's published Facebook posts, newest first, live; one empty
// list when signed out.
Stream<QList<FbPostInsight>> subscribeToFbPostInsights(BackendClient &client);
inline const auto fbPostInsightsProvider = StreamProvider<QList<FbPostInsight>>(
    [](Ref &ref) {
        ref.watch(mailUserIdProvider);
        return subscribeToFbPostInsights(*ref.read(backendClientProvider));
    },
    Lifetime::AutoDispose);

// The network's public web address: FACEBOOK_WEB_URL of the start-up
// environment, "https://www.facebook.com" when missing or not a web address.
inline constexpr auto kDefaultFacebookWebUrl = "https://www.facebook.com";
QUrl facebookWebUrlFromEnvFile(const QString &envFilePath);
inline const auto facebookWebUrlProvider = Provider<QUrl>([](Ref &) {
    return QUrl(QString::fromLatin1(kDefaultFacebookWebUrl));
});
// The post's page: the web address and `fbPostId` as one percent-encoded path
// segment, so no stored value can add a query or leave the path.
QUrl facebookPostUrl(const QUrl &webUrl, const QString &fbPostId);

} // namespace vormeld
