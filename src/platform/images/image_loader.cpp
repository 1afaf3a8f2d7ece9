#include "platform/images/image_loader.h"

#include "platform/backend/backend_error.h"
#include "platform/async/fire_and_forget.h"
#include "platform/async/worker.h"
#include "platform/backend/http.h"
#include "platform/images/image_decode.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace vormeld {

ImageLoader::ImageLoader(qint64 cacheBytes, QObject *parent) : QObject(parent), m_cache(cacheBytes) {}

void ImageLoader::load(const QUrl &url, QObject *receiver, Done done)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        done(std::nullopt);
        return;
    }
    const QString key = url.toString();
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

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(30'000);
    QNetworkReply *reply = m_network.get(request);
    ++m_requests;
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxDownloadBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, key, reply] { finished(key, reply); });
}

QCoro::Task<QByteArray> ImageLoader::fetchBytes(QUrl url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw ImageDownloadError(QStringLiteral("Not an http(s) address"));
    ++m_requests;
    detail::HttpRequest request;
    request.url = url;
    detail::HttpResponse response;
    try {
        response = co_await detail::send(QPointer<QNetworkAccessManager>(&m_network), request);
    } catch (const NetworkError &error) {
        throw ImageDownloadError(error.text());
    }
    if (!response.isSuccess())
        throw ImageDownloadError((QString::number(response.status) + QLatin1Char(' ') + response.reasonPhrase).trimmed());
    if (response.body.size() > kMaxDownloadBytes)
        throw ImageDownloadError(QStringLiteral("The image is too large"));
    co_return response.body;
}

void ImageLoader::finished(const QString &key, QNetworkReply *reply)
{
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300)
        fireAndForget(decode(key, reply->readAll()), QStringLiteral("Decoding an image"));
    else
        deliver(key, std::nullopt);
}

QCoro::Task<> ImageLoader::decode(QString key, QByteArray bytes)
{
    QPointer<ImageLoader> self(this);
    // A photo takes tens to hundreds of milliseconds to decode: not on the
    // window's thread.
    // The work is made before the await and takes copies: g++ 12 mishandles a
    // lambda that moves from the coroutine's parameters inside the co_await.
    auto work = [bytes] { return decodeImage(bytes, {}, {}); };
    QImage decoded = co_await onWorker(std::move(work));
    if (!self)
        co_return;
    std::optional<QImage> image;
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
