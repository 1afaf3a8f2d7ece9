// The dashboard's sections below the stat cards: which sections stand for which
// figures, the tiles' texts (day words by local calendar day, fallbacks for
// missing values), the unread mail taken from the mailboxes, and the quick
// actions with their dialogs and routes. New York time: the local date differs
// from the UTC date in the evening there.

#include "sections_harness.h"

#include "features/conversations/new_conversation_dialog.h"
#include "features/customers/customer_form_dialog.h"
#include "features/dashboard/dashboard_texts.h"
#include "features/dashboard/dashboard_views.h"
#include "features/schedule/appointment_form_dialog.h"
#include "support/test_main.h"
#include "support/time_zone.h"
#include "ui/theme/style_helpers.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace vormeld;
using namespace vormeld::test;

// Checks the dashboard's text functions with plain rows, then its section widgets inside a
// SectionsApp. The text tests hand rows and the fixed moment kNow to functions of the dashboard
// namespace, so they need no window. The widget tests fill the app's figures first and call show()
// afterwards; later changes get in through setStats(), an invalidated provider or a moved clock.
// They find widgets by object name and compare texts, colours, the route and the number of
// statistics runs. kNow is a global computed from local time, so the zone is set above it.
VORMELD_TEST_TIME_ZONE("America/New_York");

namespace {

// New Year's Eve, mid-morning in New York.
const QDateTime kNow = local(QDate(2026, 12, 31), QTime(10, 0));

// Gives the form in which most rows below hold their moments: 10:00 on December 31 in New York
// becomes "2026-12-31T15:00:00Z". The functions under test thus have to convert back to local time
// themselves.
QString iso(const QDateTime &moment)
{
    return moment.toUTC().toString(Qt::ISODate);
}

// A column left out is absent from the map, not null, and row({}) gives an empty row. A column
// named twice keeps its last value.
QVariantMap row(std::initializer_list<std::pair<QString, QVariant>> columns)
{
    QVariantMap map;
    for (const auto &[key, value] : columns)
        map.insert(key, value);
    return map;
}

// Collects from the whole tree under the parent, hidden labels included, in the order Qt finds
// them. An empty list means that no such label exists, which is different from a list with one
// empty text.
QStringList labelTexts(QWidget *parent, const char *name)
{
    QStringList texts;
    for (QLabel *label : parent->findChildren<QLabel *>(QLatin1String(name)))
        texts << label->text();
    return texts;
}

QVariantMap unreadThread(int n, bool unread = true)
{
    return row({{"id", QString::number(n)}, {"from", QStringLiteral("Sender %1 <s%1@x.io>").arg(n)},
                {"subject", QStringLiteral("Subject %1").arg(n)}, {"unread", unread}});
}

} // namespace

// The text tests come first and mostly run from "_data" rows. The section tests make their own
// SectionsApp, so a moved clock or a changed route does not reach the next test.
class TestDashboardSections : public QObject
{
    Q_OBJECT

private slots:
    // ---- texts

    void postTimes_data()
    {
        // A QVariant column can be invalid, which stands for a row without the key, or hold
        // something that is not a text.
        QTest::addColumn<QVariant>("scheduledFor");
        QTest::addColumn<QString>("expected");
        QTest::newRow("later today") << QVariant(iso(local(QDate(2026, 12, 31), QTime(15, 30)))) << "Today · 3:30 PM";
        // 02:00 UTC on Jan 1 is still the 31st in New York.
        QTest::newRow("UTC next day, local today") << QVariant("2027-01-01T02:00:00Z") << "Today · 9:00 PM";
        // Tomorrow has to be found across the turn of both the month and the year.
        QTest::newRow("January 1 seen on December 31")
            << QVariant(iso(local(QDate(2027, 1, 1), QTime(9, 0)))) << "Tomorrow · 9:00 AM";
        // January 31 shares today's day number; comparing days of the month alone would call it
        // "Today".
        QTest::newRow("same day number next month")
            << QVariant(iso(local(QDate(2027, 1, 31), QTime(9, 0)))) << "Jan 31 · 9:00 AM";
        // From the second day ahead the date takes the place of the day word.
        QTest::newRow("in two days") << QVariant(iso(local(QDate(2027, 1, 2), QTime(18, 5)))) << "Jan 2 · 6:05 PM";
        QTest::newRow("missing") << QVariant() << "";
        QTest::newRow("unparsable") << QVariant("next tuesday") << "";
        // A number is not read as a time and ends in the same empty text as a missing value.
        QTest::newRow("not a text") << QVariant(42) << "";
    }
    void postTimes()
    {
        QFETCH(QVariant, scheduledFor);
        QFETCH(QString, expected);
        QVariantMap post;
        // A missing value is left out rather than inserted as an invalid one, so the function
        // meets a row that lacks the key.
        if (scheduledFor.isValid())
            post.insert("scheduled_for", scheduledFor);
        // "Now" is passed as 15:00 UTC, and the day words still have to follow the New York
        // calendar.
        QCOMPARE(dashboard::postTime(post, kNow.toUTC()), expected);
    }

    void postPlatformsAndContent_data()
    {
        QTest::addColumn<QVariant>("platform");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("facebook") << QVariant("facebook") << "Facebook" << dashboard::kFacebookBlue;
        QTest::newRow("instagram") << QVariant("instagram") << "Instagram" << dashboard::kInstagramPink;
        QTest::newRow("both") << QVariant("both") << "FB + IG" << dashboard::kPurple;
        // A missing platform and an unknown one take the label and colour of "both".
        QTest::newRow("missing counts as both") << QVariant() << "FB + IG" << dashboard::kPurple;
        QTest::newRow("another platform") << QVariant("tiktok") << "FB + IG" << dashboard::kPurple;
    }
    void postPlatformsAndContent()
    {
        QFETCH(QVariant, platform);
        QFETCH(QString, label);
        QFETCH(QColor, colour);
        QVariantMap post;
        if (platform.isValid())
            post.insert("platform", platform);
        QCOMPARE(dashboard::postPlatform(post).label, label);
        QCOMPARE(dashboard::postPlatform(post).colour, colour);
        // The row has no content at this point; the empty text set next has to end in the same
        // fallback.
        QCOMPARE(dashboard::postContent(post), QStringLiteral("(No content)"));
        post.insert("content", "");
        QCOMPARE(dashboard::postContent(post), QStringLiteral("(No content)"));
    }

    void conversationTexts_data()
    {
        QTest::addColumn<QVariantMap>("conversation");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("time");
        // One hour before kNow and on the same local day, so the time of day is shown.
        QTest::newRow("today") << row({{"customer_name", "ann"}, {"last_message_at", iso(kNow.addSecs(-3600))}})
                               << "ann" << "A" << "9:00 AM";
        // The whole date is compared, not just day and month, so this does not pass for today. The
        // text leaves the year out all the same.
        QTest::newRow("a year back on today's date")
            << row({{"customer_name", "Bob"}, {"last_message_at", iso(kNow.addYears(-1))}}) << "Bob" << "B"
            << "Dec 31";
        // 03:00 UTC is 22:00 on December 30 in New York, so neither a time of day nor "Dec 31"
        // would be right.
        QTest::newRow("yesterday evening, today in UTC")
            << row({{"customer_name", "Cy"}, {"last_message_at", "2026-12-31T03:00:00Z"}}) << "Cy" << "C" << "Dec 30";
        // The emoji takes two UTF-16 units; cutting off a single QChar would leave half a
        // character.
        QTest::newRow("emoji name stays whole")
            << row({{"customer_name", QString::fromUtf8("😀 Dee")}}) << QString::fromUtf8("😀 Dee")
            << QString::fromUtf8("😀") << "";
        // The name falls back to "Customer" but the initial to "?", not to the "C" of that word.
        // An unreadable date gives no time at all.
        QTest::newRow("no name, bad date") << row({{"last_message_at", "soon"}}) << "Customer" << "?" << "";
    }
    void conversationTexts()
    {
        QFETCH(QVariantMap, conversation);
        QFETCH(QString, name);
        QFETCH(QString, initial);
        QFETCH(QString, time);
        QCOMPARE(dashboard::conversationName(conversation), name);
        QCOMPARE(dashboard::conversationInitial(conversation), initial);
        QCOMPARE(dashboard::conversationTime(conversation, kNow), time);
    }

    void appointmentTexts()
    {
        // An appointment shows weekday, date and time together. The function is given no "now", so
        // its text does not depend on the current day.
        const QVariantMap entry = row({{"title", "Brake check"}, {"start_time", iso(local(QDate(2027, 1, 4), QTime(14, 0)))}});
        QCOMPARE(dashboard::appointmentTitle(entry), QStringLiteral("Brake check"));
        QCOMPARE(dashboard::appointmentTime(entry), QStringLiteral("Mon, Jan 4 · 2:00 PM"));
        // Title and time fall back separately: a fixed word for the one, an empty text for the
        // other.
        const QVariantMap bare = row({{"start_time", "not a time"}});
        QCOMPARE(dashboard::appointmentTitle(bare), QStringLiteral("Appointment"));
        QCOMPARE(dashboard::appointmentTime(bare), QString());
    }

    void invoiceTexts_data()
    {
        QTest::addColumn<QVariantMap>("invoice");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("due");
        QTest::addColumn<bool>("overdue");
        QTest::addColumn<QColor>("colour");
        // The empty row gets a "—" for its number, no separator for the absent customer and no due
        // line.
        QTest::newRow("no number, no customer") << row({}) << "#—" << "" << false << dashboard::kOrange;
        // A due date counts as overdue from that day on, not from the day after. The colour goes
        // by the status, which is missing here, and so stays orange. The date is a calendar day:
        // taken as midnight UTC it would come out as December 30 in New York.
        QTest::newRow("due today is overdue")
            << row({{"invoice_number", "INV-7"}, {"customer_name", "Ann"}, {"due_date", "2026-12-31"}})
            << "#INV-7 · Ann" << "Due Dec 31" << true << dashboard::kOrange;
        // An empty customer name counts as none, so no " · " follows the number.
        QTest::newRow("due tomorrow")
            << row({{"invoice_number", "INV-8"}, {"customer_name", ""}, {"due_date", "2027-01-01"}, {"status", "sent"}})
            << "#INV-8" << "Due Jan 1" << false << dashboard::kOrange;
        // Here the status says overdue as well, and that turns the colour red.
        QTest::newRow("overdue status, due last week")
            << row({{"invoice_number", "INV-2"}, {"due_date", "2026-12-24"}, {"status", "overdue"}}) << "#INV-2"
            << "Due Dec 24" << true << dashboard::kRed;
        QTest::newRow("unreadable due date") << row({{"invoice_number", "INV-9"}, {"due_date", "someday"}}) << "#INV-9"
                                             << "" << false << dashboard::kOrange;
    }
    void invoiceTexts()
    {
        QFETCH(QVariantMap, invoice);
        QFETCH(QString, headline);
        QFETCH(QString, due);
        QFETCH(bool, overdue);
        QFETCH(QColor, colour);
        QCOMPARE(dashboard::invoiceHeadline(invoice), headline);
        // The result is empty when the due date is missing or unreadable; the two comparisons
        // below turn that into an empty text and false.
        const auto line = dashboard::invoiceDue(invoice, kNow.toUTC());
        QCOMPARE(line ? line->text : QString(), due);
        QCOMPARE(line && line->overdue, overdue);
        QCOMPARE(dashboard::invoiceColour(invoice), colour);
    }

    void mailSenders_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("sender");
        QTest::newRow("name and address") << "Ann Lee <ann@x.io>" << "Ann Lee";
        // There is no name in front of the bracket to take, so the text stays whole.
        QTest::newRow("address in brackets alone") << "<ann@x.io>" << "<ann@x.io>";
        // A lone blank is no name either, and the text comes back with the blank still in front.
        QTest::newRow("blank before the brackets") << " <ann@x.io>" << " <ann@x.io>";
        QTest::newRow("bare address") << "ann@x.io" << "ann@x.io";
        QTest::newRow("empty") << "" << "(Unknown sender)";
    }
    void mailSenders()
    {
        QFETCH(QString, from);
        QFETCH(QString, sender);
        QCOMPARE(dashboard::mailSender(from), sender);
    }

    void mailDates_data()
    {
        QTest::addColumn<QVariant>("date");
        QTest::addColumn<QString>("expected");
        QTest::newRow("today") << QVariant(iso(kNow.addSecs(-2 * 3600))) << "8:00 AM";
        QTest::newRow("this year") << QVariant(iso(local(QDate(2026, 3, 3), QTime(9, 0)))) << "Mar 3";
        // An earlier year switches to month/day/two-digit year, where conversationTime() shows
        // just "Dec 31".
        QTest::newRow("last year") << QVariant(iso(local(QDate(2025, 12, 31), QTime(9, 0)))) << "12/31/25";
        QTest::newRow("missing") << QVariant() << "";
        // A readable date in the style of mail headers is not accepted; the rows that give a text
        // hold ISO dates.
        QTest::newRow("unparsable") << QVariant("Tue, 3 Mar 2026") << "";
    }
    void mailDates()
    {
        QFETCH(QVariant, date);
        QFETCH(QString, expected);
        QVariantMap thread;
        if (date.isValid())
            thread.insert("date", date);
        QCOMPARE(dashboard::mailDate(thread, kNow), expected);
        // None of the rows sets a subject, so the fallback is expected each time.
        QCOMPARE(dashboard::mailSubject(thread), QStringLiteral("(No subject)"));
    }

    void unreadThreadsTakeGmailFirstUpToFive()
    {
        // Two of these four count: "2" is marked as read, and "4" has no flag, which is taken as
        // read too.
        QList<QVariantMap> gmail{unreadThread(1), unreadThread(2, false), unreadThread(3), QVariantMap{{"id", "4"}}};
        QList<QVariantMap> domain;
        // Seven threads, 10 to 16, more than the limit of five.
        for (int n = 10; n < 17; ++n)
            domain << unreadThread(n);
        // Reduces the threads to their ids, so one comparison covers both choice and order.
        const auto ids = [](const QList<QVariantMap> &threads) {
            QStringList list;
            for (const QVariantMap &t : threads)
                list << t.value("id").toString();
            return list;
        };
        // 1 and 3 from Gmail come first, then 10, 11 and 12 fill the five places.
        QCOMPARE(ids(dashboard::unreadThreads(true, gmail, true, domain)), QStringList({"1", "3", "10", "11", "12"}));
        // A false flag shuts a mailbox out even though its threads are passed in.
        QCOMPARE(ids(dashboard::unreadThreads(false, gmail, true, domain)), QStringList({"10", "11", "12", "13", "14"}));
        // With the other mailbox shut out, the three free places stay empty.
        QCOMPARE(ids(dashboard::unreadThreads(true, gmail, false, domain)), QStringList({"1", "3"}));
    }

    // ---- sections

    void sectionsFollowTheirFigures()
    {
        SectionsApp app;
        // One count above 0 is enough to show the overview, and the other two pills then read 0.
        app.stats.cancelledCount = 1;
        // The second post has just an id, so it also shows that a card is made for a row without
        // platform, text or time.
        app.posts = {row({{"id", "p1"}, {"platform", "facebook"}, {"content", "Winter tyres are in"},
                          {"scheduled_for", iso(local(QDate(2027, 1, 1), QTime(9, 0)))}}),
                     row({{"id", "p2"}})};
        app.show();

        QVERIFY(app.section("scheduledPostsSection")->isVisible());
        QCOMPARE(app.visible("postCard").size(), 2);
        QWidget *card = app.visible("postCard").first();
        QCOMPARE(labelTexts(card, "postPlatform"), QStringList("Facebook"));
        QCOMPARE(labelTexts(card, "postContent"), QStringList("Winter tyres are in"));
        QCOMPARE(labelTexts(card, "postTime"), QStringList("Tomorrow · 9:00 AM"));

        QWidget *overview = app.section("appointmentOverviewSection");
        QVERIFY(overview->isVisible());
        QCOMPARE(labelTexts(overview, "pillValue"), QStringList({"0", "0", "1"}));
        QCOMPARE(labelTexts(overview, "pillLabel"), QStringList({"Scheduled", "Completed", "Cancelled"}));

        // No entries, no conversations: the empty states with their buttons.
        QCOMPARE(labelTexts(app.section("upcomingAppointmentsSection"), "emptyMessage"),
                 QStringList("No upcoming appointments"));
        QCOMPARE(labelTexts(app.section("recentConversationsSection"), "emptyMessage"),
                 QStringList("No conversations yet"));
        QVERIFY(!app.section("unreadMailSection")->isVisible()); // no unread mail

        // All status counts back to 0: no overview; no posts: no section at all.
        app.posts.clear();
        // The provider keeps its last answer, so the cleared list takes effect once it is made to
        // run again.
        app.container.invalidate(upcomingScheduledPostsProvider);
        DashboardStats next;
        next.upcomingAppointments = {row({{"id", "a1"}, {"title", "Brake check"}, {"customer_name", "Ann"}})};
        next.recentConversations = {row({{"id", "c1"}, {"customer_name", "Bob"}, {"subject", "Quote"}})};
        // Replaces the statistics of the living sections, which have to hide the overview and swap
        // their empty states for tiles in place.
        app.sections->setStats(next);
        QTRY_VERIFY(!app.section("scheduledPostsSection")->isVisible());
        settleSections();
        QVERIFY(app.visible("postCard").isEmpty());
        QVERIFY(!app.section("appointmentOverviewSection")->isVisible());
        QCOMPARE(app.visible("appointmentTile").size(), 1);
        QCOMPARE(labelTexts(app.visible("appointmentTile").first(), "tileCustomer"), QStringList("Ann"));
        QCOMPARE(app.visible("conversationTile").size(), 1);
        QCOMPARE(labelTexts(app.visible("conversationTile").first(), "tileSubject"), QStringList("Quote"));
        QVERIFY(app.visible("emptyMessage").isEmpty());

        // Tiles lead to their pages: the schedule by go, the conversation by push.
        QTest::mouseClick(app.visible("appointmentTile").first(), Qt::LeftButton);
        QCOMPARE(app.location(), QStringLiteral("/schedule"));
        QTest::mouseClick(app.visible("conversationTile").first(), Qt::LeftButton);
        QCOMPARE(app.location(), QStringLiteral("/conversation/c1"));
        // go() left "/schedule" as the one entry and push() put the conversation on top, which
        // makes two.
        QCOMPARE(app.router->stack().size(), 2);
    }

    void tilesFollowTheDateAtMidnight()
    {
        SectionsApp app;
        app.posts = {row({{"id", "p1"}, {"scheduled_for", iso(local(QDate(2027, 1, 1), QTime(9, 0)))}})};
        // January 1 is tomorrow seen from kNow, so the invoice is not yet overdue and its due line
        // is grey.
        app.invoices.openInvoices = {row({{"id", "i1"}, {"status", "sent"}, {"due_date", "2027-01-01"}})};
        app.show();
        QCOMPARE(labelTexts(&app.window, "postTime"), QStringList("Tomorrow · 9:00 AM"));
        QCOMPARE(app.visible("invoiceDue").first()->palette().color(QPalette::WindowText), dashboard::kGrey600);

        // Half a minute past midnight. Nothing but the clock changes here, no row, provider or
        // statistics, so the tiles have to work out their texts and colours anew because the date
        // has moved.
        app.clock.advanceTo(local(QDate(2027, 1, 1), QTime(0, 0, 30)));
        settleSections();
        QCOMPARE(labelTexts(&app.window, "postTime"), QStringList("Today · 9:00 AM"));
        // The due date is now today, which already counts as overdue.
        QCOMPARE(app.visible("invoiceDue").first()->palette().color(QPalette::WindowText), dashboard::kRed);
    }

    void failedFiguresLeaveTheirSectionsEmpty()
    {
        SectionsApp app;
        // There is a post to show, so a hidden section can be put down to the failure and not to a
        // lack of posts.
        app.posts = {row({{"id", "p1"}})};
        app.postsFail = true;
        app.invoicesFail = true;
        app.show();
        QVERIFY(!app.section("scheduledPostsSection")->isVisible());
        // The invoice overview keeps its header and shows nothing under it.
        QVERIFY(app.section("invoiceOverview")->isVisible());
        // Counting the layout's items also catches a leftover widget whose object name the test
        // does not know.
        QCOMPARE(app.section("invoiceOverviewBody")->layout()->count(), 0);
        QVERIFY(app.visible("invoiceOverviewSection").isEmpty());
    }

    void invoiceOverviewListsTheOpenInvoices()
    {
        SectionsApp app;
        // 123450 cents are $1,234.50; the pill is expected to show the thousands separator.
        app.invoices.billedTotal = Money::fromCents(123450);
        app.invoices.outstandingTotal = Money::fromCents(98000);
        app.invoices.overdueCount = 1;
        // One more than the invoices listed below, and the tiles have to follow the list, not this
        // count.
        app.invoices.openCount = 6;
        // The first invoice is overdue and due today; the other four are sent and due in January.
        // The totals run from 100 to 500.
        for (int n = 1; n <= 5; ++n) {
            app.invoices.openInvoices << row({{"id", QStringLiteral("i%1").arg(n)},
                                              {"invoice_number", QStringLiteral("INV-%1").arg(n)},
                                              {"status", n == 1 ? "overdue" : "sent"},
                                              {"due_date", n == 1 ? "2026-12-31" : "2027-01-15"},
                                              {"_total", 100.0 * n}});
        }
        app.show();
        QCOMPARE(labelTexts(app.section("invoiceOverview"), "pillValue"),
                 QStringList({"$1,234.50", "$980.00", "1"}));
        const QList<QWidget *> tiles = app.visible("invoiceOpenTile");
        QCOMPARE(tiles.size(), 5);
        QCOMPARE(labelTexts(tiles.first(), "invoiceTotal"), QStringList("$100.00"));
        QLabel *due = tiles.first()->findChild<QLabel *>("invoiceDue");
        QCOMPARE(due->text(), QStringLiteral("Due Dec 31"));
        QCOMPARE(due->palette().color(QPalette::WindowText), dashboard::kRed);
        // Sent and due on January 15, so this line stays grey beside the red one of the first
        // tile.
        QCOMPARE(tiles.at(1)->findChild<QLabel *>("invoiceDue")->palette().color(QPalette::WindowText), dashboard::kGrey600);

        // Index 2 is the third tile, made for n = 3, hence "i3" in the route.
        QTest::mouseClick(tiles.at(2), Qt::LeftButton);
        QCOMPARE(app.location(), QStringLiteral("/invoices/i3"));

        // No open invoice: the line that says so instead of the list.
        app.invoices = InvoiceDashboardData{};
        // The provider has to run again before the emptied data reaches the section.
        app.container.invalidate(invoiceDashboardProvider);
        QTRY_VERIFY(!app.visible("noOpenInvoices").isEmpty());
        QVERIFY(app.visible("invoiceOpenTile").isEmpty());
    }

    void unreadMailFromTheOwnDomainMailboxWithGmailOff()
    {
        SectionsApp app;
        QJsonArray threads;
        // Thread n is n minutes older than kNow: the first shows 9:59 AM and the seventh would
        // show 9:53 AM.
        for (int n = 1; n <= 7; ++n) {
            threads.append(QJsonObject{{"id", QString::number(n)}, {"uid", n},
                                       {"from", QStringLiteral("Sender %1 <s%1@x.io>").arg(n)},
                                       {"subject", QStringLiteral("Subject %1").arg(n)},
                                       {"snippet", "Hello"},
                                       {"date", iso(kNow.addSecs(-n * 60))},
                                       {"unread", true}});
        }
        // A read thread, which has to be missing from the total of 7.
        threads.append(QJsonObject{{"id", "8"}, {"uid", 8}, {"unread", false}});
        // Prepared before an account is connected, so that the fetch which follows the connection
        // finds its reply.
        app.mail.reply("mail_imap_fetch", QJsonObject{{"threads", threads}, {"hasMore", false}});
        app.show();
        // The reply is ready, but with no mailbox connected none of its threads may show.
        QVERIFY(!app.section("unreadMailSection")->isVisible());

        app.connect(domainMailConnectionProvider, "domain_mail_accounts", "hello@shop.io");
        // The total counts all seven unread threads, while the section stops at five tiles.
        QTRY_COMPARE(app.container.read(totalUnreadMailProvider), 7);
        QTRY_COMPARE(app.visible("unreadMailTile").size(), 5);
        QVERIFY(app.section("unreadMailSection")->isVisible());
        // Confirms that the tiles come from the other mailbox and need no Gmail connection.
        QVERIFY(!app.container.read(gmailConnectionProvider).isConnected);
        QWidget *first = app.visible("unreadMailTile").first();
        QCOMPARE(labelTexts(first, "mailSender"), QStringList("Sender 1"));
        QCOMPARE(labelTexts(first, "mailDate"), QStringList("9:59 AM"));
        QCOMPARE(labelTexts(first, "mailSubject"), QStringList("Subject 1"));
        QCOMPARE(labelTexts(first, "mailSnippet"), QStringList("Hello"));
        QTest::mouseClick(first, Qt::LeftButton);
        QCOMPARE(app.location(), QStringLiteral("/gmail"));
    }

    void viewAllLinks_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("location");
        QTest::newRow("posts") << "scheduledPostsSection" << "/social";
        QTest::newRow("entries") << "upcomingAppointmentsSection" << "/schedule";
        QTest::newRow("conversations") << "recentConversationsSection" << "/conversations";
        QTest::newRow("invoices") << "invoiceOverview" << "/invoices";
        QTest::newRow("mail") << "unreadMailSection" << "/gmail";
    }
    void viewAllLinks()
    {
        QFETCH(QString, section);
        QFETCH(QString, location);
        SectionsApp app;
        // One post keeps the posts' section filled; the other sections need no rows to have their
        // link.
        app.posts = {row({{"id", "p1"}})};
        app.show();
        auto *link = app.section(qPrintable(section))->findChild<QAbstractButton *>("sectionAction");
        QVERIFY(link);
        QCOMPARE(link->text(), QStringLiteral("View all"));
        // click() also works on a hidden button, which matters for the mail section: it is hidden
        // here, as no mail is unread.
        link->click();
        QCOMPARE(app.location(), location);
    }

    void quickActionRoutes_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("location");
        QTest::newRow("invoice") << "New Invoice" << "/invoices/new";
        QTest::newRow("analytics") << "Analytics" << "/analytics";
        QTest::newRow("social") << "Social Media" << "/social";
        QTest::newRow("mail") << "Mail" << "/gmail";
        QTest::newRow("settings") << "Settings" << "/settings";
    }
    void quickActionRoutes()
    {
        QFETCH(QString, label);
        QFETCH(QString, location);
        SectionsApp app;
        app.show();
        // The five routes of this test and the three dialogs of the next one make eight.
        QCOMPARE(app.visible("quickAction").size(), 8);
        QTest::mouseClick(quickAction(app, label), Qt::LeftButton);
        QCOMPARE(app.location(), location);
        // A quick action replaces the current route and does not push, so nothing is left
        // underneath.
        QCOMPARE(app.router->stack().size(), 1);
    }

    void quickActionDialogsRefreshTheFiguresAfterEntriesAndCustomers()
    {
        SectionsApp app;
        app.show();
        // Later counts are taken relative to this one, because showing the sections may already
        // have run the statistics.
        const int runs = app.statsRuns;

        QTest::mouseClick(quickAction(app, "New AI Assist"), Qt::LeftButton);
        QTRY_VERIFY(app.window.findChild<NewConversationDialog *>());
        app.window.findChild<NewConversationDialog *>()->reject();
        // Gives an unwanted run of the statistics time to happen before the count is compared, and
        // the closed dialog time to be deleted.
        settleSections();
        QVERIFY(!app.window.findChild<NewConversationDialog *>());
        QCOMPARE(app.statsRuns, runs);

        QTest::mouseClick(quickAction(app, "New Appointment"), Qt::LeftButton);
        QTRY_VERIFY(app.window.findChild<AppointmentFormDialog *>());
        app.window.findChild<AppointmentFormDialog *>()->reject();
        // The dialog was cancelled and saved nothing, yet the statistics run again: it is the
        // closing that sets this off.
        QTRY_COMPARE(app.statsRuns, runs + 1);
        settleSections();
        QVERIFY(!app.window.findChild<AppointmentFormDialog *>());

        // Closed by the window's close button, not "Cancel".
        QTest::mouseClick(quickAction(app, "New Customer"), Qt::LeftButton);
        QTRY_VERIFY(app.window.findChild<CustomerFormDialog *>());
        app.window.findChild<CustomerFormDialog *>()->close();
        // One run for the appointment dialog and one for this one.
        QTRY_COMPARE(app.statsRuns, runs + 2);

        // The empty states' buttons open the same dialogs without a refresh.
        settleSections();
        QPushButton *schedule = app.section("upcomingAppointmentsSection")->findChild<QPushButton *>("emptyAction");
        QCOMPARE(schedule->text(), QStringLiteral("+ Schedule one"));
        schedule->click();
        QTRY_VERIFY(app.window.findChild<AppointmentFormDialog *>());
        // Dismissed in the same way as the dialog of the quick action, but opened from an empty
        // state it must leave the count alone. The last comparison checks this for both buttons
        // together.
        app.window.findChild<AppointmentFormDialog *>()->reject();
        QPushButton *start = app.section("recentConversationsSection")->findChild<QPushButton *>("emptyAction");
        QCOMPARE(start->text(), QStringLiteral("+ Start one"));
        start->click();
        QTRY_VERIFY(app.window.findChild<NewConversationDialog *>());
        app.window.findChild<NewConversationDialog *>()->reject();
        // Without this wait a late third run would go unseen by the comparison below.
        settleSections();
        QCOMPARE(app.statsRuns, runs + 2);
    }

private:
    // Finds a quick action by its accessible name among the visible ones, so the tests also check
    // that this name is set.
    static QWidget *quickAction(SectionsApp &app, const QString &label)
    {
        for (QWidget *row : app.visible("quickAction")) {
            if (row->accessibleName() == label)
                return row;
        }
        // Stops the whole test program, since a label that is not found leaves nothing to click.
        // qFatal() does not return, so no value has to follow it.
        qFatal("no quick action %s", qPrintable(label));
    }
};

// The .moc file comes after the test class because the code in it needs the full class definition.
VORMELD_TEST_MAIN(TestDashboardSections)
#include "tst_dashboard_sections.moc"
