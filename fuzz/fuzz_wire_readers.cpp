// Any byte stream through the websocket frame scanner (fed in two pieces, as
// it arrives) and the JSON lone-surrogate check.
#include "localbackend/json_strict.h"
#include "localbackend/websocket_guard.h"

#include <cstddef>
#include <cstdint>

using namespace vormeld::localbackend;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *bytes = reinterpret_cast<const char *>(data);
    ClientFrameScanner scanner;
    const qsizetype half = qsizetype(size / 2);
    scanner.feed(bytes, half);
    scanner.feed(bytes + half, qsizetype(size) - half);
    (void)hasLoneSurrogateEscape(QByteArray(bytes, qsizetype(size)));
    return 0;
}
