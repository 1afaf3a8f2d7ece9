#pragma once

#include "data/core_providers.h"
#include "data/repositories/social_records.h"
#include "platform/async/stream.h"
#include "platform/backend/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QStringList>

#include <functional>

#include <memory>
#include <optional>

namespace vormeld {

class BackendClient;
class Clock;

// What `create` inserts. `mediaUrls` nothing writes null into both media columns;
// an empty list writes an empty list and a null `image_url`.
struct NewSocialPost
{
    QString content;
    QString hashtags;
    std::optional<QStringList> mediaUrls;
    QString platform;
    QString status;
    QString topic;
    std::optional<QDateTime> scheduledFor;
};

// What `update` writes: content, hashtags, imageUrl and mediaUrls only when
// given and not nothing; the three others whenever given, nothing writing null.
struct SocialPostUpdate
{
    std::optional<QString> content;
    std::optional<QString> hashtags;
    std::optional<QString> imageUrl;
    std::optional<QStringList> mediaUrls;
    std::optional<std::optional<QString>> scheduledFbPageId;
    std::optional<std::optional<QString>> scheduledIgPageId;
    std::optional<std::optional<QString>> postError;
};

// A draft the schedule's share sheet writes before publishing it: the caption
// with the image when there is one, the share text's start as its topic, and
// the chosen page and account (each only when chosen).
struct SharedDraft
{
    QString platform;
    QString content;
    std::optional<QString> imageUrl;
    QString topic;
    std::optional<QString> fbPageId;
    std::optional<QString> igPageId;
};

// A file to upload: read from `path`, or, when `bytes` are given (a photo the
// picker scaled and re-encoded), those bytes, `name` carrying their extension.
// `mimeType`, when known (the picker detects it), is the upload's content type.
struct MediaFile
{
    QString path;
    QString name;
    std::optional<QByteArray> bytes;
    QString mimeType;
};

// The `social_posts` table, its two storage buckets and the AI and publishing
// server functions. Holds only the shared client and clock; each call reads the
// session and builds its request before its first wait. Failures reach the
// caller; the repository's own carry "Exception: " + message.
class SocialPostsRepository
{
public:
    static constexpr qint64 kUploadLimit = 52'428'800;

    // `nameTag` gives the random part of each upload's object name (tests fix it).
    SocialPostsRepository(BackendClient &client, Clock &clock, std::function<QString()> nameTag = randomNameTag)
        : m_client(client), m_clock(clock), m_nameTag(std::move(nameTag))
    {
    }
    // Eight random lower-case hex digits.
    static QString randomNameTag();

    // Signed in ("Not authenticated" otherwise). Returns the new row's id.
    QCoro::Task<QString> create(NewSocialPost post) const;
    // Signed in. Writes the row `postId` anew with every column `create` would
    // write for `post` (the owner stays), so a draft holds exactly what the
    // form shows: a photo removed is gone from both media columns. Throws
    // "This post no longer exists" when no row matched.
    QCoro::Task<> rewrite(QString postId, NewSocialPost post) const;
    // Signed in ("Not signed in" otherwise, before any request). Inserts a
    // "draft" row with exactly the draft's columns; returns the new row's id.
    QCoro::Task<QString> createSharedDraft(SharedDraft draft) const;
    // No request when nothing is to be written. Throws "This post no longer
    // exists" when no row matched (the post was deleted elsewhere).
    QCoro::Task<> update(QString postId, SocialPostUpdate changes) const;
    QCoro::Task<> remove(QString postId) const;
    // Signed in. Uploads into "social-videos" or "social-images" as
    // "<userId>_<ms>_<tag>.<ext>" (two uploads in one millisecond never share a
    // name) with the file's detected type, else the one its extension gives,
    // and returns the public address.
    QCoro::Task<QString> uploadMedia(MediaFile file) const;

    struct GeneratedPost
    {
        QString content;
        QString hashtags;
    };
    // A 2xx reply other than 200 without an `error` fails with `fallback`.
    QCoro::Task<GeneratedPost> generatePost(QString aiTone, QString businessName, QString platform, QString topic,
                                            QString fallback = QStringLiteral("AI generation failed")) const;
    QCoro::Task<QString> generateHashtags(QString businessName, QString existingContent) const;
    // The reply body (`results` and `errors` by target).
    QCoro::Task<QVariantMap> postToSocial(std::optional<QString> fbPageId, std::optional<QString> igPageId,
                                          QStringList platforms, QString postId) const;

    // Every post the backend lets the user see, newest created first, the whole
    // list after every change. A row that does not read as a post is the
    // stream's error.
    Stream<QList<SocialPost>> subscribe() const;

private:
    BackendClient &m_client;
    Clock &m_clock;
    std::function<QString()> m_nameTag;
};

// Where an upload goes: bucket, object name "<userId>_<ms>_<tag>.<ext>" and
// content type. The extension is taken from the file name's last segment ("/"
// or "\"), after its last ".", and used when it is 1 to 10 lower-case letters
// or digits once lower-cased; any other name is stored as "<userId>_<ms>_<tag>",
// application/octet-stream, in "social-images".
struct UploadTarget
{
    QString bucket;
    QString objectName;
    QString contentType;
    bool isVideo = false;
};
UploadTarget uploadTargetFor(const QString &fileName, const QString &userId, qint64 nowMs, const QString &tag);

inline const auto socialRepoProvider = Provider<std::shared_ptr<SocialPostsRepository>>([](Ref &ref) {
    return std::make_shared<SocialPostsRepository>(*ref.watch(backendClientProvider), *ref.watch(clockProvider));
});

inline const auto socialPostsProvider = StreamProvider<QList<SocialPost>>(
    [](Ref &ref) { return ref.watch(socialRepoProvider)->subscribe(); }, Lifetime::AutoDispose);

} // namespace vormeld
