// Renders the dashboard's sections in a light and a dark preset, with figures
// and empty, to PNG files, to look at:
//   xvfb-run vormeld-dashboard-sections-gallery [output folder, default /tmp/dashboard-shots]
#include "sections_harness.h"

#include "support/gallery.h"
#include "ui/theme/app_theme_config.h"
#include "ui/theme/theme.h"
#include "ui/widgets/vormeld_background.h"

#include <QApplication>
#include <QDir>
#include <QScrollArea>

using namespace vormeld;
using namespace vormeld::test;

namespace {

// Each preset's theme is applied first, then a fresh SectionsApp is built for each picture, so
// nothing carries over from one shot to the next. For the shots with figures, fill() puts fixed
// values into the harness before shoot() builds the widgets, because the harness's providers read
// those values when they are computed. All sample times hang off the harness clock, not the real
// one.
QString iso(const QDateTime &moment)
{
    // Converting to UTC makes Qt::ISODate end the text in "Z", so it names one instant; a local
    // time would be written without any offset.
    return moment.toUTC().toString(Qt::ISODate);
}

void fill(SectionsApp &app)
{
    // The harness clock stands at 10:00 on 31 December 2026, so the offsets below cross the year:
    // two days ahead is 2 January 2027, forty days back is 21 November.
    const QDateTime now = app.clock.now().toLocalTime();
    app.stats.scheduledCount = 4;
    app.stats.completedCount = 12;
    app.stats.cancelledCount = 1;
    // The rows go from complete to sparse on purpose of layout: a2 has no title, a3 an empty
    // customer name and no start time.
    app.stats.upcomingAppointments = {
        {{"id", "a1"}, {"title", "Brake inspection"}, {"customer_name", "Ann Lee"}, {"start_time", iso(now.addSecs(3 * 3600))}},
        {{"id", "a2"}, {"customer_name", "Bob Ray"}, {"start_time", iso(now.addDays(2))}},
        {{"id", "a3"}, {"title", "Team meeting"}, {"customer_name", ""}},
    };
    app.stats.recentConversations = {
        {{"id", "c1"}, {"customer_name", "Ann Lee"}, {"subject", "Quote for the brake pads and the winter tyres we talked about"},
         {"last_message_at", iso(now.addSecs(-1800))}},
        {{"id", "c2"}, {"customer_name", QString::fromUtf8("😀 Dee")}, {"last_message_at", iso(now.addDays(-40))}},
        {{"id", "c3"}},
    };
    app.posts = {
        {{"id", "p1"}, {"platform", "facebook"}, {"content", "Winter tyres are in! Book your change-over this week and get 10% off the fitting."},
         {"scheduled_for", iso(now.addSecs(5 * 3600))}},
        {{"id", "p2"}, {"platform", "instagram"}, {"content", "Behind the scenes in the workshop"}, {"scheduled_for", iso(now.addDays(1))}},
        {{"id", "p3"}, {"scheduled_for", iso(now.addDays(9))}},
        {{"id", "p4"}, {"platform", "facebook"}, {"content", "Happy New Year"}, {"scheduled_for", iso(now.addDays(12))}},
    };
    // Set by hand, not summed from the rows: 312000 cents is 3,120.00, the 1,200 and 1,920 of the
    // open invoices below. Keep totals, counts and rows in step when changing one.
    app.invoices.billedTotal = Money::fromCents(1845075);
    app.invoices.outstandingTotal = Money::fromCents(312000);
    app.invoices.overdueCount = 1;
    app.invoices.openCount = 3;
    app.invoices.openInvoices = {
        {{"id", "i1"}, {"invoice_number", "INV-0042"}, {"customer_name", "Ann Lee"}, {"status", "overdue"},
         {"due_date", now.date().addDays(-3).toString(Qt::ISODate)}, {"_total", 1200.0}},
        {{"id", "i2"}, {"invoice_number", "INV-0043"}, {"customer_name", "Bob Ray Motors and Sons Limited"}, {"status", "sent"},
         {"due_date", now.date().addDays(14).toString(Qt::ISODate)}, {"_total", 1920.0}},
        {{"id", "i3"}, {"status", "sent"}},
    };
    // The senders cover a name with an address and a bare address; one thread lacks a snippet,
    // another a subject.
    QJsonArray threads{
        QJsonObject{{"id", "1"}, {"uid", 1}, {"from", "Ann Lee <ann@example.com>"}, {"subject", "Quote for the brake service"},
                    {"snippet", "Hi, could you send me the price for the brake pads we talked about on Tuesday?"},
                    {"date", iso(now.addSecs(-7200))}, {"unread", true}},
        QJsonObject{{"id", "2"}, {"uid", 2}, {"from", "<orders@supplier.example>"}, {"subject", "Your order has shipped"},
                    {"date", iso(now.addDays(-20))}, {"unread", true}},
        QJsonObject{{"id", "3"}, {"uid", 3}, {"from", "Bob Ray <bob@example.com>"}, {"snippet", "Thanks again!"},
                    {"date", iso(now.addYears(-1))}, {"unread", true}},
    };
    // The reply is registered before the account connects, so a fetch set off by the connection
    // already finds it.
    app.mail.reply("mail_imap_fetch", QJsonObject{{"threads", threads}, {"hasMore", false}});
    app.connect(domainMailConnectionProvider, "domain_mail_accounts", "hello@yourbusiness.com");
    // The unread total arrives through the event loop after the connection is up, so the shot has
    // to wait for it.
    waitFor([&app] { return app.container.read(totalUnreadMailProvider) > 0; });
}

void shoot(SectionsApp &app, const QString &out, const QString &name)
{
    auto *area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // The viewport, like the body below, paints no background of its own, so the wrapper's shows
    // through.
    area->viewport()->setAutoFillBackground(false);
    auto *body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(16, 20, 16, 0);
    auto *sections = new DashboardSections(app.container);
    // The statistics are handed over directly; the other figures reach the sections through the
    // container.
    sections->setStats(app.stats);
    layout->addWidget(sections);
    // The body gets its layout before this call, as QScrollArea requires for the widget to show;
    // the area then owns it.
    area->setWidget(body);
    VormeldAppWrapper window(area);
    window.resize(720, 2300);
    window.show();
    saveWindowShot(window, out, name, 600);
    // The upper part at full size, to look at the small print.
    window.grab(QRect(0, 0, 720, 760)).save(out + u'/' + name + QStringLiteral("-top.png"));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/dashboard-shots");
    QDir().mkpath(out);

    for (const char *preset : {"green_ice", "plain_dark"}) {
        applyTheme(app, AppThemeConfig::fromId(QString::fromLatin1(preset)), textScaleFor(QStringLiteral("medium")));
        const QString name = QString::fromLatin1(preset);
        {
            SectionsApp sections;
            fill(sections);
            shoot(sections, out, name + QStringLiteral("-figures"));
        }
        {
            // Left unfilled: default figures, empty lists and no connected mail account.
            SectionsApp sections;
            shoot(sections, out, name + QStringLiteral("-empty"));
        }
    }
    return 0;
}
