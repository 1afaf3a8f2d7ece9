#pragma once

#include "platform/backend/json.h"

#include <QDateTime>
#include <QMetaType>
#include <QStringList>

#include <optional>

namespace vormeld {

// A row of `social_posts`. Missing values take the defaults below; a row
// without `id` or `created_at`, or with a value of the wrong type, throws from
// fromMap (naming the column).
struct SocialPost
{
    QString id;
    QString platform = QStringLiteral("both");
    QString topic;
    QString content;
    QString hashtags;
    std::optional<QString> imageUrl;
    // `media_urls` when it is a list, else `image_url` alone, else empty.
    QStringList mediaUrls;
    std::optional<QString> fbPostId;
    std::optional<QString> igPostId;
    std::optional<QDateTime> scheduledFor; // local time
    QString status = QStringLiteral("draft");
    QDateTime createdAt; // local time
    std::optional<QString> scheduledFbPageId;
    std::optional<QString> scheduledIgPageId;
    std::optional<QString> postError;

    static SocialPost fromMap(const Row &row);

    // content, hashtags, imageUrl and mediaUrls: nothing keeps the present
    // value. The page ids: not given keeps it, given (even as nothing) replaces it.
    struct Changes
    {
        std::optional<QString> content;
        std::optional<QString> hashtags;
        std::optional<QString> imageUrl;
        std::optional<QStringList> mediaUrls;
        std::optional<std::optional<QString>> scheduledFbPageId;
        std::optional<std::optional<QString>> scheduledIgPageId;
    };
    SocialPost copyWith(const Changes &changes = {}) const;

    // Whether any of mediaUrls (or imageUrl when that list is empty) is a video.
    bool hasVideo() const;
    std::optional<QString> firstMediaUrl() const;

    bool operator==(const SocialPost &) const = default;
};

// A row of `social_accounts`: a connected Facebook page or Instagram account.
struct SocialAccount
{
    QString id;
    QString platform; // "facebook" or "instagram"
    QString accountName;
    std::optional<QString> pageId;

    static SocialAccount fromMap(const Row &row);
    bool operator==(const SocialAccount &) const = default;
};

namespace social {

// "mp4", "mov", "avi", "mkv", "webm", "m4v".
bool isVideoExtension(const QString &lowerCaseExtension);
// Whether an address names a video: the text after its last ".", up to a "?",
// lower-cased, is a video extension.
bool isVideoAddress(const QString &address);

inline const QString facebook = QStringLiteral("facebook");
inline const QString instagram = QStringLiteral("instagram");

} // namespace social

} // namespace vormeld

Q_DECLARE_METATYPE(vormeld::SocialPost)
