#pragma once

#include "data/repositories/social_records.h"
#include "features/social/social_texts.h"

#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace vormeld::social {

// The post page's platform chip: "IG + FB" for "both", else the platform with
// its first letter upper-cased; Facebook blue for "facebook", purple otherwise.
Badge platformChip(const QString &platform);
// The post page's status chip: "Posted" in green, the primary colour for
// "scheduled", grey for every other status (its first letter upper-cased).
Badge detailStatusChip(const QString &status, const QColor &primary);
// An account chip of the page selector: names over 18 characters become their
// first 17 and "…".
QString selectorChipName(const QString &name);

// Where "Publish Now" publishes: the distinct platforms of the chosen accounts
// in order of first occurrence, and the page id of the first chosen Facebook
// page when it has one. Nothing when no account is connected.
struct PublishChoice
{
    QStringList platforms;
    std::optional<QString> fbPageId;
};
std::optional<PublishChoice> publishChoice(const SocialPost &post, const QList<SocialAccount> &accounts);

// What a save of the page's edits writes besides the texts: the new image
// address as `image_url`, and, when the post has a media list, that list with
// its first item replaced (the others stay).
struct ImageChange
{
    std::optional<QString> imageUrl;
    std::optional<QStringList> mediaUrls;
};
ImageChange imageChange(const SocialPost &post, const std::optional<QString> &uploaded);

} // namespace vormeld::social
