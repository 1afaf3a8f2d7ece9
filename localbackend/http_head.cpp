#include "localbackend/http_head.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace vormeld::localbackend {

QByteArray HttpRequest::header(const QByteArray &lowerName) const
{
    for (const auto &[name, value] : headers) {
        if (name == lowerName)
            return value;
    }
    return {};
}

QList<QByteArray> HttpRequest::headerValues(const QByteArray &lowerName) const
{
    QList<QByteArray> values;
    for (const auto &[name, value] : headers) {
        if (name == lowerName)
            values << value;
    }
    return values;
}

qsizetype httpHeadEnd(const QByteArray &buffered, qsizetype *terminator)
{
    for (qsizetype i = buffered.indexOf('\n'); i >= 0; i = buffered.indexOf('\n', i + 1)) {
        qsizetype blank = 0;
        if (i + 1 < buffered.size() && buffered[i + 1] == '\n')
            blank = 1;
        else if (i + 2 < buffered.size() && buffered[i + 1] == '\r' && buffered[i + 2] == '\n')
            blank = 2;
        if (blank == 0)
            continue;
        const qsizetype end = i > 0 && buffered[i - 1] == '\r' ? i - 1 : i;
        *terminator = i - end + 1 + blank;
        return end;
    }
    return -1;
}

namespace {

// RFC 9110 section 5.6.2: header names and methods are tokens.
bool isToken(const QByteArray &text)
{
    static constexpr std::string_view punctuation = "!#$%&'*+-.^_`|~";
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || punctuation.find(c) != std::string_view::npos;
    });
}

bool knownMethod(const QByteArray &method)
{
    static const QList<QByteArray> known{"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"};
    return known.contains(method);
}

} // namespace

int parseHttpHead(const QByteArray &head, HttpRequest *request, bool *closeAfter)
{
    // RFC 9112 section 2.2: a CR anywhere but before a LF, or a NUL, is
    // refused rather than guessed at.
    for (qsizetype i = 0; i < head.size(); ++i) {
        if (head[i] == '\0' || (head[i] == '\r' && (i + 1 == head.size() || head[i + 1] != '\n')))
            return 400;
    }
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.") || !isToken(requestLine[0]))
        return 400;
    // Methods are case-sensitive (RFC 9110 section 9.1): `get` is not GET.
    // One in lower case is refused as malformed, as the gateway in front of
    // the hosted service refuses it.
    request->method = requestLine[0];
    if (std::any_of(request->method.begin(), request->method.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
        return 400;
    QByteArray target = requestLine[1];
    // The absolute form (RFC 9112 section 3.2.2), which a server must accept:
    // the path and query are those after the authority.
    const qsizetype schemeEnd = target.indexOf("://");
    if (schemeEnd > 0 && !target.startsWith('/')) {
        const QByteArray scheme = target.left(schemeEnd).toLower();
        if (scheme != "http" && scheme != "https")
            return 400;
        const qsizetype pathStart = target.indexOf('/', schemeEnd + 3);
        const qsizetype queryStart = target.indexOf('?', schemeEnd + 3);
        if (pathStart < 0 || (queryStart >= 0 && queryStart < pathStart))
            target = '/' + (queryStart < 0 ? QByteArray() : target.mid(queryStart));
        else
            target = target.mid(pathStart);
    }
    const qsizetype q = target.indexOf('?');
    request->path = q < 0 ? target : target.left(q);
    request->query = q < 0 ? QByteArray() : target.mid(q + 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        if (line.trimmed().isEmpty())
            continue;
        // No space may stand before the colon (RFC 9112 section 5.1), and
        // a line that starts with one would continue a header (obsolete).
        const qsizetype colon = line.indexOf(':');
        const QByteArray name = colon > 0 ? line.left(colon) : QByteArray();
        if (!isToken(name))
            return 400;
        request->headers.append({name.toLower(), line.mid(colon + 1).trimmed()});
    }
    // RFC 9112 section 3.2: exactly one Host in an HTTP/1.1 request.
    if (requestLine[2] != "HTTP/1.0" && request->headerValues("host").size() != 1)
        return 400;
    if (!knownMethod(request->method))
        return 405;
    const QByteArray connection = request->header("connection").toLower();
    *closeAfter = requestLine[2] == "HTTP/1.0" ? !headerHasToken(connection, "keep-alive")
                                               : headerHasToken(connection, "close");
    return 0;
}

std::optional<qint64> httpContentLength(const QList<QByteArray> &values)
{
    std::optional<qint64> length;
    for (const QByteArray &value : values) {
        for (const QByteArray &item : value.split(',')) {
            const QByteArray digits = item.trimmed();
            if (digits.isEmpty() || digits.size() > 18
                || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return std::nullopt;
            const qint64 n = digits.toLongLong();
            if (length && *length != n)
                return std::nullopt;
            length = n;
        }
    }
    return length.value_or(0);
}

bool headerHasToken(const QByteArray &value, const QByteArray &token)
{
    for (const QByteArray &part : value.split(',')) {
        if (part.trimmed().toLower() == token)
            return true;
    }
    return false;
}

} // namespace vormeld::localbackend
