// Every text and icon colour of the theme against the surface it is drawn on, in
// all twelve presets: 4.5:1 for body text, 3:1 for large text, icons and the
// outlines of controls. Pairs whose both colours are given as they are (the
// adaptive greys, the preset colours) are listed apart and only pinned.

#include "features/mail/mail_widgets.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/assets.h"
#include "ui/theme/style_helpers.h"
#include "ui/theme/theme.h"
#include "ui/widgets/date_picker.h"
#include "support/test_main.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QHash>
#include <QImage>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using namespace vormeld;
using style::composite;
using style::contrastRatio;

namespace {

constexpr double kBody = 4.5;
constexpr double kLarge = 3.0; // large text, icons, control outlines

// The page background as VormeldBackground paints it: the preset's colour with
// its picture over it at the preset's opacity, taken at its mean colour.
QColor pageColour(const AppThemeConfig &preset)
{
    if (!preset.hasImage())
        return preset.backgroundColor;
    QImage image(assetPath(preset.backgroundImage));
    if (image.isNull())
        return preset.backgroundColor;
    image = image.scaled(64, 64, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    double r = 0, g = 0, b = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            r += c.redF();
            g += c.greenF();
            b += c.blueF();
        }
    const double n = image.width() * image.height();
    QColor mean = QColor::fromRgbF(float(r / n), float(g / n), float(b / n));
    mean.setAlphaF(float(preset.imageOpacity));
    return composite(mean, preset.backgroundColor);
}

struct Pair
{
    QString what;
    QColor foreground;
    QColor background;
    double least;
};

QList<Pair> themePairs(const AppThemeConfig &preset)
{
    const ThemeData theme = themeData(preset, 1.12);
    const MaterialScheme &s = theme.scheme;
    const QPalette &p = theme.palette;
    const VormeldAdaptive a = VormeldAdaptive::forBrightness(preset.isDark);
    const QColor page = pageColour(preset);
    const QColor card = composite(a.cardBg(), page);
    const QColor field = composite(a.inputFill(), page);
    const QColor dialog = preset.isDark ? s.surfaceContainerHigh : s.surfaceContainerLowest;
    const QColor sheet = preset.isDark ? s.surfaceContainerLow : s.surfaceContainerLowest;
    const QColor topBar = style::brandPrimaryFor(preset.isDark, preset.primaryColor);
    const QColor white(Qt::white);
    return {
        {"body text on the page", s.onSurface, page, kBody},
        {"primary text on the page", a.textPrimary(), page, kBody},
        {"primary text on a card", a.textPrimary(), card, kBody},
        {"field text", a.textPrimary(), field, kBody},
        {"text button on the page", s.primary, page, kBody},
        {"tab label on the page", s.onSurfaceVariant, page, kBody},
        {"selected tab on the page", s.primary, page, kBody},
        {"error text on the page", s.error, page, kBody},
        {"icon button on the page", preset.isDark ? white : s.onSurfaceVariant, page, kLarge},
        {"dialog text", s.onSurface, dialog, kBody},
        {"dialog secondary text", a.textSecondary(), dialog, kBody},
        {"dialog text button", s.primary, dialog, kBody},
        {"dialog error text", s.error, dialog, kBody},
        {"sheet text", s.onSurface, sheet, kBody},
        {"sheet secondary text", a.textSecondary(), sheet, kBody},
        {"filled button", s.onPrimary, s.primary, kBody},
        {"elevated button", s.primary, s.surfaceContainerLow, kBody},
        {"tonal button", s.onSecondaryContainer, s.secondaryContainer, kBody},
        {"selected list item", s.onSecondaryContainer, s.secondaryContainer, kBody},
        {"tool tip and message bar", s.onInverseSurface, s.inverseSurface, kBody},
        {"check box outline in a dialog", p.color(QPalette::Dark), dialog, kLarge},
        {"checked check box in a dialog", p.color(QPalette::Highlight), dialog, kLarge},
        {"check mark", p.color(QPalette::HighlightedText), p.color(QPalette::Highlight), kLarge},
        {"check box label in a dialog", p.color(QPalette::WindowText), dialog, kBody},
        {"top bar title and icons", white, topBar, kLarge},
        // The light presets' top bars are the preset's colour with white, as
        // given; the dark presets' are deepened until white body text reads.
        {"top bar subtitle", white, topBar, preset.isDark ? kBody : kLarge},
        {"white on the brand colour", white, style::brandPrimary(), kLarge},
        {"mail's amber note in a sheet", mailstyle::amberText(preset.isDark), sheet, kBody},
        {"mail's amber reply-to line on a card", mailstyle::amberText(preset.isDark), card, kBody},
        // The quieter text roles read as body text too.
        {"secondary text on the page", a.textSecondary(), page, kBody},
        {"secondary text on a card", a.textSecondary(), card, kBody},
        {"caption on the page", a.textCaption(), page, kBody},
        {"caption on a card", a.textCaption(), card, kBody},
        {"caption in a dialog", a.textCaption(), dialog, kBody},
        {"hint on the page", a.textHint(), page, kBody},
        {"hint on a card", a.textHint(), card, kBody},
        {"hint in a dialog", a.textHint(), dialog, kBody},
        {"placeholder in a field", p.color(QPalette::PlaceholderText), field, kBody},
        {"placeholder in a dialog's field", p.color(QPalette::PlaceholderText), composite(a.inputFill(), dialog), kBody},
        {"disabled text on the page", p.color(QPalette::Disabled, QPalette::WindowText), page, kBody},
        {"disabled text in a dialog", p.color(QPalette::Disabled, QPalette::Text), dialog, kBody},
        {"disabled button", p.color(QPalette::Disabled, QPalette::ButtonText),
         composite(style::withAlpha(s.onSurface, 0.12), page), kBody},
    };
}

// What a part of a grab reads as: its most frequent colour is the ground, and
// the pixel that stands out most from it is the ink.
double inkContrast(const QImage &image, const QRect &area)
{
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb ground = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    double best = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, contrastRatio(QColor(it.key()), QColor(ground)));
    return best;
}

} // namespace

class TestContrast : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyRoleReads_data()
    {
        QTest::addColumn<QString>("id");
        for (const AppThemeConfig &preset : AppThemeConfig::presets())
            QTest::newRow(qPrintable(preset.id)) << preset.id;
    }
    void everyRoleReads()
    {
        QFETCH(QString, id);
        const AppThemeConfig preset = AppThemeConfig::fromId(id);
        applyTheme(*qApp, preset, 1.12);
        QStringList failures;
        for (const Pair &pair : themePairs(preset)) {
            const double ratio = contrastRatio(pair.foreground, pair.background);
            if (ratio < pair.least)
                failures << QStringLiteral("%1: %2 on %3 is %4:1, below %5:1")
                                .arg(pair.what, pair.foreground.name(QColor::HexArgb), pair.background.name(),
                                     QString::number(ratio, 'f', 2), QString::number(pair.least));
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }

    // The date picker as painted: the day names, a weekday, both weekend days
    // and the month in the bar above read at 4.5:1 on their own ground.
    void datePickerReads_data() { everyRoleReads_data(); }
    void datePickerReads()
    {
        QFETCH(QString, id);
        applyTheme(*qApp, AppThemeConfig::fromId(id), 1.12);
        DatePicker picker(QDate(2026, 3, 1), QDate(2020, 1, 1), QDate(2030, 12, 31));
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        auto *view = picker.findChild<QCalendarWidget *>()->findChild<QTableView *>();
        QVERIFY(view);
        const QImage grid = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QVERIFY(qFuzzyCompare(grid.devicePixelRatio(), 1.0));
        QStringList failures;
        const auto check = [&](const QString &what, const QImage &image, const QRect &area) {
            const double ratio = inkContrast(image, area);
            if (ratio < kBody)
                failures << QStringLiteral("%1 is %2:1").arg(what, QString::number(ratio, 'f', 2));
        };
        // Row 0 holds the day names; row 3 is mid-month, away from the
        // selected first of the month.
        for (const int column : {0, 3, 6}) {
            const QAbstractItemModel *model = view->model();
            check(QStringLiteral("day name %1").arg(column), grid, view->visualRect(model->index(0, column)));
            check(QStringLiteral("day in column %1").arg(column), grid, view->visualRect(model->index(3, column)));
        }
        auto *month = picker.findChild<QToolButton *>(QStringLiteral("qt_calendar_monthbutton"));
        QVERIFY(month);
        // The bar as a whole: a see-through button shows the bar's ground.
        const QImage bar = month->parentWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        check(QStringLiteral("month title"), bar, month->geometry());
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }

    // The helpers the table rests on.
    void contrastOfKnownPairs_data()
    {
        QTest::addColumn<QColor>("foreground");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<double>("ratio");
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("the same colour") << QColor(0x42A5F5) << QColor(0x42A5F5) << 1.0;
        QTest::newRow("white on light blue") << QColor(Qt::white) << QColor(0x42A5F5) << 2.65;
        QTest::newRow("grey 757575 on white") << QColor(0x757575) << QColor(Qt::white) << 4.61;
        QTest::newRow("half-transparent black on white is mid grey")
            << QColor::fromRgbF(0, 0, 0, 0.5) << QColor(Qt::white) << 3.98;
    }
    void contrastOfKnownPairs()
    {
        QFETCH(QColor, foreground);
        QFETCH(QColor, background);
        QFETCH(double, ratio);
        QVERIFY2(std::abs(contrastRatio(foreground, background) - ratio) < 0.02,
                 qPrintable(QString::number(contrastRatio(foreground, background))));
        // A colour white reads on stays; another is deepened until white reads.
        const QColor deeper = style::readableUnderWhite(foreground);
        QVERIFY(contrastRatio(Qt::white, deeper) >= 4.5);
        if (contrastRatio(Qt::white, foreground) >= 4.5)
            QCOMPARE(deeper, foreground);
    }
};

VORMELD_TEST_MAIN(TestContrast)
#include "tst_contrast.moc"
