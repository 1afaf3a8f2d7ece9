// Any query string through the REST and realtime filter parsers: a clear
// error or a tree, never a crash, however deep or long.
#include "localbackend/query.h"

#include <cstddef>
#include <cstdint>

using namespace vormeld::localbackend;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    ApiError error;
    const QueryItems items = decodeQuery(bytes);
    (void)parseReadQuery(items, {"on_conflict", "columns"}, &error);
    (void)parseFilters(items, {}, &error);
    (void)parseRealtimeFilter(QString::fromUtf8(bytes), &error);
    return 0;
}
