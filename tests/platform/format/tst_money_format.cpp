/*
 * Checks money arithmetic and its display, with amounts held as whole cents and stored numbers
 * read as exact decimals. A stored value becomes a Decimal or Money, is multiplied, summed or
 * turned into a ratio, and ends as full, compact or plain text. Halves round away from zero
 * throughout, and results beyond the 64-bit range stop at its limit instead of wrapping. Many rows
 * sit right at a rounding or unit boundary, since a detour through binary floating point would go
 * wrong there first.
 */
#include "platform/format/money.h"
#include "platform/format/money_format.h"
#include "support/test_main.h"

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
        // The third decimal is rounded off and groups of three are counted from the decimal point:
        // 1234567.891 gives 1,234,567.89.
        QTest::newRow("millions") << 1234567.891 << "$1,234,567.89";
        QTest::newRow("billion") << 1e9 << "$1,000,000,000.00";
        QTest::newRow("under a thousand") << 999.0 << "$999.00";
        // Doubles just below the written half must still round up.
        QTest::newRow("2.675") << 2.675 << "$2.68";
        // The nearest double is slightly under 1.005, so rounding its binary value would give
        // $1.00. Going by the decimal text gives the expected $1.01.
        QTest::newRow("1.005") << 1.005 << "$1.01";
        QTest::newRow("0.125") << 0.125 << "$0.13";
        QTest::newRow("0.1 + 0.2") << 0.1 + 0.2 << "$0.30";
        // Guards against too generous a correction for such halves: 0.4999 of a cent really is
        // below the half.
        QTest::newRow("just under half") << 0.004999 << "$0.00";
        // Rounding has to come before grouping: 999.995 becomes 1000.00, which then needs a
        // separator it did not have before.
        QTest::newRow("carry into a new group") << 999.995 << "$1,000.00";
        QTest::newRow("carry into millions") << 999999.999 << "$1,000,000.00";
        QTest::newRow("negative") << -12.0 << "-$12.00";
        QTest::newRow("negative half away from zero") << -2.675 << "-$2.68";
        QTest::newRow("negative grouped") << -1234.5 << "-$1,234.50";
        // The sign follows the rounded amount, not the input, so no "-$0.00" can appear. Half a
        // cent, two rows below, rounds to a full one and keeps its sign.
        QTest::newRow("negative rounding to zero has no sign") << -0.001 << "$0.00";
        QTest::newRow("negative zero") << -0.0 << "$0.00";
        QTest::newRow("negative rounding to a cent") << -0.005 << "-$0.01";
        // Neither value can be held as cents, so the double overload has to treat them apart from
        // ordinary amounts; NaN gets no currency sign.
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
        // Below a thousand the amount is shown in whole dollars, so 949.5 rounds to 950.
        QTest::newRow("cents dropped") << 949.5 << "$950";
        QTest::newRow("999") << 999.0 << "$999";
        QTest::newRow("999.4") << 999.4 << "$999";
        // The unit is settled after rounding: 999.5 becomes 1000 and so reads $1K, not $1000.
        QTest::newRow("999.5 rounds into thousands") << 999.5 << "$1K";
        QTest::newRow("1000") << 1000.0 << "$1K";
        QTest::newRow("1234") << 1234.0 << "$1.2K";
        QTest::newRow("1250 half away from zero") << 1250.0 << "$1.3K";
        // 1.95 rounds to 2.0, and a zero after the point is left out.
        QTest::newRow("1950 drops .0") << 1950.0 << "$2K";
        QTest::newRow("9949") << 9949.0 << "$9.9K";
        // One decimal is shown while the scaled number has a single digit before the point. 9.949
        // gives 9.9, but 9.95 rounds to 10.0, which has two digits and drops the decimal.
        QTest::newRow("9950 reaches two digits") << 9950.0 << "$10K";
        QTest::newRow("12345") << 12345.0 << "$12K";
        QTest::newRow("123456") << 123456.0 << "$123K";
        QTest::newRow("999499") << 999499.0 << "$999K";
        // 999.95 thousand rounds to 1000 thousand, so the carry moves on to the next unit.
        QTest::newRow("999950 rounds into millions") << 999950.0 << "$1M";
        QTest::newRow("one million") << 1000000.0 << "$1M";
        QTest::newRow("five million") << 5000000.0 << "$5M";
        QTest::newRow("billions") << 1.25e9 << "$1.3B";
        QTest::newRow("trillions") << 3e12 << "$3T";
        // T is the largest unit, so the number in front of it simply grows, without grouping.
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

    // A stored number is read through its shortest decimal text, so 0.15 is
    // fifteen cents and 2.675 rounds up although its double lies below it.
    void readsStoredNumbersExactly_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("decimal");
        QTest::addColumn<qint64>("cents");
        QTest::newRow("0.15") << QVariant(0.15) << "0.15" << qint64(15);
        // The sum is not exactly 0.3 and the decimal shows that in full; rounding to cents then
        // removes the difference.
        QTest::newRow("0.1 + 0.2") << QVariant(0.1 + 0.2) << "0.30000000000000004" << qint64(30);
        QTest::newRow("1.005") << QVariant(1.005) << "1.005" << qint64(101);
        QTest::newRow("2.675") << QVariant(2.675) << "2.675" << qint64(268);
        QTest::newRow("-2.675") << QVariant(-2.675) << "-2.675" << qint64(-268);
        QTest::newRow("integer") << QVariant(qlonglong(1200)) << "1200" << qint64(120000);
        // Text is accepted as well as numbers, and the trailing zero is dropped, so equal amounts
        // have one written form.
        QTest::newRow("text") << QVariant("12.50") << "12.5" << qint64(1250);
        // The decimal holds all 22 digits, but 10^23 cents do not fit in 64 bits, so the Money
        // value stops at the maximum.
        QTest::newRow("exponent") << QVariant(1e21) << "1000000000000000000000" << std::numeric_limits<qint64>::max();
        // The smallest positive double: 323 zeros after the point, then a 5. It is written without
        // an exponent and comes to 0 cents.
        QTest::newRow("tiny") << QVariant(5e-324) << "0." + QString(323, u'0') + "5" << qint64(0);
        QTest::newRow("9,999,999.99") << QVariant(9999999.99) << "9999999.99" << qint64(999999999);
        // The literal has more digits than a double can hold, so what is read back is the shortest
        // text for the stored double, 17 digits long.
        QTest::newRow("17 digits") << QVariant(0.1234567890123456789) << "0.12345678901234568" << qint64(12);
        QTest::newRow("-19.99") << QVariant(-19.99) << "-19.99" << qint64(-1999);
        // 17 significant digits and 292 zeros make the 309 digits of the largest finite double.
        QTest::newRow("largest") << QVariant(std::numeric_limits<double>::max()) << "17976931348623157"
                                        + QString(292, u'0') << std::numeric_limits<qint64>::max();
    }
    void readsStoredNumbersExactly()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, decimal);
        QFETCH(qint64, cents);
        // The optional is dereferenced unchecked, so rows in this table must be readable values;
        // unreadable ones belong in unreadableValues.
        QCOMPARE(Decimal::fromStored(stored)->toString(), decimal);
        QCOMPARE(Money::fromStored(stored)->cents(), cents);
        // Written back as a number, the amount reads as the same cents.
        if (cents != std::numeric_limits<qint64>::max())
            QCOMPARE(Money::fromStored(Money::fromCents(cents).toDouble())->cents(), cents);
    }

    // As a number for drawing, an amount is the double nearest to it, the one
    // its text reads as.
    void amountsAsNumbers_data()
    {
        QTest::addColumn<qint64>("cents");
        QTest::newRow("19.99") << qint64(1999);
        QTest::newRow("-0.07") << qint64(-7);
        QTest::newRow("0.29") << qint64(29);
        // Up to 2^53 every whole number of cents has an exact double.
        QTest::newRow("just below 2^53") << (qint64(1) << 53) - 1;
        // This count has no double of its own. Converting it first and dividing by 100 afterwards
        // would round twice and could miss the double nearest to the amount.
        QTest::newRow("2^53 + 1") << (qint64(1) << 53) + 1;
        QTest::newRow("largest") << std::numeric_limits<qint64>::max();
        // The lower end is minus the maximum, not the smallest qint64, so that any amount in the
        // range can be negated.
        QTest::newRow("most negative") << -std::numeric_limits<qint64>::max();
    }
    void amountsAsNumbers()
    {
        QFETCH(qint64, cents);
        const Money amount = Money::fromCents(cents);
        QCOMPARE(amount.toDouble(), amount.toPlainText().toDouble());
    }

    void unreadableValues()
    {
        QVERIFY(!Decimal::fromStored(QVariant()).has_value());
        // Unreadable text gives no value at all instead of zero, which would pass for a real
        // amount.
        QVERIFY(!Decimal::fromStored(QVariant("abc")).has_value());
        // Qt can convert "inf" to a double, so words for infinity need refusing too.
        QVERIFY(!Decimal::fromStored(QVariant("inf")).has_value());
        QVERIFY(!Money::fromDouble(std::numeric_limits<double>::quiet_NaN()).has_value());
    }

    // amount x factor rounded half away from zero; beyond the range it
    // saturates instead of wrapping.
    void multipliesExactly_data()
    {
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<double>("factor");
        QTest::addColumn<qint64>("expected");
        // 15 x 1.5 is 22.5 cents, and the half goes up to 23; the negative row mirrors it to -23.
        QTest::newRow("0.15 x 1.5") << qint64(15) << 1.5 << qint64(23);
        QTest::newRow("-0.15 x 1.5") << qint64(-15) << 1.5 << qint64(-23);
        QTest::newRow("183.32 x 5") << qint64(18332) << 5.0 << qint64(91660);
        // 399 x 2.125 is 847.875, rounded once at the end to 848.
        QTest::newRow("3.99 x 2.125") << qint64(399) << 2.125 << qint64(848);
        QTest::newRow("just under half") << qint64(1) << 0.4999999999999999 << qint64(0);
        QTest::newRow("x 0") << qint64(12345) << 0.0 << qint64(0);
        // A factor with hundreds of decimal places must still come out as plain 0, without
        // overflow on the way.
        QTest::newRow("tiny factor") << qint64(999999999) << 1e-300 << qint64(0);
        QTest::newRow("saturates") << qint64(999999999) << 1e300 << std::numeric_limits<qint64>::max();
        QTest::newRow("saturates below") << qint64(-999999999) << 1e300 << -std::numeric_limits<qint64>::max();
    }
    void multipliesExactly()
    {
        QFETCH(qint64, cents);
        QFETCH(double, factor);
        QFETCH(qint64, expected);
        // The factor goes through its decimal text too, so 1.5 is multiplied as exactly 1.5.
        QCOMPARE(Money::fromCents(cents).times(*Decimal::fromDouble(factor)).cents(), expected);
    }

    void percentOfAmount()
    {
        // 114.575 and 4.995 are half cents: up, not to the binary value below.
        QCOMPARE(Money::fromCents(91660).percent(*Decimal::fromDouble(12.5)).cents(), qint64(11458));
        // 3330 x 15 / 100 is 499.5 cents, which goes up to 500; 927 at 7.9 percent is 73.233 and
        // stays at 73.
        QCOMPARE(Money::fromCents(3330).percent(*Decimal::fromDouble(15)).cents(), qint64(500));
        QCOMPARE(Money::fromCents(927).percent(*Decimal::fromDouble(7.9)).cents(), qint64(73));
        QCOMPARE(Money::fromCents(-3330).percent(*Decimal::fromDouble(15)).cents(), qint64(-500));
    }

    void sumsSaturate()
    {
        const Money most = Money::fromCents(std::numeric_limits<qint64>::max());
        QCOMPARE((most + Money::fromCents(1)).cents(), std::numeric_limits<qint64>::max());
        // Negating the maximum is possible because the range is symmetric; taking 5 more cents
        // away then changes nothing.
        QCOMPARE((-most - Money::fromCents(5)).cents(), -std::numeric_limits<qint64>::max());
        // The last two digits of the limit 9223372036854775807 are the cents, which shows that the
        // text is built from the integer: a double could not hold all 19 digits.
        QCOMPARE(formatMoney(-most), "-$92,233,720,368,547,758.07");
    }

    void roundsRatios_data()
    {
        QTest::addColumn<qint64>("numerator");
        QTest::addColumn<qint64>("denominator");
        QTest::addColumn<qint64>("factor");
        QTest::addColumn<qint64>("expected");
        // 23 x 100 / 40 is 57.5, an exact half that goes up to 58. The next two rows are halves as
        // well, 14.5 and 28.5.
        QTest::newRow("23/40") << qint64(23) << qint64(40) << qint64(100) << qint64(58);
        QTest::newRow("29/200") << qint64(29) << qint64(200) << qint64(100) << qint64(15);
        QTest::newRow("57/200") << qint64(57) << qint64(200) << qint64(100) << qint64(29);
        QTest::newRow("1/3") << qint64(1) << qint64(3) << qint64(100) << qint64(33);
        QTest::newRow("2/3") << qint64(2) << qint64(3) << qint64(100) << qint64(67);
        QTest::newRow("-23/40") << qint64(-23) << qint64(40) << qint64(100) << qint64(-58);
        // A minus sign counts the same on either side of the division, and the half still moves
        // away from zero.
        QTest::newRow("23/-40") << qint64(23) << qint64(-40) << qint64(100) << qint64(-58);
        // The factor sets the unit of the result: 1000 gives tenths of a percent, so 1/8 is 125,
        // meaning 12.5 percent.
        QTest::newRow("tenths 1/8") << qint64(1) << qint64(8) << qint64(1000) << qint64(125);
        // The product of numerator and factor is far beyond 64 bits, so the result is held at the
        // maximum.
        QTest::newRow("large") << std::numeric_limits<qint64>::max() << qint64(1) << qint64(1000)
                               << std::numeric_limits<qint64>::max();
    }
    void roundsRatios()
    {
        QFETCH(qint64, numerator);
        QFETCH(qint64, denominator);
        QFETCH(qint64, factor);
        QFETCH(qint64, expected);
        QCOMPARE(roundedRatio(numerator, denominator, factor), std::optional<qint64>(expected));
        // A zero denominator gives no value, and callers have to handle that before they use the
        // ratio.
        QVERIFY(!roundedRatio(0, 0, 100).has_value());
    }

    void formatsMoneyValues_data()
    {
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<QString>("money");
        QTest::addColumn<QString>("compact");
        QTest::addColumn<QString>("plain");
        QTest::newRow("zero") << qint64(0) << "$0.00" << "$0" << "0.00";
        // The compact form shows whole dollars here, so a single cent disappears from it; the
        // other two forms keep it.
        QTest::newRow("one cent") << qint64(1) << "$0.01" << "$0" << "0.01";
        QTest::newRow("grouped") << qint64(123450) << "$1,234.50" << "$1.2K" << "1234.50";
        QTest::newRow("negative") << qint64(-1200) << "-$12.00" << "-$12" << "-12.00";
        // The compact text rounds to zero and loses its minus sign, while the forms with cents
        // keep theirs.
        QTest::newRow("negative cent") << qint64(-5) << "-$0.05" << "$0" << "-0.05";
        QTest::newRow("into millions") << qint64(99995000) << "$999,950.00" << "$1M" << "999950.00";
    }
    void formatsMoneyValues()
    {
        QFETCH(qint64, cents);
        QFETCH(QString, money);
        QFETCH(QString, compact);
        QFETCH(QString, plain);
        QCOMPARE(formatMoney(Money::fromCents(cents)), money);
        QCOMPARE(formatCompactMoney(Money::fromCents(cents)), compact);
        // The plain text has no symbol and no separators but always two decimals; amountsAsNumbers
        // relies on it being readable as a number.
        QCOMPARE(Money::fromCents(cents).toPlainText(), plain);
    }

    void formatsFixed_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one decimal") << 25.0 << 1 << "25.0";
        // The carry reaches the whole part, and the zero stays, because the number of decimals is
        // fixed, unlike in the compact form.
        QTest::newRow("rounds up into the whole") << 24.95 << 1 << "25.0";
        // Halves go away from zero, not to the even neighbour, which would be 2.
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

VORMELD_TEST_GUILESS_MAIN(TestMoneyFormat)
#include "tst_money_format.moc"
