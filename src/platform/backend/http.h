#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <utility>

class QNetworkReply;

namespace vormeld::detail {

using Headers = QList<std::pair<QByteArray, QByteArray>>;

struct HttpRequest
{
    QByteArray method = "GET";
    QUrl url;
    Headers headers;
    QByteArray body;
    std::chrono::milliseconds timeout{30000};
    // When above 0: the reply's body may hold at most this many bytes; a
    // larger one (announced or arriving) is stopped as it comes, and the
    // response says `tooLarge`.
    qint64 maxBodyBytes = 0;
    // Queued behind the other requests waiting for a connection (a long
    // read's later pages), so that what a click asks for goes first.
    bool background = false;
};

struct HttpResponse
{
    int status = 0;
    QString reasonPhrase;
    Headers headers;
    QByteArray body;
    // The body passed the request's maxBodyBytes: the download was stopped and
    // `body` is empty.
    bool tooLarge = false;

    bool isSuccess() const { return status >= 200 && status < 300; }
    // The value of a header, found case-insensitively; empty when absent.
    QByteArray header(const QByteArray &name) const;
};

// Stops `reply` (abort) once its body passes `limit` bytes, announced or as
// they arrive, calling `stopped` first. Meant for a reply whose body is read
// whole at its end.
void stopBodyPast(QNetworkReply *reply, qint64 limit, std::function<void()> stopped);

// Sends one request through the shared network manager and waits for its reply.
// Any HTTP status is a reply; only a missing reply (refused, timed out, no host)
// throws NetworkError. Headers and bodies are never logged.
QCoro::Task<HttpResponse> send(QPointer<QNetworkAccessManager> manager, HttpRequest request);

} // namespace vormeld::detail
