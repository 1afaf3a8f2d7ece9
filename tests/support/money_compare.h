#pragma once

// Amounts in test tables and failure messages: money("12.50") is 1250 cents, and
// QCOMPARE of two Money values prints them as "12.50".

#include "platform/format/money.h"

#include <QByteArray>
#include <QString>

namespace vormeld {

inline char *toString(const Money &amount)
{
    return qstrdup(amount.toPlainText().toUtf8().constData());
}

namespace test {

inline Money money(const QString &text)
{
    return Money::fromStored(text).value();
}

} // namespace test

} // namespace vormeld
