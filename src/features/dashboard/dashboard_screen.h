#pragma once

#include "features/analytics/analytics_cards.h"
#include "features/dashboard/dashboard_data.h"
#include "platform/state/async_value.h"

#include <QDateTime>
#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QStackedWidget;

namespace vormeld {

class ClockTimer;
class DashboardSections;
class FirstPaint;
class FloatingHeader;
class ProviderContainer;
class ScreenRegistry;

// "Good morning" before 12, "Good afternoon" from 12 to 16, "Good evening" from 17.
QString dashboardGreeting(const QTime &time);
// The business name when it is not empty, else the e-mail address before its
// first "@", else "there".
QString dashboardName(const QString &businessName, const QString &email);
// "$1.3k" from 1,000 on (thousands with one decimal), else whole dollars: "$999", "$-50".
QString monthlyProfitText(const Money &profit);
// The stat cards' width for a text size: its scale x 100, within 90..160.
int statCardWidth(const QString &textSize);
// The stat-card row's inset on each side, centring seven cards of `cardWidth`
// and six gaps of 12 in `availableWidth`; 0 when they do not fit (the row
// then scrolls).
int statRowInset(int availableWidth, int cardWidth);

// The time "h:mm" beside a small column of the day period above ":ss", on a
// dark rounded box.
class LiveClock : public QFrame
{
    Q_OBJECT
public:
    explicit LiveClock(QWidget *parent = nullptr);
    void setTime(const QDateTime &time);

private:
    QLabel *m_time;
    QLabel *m_period;
    QLabel *m_seconds;
};

// One figure of the stat-card row: icon, value and label; a click anywhere on
// it runs its action.
class StatCard : public analytics::Card
{
    Q_OBJECT
public:
    StatCard(icons::AppIcon icon, const QString &label, const QColor &color, std::function<void()> action,
             QWidget *parent = nullptr);
    void setValue(const QString &value);
    QString value() const;
    QString label() const { return m_label; }

private:
    QString m_label;
    QLabel *m_value;
};

// The Dashboard tab, the start page: the greeting, the date, a live clock and
// the search field in a floating header; below them the seven stat cards and
// the sections. F5, the refresh button and a pull past the top load the
// statistics anew, and any other figures whose read failed; the figures shown
// stay until the new ones arrive.
class DashboardScreen : public QWidget
{
    Q_OBJECT
public:
    explicit DashboardScreen(ProviderContainer &container, QWidget *parent = nullptr);
    ~DashboardScreen() override;

    void refresh();
    // The moment the header shows, renewed every second.
    QDateTime shownTime() const { return m_now; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildHeaderContent();
    QWidget *buildCardRow();
    void tick();
    void showHeader();
    void showStats(const AsyncValue<DashboardStats> &stats);
    void showCardValues();
    void applyCardWidths();
    void applyRowInset();
    void go(const QString &location);

    ProviderContainer &m_container;
    QDateTime m_now;
    std::unique_ptr<ClockTimer> m_timer;
    FloatingHeader *m_header = nullptr;
    QLabel *m_greeting = nullptr;
    QLabel *m_date = nullptr;
    LiveClock *m_clock = nullptr;
    QScrollArea *m_scroll = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_loader = nullptr;
    FirstPaint *m_loaderPainted = nullptr;
    QLabel *m_error = nullptr;
    QWidget *m_loaded = nullptr;
    QScrollArea *m_cardRow = nullptr;
    QHBoxLayout *m_cardLayout = nullptr;
    QList<StatCard *> m_cards;
    QPointer<DashboardSections> m_sections;
    AsyncValue<DashboardStats> m_stats;
    AsyncValue<InvoiceDashboardData> m_invoices;
    AsyncValue<Money> m_profit;
    QDate m_profitMonth; // the month the profit card watches
    int m_unread = 0;
    bool m_unreadKnown = false;
    bool m_inWindow = false;        // shown once: the cards and sections are built in their place
    bool m_firstFrameOut = false;   // the window has shown a frame since the page was made
    bool m_waitingForFrame = false; // the cards wait for that frame
};

void registerDashboardScreen(ScreenRegistry &registry);

// Readies on worker threads what the page's first frame would otherwise make
// on the GUI thread (the logo of its loader, its own background composed for
// `pageSize` in the look `themeId`), for a start that will show it.
void prepareDashboardScreen(const QString &themeId, const QSize &pageSize, qreal devicePixelRatio);

} // namespace vormeld
