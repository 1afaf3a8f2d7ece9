#pragma once

#include <QtGlobal>

#include <chrono>

namespace vormeld::localbackend {

// How long a client may take and how many may be connected at once. The head
// and body times run on the backend's clock; the idle times, which only free
// resources, on the steady system time.
struct ConnectionLimits
{
    std::chrono::milliseconds headTimeout{10'000};      // a request head begun but not finished: 408
    std::chrono::milliseconds bodyStallTimeout{10'000}; // no byte of a body for this long (the first too): 408
    // A body must come at least this fast on average after its first
    // bodyStallTimeout (0: no such floor), and a whole request, from the first
    // byte of its head to the last of its body, within requestTimeout (an
    // upload within uploadTimeout): a client that trickles bytes holds a
    // connection only that long.
    int minBodyBytesPerSecond = 1024;
    std::chrono::milliseconds requestTimeout{30'000};
    std::chrono::milliseconds uploadTimeout{120'000};
    std::chrono::milliseconds keepAliveIdle{120'000};   // an idle kept-alive connection is closed
                                                        // (a new one that sends nothing: after headTimeout)
    std::chrono::milliseconds webSocketIdle{90'000};    // a websocket that sends nothing (no heartbeat) is closed
    // A websocket with no channel joined for this long (since it opened or
    // left its last one) is closed; on the backend's clock.
    std::chrono::milliseconds webSocketJoinTimeout{30'000};
    // A subscriber that does not read: when more than webSocketMaxUnsent
    // waits unsent for it for webSocketDrainTime on end (a burst of changes
    // that it reads away meanwhile is fine), or more than webSocketMaxBurst
    // at any moment, it is sent a close (1008) instead of more changes, and
    // dropped with all it holds if it has not taken that close within the
    // grace time. Steady time.
    qint64 webSocketMaxUnsent = 4 * 1024 * 1024;
    std::chrono::milliseconds webSocketDrainTime{5'000};
    qint64 webSocketMaxBurst = 16 * 1024 * 1024;
    std::chrono::milliseconds webSocketCloseGrace{10'000};
    std::chrono::milliseconds acceptPause{1'000};       // after an accept error (no descriptor left)
    // HTTP and websocket together. A new connection beyond closes the one
    // idle longest between requests; with none idle it is answered 503.
    // Websockets take at most half: a handshake beyond is answered 429, so
    // that sockets held open never keep HTTP clients out.
    int maxConnections = 400;
    // The bodies being received into memory, all connections together; a
    // body that does not fit, like every upload, is received into a file.
    qint64 bodyMemoryBudget = 64 * 1024 * 1024;
    int maxWebSockets() const { return maxConnections / 2; }
};

} // namespace vormeld::localbackend
