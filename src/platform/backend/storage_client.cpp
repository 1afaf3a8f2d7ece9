/*
 * Turns an upload into one authorized HTTP request and the server's JSON reply into either an
 * object key or a StorageError. Uploads and public links build their addresses through the same
 * path encoding, so both name an object alike. The client and its buckets hold only the sign-in
 * pointer and context that each request is made from.
 */
#include "platform/backend/storage_client.h"

#include "platform/backend/auth_client.h"
#include "platform/backend/backend_error.h"
#include "platform/backend/json.h"

#include <QStringList>

namespace vormeld {

namespace {

// Each segment percent-encoded, empty segments dropped.
QString objectPath(const QString &bucket, const QString &path)
{
    QStringList segments{bucket};
    segments += path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Encoding comes after the split, so the separators stay "/": "a b//c#1.png" in bucket "pics"
    // gives "pics/a%20b/c%231.png".
    for (QString &segment : segments)
        segment = QString::fromLatin1(QUrl::toPercentEncoding(segment));
    return segments.join(QLatin1Char('/'));
}

QCoro::Task<QString> runUpload(QPointer<AuthClient> auth, detail::ClientContext context, detail::HttpRequest request)
{
    const detail::HttpResponse reply = co_await detail::sendAuthorized(auth, context, std::move(request));
    // Parsed before the status check because both outcomes read it; a value that is no object
    // becomes an empty map.
    const QVariantMap object = json::parse(reply.body).toMap();
    if (!reply.isSuccess()) {
        // "error" is used only when the "code" key is absent, not when it is present but empty.
        const QString code = object.value(QStringLiteral("code"), object.value(QStringLiteral("error"))).toString();
        throw StorageError(reply.status, object.value(QStringLiteral("statusCode")).toString(), code,
                           backendtext::serverMessage(reply.body, reply.status, reply.reasonPhrase));
    }
    co_return object.value(QStringLiteral("Key")).toString();
}

} // namespace

StorageBucket::StorageBucket(QPointer<AuthClient> auth, detail::ClientContext context, QString bucket)
    : m_auth(std::move(auth)), m_context(std::move(context)), m_bucket(std::move(bucket))
{
}

QCoro::Task<QString> StorageBucket::upload(const QString &path, const QByteArray &bytes, const QString &contentType,
                                           bool upsert) const
{
    detail::HttpRequest request;
    request.method = "POST";
    request.url = m_context.endpoint(QStringLiteral("storage/v1/object/") + objectPath(m_bucket, path));
    request.headers = {{"Content-Type", contentType.toUtf8()},
                       {"Cache-Control", "max-age=3600"},
                       {"x-upsert", upsert ? "true" : "false"}};
    request.body = bytes;
    request.timeout = m_context.config.requestTimeout;
    // Not a coroutine itself: the reference parameters are read before this returns, and runUpload
    // takes its arguments by value, so they outlive the caller's.
    return runUpload(m_auth, m_context, std::move(request));
}

QUrl StorageBucket::publicUrl(const QString &path) const
{
    return m_context.endpoint(QStringLiteral("storage/v1/object/public/") + objectPath(m_bucket, path));
}

StorageClient::StorageClient(QPointer<AuthClient> auth, detail::ClientContext context)
    : m_auth(std::move(auth)), m_context(std::move(context))
{
}

} // namespace vormeld
