// The revenue chart on an image and the analytics page over a stream the test
// drives: the scale, axis and point labels, the reveal, and the page's empty
// state, percentages, growth texts, errors, the kept period and a refresh that
// keeps the figures on screen.

#include "data/core_providers.h"
#include "features/analytics/analytics_screen.h"
#include "features/analytics/fb_insights.h"
#include "features/analytics/revenue_chart.h"
#include "platform/error/error.h"
#include "platform/prefs/preference_store.h"
#include "support/keyboard_walk.h"
#include "support/test_main.h"

#include <QLabel>
#include <QSet>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace vormeld;

namespace {

// A stream whose values the test sends; it counts the listens.
template<typename T>
struct Source
{
    struct State
    {
        typename Stream<T>::DataFn onData;
        typename Stream<T>::ErrorFn onError;
        int listens = 0;
    };
    std::shared_ptr<State> state = std::make_shared<State>();
    Stream<T> stream() const
    {
        auto s = state;
        return Stream<T>([s](typename Stream<T>::DataFn d, typename Stream<T>::ErrorFn e) {
            s->onData = std::move(d);
            s->onError = std::move(e);
            ++s->listens;
            return Subscription([s] { s->onData = {}; });
        });
    }
    void send(const T &value) const { state->onData(value); }
    void fail(const QString &message) const { state->onError(std::make_exception_ptr(AppException(message))); }
};

QList<RevenuePoint> points(std::initializer_list<double> values)
{
    QList<RevenuePoint> out;
    int i = 0;
    for (double v : values)
        out.append({QStringLiteral("P%1").arg(i++), Money::fromDouble(v).value()});
    return out;
}

QImage paint(const QList<RevenuePoint> &pts, double t, QSize size = {200, 100})
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    LineChartPainter(pts, niceMax(100), Qt::red, Qt::lightGray, QColor(0, 0, 255, 40), Qt::red, t)
        .paint(painter, QSizeF(size));
    return image;
}

bool reddish(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) < 90 && qBlue(c) < 90;
}

bool redNear(const QImage &image, QPoint at, int radius = 3)
{
    for (int dx = -radius; dx <= radius; ++dx)
        for (int dy = -radius; dy <= radius; ++dy) {
            const QPoint p = at + QPoint(dx, dy);
            if (image.rect().contains(p) && reddish(image.pixel(p)))
                return true;
        }
    return false;
}

} // namespace

class TstAnalyticsPage : public QObject
{
    Q_OBJECT

private slots:
    void scale_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("top");
        for (auto [x, top] : std::initializer_list<std::pair<double, double>>{
                 {-5, 100}, {0, 100}, {7, 8}, {10, 10}, {10.5, 20}, {130, 150}, {999, 1000}, {1001, 2000},
                 {12345, 15000}, {20001, 30000}})
            QTest::newRow(qPrintable(QString::number(x))) << x << top;
    }
    void scale()
    {
        QFETCH(double, x);
        QFETCH(double, top);
        QCOMPARE(niceMax(x), top);
    }

    // The period switch from the keyboard: Tab reaches it, it shows the focus
    // ring, and the arrows, Home and End ask for the option they reach.
    void periodSwitchFollowsTheKeys_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("asked"); // -1: nothing asked
        QTest::newRow("right from daily") << int(AnalyticsPeriod::day) << int(Qt::Key_Right) << int(AnalyticsPeriod::month);
        QTest::newRow("left from monthly") << int(AnalyticsPeriod::month) << int(Qt::Key_Left) << int(AnalyticsPeriod::day);
        QTest::newRow("right at the end") << int(AnalyticsPeriod::year) << int(Qt::Key_Right) << -1;
        QTest::newRow("left at the start") << int(AnalyticsPeriod::day) << int(Qt::Key_Left) << -1;
        QTest::newRow("end") << int(AnalyticsPeriod::day) << int(Qt::Key_End) << int(AnalyticsPeriod::year);
        QTest::newRow("home") << int(AnalyticsPeriod::year) << int(Qt::Key_Home) << int(AnalyticsPeriod::day);
    }
    void periodSwitchFollowsTheKeys()
    {
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, asked);
        QWidget window;
        auto *before = new QPushButton(QStringLiteral("before"), &window);
        auto *toggle = new PeriodToggle(&window);
        toggle->setGeometry(0, 40, 300, 44);
        toggle->setPeriod(AnalyticsPeriod(from));
        window.resize(320, 120);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        before->setFocus();
        QTest::keyClick(before, Qt::Key_Tab);
        QTRY_VERIFY(toggle->hasFocus());
        QVERIFY(test::paintsFocusRing(toggle));

        QSignalSpy tapped(toggle, &PeriodToggle::periodTapped);
        QTest::keyClick(toggle, Qt::Key(key));
        QCOMPARE(tapped.count(), asked < 0 ? 0 : 1);
        if (asked >= 0)
            QCOMPARE(tapped.first().first().value<AnalyticsPeriod>(), AnalyticsPeriod(asked));
    }

    void axisAndLabels()
    {
        QCOMPARE(axisLabels(100), (QStringList{"$100", "$66", "$33", "$0"}));
        // A largest value of $1.50 makes a $2 scale: whole dollars would read
        // "$1" twice, so such a scale shows cents and no two labels repeat.
        const QStringList small = axisLabels(niceMax(1.50));
        QCOMPARE(small, (QStringList{"$2.00", "$1.32", "$0.66", "$0.00"}));
        QCOMPARE(QSet<QString>(small.begin(), small.end()).size(), small.size());
        QCOMPARE(axisLabels(niceMax(9.99)), (QStringList{"$10.00", "$6.60", "$3.30", "$0.00"}));
        const auto indices = [](int n, double w) {
            QList<int> out;
            for (const PointLabelBox &b : pointLabelBoxes(n, w))
                out << b.index;
            return out;
        };
        QCOMPARE(indices(7, 700), (QList<int>{0, 2, 4, 6}));
        QCOMPARE(indices(13, 1300), (QList<int>{0, 4, 8, 12}));
        QCOMPARE(indices(21, 2100), (QList<int>{0, 6, 12, 18, 20}));
        // Boxes stay inside the row.
        const QList<PointLabelBox> edge = pointLabelBoxes(3, 300);
        QCOMPARE(edge.first().left, 32.0);
        QCOMPARE(pointLabelBoxes(1, 20), (QList<PointLabelBox>{{0, 0}})); // narrower than a box
        QCOMPARE(pointLabelBoxes(2, 40).last().left, 4.0);
        // A 60-px row: each shown label would cover its neighbour; the last
        // point's label replaces the one before it.
        QCOMPARE(pointLabelBoxes(7, 60), (QList<PointLabelBox>{{6, 24}}));
        QCOMPARE(pointLabelBoxes(3, 100), (QList<PointLabelBox>{{0, 0}, {2, 64}}));
    }

    void reveal()
    {
        // Two points, 0 at the left and 100 at the top right.
        const QList<RevenuePoint> two = points({0, 100});
        const QImage start = paint(two, 0);
        QVERIFY(redNear(start, {0, 99}));
        QVERIFY(!redNear(start, {199, 0}, 6));
        QVERIFY(!redNear(start, {100, 50}, 6));
        const QImage half = paint(two, 0.5);
        QVERIFY(redNear(half, {100, 50}));
        QVERIFY(!redNear(half, {199, 0}, 6));
        const QImage end = paint(two, 1);
        QVERIFY(redNear(end, {196, 3}));
        // One point: a flat line across the whole width, filled below, a dot in the middle.
        const QImage one = paint(points({50}), 0);
        QVERIFY(redNear(one, {2, 50}, 1));
        QVERIFY(redNear(one, {197, 50}, 1));
        QVERIFY(redNear(one, {100, 50}, 0));
        QVERIFY(qBlue(one.pixel(60, 80)) > qRed(one.pixel(60, 80)));
        QCOMPARE(one.pixel(60, 20), qRgb(255, 255, 255));
        // Values above the top and below 0 stay on the edges.
        const QImage clamped = paint(points({-50, 500}), 1);
        QVERIFY(redNear(clamped, {3, 96}));
        QVERIFY(redNear(clamped, {196, 3}));
    }

    // A frame of the reveal repaints only the strip the tip uncovered: the
    // chart painted strip by strip under a clip is the chart painted whole.
    void stripsMatchTheWholeChart_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("progress");
        QTest::newRow("30 points, mid-reveal") << 30 << 0.37;
        QTest::newRow("30 points, whole") << 30 << 1.0;
        QTest::newRow("3000 points, mid-reveal") << 3000 << 0.61;
        QTest::newRow("3000 points, whole") << 3000 << 1.0;
    }
    void stripsMatchTheWholeChart()
    {
        QFETCH(int, count);
        QFETCH(double, progress);
        QList<RevenuePoint> pts;
        for (int i = 0; i < count; ++i)
            pts.append({QStringLiteral("P%1").arg(i), Money::fromCents(qint64((i * 7919) % 100) * 100)});
        const QSize size(300, 100);
        const QImage whole = paint(pts, progress, size);
        QImage strips(size, QImage::Format_ARGB32);
        strips.fill(Qt::white);
        for (int left = 0; left < size.width(); left += 37) {
            QPainter painter(&strips);
            painter.setClipRect(QRect(left, 0, 37, size.height()));
            LineChartPainter(pts, niceMax(100), Qt::red, Qt::lightGray, QColor(0, 0, 255, 40), Qt::red, progress)
                .paint(painter, QSizeF(size));
        }
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const QRgb a = whole.pixel(x, y), b = strips.pixel(x, y);
                const int off = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                          std::abs(qBlue(a) - qBlue(b))});
                QVERIFY2(off <= 2, qPrintable(QStringLiteral("at %1,%2").arg(x).arg(y)));
            }
    }

    // More points than pixels: each pixel column still reaches up to its
    // highest and down to its lowest point, and no further.
    void denseSeriesKeepsEachColumnsExtremes()
    {
        QList<RevenuePoint> pts;
        const int n = 6000; // 30 points a column; one high and one low point every 30 columns
        for (int i = 0; i < n; ++i)
            pts.append({QStringLiteral("P%1").arg(i), Money::fromCents(i % 900 == 450 ? 9000 : i % 900 == 0 ? 1000 : 5000)});
        const QImage image = paint(pts, 1, {200, 100});
        const auto xOf = [n](int i) { return int(std::floor(i * 200.0 / (n - 1))); };
        for (int i = 450; i < n; i += 900) {
            QVERIFY2(redNear(image, {xOf(i), 20}, 0), qPrintable(QString::number(xOf(i)))); // up to 90
            QVERIFY(!redNear(image, {xOf(i) + 8, 20}, 0)); // the columns beside stay near 50
        }
        for (int i = 900; i < n; i += 900)
            QVERIFY2(redNear(image, {xOf(i), 80}, 0), qPrintable(QString::number(xOf(i)))); // down to 10
    }

    // A long series (a month of invoices is thousands of points) keeps its
    // line visible across the width with the fill right beneath it; the dots
    // show only while the points stand 14 px apart, since each dot's white
    // ring wiped the line and the dots before it.
    void longSeriesShowsItsLine_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("dots");
        QTest::newRow("12 points, 18 px apart") << 12 << true;
        QTest::newRow("16 points, 13 px apart") << 16 << false;
        QTest::newRow("365 points") << 365 << false;
        QTest::newRow("4000 points") << 4000 << false;
    }
    void longSeriesShowsItsLine()
    {
        QFETCH(int, count);
        QFETCH(bool, dots);
        QList<RevenuePoint> pts;
        for (int i = 0; i < count; ++i)
            pts.append({QStringLiteral("P%1").arg(i), Money::fromCents(5000)}); // half the $100 scale
        const QImage image = paint(pts, 1, {200, 100});
        const double apart = 200.0 / (count - 1);
        for (int x = 8; x < 192; x += 3) {
            const double fromPoint = std::abs(x - std::round(x / apart) * apart);
            if (dots && fromPoint < 6)
                continue; // under a dot
            QVERIFY2(redNear(image, {x, 50}, 1), qPrintable(QStringLiteral("no line at x %1").arg(x)));
        }
        // Just below the line, at points inside the picture: a dot's white
        // ring, or the fill.
        for (int i = 1; i < count - 1; i += std::max(1, count / 10)) {
            const int x = int(std::round(i * apart));
            const QRgb below = image.pixel(x, 54);
            if (dots)
                QVERIFY2(qRed(below) > 245 && qGreen(below) > 245, qPrintable(QStringLiteral("no dot at x %1").arg(x)));
            else
                QVERIFY2(qBlue(below) > qRed(below) + 20, qPrintable(QStringLiteral("no fill at x %1").arg(x)));
        }
    }

    void growthTexts_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("up") << QList<double>{1, 200, 250} << "Revenue is growing!"
                            << "+25.0% vs previous period ($50.00 more)";
        QTest::newRow("down") << QList<double>{250, 200} << "Revenue dipped" << "-20.0% vs previous period ($50.00 less)";
        QTest::newRow("cents") << QList<double>{40, 40.23} << "Revenue is growing!"
                               << "+0.6% vs previous period ($0.23 more)";
        QTest::newRow("equal") << QList<double>{80, 80} << "Revenue is growing!" << "+0.0% vs previous period ($0.00 more)";
        QTest::newRow("from zero") << QList<double>{0, 30} << "Revenue is growing!"
                                   << "No comparison data for previous period";
        QTest::newRow("from negative") << QList<double>{-10, -20} << "Revenue dipped"
                                       << "No comparison data for previous period";
    }
    void growthTexts()
    {
        QFETCH(QList<double>, values);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QList<RevenuePoint> pts;
        for (double v : values)
            pts.append({"x", Money::fromDouble(v).value()});
        const GrowthInsight insight = growthInsight(pts);
        QCOMPARE(insight.title, title);
        QCOMPARE(insight.subtitle, subtitle);
    }

    // Whole percentages round the exact ratio half away from zero: 57.5 is 58.
    void wholePercentages_data()
    {
        QTest::addColumn<int>("part");
        QTest::addColumn<int>("whole");
        QTest::addColumn<QString>("percent");
        QTest::newRow("1 of 8") << 1 << 8 << "13";
        QTest::newRow("2 of 5") << 2 << 5 << "40";
        QTest::newRow("23 of 40") << 23 << 40 << "58";
        QTest::newRow("29 of 200") << 29 << 200 << "15";
        QTest::newRow("57 of 200") << 57 << 200 << "29";
        QTest::newRow("1 of 3") << 1 << 3 << "33";
        QTest::newRow("2 of 3") << 2 << 3 << "67";
        QTest::newRow("0 of 0") << 0 << 0 << "0";
    }
    void wholePercentages()
    {
        QFETCH(int, part);
        QFETCH(int, whole);
        QFETCH(QString, percent);
        QCOMPARE(wholePercent(part, whole), percent);
    }

    void page()
    {
        Source<AnalyticsData> day, month;
        Source<QList<FbPostInsight>> posts;
        InMemoryPreferenceStore preferences;
        ProviderContainer container{
            {overrideWith(analyticsDataProvider(AnalyticsPeriod::day), [day](Ref &) { return day.stream(); }),
             overrideWith(analyticsDataProvider(AnalyticsPeriod::month), [month](Ref &) { return month.stream(); }),
             overrideWith(fbPostInsightsProvider, [posts](Ref &) { return posts.stream(); })}};
        auto *screen = new AnalyticsScreen(container);
        screen->resize(600, 1400);
        screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(screen));
        const auto texts = [screen](const char *name) {
            QStringList out;
            for (QLabel *l : screen->findChildren<QLabel *>(QLatin1String(name)))
                if (l->isVisibleTo(screen))
                    out << l->text();
            return out;
        };
        QCOMPARE(month.state->listens, 1);
        QVERIFY(!screen->findChild<QWidget *>("analyticsFigures")->isVisibleTo(screen));

        // The empty value.
        month.send(AnalyticsData());
        QCOMPARE(texts("summaryValue"), (QStringList{"$0", "$0", "$0"}));
        QCOMPARE(texts("pillCount"), (QStringList{"0", "0", "0"}));
        QVERIFY(!screen->findChild<QWidget *>("collectedBar"));
        QVERIFY(!screen->findChild<QWidget *>("growthInsight"));
        QVERIFY(screen->chart()->points().isEmpty());
        QCOMPARE(screen->chart()->height(), 200);
        QVERIFY(screen->findChild<QWidget *>("fbAnalyticsSection"));

        // Eight invoices, one paid, six unpaid: 12.5 % reads 13.
        AnalyticsData data;
        data.billed = Money::fromCents(125000);
        data.collected = Money::fromCents(95000);
        data.outstanding = Money::fromCents(30000);
        data.invoiceCount = 8;
        data.paidCount = 1;
        data.unpaidCount = 6;
        data.points = points({200, 250});
        month.send(data);
        QCOMPARE(texts("summaryValue"), (QStringList{"$1.3K", "$950", "$300"}));
        QCOMPARE(texts("pillCount"), (QStringList{"8", "1", "6"}));
        QCOMPARE(texts("collectedText"), QStringList{"13% collected"});
        QCOMPARE(texts("outstandingText"), QStringList{"75% outstanding"});
        QCOMPARE(texts("growthSubtitle"), QStringList{"+25.0% vs previous period ($50.00 more)"});
        QCOMPARE(screen->chart()->top(), 400.0);

        // A refresh subscribes anew and keeps the figures until new ones come,
        // with a busy mark in the bar meanwhile.
        QWidget *refreshing = screen->findChild<QWidget *>("analyticsRefreshing");
        QVERIFY(refreshing && !refreshing->isVisibleTo(screen));
        screen->refresh();
        QCOMPARE(month.state->listens, 2);
        QCOMPARE(texts("summaryValue"), (QStringList{"$1.3K", "$950", "$300"}));
        QVERIFY(refreshing->isVisibleTo(screen));
        data.points = points({250, 200});
        month.send(data);
        QVERIFY(!refreshing->isVisibleTo(screen));
        QCOMPARE(texts("growthSubtitle"), QStringList{"-20.0% vs previous period ($50.00 less)"});

        // Another period shows the loader, its own figures, then its error.
        const QRect daily = screen->toggle()->optionRect(AnalyticsPeriod::day);
        QTest::mouseClick(screen->toggle(), Qt::LeftButton, {}, daily.center());
        QCOMPARE(container.read(analyticsPeriodProvider), AnalyticsPeriod::day);
        QVERIFY(!screen->findChild<QWidget *>("analyticsFigures")->isVisibleTo(screen));
        QVERIFY(!screen->findChild<QWidget *>("fbAnalyticsSection"));
        day.fail("Column \"tax_rate\" is not a number");
        QCOMPARE(screen->findChild<QLabel *>("analyticsError")->text(),
                 QStringLiteral("Error loading analytics: Exception: Column \"tax_rate\" is not a number"));
        QVERIFY(screen->findChild<QLabel *>("analyticsError")->isVisibleTo(screen));
        data.points = points({5});
        day.send(data);
        QVERIFY(screen->findChild<QWidget *>("analyticsFigures")->isVisibleTo(screen));
        QCOMPARE(screen->chart()->top(), 6.0); // the scale follows the new series down
        QVERIFY(!screen->findChild<QWidget *>("growthInsight"));
        // The same option again changes nothing.
        QTest::mouseClick(screen->toggle(), Qt::LeftButton, {}, daily.center());
        QCOMPARE(day.state->listens, 1);

        // The chosen period outlives the page.
        delete screen;
        screen = new AnalyticsScreen(container);
        QCOMPARE(screen->toggle()->period(), AnalyticsPeriod::day);
        delete screen;
    }
};

VORMELD_TEST_MAIN(TstAnalyticsPage)
#include "tst_analytics_page.moc"
