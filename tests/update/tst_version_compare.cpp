// The comparison behind the update offer: which published version counts as newer.

#include "update/update_providers.h"
#include "support/test_main.h"

#include <QTest>

using namespace vormeld;

// One table of version pairs drives a single comparison. Up to three parts are compared as numbers
// from the left, after any suffix is cut off. If either side can't be read that way, the version
// counts as newer whenever the two texts differ.
class TestVersionCompare : public QObject
{
    Q_OBJECT

private slots:
    void isNewerVersion_data()
    {
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QString>("latest");
        QTest::addColumn<bool>("newer");

        QTest::newRow("fourth part ignored") << "2.0.0.0" << "2.0.0.1" << false;
        QTest::newRow("same version") << "2.0.0.0" << "2.0.0" << false;
        QTest::newRow("patch") << "2.0.0.0" << "2.0.1" << true;
        QTest::newRow("minor") << "2.0.0.0" << "2.1.0" << true;
        QTest::newRow("major") << "2.0.0.0" << "3" << true;
        QTest::newRow("older major") << "2.0.0.0" << "1.9.9" << false;
        QTest::newRow("first difference decides") << "2.5.0" << "3.0.0" << true;
        // The minor parts 1 and 0 decide, so the patch 9 is never looked at.
        QTest::newRow("older minor, newer patch") << "2.1.0" << "2.0.9" << false;
        // As text "2.10.0" would sort before "2.9.0".
        QTest::newRow("numbers, not text") << "2.9.0" << "2.10.0" << true;
        QTest::newRow("leading zeros") << "2.01.0" << "2.1.0" << false;
        QTest::newRow("missing parts are 0") << "2" << "2.0.0" << false;
        QTest::newRow("build suffix dropped") << "2.0.0.0" << "2.1.0+45" << true;
        // Without its suffix this is 2.0.0, so a pre-release counts as equal to its release.
        QTest::newRow("pre-release suffix dropped") << "2.0.0.0" << "2.0.0-beta" << false;
        QTest::newRow("suffix on the installed side") << "2.0.0-rc1" << "2.0.1" << true;
        QTest::newRow("plus cut before minus") << "2.0.0" << "2.0.1+build-7" << true;
        QTest::newRow("not a number, texts differ") << "2.0.0.0" << "2.x.0" << true;
        QTest::newRow("not a number, same text") << "2.x.0" << "2.x.0" << false;
        QTest::newRow("not a number on the installed side") << "beta" << "1.0.0" << true;
        QTest::newRow("blank inside a part") << "2.0.0" << "2. 1.0" << true;
        // An empty part is unreadable, not 0. Read as 2.0.0 it would give false.
        QTest::newRow("empty part") << "2.0.0" << "2..0" << true;
        // Twenty digits don't fit a 64-bit integer, so the texts are compared instead.
        QTest::newRow("too large to read") << "2.0.0" << "99999999999999999999.0.0" << true;
    }

    void isNewerVersion()
    {
        QFETCH(QString, installed);
        QFETCH(QString, latest);
        QFETCH(bool, newer);
        // Qualified because the slot has the same name and would hide the function.
        QCOMPARE(vormeld::isNewerVersion(installed, latest), newer);
    }
};

VORMELD_TEST_GUILESS_MAIN(TestVersionCompare)
#include "tst_version_compare.moc"
