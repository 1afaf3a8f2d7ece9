/*
 * Turns post and account records, and the replies of a publish, into the colours, labels, sections
 * and messages shown to the user. The functions share no state: the current time and the theme
 * colour come in as arguments. A publish reply can be read in two ways. readPublishReply takes
 * results and errors of differing shapes and gathers them into one PublishReply, while
 * publishOutcome goes through replyTexts, which throws on anything but maps of texts.
 */
#include "features/social/social_texts.h"

#include "platform/backend/json.h"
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
    // A status not listed above still gets a badge: its own text, in grey.
    return {StringUtils::capitalized(status), QColor(0x9E, 0x9E, 0x9E)};
}

QString dateLine(const SocialPost &post, const QDateTime &now)
{
    // Without a scheduled time the creation date stands in, for posted posts too, and every status
    // but "posted" reads as a draft. With a scheduled time the status plays no part in the line.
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
    // A post without a scheduled time is placed by its creation time, so a draft created on Mar 3
    // stands between posts scheduled for Mar 2 and Mar 5. The stable sort keeps posts with equal
    // times in their incoming order.
    std::stable_sort(drafts.begin(), drafts.end(), [](const SocialPost &a, const SocialPost &b) {
        return a.scheduledFor.value_or(a.createdAt) < b.scheduledFor.value_or(b.createdAt);
    });
    return drafts;
}

QList<SocialPost> postedSection(const QList<SocialPost> &posts)
{
    QList<SocialPost> posted;
    // The exact opposite of the test in draftSection, so each post lands in one section and in one
    // only. Change the two together.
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
    // The ellipsis takes the place of the twelfth character, so a result never exceeds 12: "Garden
    // Centre" (13) becomes "Garden Cent…".
    return name.size() > 12 ? name.left(11) + QStringLiteral("…") : name;
}

QString accountKey(const SocialAccount &account)
{
    // The platform prefix keeps equal page ids apart: "facebook:42" and "instagram:42" are two
    // keys.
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
    // A missing key gives an invalid QVariant, which counts as null, so a missing entry and an
    // explicit null both end here without an exception.
    if (value.isNull())
        return entries;
    if (value.typeId() != QMetaType::QVariantMap)
        throw AppException(QStringLiteral("The reply's %1 are not a map").arg(key));
    const QVariantMap map = value.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // One value of another type rejects the whole map, so a caller never gets a partial list.
        if (it.value().typeId() != QMetaType::QString)
            throw AppException(QStringLiteral("The reply's %1 hold a value that is not a text").arg(key));
        entries.append({it.key(), it.value().toString()});
    }
    return entries;
}

namespace {

// A reason as the reply gives it: a text as it stands, a map or list written
// as JSON; a reason without any text (null, a flag, a count) reads as the
// generic one.
QString reasonText(const QVariant &value)
{
    QString text;
    if (value.typeId() == QMetaType::QString)
        text = value.toString().trimmed();
    else if (value.typeId() == QMetaType::QVariantMap || value.typeId() == QMetaType::QVariantList)
        text = QString::fromUtf8(json::write(value));
    return text.isEmpty() ? QStringLiteral("Posting failed") : text;
}

// Whether a reply value says nothing: missing, null, false, zero, an empty
// map or list, or a text of blanks.
bool saysNothing(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
        return value.toMap().isEmpty();
    case QMetaType::QVariantList:
        return value.toList().isEmpty();
    // Texts are judged by their characters and not by toBool, which would take "0" and "false" as
    // false. Here both count as saying something.
    case QMetaType::QString:
        return value.toString().trimmed().isEmpty();
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return !value.toBool();
    default:
        return value.isNull() || !value.isValid();
    }
}

} // namespace

QString PublishReply::failureLines() const
{
    QStringList lines;
    // The pairs ("facebook", "Expired") and ("", "Timeout") give the lines "facebook: Expired" and
    // "Timeout". Without failures the result is an empty string.
    for (const auto &[target, reason] : failures)
        lines << (target.isEmpty() ? reason : target + QStringLiteral(": ") + reason);
    return lines.join(QLatin1Char('\n'));
}

QString PublishReply::failureReasons() const
{
    QStringList reasons;
    // Targets are left out here, so two targets failing for the same reason repeat it.
    for (const auto &[target, reason] : failures)
        reasons << reason;
    return reasons.join(QStringLiteral("; "));
}

PublishReply readPublishReply(const QVariantMap &reply)
{
    PublishReply read;
    const QVariant results = reply.value(QStringLiteral("results"));
    if (results.typeId() == QMetaType::QVariantMap) {
        // The keys alone name the targets; the values under them are not looked at.
        read.published = results.toMap().keys();
    } else if (results.typeId() == QMetaType::QVariantList) {
        for (const QVariant &item : results.toList()) {
            if (!saysNothing(item))
                read.published << reasonText(item);
        }
    } else if (results.typeId() == QMetaType::QString && !saysNothing(results)) {
        read.published << results.toString().trimmed();
    }

    const QVariant errors = reply.value(QStringLiteral("errors"));
    if (errors.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = errors.toMap();
        // Every key is a failure, even when its value says nothing: {"instagram": null} gives
        // ("instagram", "Posting failed"). An empty map adds none.
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            read.failures.append({it.key(), reasonText(it.value())});
    } else if (errors.typeId() == QMetaType::QVariantList) {
        // A list names no targets, so blank items are dropped: [null, " Expired "] gives the
        // single failure ("", "Expired").
        for (const QVariant &item : errors.toList()) {
            if (!saysNothing(item))
                read.failures.append({QString(), reasonText(item)});
        }
    } else if (!saysNothing(errors)) {
        // A text gives its own words as the reason, while true or a count such as 2 gives "Posting
        // failed". False, zero and a missing value add nothing.
        read.failures.append({QString(), reasonText(errors)});
    }
    // A reply that says `error` is no success, whatever else it holds.
    const QVariant error = reply.value(QStringLiteral("error"));
    // This comes on top of the failures from `errors`. With a target under `results` as well,
    // failed() is true while publishedNothing() stays false.
    if (!saysNothing(error))
        read.failures.append({QString(), reasonText(error)});
    return read;
}

QString publishOutcome(const QVariantMap &reply)
{
    // Both maps are read before a message is built, so a malformed one throws even when the other
    // would be enough to choose the text.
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
    // Some targets went out and some did not: results for "facebook" and errors for "instagram"
    // give "Posted to facebook (some errors)". The reasons are not part of this message.
    return QStringLiteral("Posted to ") + names.join(QStringLiteral(" & ")) + QStringLiteral(" (some errors)");
}

} // namespace vormeld::social
