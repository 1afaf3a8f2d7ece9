// Choice chips: one selected value at a time, set by code or by a click, and
// chips that wrap onto new rows in a narrow width.

#include "ui/widgets/choice_chips.h"
#include "support/test_main.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace vormeld;

class TestChoiceChips : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void selectionFollowsCodeAndClicks()
    {
        ChoiceChips chips;
        for (int minutes : {15, 30, 60})
            chips.addChip(QString::number(minutes), minutes);
        chips.setCurrentValue(30);
        // Collects every checked chip instead of asking for the current value, so two chips
        // checked at once, or none, would fail the comparison.
        const auto checked = [&chips] {
            QList<int> values;
            for (QPushButton *chip : chips.chips())
                if (chip->isChecked())
                    values << chip->property("chipValue").toInt();
            return values;
        };
        QCOMPARE(checked(), QList<int>({30}));

        // Created after setCurrentValue(30), so the count of 1 below covers the click alone.
        QSignalSpy chosen(&chips, &ChoiceChips::chosen);
        chips.chip(60)->click();
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.first().first().toInt(), 60);
        QCOMPARE(chips.currentValue().toInt(), 60);
        QCOMPARE(checked(), QList<int>({60}));
        // The selected chip stays selected when clicked again.
        chips.chip(60)->click();
        QCOMPARE(checked(), QList<int>({60}));

        // No chip carries 45: the selection must clear instead of staying on 60, and the lookup
        // must give null.
        chips.setCurrentValue(45);
        QVERIFY(checked().isEmpty());
        QVERIFY(!chips.chip(45));
    }

    void chipsWrapInANarrowWidth()
    {
        ChoiceChips chips;
        for (const char *label : {"In Person", "Microsoft Teams", "Zoom", "Google Meet", "Discord"})
            chips.addChip(QString::fromLatin1(label), QString::fromLatin1(label));
        // The height comes from the widget's own answer for a width of 220, leaving room for the
        // rows it needs.
        chips.resize(220, chips.heightForWidth(220));
        chips.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chips));
        // A last chip lower than the first shows that at least one row break happened.
        QVERIFY(chips.chips().last()->y() > chips.chips().first()->y());
        // QRect::right() is left + width - 1, so a chip 100 wide at x = 120 ends at 219.
        for (QPushButton *chip : chips.chips())
            QVERIFY(chip->geometry().right() <= chips.width());
    }
};

VORMELD_TEST_MAIN(TestChoiceChips)
#include "tst_choice_chips.moc"
