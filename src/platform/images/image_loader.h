#pragma once

#include "platform/error/error.h"
#include "platform/state/providers.h"

#include <QCoroTask>

#include <QCache>
#include <QHash>
#include <QImage>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace vormeld {

// Why an image's bytes could not be fetched: "Not an http(s) address", the
// reply's status and reason ("404 Not Found"), or the network's own words.
class ImageDownloadError : public Error
{
public:
    explicit ImageDownloadError(QString reason) : m_reason(std::move(reason)) {}
    QString text() const override { return m_reason; }

private:
    QString m_reason;
};

// Loads images shown from web addresses (post images, AI images). One GET per
// address at a time, however many views ask; the bytes are decoded on a worker
// thread, at no more than the size a view asks for (a 1920×1440 photo shown
// 64 high is never held at 11 MB). Decoded images (by address and size) and
// the fetched bytes (so that another size needs no GET) are kept in caches
// bounded together by their size in bytes (the oldest used go first). Only
// http(s) addresses are fetched; any other address, a reply outside 2xx and
// bytes that do not decode give nothing. Failures are not kept: a later view
// asks again.
class ImageLoader : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kDefaultCacheBytes = 64LL * 1024 * 1024;
    // A reply larger than this is dropped (no image is ever that large).
    static constexpr qint64 kMaxDownloadBytes = 60LL * 1024 * 1024;

    explicit ImageLoader(qint64 cacheBytes = kDefaultCacheBytes, QObject *parent = nullptr);

    using Done = std::function<void(const std::optional<QImage> &)>;
    // Calls `done` once with the image or nothing, unless `receiver` is gone by
    // then. A cached image, or an address that is not fetched, answers at once,
    // inside this call. With a `bound` (device pixels) the image comes fitted
    // into it (Qt::KeepAspectRatio) when it is larger.
    void load(const QUrl &url, QObject *receiver, Done done, QSize bound = {});

    // The bytes at `url` exactly as served, from one GET under the same rules
    // (http(s) only, a 2xx reply, at most kMaxDownloadBytes); nothing is
    // decoded or cached. Throws ImageDownloadError.
    QCoro::Task<QByteArray> fetchBytes(QUrl url);

    // For tests: the GETs sent so far, and the bytes the cache holds.
    int requestCount() const { return m_requests; }
    qint64 cachedBytes() const { return m_cache.totalCost() + m_bytes.totalCost(); }

private:
    void finished(const QString &address, QNetworkReply *reply);
    void startDecode(const QString &address, QSize bound, const QByteArray &bytes);
    QCoro::Task<> decode(QString address, QSize bound, QByteArray bytes);
    void deliver(const QString &key, const std::optional<QImage> &image);

    struct Waiter
    {
        QPointer<QObject> receiver;
        Done done;
    };
    QNetworkAccessManager m_network;
    QCache<QString, QImage> m_cache;      // by imageKey()
    QCache<QString, QByteArray> m_bytes;  // by address
    QHash<QString, QList<Waiter>> m_pending;     // by imageKey(): a decode or a GET on its way
    QHash<QString, QList<QSize>> m_fetching;     // by address: the bounds its GET decodes for
    int m_requests = 0;
};

inline const auto imageLoaderProvider =
    Provider<std::shared_ptr<ImageLoader>>([](Ref &) { return std::make_shared<ImageLoader>(); });

} // namespace vormeld
