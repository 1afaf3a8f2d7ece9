/*
 * Turns rows of `social_posts` and `social_accounts` into typed records and decides which media
 * count as video. Reading goes through RowReader, which throws on a bad value, so fromMap gives a
 * complete record or none. The one list of video extensions serves both stored addresses here and
 * the choice of bucket for uploads.
 */
#include "data/repositories/social_records.h"

#include "data/row_reader.h"

#include <algorithm>

namespace vormeld {

SocialPost SocialPost::fromMap(const Row &row)
{
    const RowReader r(row);
    SocialPost post;
    post.id = r.text(QStringLiteral("id"));
    post.platform = r.optionalText(QStringLiteral("platform")).value_or(QStringLiteral("both"));
    post.topic = r.optionalText(QStringLiteral("topic")).value_or(QString());
    post.content = r.optionalText(QStringLiteral("content")).value_or(QString());
    post.hashtags = r.optionalText(QStringLiteral("hashtags")).value_or(QString());
    post.imageUrl = r.optionalText(QStringLiteral("image_url"));
    // A row holding just `image_url` gets a one-item list, so readers can mostly work with
    // mediaUrls alone.
    if (const auto list = r.textListIfList(QStringLiteral("media_urls")))
        post.mediaUrls = *list;
    else if (post.imageUrl)
        post.mediaUrls = {*post.imageUrl};
    post.fbPostId = r.optionalText(QStringLiteral("fb_post_id"));
    post.igPostId = r.optionalText(QStringLiteral("ig_post_id"));
    post.scheduledFor = r.optionalDateTime(QStringLiteral("scheduled_for"));
    post.status = r.optionalText(QStringLiteral("status")).value_or(QStringLiteral("draft"));
    post.createdAt = r.dateTime(QStringLiteral("created_at"));
    post.scheduledFbPageId = r.optionalText(QStringLiteral("scheduled_fb_page_id"));
    post.scheduledIgPageId = r.optionalText(QStringLiteral("scheduled_ig_page_id"));
    post.postError = r.optionalText(QStringLiteral("post_error"));
    return post;
}

SocialPost SocialPost::copyWith(const Changes &changes) const
{
    SocialPost copy = *this;
    if (changes.content)
        copy.content = *changes.content;
    if (changes.hashtags)
        copy.hashtags = *changes.hashtags;
    // Can replace the image but not clear it, and leaves mediaUrls as it was, so a caller changing
    // the media sets both.
    if (changes.imageUrl)
        copy.imageUrl = *changes.imageUrl;
    if (changes.mediaUrls)
        copy.mediaUrls = *changes.mediaUrls;
    // Copies the inner optional: given but empty, it clears the page id.
    if (changes.scheduledFbPageId)
        copy.scheduledFbPageId = *changes.scheduledFbPageId;
    if (changes.scheduledIgPageId)
        copy.scheduledIgPageId = *changes.scheduledIgPageId;
    return copy;
}

bool SocialPost::hasVideo() const
{
    QStringList addresses = mediaUrls;
    if (addresses.isEmpty() && imageUrl)
        addresses = {*imageUrl};
    return std::any_of(addresses.cbegin(), addresses.cend(), social::isVideoAddress);
}

std::optional<QString> SocialPost::firstMediaUrl() const
{
    // The fallback matters for posts not built by fromMap, such as a copy whose mediaUrls was
    // emptied while imageUrl stayed.
    if (!mediaUrls.isEmpty())
        return mediaUrls.first();
    return imageUrl;
}

SocialAccount SocialAccount::fromMap(const Row &row)
{
    const RowReader r(row);
    SocialAccount account;
    account.id = r.text(QStringLiteral("id"));
    account.platform = r.text(QStringLiteral("platform"));
    account.accountName = r.optionalText(QStringLiteral("account_name")).value_or(QString());
    account.pageId = r.optionalText(QStringLiteral("page_id"));
    // Not kept, but a row whose values have the wrong type is not an account.
    r.dateTime(QStringLiteral("created_at"));
    r.optionalText(QStringLiteral("ig_user_id"));
    return account;
}

namespace social {

bool isVideoExtension(const QString &lowerCaseExtension)
{
    // Compared exactly, so the caller has to lower-case first: "MP4" is not found.
    static const QStringList videos{QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("avi"),
                                    QStringLiteral("mkv"), QStringLiteral("webm"), QStringLiteral("m4v")};
    return videos.contains(lowerCaseExtension);
}

bool isVideoAddress(const QString &address)
{
    // "clip.MP4?x=1" is cut to "MP4?x=1", then to "MP4", and matches as "mp4".
    const QString last = address.section(QLatin1Char('.'), -1);
    return isVideoExtension(last.section(QLatin1Char('?'), 0, 0).toLower());
}

} // namespace social

} // namespace vormeld
