#include "platform/async/long_timer.h"

#include <QDateTime>

#include <algorithm>

namespace vormeld {

LongTimer::LongTimer(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (QDateTime::currentMSecsSinceEpoch() < m_dueMs) {
            arm();
            return;
        }
        Q_EMIT timeout();
    });
}

void LongTimer::startAt(qint64 dueMsSinceEpoch)
{
    m_dueMs = dueMsSinceEpoch;
    arm();
}

void LongTimer::stop()
{
    m_timer.stop();
}

void LongTimer::arm()
{
    const qint64 remaining = std::max<qint64>(0, m_dueMs - QDateTime::currentMSecsSinceEpoch());
    m_timer.start(static_cast<int>(std::min(remaining, maxChunkMs)));
}

} // namespace vormeld
