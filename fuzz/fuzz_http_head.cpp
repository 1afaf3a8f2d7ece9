// Any bytes as the start of an HTTP connection: the head is looked for as the
// server does, read, and its Content-Length and upgrade headers checked. A
// head that reads must have a method, and the body length is never negative.
#include "localbackend/http_head.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace vormeld::localbackend;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    qsizetype terminator = 0;
    const qsizetype end = httpHeadEnd(bytes, &terminator);
    if (end >= 0 && (end + terminator > bytes.size() || terminator < 2))
        std::abort();
    HttpRequest request;
    bool closeAfter = false;
    if (parseHttpHead(end >= 0 ? bytes.left(end) : bytes, &request, &closeAfter) == 0) {
        if (request.method.isEmpty())
            std::abort();
        const auto length = httpContentLength(request.headerValues("content-length"));
        if (length && *length < 0)
            std::abort();
        (void)headerHasToken(request.header("upgrade"), "websocket");
    }
    return 0;
}
