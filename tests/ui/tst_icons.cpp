#include "ui/widgets/icons.h"
#include "support/test_main.h"

#include <QFile>
#include <QImage>
#include <QSvgRenderer>
#include <QTest>

using vormeld::icons::AppIcon;
namespace icons = vormeld::icons;

Q_DECLARE_METATYPE(AppIcon)

namespace {

// The pictures the Material set does not have, painted instead.
bool isPainted(AppIcon icon)
{
    return icon == AppIcon::Facebook || int(icon) >= int(AppIcon::TabDashboard);
}

struct Ink
{
    int opaque = 0;  // alpha 255
    int partial = 0; // 0 < alpha < 255: the antialiased rim
    int coverage = 0; // the alpha summed, in whole pixels
};

Ink inkOf(const QImage &image)
{
    Ink ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = qAlpha(image.pixel(x, y));
            ink.coverage += alpha;
            if (alpha == 255)
                ++ink.opaque;
            else if (alpha > 0)
                ++ink.partial;
        }
    }
    ink.coverage /= 255;
    return ink;
}

// The pixels that are not `color`, among those drawn: a fully drawn pixel
// must be the colour exactly, a rim pixel within the rounding of its alpha.
int offColour(const QImage &image, const QColor &color, bool whiteAllowed)
{
    int off = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() == 0 || (whiteAllowed && c == QColor(Qt::white)))
                continue;
            const int tolerance = c.alpha() == 255 ? 0 : 255 / c.alpha() + 1;
            if (std::abs(c.red() - color.red()) > tolerance || std::abs(c.green() - color.green()) > tolerance ||
                std::abs(c.blue() - color.blue()) > tolerance)
                ++off;
        }
    }
    return off;
}

} // namespace

class TestIcons : public QObject
{
    Q_OBJECT

private slots:
    void everyIcon_data()
    {
        QTest::addColumn<AppIcon>("icon");
        for (int i = 0; i < icons::appIconCount; ++i) {
            const AppIcon icon = AppIcon(i);
            const QString file = icons::svgResource(icon);
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(i).arg(file.isEmpty() ? QStringLiteral("painted")
                                                                                         : file)))
                << icon;
        }
    }

    void everyIcon()
    {
        QFETCH(AppIcon, icon);

        // Its file is in the compiled-in resources and parses; only the named
        // few are painted.
        const QString file = icons::svgResource(icon);
        QCOMPARE(file.isEmpty(), isPainted(icon));
        if (!file.isEmpty()) {
            QVERIFY2(QFile::exists(file), qPrintable(file));
            QVERIFY(QSvgRenderer(file).isValid());
        }

        // A painted picture stays inside its grid: one drawn off it is cut at
        // the icon's edge. (The set's own pictures may fill the square.)
        if (isPainted(icon)) {
            const QImage image = icons::appIconPixmap(icon, Qt::black, 48, 2.0).toImage();
            int onEdge = 0;
            for (int i = 0; i < image.width(); ++i)
                for (const QPoint at : {QPoint(i, 0), QPoint(i, image.height() - 1), QPoint(0, i),
                                        QPoint(image.width() - 1, i)})
                    onEdge += qAlpha(image.pixel(at)) > 0;
            QCOMPARE(onEdge, 0);
        }

        // Not empty at 24 × 24, in the colour asked for, whatever colour was
        // asked for before at the same size.
        for (const QColor &color : {QColor(0x12, 0x9A, 0xE4), QColor(0xC6, 0x28, 0x28)}) {
            const QImage image = icons::appIconPixmap(icon, color, 24).toImage();
            QCOMPARE(image.size(), QSize(24, 24));
            const Ink ink = inkOf(image);
            QVERIFY2(ink.coverage >= 12, qPrintable(QString::number(ink.coverage)));
            QCOMPARE(offColour(image, color, icon == AppIcon::WarningWhiteMark), 0);
        }
        // A translucent colour keeps its alpha.
        const Ink faint = inkOf(icons::appIconPixmap(icon, QColor(0, 0, 0, 128), 24).toImage());
        QCOMPARE(faint.opaque, icon == AppIcon::WarningWhiteMark ? faint.opaque : 0);

        // Drawn afresh at 2× and 3×: the device pixel ratio's size, and a rim no
        // wider than a vector picture's, where the 1× picture scaled up would
        // smear every edge over the ratio's width.
        const QImage base = icons::appIconPixmap(icon, Qt::black, 24, 1.0).toImage();
        for (const qreal ratio : {2.0, 3.0}) {
            const QPixmap pixmap = icons::appIconPixmap(icon, Qt::black, 24, ratio);
            QCOMPARE(pixmap.size(), QSize(24, 24) * ratio);
            QCOMPARE(pixmap.devicePixelRatio(), ratio);
            const Ink sharp = inkOf(pixmap.toImage());
            const Ink blurred = inkOf(base.scaled(pixmap.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            QVERIFY2(sharp.partial * 5 < blurred.partial * 4,
                     qPrintable(QStringLiteral("%1: rim %2, scaled up %3").arg(ratio).arg(sharp.partial)
                                    .arg(blurred.partial)));
        }

        // The QIcon draws at the size and ratio a view asks for, also disabled.
        const QIcon qicon = icons::appIcon(icon, Qt::black);
        const QPixmap fromIcon = qicon.pixmap(QSize(24, 24), 3.0);
        QCOMPARE(fromIcon.size(), QSize(72, 72));
        QCOMPARE(fromIcon.toImage(), icons::appIconPixmap(icon, Qt::black, 24, 3.0).toImage());
        QVERIFY(!qicon.pixmap(QSize(24, 24), 2.0, QIcon::Disabled).isNull());
    }
};

VORMELD_TEST_MAIN(TestIcons)
#include "tst_icons.moc"
