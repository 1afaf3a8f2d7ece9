#pragma once

#include <QObject>
#include <QTimer>

namespace vormeld {

// A single-shot timer for a wall-clock moment that may lie months ahead.
// QTimer's interval is an int of milliseconds (about 24.8 days), so a longer wait
// is split into chunks and re-armed; each chunk is measured against the wall clock
// again, so drift and suspend do not add up.
class LongTimer : public QObject
{
    Q_OBJECT
public:
    explicit LongTimer(QObject *parent = nullptr);

    void startAt(qint64 dueMsSinceEpoch);
    void stop();
    bool isActive() const { return m_timer.isActive(); }

    // The longest single wait handed to QTimer; exposed for tests.
    static constexpr qint64 maxChunkMs = 24LL * 24 * 60 * 60 * 1000;

Q_SIGNALS:
    void timeout();

private:
    void arm();

    QTimer m_timer;
    qint64 m_dueMs = 0;
};

} // namespace vormeld
