/*
 * Writes, changes, deletes and streams the rows of `social_posts`, uploads media files, and calls
 * the server functions that generate texts and publish a post. uploadMedia touches no row: it
 * returns an address, and storing that in a post takes a separate create, rewrite or update.
 * create and rewrite share postColumns and so write the same columns, while update sends just
 * those it was given. The checks made here throw inside the coroutine, so their AppException
 * reaches whoever awaits the task.
 */
#include "data/repositories/social_posts_repository.h"

#include "data/repositories/function_reply.h"
#include "data/repositories/row_values.h"
#include "data/repositories/signed_in_user.h"
#include "data/row_reader.h"
#include "platform/async/clock.h"
#include "platform/backend/backend_client.h"
#include "platform/format/date_format.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace vormeld {

namespace {

const QString socialPosts = QStringLiteral("social_posts");
const QString generateSocialPost = QStringLiteral("generate_social_post");
const QString noSuchPost = QStringLiteral("This post no longer exists");

// Differs from requireSignedInUserId in the message alone. createSharedDraft uses that other one,
// so swapping them changes the text a caller receives.
QString signedInOrThrow(BackendClient &client)
{
    const auto userId = signedInUserId(client);
    if (!userId)
        throw AppException(QStringLiteral("Not authenticated"));
    return *userId;
}

// Replaces an empty name only; a name made of spaces is sent as it is.
QString businessNameOr(const QString &name)
{
    return name.isEmpty() ? QStringLiteral("Our Business") : name;
}

// Counts a megabyte as 1,000,000 bytes and keeps one decimal: 73,400,320 bytes give "73.4".
QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / 1'000'000.0, 'f', 1);
}

// A missing key gives an empty text, and so does a value QVariant cannot turn into text, such as a
// list; a number comes back as its digits.
QString textOrEmpty(const QVariantMap &map, const QString &key)
{
    return map.value(key).toString();
}

// The columns of a post as `create` writes them (all but the owner): the
// media list and its first item, both null without a list.
Row postColumns(const NewSocialPost &post)
{
    const QVariant mediaUrls = post.mediaUrls ? QVariant(QVariantList(post.mediaUrls->cbegin(), post.mediaUrls->cend()))
                                              : QVariant();
    const QVariant imageUrl =
        post.mediaUrls && !post.mediaUrls->isEmpty() ? QVariant(post.mediaUrls->first()) : QVariant();
    // Every column is named here even when its value is null. rewrite depends on that: a column
    // left out of an update would keep what the row held before.
    return {{QStringLiteral("platform"), post.platform},
            {QStringLiteral("topic"), post.topic},
            {QStringLiteral("content"), post.content},
            {QStringLiteral("hashtags"), post.hashtags},
            {QStringLiteral("image_url"), imageUrl},
            {QStringLiteral("media_urls"), mediaUrls},
            {QStringLiteral("scheduled_for"), post.scheduledFor ? QVariant(toIsoUtc(*post.scheduledFor)) : QVariant()},
            {QStringLiteral("status"), post.status}};
}

} // namespace

QString SocialPostsRepository::randomNameTag()
{
    // Pads with zeros to a fixed width of 8, so 0x1a2b becomes "00001a2b".
    return QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

// With user "u1", time 1700 and tag "0000abcd", the name "clips/Trip.MP4" gives the segment
// "Trip.MP4", the extension "mp4", the bucket "social-videos", the object "u1_1700_0000abcd.mp4"
// and the type "video/mp4". The original file name never enters the object name, apart from its
// extension.
UploadTarget uploadTargetFor(const QString &fileName, const QString &userId, qint64 nowMs, const QString &tag)
{
    static const QRegularExpression plainExtension(QStringLiteral("^[a-z0-9]{1,10}$"));
    // Folders are cut off before the dot is looked for; otherwise "my.album/photo" would yield the
    // extension "album/photo".
    const QString lastSegment = fileName.section(QRegularExpression(QStringLiteral("[/\\\\]")), -1);
    const qsizetype dot = lastSegment.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : lastSegment.mid(dot + 1).toLower();
    const QString base = userId + QLatin1Char('_') + QString::number(nowMs) + QLatin1Char('_') + tag;
    // No dot and a name ending in a dot both leave an empty extension, which fails the pattern's
    // minimum of one character and lands here.
    if (!plainExtension.match(extension).hasMatch())
        return {QStringLiteral("social-images"), base, QStringLiteral("application/octet-stream"), false};
    const bool video = social::isVideoExtension(extension);
    return {video ? QStringLiteral("social-videos") : QStringLiteral("social-images"),
            base + QLatin1Char('.') + extension,
            (video ? QStringLiteral("video/") : QStringLiteral("image/")) + extension, video};
}

QCoro::Task<QString> SocialPostsRepository::create(NewSocialPost post) const
{
    Row row = postColumns(post);
    // postColumns leaves the owner out, so it is added here. When nobody is signed in this throws
    // before the insert is built.
    row.insert(QStringLiteral("user_id"), signedInOrThrow(m_client));
    const QueryBuilder query = m_client.from(socialPosts).insert(row).select(idColumn);
    const Row inserted = co_await query.single();
    co_return RowReader(inserted).text(idColumn);
}

QCoro::Task<> SocialPostsRepository::rewrite(QString postId, NewSocialPost post) const
{
    // Checks for a session and drops the id: the owner column is not among those written.
    signedInOrThrow(m_client);
    QueryBuilder query = m_client.from(socialPosts).update(postColumns(post)).eq(idColumn, postId);
    // Asks for the written rows back, which is how the code tells a match from none: an empty list
    // means no row had this id.
    query.select(idColumn);
    const QList<Row> written = co_await query.execute();
    if (written.isEmpty())
        throw AppException(noSuchPost);
}

QCoro::Task<QString> SocialPostsRepository::createSharedDraft(SharedDraft draft) const
{
    Row row{{QStringLiteral("user_id"), requireSignedInUserId(m_client)},
            {QStringLiteral("platform"), draft.platform},
            {QStringLiteral("content"), draft.content},
            {QStringLiteral("status"), QStringLiteral("draft")},
            {QStringLiteral("topic"), draft.topic}};
    // Values not chosen are left out of the insert altogether, unlike in postColumns, which sends
    // them as null.
    if (draft.imageUrl)
        row.insert(QStringLiteral("image_url"), *draft.imageUrl);
    if (draft.fbPageId)
        row.insert(QStringLiteral("scheduled_fb_page_id"), *draft.fbPageId);
    if (draft.igPageId)
        row.insert(QStringLiteral("scheduled_ig_page_id"), *draft.igPageId);
    const QueryBuilder query = m_client.from(socialPosts).insert(row).select(idColumn);
    const Row inserted = co_await query.single();
    co_return RowReader(inserted).text(idColumn);
}

QCoro::Task<> SocialPostsRepository::update(QString postId, SocialPostUpdate changes) const
{
    Row values;
    // Pointers into `changes`, which is a by-value parameter and so lives as long as the
    // coroutine. `*value` is the optional itself and `**value` its text.
    const std::pair<QString, const std::optional<QString> *> whenGiven[] = {
        {QStringLiteral("content"), &changes.content},
        {QStringLiteral("hashtags"), &changes.hashtags},
        {QStringLiteral("image_url"), &changes.imageUrl}};
    for (const auto &[column, value] : whenGiven) {
        if (*value)
            values.insert(column, **value);
    }
    // An empty list counts as given and clears `media_urls`. `image_url` does not follow it and
    // has to be set through its own field.
    if (changes.mediaUrls)
        values.insert(QStringLiteral("media_urls"), QVariantList(changes.mediaUrls->cbegin(), changes.mediaUrls->cend()));
    // Two levels of optional tell "leave alone" from "set to null". An unset postError adds no
    // column; one holding an empty inner optional writes null, which removes an old error; one
    // holding a text writes that text (`***value`).
    const std::pair<QString, const std::optional<std::optional<QString>> *> evenNull[] = {
        {QStringLiteral("scheduled_fb_page_id"), &changes.scheduledFbPageId},
        {QStringLiteral("scheduled_ig_page_id"), &changes.scheduledIgPageId},
        {QStringLiteral("post_error"), &changes.postError}};
    for (const auto &[column, value] : evenNull) {
        if (*value)
            values.insert(column, **value ? QVariant(***value) : QVariant());
    }
    // Returns before any request, so in this case a post that no longer exists goes unnoticed.
    if (values.isEmpty())
        co_return;
    // The row written comes back, so that a post deleted elsewhere meanwhile
    // fails instead of passing for saved.
    QueryBuilder query = m_client.from(socialPosts).update(values).eq(idColumn, postId);
    query.select(idColumn);
    const QList<Row> written = co_await query.execute();
    if (written.isEmpty())
        throw AppException(noSuchPost);
}

QCoro::Task<> SocialPostsRepository::remove(QString postId) const
{
    // The result is not looked at, so deleting a post that is already gone is not reported as
    // update and rewrite report it.
    const QueryBuilder query = m_client.from(socialPosts).remove().eq(idColumn, postId);
    co_await query.execute();
}

// Works in a fixed order: session, target name, size check, reading, upload, address. A file that
// is missing or too large therefore fails before its content is loaded or anything is sent.
QCoro::Task<QString> SocialPostsRepository::uploadMedia(MediaFile file) const
{
    const QString userId = signedInOrThrow(m_client);
    // Given bytes may be in another format than the file at `path`, so their extension must come
    // from `name`. With bytes, path "a.heic" and name "a.jpg", the object ends in ".jpg".
    const QString nameSource = file.bytes || file.path.isEmpty() ? file.name : file.path;
    UploadTarget target = uploadTargetFor(nameSource, userId, m_clock.nowMs(), m_nameTag());
    // Replaces the content type only; bucket, object name and isVideo still follow the extension.
    if (!file.mimeType.isEmpty())
        target.contentType = file.mimeType;

    QByteArray bytes;
    qint64 size = 0;
    if (file.bytes) {
        bytes = *file.bytes;
        size = bytes.size();
    } else {
        const QFileInfo info(file.path);
        if (!info.isFile())
            throw AppException(QStringLiteral("File not found at path: ") + file.path);
        size = info.size();
    }
    // The limit itself is allowed: 52,428,800 bytes pass and one byte more throws.
    if (size > kUploadLimit) {
        throw AppException(QStringLiteral("File is too large (") + megabytes(size)
                           + QStringLiteral(" MB). Maximum upload size is 50 MB. ")
                           + (target.isVideo ? QStringLiteral("Try compressing the video or trimming it shorter.")
                                             : QStringLiteral("Try reducing the image size.")));
    }
    // Read only once the size is known to fit.
    if (!file.bytes) {
        QFile reader(file.path);
        if (!reader.open(QIODevice::ReadOnly))
            throw AppException(QStringLiteral("Could not read the file: ") + reader.errorString());
        bytes = reader.readAll();
    }

    const StorageBucket bucket = m_client.storage().from(target.bucket);
    try {
        QCoro::Task<QString> upload = bucket.upload(target.objectName, bytes, target.contentType, false);
        co_await std::move(upload);
    } catch (const StorageError &error) {
        // Turns a storage failure into one message that names bucket, object, size and type.
        // Exceptions of other types pass through unchanged.
        throw AppException(QStringLiteral("Upload failed [bucket: ") + target.bucket + QStringLiteral(", file: ")
                           + target.objectName + QStringLiteral(", size: ") + megabytes(size)
                           + QStringLiteral(" MB, type: ") + target.contentType + QStringLiteral("]: ")
                           + error.message() + QStringLiteral(" (status: ") + error.statusCode()
                           + QLatin1Char(')'));
    }
    co_return bucket.publicUrl(target.objectName).toString();
}

QCoro::Task<SocialPostsRepository::GeneratedPost> SocialPostsRepository::generatePost(QString aiTone,
                                                                                      QString businessName,
                                                                                      QString platform,
                                                                                      QString topic,
                                                                                      QString fallback) const
{
    // The four leading parameters are all QString, in the order tone, business, platform, topic;
    // swapped arguments compile without complaint.
    const JsonObjectBuilder body{{QStringLiteral("topic"), topic},
                                 {QStringLiteral("platform"), platform},
                                 {QStringLiteral("businessName"), businessNameOr(businessName)},
                                 {QStringLiteral("aiTone"), aiTone}};
    const FunctionResponse reply = co_await m_client.functions().invoke(generateSocialPost, body);
    const QVariantMap map = functionReplyMap(reply, fallback);
    // A reply lacking one of these keys is no error: that text is simply empty.
    co_return GeneratedPost{textOrEmpty(map, QStringLiteral("content")), textOrEmpty(map, QStringLiteral("hashtags"))};
}

QCoro::Task<QString> SocialPostsRepository::generateHashtags(QString businessName, QString existingContent) const
{
    // Calls the same server function as generatePost; the `hashtagsOnly` flag marks the shorter
    // request, and only "hashtags" is read from the reply.
    const JsonObjectBuilder body{{QStringLiteral("hashtagsOnly"), true},
                                 {QStringLiteral("existingContent"), existingContent},
                                 {QStringLiteral("businessName"), businessNameOr(businessName)}};
    const FunctionResponse reply = co_await m_client.functions().invoke(generateSocialPost, body);
    const QVariantMap map = functionReplyMap(reply, QStringLiteral("Hashtag generation failed"));
    co_return textOrEmpty(map, QStringLiteral("hashtags"));
}

QCoro::Task<QVariantMap> SocialPostsRepository::postToSocial(std::optional<QString> fbPageId,
                                                             std::optional<QString> igPageId, QStringList platforms,
                                                             QString postId) const
{
    JsonObjectBuilder body{{QStringLiteral("post_id"), postId},
                           {QStringLiteral("platforms"), QVariant(platforms)}};
    // A page id that was not chosen is left out of the body, not sent as null or as an empty text.
    if (fbPageId)
        body.set(QStringLiteral("fb_page_id"), *fbPageId);
    if (igPageId)
        body.set(QStringLiteral("ig_page_id"), *igPageId);
    const QString function = QStringLiteral("post_to_social");
    const FunctionResponse reply = co_await m_client.functions().invoke(function, body);
    co_return functionReplyMap(reply, QStringLiteral("Posting failed"));
}

Stream<QList<SocialPost>> SocialPostsRepository::subscribe() const
{
    // Sets no eqColumn and reads no session, unlike SocialAccountsRepository::subscribe; which
    // rows arrive is up to the backend.
    StreamOptions options;
    options.orderColumn = QStringLiteral("created_at");
    options.ascending = false;
    return mapRowStream<SocialPost>(m_client.realtime().stream(socialPosts, options), &SocialPost::fromMap);
}

} // namespace vormeld
