// The settings page's small rules: hour labels, the voice sliders' stored values,
// words and labels, and the accent colour a picker shows.

#include "features/settings/appearance_pickers.h"
#include "features/settings/preference_cards.h"
#include "support/test_main.h"

#include <QTest>

using namespace vormeld::settings;

// These tests call plain functions and need no backend or page. Each rule is given as a table of
// rows, apart from the check on the palette.
class TestSettingsValues : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows sit where a 12-hour clock is easily got wrong: 0 and 12 both read as 12, and 13
    // starts again at 1. The value 24 is accepted too, as the end of a day, and reads the same as
    // 0.
    void hourLabels_data()
    {
        QTest::addColumn<int>("hour");
        QTest::addColumn<QString>("label");
        QTest::newRow("midnight") << 0 << "12:00 AM";
        QTest::newRow("first start") << 6 << "6:00 AM";
        QTest::newRow("before noon") << 11 << "11:00 AM";
        QTest::newRow("noon") << 12 << "12:00 PM";
        QTest::newRow("after noon") << 13 << "1:00 PM";
        QTest::newRow("last start") << 18 << "6:00 PM";
        QTest::newRow("last hour") << 23 << "11:00 PM";
        QTest::newRow("end of the day") << 24 << "12:00 AM";
    }

    void hourLabels()
    {
        QFETCH(int, hour);
        QFETCH(QString, label);
        QCOMPARE(hourLabel(hour), label);
    }

    // A stop between two tenths is stored rounded to one decimal, with halves going up. The 1.25
    // row pins that down: it must give 1.3, where rounding halves to the even digit would give
    // 1.2.
    void sliderStops_data()
    {
        QTest::addColumn<double>("stop");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("speedWord");
        QTest::addColumn<QString>("pitchWord");
        QTest::addColumn<QString>("speedLabel");
        QTest::addColumn<QString>("pitchLabel");
        QTest::newRow("lowest") << 0.5 << 0.5 << "Slower" << "Lower" << "0.5×" << "0.5";
        QTest::newRow("between 0.5 and 1") << 0.75 << 0.8 << "Slower" << "Lower" << "0.8×" << "0.8";
        QTest::newRow("normal") << 1.0 << 1.0 << "Normal" << "Normal" << "1.0×" << "1.0";
        QTest::newRow("just above") << 1.25 << 1.3 << "Faster" << "Higher" << "1.3×" << "1.3";
        QTest::newRow("1.75") << 1.75 << 1.8 << "Faster" << "Higher" << "1.8×" << "1.8";
        QTest::newRow("top") << 2.0 << 2.0 << "Faster" << "Higher" << "2.0×" << "2.0";
    }

    void sliderStops()
    {
        QFETCH(double, stop);
        QFETCH(double, stored);
        QFETCH(QString, speedWord);
        QFETCH(QString, pitchWord);
        QFETCH(QString, speedLabel);
        QFETCH(QString, pitchLabel);
        // Words and labels are made from the stored value, not from the stop. A stop of 0.75 is
        // stored as 0.8, reads "Slower" or "Lower", and is labelled "0.8×" for speed and "0.8" for
        // pitch.
        const double value = storedSliderValue(stop);
        QCOMPARE(value, stored);
        QCOMPARE(voiceWord(value, "Faster", "Slower"), speedWord);
        QCOMPARE(voiceWord(value, "Higher", "Lower"), pitchWord);
        QCOMPARE(sliderValueLabel(value, QStringLiteral("×")), speedLabel);
        QCOMPARE(sliderValueLabel(value, QString()), pitchLabel);
    }

    // Zero means that no accent is stored, and only then does the light or dark flag decide the
    // colour. Any other value comes back unchanged for either picker, even one that is partly
    // transparent.
    void effectiveAccent_data()
    {
        QTest::addColumn<quint32>("value");
        QTest::addColumn<bool>("isDark");
        QTest::addColumn<quint32>("shown");
        QTest::newRow("none, light picker") << 0u << false << 0xFF1565C0u;
        QTest::newRow("none, dark picker") << 0u << true << 0xFF42A5F5u;
        QTest::newRow("a palette colour") << 0xFF00897Bu << false << 0xFF00897Bu;
        QTest::newRow("a palette colour, dark") << 0xFFF06292u << true << 0xFFF06292u;
        QTest::newRow("alpha kept") << 0x80123456u << false << 0x80123456u;
    }

    void effectiveAccent()
    {
        QFETCH(quint32, value);
        QFETCH(bool, isDark);
        QFETCH(quint32, shown);
        QCOMPARE(effectiveAccentColor(value, isDark).rgba(), shown);
    }

    // With no accent stored, the colour shown must still be one that the palette offers, for light
    // and for dark.
    void bothDefaultsAreInThePalette()
    {
        QCOMPARE(accentPalette().size(), 28);
        QVERIFY(accentPalette().contains(effectiveAccentColor(0, false).rgba()));
        QVERIFY(accentPalette().contains(effectiveAccentColor(0, true).rgba()));
    }
};

VORMELD_TEST_MAIN(TestSettingsValues)
#include "tst_settings_values.moc"
