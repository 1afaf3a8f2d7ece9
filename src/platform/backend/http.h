#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <utility>

namespace vormeld::detail {

using Headers = QList<std::pair<QByteArray, QByteArray>>;

struct HttpRequest
{
    QByteArray method = "GET";
    QUrl url;
    Headers headers;
    QByteArray body;
    std::chrono::milliseconds timeout{30000};
};

struct HttpResponse
{
    int status = 0;
    QString reasonPhrase;
    Headers headers;
    QByteArray body;

    bool isSuccess() const { return status >= 200 && status < 300; }
    // The value of a header, found case-insensitively; empty when absent.
    QByteArray header(const QByteArray &name) const;
};

// Sends one request through the shared network manager and waits for its reply.
// Any HTTP status is a reply; only a missing reply (refused, timed out, no host)
// throws NetworkError. Headers and bodies are never logged.
QCoro::Task<HttpResponse> send(QPointer<QNetworkAccessManager> manager, HttpRequest request);

} // namespace vormeld::detail
