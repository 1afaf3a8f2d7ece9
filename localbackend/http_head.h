#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>
#include <optional>

class QFile;

namespace vormeld::localbackend {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest
{
    QByteArray method; // as sent: upper case, or refused
    QByteArray path;   // as sent (percent-encoded), without the query
    QByteArray query;  // as sent, without "?"
    HeaderList headers; // names in lower case
    QByteArray body;
    // An upload's body was received into this file and `body` reads it from
    // the file's mapping, which lasts as long as this (or a copy of this
    // request): a copy of `body` alone must not outlive the request.
    std::shared_ptr<QFile> bodyFile;
    QHostAddress peer;  // the client's address

    QByteArray header(const QByteArray &lowerName) const;
    QList<QByteArray> headerValues(const QByteArray &lowerName) const;
    // A query parameter, decoded (defined with the server).
    QString queryValue(const QString &name) const;
};

// Where the head in `buffered` ends (before its blank line), -1 when it has
// not ended yet; `terminator` gets the length of the blank line's bytes. A
// line may end in CRLF or, as RFC 9112 section 2.2 lets a server accept, in a
// bare LF.
qsizetype httpHeadEnd(const QByteArray &buffered, qsizetype *terminator);

// Reads a request head (without its blank line) into the method, target
// (origin or absolute form) and headers of `request`; 0 when it is sound,
// else the status that refuses it (400 malformed, a method in lower case
// too; 405 a method this server has no use for). `closeAfter`
// tells whether the connection ends after the reply (HTTP/1.0 without
// keep-alive, or "Connection: close").
int parseHttpHead(const QByteArray &head, HttpRequest *request, bool *closeAfter);

// The body length of the Content-Length headers: every value (and every
// item of a comma list) must be the same run of digits (RFC 9112 section
// 6.3); std::nullopt otherwise. No header means 0.
std::optional<qint64> httpContentLength(const QList<QByteArray> &values);

// Whether a comma-separated header value lists `token` (lower case).
bool headerHasToken(const QByteArray &value, const QByteArray &token);

} // namespace vormeld::localbackend
