#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

namespace vormeld::bench {

// Runs the event loop until `done()` holds; false when `timeoutMs` passed first.
template<typename Done>
bool waitFor(Done done, int timeoutMs = 120000, int sliceMs = 1)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, sliceMs);
    }
    return true;
}

} // namespace vormeld::bench
