/*
 * Works out what the post page shows on its chips and what it publishes or saves, as plain
 * functions of their arguments with no state between them. Unknown platforms and statuses still
 * get a label and a colour.
 */
#include "features/social/post_detail_texts.h"

#include "features/social/social_texts.h"
#include "platform/format/string_utils.h"

namespace vormeld::social {

Badge platformChip(const QString &platform)
{
    const QString label = platform == QLatin1String("both") ? QStringLiteral("IG + FB")
                                                             : StringUtils::capitalized(platform);
    return {label, postColour(platform)};
}

Badge detailStatusChip(const QString &status, const QColor &primary)
{
    if (status == QLatin1String("posted"))
        return {QStringLiteral("Posted"), QColor(0x43, 0xA0, 0x47)};
    return {StringUtils::capitalized(status),
            status == QLatin1String("scheduled") ? primary : QColor(0x9E, 0x9E, 0x9E)};
}

QString selectorChipName(const QString &name)
{
    // The result never exceeds 18 characters: a name of 18 stays whole, one of 19 becomes 17 plus
    // the ellipsis.
    return name.size() > 18 ? name.left(17) + QStringLiteral("…") : name;
}

std::optional<PublishChoice> publishChoice(const SocialPost &post, const QList<SocialAccount> &accounts)
{
    QList<SocialAccount> chosen;
    if (post.scheduledFbPageId || post.scheduledIgPageId) {
        for (const SocialAccount &account : accounts) {
            if (account.platform == facebook && account.pageId == post.scheduledFbPageId)
                chosen.append(account);
        }
    } else {
        chosen = accounts;
    }
    // An empty selection means all accounts, so the test below only succeeds when `accounts`
    // itself is empty.
    if (chosen.isEmpty())
        chosen = accounts;
    if (chosen.isEmpty())
        return std::nullopt;
    PublishChoice choice;
    for (const SocialAccount &account : chosen) {
        if (!choice.platforms.contains(account.platform))
            choice.platforms.append(account.platform);
    }
    // The first Facebook account decides, even if it has no page id.
    for (const SocialAccount &account : chosen) {
        if (account.platform == facebook) {
            choice.fbPageId = account.pageId;
            break;
        }
    }
    return choice;
}

ImageChange imageChange(const SocialPost &post, const std::optional<QString> &uploaded)
{
    if (!uploaded)
        return {post.imageUrl, std::nullopt};
    if (post.mediaUrls.isEmpty())
        return {uploaded, std::nullopt};
    QStringList media = post.mediaUrls;
    // The list is not empty here, so first() is valid. The copy leaves the post itself unchanged.
    media.first() = *uploaded;
    return {uploaded, media};
}

} // namespace vormeld::social
