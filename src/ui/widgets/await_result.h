#pragma once

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>

namespace vormeld {

namespace detail {

// Carries one result from a widget that may be destroyed before it gives one.
// It lives in the awaiting coroutine's frame, so the awaiter's connection
// outlives the widget, and it passes on only the first result.
class ResultRelay : public QObject
{
    Q_OBJECT
public:
    void deliver(int result)
    {
        if (m_delivered)
            return;
        m_delivered = true;
        emit delivered(result);
    }

signals:
    void delivered(int result);

private:
    bool m_delivered = false;
};

} // namespace detail

// Awaits `signal(int)` of `object`, opened (a dialog with open(), a sheet) just
// before. When the object is destroyed first (its window closed), the result is
// `resultIfDestroyed`, so the awaiting coroutine always resumes. It resumes from
// the event loop, never from inside the object's signal.
template<typename Object, typename Sender>
QCoro::Task<int> awaitResult(Object *object, void (Sender::*signal)(int), int resultIfDestroyed)
{
    if (!object)
        co_return resultIfDestroyed;
    detail::ResultRelay relay;
    QObject::connect(object, signal, &relay, &detail::ResultRelay::deliver);
    QObject::connect(object, &QObject::destroyed, &relay,
                     [&relay, resultIfDestroyed] { relay.deliver(resultIfDestroyed); });
    co_return co_await qCoro(&relay, &detail::ResultRelay::delivered);
}

} // namespace vormeld
