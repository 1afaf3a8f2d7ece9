#include "platform/backend/http.h"

#include "platform/backend/backend_error.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <coroutine>
#include <functional>
#include <memory>
#include <utility>

namespace vormeld::detail {

QByteArray HttpResponse::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

namespace {

struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

// Waits for the reply to finish or to be destroyed. The network manager deletes
// its replies when it goes, without a `finished`: a plain wait on `finished`
// would then never resume, and its coroutine frame would leak. The resumption
// after a destruction is posted, so the waiter never runs inside the destructor
// of the client that owned the manager.
class ReplyEnd
{
public:
    explicit ReplyEnd(QNetworkReply *reply) : m_reply(reply) {}

    bool await_ready() const noexcept { return !m_reply || m_reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> waiter)
    {
        auto resumed = std::make_shared<bool>(false);
        QObject::connect(m_reply, &QNetworkReply::finished, m_reply, [waiter, resumed] {
            if (!std::exchange(*resumed, true))
                waiter.resume();
        });
        QObject::connect(m_reply, &QObject::destroyed, QCoreApplication::instance(), [waiter, resumed] {
            if (*resumed)
                return;
            *resumed = true;
            QMetaObject::invokeMethod(QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
        });
    }
    void await_resume() const noexcept {}

private:
    QPointer<QNetworkReply> m_reply;
};

} // namespace

void stopBodyPast(QNetworkReply *reply, qint64 limit, std::function<void()> stopped)
{
    // Checked as the headers and the bytes arrive (the reply keeps what has not
    // been read, so bytesAvailable is all received so far): a huge body is
    // never held whole. downloadProgress is not relied on: Qt may hold it back.
    auto check = [reply, limit, stopped = std::move(stopped), done = false]() mutable {
        if (done)
            return;
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (reply->bytesAvailable() > limit || (announced.isValid() && announced.toLongLong() > limit)) {
            done = true;
            stopped();
            reply->abort();
        }
    };
    auto shared = std::make_shared<decltype(check)>(std::move(check));
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [shared] { (*shared)(); });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [shared] { (*shared)(); });
}

QCoro::Task<HttpResponse> send(QPointer<QNetworkAccessManager> manager, HttpRequest request)
{
    if (!manager)
        throw NetworkError::clientClosed();

    QNetworkRequest networkRequest(request.url);
    for (const auto &[name, value] : std::as_const(request.headers))
        networkRequest.setRawHeader(name, value);
    networkRequest.setTransferTimeout(int(request.timeout.count()));
    if (request.background)
        networkRequest.setPriority(QNetworkRequest::LowPriority);

    // HEAD through head(): as a custom verb Qt would wait for the body that its
    // Content-Length announces.
    QNetworkReply *const sent = request.method == "GET"    ? manager->get(networkRequest)
                                : request.method == "HEAD" ? manager->head(networkRequest)
                                                           : manager->sendCustomRequest(networkRequest, request.method,
                                                                                        request.body);
    const QPointer<QNetworkReply> alive = sent;
    const auto tooLarge = std::make_shared<bool>(false);
    if (request.maxBodyBytes > 0)
        stopBodyPast(sent, request.maxBodyBytes, [tooLarge] { *tooLarge = true; });
    ReplyEnd end(sent); // named: a temporary awaiter may be destroyed twice
    co_await end;
    if (!alive)
        throw NetworkError::clientClosed(); // the manager went, and its replies with it
    std::unique_ptr<QNetworkReply, DeleteLater> reply(sent);
    if (*tooLarge) {
        HttpResponse response;
        response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        response.reasonPhrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        response.headers = reply->rawHeaderPairs();
        response.tooLarge = true;
        co_return response;
    }

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw NetworkError(reply->error());

    HttpResponse response;
    response.status = status.toInt();
    response.reasonPhrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    response.headers = reply->rawHeaderPairs();
    response.body = reply->readAll();
    co_return response;
}

} // namespace vormeld::detail
