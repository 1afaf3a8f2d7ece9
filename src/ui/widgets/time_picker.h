#pragma once

#include <QCoroTask>
#include <QTime>

#include <optional>

class QWidget;

namespace vormeld {

// The modal time picker: opened with open() over `parent`'s window and awaited.
// Nothing = cancelled (also when the window goes away first). Seconds are 0.
//   const std::optional<QTime> time = co_await TimePicker::pick(this, QTime(9, 0));
class TimePicker
{
public:
    static QCoro::Task<std::optional<QTime>> pick(QWidget *parent, QTime initial);
};

} // namespace vormeld
