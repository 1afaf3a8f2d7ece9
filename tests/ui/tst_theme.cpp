/*
 * Checks the theme from its colour values up to the widgets drawn with it: the preset table and
 * accents, the scheme made from a seed colour, the palette and style sheet, and then real
 * controls. Many tests are pairs, where the function ending in _data fills rows and its partner
 * reads one row per run. Colour results are compared as numbers, while drawn results come from
 * pictures of widgets or from their sizes after layout. applyTheme changes the one application
 * that all tests share, and its effect outlasts the test, so each test that draws applies the
 * preset it needs first.
 */
#include "ui/theme/control_look.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/app_theme_config.h"
#include "ui/theme/material_scheme.h"
#include "ui/theme/material_colors.h"
#include "ui/theme/style_helpers.h"
#include "ui/theme/style_roles.h"
#include "ui/theme/theme.h"
#include "ui/widgets/button_icon.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/loading_button.h"
#include "support/test_main.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace vormeld;

namespace {

// Colour distance as the largest channel difference.
int channelDistance(const QColor &a, const QColor &b)
{
    // Alpha counts like the other channels, so a wrong opacity is a distance too. 0x65558F against
    // 0x67558E gives max(2, 0, 1, 0) = 2.
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                     std::abs(a.blue() - b.blue()), std::abs(a.alpha() - b.alpha())});
}

// Keeps the order of the presets, so comparing the result with a list of strings checks the order
// as well as the members.
QStringList ids(const QList<AppThemeConfig> &presets)
{
    QStringList result;
    for (const auto &p : presets)
        result << p.id;
    return result;
}

// The colour that text is drawn in: the most frequent colour of the label's
// pixels other than its background (glyph interiors are painted in exactly that
// colour; anti-aliased edges are spread over many shades).
QColor renderedTextColor(QLabel &label, const QColor &background)
{
    // Together with rendering the children flag alone, this keeps the label from painting a
    // background over the canvas. The pixels without text then stay exactly `background` and can
    // be told apart below.
    label.setAutoFillBackground(false);
    // The canvas is as large as the label is now, so a caller has to size the label first; a label
    // that was never shown has not been laid out by anyone.
    QPixmap canvas(label.size());
    canvas.fill(background);
    label.render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren);
    const QImage image = canvas.toImage();
    QHash<QRgb, int> counts;
    // A pixel counts as text when it differs from the background in any way, so text in the
    // background's own colour would not be found.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (const QRgb px = image.pixel(x, y); px != background.rgba())
                ++counts[px];
    // When nothing was drawn this stays 0, and the result is a fully transparent black that equals
    // none of the opaque colours the callers expect.
    QRgb best = 0;
    int bestCount = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > bestCount) {
            best = it.key();
            bestCount = it.value();
        }
    return QColor::fromRgba(best);
}

} // namespace

class TestTheme : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void presetsKeepTableOrderAndGroups()
    {
        const QStringList all = ids(AppThemeConfig::presets());
        // The order is part of what is checked, not just the set of ids. The two lists below split
        // these twelve into six light and six dark ones, each in the order of this list.
        QCOMPARE(all, (QStringList{"plain_light", "plain_dark", "green_ice", "pink_ice", "blue_ice", "red_ice",
                                   "purple_ice", "green_ice_dark", "pink_ice_dark", "blue_ice_dark",
                                   "red_ice_dark", "purple_ice_dark"}));
        QCOMPARE(ids(AppThemeConfig::lightThemes()),
                 (QStringList{"plain_light", "green_ice", "pink_ice", "blue_ice", "red_ice", "purple_ice"}));
        QCOMPARE(ids(AppThemeConfig::darkThemes()),
                 (QStringList{"plain_dark", "green_ice_dark", "pink_ice_dark", "blue_ice_dark", "red_ice_dark",
                              "purple_ice_dark"}));
        for (const auto &p : AppThemeConfig::presets()) {
            // The two flags are separate fields and have to agree in every preset.
            QCOMPARE(p.isDark, p.darkBrightness);
            QCOMPARE(p.hasImage(), !p.id.startsWith(QLatin1String("plain_")));
            // Only a dark preset with a picture gets 0.25. The plain presets have no picture and
            // still carry 0.6, so plain_dark expects 0.6 although it is dark.
            QCOMPARE(p.imageOpacity, p.isDark && p.hasImage() ? 0.25 : 0.6);
        }
        // The light and dark variants of an image preset share their picture.
        QCOMPARE(AppThemeConfig::fromId("red_ice_dark").backgroundImage,
                 QStringLiteral("assets/backgrounds/redIce.png"));
        QCOMPARE(AppThemeConfig::fromId("red_ice").backgroundImage,
                 AppThemeConfig::fromId("red_ice_dark").backgroundImage);
    }

    void fromId_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("expectedId");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QRgb>("primary");
        QTest::addColumn<QRgb>("background");
        // The first three rows share one outcome: an id that is empty, unknown or in other letter
        // case gives plain_light with its own colours, not an error or an empty preset.
        QTest::newRow("empty") << "" << "plain_light" << "Plain Light" << 0xFF1565C0u << 0xFFF5F5F5u;
        QTest::newRow("unknown") << "sepia" << "plain_light" << "Plain Light" << 0xFF1565C0u << 0xFFF5F5F5u;
        QTest::newRow("case matters") << "Green_Ice" << "plain_light" << "Plain Light" << 0xFF1565C0u << 0xFFF5F5F5u;
        QTest::newRow("green_ice") << "green_ice" << "green_ice" << "Green Ice" << 0xFF569F6Du << 0xFFFFFFFFu;
        QTest::newRow("pink_ice_dark") << "pink_ice_dark" << "pink_ice_dark" << "Pink Ice (dark)" << 0xFFF06292u
                                       << 0xFF1A0A10u;
        QTest::newRow("purple_ice_dark") << "purple_ice_dark" << "purple_ice_dark" << "Purple Ice (dark)"
                                         << 0xFFAB47BCu << 0xFF0F0A1Au;
    }
    void fromId()
    {
        QFETCH(QString, id);
        const AppThemeConfig p = AppThemeConfig::fromId(id);
        // QTEST compares with the column of that name in the current row, so the expected values
        // need no fetch of their own.
        QTEST(p.id, "expectedId");
        QTEST(p.displayName, "displayName");
        QTEST(p.primaryColor.rgba(), "primary");
        QTEST(p.backgroundColor.rgba(), "background");
    }

    void fromIdWithAccent_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<quint32>("darkAccent");
        QTest::addColumn<quint32>("lightAccent");
        QTest::addColumn<QString>("expectedId");
        QTest::addColumn<QRgb>("primary");
        // The suffix on 0u matters: a plain 0 is an int, and QTest demands that a streamed value
        // has exactly the type of its column. Zero means that no accent was chosen.
        QTest::newRow("plain_dark, dark accent") << "plain_dark" << 0xFFFF5722u << 0u << "plain_dark" << 0xFFFF5722u;
        QTest::newRow("plain_dark, no accent") << "plain_dark" << 0u << 0u << "plain_dark" << 0xFF42A5F5u;
        // Each plain preset looks only at the accent of its own brightness. Here the light accent
        // is set and plain_dark keeps its own 0xFF42A5F5.
        QTest::newRow("plain_dark ignores the light accent") << "plain_dark" << 0u << 0xFF00897Bu << "plain_dark"
                                                             << 0xFF42A5F5u;
        QTest::newRow("plain_light, light accent") << "plain_light" << 0xFFFF5722u << 0xFF00897Bu << "plain_light"
                                                   << 0xFF00897Bu;
        QTest::newRow("plain_light ignores the dark accent") << "plain_light" << 0xFFFF5722u << 0u << "plain_light"
                                                             << 0xFF1565C0u;
        QTest::newRow("image preset takes no accent") << "green_ice" << 0xFFFF5722u << 0xFF00897Bu << "green_ice"
                                                      << 0xFF569F6Du;
        QTest::newRow("dark image preset takes no accent") << "blue_ice_dark" << 0xFFFF5722u << 0xFF00897Bu
                                                           << "blue_ice_dark" << 0xFF42A5F5u;
        // Falling back to plain_light is not the same as asking for it: plain_light by name would
        // take the light accent 0xFF00897B, but an unknown id leaves the primary at 0xFF1565C0.
        QTest::newRow("unknown id: plain_light without accent") << "nope" << 0xFFFF5722u << 0xFF00897Bu
                                                                << "plain_light" << 0xFF1565C0u;
    }
    void fromIdWithAccent()
    {
        QFETCH(QString, id);
        QFETCH(quint32, darkAccent);
        QFETCH(quint32, lightAccent);
        // The dark accent comes before the light one. Both are plain 32-bit numbers, so the
        // compiler does not notice when they are swapped.
        const AppThemeConfig p = AppThemeConfig::fromIdWithAccent(id, darkAccent, lightAccent);
        QTEST(p.id, "expectedId");
        QTEST(p.primaryColor.rgba(), "primary");
        // Only the primary colour changes.
        QCOMPARE(p.backgroundColor, AppThemeConfig::fromId(p.id).backgroundColor);
    }

    void schemeFromSeedMatchesMaterial_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QColor>("actual");
        QTest::addColumn<QColor>("expected");
        // Published values of the Material 3 tonal-spot scheme for the baseline seed.
        const QColor seed(0x67, 0x50, 0xA4);
        // The schemes are made here and their colours put into the rows, so the test itself only
        // compares two colours. The columns for brightness and role are not read there.
        const MaterialScheme light = MaterialScheme::fromSeed(seed, false);
        const MaterialScheme dark = MaterialScheme::fromSeed(seed, true);
        // QColor made from a single number ignores the alpha bits and is opaque, so six hex digits
        // are enough for an expected colour.
        QTest::newRow("light primary") << false << "primary" << light.primary << QColor(0x65558F);
        QTest::newRow("light onPrimary") << false << "onPrimary" << light.onPrimary << QColor(Qt::white);
        QTest::newRow("light primaryContainer") << false << "primaryContainer" << light.primaryContainer
                                                << QColor(0xE9DDFF);
        QTest::newRow("light secondary") << false << "secondary" << light.secondary << QColor(0x625B71);
        QTest::newRow("light tertiary") << false << "tertiary" << light.tertiary << QColor(0x7E5260);
        QTest::newRow("light surface") << false << "surface" << light.surface << QColor(0xFDF7FF);
        QTest::newRow("light onSurface") << false << "onSurface" << light.onSurface << QColor(0x1D1B20);
        QTest::newRow("light error") << false << "error" << light.error << QColor(0xBA1A1A);
        QTest::newRow("dark primary") << true << "primary" << dark.primary << QColor(0xCFBDFE);
        QTest::newRow("dark surface") << true << "surface" << dark.surface << QColor(0x141218);
        QTest::newRow("dark onSurface") << true << "onSurface" << dark.onSurface << QColor(0xE6E0E9);
    }
    void schemeFromSeedMatchesMaterial()
    {
        QFETCH(QColor, actual);
        QFETCH(QColor, expected);
        // A difference of 2 in 255 per channel is let through as rounding. 0x65 against 0x67
        // passes and 0x65 against 0x68 fails.
        QVERIFY2(channelDistance(actual, expected) <= 2,
                 qPrintable(actual.name() + QStringLiteral(" vs ") + expected.name()));
    }

    void hctTonesAreExact_data()
    {
        QTest::addColumn<double>("hue");
        QTest::addColumn<double>("chroma");
        QTest::newRow("purple, strong") << 282.0 << 48.0;
        QTest::newRow("green, calm") << 145.0 << 36.0;
        // No sRGB colour has a chroma of 150 at this hue. The palette has to give up chroma there
        // while the tone still comes out right.
        QTest::newRow("red, far beyond sRGB") << 25.0 << 150.0;
        // A chroma of 6 may come back as 7 at most, below the 8 from which the hue is checked. For
        // a palette that passes, this row is about tone and chroma.
        QTest::newRow("blue, neutral") << 250.0 << 6.0;
    }
    void hctTonesAreExact()
    {
        QFETCH(double, hue);
        QFETCH(double, chroma);
        const TonalPalette palette(hue, chroma);
        // At the two ends of the scale there is no room for colour, so hue and chroma must leave
        // no trace: exactly white and exactly black, with no tolerance.
        QCOMPARE(palette.tone(100), QColor(Qt::white));
        QCOMPARE(palette.tone(0), QColor(Qt::black));
        for (double tone : {10.0, 30.0, 50.0, 70.0, 90.0}) {
            // The tone is measured by converting the finished colour back. That colour has 8 bits
            // per channel, so the tone cannot return exactly, and 0.6 is allowed for it.
            const Hct back = Hct::fromColor(palette.tone(tone));
            QVERIFY2(std::abs(back.tone - tone) < 0.6, qPrintable(QString::number(back.tone)));
            // The hue holds wherever some chroma survives the gamut.
            if (back.chroma > 8.0) {
                // Hue is an angle, so the difference is taken the short way round. For 359.5
                // against 0.5, the plain difference of 359 becomes -1 by the remainder, and its
                // size 1 is what counts.
                const double dh = std::abs(std::remainder(back.hue - hue, 360.0));
                QVERIFY2(dh < 2.0, qPrintable(QString::number(back.hue)));
            }
            // Chroma may be lowered to fit the gamut but not raised; the 1.0 is for rounding.
            QVERIFY(back.chroma <= chroma + 1.0);
        }
    }

    void hctRoundTripsSrgb_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<int>("tolerance");
        // Greys must return unchanged, since a channel off by one would give a grey a tint. The
        // coloured rows below may be off by 1.
        for (int grey : {0, 1, 17, 64, 128, 200, 254, 255})
            QTest::addRow("grey %d", grey) << QColor(grey, grey, grey) << 0;
        QTest::newRow("baseline purple") << QColor(0x6750A4) << 1;
        QTest::newRow("amber") << QColor(0xFFC107) << 1;
        QTest::newRow("pure red (gamut corner)") << QColor(Qt::red) << 1;
        QTest::newRow("pure blue (gamut corner)") << QColor(Qt::blue) << 1;
    }
    void hctRoundTripsSrgb()
    {
        QFETCH(QColor, color);
        QFETCH(int, tolerance);
        const QColor back = Hct::fromColor(color).toColor();
        QVERIFY2(channelDistance(back, color) <= tolerance, qPrintable(back.name() + " vs " + color.name()));
    }

    void textScaleForSize_data()
    {
        QTest::addColumn<QString>("size");
        QTest::addColumn<double>("scale");
        QTest::newRow("small") << "small" << 0.85;
        QTest::newRow("medium") << "medium" << 1.12;
        QTest::newRow("large") << "large" << 1.35;
        // An unknown or empty size counts as medium, which is 1.12 and not 1.0. Text at scale 1 is
        // therefore none of the three named sizes.
        QTest::newRow("unknown") << "huge" << 1.12;
        QTest::newRow("empty") << "" << 1.12;
    }
    void textScaleForSize()
    {
        QFETCH(QString, size);
        QTEST(textScaleFor(size), "scale");
    }

    void adaptiveColoursFollowTheAppliedPreset()
    {
        QWidget page;
        auto *child = new QWidget(&page);

        applyTheme(*qApp, AppThemeConfig::fromId("green_ice"), 1.0);
        // The colours are asked through a child that has no theme data of its own, so they have to
        // come from the preset applied last. A new object is made after each change of preset.
        VormeldAdaptive light(child);
        QVERIFY(!light.isDark());
        // The numbers are written as alpha, red, green, blue: 0xDD000000 is black at 221 of 255,
        // or about 87 %. Alpha is compared as well, because several of these colours are
        // translucent.
        QCOMPARE(light.textPrimary().rgba(), 0xDD000000u);
        QCOMPARE(light.textSecondary().rgba(), 0xFF575757u);
        QCOMPARE(light.textHint().rgba(), 0xFF5C5C5Cu);
        QCOMPARE(light.cardBg().rgba(), 0xF2FFFFFFu);
        QCOMPARE(light.borderNormal().rgba(), 0x73000000u);
        QCOMPARE(light.inputFill().rgba(), 0xB8FFFFFFu);

        applyTheme(*qApp, AppThemeConfig::fromId("purple_ice_dark"), 1.0);
        VormeldAdaptive dark(child);
        QVERIFY(dark.isDark());
        QCOMPARE(dark.textPrimary().rgba(), 0xFFFFFFFFu);
        QCOMPARE(dark.textSecondary().rgba(), 0xC7FFFFFFu);
        QCOMPARE(dark.textCaption().rgba(), 0xB8FFFFFFu);
        QCOMPARE(dark.cardBg().rgba(), 0xFF1E2A3Au);
        QCOMPARE(dark.cardBgStrong().rgba(), 0xFF243040u);
        QCOMPARE(dark.cardBgSubtle().rgba(), 0xFF182030u);
        QCOMPARE(dark.borderFocused().rgba(), 0xB3FFFFFFu);
        QCOMPARE(dark.inputFill().rgba(), 0x1AFFFFFFu);

        // A subtree may carry its own brightness (a preview of a light preset).
        page.setProperty(VormeldAdaptive::kDarkProperty, false);
        // The property sits on the parent and the question is asked of the child, so the lookup
        // has to climb. Without a widget there is nothing to climb, and the answer is the applied
        // preset, which is still purple_ice_dark.
        QVERIFY(!VormeldAdaptive(child).isDark());
        QVERIFY(VormeldAdaptive(nullptr).isDark());
    }

    void darkPresetPaletteAndTextAreWhite()
    {
        // Nothing is applied here: the palette and the scheme are read from the returned theme, so
        // the application keeps whatever look it had.
        const ThemeData dark = themeData(AppThemeConfig::fromId("plain_dark"));
        QCOMPARE(dark.palette.color(QPalette::WindowText), QColor(Qt::white));
        QCOMPARE(dark.palette.color(QPalette::Text), QColor(Qt::white));
        // A scheme made from a seed has a tinted text colour, such as 0xE6E0E9 for the dark
        // baseline seed above. A dark preset replaces it in the scheme itself, so code that reads
        // the scheme gets the same white as the palette.
        QCOMPARE(dark.scheme.onSurface, QColor(Qt::white));
        QCOMPARE(dark.scheme.onSurfaceVariant.rgba(), 0xFFE0E0E0u);
        QCOMPARE(dark.scheme.onSecondaryContainer, QColor(Qt::white));
        QVERIFY(dark.scheme.dark);

        // A light preset keeps the scheme's own (dark, tinted) text colour.
        const ThemeData light = themeData(AppThemeConfig::fromId("pink_ice"));
        QCOMPARE(light.palette.color(QPalette::WindowText), light.scheme.onSurface);
        // Lightness runs from 0 to 255 here, so below 60 means a clearly dark text without tying
        // the test to one shade.
        QVERIFY(light.scheme.onSurface.lightness() < 60);
        QCOMPARE(light.palette.color(QPalette::Highlight), light.scheme.primary);
    }

    // Each look gets its own theme, also when looks alternate (the theme of the
    // last look asked for is kept).
    void themeDataFollowsEachLook()
    {
        // Red and blue share the id plain_light and differ in the accent alone. A kept theme that
        // was looked up by id would hand red's colours to blue.
        const AppThemeConfig red = AppThemeConfig::fromIdWithAccent("plain_light", 0, 0xFFE53935);
        const AppThemeConfig blue = AppThemeConfig::fromIdWithAccent("plain_light", 0, 0xFF1E88E5);
        const ThemeData redSmall = themeData(red, 0.85);
        const ThemeData blueSmall = themeData(blue, 0.85);
        // The same preset at another text scale: the style sheet has to differ although the
        // colours do not.
        const ThemeData redLarge = themeData(red, 1.35);
        QCOMPARE(blueSmall.preset.primaryColor, blue.primaryColor);
        QVERIFY(redSmall.scheme.primary != blueSmall.scheme.primary);
        QVERIFY(redSmall.styleSheet != blueSmall.styleSheet);
        QVERIFY(redSmall.styleSheet != redLarge.styleSheet);
        // Red at 0.85 is asked for again after two other looks, so the theme kept from the last
        // call is the wrong one and must not be returned.
        const ThemeData again = themeData(red, 0.85);
        QCOMPARE(again.preset.primaryColor, red.primaryColor);
        QCOMPARE(again.scheme.primary, redSmall.scheme.primary);
        QCOMPARE(again.styleSheet, redSmall.styleSheet);
    }

    void styleSheetDrawsTheTypeScaleInThemeColours_data()
    {
        QTest::addColumn<QString>("preset");
        QTest::addColumn<int>("style");
        QTest::addColumn<QColor>("expected"); // invalid: the scheme's onSurface
        QTest::newRow("dark body") << "plain_dark" << int(TextStyle::BodyMedium) << QColor(Qt::white);
        QTest::newRow("dark title") << "green_ice_dark" << int(TextStyle::TitleLarge) << QColor(Qt::white);
        // In a dark preset the small body and label styles are a step dimmer than the others,
        // 0xE0E0E0 instead of white.
        QTest::newRow("dark body small") << "plain_dark" << int(TextStyle::BodySmall) << QColor(0xE0E0E0);
        QTest::newRow("dark label small") << "red_ice_dark" << int(TextStyle::LabelSmall) << QColor(0xE0E0E0);
        QTest::newRow("light body") << "blue_ice" << int(TextStyle::BodyMedium) << QColor();
    }
    void styleSheetDrawsTheTypeScaleInThemeColours()
    {
        QFETCH(QString, preset);
        QFETCH(int, style);
        QFETCH(QColor, expected);
        const AppThemeConfig config = AppThemeConfig::fromId(preset);
        applyTheme(*qApp, config, 1.0);
        // An invalid colour in the row stands for the scheme's own text colour, which depends on
        // the preset and is looked up here.
        if (!expected.isValid())
            expected = themeData(config).scheme.onSurface;

        // Full blocks fill nearly the whole cell, so the exact text colour outnumbers the
        // antialiased edges even in the smallest style. Thin letters might have hardly any pixel
        // in the pure colour.
        QLabel label(QStringLiteral("█████"));
        setTextStyle(&label, TextStyle(style));
        // The label is never shown and has no layout, so it has to be given its size before it is
        // rendered. The size hint is taken after the style is set, because the style changes the
        // font.
        label.resize(label.sizeHint());
        QCOMPARE(renderedTextColor(label, config.backgroundColor), expected);
    }

    void applyThemeScalesTextAndAnnouncesTheChange()
    {
        // The spy has to exist before the theme is applied. One call must announce one change,
        // although it sets the font, the palette and the style sheet.
        QSignalSpy changed(ThemeController::instance(), &ThemeController::themeChanged);
        applyTheme(*qApp, AppThemeConfig::fromIdWithAccent("plain_light", 0, 0xFF00897B), 1.35);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(ThemeController::instance()->preset().primaryColor.rgba(), 0xFF00897Bu);
        QCOMPARE(ThemeController::instance()->textScale(), 1.35);
        QCOMPARE(QApplication::font().pointSizeF(), kBaseFontPointSize * 1.35);
        // The accent is the seed of the scheme and not the highlight itself: the highlight is the
        // primary that the scheme derives from it.
        QCOMPARE(QApplication::palette().color(QPalette::Highlight),
                 MaterialScheme::fromSeed(QColor(0x00897B), false).primary);

        // The top bar title is 18 units at scale 1, growing with the text.
        QWidget bar;
        setSurfaceRole(&bar, SurfaceRole::TopBar);
        auto *title = new QLabel(QStringLiteral("Customers"), &bar);
        setSurfaceRole(title, SurfaceRole::TopBarTitle);
        // The title is not shown, and a style sheet reaches a widget's font only when the widget
        // is polished. Without this call font() would still give the font from before the sheet.
        title->ensurePolished();
        // 24.3 is rounded to whole pixels.
        QCOMPARE(title->font().pixelSize(), 24); // 18 × 1.35
        QCOMPARE(title->font().weight(), QFont::DemiBold);
        title->resize(title->sizeHint());
        QCOMPARE(renderedTextColor(*title, QColor(0x00897B)), QColor(Qt::white));
    }

    // A look draws its control exactly as the style sheet of the control's
    // own that it stands in for, under the whole application sheet, in each
    // state whose rule in the sheet could otherwise win, light and dark.
    void controlLooksDrawAsTheSheetsTheyStandFor_data()
    {
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QString>("control"); // line, combo, button, topBarLabel
        QTest::addColumn<int>("look");
        QTest::addColumn<int>("buttonStyle"); // -1: none
        QTest::addColumn<QString>("state");   // "", focus, hover, disabled, checked
        QTest::addColumn<QString>("ownSheet"); // with the theme's colours for the words in braces
        // One control in its own words: which widget to build, the look under test, the button
        // style set before it, the states to draw and the style sheet that serves as the model.
        struct Case
        {
            const char *name;
            const char *control;
            ControlLook look;
            int buttonStyle;
            QStringList states;
            QString sheet;
        };
        // Some sheets have selectors and some are bare declarations. A bare one such as "color:
        // #F44336;" holds for the widget in every state, which is why the danger text button is
        // also compared disabled: the application sheet's disabled colour must not come through in
        // the look either.
        const QList<Case> cases{
            {"bare field", "line", ControlLook::BareField, -1, {"", "focus", "disabled"},
             "QLineEdit, QLineEdit:focus { border: none; background: transparent; padding: 4px 0px; }"},
            {"bare drop-down", "combo", ControlLook::BareField, -1, {"", "focus"},
             "QComboBox { border: none; background: transparent; padding: 4px 8px; }"},
            {"round field", "line", ControlLook::RoundField, -1, {"", "focus"}, "QLineEdit { border-radius: 10px; }"},
            {"outlined field", "line", ControlLook::OutlinedField, -1, {"", "focus"},
             "QLineEdit { border: 1px solid {borderNormal}; border-radius: 10px; padding: 4px 6px; }"},
            {"small button", "button", ControlLook::SmallButton, int(ButtonStyle::Outlined), {"", "hover", "disabled"},
             "QPushButton { padding: 3px 12px; min-height: 26px; border-radius: 14px; }"},
            {"small danger button", "button", ControlLook::SmallDangerButton, int(ButtonStyle::Outlined),
             {"", "hover", "disabled"},
             "QPushButton { padding: 3px 12px; min-height: 26px; border-radius: 14px; color: #D32F2F; "
             "border-color: #D32F2F; }"},
            {"segment", "button", ControlLook::Segment, int(ButtonStyle::Outlined), {"", "checked", "hover checked"},
             "QPushButton { border-radius: 0px; padding: 6px 10px; } QPushButton:checked { background: {secondaryContainer}; "
             "color: {onSecondaryContainer}; border-color: {outline}; font-weight: 600; }"},
            {"danger outline button", "button", ControlLook::DangerOutlineButton, -1, {"", "hover", "disabled"},
             "QPushButton { color: #F44336; border: 1px solid #E57373; border-radius: 10px; background: transparent; "
             "padding: 6px 12px; }QPushButton:disabled { color: #E57373; }"},
            {"danger text button", "button", ControlLook::DangerTextButton, int(ButtonStyle::Text), {"", "disabled"},
             "color: #F44336;"},
            {"note on a top bar", "topBarLabel", ControlLook::TopBarNote, -1, {""}, "color: rgba(255, 255, 255, 190);"},
            {"orange button", "button", ControlLook::OrangeButton, -1, {"", "hover", "disabled"},
             "QPushButton { background: {orange}; color: white; border-radius: 18px; padding: 8px 16px; } "
             "QPushButton:disabled { background: {paleOrange}; }"},
        };
        // Each case is drawn once per state and preset. The eleven cases have 27 states together,
        // so there are 54 rows.
        for (const char *preset : {"plain_light", "purple_ice_dark"})
            for (const Case &c : cases)
                for (const QString &state : c.states)
                    QTest::addRow("%s, %s, %s", preset, c.name, state.isEmpty() ? "plain" : qPrintable(state))
                        << QString::fromLatin1(preset) << QString::fromLatin1(c.control) << int(c.look) << c.buttonStyle
                        << state << c.sheet;
    }
    // Builds the same control twice in the same surroundings, first with its own style sheet and
    // then with the look, and compares the two pictures pixel by pixel. Anything that could differ
    // for another reason, such as focus, caret or size, has to be the same in both.
    void controlLooksDrawAsTheSheetsTheyStandFor()
    {
        QFETCH(QString, preset);
        QFETCH(QString, control);
        QFETCH(int, look);
        QFETCH(int, buttonStyle);
        QFETCH(QString, state);
        QFETCH(QString, ownSheet);
        const AppThemeConfig config = AppThemeConfig::fromId(preset);
        applyTheme(*qApp, config, 1.12);
        // Taken with the preset and scale that were just applied, so the colours put into the
        // model sheet belong to the theme on the screen.
        const MaterialScheme scheme = themeData(config, 1.12).scheme;
        const std::pair<const char *, QColor> colours[] = {
            {"{borderNormal}", VormeldAdaptive::forBrightness(config.isDark).borderNormal()},
            {"{secondaryContainer}", scheme.secondaryContainer},
            {"{onSecondaryContainer}", scheme.onSecondaryContainer},
            {"{outline}", scheme.outline},
            {"{orange}", material::orange500},
            {"{paleOrange}", style::withAlpha(material::orange500, 0.45)},
        };
        // The braces are part of each word, so {secondaryContainer} is not found inside
        // {onSecondaryContainer} and the order of the replacements does not matter. The braces of
        // the style sheet's own rules are left alone.
        for (const auto &[word, colour] : colours)
            ownSheet.replace(QLatin1String(word), style::css(colour));
        QApplication::setCursorFlashTime(0); // a caret that does not blink between two pictures

        // Each call makes a new window that is gone when the call returns, so nothing of the first
        // picture can carry over into the second. The widgets are created without a parent and
        // belong to the window once they are in its layout.
        const auto picture = [&](bool byLook) {
            QWidget window;
            window.setAttribute(Qt::WA_StyledBackground);
            auto *layout = new QVBoxLayout(&window);
            QWidget *bar = nullptr;
            QWidget *widget = nullptr;
            if (control == u"line") {
                auto *edit = new QLineEdit;
                edit->setPlaceholderText(QStringLiteral("hello@yourbusiness.com"));
                widget = edit;
            } else if (control == u"combo") {
                auto *combo = new QComboBox;
                combo->addItems({QStringLiteral("15 minutes"), QStringLiteral("1 hour")});
                widget = combo;
            } else if (control == u"button") {
                auto *button = new QPushButton(QStringLiteral("Upload"));
                // Done for every button so that the checked state can be set on it; a button that
                // is not checkable ignores setChecked.
                button->setCheckable(true);
                // Set before the look or the sheet, in both pictures, so that the style's rules
                // are there for them to override.
                if (buttonStyle >= 0)
                    setButtonStyle(button, ButtonStyle(buttonStyle));
                widget = button;
            } else {
                // The label is put inside a real top bar because the bar has rules for the labels
                // in it, and the look has to win against those.
                bar = new QWidget;
                setSurfaceRole(bar, SurfaceRole::TopBar);
                auto *barLayout = new QHBoxLayout(bar);
                widget = new QLabel(QStringLiteral("VormeldAI v2.0.0.0"));
                barLayout->addWidget(widget);
            }
            if (byLook)
                setControlLook(widget, ControlLook(look));
            else
                widget->setStyleSheet(ownSheet);
            // For the label its bar goes into the window. Adding the label itself would take it
            // out of the bar and away from the bar's rules.
            layout->addWidget(bar ? bar : widget);
            layout->addWidget(new QLineEdit); // takes the focus when the control is not to have it
            window.resize(260, 120);
            window.show();
            window.activateWindow();
            // Focus is drawn only in an active window. If activation fails the comparison still
            // runs, with a warning that the focus rows may not show the focus.
            if (!QTest::qWaitForWindowActive(&window))
                qWarning("the window did not become active");
            // The state is a list of words and each one is looked for separately, so "hover
            // checked" sets both. An empty state sets nothing.
            if (state.contains(u"checked"))
                static_cast<QPushButton *>(widget)->setChecked(true);
            if (state.contains(u"disabled"))
                widget->setEnabled(false);
            // Sets the attribute that styles read for hover, so no real pointer has to be moved
            // over the control.
            if (state.contains(u"hover"))
                widget->setAttribute(Qt::WA_UnderMouse);
            if (state.contains(u"focus"))
                widget->setFocus();
            // Lets the pending show, focus and style events run first, so the picture shows the
            // state that was just set.
            QCoreApplication::processEvents();
            return widget->grab().toImage();
        };
        const QImage own = picture(false);
        const QImage looked = picture(true);
        // Compared before the pixels, because a wrong padding or minimum height changes the size
        // and two sizes say more than a picture that differs.
        QCOMPARE(looked.size(), own.size());
        QVERIFY2(looked == own, "the look draws the control otherwise than its own sheet did");
    }

    // A label in a type style with a colour of its own gets the font the
    // sheet's rule gives a label of that style, at every text scale, also
    // after a theme change with another scale; a style given before the first
    // show is seen at the show.
    void typeStyleGivesTheSheetsFont_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<double>("scale");
        // The pairs are chosen so that every scale occurs twice and six different styles are
        // covered.
        QTest::newRow("body small, small text") << int(TextStyle::BodySmall) << 0.85;
        QTest::newRow("body medium, medium text") << int(TextStyle::BodyMedium) << 1.12;
        QTest::newRow("label large, large text") << int(TextStyle::LabelLarge) << 1.35;
        QTest::newRow("label small, medium text") << int(TextStyle::LabelSmall) << 1.12;
        QTest::newRow("title medium, large text") << int(TextStyle::TitleMedium) << 1.35;
        QTest::newRow("headline small, small text") << int(TextStyle::HeadlineSmall) << 0.85;
    }
    void typeStyleGivesTheSheetsFont()
    {
        QFETCH(int, style);
        QFETCH(double, scale);
        // Both labels are made at scale 1 and the row's scale is applied later, so one run covers
        // the first show and the change.
        applyTheme(*qApp, AppThemeConfig::fromId("plain_light"), 1.0);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *bySheet = new QLabel(QStringLiteral("Connected"));
        setTextStyle(bySheet, TextStyle(style));
        auto *own = new QLabel(QStringLiteral("Connected"));
        // Letter spacing belongs to this label alone. It shows whether setting the type style
        // changes just size and weight or replaces the whole font.
        QFont spaced = own->font();
        spaced.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
        own->setFont(spaced);
        style::setTypeStyle(own, TextStyle(style), material::red500);
        layout->addWidget(bySheet);
        layout->addWidget(own);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The label under the sheet is the reference, so the two ways are compared with each other
        // and not just with a number. The spacing of 1.0 must still be there.
        const auto sameFont = [&] {
            return own->font().pixelSize() == bySheet->font().pixelSize()
                   && own->font().weight() == bySheet->font().weight() && own->font().letterSpacing() == 1.0;
        };
        QVERIFY(sameFont());
        QCOMPARE(bySheet->font().pixelSize(), int(std::lround(style::typeScale(TextStyle(style)).size * 1.0)));

        applyTheme(*qApp, AppThemeConfig::fromId("plain_dark"), scale);
        // Waited for, as the labels may take up the new scale only when events are handled.
        QTRY_VERIFY(sameFont());
        // The size is rounded to whole pixels: a style of 14 at 1.12 would be 15.68 and so 16. It
        // is kept at 1 or more because a font cannot have a pixel size of 0.
        QCOMPARE(own->font().pixelSize(), std::max(1, int(std::lround(style::typeScale(TextStyle(style)).size * scale))));
        own->setText(QStringLiteral("█████"));
        own->resize(own->sizeHint());
        // The theme is plain_dark by now, whose sheet draws labels in white or light grey. The
        // label's own red has to win over that after the change too.
        QCOMPARE(renderedTextColor(*own, QColor(0x121212)), material::red500);
    }

    // The sheet's button rule sets a minimum height of 40 on every polish; a
    // height given through the kit outlives the first show, a theme change, a
    // style sheet of the button's own and a new button style, in any order.
    void buttonsKeepTheHeightGivenThroughTheKit_data()
    {
        QTest::addColumn<int>("own");      // 0: none of its own
        QTest::addColumn<bool>("fixed");   // fixed, else a minimum
        QTest::addColumn<bool>("ownFirst"); // the height given before the button style
        QTest::addColumn<bool>("loading");  // a LoadingButton, which has children
        QTest::addColumn<int>("expected");
        QTest::newRow("fixed 48, styled first") << 48 << true << false << false << 48;
        QTest::newRow("fixed 48, given first") << 48 << true << true << false << 48;
        QTest::newRow("fixed 50, a loading button") << 50 << true << false << true << 50;
        // A height below the sheet's minimum is the hard case: a leftover minimum of 40 would win
        // over the 30, so the minimum has to come down as well.
        QTest::newRow("fixed 30 under the sheet's 40") << 30 << true << false << false << 30;
        QTest::newRow("minimum 44") << 44 << false << false << false << 44;
        QTest::newRow("none of its own keeps the sheet's 40") << 0 << false << false << false << 40;
    }
    void buttonsKeepTheHeightGivenThroughTheKit()
    {
        QFETCH(int, own);
        QFETCH(bool, fixed);
        QFETCH(bool, ownFirst);
        QFETCH(bool, loading);
        QFETCH(int, expected);
        applyTheme(*qApp, AppThemeConfig::fromId("green_ice"), 1.0);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        const QString text = QStringLiteral("Generate with AI");
        QPushButton *button = loading ? new LoadingButton(text, QIcon(), 16) : new QPushButton(text);
        // Held in a lambda so that it can run before or after the button style is set. With a
        // height of 0 it does nothing and leaves the button to the sheet.
        const auto giveHeight = [&] {
            if (own > 0 && fixed)
                setFixedButtonHeight(button, own);
            else if (own > 0)
                setButtonMinimumHeight(button, own);
        };
        if (ownFirst)
            giveHeight();
        setButtonStyle(button, ButtonStyle::Filled);
        if (!ownFirst)
            giveHeight();
        layout->addWidget(button);
        layout->addStretch();
        window.resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(button->height(), expected);

        // A theme change replaces the application's sheet and polishes the buttons again, which is
        // when the rule's 40 could come back. The steps after it each cause another such moment,
        // and the height is checked after every one.
        applyTheme(*qApp, AppThemeConfig::fromId("plain_dark"), 1.0);
        QTRY_COMPARE(button->height(), expected);
        button->setStyleSheet(QStringLiteral("QPushButton { color: red; }"));
        QTRY_COMPARE(button->height(), expected);
        setButtonStyle(button, ButtonStyle::Outlined);
        QTRY_COMPARE(button->height(), expected);
        // Besides the height on the screen, the minimum itself is checked, since a layout with
        // less room would go by that: 30 for the fixed 30, and 40 where none was given.
        QCOMPARE(button->minimumHeight(), own > 0 ? own : 40);
    }

    // "Adjust the size of all text and icons": an icon grows and shrinks with
    // the text size, in a control made before the change as in one made after
    // it, and is drawn afresh at its size (a pixmap as large as it is shown).

    // A combo box's list shows each of a few items whole, without scroll
    // arrows, wherever the window stands on the screen, at each text size and
    // in a light and a dark preset: the invoice form's "Status" list had its
    // last item, "Cancelled", cut in half under a scroll arrow.
    void comboPopupShowsEveryItem_data()
    {
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QString>("textSize");
        QTest::addColumn<bool>("atTheBottom"); // the window against the screen's bottom edge, else its top
        // Two presets, two text sizes and two screen edges make eight rows.
        for (const char *preset : {"plain_light", "blue_ice_dark"})
            for (const char *size : {"medium", "large"})
                for (bool bottom : {false, true})
                    QTest::addRow("%s, %s, %s", preset, size, bottom ? "bottom edge" : "top edge")
                        << preset << size << bottom;
    }
    void comboPopupShowsEveryItem()
    {
        QFETCH(QString, preset);
        QFETCH(QString, textSize);
        QFETCH(bool, atTheBottom);
        applyTheme(*qApp, AppThemeConfig::fromId(preset), textScaleFor(textSize));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget window;
        window.resize(std::min(screen.width(), 900), 600);
        auto *layout = new QVBoxLayout(&window);
        auto *combo = new QComboBox;
        // Five items are below the ten a combo box shows by default before it scrolls, so there is
        // no reason for the list to be cut.
        for (const char *status : {"Draft", "Sent", "Paid", "Overdue", "Cancelled"})
            combo->addItem(QLatin1String(status));
        // The stretch on the other side pushes the field to the end of the window that lies at the
        // screen's edge, which leaves the list little room on that side.
        if (atTheBottom)
            layout->addStretch();
        layout->addWidget(combo);
        if (!atTheBottom)
            layout->addStretch();
        window.move(screen.left(), atTheBottom ? screen.bottom() - 600 : screen.top());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The list opens with the current item over the field: the last one
        // at the top edge, the first at the bottom edge.
        combo->setCurrentIndex(atTheBottom ? 0 : combo->count() - 1);
        combo->showPopup();
        QAbstractItemView *view = combo->view();
        QTRY_VERIFY(view->isVisible());
        QTest::qWait(50); // the list settles a turn after it shows
        QStringList cut;
        for (int row = 0; row < combo->count(); ++row) {
            // The item's rectangle is in the viewport's coordinates, and bottom() is the last row
            // inside a rectangle. In a viewport 200 high, an item 40 high at 160 ends at 199 and
            // fits; one of 41 is cut.
            const QRect item = view->visualRect(combo->model()->index(row, 0));
            if (item.top() < 0 || item.bottom() > view->viewport()->rect().bottom())
                cut << combo->itemText(row);
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1String(", "))));
        // Nothing to scroll, so the list is as high as its content, beyond each item being inside
        // right now.
        QCOMPARE(view->verticalScrollBar()->maximum(), 0);
        // The scroll arrows are widgets beside the list in the popup window, so the list should be
        // its only visible direct child. The class name in the message tells which other one was
        // seen.
        for (const QWidget *arrow : view->window()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            QVERIFY2(arrow == view || !arrow->isVisible(), arrow->metaObject()->className());
        combo->hidePopup();
        applyTheme(*qApp, AppThemeConfig::fromId("plain_light"), 1.0);
    }

    void iconsFollowTheTextSize_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("textSize");
        QTest::addColumn<QSize>("expected"); // the icon's size in the control
        // Sizes are given at medium text and scale by the ratio to its 1.12: for 24, small is 24 ×
        // 0.85 / 1.12 = 18.2, so 18, and large is 24 × 1.35 / 1.12 = 28.9, so 29. The room after
        // an icon stays 4 at each size, so 16 + 4 becomes 12 + 4 and 19 + 4.
        const struct
        {
            const char *control;
            QSize small, medium, large;
        } controls[] = {
            {"tool button given 24", {18, 18}, {24, 24}, {29, 29}},
            {"push button at the style's size", {12, 12}, {16, 16}, {19, 19}},
            {"button with room after its icon", {16, 12}, {20, 16}, {23, 19}},
            {"icon label of 20", {15, 15}, {20, 20}, {24, 24}},
            {"action in a text field", {12, 12}, {16, 16}, {19, 19}},
        };
        for (const auto &c : controls) {
            QTest::addRow("%s, small", c.control) << c.control << "small" << c.small;
            QTest::addRow("%s, medium", c.control) << c.control << "medium" << c.medium;
            QTest::addRow("%s, large", c.control) << c.control << "large" << c.large;
        }
    }
    void iconsFollowTheTextSize()
    {
        QFETCH(QString, control);
        QFETCH(QString, textSize);
        QFETCH(QSize, expected);
        const QIcon icon = icons::appIcon(icons::AppIcon::Search, Qt::black);
        // The control and the size of the icon it shows; for a label, its
        // pixmap's pixels too, which must be the icon's own.
        const auto make = [&](QWidget *parent) -> QWidget * {
            // The kind of control is told by the start of the row's text, and a text that matches
            // none of these gives the text field. A renamed row needs the same change here.
            if (control.startsWith(QLatin1String("tool button"))) {
                auto *button = new QToolButton(parent);
                button->setIcon(icon);
                // Set through the kit's function with the size at medium text. The plain push
                // button below gets no size at all and has to follow the style's.
                icons::setIconSize(button, QSize(24, 24));
                return button;
            }
            if (control.startsWith(QLatin1String("push button"))) {
                auto *button = new QPushButton(QStringLiteral("Search"), parent);
                button->setIcon(icon);
                return button;
            }
            if (control.startsWith(QLatin1String("button with room"))) {
                auto *button = new QPushButton(QStringLiteral("Search"), parent);
                setButtonIcon(button, icon);
                return button;
            }
            if (control.startsWith(QLatin1String("icon label"))) {
                // The label is made without a parent and joins the window afterwards. Changing the
                // parent hides a widget, so it has to be shown again before it is measured.
                QLabel *label = icons::iconLabel(icons::AppIcon::Search, Qt::black, 20);
                label->setParent(parent);
                return label;
            }
            auto *field = new QLineEdit(parent);
            field->addAction(icon, QLineEdit::LeadingPosition);
            return field;
        };
        const auto shown = [&](QWidget *widget) -> QSize {
            if (auto *button = qobject_cast<QAbstractButton *>(widget))
                return button->iconSize();
            if (auto *label = qobject_cast<QLabel *>(widget)) {
                const QPixmap pixmap = label->pixmap();
                // The label must be exactly as large as its picture. Otherwise an invalid size is
                // returned, which equals no expected size, so the comparison fails.
                if (pixmap.size() != (pixmap.deviceIndependentSize() * pixmap.devicePixelRatio()).toSize()
                    || label->size() != pixmap.deviceIndependentSize().toSize())
                    return {};
                return pixmap.deviceIndependentSize().toSize();
            }
            // The field's action: a button as wide as the icon and 6 more.
            const auto *side = widget->findChild<QToolButton *>();
            // An icon of 16 gives a button 22 wide. Without a button the size is invalid, and the
            // row fails instead of crashing.
            return side ? QSize(side->width() - 6, side->width() - 6) : QSize();
        };
        // Every row starts at medium, so the first control is made at that size and has to adapt,
        // while the second is made after the change and has to come out the same.
        applyTheme(*qApp, AppThemeConfig::fromId("plain_light"), textScaleFor(QStringLiteral("medium")));
        QWidget window;
        window.resize(300, 200);
        QWidget *before = make(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The preset changes along with the size, so a theme change takes place in the medium row
        // too, where the scale stays at 1.12.
        applyTheme(*qApp, AppThemeConfig::fromId("plain_dark"), textScaleFor(textSize));
        QWidget *after = make(&window);
        for (QWidget *widget : {before, after}) {
            widget->show();
            // Gives the control its preferred size at the new scale before it is measured; the
            // window has no layout that would do it.
            widget->adjustSize();
            QCOMPARE(shown(widget), expected);
        }
        // Leaves the application at scale 1 in the plain light preset for whatever runs next.
        applyTheme(*qApp, AppThemeConfig::fromId("plain_light"), 1.0);
    }
};

VORMELD_TEST_MAIN(TestTheme)
#include "tst_theme.moc"
