/*
 * Builds the start page and keeps it current from providers. The constructor lays out the scroll
 * area, a floating header and a stack of loader, error text and figures, then watches the
 * providers; the callbacks behind the cards store the new value in a member and refill the cards
 * from the members, so the figures may arrive in any order. Cards and sections are built once, by
 * showStats(), when it has statistics, the page has been shown and a first frame is out. Until
 * then the card methods find nothing to fill and return. A one-second timer renews the header from
 * the clock alone.
 */
#include "features/dashboard/dashboard_screen.h"

#include "data/core_providers.h"
#include "features/dashboard/dashboard_sections.h"
#include "features/mail/mailboxes.h"
#include "features/search/global_search.h"
#include "platform/async/clock.h"
#include "platform/backend/backend_client.h"
#include "platform/format/date_format.h"
#include "platform/format/money.h"
#include "platform/format/money_format.h"
#include "router/router_provider.h"
#include "router/screen_registry.h"
#include "services/settings/settings_providers.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/style_helpers.h"
#include "ui/theme/theme.h"
#include "ui/widgets/first_paint.h"
#include "ui/widgets/floating_header.h"
#include "ui/widgets/pull_to_refresh.h"
#include "ui/widgets/tappable.h"
#include "ui/widgets/vormeld_background.h"
#include "ui/widgets/vormeld_loader.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>

#include <algorithm>
#include <utility>
#include <cmath>

namespace vormeld {

using namespace analytics;
using icons::AppIcon;

namespace {

// The header floats over the scroll area, so this height is also the empty space the content
// begins with and what eventFilter() takes off the loader's height. One constant keeps the three
// in step.
constexpr int kHeaderExpanded = 160;
constexpr int kHeaderCollapsed = 56;
constexpr int kCardRowHeight = 140;
// Used both as the strip's spacing and in the sum of statRowInset(); with two different values the
// cards would no longer sit centred.
constexpr int kCardGap = 12;
constexpr int kBodyInset = 16;
constexpr int kLoaderSize = 80;

const QColor kBlue400{0x42, 0xA5, 0xF5};
const QColor kGreen400{0x66, 0xBB, 0x6A};
const QColor kRed400{0xEF, 0x53, 0x50};
const QColor kOrange400{0xFF, 0xA7, 0x26};
const QColor kPurple400{0xAB, 0x47, 0xBC};
const QColor kTeal400{0x26, 0xA6, 0x9A};
const QColor kGreen600{0x43, 0xA0, 0x47};
// Stands on a card whose figure is not known, so that it can't be mistaken for a real 0.
const QString kMissing = QStringLiteral("—");

// A one-line label whose font shrinks (never grows) so that its text fits its width.
class FitLabel : public QLabel
{
public:
    // The horizontal policy ignores the text's own width, so a long text can't widen the layout
    // around it; the layout decides the width and fit() adapts the font to it.
    FitLabel(qreal units, const QColor &color, int weight) : m_units(units), m_weight(weight)
    {
        // The greeting carries the business name, which may hold any characters: as plain text a
        // "<" in it is shown as typed instead of being read as markup.
        setTextFormat(Qt::PlainText);
        setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(style::css(color)));
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setFont(style::unitFont(units, weight));
        // Holds the height of the full-size font, so the parts below don't move up when a longer
        // text makes the font smaller.
        setMinimumHeight(QFontMetrics(font()).height());
    }
    void setFitted(const QString &text)
    {
        // The header sets its greeting again every second; leaving here on an equal text spares
        // the measuring in fit().
        if (text == this->text())
            return;
        setText(text);
        // Measured at the width its layout gives it: a label not on the
        // screen is fitted when it is shown (each measure shapes the text
        // again, an emoji's picture decoded each time).
        if (isVisible())
            fit();
        else
            m_fitPending = true;
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        // A new width fits the text even while the label is hidden. This also clears a pending
        // fit, so showEvent() has nothing left to do after it.
        QLabel::resizeEvent(event);
        fit();
    }

    void showEvent(QShowEvent *event) override
    {
        QLabel::showEvent(event);
        if (m_fitPending)
            fit();
    }

private:
    void fit()
    {
        // Starts from the full size each time, not from the font in use, so a text that was shrunk
        // grows back when the label widens or the text gets shorter.
        m_fitPending = false;
        QFont f = style::unitFont(m_units, m_weight);
        // At least 1, as a label not yet laid out can have no width, and a zero would ask for a
        // font of no size.
        const int room = std::max(1, contentsRect().width());
        int needed = QFontMetrics(f).horizontalAdvance(text());
        if (needed > room && needed > 0) {
            // The size is cut in proportion: 12 points with 150 pixels needed and 100 at hand
            // gives 12 x 100 / 150 = 8 points. The floor of 1 point keeps the size valid; at that
            // floor the text may still be wider than the label.
            f.setPointSizeF(std::max(1.0, f.pointSizeF() * room / needed));
            needed = QFontMetrics(f).horizontalAdvance(text());
        }
        // Glyph widths do not shrink in proportion at every size: smaller
        // still until the text is whole.
        while (f.pointSizeF() > 1.0 && needed > room) {
            f.setPointSizeF(std::max(1.0, f.pointSizeF() - 0.25));
            needed = QFontMetrics(f).horizontalAdvance(text());
        }
        // Setting a font makes the layout work again, so an unchanged one is not set.
        if (f != font())
            setFont(f);
    }

    qreal m_units;
    int m_weight;
    bool m_fitPending = false;
};

QLabel *whiteLabel(const QString &text, qreal units, double opacity, int weight = QFont::Normal)
{
    return textLabel(text, units, style::withAlpha(Qt::white, opacity), weight);
}

// The look-alike search field: a click anywhere on it runs `open`.
class SearchField : public QFrame
{
public:
    explicit SearchField(std::function<void()> open)
    {
        // The style sheet selects by this name, so the border and fill apply to the field itself
        // and not to the icon and hint inside it.
        setObjectName(QStringLiteral("dashboardSearch"));
        setFixedHeight(42);
        makeTappable(this, std::move(open), TapKeys::EnterAndSpace, 14);
        setStyleSheet(QStringLiteral("#dashboardSearch { background: %1; border: 1px solid %2; border-radius: 14px; }")
                          .arg(style::css(style::withAlpha(Qt::white, 0.18)),
                               style::css(style::withAlpha(Qt::white, 0.30))));
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(14, 0, 14, 0);
        layout->setSpacing(10);
        layout->addWidget(iconLabel(AppIcon::Search, style::withAlpha(Qt::white, 0.85), 20));
        QLabel *hint = whiteLabel(QStringLiteral("Search customers, invoices, appointments…"), 14, 0.75);
        hint->setObjectName(QStringLiteral("dashboardSearchHint"));
        // Lets the hint be cut off in a narrow window rather than hold the whole header at its
        // width.
        hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        layout->addWidget(hint, 1);
    }
};

} // namespace

QString dashboardGreeting(const QTime &time)
{
    // The hours are tested upwards, so the first match decides: 00:30 is already "Good morning",
    // 12:00 is "Good afternoon", and 17:00 falls through to "Good evening".
    if (time.hour() < 12)
        return QStringLiteral("Good morning");
    if (time.hour() < 17)
        return QStringLiteral("Good afternoon");
    return QStringLiteral("Good evening");
}

QString dashboardName(const QString &businessName, const QString &email)
{
    if (!businessName.isEmpty())
        return businessName;
    // No "@" gives -1, which is also the result for the empty address of a signed-out user; both
    // end in "there".
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    return at >= 0 ? email.left(at) : QStringLiteral("there");
}

QString monthlyProfitText(const Money &profit)
{
    // Money counts cents, so the limit of 100000 is $1,000. Dividing by 10000 gives tenths of a
    // thousand: 134000 cents become 13, written with one decimal as "1.3" and shown as "$1.3k".
    // Below the limit the division by 100 gives whole dollars, so 99900 cents show as "$999". A
    // loss of any size takes the second way: -500000 cents show as "$-5000".
    if (profit >= Money::fromCents(100000)) // thousands with one decimal: tenths of $1,000
        return QStringLiteral("$") + fixedPointText(*roundedRatio(profit.cents(), 10000), 1) + QStringLiteral("k");
    return QStringLiteral("$") + fixedPointText(*roundedRatio(profit.cents(), 100), 0);
}

int statCardWidth(const QString &textSize)
{
    // Rounded before it is clamped: a scale of 1.15 gives 115, while 0.85 gives 85 and is raised
    // to 90.
    return std::clamp(int(std::lround(textScaleFor(textSize) * 100)), 90, 160);
}

int statRowInset(int availableWidth, int cardWidth)
{
    // Seven cards and the six gaps between them, to match what buildCardRow() makes. With cards of
    // 100 the row is 700 + 72 = 772 wide: in 1000 pixels each side gets 114, in 700 the result
    // would be negative and becomes 0.
    const int cards = 7 * cardWidth + 6 * kCardGap;
    return std::max(0, (availableWidth - cards) / 2);
}

// ---- LiveClock

LiveClock::LiveClock(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("liveClock"));
    setStyleSheet(QStringLiteral("#liveClock { background: %1; border: 1px solid %2; border-radius: 12px; }")
                      .arg(style::css(QColor(0, 0, 0, 64)), style::css(style::withAlpha(Qt::white, 0.15))));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->setSpacing(4);
    m_time = whiteLabel(QString(), 28, 1.0, QFont::Bold);
    m_time->setObjectName(QStringLiteral("liveClockTime"));
    layout->addWidget(m_time, 0, Qt::AlignBottom);
    auto *small = new QVBoxLayout;
    // The bottom margin lifts the small column a little, as its lines are set against the bottom
    // of the much larger digits.
    small->setContentsMargins(0, 0, 0, 4);
    small->setSpacing(0);
    m_period = whiteLabel(QString(), 10, 0.70, QFont::Medium);
    m_period->setObjectName(QStringLiteral("liveClockPeriod"));
    m_seconds = whiteLabel(QString(), 13, 0.60, QFont::Medium);
    m_seconds->setObjectName(QStringLiteral("liveClockSeconds"));
    small->addWidget(m_period);
    small->addWidget(m_seconds);
    layout->addLayout(small);
    // The alignment can be set only once the column is in the row, because the layout looks it up
    // among its own items.
    layout->setAlignment(small, Qt::AlignBottom);
}

void LiveClock::setTime(const QDateTime &time)
{
    // One moment is split over three labels: 15:04:09 puts "3:04" in the large one, the day period
    // above, and ":09" below it. The labels are empty until the first call.
    m_time->setText(formatDateTime(time, u"h:mm"));
    m_period->setText(formatDateTime(time, u"a"));
    m_seconds->setText(QStringLiteral(":") + formatDateTime(time, u"ss"));
}

// ---- StatCard

StatCard::StatCard(AppIcon icon, const QString &label, const QColor &color, std::function<void()> action,
                   QWidget *parent)
    : Card(16, std::nullopt, parent), m_label(label)
{
    setObjectName(QStringLiteral("statCard"));
    makeTappable(this, std::move(action), TapKeys::EnterAndSpace, 16);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 16, 12, 16 + 4);
    layout->setSpacing(0);
    auto *badge = new Tinted(style::withAlpha(color, 0.15), std::nullopt, 8);
    badge->setFixedSize(30, 30);
    auto *badgeLayout = new QVBoxLayout(badge);
    badgeLayout->setContentsMargins(6, 6, 6, 6);
    badgeLayout->addWidget(iconLabel(icon, color, 18));
    layout->addWidget(badge);
    layout->addSpacing(8);
    auto *value = new FitLabel(20, color, QFont::Bold);
    value->setObjectName(QStringLiteral("statValue"));
    // Kept as a plain QLabel because FitLabel is local to the source file. It is set nowhere else,
    // which is what the cast in setValue() rests on.
    m_value = value;
    layout->addWidget(m_value);
    auto *caption = new FitLabel(10, VormeldAdaptive(this).textSecondary(), QFont::Normal);
    caption->setObjectName(QStringLiteral("statLabel"));
    caption->setFitted(label);
    layout->addWidget(caption);
    layout->addStretch(1);
}

void StatCard::setValue(const QString &value)
{
    static_cast<FitLabel *>(m_value)->setFitted(value);
}

QString StatCard::value() const
{
    return m_value->text();
}

// ---- DashboardScreen

DashboardScreen::DashboardScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent), m_container(container)
{
    setObjectName(QStringLiteral("dashboardScreen"));
    // Comes before the header and the watches: the greeting, the date and the month of the profit
    // are all taken from it.
    m_now = m_container.read(clockProvider)->now().toLocalTime();

    // The page is in its background, and the background in the screen,
    // before anything goes in: a part put in is styled under the ancestors it
    // keeps, and nothing is styled again when the page moves in.
    auto *page = new QWidget;
    auto *background = new VormeldBackground(page, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(background);
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("dashboardScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport and the content paint no fill of their own, so the page's background shows
    // through them.
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("dashboardContent"));
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(kBodyInset, 0, kBodyInset, 0);
    column->setSpacing(0);
    column->addSpacing(kHeaderExpanded);

    // Holds the loader, the error text and the figures, one of which is shown at a time;
    // showStats() alone chooses which.
    m_body = new QStackedWidget;
    m_body->setObjectName(QStringLiteral("dashboardBody"));
    m_loader = new QWidget;
    auto *loaderLayout = new QVBoxLayout(m_loader);
    loaderLayout->setContentsMargins(0, 0, 0, 0);
    loaderLayout->addWidget(new VormeldLoader(kLoaderSize), 0, Qt::AlignCenter);
    m_body->addWidget(m_loader);
    m_loaderPainted = new FirstPaint(m_loader);
    m_error = style::plainLabel(QString(), 14);
    m_error->setObjectName(QStringLiteral("dashboardError"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_body->addWidget(m_error);
    m_loaded = new QWidget;
    m_loaded->setObjectName(QStringLiteral("dashboardLoaded"));
    auto *loaded = new QVBoxLayout(m_loaded);
    loaded->setContentsMargins(0, 20, 0, 0);
    loaded->setSpacing(0);
    // The stat cards and the sections are built with the first statistics: until
    // then the loader shows, and a start need not wait for them.
    m_body->addWidget(m_loaded);
    column->addWidget(m_body, 1);
    m_scroll->setWidget(content);
    pageLayout->addWidget(m_scroll);

    m_header = new FloatingHeader(m_scroll, kHeaderExpanded, kHeaderCollapsed);
    auto *headerLayout = new QVBoxLayout(m_header->content());
    headerLayout->setContentsMargins(kBodyInset, 0, kBodyInset, 12);
    headerLayout->setSpacing(0);
    headerLayout->addStretch(1);
    // Needs m_scroll, which the pull gesture is tied to, and has to run before the watches below,
    // whose callbacks write to the labels it makes.
    headerLayout->addWidget(buildHeaderContent());
    m_scroll->viewport()->installEventFilter(this);

    // A change of settings can bring another business name and another text size, so both the
    // greeting and the card widths follow it.
    m_container.watch(settingsProvider, this, [this](const AppSettings &) {
        showHeader();
        applyCardWidths();
    });
    // watch() returns the value at hand and calls back for later ones. The callbacks store first
    // and refill afterwards, since showCardValues() reads the members and not the argument.
    m_unread = m_container.watch(totalUnreadMailProvider, this, [this](const int &count) {
        m_unread = count;
        showCardValues();
    });
    m_unreadKnown = m_container.watch(unreadMailKnownProvider, this, [this](const bool &known) {
        m_unreadKnown = known;
        showCardValues();
    });
    m_invoices = m_container.watch(invoiceDashboardProvider, this, [this](const AsyncValue<InvoiceDashboardData> &v) {
        m_invoices = v;
        showCardValues();
    });
    const QDate today = m_now.date();
    // The provider is keyed by the first of the month, so 17 July and 30 July both ask for the
    // entry of 1 July. The key is stored because refresh() has to name the same entry.
    m_profitMonth = QDate(today.year(), today.month(), 1);
    m_profit = m_container.watch(monthlyProfitProvider(m_profitMonth), this,
                                 [this](const AsyncValue<Money> &v) {
                                     m_profit = v;
                                     showCardValues();
                                 });
    // Read by the sections; watched here too so it loads with the page.
    m_container.watch(upcomingScheduledPostsProvider, this, [](const AsyncValue<QList<QVariantMap>> &) {});
    // At this point the page has not been shown, so figures that are already there lead to the
    // loader for now, and showEvent() builds the cards from them.
    showStats(m_container.watch(dashboardStatsProvider, this,
                                [this](const AsyncValue<DashboardStats> &v) { showStats(v); }));
    // A later visit shows the figures of the last one at once, in the page's
    // first frame (the window is on the screen already); the one-shot reads
    // run again behind them (the invoice cards follow live rows).
    if (m_stats.hasValue()) {
        // Set before the page is shown, so that showEvent() builds the cards at once instead of
        // waiting for the loader to be painted.
        m_firstFrameOut = true;
        m_container.invalidate(dashboardStatsProvider);
    }
    // On a first visit there is no value: the read has just been started by the watch above and is
    // left to finish.
    if (m_container.read(upcomingScheduledPostsProvider).hasValue())
        m_container.invalidate(upcomingScheduledPostsProvider);
    showHeader();
    applyCardWidths();

    // The timer is held by the page, so it ends with it and can't call into a page that is gone.
    m_timer = m_container.read(clockProvider)->callAfter(std::chrono::seconds(1), [this] { tick(); });
}

DashboardScreen::~DashboardScreen() = default;

QWidget *DashboardScreen::buildHeaderContent()
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The text column takes the spare width and the clock keeps its own, so a long business name
    // shrinks the greeting and doesn't push the clock aside.
    auto *greeting = new FitLabel(22, Qt::white, QFont::Bold);
    greeting->setObjectName(QStringLiteral("dashboardGreeting"));
    auto *shadow = new QGraphicsDropShadowEffect(greeting);
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 1);
    shadow->setColor(QColor(0, 0, 0, 70));
    greeting->setGraphicsEffect(shadow);
    m_greeting = greeting;
    m_date = whiteLabel(QString(), 15, 0.82);
    m_date->setObjectName(QStringLiteral("dashboardDate"));
    texts->addWidget(m_greeting);
    texts->addWidget(m_date);
    row->addLayout(texts, 1);
    m_clock = new LiveClock;
    row->addWidget(m_clock, 0, Qt::AlignVCenter);
    layout->addLayout(row);

    auto *searchRow = new QHBoxLayout;
    searchRow->setSpacing(8);
    searchRow->addWidget(new SearchField([this] { showGlobalSearch(this, m_container); }), 1);
    auto *pull = new PullToRefresh(m_scroll, this);
    connect(pull, &PullToRefresh::refreshRequested, this, &DashboardScreen::refresh);
    QToolButton *button = pull->makeButton(Qt::white, box);
    button->setObjectName(QStringLiteral("dashboardRefresh"));
    searchRow->addWidget(button);
    layout->addLayout(searchRow);
    return box;
}

QWidget *DashboardScreen::buildCardRow()
{
    // Sets m_cardRow, m_cardLayout and m_cards, which applyCardWidths() and showCardValues()
    // depend on. It must run once per page: a second run would append seven more cards, and
    // showCardValues() fills them only when there are exactly seven.
    m_cardRow = new QScrollArea;
    m_cardRow->setObjectName(QStringLiteral("statCardRow"));
    m_cardRow->setFixedHeight(kCardRowHeight);
    m_cardRow->setFrameShape(QFrame::NoFrame);
    // The strip fills the row when the cards fit, which gives the inset its room, and keeps its
    // minimum width when they don't, so the row scrolls sideways.
    m_cardRow->setWidgetResizable(true);
    m_cardRow->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_cardRow->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_cardRow->viewport()->setAutoFillBackground(false);
    m_cardRow->installEventFilter(this);
    auto *strip = new QWidget;
    strip->setAutoFillBackground(false);
    m_cardLayout = new QHBoxLayout(strip);
    m_cardLayout->setContentsMargins(0, 0, 0, 0);
    m_cardLayout->setSpacing(kCardGap);
    struct CardKind
    {
        AppIcon icon;
        QString label;
        QColor color;
        QString location;
    };
    // The order is binding: showCardValues() fills the cards by their place in this list, from 0
    // for "Customers" to 6 for "Monthly Profit". A card moved or added here needs the same change
    // there, and a new number of cards also in statRowInset().
    const QList<CardKind> kinds{
        {AppIcon::PeopleFilled, QStringLiteral("Customers"), kBlue400, QStringLiteral("/customers")},
        {AppIcon::Robot, QStringLiteral("AI Assist"), kGreen400, QStringLiteral("/conversations")},
        {AppIcon::MailUnread, QStringLiteral("Unread Mail"), kRed400, QStringLiteral("/gmail")},
        {AppIcon::CalendarEvent, QStringLiteral("Appt. Today"), kOrange400, QStringLiteral("/schedule")},
        {AppIcon::CalendarMonth, QStringLiteral("Appt. This Week"), kPurple400, QStringLiteral("/schedule")},
        {AppIcon::ReceiptFilled, QStringLiteral("Inv. Pending"), kTeal400, QStringLiteral("/invoices")},
        {AppIcon::TrendingUp, QStringLiteral("Monthly Profit"), kGreen600, QStringLiteral("/invoices")},
    };
    for (const CardKind &kind : kinds) {
        // Copied into the click action, because the list ends with this method while the card
        // lives on.
        const QString location = kind.location;
        auto *card = new StatCard(kind.icon, kind.label, kind.color, [this, location] { go(location); });
        card->setProperty("location", location);
        m_cardLayout->addWidget(card);
        m_cards.append(card);
    }
    // Takes up the odd pixel that halving the spare width can leave over.
    m_cardLayout->addStretch(1);
    m_cardRow->setWidget(strip);
    return m_cardRow;
}

void DashboardScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Statistics that came before the page was shown were only stored, so they are handed to
    // showStats() again now that the cards may be built. Once the sections exist, showing the page
    // again changes nothing here.
    m_inWindow = true;
    if (!m_sections && m_stats.hasValue())
        showStats(m_stats);
}

bool DashboardScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        // The inset depends on the outer width of the row, which a change of the strip's margins
        // does not alter, so this can't set off another resize. Before the cards are built
        // m_cardRow is null and matches no watched object.
        if (watched == m_cardRow)
            applyRowInset();
        else if (watched == m_scroll->viewport()) // the first load's loader, centred below the header
            m_loader->setMinimumHeight(std::max(0, m_scroll->viewport()->height() - kHeaderExpanded));
    }
    // The resize is only observed; the event goes on to the widget it was meant for.
    return QWidget::eventFilter(watched, event);
}

void DashboardScreen::refresh()
{
    // The figures on screen stay until the new ones arrive; the other
    // providers keep their values, except a read that failed: nothing else
    // reads it again while the page stays open.
    m_container.invalidate(dashboardStatsProvider);
    // Both figures come from the same live rows, so a failure of either restarts the rows first
    // and then the two streams made from them. When neither failed, the rows stay as they are and
    // keep updating the cards by themselves.
    if (m_invoices.hasError() || m_profit.hasError()) {
        m_container.invalidate(analyticsRowsProvider);
        m_container.invalidate(invoiceDashboardProvider);
        m_container.invalidate(monthlyProfitProvider(m_profitMonth));
    }
    if (m_container.read(upcomingScheduledPostsProvider).hasError())
        m_container.invalidate(upcomingScheduledPostsProvider);
}

void DashboardScreen::tick()
{
    // From the values at hand: nothing is sent.
    m_now = m_container.read(clockProvider)->now().toLocalTime();
    // The time is read from the clock at each tick and not counted up, so a late tick shows the
    // right second and delays don't add up. Each tick then arms the next one.
    showHeader();
    m_timer = m_container.read(clockProvider)->callAfter(std::chrono::seconds(1), [this] { tick(); });
}

void DashboardScreen::showHeader()
{
    const AppSettings settings = m_container.read(settingsProvider);
    // Stays empty without a client or a session; dashboardName() then uses the business name, or
    // "there" when that is empty too.
    QString email;
    if (BackendClient *client = m_container.read(backendClientProvider)) {
        if (const auto &session = client->auth().currentSession())
            email = session->user.email;
    }
    static_cast<FitLabel *>(m_greeting)
        ->setFitted(dashboardGreeting(m_now.time()) + QStringLiteral(", ") + dashboardName(settings.businessName, email)
                    + QStringLiteral(" 👋"));
    m_date->setText(formatDateTime(m_now, u"EEEE, MMMM d"));
    m_clock->setTime(m_now);
}

void DashboardScreen::showStats(const AsyncValue<DashboardStats> &stats)
{
    // Stored before any early return, because showEvent() and the wait for the first frame call
    // this method again with the stored value.
    m_stats = stats;
    // Tested before the value, so a failed read shows its message even if an older value is still
    // held. A read in progress that holds a value passes both tests, and the figures stay on
    // screen.
    if (stats.hasError()) {
        m_error->setText(QStringLiteral("Error loading dashboard: ") + stats.errorText());
        m_body->setCurrentWidget(m_error);
        return;
    }
    if (!stats.hasValue()) {
        m_body->setCurrentWidget(m_loader);
        return;
    }
    if (!m_sections) {
        // Built where they stay: a tree built before the page is put in its
        // window is styled all over again there.
        if (!m_inWindow) {
            m_body->setCurrentWidget(m_loader);
            return;
        }
        // A start whose figures come before the window's first frame shows the
        // window with the loader first: the cards and sections take a while
        // to build.
        if (!m_firstFrameOut) {
            // The frame waited for is the loader's first paint, so the loader has to be the one on
            // show.
            m_body->setCurrentWidget(m_loader);
            // One wait is enough: statistics that arrive meanwhile replace m_stats, and the
            // callback shows whatever is stored by then, be it newer figures or an error.
            if (!m_waitingForFrame) {
                m_waitingForFrame = true;
                m_loaderPainted->then([this] {
                    m_firstFrameOut = true;
                    showStats(m_stats);
                });
            }
            return;
        }
        // The sections are created once; later statistics skip this block and go straight to
        // setStats(), so the widgets are kept.
        auto *loaded = static_cast<QVBoxLayout *>(m_loaded->layout());
        loaded->addWidget(buildCardRow());
        loaded->addSpacing(24);
        // Earlier calls found no cards, so the new ones get their width and the row its inset
        // here.
        applyCardWidths();
        m_sections = new DashboardSections(m_container);
        m_sections->setObjectName(QStringLiteral("dashboardSections"));
        loaded->addWidget(m_sections);
    }
    // Sections and cards are filled before the page is switched, so it does not appear with empty
    // values.
    m_sections->setStats(stats.value());
    showCardValues();
    m_body->setCurrentWidget(m_loaded);
}

void DashboardScreen::showCardValues()
{
    // The watches can call this before the cards are built. Nothing is lost by leaving, as
    // showStats() calls it again right after building them.
    if (m_cards.size() != 7)
        return;
    const auto whole = [](int n) { return QString::number(n); };
    // Without statistics these four cards keep what they show, unlike the three below, which fall
    // back to the dash.
    if (const auto stats = m_stats.valueOrNull()) {
        m_cards[0]->setValue(whole(stats->customerCount));
        m_cards[1]->setValue(whole(stats->conversationCount));
        m_cards[3]->setValue(whole(stats->appointmentsToday));
        m_cards[4]->setValue(whole(stats->appointmentsThisWeek));
    }
    m_cards[2]->setValue(m_unreadKnown ? whole(m_unread) : kMissing); // a 0 while loading or failed is no count
    // An error counts as no figure even when an older one is still held, so the card shows the
    // dash and not an outdated number. The profit is treated the same way.
    const auto invoices = m_invoices.hasError() ? std::nullopt : m_invoices.valueOrNull();
    m_cards[5]->setValue(invoices ? whole(invoices->openCount) : kMissing);
    const auto profit = m_profit.hasError() ? std::nullopt : m_profit.valueOrNull();
    m_cards[6]->setValue(profit ? monthlyProfitText(*profit) : kMissing);
}

void DashboardScreen::applyCardWidths()
{
    // The widths come before the inset, which is worked out from the same card width. Before the
    // cards exist the loop has nothing to do and applyRowInset() returns at once.
    const int width = statCardWidth(m_container.read(settingsProvider).textSize);
    for (StatCard *card : std::as_const(m_cards))
        card->setFixedWidth(width);
    applyRowInset();
}

void DashboardScreen::applyRowInset()
{
    if (!m_cardRow)
        return;
    const int inset = statRowInset(m_cardRow->width(), statCardWidth(m_container.read(settingsProvider).textSize));
    m_cardLayout->setContentsMargins(inset, 0, inset, 0);
}

void DashboardScreen::go(const QString &location)
{
    m_container.read(routerProvider)->go(location);
}

void prepareDashboardScreen(const QString &themeId, const QSize &pageSize, qreal devicePixelRatio)
{
    // The size is the one the constructor gives its loader; another one here would ready a picture
    // the page does not show.
    VormeldLoader::prepare(kLoaderSize, devicePixelRatio);
    VormeldBackground::prepare(themeId, pageSize, devicePixelRatio);
}

void registerDashboardScreen(ScreenRegistry &registry)
{
    // Registering builds no page: each call of this function makes a new one, owned by the parent
    // it is given.
    registry.registerScreen(QStringLiteral("DashboardScreen"),
                            [](const RouteMatch &, ProviderContainer &c, QWidget *parent) {
                                return new DashboardScreen(c, parent);
                            });
}

} // namespace vormeld
