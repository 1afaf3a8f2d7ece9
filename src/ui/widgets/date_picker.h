#pragma once

#include <QCoroTask>
#include <QDate>

#include <optional>

class QWidget;

namespace vormeld {

// The modal calendar: opened with open() over `parent`'s window and awaited;
// nothing = cancelled. The range widens to take in `initial`.
class DatePicker
{
public:
    static QCoro::Task<std::optional<QDate>> pick(QWidget *parent, QDate initial, QDate first, QDate last);
};

} // namespace vormeld
