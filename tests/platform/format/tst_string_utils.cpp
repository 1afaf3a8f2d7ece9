#include "platform/format/string_utils.h"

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
        QTest::newRow("outside the BMP") << QString::fromUtf8("\U00010428x") << QString::fromUtf8("\U00010400x");
    }
    void capitalizes()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(StringUtils::capitalized(text), expected);
    }
};

QTEST_GUILESS_MAIN(TestStringUtils)
#include "tst_string_utils.moc"
