// Any websocket text as a realtime client's message, in both protocol
// versions: a message or std::nullopt, never a crash.
#include "localbackend/phoenix_message.h"

#include <cstddef>
#include <cstdint>

using namespace vormeld::localbackend;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const bool v2 : {false, true}) {
        if (const auto message = readPhoenixMessage(text, v2))
            (void)message->payload.value("access_token").toString();
    }
    return 0;
}
