/*
 * Builds the analytics page: a period switch above a body that shows a loader, an error text or
 * the figures. A tap or key on the switch only emits a signal. The screen writes it to the period
 * provider, whose watch calls setPeriod, and that moves the switch and watches the data of the new
 * period. Each data state then passes through showState, which picks the body page and, when there
 * are figures, has showFigures replace the cards. Growth and percentage texts are worked out by
 * free functions that need no widget.
 */
#include "features/analytics/analytics_screen.h"

#include "features/analytics/analytics_cards.h"
#include "features/analytics/fb_analytics_section.h"
#include "features/analytics/revenue_chart.h"
#include "platform/format/money.h"
#include "platform/format/money_format.h"
#include "router/screen_registry.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/material_scheme.h"
#include "ui/theme/style_helpers.h"
#include "ui/theme/style_roles.h"
#include "ui/widgets/elided_label.h"
#include "ui/widgets/floating_header.h"
#include "ui/widgets/page_frame.h"
#include "ui/widgets/pull_to_refresh.h"
#include "ui/widgets/tappable.h"
#include "ui/widgets/vormeld_loader.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVariantAnimation>

#include <cmath>

namespace vormeld {

using namespace analytics;
using icons::AppIcon;

namespace {

// The order has to follow the values of the enum: keyPressEvent uses int(period) as an index into
// this list, while painting and hit testing use it as the slot number from the left.
const QList<std::pair<AnalyticsPeriod, QString>> periodOptions{{AnalyticsPeriod::day, QStringLiteral("Daily")},
                                                                {AnalyticsPeriod::month, QStringLiteral("Monthly")},
                                                                {AnalyticsPeriod::year, QStringLiteral("Yearly")}};

// Replaces what `slot` holds with `widget` (none: empties it).
void put(QVBoxLayout *slot, QWidget *widget)
{
    // takeAt hands the item over to the caller, and deleting a layout item leaves its widget
    // alive, so both are deleted here. The old widget is gone at once, so no pointer to it may be
    // used after this call.
    while (QLayoutItem *item = slot->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (widget) {
        slot->addWidget(widget);
        widget->show(); // at once, not from the event loop
    }
}

// Stacks a tinted icon badge, the amount and its caption. The amount arrives already formatted,
// and both texts are elided labels, since three of these cards share one row and a long value must
// not widen it.
QWidget *summaryCard(const QString &label, const QString &value, AppIcon icon, const QColor &color)
{
    auto *card = new Card(14);
    card->setObjectName(QStringLiteral("summaryCard"));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(12, 12, 12, 16);
    layout->setSpacing(0);
    auto *badge = new Tinted(style::withAlpha(color, 0.15), std::nullopt, 8);
    // A side of 30 less the 7 pixel margins on both sides leaves exactly the 16 pixels of the
    // icon, so these three numbers change together.
    badge->setFixedSize(30, 30);
    auto *badgeLayout = new QVBoxLayout(badge);
    badgeLayout->setContentsMargins(7, 7, 7, 7);
    badgeLayout->addWidget(iconLabel(icon, color, 16));
    layout->addWidget(badge);
    layout->addSpacing(8);
    QLabel *amount = elidedTextLabel(value, 16, color, QFont::Bold);
    amount->setObjectName(QStringLiteral("summaryValue"));
    layout->addWidget(amount);
    QLabel *caption = elidedTextLabel(label, 10, VormeldAdaptive(card).textSecondary());
    caption->setObjectName(QStringLiteral("summaryCaption"));
    layout->addWidget(caption);
    return card;
}

// Lays out the three money totals with equal stretch, so that they share the width evenly whatever
// their amounts. The widget has no parent until put adds it to its slot.
QWidget *summaryRow(const AnalyticsData &data)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("summaryRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(summaryCard(QStringLiteral("Total Billed"), formatCompactMoney(data.billed), AppIcon::AttachMoney,
                                  kIndigo), 1);
    layout->addWidget(summaryCard(QStringLiteral("Collected"), formatCompactMoney(data.collected),
                                  AppIcon::CheckCircle, kGreen), 1);
    layout->addWidget(summaryCard(QStringLiteral("Outstanding"), formatCompactMoney(data.outstanding), AppIcon::Clock,
                                  kOrange), 1);
    return row;
}

// The count stands above its caption, both centred. The fill and the border are the same colour at
// 10 and 30 percent opacity, so one argument sets the look of the whole pill.
QWidget *breakdownPill(const QString &label, int count, const QColor &color)
{
    auto *pill = new Tinted(style::withAlpha(color, 0.10), style::withAlpha(color, 0.30), 10);
    pill->setObjectName(QStringLiteral("breakdownPill"));
    auto *layout = new QVBoxLayout(pill);
    layout->setContentsMargins(8, 10, 8, 10);
    layout->setSpacing(2);
    QLabel *number = textLabel(QString::number(count), 20, color, QFont::Bold);
    number->setObjectName(QStringLiteral("pillCount"));
    number->setAlignment(Qt::AlignCenter);
    layout->addWidget(number);
    QLabel *caption = textLabel(label, 11, VormeldAdaptive(pill).textSecondary());
    caption->setAlignment(Qt::AlignCenter);
    layout->addWidget(caption);
    return pill;
}

// The share collected, green over a pale-orange track with rounded ends.
class CollectedBar : public QWidget
{
public:
    // The clamp keeps the share between 0 and 1, so the green part can't be computed wider than
    // the track.
    explicit CollectedBar(double share) : m_share(std::clamp(share, 0.0, 1.0)) { setFixedHeight(8); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kPaleOrange);
        painter.drawRoundedRect(rect(), 4, 4);
        // A share of 0 draws no green at all. Any other share gets at least 8 pixels, the width
        // two corners of radius 4 need: on a bar 200 wide, 1 paid of 100 would be 2 pixels and is
        // drawn as 8.
        if (m_share > 0) {
            painter.setBrush(kGreen);
            painter.drawRoundedRect(QRectF(0, 0, std::max(8.0, width() * m_share), height()), 4, 4);
        }
    }

private:
    double m_share;
};

// Shows the invoice counts as three pills and, below them, the paid share as a bar with two
// percentages. The shares are of the number of invoices, not of their money, so they can differ
// from what the summary cards suggest.
QWidget *invoiceBreakdown(const AnalyticsData &data)
{
    auto *card = new Card(16);
    card->setObjectName(QStringLiteral("invoiceBreakdown"));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 16, 16, 20);
    layout->setSpacing(12);
    auto *pills = new QHBoxLayout;
    pills->setSpacing(10);
    pills->addWidget(breakdownPill(QStringLiteral("Total"), data.invoiceCount, kIndigo), 1);
    pills->addWidget(breakdownPill(QStringLiteral("Paid"), data.paidCount, kGreen), 1);
    pills->addWidget(breakdownPill(QStringLiteral("Unpaid"), data.unpaidCount, kOrange), 1);
    layout->addLayout(pills);
    // Without invoices the three pills stand alone with 0. The check also keeps the division for
    // the bar from having a zero divisor.
    if (data.invoiceCount > 0) {
        auto *bar = new CollectedBar(double(data.paidCount) / data.invoiceCount);
        bar->setObjectName(QStringLiteral("collectedBar"));
        layout->addWidget(bar);
        auto *texts = new QHBoxLayout;
        QLabel *collected = textLabel(wholePercent(data.paidCount, data.invoiceCount) + QStringLiteral("% collected"),
                                      11, kDarkGreen, QFont::DemiBold);
        collected->setObjectName(QStringLiteral("collectedText"));
        // The two percentages are rounded separately from their own counts, so they need not add
        // up to 100: 1 paid and 7 unpaid of 8 are 12.5 and 87.5, which round to 13 and 88.
        QLabel *outstanding = textLabel(
            wholePercent(data.unpaidCount, data.invoiceCount) + QStringLiteral("% outstanding"), 11, kDarkOrange);
        outstanding->setObjectName(QStringLiteral("outstandingText"));
        texts->addWidget(collected);
        texts->addStretch(1);
        texts->addWidget(outstanding);
        layout->addLayout(texts);
    }
    return card;
}

// Takes wording and direction from growthInsight, and one accent colour then sets the border,
// badge and arrow. The caller passes at least two points, because with fewer the insight has no
// title or subtitle to show.
QWidget *growthCard(const QList<RevenuePoint> &points)
{
    const GrowthInsight insight = growthInsight(points);
    const QColor accent = insight.growing ? kDarkGreen : kRed;
    auto *card = new Card(16, style::withAlpha(accent, 0.30));
    card->setObjectName(QStringLiteral("growthInsight"));
    auto *layout = new QHBoxLayout(card);
    layout->setContentsMargins(16, 16, 16, 20);
    layout->setSpacing(14);
    auto *badge = new Tinted(style::withAlpha(accent, 0.12), std::nullopt, 22);
    badge->setFixedSize(44, 44);
    auto *badgeLayout = new QVBoxLayout(badge);
    badgeLayout->setContentsMargins(11, 11, 11, 11);
    badgeLayout->addWidget(iconLabel(insight.growing ? AppIcon::TrendingUp : AppIcon::TrendingDown, accent, 22));
    layout->addWidget(badge, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    const VormeldAdaptive colors(card);
    QLabel *title = textLabel(insight.title, 14, colors.textPrimary(), QFont::Bold);
    title->setObjectName(QStringLiteral("growthTitle"));
    QLabel *subtitle = textLabel(insight.subtitle, 12, colors.textSecondary());
    subtitle->setObjectName(QStringLiteral("growthSubtitle"));
    // The subtitle holds a percentage, an amount and words, so it wraps in a narrow window instead
    // of asking for more width.
    subtitle->setWordWrap(true);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    layout->addLayout(texts, 1);
    return card;
}

} // namespace

// Gives the percentage without its sign, rounded to a whole number: 2 of 3 is 66.67 and gives
// "67". A whole of 0 or less gives "0" before any division, so the ratio is only read for a
// positive whole.
QString wholePercent(int part, int whole)
{
    return whole <= 0 ? QStringLiteral("0") : QString::number(*roundedRatio(part, whole, 100));
}

// Compares the last point with the one before it and ignores the older ones, so the points must be
// in ascending order. What is compared follows the chosen period: two days, two invoices or two
// calendar months.
GrowthInsight growthInsight(const QList<RevenuePoint> &points)
{
    GrowthInsight insight;
    if (points.size() < 2)
        return insight;
    const Money last = points.last().value;
    const Money previous = points.at(points.size() - 2).value;
    const Money difference = last - previous;
    // No change counts as growing, so two equal points give the growing title and a subtitle with
    // "+".
    insight.growing = difference.sign() >= 0;
    insight.title = insight.growing ? QStringLiteral("Revenue is growing!") : QStringLiteral("Revenue dipped");
    // A percentage needs a positive base. When the previous point is 0 or below, the title still
    // tells the direction, but the subtitle says there is nothing to compare with.
    if (previous.sign() > 0) {
        // In tenths of a percent, rounded half away from zero on the exact cents.
        const qint64 tenths = *roundedRatio(difference.cents(), previous.cents(), 1000);
        // From 200.00 to 250.00 the difference is 5000 cents on 20000, so tenths is 250, shown
        // with one decimal as 25.0. Only the plus is added by hand, as tenths is itself negative
        // after a fall. The amount in brackets is made positive because "more" or "less" already
        // tells its direction.
        insight.subtitle = (insight.growing ? QStringLiteral("+") : QString()) + fixedPointText(tenths, 1)
                           + QStringLiteral("% vs previous period (")
                           + formatMoney(difference.sign() < 0 ? -difference : difference)
                           + QStringLiteral(" ") + (insight.growing ? QStringLiteral("more") : QStringLiteral("less"))
                           + QStringLiteral(")");
    } else {
        insight.subtitle = QStringLiteral("No comparison data for previous period");
    }
    return insight;
}

// ---- PeriodToggle

PeriodToggle::PeriodToggle(QWidget *parent) : QWidget(parent), m_slide(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("periodToggle"));
    setCursor(Qt::PointingHandCursor);
    // A segmented switch: Tab reaches it, Left and Right (Home, End) pick the
    // neighbouring period.
    setFocusPolicy(Qt::StrongFocus);
    showFocusRing(this, 12);
    m_slide->setDuration(200);
    m_slide->setEasingCurve(QEasingCurve::InOutCubic);
    // m_fillAt is the place of the fill counted in slots, 0 for the first option and 2 for the
    // last, with fractions while it slides. Each step of the animation stores it and asks for a
    // repaint.
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_fillAt = v.toDouble();
        update();
    });
}

QSize PeriodToggle::sizeHint() const
{
    return {300, 44};
}

// Divides the width, less 4 pixels at each end, into three slots: at a width of 308 a slot is 100
// wide and the middle one starts at 104. Rounding outwards to whole pixels can make neighbours
// overlap by a pixel. paintEvent repeats this arithmetic, so both must change together.
QRect PeriodToggle::optionRect(AnalyticsPeriod period) const
{
    const double slot = (width() - 8) / 3.0;
    return QRectF(4 + int(period) * slot, 4, slot, height() - 8).toAlignedRect();
}

// Moves the switch without emitting periodTapped, so the provider's watch can call it without
// starting a loop.
void PeriodToggle::setPeriod(AnalyticsPeriod period)
{
    if (period == m_period)
        return;
    m_period = period;
    m_slide->stop();
    // The slide starts where the fill is drawn now, not at the previous option, so a change in the
    // middle of a slide goes on without a jump.
    m_slide->setStartValue(m_fillAt);
    m_slide->setEndValue(double(int(period)));
    m_slide->start();
}

// Paints from back to front: the track, a faint copy of the fill 2 pixels lower as its shadow, the
// fill, then the labels. The labels follow m_period and change at once, while the fill follows
// m_fillAt and arrives later.
void PeriodToggle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const MaterialScheme scheme = style::currentScheme();
    const QColor track = scheme.surfaceContainerHighest.isValid() ? scheme.surfaceContainerHighest : scheme.surface;
    painter.setPen(Qt::NoPen);
    painter.setBrush(style::withAlpha(track, 0.6));
    painter.drawRoundedRect(QRectF(rect()), 12, 12);

    const double slot = (width() - 8) / 3.0;
    const QRectF fill(4 + m_fillAt * slot, 4, slot, height() - 8);
    painter.setBrush(style::withAlpha(scheme.primary, 0.30));
    painter.drawRoundedRect(fill.translated(0, 2), 9, 9);
    painter.setBrush(scheme.primary);
    painter.drawRoundedRect(fill, 9, 9);

    for (const auto &[period, label] : periodOptions) {
        const bool selected = period == m_period;
        painter.setFont(style::unitFont(13, selected ? QFont::Bold : QFont::Medium));
        const QColor variant = scheme.onSurfaceVariant.isValid() ? scheme.onSurfaceVariant : scheme.onSurface;
        painter.setPen(selected ? scheme.onPrimary : variant);
        painter.drawText(QRectF(4 + int(period) * slot, 4, slot, height() - 8), Qt::AlignCenter, label);
    }
}

// Works out the target and only emits it; m_period changes when setPeriod is called. The ends
// don't wrap: Right on the last option gives min(2, 3) = 2, which equals the current one and emits
// nothing. Other keys go to the base class, so that the parents can still handle them.
void PeriodToggle::keyPressEvent(QKeyEvent *event)
{
    const int count = int(periodOptions.size());
    int to = int(m_period);
    switch (event->key()) {
    case Qt::Key_Left: to = std::max(0, to - 1); break;
    case Qt::Key_Right: to = std::min(count - 1, to + 1); break;
    case Qt::Key_Home: to = 0; break;
    case Qt::Key_End: to = count - 1; break;
    default: QWidget::keyPressEvent(event); return;
    }
    if (to != int(m_period))
        Q_EMIT periodTapped(periodOptions[to].first);
}

// The place of the release decides, not that of the press. The first matching option wins where
// two rectangles overlap, and a release in the outer margin or off the widget emits nothing. A tap
// on the selected option is emitted too.
void PeriodToggle::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    for (const auto &option : periodOptions) {
        if (optionRect(option.first).contains(event->position().toPoint())) {
            Q_EMIT periodTapped(option.first);
            return;
        }
    }
}

// ---- AnalyticsScreen

AnalyticsScreen::AnalyticsScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("analyticsScreen"));
    QVBoxLayout *pageLayout = pageColumnOnBackground(this);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("analyticsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("analyticsContent"));
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 0, 16, 32);
    column->setSpacing(0);
    // The bar floats over the content: away on the way down, back on the way up.
    auto *header = new FloatingHeader(scroll, 56, 56);
    QWidget *bar = header->content();
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(16, 0, 8, 0);
    auto *title = new QLabel(QStringLiteral("Analytics"));
    setSurfaceRole(title, SurfaceRole::TopBarTitle);
    barLayout->addWidget(title, 1);
    // The bar covers the top of the scrolled content, so the column starts below its full height;
    // without this space the switch would lie under it.
    column->addSpacing(header->expandedHeight() + 12);
    m_toggle = new PeriodToggle;
    m_toggle->setFixedHeight(44);
    column->addWidget(m_toggle);
    column->addSpacing(16);

    m_body = new QStackedWidget;
    auto *loading = new QWidget;
    auto *loadingLayout = new QVBoxLayout(loading);
    loadingLayout->setContentsMargins(0, 80, 0, 80);
    loadingLayout->addWidget(new VormeldLoader(80), 0, Qt::AlignCenter);
    // The loader has to be added first, because showState selects it as index 0. The other two
    // pages are selected by pointer.
    m_body->addWidget(loading);
    m_error = style::plainLabel(QString(), 14);
    m_error->setObjectName(QStringLiteral("analyticsError"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_error->setContentsMargins(0, 60, 0, 60);
    m_body->addWidget(m_error);

    m_figures = new QWidget;
    m_figures->setObjectName(QStringLiteral("analyticsFigures"));
    auto *figures = new QVBoxLayout(m_figures);
    figures->setContentsMargins(0, 0, 0, 0);
    figures->setSpacing(0);
    // Adds an empty layout at the current place in the column, so the order of these calls is the
    // order on the page. The headings and the chart are built once and stay, while put swaps the
    // cards inside the slots as new figures arrive.
    const auto slot = [figures] {
        auto *layout = new QVBoxLayout;
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        figures->addLayout(layout);
        return layout;
    };
    const QColor primary = style::currentScheme().primary;
    m_summarySlot = slot();
    figures->addSpacing(20);
    figures->addWidget(sectionHeader(AppIcon::LineChart, QStringLiteral("Revenue Over Time"), primary));
    figures->addSpacing(12);
    m_chart = new RevenueChart;
    figures->addWidget(m_chart);
    figures->addSpacing(24);
    figures->addWidget(sectionHeader(AppIcon::Receipt, QStringLiteral("Invoice Breakdown"), primary));
    figures->addSpacing(12);
    m_breakdownSlot = slot();
    m_growthSlot = slot();
    figures->addSpacing(32);
    figures->addWidget(sectionHeader(AppIcon::Facebook, QStringLiteral("Facebook Post Analytics"), kFbBlue));
    figures->addSpacing(10);
    m_fbSlot = slot();
    m_body->addWidget(m_figures);
    column->addWidget(m_body);
    column->addStretch(1);
    scroll->setWidget(content);
    pageLayout->addWidget(scroll, 1);

    // While a refresh runs the figures shown stay: this small loader says so.
    m_refreshing = new VormeldLoader(16, bar);
    m_refreshing->setObjectName(QStringLiteral("analyticsRefreshing"));
    m_refreshing->setAccessibleName(QStringLiteral("Refreshing"));
    QPalette onBar = m_refreshing->palette();
    onBar.setColor(QPalette::Highlight, Qt::white);
    m_refreshing->setPalette(onBar);
    m_refreshing->hide();
    barLayout->addWidget(m_refreshing);
    auto *pull = new PullToRefresh(scroll, this);
    barLayout->addWidget(pull->makeButton(Qt::white, bar));
    connect(pull, &PullToRefresh::refreshRequested, this, &AnalyticsScreen::refresh);

    // The tap only changes the provider. The switch moves when the watch below reports the new
    // period, so the provider alone decides what is selected.
    connect(m_toggle, &PeriodToggle::periodTapped, this,
            [this](AnalyticsPeriod period) { m_container.setState(analyticsPeriodProvider, period); });
    // The current period is the return value and the callback serves later changes, so the first
    // setPeriod is called by hand. It comes last because it may fill the page straight away and
    // needs the switch, body, slots and refresh loader to exist.
    const AnalyticsPeriod period =
        m_container.watch(analyticsPeriodProvider, this, [this](const AnalyticsPeriod &p) { setPeriod(p); });
    setPeriod(period);
}

void AnalyticsScreen::refresh()
{
    // The figures on screen stay until the new ones arrive.
    refreshAnalytics(m_container);
}

void AnalyticsScreen::setPeriod(AnalyticsPeriod period)
{
    // The same period is skipped only when its data is already watched. This lets the first call
    // through even if the period equals the value m_period starts with.
    if (period == m_period && m_dataWatch)
        return;
    // Set before the watch below, since showState can lead at once to showFigures, which passes
    // m_period to the chart.
    m_period = period;
    m_toggle->setPeriod(period);
    // The watch is bound to this object, so deleting it ends the previous period's updates before
    // the new ones start. Otherwise a late value of the old period could be drawn as the new one.
    delete m_dataWatch;
    m_dataWatch = new QObject(this);
    showState(m_container.watch(analyticsDataProvider(period), m_dataWatch.data(),
                           [this](const AsyncValue<AnalyticsData> &v) { showState(v); }));
}

// Picks the body page from the state. An error is tested first and so wins over a value held
// beside it; with neither, the loader shows. The small loader in the bar is set in each case, on
// its own.
void AnalyticsScreen::showState(const AsyncValue<AnalyticsData> &value)
{
    m_refreshing->setVisible(value.isRefreshing());
    if (value.hasError()) {
        // The Facebook section goes when the figures page is left. showFigures builds a new one
        // when m_fb is null, so m_fb must read as null after this.
        delete m_fb;
        m_error->setText(QStringLiteral("Error loading analytics: ") + value.errorText());
        m_body->setCurrentWidget(m_error);
    } else if (value.hasValue()) {
        showFigures(value.value());
    } else {
        delete m_fb;
        m_body->setCurrentIndex(0);
    }
}

// Fills the figures page for one set of data and only then brings it to the front, so a
// half-filled page isn't shown. The cards are built anew each time, while the chart is kept and
// given new points.
void AnalyticsScreen::showFigures(const AnalyticsData &data)
{
    put(m_summarySlot, summaryRow(data));
    m_chart->setPoints(data.points, m_period);
    put(m_breakdownSlot, invoiceBreakdown(data));
    // Emptied first, so that a period with fewer than two points doesn't keep the growth card of
    // the one before.
    put(m_growthSlot, nullptr);
    if (data.points.size() >= 2) {
        auto *growth = new QWidget;
        auto *layout = new QVBoxLayout(growth);
        // The gap above the heading belongs to this widget and not to the column, so it disappears
        // with the card.
        layout->setContentsMargins(0, 24, 0, 0);
        layout->setSpacing(12);
        layout->addWidget(sectionHeader(AppIcon::TrendingUp, QStringLiteral("Growth Insight"),
                                        style::currentScheme().primary));
        layout->addWidget(growthCard(data.points));
        put(m_growthSlot, growth);
    }
    // The section is kept while new figures come in, so a change of period or a refresh that keeps
    // figures on screen doesn't build it again.
    if (!m_fb) {
        m_fb = new FbAnalyticsSection(m_container);
        put(m_fbSlot, m_fb);
    }
    m_body->setCurrentWidget(m_figures);
}

// Ties the screen's name to a function that builds it on request with the given container. The
// route's details aren't used, and the screen is returned without a parent.
void registerAnalyticsScreen(ScreenRegistry &registry)
{
    registry.registerScreen(QStringLiteral("AnalyticsScreen"),
                            [](const RouteMatch &, ProviderContainer &c) { return new AnalyticsScreen(c); });
}

} // namespace vormeld
