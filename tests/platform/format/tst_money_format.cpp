#include "platform/format/money_format.h"

#include <QTest>

#include <limits>

using namespace vormeld;

class TestMoneyFormat : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void formatsMoney_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << 0.0 << "$0.00";
        QTest::newRow("grouping and padding") << 1234.5 << "$1,234.50";
        QTest::newRow("millions") << 1234567.891 << "$1,234,567.89";
        QTest::newRow("billion") << 1e9 << "$1,000,000,000.00";
        QTest::newRow("under a thousand") << 999.0 << "$999.00";
        // Doubles just below the written half must still round up.
        QTest::newRow("2.675") << 2.675 << "$2.68";
        QTest::newRow("1.005") << 1.005 << "$1.01";
        QTest::newRow("0.125") << 0.125 << "$0.13";
        QTest::newRow("0.1 + 0.2") << 0.1 + 0.2 << "$0.30";
        QTest::newRow("just under half") << 0.004999 << "$0.00";
        QTest::newRow("carry into a new group") << 999.995 << "$1,000.00";
        QTest::newRow("carry into millions") << 999999.999 << "$1,000,000.00";
        QTest::newRow("negative") << -12.0 << "-$12.00";
        QTest::newRow("negative half away from zero") << -2.675 << "-$2.68";
        QTest::newRow("negative grouped") << -1234.5 << "-$1,234.50";
        QTest::newRow("negative rounding to zero has no sign") << -0.001 << "$0.00";
        QTest::newRow("negative zero") << -0.0 << "$0.00";
        QTest::newRow("negative rounding to a cent") << -0.005 << "-$0.01";
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "$∞";
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << "NaN";
    }
    void formatsMoney()
    {
        QFETCH(double, amount);
        QFETCH(QString, expected);
        QCOMPARE(formatMoney(amount), expected);
    }

    void formatsCompactMoney_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << 0.0 << "$0";
        QTest::newRow("axis 33") << 33.0 << "$33";
        QTest::newRow("axis 66") << 66.0 << "$66";
        QTest::newRow("cents dropped") << 949.5 << "$950";
        QTest::newRow("999") << 999.0 << "$999";
        QTest::newRow("999.4") << 999.4 << "$999";
        QTest::newRow("999.5 rounds into thousands") << 999.5 << "$1K";
        QTest::newRow("1000") << 1000.0 << "$1K";
        QTest::newRow("1234") << 1234.0 << "$1.2K";
        QTest::newRow("1250 half away from zero") << 1250.0 << "$1.3K";
        QTest::newRow("1950 drops .0") << 1950.0 << "$2K";
        QTest::newRow("9949") << 9949.0 << "$9.9K";
        QTest::newRow("9950 reaches two digits") << 9950.0 << "$10K";
        QTest::newRow("12345") << 12345.0 << "$12K";
        QTest::newRow("123456") << 123456.0 << "$123K";
        QTest::newRow("999499") << 999499.0 << "$999K";
        QTest::newRow("999950 rounds into millions") << 999950.0 << "$1M";
        QTest::newRow("one million") << 1000000.0 << "$1M";
        QTest::newRow("five million") << 5000000.0 << "$5M";
        QTest::newRow("billions") << 1.25e9 << "$1.3B";
        QTest::newRow("trillions") << 3e12 << "$3T";
        QTest::newRow("beyond trillions stays in T") << 1.5e15 << "$1500T";
        QTest::newRow("negative") << -1250.0 << "-$1.3K";
        QTest::newRow("negative small") << -42.0 << "-$42";
        QTest::newRow("negative rounding to zero") << -0.4 << "$0";
    }
    void formatsCompactMoney()
    {
        QFETCH(double, amount);
        QFETCH(QString, expected);
        QCOMPARE(formatCompactMoney(amount), expected);
        // Counts use the same form without the symbol.
        QCOMPARE(formatCompactNumber(amount), QString(expected).remove(u'$'));
    }

    void formatsFixed_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one decimal") << 25.0 << 1 << "25.0";
        QTest::newRow("rounds up into the whole") << 24.95 << 1 << "25.0";
        QTest::newRow("no decimals") << 2.5 << 0 << "3";
        QTest::newRow("no grouping") << 12345.678 << 2 << "12345.68";
        QTest::newRow("negative to zero") << -0.04 << 1 << "0.0";
        QTest::newRow("negative") << -33.35 << 1 << "-33.4";
    }
    void formatsFixed()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(QString, expected);
        QCOMPARE(formatFixed(value, decimals), expected);
    }
};

QTEST_GUILESS_MAIN(TestMoneyFormat)
#include "tst_money_format.moc"
