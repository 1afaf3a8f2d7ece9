#pragma once

#include "features/analytics/analytics_data.h"

#include <QColor>
#include <QFrame>
#include <QList>
#include <QSizeF>
#include <QStringList>

class QPainter;
class QVariantAnimation;

namespace vormeld {

// The top of the chart's scale: 100 for 0 or less, else x rounded up to a step
// that grows with it (7 -> 8, 130 -> 150, 1001 -> 2000, 20001 -> 30000).
double niceMax(double x);
// The four axis texts, top first: top, top x 0.66, 0.33 x top and 0, compact;
// with cents while top is at most $10, so that no two read the same.
QStringList axisLabels(double top);
// Every n-th point label shows: all up to 6 points, every 2nd up to 12, every
// 4th up to 20, else every 6th.
int labelStep(int count);

// A shown point label: the point's index and the left edge of its 36-wide box.
struct PointLabelBox
{
    int index = 0;
    double left = 0;
    bool operator==(const PointLabelBox &) const = default;
};
inline constexpr double kPointLabelWidth = 36;
// The labels of `count` points on a row `width` wide: each centred on its equal
// slot, kept inside the row, and left out where it would overlap the previous
// one shown, except the last point's, which takes that one's place.
QList<PointLabelBox> pointLabelBoxes(int count, double width);

// Paints the grid, the filled area, the smoothed line and the dots of the
// points revealed up to `progress` (0 to 1); the dots only while the points
// stand 14 px apart, since closer ones would cover the line.
class LineChartPainter
{
public:
    LineChartPainter(QList<RevenuePoint> points, double top, QColor line, QColor grid, QColor fill, QColor dot,
                     double progress);
    void paint(QPainter &painter, const QSizeF &size) const;
    static void drawDot(QPainter &painter, const QPointF &at, const QColor &color);

private:
    QList<RevenuePoint> m_points;
    double m_top;
    QColor m_line, m_grid, m_fill, m_dot;
    double m_progress;
};

// The "Revenue Over Time" card: the axis texts, the chart area revealed over
// 900 ms (ease-in-out) whenever the points or the period change, and the point
// labels; "No invoice data yet" without points.
class RevenueChart : public QFrame
{
    Q_OBJECT
public:
    explicit RevenueChart(QWidget *parent = nullptr);

    void setPoints(const QList<RevenuePoint> &points, AnalyticsPeriod period);
    const QList<RevenuePoint> &points() const { return m_points; }
    double progress() const { return m_progress; }
    // Stops the reveal at `t` (tests, screenshots).
    void setProgress(double t);
    double top() const { return m_top; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF chartRect() const;
    QRectF labelRow() const;

    QList<RevenuePoint> m_points;
    AnalyticsPeriod m_period = AnalyticsPeriod::month;
    double m_top = 100;
    QStringList m_axis;
    double m_progress = 1;
    QVariantAnimation *m_animation;
};

} // namespace vormeld
