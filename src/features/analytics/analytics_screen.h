#pragma once

#include "features/analytics/analytics_data.h"
#include "platform/state/async_value.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class QVariantAnimation;

namespace vormeld {

class ProviderContainer;
class RevenueChart;
class ScreenRegistry;
class FbAnalyticsSection;

// round(part / whole x 100), half away from zero: 1 of 8 gives "13".
QString wholePercent(int part, int whole);

// The growth insight of the last two points (at least two).
struct GrowthInsight
{
    bool growing = true;
    QString title;
    QString subtitle;
};
GrowthInsight growthInsight(const QList<RevenuePoint> &points);

// The three periods side by side; the fill slides to the selected one. A click
// on any option, the selected one included, emits periodTapped; so do Left,
// Right, Home and End from the keyboard for the option they reach.
class PeriodToggle : public QWidget
{
    Q_OBJECT
public:
    explicit PeriodToggle(QWidget *parent = nullptr);
    void setPeriod(AnalyticsPeriod period);
    AnalyticsPeriod period() const { return m_period; }
    QSize sizeHint() const override;
    // The option's area, for clicks in tests.
    QRect optionRect(AnalyticsPeriod period) const;

signals:
    void periodTapped(vormeld::AnalyticsPeriod period);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    AnalyticsPeriod m_period = AnalyticsPeriod::month;
    double m_fillAt = 1; // the fill's option, animated
    QVariantAnimation *m_slide;
};

// The Analytics tab: the period switch, then the sums, the revenue chart, the
// invoice breakdown and the growth insight of the chosen period, live, and the
// Facebook post analytics below them. F5, the refresh button and a pull past
// the top compute the figures anew; the figures shown stay until then.
class AnalyticsScreen : public QWidget
{
    Q_OBJECT
public:
    explicit AnalyticsScreen(ProviderContainer &container, QWidget *parent = nullptr);

    PeriodToggle *toggle() const { return m_toggle; }
    RevenueChart *chart() const { return m_chart; }
    void refresh();

private:
    void setPeriod(AnalyticsPeriod period);
    void showState(const AsyncValue<AnalyticsData> &value);
    void showFigures(const AnalyticsData &data);

    ProviderContainer &m_container;
    AnalyticsPeriod m_period = AnalyticsPeriod::month;
    QPointer<QObject> m_dataWatch;
    PeriodToggle *m_toggle;
    QStackedWidget *m_body;
    QLabel *m_error;
    QWidget *m_figures;
    QVBoxLayout *m_summarySlot;
    RevenueChart *m_chart;
    QVBoxLayout *m_breakdownSlot;
    QVBoxLayout *m_growthSlot;
    QVBoxLayout *m_fbSlot;
    QPointer<QWidget> m_fb;
    QWidget *m_refreshing;
};

void registerAnalyticsScreen(ScreenRegistry &registry);

} // namespace vormeld
