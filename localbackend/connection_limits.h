#pragma once

#include <chrono>

namespace vormeld::localbackend {

// How long a client may take and how many may be connected at once. The head
// and body times run on the backend's clock; the idle times, which only free
// resources, on the steady system time.
struct ConnectionLimits
{
    std::chrono::milliseconds headTimeout{10'000};      // a request head begun but not finished: 408
    std::chrono::milliseconds bodyStallTimeout{30'000}; // no byte of a body for this long: 408
    std::chrono::milliseconds keepAliveIdle{120'000};   // an idle kept-alive connection is closed
    std::chrono::milliseconds webSocketIdle{90'000};    // a websocket that sends nothing (no heartbeat) is closed
    std::chrono::milliseconds acceptPause{1'000};       // after an accept error (no descriptor left)
    int maxConnections = 400;                           // HTTP and websocket together; 503 beyond
};

} // namespace vormeld::localbackend
