#pragma once

#include "data/repositories/social_records.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace vormeld {

namespace social {

inline const QColor kFacebookBlue{0x18, 0x77, 0xF2};
inline const QColor kInstagramPink{0xE1, 0x30, 0x6C};
inline const QColor kOtherPostPurple{0x8E, 0x24, 0xAA};

// Facebook blue for "facebook", the accounts' pink otherwise.
QColor accountColour(const QString &platform);
// Facebook blue for "facebook" posts, purple for "both" and any other.
QColor postColour(const QString &platform);

struct Badge
{
    QString label;
    QColor colour;
};
// The status badge of a post card; `primary` is the theme's primary colour.
Badge statusBadge(const QString &status, const QColor &primary);

// "Posted · Mar 3" / "Draft · Mar 3" without a scheduled time; with one "Today · "
// or "Tomorrow · " and the time by local calendar day, else "MMM d · h:mm a".
QString dateLine(const SocialPost &post, const QDateTime &now);

// The "Scheduled & Drafts" posts (status not "posted"), earliest scheduled (or
// created) first, and the "Posted" ones in the list's order.
QList<SocialPost> draftSection(const QList<SocialPost> &posts);
QList<SocialPost> postedSection(const QList<SocialPost> &posts);

// The text a post is copied as: the content, and after a blank line the hashtags
// when there are any.
QString copyText(const QString &content, const QString &hashtags);

// An account chip's name: the first 11 characters and "…" when longer than 12.
QString chipName(const QString &name);

// Account keys of the post-now picker: "<platform>:<pageId>", or the id without a page id.
QString accountKey(const SocialAccount &account);
// "Post Now (2 accounts)", "Post Now (1 account)", or "Select at least one account".
QString postNowButtonText(int selected);

// The publish reply's `key` ("errors", "results") as a map of texts, in the
// reply's order; empty when missing; throws AppException when it is there but
// not a map of texts.
QList<std::pair<QString, QString>> replyTexts(const QVariantMap &reply, const QString &key);

// A publish reply as every screen that publishes reads it. Only a clean
// success reads as one: `errors` of any shape counts (a map gives one failure
// per target; a list or a text gives failures without a target; any other
// value that is not empty or false a failure of its own), and so does a
// top-level `error` text. `published` names the targets under `results` (the
// keys of a map, the texts of a list, or one text).
struct PublishReply
{
    QStringList published;
    // (target, reason); the target is empty when the reply names none.
    QList<std::pair<QString, QString>> failures;

    bool failed() const { return !failures.isEmpty(); }
    // Failures and no target that went out.
    bool publishedNothing() const { return failed() && published.isEmpty(); }
    // One line per failure: "target: reason", or the reason alone.
    QString failureLines() const;
    // The reasons joined by "; ".
    QString failureReasons() const;
};
PublishReply readPublishReply(const QVariantMap &reply);

// The message after a publish from the post form; throws AppException when
// `results` or `errors` is there but not a map of texts.
QString publishOutcome(const QVariantMap &reply);

} // namespace social

} // namespace vormeld
