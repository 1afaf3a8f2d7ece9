/*
 * Stores uploaded objects as files on disk with one storage_objects row each, and answers the
 * storage routes over them. A request enters through handle, and respond splits the route, serves
 * bucket information and public reads without a token, and then checks the caller before it lists,
 * uploads, downloads or deletes. The row's id ties both halves together, since it is also the
 * file's name. Uploads write the file before the row, and deletions commit the row's removal after
 * the file is gone. The constructor then clears files that no row names. Ownership is checked in
 * the request methods, not in the lookups they share.
 */
#include "localbackend/storage_api.h"

#include "localbackend/database.h"
#include "localbackend/query.h"
#include "localbackend/range_header.h"

#include "platform/async/clock.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QSqlQuery>

namespace vormeld::localbackend {

namespace {

// The bucket list is fixed in code. A name taken from a route or URL is compared with it before it
// reaches a query.
const QStringList buckets{"social-images", "social-videos"};
constexpr QFileDevice::Permissions ownerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// On Unix a folder needs the execute bit before its owner can open anything inside it.
constexpr QFileDevice::Permissions ownerOnlyFolder = ownerOnlyFile | QFileDevice::ExeOwner;

// The body carries the status as a string, so a missing object goes out as HTTP 400 with
// "statusCode":"404". A caller that needs the real HTTP status has to set it afterwards, as
// download does for 416.
HttpResponse storageError(int status, const QString &code, const QString &error, const QString &message)
{
    const QJsonObject body{{"statusCode", QString::number(status)}, {"code", code}, {"error", error}, {"message", message}};
    // As hosted: the HTTP status is 400 for every refusal; the real one is in the body.
    return HttpResponse::json(400, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

// Also the answer for an object that belongs to someone else, so the two cases look the same to
// the caller.
HttpResponse notFound()
{
    return storageError(404, "NoSuchKey", "not_found", "Object not found");
}

HttpResponse denied()
{
    return storageError(403, "AccessDenied", "Unauthorized", "new row violates row-level security policy");
}

// The hosted key rules, plus no empty, "." or ".." segment, so that no key can
// name anything outside its bucket.
bool validKey(const QString &key)
{
    // The pattern admits ASCII alone, so the limit of 1024 characters is also one of 1024 bytes.
    // An empty key fails because at least one character must match.
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_/!.*'() &$=@;:+,?-]+$"));
    if (key.size() > 1024 || !allowed.match(key).hasMatch())
        return false;
    // A leading, trailing or doubled slash shows up as an empty segment: "a//b" splits into "a",
    // "" and "b" and is refused.
    for (const QString &segment : key.split('/')) {
        if (segment.isEmpty() || segment == "." || segment == "..")
            return false;
    }
    return true;
}

// RFC 9110 media type: `type/subtype` with `; name=value` parameters, every
// name a token and every value a token or a quoted string.
bool validContentType(const QByteArray &value)
{
    // Accepts text/html; charset="utf-8" but not a bare "text", since the slash and subtype are
    // required.
    static const QRegularExpression syntax(QStringLiteral(
        R"(^[!#$%&'*+.^_`|~0-9A-Za-z-]+/[!#$%&'*+.^_`|~0-9A-Za-z-]+)"
        R"((\s*;\s*[!#$%&'*+.^_`|~0-9A-Za-z-]+=([!#$%&'*+.^_`|~0-9A-Za-z-]+|"([\t \x21\x23-\x5b\x5d-\x7e]|\\[\t \x21-\x7e])*"))*\s*$)"));
    // Latin-1 turns each byte into one character, so a byte above 0x7e reaches the pattern as
    // itself and fails there instead of being decoded into something else.
    return value.size() <= 256 && syntax.match(QString::fromLatin1(value)).hasMatch();
}

// RFC 9111 Cache-Control: comma-separated `directive[=token|quoted-string]`,
// or the bare seconds the client libraries send.
bool validCacheControl(const QByteArray &value)
{
    // "3600" passes as bare seconds and "max-age=60, public" as a list, while "max-age=" fails
    // because a value must follow the equals sign.
    static const QRegularExpression syntax(QStringLiteral(
        R"(^([0-9]+|[!#$%&'*+.^_`|~0-9A-Za-z-]+(=([!#$%&'*+.^_`|~0-9A-Za-z-]+|"[\t \x21\x23-\x5b\x5d-\x7e]*"))?)"
        R"((\s*,\s*[!#$%&'*+.^_`|~0-9A-Za-z-]+(=([!#$%&'*+.^_`|~0-9A-Za-z-]+|"[\t \x21\x23-\x5b\x5d-\x7e]*"))?)*)$)"));
    return value.size() <= 256 && syntax.match(QString::fromLatin1(value)).hasMatch();
}

// RFC 6266: the name itself as UTF-8 in `filename*`, and for older clients a
// plain `filename` with everything but printable ASCII replaced.
QByteArray attachmentDisposition(const QString &name)
{
    // Built one UTF-16 unit at a time, so a character outside the basic plane becomes two
    // underscores. A quote or backslash would end or escape the quoted string. The name "é%.png"
    // gives "__.png" here and %C3%A9%25.png in the encoded form.
    QByteArray fallback;
    for (const QChar ch : name) {
        const char16_t u = ch.unicode();
        fallback += (u >= 0x20 && u < 0x7f && u != '"' && u != '\\' && u != '%') ? char(u) : '_';
    }
    return "attachment; filename=\"" + fallback + "\"; filename*=UTF-8''" +
           name.toUtf8().toPercentEncoding("!#$&+^`|~-._");
}

// One upload's content with the type and caching the client claimed for it. A raw body and a
// multipart body both end up in this shape, and upload checks the two header values afterwards.
struct FilePart
{
    QByteArray data;
    QByteArray contentType;
    QByteArray cacheControl;
};

// A multipart/form-data body: the file is the part with a file name or with
// the empty field name; `cacheControl` may come as a field.
std::optional<FilePart> parseMultipart(const QByteArray &body, const QByteArray &contentType)
{
    QByteArray boundary;
    for (const QByteArray &param : contentType.split(';')) {
        // The parameter name is matched without regard to case, but the value is cut from the
        // original text because a boundary is case-sensitive.
        const QByteArray p = param.trimmed();
        if (p.toLower().startsWith("boundary="))
            boundary = p.mid(9);
    }
    if (boundary.startsWith('"') && boundary.endsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    // Without a boundary the delimiter would be a bare "--", which ordinary content can contain.
    if (boundary.isEmpty())
        return std::nullopt;
    const QByteArray delimiter = "--" + boundary;
    std::optional<FilePart> file;
    QByteArray cacheControl;
    // The first delimiter may open the body, so no line break is required before it, and whatever
    // precedes it is skipped.
    qsizetype pos = body.indexOf(delimiter);
    while (pos >= 0) {
        const qsizetype start = pos + delimiter.size();
        // Two dashes right after the delimiter mark the end of the whole body.
        if (body.mid(start, 2) == "--")
            break;
        // The line break before a delimiter belongs to the delimiter, so searching for both keeps
        // it out of the content. A last part with no delimiter after it, as in a body cut short,
        // is dropped.
        const qsizetype next = body.indexOf("\r\n" + delimiter, start);
        if (next < 0)
            break;
        // The 2 skips the line break that ends the delimiter's own line.
        const QByteArray part = body.mid(start + 2, next - start - 2);
        const qsizetype headEnd = part.indexOf("\r\n\r\n");
        if (headEnd >= 0) {
            QByteArray disposition, type;
            // Splitting at the line feed leaves a carriage return on each line, which trimming
            // removes.
            for (const QByteArray &line : part.left(headEnd).split('\n')) {
                const QByteArray l = line.trimmed();
                if (l.toLower().startsWith("content-disposition:"))
                    disposition = l.mid(20).trimmed();
                else if (l.toLower().startsWith("content-type:"))
                    type = l.mid(13).trimmed();
            }
            const QByteArray content = part.mid(headEnd + 4);
            // The first file part wins. A later one is not stored and is looked at just for being
            // the cacheControl field.
            const bool isFile = disposition.contains("filename=") || disposition.contains("name=\"\"");
            if (isFile && !file)
                file = FilePart{content, type, {}};
            else if (disposition.contains("name=\"cacheControl\""))
                cacheControl = content.trimmed();
        }
        // Steps over the line break so that pos stands on the delimiter again, as the top of the
        // loop expects.
        pos = next + 2;
    }
    // Attached after the loop because the field may come before or after the file.
    if (file)
        file->cacheControl = cacheControl;
    return file;
}

} // namespace

// The folder has to exist before its permissions can be set, and the database must already be
// usable, since the last step queries it.
StorageApi::StorageApi(Database &db, const Gateway &gateway, const QString &dataDir)
    : m_db(db), m_gateway(gateway), m_objectsDir(dataDir + "/storage/objects")
{
    // Owner-only folders and files, also for objects stored before this rule.
    QDir().mkpath(m_objectsDir);
    for (const QString &dir : {dataDir + "/storage", m_objectsDir})
        QFile::setPermissions(dir, ownerOnlyFolder);
    for (const QString &name : QDir(m_objectsDir).entryList(QDir::Files | QDir::Hidden))
        QFile::setPermissions(m_objectsDir + '/' + name, ownerOnlyFile);
    removeUnrecordedBlobs();
}

// A blob whose object is gone: left by a deletion whose file could not be
// removed then (logged), or by an upload that stopped half way. Tried again
// at every start.
void StorageApi::removeUnrecordedBlobs()
{
    // Runs from the constructor, before this object can take a request. Between an upload's file
    // commit and its row insert, the new file would look unrecorded and be deleted.
    QSqlQuery q(m_db.db());
    // Stops when the query fails: with an empty set of recorded ids, each stored file would count
    // as unrecorded and be removed.
    if (!q.exec("SELECT id FROM storage_objects"))
        return;
    QSet<QString> recorded;
    while (q.next())
        recorded.insert(q.value(0).toString());
    QStringList unrecorded;
    // QSaveFile keeps its temporary file in the same folder under a longer name, so one left by an
    // interrupted write matches no id and is cleared too.
    for (const QString &name : QDir(m_objectsDir).entryList(QDir::Files | QDir::Hidden)) {
        if (!recorded.contains(name))
            unrecorded << name;
    }
    removeBlobs(unrecorded);
}

// Touches files and no rows, so the rows should be gone for good before this is called. Otherwise
// an object would stay listed with nothing behind it.
bool StorageApi::removeBlobs(const QStringList &ids)
{
    bool removed = true;
    for (const QString &id : ids) {
        QFile blob(blobPath(id));
        // Removing a file that does not exist fails as well, so the second test counts an absent
        // file as done and lets the same ids be passed again.
        if (blob.remove() || !blob.exists())
            continue;
        removed = false;
        qWarning().noquote() << "[localbackend] could not remove the stored file" << blob.fileName() << "("
                             << blob.errorString() << "); it is tried again at the next start";
    }
    return removed;
}

// Reads the row and the file directly, without an HTTP request or a StorageApi. The authority must
// match as a whole apart from case, so a URL with user information or without the expected port is
// not taken for this backend's.
std::optional<PublicObject> publicObjectAt(Database &db, const QString &dataDir, const QUrl &url,
                                           const QString &authority)
{
    static const QString prefix = QStringLiteral("/storage/v1/object/public/");
    // Keys are stored decoded, so "a%20b.png" in the address has to become "a b.png" before the
    // lookup.
    const QString path = url.path(QUrl::FullyDecoded);
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https") || authority.isEmpty()
        || url.authority().compare(authority, Qt::CaseInsensitive) != 0 || !path.startsWith(prefix))
        return std::nullopt;
    // After the prefix, "social-images/u1/a.png" gives the bucket "social-images" and the key
    // "u1/a.png"; the key keeps its own slashes.
    const QString bucket = path.mid(prefix.size()).section('/', 0, 0);
    const QString key = path.mid(prefix.size()).section('/', 1);
    if (!buckets.contains(bucket) || key.isEmpty())
        return std::nullopt;
    QSqlQuery q(db.db());
    q.prepare("SELECT id, content_type FROM storage_objects WHERE bucket_id = ? AND name = ?");
    q.addBindValue(bucket);
    q.addBindValue(key);
    if (!q.exec() || !q.next())
        return std::nullopt;
    // The path is built from the row's id, while the key from the URL goes no further than a bound
    // query value.
    QFile blob(dataDir + "/storage/objects/" + q.value(0).toString());
    if (!blob.open(QIODevice::ReadOnly))
        return std::nullopt;
    return PublicObject{key.section('/', -1), q.value(1).toString().toUtf8(), blob.readAll()};
}

bool StorageApi::isPublicRead(const HttpRequest &request, const QString &route)
{
    return (request.method == "GET" || request.method == "HEAD") && route.startsWith("object/public/");
}

// Judges by method and route shape alone; respond checks the bucket and key later. Listing is a
// POST under object/ too, but its body is a set of options, so it is left out.
bool StorageApi::isUpload(const HttpRequest &request, const QString &route)
{
    return (request.method == "POST" || request.method == "PUT") && route.startsWith("object/")
        && !route.startsWith("object/list/");
}

// publicObjectAt spells out the same folder itself, so the two must change together.
QString StorageApi::blobPath(const QString &id) const
{
    return m_objectsDir + '/' + id;
}

void StorageApi::handle(const HttpRequest &request, const QString &route, const HttpResponder &responder)
{
    responder.send(respond(request, route));
}

// Does not check the owner, which is left to the caller. A failed query gives the same empty
// result as a missing row.
std::optional<StorageApi::Object> StorageApi::find(const QString &bucket, const QString &name)
{
    QSqlQuery q(m_db.db());
    q.prepare("SELECT id, bucket_id, name, owner, content_type, cache_control, size, created_at, updated_at "
              "FROM storage_objects WHERE bucket_id = ? AND name = ?");
    q.addBindValue(bucket);
    q.addBindValue(name);
    if (!q.exec() || !q.next())
        return std::nullopt;
    // Filled by position, so the SELECT list and the fields of Object must stay in the same order.
    return Object{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                  q.value(4).toString(), q.value(5).toString(), q.value(6).toLongLong(), q.value(7).toString(),
                  q.value(8).toString()};
}

// The order of the branches matters: what needs no token comes first, and deletion by list comes
// before the key check, which would refuse its empty key.
HttpResponse StorageApi::respond(const HttpRequest &request, const QString &route)
{
    // "object/social-images/u1/a.png" gives the bucket "social-images" and the key "u1/a.png". For
    // "object/public/social-images/a.png" the bucket is "public" and the real bucket is the first
    // segment of the key, so such routes are split once more below.
    const QString rest = route.section('/', 1);
    const QString bucket = rest.section('/', 0, 0);
    const QString key = rest.section('/', 1);

    if (request.method == "GET" && route == "bucket") {
        QJsonArray all;
        for (const QString &b : buckets)
            all << QJsonObject{{"id", b}, {"name", b}, {"public", true}};
        return HttpResponse::json(200, QJsonDocument(all).toJson(QJsonDocument::Compact));
    }
    if (request.method == "GET" && route.startsWith("bucket/")) {
        if (!buckets.contains(rest))
            return storageError(404, "NoSuchBucket", "Bucket not found", "Bucket not found");
        return HttpResponse::json(200, QJsonDocument(QJsonObject{{"id", rest}, {"name", rest}, {"public", true}})
                                           .toJson(QJsonDocument::Compact));
    }

    if (isPublicRead(request, route)) {
        const QString publicBucket = key.section('/', 0, 0);
        const QString publicKey = key.section('/', 1);
        if (!buckets.contains(publicBucket))
            return storageError(404, "NoSuchBucket", "Bucket not found", "Bucket not found");
        const auto object = find(publicBucket, publicKey);
        return object ? download(request, *object) : notFound();
    }

    Gateway::TokenProblem problem;
    const auto caller = m_gateway.caller(request, &problem);
    if (!caller) {
        const QString message = problem.failure == Jwt::Failure::Expired ? "jwt expired" : "invalid signature";
        return storageError(403, "InvalidJWT", "Unauthorized", message);
    }
    // This can be empty for an accepted token. The owner checks test for that first, so an empty
    // id never matches an empty owner.
    const QString userId = caller->principal.userId;

    if (route.section('/', 0, 0) != "object")
        return storageError(404, "not_found", "Not Found", "Route not found");
    if (bucket == "list" && request.method == "POST") {
        // On this route the word "list" stands where the bucket usually does, and the bucket
        // follows it.
        const QString listBucket = key;
        if (!buckets.contains(listBucket))
            return storageError(404, "NoSuchBucket", "Bucket not found", "Bucket not found");
        return list(listBucket, request.body, userId);
    }
    // The longer form is accepted for all methods handled below, so
    // "object/authenticated/social-images/a.png" and "object/social-images/a.png" reach the same
    // object.
    const bool authenticatedRoute = bucket == "authenticated";
    const QString objectBucket = authenticatedRoute ? key.section('/', 0, 0) : bucket;
    const QString objectKey = authenticatedRoute ? key.section('/', 1) : key;
    if (!buckets.contains(objectBucket))
        return storageError(404, "NoSuchBucket", "Bucket not found", "Bucket not found");
    if (request.method == "DELETE" && objectKey.isEmpty())
        return removeMany(objectBucket, request.body, userId);
    if (!validKey(objectKey))
        return storageError(400, "InvalidKey", "Invalid Input", "Invalid key: " + objectKey);

    if (request.method == "GET" || request.method == "HEAD") {
        const auto object = find(objectBucket, objectKey);
        // Another user's object is reported as missing, as row security hides it.
        if (!object || userId.isEmpty() || object->owner != userId)
            return notFound();
        return download(request, *object);
    }
    if (request.method == "POST" || request.method == "PUT") {
        // PUT replaces an existing object or creates a missing one, while POST needs the x-upsert
        // header to replace.
        const bool upsert = request.method == "PUT" || request.header("x-upsert").toLower() == "true";
        return upload(request, objectBucket, objectKey, userId, upsert);
    }
    if (request.method == "DELETE")
        return removeOne(objectBucket, objectKey, userId);
    return storageError(405, "MethodNotAllowed", "Method Not Allowed", "Method not allowed");
}

// Both the public and the authenticated route end here, so access must be settled before the call.
// A row whose file cannot be opened is reported as a missing object.
HttpResponse StorageApi::download(const HttpRequest &request, const Object &object)
{
    QFile file(blobPath(object.id));
    if (!file.open(QIODevice::ReadOnly))
        return notFound();
    const QByteArray etag = '"' + object.id.toLatin1() + '"';
    // Measured on the open file, not taken from the row, so ranges are worked out against the
    // bytes that are there.
    const qint64 size = file.size();
    // A player seeks in a video by asking for its bytes from one place on.
    // If-Range names the version the client holds the rest of: for another
    // one the whole object is sent.
    const QByteArray ifRange = request.header("if-range");
    const ByteRange range = ifRange.isEmpty() || ifRange == etag ? resolveByteRange(request.header("range"), size)
                                                                 : ByteRange{};
    const QByteArray total = QByteArray::number(size);
    if (range.kind == ByteRange::Kind::Unsatisfiable) {
        HttpResponse r = storageError(416, "InvalidRange", "Invalid Range", "The requested range is not satisfiable");
        r.status = 416;
        r.setHeader("Content-Range", "bytes */" + total);
        r.setHeader("Accept-Ranges", "bytes");
        return r;
    }
    HttpResponse r;
    if (range.kind == ByteRange::Kind::Span) {
        r.status = 206;
        if (!file.seek(range.first))
            return storageError(500, "InternalError", "Internal Server Error", "Could not read the object");
        r.body = file.read(range.length);
        // A short read becomes an error, because the headers of a 206 would promise more bytes
        // than the body holds.
        if (r.body.size() != range.length)
            return storageError(500, "InternalError", "Internal Server Error", "Could not read the object");
        // The last position is inclusive, hence the minus one: 50 bytes from position 100 of 1000
        // are "bytes 100-149/1000".
        r.setHeader("Content-Range", "bytes " + QByteArray::number(range.first) + '-' +
                                         QByteArray::number(range.first + range.length - 1) + '/' + total);
    } else {
        r.status = 200;
        r.body = file.readAll();
    }
    r.setHeader("Accept-Ranges", "bytes");
    r.setHeader("Content-Type", object.contentType.isEmpty() ? "application/octet-stream" : object.contentType.toUtf8());
    r.setHeader("Cache-Control", object.cacheControl.isEmpty() ? "max-age=3600" : object.cacheControl.toUtf8());
    r.setHeader("ETag", etag);
    // Anyone can store a page or a drawing here and hand out its public
    // address: the browser must take the stored type as it is, and a page
    // (HTML, SVG) runs no script and reaches nothing, off this origin or on it.
    r.setHeader("X-Content-Type-Options", "nosniff");
    r.setHeader("Content-Security-Policy", "default-src 'none'; img-src data:; style-src 'unsafe-inline'; sandbox");
    for (const auto &[param, value] : decodeQuery(request.query)) {
        if (param != "download")
            continue;
        // A bare "download" parameter takes the last segment of the key as the file name;
        // "download=x.png" supplies its own.
        r.setHeader("Content-Disposition", attachmentDisposition(value.isEmpty() ? object.name.section('/', -1) : value));
    }
    return r;
}

HttpResponse StorageApi::upload(const HttpRequest &request, const QString &bucket, const QString &key,
                                const QString &userId, bool upsert)
{
    if (userId.isEmpty())
        return denied();
    // A token outlives the account it was issued for; its objects would
    // belong to nobody.
    QSqlQuery exists(m_db.db());
    exists.prepare("SELECT 1 FROM auth_users WHERE id = ?");
    exists.addBindValue(userId);
    if (!exists.exec() || !exists.next())
        return storageError(409, "23503", "Conflict", "The user of this token no longer exists");
    QByteArray contentType = request.header("content-type");
    // Without multipart, the whole body is the file and the request's own headers describe it.
    FilePart file{request.body, contentType, request.header("cache-control")};
    if (contentType.toLower().startsWith("multipart/form-data")) {
        const auto part = parseMultipart(request.body, contentType);
        if (!part)
            return storageError(400, "InvalidRequest", "Invalid Input", "The multipart body holds no file");
        // Replaces all three values, so for a multipart body the request's Cache-Control header
        // does not count, just the form field.
        file = *part;
    }
    // Has to come before the syntax check, which an empty type would fail.
    if (file.contentType.isEmpty())
        file.contentType = "application/octet-stream";
    // Both are stored and sent back on every download of the object.
    if (!validContentType(file.contentType))
        return storageError(400, "InvalidRequest", "Invalid Input", "The content type is not a valid media type");
    if (!file.cacheControl.isEmpty() && !validCacheControl(file.cacheControl))
        return storageError(400, "InvalidRequest", "Invalid Input", "The cache control is not valid");
    if (!file.cacheControl.isEmpty() && !file.cacheControl.contains('='))
        file.cacheControl = "max-age=" + file.cacheControl;

    const auto existing = find(bucket, key);
    // Checked before ownership: without upsert, a taken key is a conflict whoever owns it, and
    // with upsert another user's object is refused.
    if (existing && !upsert)
        return storageError(409, "ResourceAlreadyExists", "Duplicate", "The resource already exists");
    if (existing && existing->owner != userId)
        return denied();

    const QString at = isoTimestamp(m_db.clock().now());
    // An overwrite keeps the id, owner and creation time of the existing row, so it reuses the
    // same file name and reaches the update branch of the statement below.
    Object object = existing.value_or(Object{newUuid(), bucket, key, userId, {}, {}, 0, at, at});
    object.contentType = QString::fromUtf8(file.contentType);
    object.cacheControl = QString::fromUtf8(file.cacheControl);
    object.size = file.data.size();
    object.updatedAt = at;

    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves an
    // earlier version in place. Permissions are narrowed before the first byte is written.
    QSaveFile blob(blobPath(object.id));
    if (!blob.open(QIODevice::WriteOnly) || !blob.setPermissions(ownerOnlyFile)
        || blob.write(file.data) != file.data.size() || !blob.commit())
        return storageError(500, "InternalError", "Internal Server Error", "Could not store the object");
    QSqlQuery q(m_db.db());
    q.prepare("INSERT INTO storage_objects (id, bucket_id, name, owner, content_type, cache_control, size, created_at, "
              "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO UPDATE SET "
              "content_type = excluded.content_type, cache_control = excluded.cache_control, size = excluded.size, "
              "updated_at = excluded.updated_at");
    // Bound by position, in the order of the column list above.
    for (const QVariant &v : QVariantList{object.id, object.bucket, object.name, object.owner, object.contentType,
                                          object.cacheControl, object.size, object.createdAt, object.updatedAt})
        q.addBindValue(v);
    if (!q.exec())
        return storageError(500, "InternalError", "Internal Server Error", "Could not store the object");
    return HttpResponse::json(200, QJsonDocument(QJsonObject{{"Key", bucket + '/' + key}, {"Id", object.id}})
                                       .toJson(QJsonDocument::Compact));
}

bool StorageApi::erase(const Object &object)
{
    // The object stays whole unless its file is gone too.
    m_db.shared().settle();
    Transaction tx(m_db.db());
    QSqlQuery q(m_db.db());
    q.prepare("DELETE FROM storage_objects WHERE id = ?");
    q.addBindValue(object.id);
    // The delete is not run when the transaction did not open, as it would then commit by itself
    // before the file is dealt with.
    if (!tx.isOpen() || !q.exec())
        return false;
    QFile blob(blobPath(object.id));
    // A file that is already missing does not stop the deletion, so a row that has lost its file
    // can still be removed. If the file stays, the method leaves without committing.
    if (!blob.remove() && blob.exists()) {
        qWarning().noquote() << "[localbackend] could not remove the stored file" << blob.fileName() << "("
                             << blob.errorString() << ")";
        return false;
    }
    return tx.commit();
}

HttpResponse StorageApi::removeOne(const QString &bucket, const QString &key, const QString &userId)
{
    const auto object = find(bucket, key);
    if (!object || userId.isEmpty() || object->owner != userId)
        return notFound();
    if (!erase(*object))
        return storageError(500, "InternalError", "Internal Server Error", "Could not delete the object");
    return HttpResponse::json(200, R"({"message":"Successfully deleted"})");
}

HttpResponse StorageApi::removeMany(const QString &bucket, const QByteArray &body, const QString &userId)
{
    // Malformed JSON, a missing field and an empty list all end up as an empty array here and get
    // the same refusal.
    const QJsonArray prefixes = QJsonDocument::fromJson(body).object().value("prefixes").toArray();
    if (prefixes.isEmpty())
        return storageError(400, "InvalidRequest", "Invalid Input", "prefixes must be a non-empty list");
    QJsonArray removed;
    for (const QJsonValue &p : prefixes) {
        // Despite the field's name, an entry is matched as a whole key: "u1" does not delete
        // "u1/a.png". Each object is erased in its own transaction, so one failure leaves earlier
        // deletions standing. Skipped entries are missing from the answer, and a repeated key
        // appears once.
        const auto object = find(bucket, p.toString());
        if (!object || userId.isEmpty() || object->owner != userId || !erase(*object))
            continue;
        removed << QJsonObject{{"id", object->id},
                               {"bucket_id", bucket},
                               {"name", object->name},
                               {"owner", object->owner},
                               {"created_at", object->createdAt},
                               {"updated_at", object->updatedAt}};
    }
    return HttpResponse::json(200, QJsonDocument(removed).toJson(QJsonDocument::Compact));
}

// Lists one level of the caller's own keys as if slashes made folders. A body that is not valid
// JSON gives the defaults: no prefix, no search, 100 entries from the start.
HttpResponse StorageApi::list(const QString &bucket, const QByteArray &body, const QString &userId)
{
    const QJsonObject options = QJsonDocument::fromJson(body).object();
    QString prefix = options.value("prefix").toString();
    while (prefix.endsWith('/'))
        prefix.chop(1);
    const QString search = options.value("search").toString();
    const int limit = options.value("limit").toInt(100);
    const int offset = options.value("offset").toInt(0);
    QSqlQuery q(m_db.db());
    q.prepare("SELECT id, name, content_type, cache_control, size, created_at, updated_at FROM storage_objects "
              "WHERE bucket_id = ? AND owner = ? ORDER BY name");
    q.addBindValue(bucket);
    q.addBindValue(userId);
    QJsonArray entries;
    QStringList folders;
    if (q.exec()) {
        // The slash is put back after trimming, so "u1" and "u1/" list the same and neither picks
        // up "u10/a.png".
        const QString lead = prefix.isEmpty() ? QString() : prefix + '/';
        while (q.next()) {
            const QString name = q.value(1).toString();
            if (!name.startsWith(lead))
                continue;
            const QString rest = name.mid(lead.size());
            // The search text is matched, with case, anywhere in the part after the prefix,
            // including the names of deeper folders.
            if (!search.isEmpty() && !rest.contains(search))
                continue;
            // Deeper keys collapse into one entry per folder. With the prefix "u1", the keys
            // u1/a.png, u1/x/1.png and u1/x/2.png give the entries a.png and x.
            if (rest.contains('/')) {
                const QString folder = rest.section('/', 0, 0);
                if (!folders.contains(folder)) {
                    folders << folder;
                    entries << QJsonObject{{"name", folder}, {"id", QJsonValue::Null}, {"metadata", QJsonValue::Null}};
                }
                continue;
            }
            // Reads are not recorded, so last_accessed_at repeats the update time.
            entries << QJsonObject{{"name", rest},
                                   {"id", q.value(0).toString()},
                                   {"created_at", q.value(5).toString()},
                                   {"updated_at", q.value(6).toString()},
                                   {"last_accessed_at", q.value(6).toString()},
                                   {"metadata", QJsonObject{{"size", q.value(4).toLongLong()},
                                                            {"mimetype", q.value(2).toString()},
                                                            {"cacheControl", q.value(3).toString()}}}};
        }
    }
    QJsonArray page;
    // Paging comes after grouping, so a folder counts as one entry however many keys it holds. A
    // negative offset starts at 0, and a limit of zero or less gives an empty page.
    for (qsizetype i = std::max(offset, 0); i < entries.size() && page.size() < limit; ++i)
        page << entries[i];
    return HttpResponse::json(200, QJsonDocument(page).toJson(QJsonDocument::Compact));
}

std::optional<QStringList> StorageApi::removeObjectRowsOf(const QString &userId)
{
    // The ids are collected before the rows go, as nothing else links the user to the files.
    // Nothing is committed or removed from disk here.
    QSqlQuery q(m_db.db());
    q.prepare("SELECT id FROM storage_objects WHERE owner = ?");
    q.addBindValue(userId);
    if (!q.exec())
        return std::nullopt;
    QStringList ids;
    while (q.next())
        ids << q.value(0).toString();
    // Releases the finished SELECT before the same query object is prepared for the DELETE.
    q.finish();
    q.prepare("DELETE FROM storage_objects WHERE owner = ?");
    q.addBindValue(userId);
    if (!q.exec())
        return std::nullopt;
    return ids;
}

} // namespace vormeld::localbackend
