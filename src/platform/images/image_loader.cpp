#include "platform/images/image_loader.h"

#include "platform/backend/backend_error.h"
#include "platform/async/fire_and_forget.h"
#include "platform/async/worker.h"
#include "platform/backend/http.h"
#include "platform/images/image_decode.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace vormeld {

namespace {

QString imageKey(const QString &address, QSize bound)
{
    return bound.isEmpty() ? address
                           : address + QStringLiteral(" @%1x%2").arg(bound.width()).arg(bound.height());
}

} // namespace

// Three quarters of the bound for decoded images, the rest for the bytes as fetched.
ImageLoader::ImageLoader(qint64 cacheBytes, QObject *parent)
    : QObject(parent), m_cache(cacheBytes - cacheBytes / 4), m_bytes(cacheBytes / 4)
{
}

void ImageLoader::load(const QUrl &url, QObject *receiver, Done done, QSize bound)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        done(std::nullopt);
        return;
    }
    const QString address = url.toString();
    const QString key = imageKey(address, bound);
    if (const QImage *cached = m_cache.object(key)) {
        done(*cached);
        return;
    }
    auto pending = m_pending.find(key);
    if (pending != m_pending.end()) {
        pending->append({receiver, std::move(done)});
        return;
    }
    m_pending.insert(key, {{receiver, std::move(done)}});
    if (const QByteArray *bytes = m_bytes.object(address)) {
        startDecode(address, bound, *bytes);
        return;
    }
    auto fetching = m_fetching.find(address);
    if (fetching != m_fetching.end()) {
        fetching->append(bound);
        return;
    }
    m_fetching.insert(address, {bound});

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(30'000);
    QNetworkReply *reply = m_network.get(request);
    ++m_requests;
    detail::stopBodyPast(reply, kMaxDownloadBytes, [] {});
    connect(reply, &QNetworkReply::finished, this, [this, address, reply] { finished(address, reply); });
}

QCoro::Task<QByteArray> ImageLoader::fetchBytes(QUrl url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw ImageDownloadError(QStringLiteral("Not an http(s) address"));
    ++m_requests;
    detail::HttpRequest request;
    request.url = url;
    request.maxBodyBytes = kMaxDownloadBytes;
    detail::HttpResponse response;
    try {
        response = co_await detail::send(QPointer<QNetworkAccessManager>(&m_network), request);
    } catch (const NetworkError &error) {
        throw ImageDownloadError(error.text());
    }
    if (!response.isSuccess())
        throw ImageDownloadError((QString::number(response.status) + QLatin1Char(' ') + response.reasonPhrase).trimmed());
    if (response.tooLarge)
        throw ImageDownloadError(QStringLiteral("The image is too large"));
    co_return response.body;
}

void ImageLoader::finished(const QString &address, QNetworkReply *reply)
{
    reply->deleteLater();
    const QList<QSize> bounds = m_fetching.take(address);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
        for (const QSize &bound : bounds)
            deliver(imageKey(address, bound), std::nullopt);
        return;
    }
    const QByteArray bytes = reply->readAll();
    // Bytes larger than their part of the cache are decoded but not kept.
    m_bytes.insert(address, new QByteArray(bytes), bytes.size());
    for (const QSize &bound : bounds)
        startDecode(address, bound, bytes);
}

void ImageLoader::startDecode(const QString &address, QSize bound, const QByteArray &bytes)
{
    fireAndForget(decode(address, bound, bytes), QStringLiteral("Decoding an image"));
}

QCoro::Task<> ImageLoader::decode(QString address, QSize bound, QByteArray bytes)
{
    QPointer<ImageLoader> self(this);
    const QString key = imageKey(address, bound);
    // A photo takes tens to hundreds of milliseconds to decode: not on the
    // window's thread. A JPEG asked for small is decoded small.
    // The work is made before the await and takes copies: g++ 12 mishandles a
    // lambda that moves from the coroutine's parameters inside the co_await.
    auto work = [bytes, bound] { return decodeImage(bytes, {}, bound); };
    bytes = QByteArray(); // only the work holds them now (and the bytes cache)
    QImage decoded = co_await onWorker(std::move(work));
    if (!self)
        co_return;
    std::optional<QImage> image;
    if (decoded.isNull())
        m_bytes.remove(address); // a failure is not kept: a later view fetches again
    if (!decoded.isNull()) {
        image = decoded;
        // An image larger than the whole cache is given out but not kept.
        m_cache.insert(key, new QImage(std::move(decoded)), image->sizeInBytes());
    }
    deliver(key, image);
}

void ImageLoader::deliver(const QString &key, const std::optional<QImage> &image)
{
    const QList<Waiter> waiters = m_pending.take(key);
    for (const Waiter &waiter : waiters) {
        if (waiter.receiver)
            waiter.done(image);
    }
}

} // namespace vormeld
