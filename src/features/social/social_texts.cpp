#include "features/social/social_texts.h"

#include "platform/error/error.h"
#include "platform/format/date_format.h"
#include "platform/format/day_label.h"
#include "platform/format/string_utils.h"

#include <algorithm>

namespace vormeld::social {

QColor accountColour(const QString &platform)
{
    return platform == facebook ? kFacebookBlue : kInstagramPink;
}

QColor postColour(const QString &platform)
{
    return platform == facebook ? kFacebookBlue : kOtherPostPurple;
}

Badge statusBadge(const QString &status, const QColor &primary)
{
    if (status == QLatin1String("posted"))
        return {QStringLiteral("Posted"), QColor(0x43, 0xA0, 0x47)};
    if (status == QLatin1String("scheduled"))
        return {QStringLiteral("Scheduled"), primary};
    if (status == QLatin1String("failed"))
        return {QStringLiteral("Failed"), QColor(0xE5, 0x39, 0x35)};
    if (status == QLatin1String("posting"))
        return {QStringLiteral("Posting…"), QColor(0xFB, 0x8C, 0x00)};
    return {StringUtils::capitalized(status), QColor(0x9E, 0x9E, 0x9E)};
}

QString dateLine(const SocialPost &post, const QDateTime &now)
{
    if (!post.scheduledFor) {
        const QString prefix = post.status == QLatin1String("posted") ? QStringLiteral("Posted · ")
                                                                      : QStringLiteral("Draft · ");
        return prefix + formatDateTime(post.createdAt, u"MMM d");
    }
    if (const auto day = todayOrTomorrow(*post.scheduledFor, now))
        return *day + QStringLiteral(" · ") + formatDateTime(*post.scheduledFor, u"h:mm a");
    return formatDateTime(*post.scheduledFor, u"MMM d · h:mm a");
}

QList<SocialPost> draftSection(const QList<SocialPost> &posts)
{
    QList<SocialPost> drafts;
    std::copy_if(posts.cbegin(), posts.cend(), std::back_inserter(drafts),
                 [](const SocialPost &p) { return p.status != QLatin1String("posted"); });
    std::stable_sort(drafts.begin(), drafts.end(), [](const SocialPost &a, const SocialPost &b) {
        return a.scheduledFor.value_or(a.createdAt) < b.scheduledFor.value_or(b.createdAt);
    });
    return drafts;
}

QList<SocialPost> postedSection(const QList<SocialPost> &posts)
{
    QList<SocialPost> posted;
    std::copy_if(posts.cbegin(), posts.cend(), std::back_inserter(posted),
                 [](const SocialPost &p) { return p.status == QLatin1String("posted"); });
    return posted;
}

QString copyText(const QString &content, const QString &hashtags)
{
    return hashtags.isEmpty() ? content : content + QStringLiteral("\n\n") + hashtags;
}

QString chipName(const QString &name)
{
    return name.size() > 12 ? name.left(11) + QStringLiteral("…") : name;
}

QString accountKey(const SocialAccount &account)
{
    return account.pageId ? account.platform + u':' + *account.pageId : account.id;
}

QString postNowButtonText(int selected)
{
    if (selected == 0)
        return QStringLiteral("Select at least one account");
    return QStringLiteral("Post Now (%1 account%2)").arg(selected).arg(selected == 1 ? "" : "s");
}

QList<std::pair<QString, QString>> replyTexts(const QVariantMap &reply, const QString &key)
{
    QList<std::pair<QString, QString>> entries;
    const QVariant value = reply.value(key);
    if (value.isNull())
        return entries;
    if (value.typeId() != QMetaType::QVariantMap)
        throw AppException(QStringLiteral("The reply's %1 are not a map").arg(key));
    const QVariantMap map = value.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.value().typeId() != QMetaType::QString)
            throw AppException(QStringLiteral("The reply's %1 hold a value that is not a text").arg(key));
        entries.append({it.key(), it.value().toString()});
    }
    return entries;
}

QString publishOutcome(const QVariantMap &reply)
{
    const auto errors = replyTexts(reply, QStringLiteral("errors"));
    const auto results = replyTexts(reply, QStringLiteral("results"));
    QStringList names;
    for (const auto &[name, text] : results)
        names << name;
    if (!results.isEmpty() && errors.isEmpty())
        return QStringLiteral("Posted to ") + names.join(QStringLiteral(" & ")) + QStringLiteral(" successfully! ✓");
    if (results.isEmpty()) {
        QStringList texts;
        for (const auto &[name, text] : errors)
            texts << text;
        return QStringLiteral("Post saved. Errors: ") + texts.join(QStringLiteral("; "));
    }
    return QStringLiteral("Posted to ") + names.join(QStringLiteral(" & ")) + QStringLiteral(" (some errors)");
}

} // namespace vormeld::social
