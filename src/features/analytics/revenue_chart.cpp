#include "features/analytics/revenue_chart.h"

#include "features/analytics/analytics_cards.h"
#include "platform/format/money_format.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/material_scheme.h"
#include "ui/theme/style_helpers.h"
#include "ui/widgets/icons.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QVariantAnimation>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

namespace vormeld {

namespace {

constexpr int kAxisWidth = 44;
constexpr int kChartHeight = 180;
constexpr int kLabelGap = 6;
constexpr int kLabelRowHeight = 14;
constexpr int kPadding = 16;
constexpr int kEmptyHeight = 200;
// The least distance between points that shows their dots: a dot's white ring
// (10 across) and some of the line between two of them.
constexpr double kDotSpan = 14;

} // namespace

double niceMax(double x)
{
    if (x <= 0)
        return 100;
    double step = 10000;
    if (x <= 10)
        step = 2;
    else if (x <= 50)
        step = 10;
    else if (x <= 200)
        step = 50;
    else if (x <= 1000)
        step = 200;
    else if (x <= 5000)
        step = 1000;
    else if (x <= 20000)
        step = 5000;
    return std::ceil(x / step) * step;
}

QStringList axisLabels(double top)
{
    // Whole dollars would repeat on a small scale ($1.32 and $0.66 both read
    // "$1"), so a scale of at most $10 shows cents.
    using Format = QString (*)(double);
    const Format text = top <= 10 ? Format(formatMoney) : Format(formatCompactMoney);
    return {text(top), text(top * 0.66), text(0.33 * top), text(0)};
}

int labelStep(int count)
{
    if (count <= 6)
        return 1;
    if (count <= 12)
        return 2;
    if (count <= 20)
        return 4;
    return 6;
}

QList<PointLabelBox> pointLabelBoxes(int count, double width)
{
    QList<PointLabelBox> boxes;
    if (count <= 0)
        return boxes;
    const double slot = width / count;
    const int step = labelStep(count);
    // Below 36 px the bounds would cross.
    const double maxLeft = std::max(0.0, width - kPointLabelWidth);
    for (int i = 0; i < count; ++i) {
        const bool last = i == count - 1;
        if (i % step != 0 && !last)
            continue;
        const double left = std::clamp(i * slot + slot / 2 - kPointLabelWidth / 2, 0.0, maxLeft);
        if (!boxes.isEmpty() && left < boxes.last().left + kPointLabelWidth) {
            if (!last)
                continue;
            boxes.removeLast();
        }
        boxes.append({i, left});
    }
    return boxes;
}

LineChartPainter::LineChartPainter(QList<RevenuePoint> points, double top, QColor line, QColor grid, QColor fill,
                                   QColor dot, double progress)
    : m_points(std::move(points)), m_top(top), m_line(line), m_grid(grid), m_fill(fill), m_dot(dot),
      m_progress(progress)
{
}

void LineChartPainter::drawDot(QPainter &painter, const QPointF &at, const QColor &color)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(at, 5, 5);
    painter.setBrush(color);
    painter.drawEllipse(at, 3.5, 3.5);
}

void LineChartPainter::paint(QPainter &painter, const QSizeF &size) const
{
    const qsizetype n = m_points.size();
    if (n == 0 || m_top <= 0)
        return;
    const double w = size.width();
    const double h = size.height();
    const auto position = [&](qsizetype i) {
        const double x = n == 1 ? w / 2 : double(i) * w / double(n - 1);
        const double y = h - std::clamp(m_points.at(i).value.toDouble() / m_top * h, 0.0, h);
        return QPointF(x, y);
    };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_grid, 1));
    for (int k = 0; k < 4; ++k)
        painter.drawLine(QPointF(0, k * h / 3), QPointF(w, k * h / 3));

    const double t = std::clamp(m_progress, 0.0, 1.0);
    const double d = t * double(n - 1);
    const qsizetype k = std::clamp<qsizetype>(qsizetype(std::ceil(d)), 1, n);

    if (n > 1) {
        // Only the points whose line, area or dot can reach the area painted
        // are traced (a frame of the reveal repaints the strip it uncovers),
        // with one more on each side so that the line runs on out of it.
        qsizetype from = 0, to = k - 1; // the points traced; the tip follows `to` when k < n
        if (painter.hasClipping() && n > 1) {
            const QRectF clip = painter.clipBoundingRect();
            constexpr double kReach = 8; // a dot's radius, the pen's half width and the smoothing
            const double perPoint = w / double(n - 1);
            from = std::clamp<qsizetype>(qsizetype(std::floor((clip.left() - kReach) / perPoint)) - 1, 0, k - 1);
            to = std::clamp<qsizetype>(qsizetype(std::ceil((clip.right() + kReach) / perPoint)) + 1, from, k - 1);
        }
        QList<QPointF> visible;
        visible.reserve(to - from + 2);
        for (qsizetype i = from; i <= to; ++i)
            visible.append(position(i));
        if (k < n && to == k - 1) {
            const QPointF a = position(k - 1);
            visible.append(a + (position(k) - a) * (d - double(k - 1)));
        }
        QPen pen(m_line, 2.5);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        const double span = visible.last().x() - visible.first().x();
        if (visible.size() > 2 * std::max(1.0, span)) {
            // More points than pixel columns (evenly spaced, less than half a
            // pixel apart, so every column has some): per column the line
            // covers the span between its lowest and highest point (and the
            // point before, where it came from). Filling those columns draws
            // the same pixels as stroking every segment, which at 10,000
            // points cost the stroker about half a second a frame. The columns
            // go into two outlines, each filled once: the area under the line,
            // and the line's band. A rectangle a column handed each one to the
            // painter's worker threads and back, two per column every frame.
            const double half = pen.widthF() / 2;
            QPolygonF area, band;
            area.reserve(2 * qsizetype(span) + 6);
            band.reserve(4 * qsizetype(span) + 8);
            QList<QPointF> lower; // the band's lower edge, left to right
            lower.reserve(2 * qsizetype(span) + 4);
            qsizetype i = 0;
            double lastY = visible.first().y();
            double end = std::floor(visible.first().x());
            area.append(QPointF(end, h));
            while (i < visible.size()) {
                const double column = std::floor(visible.at(i).x());
                double top = lastY, bottom = lastY;
                for (; i < visible.size() && std::floor(visible.at(i).x()) == column; ++i) {
                    top = std::min(top, visible.at(i).y());
                    bottom = std::max(bottom, visible.at(i).y());
                    lastY = visible.at(i).y();
                }
                area.append({QPointF(column, bottom), QPointF(column + 1, bottom)});
                band.append({QPointF(column, top - half), QPointF(column + 1, top - half)});
                lower.append({QPointF(column, bottom + half), QPointF(column + 1, bottom + half)});
                end = column + 1;
            }
            area.append(QPointF(end, h));
            // The band's outline: its upper edge left to right, then its lower
            // edge back.
            std::reverse(lower.begin(), lower.end());
            band.append(lower);
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_fill);
            painter.drawPolygon(area);
            painter.setBrush(m_line);
            painter.drawPolygon(band);
        } else {
            QPainterPath line(visible.first());
            for (qsizetype j = 1; j < visible.size(); ++j) {
                const QPointF a = visible.at(j - 1);
                const QPointF b = visible.at(j);
                const double m = (a.x() + b.x()) / 2;
                line.cubicTo(QPointF(m, a.y()), QPointF(m, b.y()), b);
            }
            QPainterPath area = line;
            area.lineTo(visible.last().x(), h);
            area.lineTo(visible.first().x(), h);
            area.closeSubpath();
            painter.fillPath(area, m_fill);
            painter.strokePath(line, pen);
        }
        // Closer points would stamp their dots over one another: each dot's
        // white ring wipes the line and the dot before it, so a long series (a
        // month of invoices, a year of days) read as a pale band with one dot
        // at its end. Such a series shows its line alone.
        if (w / double(n - 1) >= kDotSpan) {
            // One dot drawn once and stamped at every point: the same picture
            // as drawing each, at a fraction of the cost.
            const qreal dpr = painter.device()->devicePixelRatioF();
            QPixmap dot(QSize(12, 12) * dpr);
            dot.setDevicePixelRatio(dpr);
            dot.fill(Qt::transparent);
            {
                QPainter dotPainter(&dot);
                dotPainter.setRenderHint(QPainter::Antialiasing);
                drawDot(dotPainter, QPointF(6, 6), m_dot);
            }
            // Whole pixels: a plain copy rather than the transforming path; a
            // stamp on the very place of the one before changes nothing.
            painter.setRenderHint(QPainter::Antialiasing, false);
            QPoint previous(INT_MIN, INT_MIN);
            for (const QPointF &p : visible) {
                const QPoint at = (p - QPointF(6, 6)).toPoint();
                if (at != previous)
                    painter.drawPixmap(at, dot);
                previous = at;
            }
        }
    } else {
        const QPointF p = position(0);
        painter.fillRect(QRectF(0, p.y(), w, h - p.y()), m_fill);
        QPen pen(m_line, 2.5);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.drawLine(QPointF(0, p.y()), QPointF(w, p.y()));
        drawDot(painter, p, m_dot);
    }
    painter.restore();
}

RevenueChart::RevenueChart(QWidget *parent) : QFrame(parent), m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("revenueChart"));
    setAttribute(Qt::WA_StyledBackground, false);
    QEasingCurve easeInOut(QEasingCurve::BezierSpline);
    easeInOut.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    m_animation->setEasingCurve(easeInOut);
    m_animation->setDuration(900);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const double before = std::exchange(m_progress, value.toDouble());
        // Only what the tip changed is painted again: the strip of the chart
        // from the last whole point before where it stood (the curve to the
        // tip bends anew as the tip moves) to where it stands now (at
        // t × width), with room for the dots.
        const QRectF chart = chartRect();
        const auto n = double(m_points.size());
        if (n < 2 || m_progress < before) {
            update(chart.toAlignedRect().adjusted(-6, -6, 6, 6));
            return;
        }
        const double lastWhole = std::max(0.0, std::ceil(before * (n - 1)) - 1);
        const double from = chart.left() + lastWhole * chart.width() / (n - 1) - 10;
        const double to = chart.left() + m_progress * chart.width() + 10;
        update(QRectF(from, chart.top() - 6, to - from, chart.height() + 12).toAlignedRect());
    });
    setFixedHeight(kEmptyHeight);
}

void RevenueChart::setPoints(const QList<RevenuePoint> &points, AnalyticsPeriod period)
{
    m_points = points;
    m_period = period;
    Money largest;
    for (const RevenuePoint &p : points)
        largest = std::max(largest, p.value);
    // The axis's scale is geometry, not an amount: a double from here on.
    m_top = niceMax(largest.toDouble());
    m_axis = axisLabels(m_top);
    setFixedHeight(points.isEmpty() ? kEmptyHeight : kPadding * 2 + kChartHeight + kLabelGap + kLabelRowHeight);
    m_animation->stop();
    m_progress = 0;
    if (!points.isEmpty())
        m_animation->start();
    update();
}

void RevenueChart::setProgress(double t)
{
    m_animation->stop();
    m_progress = t;
    update();
}

QRectF RevenueChart::chartRect() const
{
    return QRectF(kPadding + kAxisWidth, kPadding, width() - 2 * kPadding - kAxisWidth, kChartHeight);
}

QRectF RevenueChart::labelRow() const
{
    const QRectF chart = chartRect();
    return QRectF(chart.left(), chart.bottom() + kLabelGap, chart.width(), kLabelRowHeight);
}

void RevenueChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const VormeldAdaptive colors(this);
    const QRectF card = analytics::paintCard(painter, this, 16);

    if (m_points.isEmpty()) {
        const int side = icons::scaledSide(40);
        const QPixmap icon = icons::appIconPixmap(icons::AppIcon::LineChart, colors.textCaption(), side,
                                                  devicePixelRatioF());
        const QFont font = style::unitFont(13);
        const int textHeight = QFontMetrics(font).height();
        const double top = card.center().y() - (side + 8 + textHeight) / 2.0;
        painter.drawPixmap(QPointF(card.center().x() - side / 2.0, top), icon);
        painter.setFont(font);
        painter.setPen(colors.textHint());
        painter.drawText(QRectF(card.left(), top + side + 8, card.width(), textHeight), Qt::AlignCenter,
                         tr("No invoice data yet"));
        return;
    }

    const QRectF chart = chartRect();
    painter.setFont(style::unitFont(9));
    painter.setPen(colors.textCaption());
    const QFontMetricsF axisMetrics(painter.font());
    for (int i = 0; i < m_axis.size(); ++i) {
        const double y = chart.top() + i * chart.height() / (m_axis.size() - 1);
        const QRectF box(kPadding, y - axisMetrics.height() / 2, kAxisWidth - 6, axisMetrics.height());
        painter.drawText(box.translated(0, i == 0 ? axisMetrics.height() / 2 : (i == 3 ? -axisMetrics.height() / 2 : 0)),
                         Qt::AlignRight | Qt::AlignVCenter, m_axis.at(i));
    }

    const MaterialScheme scheme = style::currentScheme();
    const QColor primary = scheme.primary;
    painter.save();
    painter.translate(chart.topLeft());
    LineChartPainter(m_points, m_top, primary, style::withAlpha(scheme.outline, 0.15), style::withAlpha(primary, 0.08),
                     primary, m_progress)
        .paint(painter, chart.size());
    painter.restore();

    const QRectF row = labelRow();
    painter.setFont(style::unitFont(8));
    painter.setPen(colors.textSecondary());
    const QFontMetrics labelMetrics(painter.font());
    for (const PointLabelBox &box : pointLabelBoxes(int(m_points.size()), row.width())) {
        const QString text = labelMetrics.elidedText(m_points.at(box.index).label, Qt::ElideRight,
                                                     int(kPointLabelWidth));
        painter.drawText(QRectF(row.left() + box.left, row.top(), kPointLabelWidth, row.height()), Qt::AlignCenter,
                         text);
    }
}

} // namespace vormeld
