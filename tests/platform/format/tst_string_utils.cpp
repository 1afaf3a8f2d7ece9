/*
 * Runs two table-driven checks on string helpers: upper-casing the first letter, and cutting text
 * to a number of UTF-16 units. Qt Test calls a `_data` slot first and then the slot of the same
 * name once per row, where QFETCH looks columns up by name, so names and types must agree on both
 * sides.
 */
#include "platform/format/string_utils.h"
#include "support/test_main.h"

#include <QTest>

using namespace vormeld;

class TestStringUtils : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void capitalizes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("status word") << "paid" << "Paid";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("one letter") << "a" << "A";
        QTest::newRow("rest unchanged") << "pAID later" << "PAID later";
        QTest::newRow("already upper") << "Sent" << "Sent";
        QTest::newRow("accented letter") << QString::fromUtf8("élan") << QString::fromUtf8("Élan");
        QTest::newRow("digit first") << "1st" << "1st";
        QTest::newRow("blank first") << " paid" << " paid";
        // This letter is two QChars, so upper-casing the first QChar alone would change nothing;
        // the pair U+10428 has to become U+10400 as a whole.
        QTest::newRow("outside the BMP") << QString::fromUtf8("\U00010428x") << QString::fromUtf8("\U00010400x");
    }
    void capitalizes()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(StringUtils::capitalized(text), expected);
    }

    void cutsWithoutSplittingPairs_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("units");
        QTest::addColumn<QString>("expected");
        QTest::newRow("shorter") << "abc" << 5 << "abc";
        QTest::newRow("exact") << "abc" << 3 << "abc";
        QTest::newRow("plain cut") << "abcdef" << 4 << "abcd";
        QTest::newRow("zero") << "abc" << 0 << "";
        // "📅" is two units: a cut after its first half leaves it out whole.
        QTest::newRow("inside a pair") << QString::fromUtf8("a📅b") << 2 << "a";
        QTest::newRow("after a pair") << QString::fromUtf8("a📅b") << 3 << QString::fromUtf8("a📅");
        // The limit of 1 falls inside the leading pair, so the result is empty, shorter than the
        // limit allows.
        QTest::newRow("pair first") << QString::fromUtf8("📅 x") << 1 << "";
    }
    void cutsWithoutSplittingPairs()
    {
        QFETCH(QString, text);
        QFETCH(int, units);
        QFETCH(QString, expected);
        QCOMPARE(StringUtils::leftUtf16(text, units), expected);
    }
};

VORMELD_TEST_GUILESS_MAIN(TestStringUtils)
#include "tst_string_utils.moc"
