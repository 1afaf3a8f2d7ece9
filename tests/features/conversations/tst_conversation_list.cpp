// The conversation list: the countdown of each row over the conversation's age,
// the time of the last message, the row texts, the states of the live list, the
// storage note that stays dismissed, and the ways out of the page. Runs in
// America/New_York (see CMakeLists.txt), so "today" is a local date that differs
// from the UTC one in the evening.

#include "conversations_harness.h"
#include "support/scripted_preference_store.h"
#include "support/test_main.h"
#include "support/time_zone.h"
#include "features/conversations/conversation_retention.h"
#include "features/conversations/conversations_list_screen.h"
#include "features/conversations/new_conversation_dialog.h"
#include "platform/format/date_format.h"
#include "ui/theme/adaptive.h"
#include "ui/theme/app_theme_config.h"
#include "ui/theme/theme.h"
#include "ui/widgets/message_bar.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace std::chrono_literals;
using namespace vormeld;
using vormeld::test::ConversationsHarness;

namespace {

// New York time: "today" differs from the UTC date in the evening there.
VORMELD_TEST_TIME_ZONE("America/New_York");

// 15:00 in New York.
const QDateTime kNow(QDate(2026, 1, 15), QTime(20, 0), Qt::UTC);

// The id goes in after the columns are copied, so it is set whatever the columns hold. Without
// columns the row has nothing but its id, which is enough for the tests that only open a row.
Row conversation(const QString &id, const Row &columns = {})
{
    Row row = columns;
    row.insert(QStringLiteral("id"), id);
    return row;
}

QString labelText(const QWidget *parent, const char *name)
{
    const auto *label = parent->findChild<QLabel *>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<none>");
}

} // namespace

// Lets a QTest column carry an optional, which keeps a missing value apart from an empty text. The
// macro specialises a Qt template, so it has to stand outside the anonymous namespace and ahead of
// the addColumn and QFETCH calls that use the type.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestConversationList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest runs retentionLabelOverAge once for each row added here. The count is the whole days
    // left of 30, with a part of a day dropped, and the rows sit on both sides of the band edges:
    // 11 or more is the hint colour, 10 to 6 is "#ff9800", 5 to 2 is "#ef5350" in semi-bold, and 1
    // or less is "#f44336" with the warning icon.
    void retentionLabelOverAge_data()
    {
        QTest::addColumn<std::optional<QString>>("createdAt");
        QTest::addColumn<QString>("text");  // empty: no line
        QTest::addColumn<QString>("color"); // "hint": the theme's hint colour
        QTest::addColumn<bool>("semiBold");
        QTest::addColumn<bool>("warning");
        // The age is subtracted from kNow, so a negative age gives a creation time in the future:
        // ago(-24h) is 20:00 UTC on 16 January.
        const auto ago = [](std::chrono::seconds age) { return std::optional<QString>(toIsoUtc(kNow.addSecs(-age.count()))); };
        const QString today = QStringLiteral("Expires today!");
        QTest::newRow("just created") << ago(0s) << "Expires in 30 days" << "hint" << false << false;
        // 30 days less one hour is 29 days 23 hours, shown as 29. A conversation reads 30 only
        // while it has no age at all, or when its date lies ahead of the clock.
        QTest::newRow("an hour old") << ago(1h) << "Expires in 29 days" << "hint" << false << false;
        // Plain subtraction would leave 31 days here, but the text stops at the full term of 30.
        QTest::newRow("a day in the future") << ago(-24h) << "Expires in 30 days" << "hint" << false << false;
        QTest::newRow("19 days old: 11 left") << ago(19 * 24h) << "Expires in 11 days" << "hint" << false << false;
        QTest::newRow("20 days old: 10 left") << ago(20 * 24h) << "Expires in 10 days" << "#ff9800" << false << false;
        QTest::newRow("24 days old: 6 left") << ago(24 * 24h) << "Expires in 6 days" << "#ff9800" << false << false;
        // 5 days 23 hours are left and count as 5, which moves the row into the next band. One
        // hour earlier, at exactly 24 days, it still has 6.
        QTest::newRow("24 days 1 hour: 5 left") << ago(24 * 24h + 1h) << "Expires in 5 days" << "#ef5350" << true << false;
        QTest::newRow("28 days old: 2 left") << ago(28 * 24h) << "Expires in 2 days" << "#ef5350" << true << false;
        QTest::newRow("28 days 1 hour: 1 day 23 hours left")
            << ago(28 * 24h + 1h) << "Expires tomorrow!" << "#f44336" << true << true;
        QTest::newRow("29 days 1 hour: 23 hours left") << ago(29 * 24h + 1h) << today << "#f44336" << true << true;
        // The remainder is negative from here on (-5 hours, then a full day past), and the text
        // stays at "Expires today!" instead of counting below zero.
        QTest::newRow("30 days 5 hours: 5 hours past") << ago(30 * 24h + 5h) << today << "#f44336" << true << true;
        QTest::newRow("31 days, still listed") << ago(31 * 24h) << today << "#f44336" << true << true;
        // Other zones are converted: 29 days and 1 hour before now, written in +05:30.
        QTest::newRow("offset zone")
            << std::optional<QString>(QStringLiteral("2025-12-18T00:30:00+05:30")) << today << "#f44336" << true << true;
        // Without a usable date there is no label at all. The empty text column tells the test to
        // expect that, so the remaining columns of these rows are not compared.
        QTest::newRow("missing") << std::optional<QString>() << QString() << QString() << false << false;
        QTest::newRow("not a date") << std::optional<QString>(QStringLiteral("yesterday")) << QString() << QString()
                                    << false << false;
        // The optional does hold a value here, a string with nothing in it, unlike the "missing"
        // row.
        QTest::newRow("empty text") << std::optional<QString>(QString()) << QString() << QString() << false << false;
    }

    // Passes kNow in directly, so no clock or page is involved. The "offset zone" row depends on
    // the conversion: 00:30 at +05:30 is 19:00 UTC on 17 December, 29 days 1 hour before kNow.
    // Read as UTC it would be 28 days 19.5 hours old and say "Expires tomorrow!".
    void retentionLabelOverAge()
    {
        QFETCH(std::optional<QString>, createdAt);
        QFETCH(QString, text);
        QFETCH(QString, color);
        QFETCH(bool, semiBold);
        QFETCH(bool, warning);
        const std::optional<RetentionLabel> label = retentionLabel(daysRemaining(createdAt, kNow));
        if (text.isEmpty()) {
            QVERIFY(!label);
            return;
        }
        // A failed QVERIFY returns from the test, so the lines below dereference the optional only
        // when it holds a label.
        QVERIFY(label);
        QCOMPARE(label->text, text);
        // A label without a colour of its own stands for the theme's hint colour. QColor::name()
        // gives lower-case "#rrggbb", so the colours in the data have to be written the same way.
        QCOMPARE(label->color ? label->color->name() : QStringLiteral("hint"), color);
        QCOMPARE(label->semiBold, semiBold);
        QCOMPARE(label->icon == RetentionIcon::Warning, warning);
    }

    // New York is five hours behind UTC in January. A time on the local day of kNow is shown as a
    // clock time, one on another day as month and day, and a missing or unreadable one as empty
    // text.
    void messageTime_data()
    {
        QTest::addColumn<std::optional<QString>>("lastMessageAt");
        QTest::addColumn<QString>("shown");
        const auto at = [](const char *text) { return std::optional<QString>(QString::fromLatin1(text)); };
        QTest::newRow("this afternoon") << at("2026-01-15T20:07:00.000Z") << "3:07 PM";
        QTest::newRow("00:05 today") << at("2026-01-15T05:05:00Z") << "12:05 AM";
        // 04:55 UTC is 23:55 on the 14th in New York. The UTC date is the same as that of kNow, so
        // comparing UTC dates would wrongly give a clock time.
        QTest::newRow("23:55 yesterday") << at("2026-01-15T04:55:00Z") << "Jan 14";
        // Past midnight UTC, still today in New York.
        QTest::newRow("late tonight") << at("2026-01-16T04:59:00Z") << "11:59 PM";
        // Day and month match kNow but the year does not. The year counts in deciding what is
        // today, although the text leaves it out.
        QTest::newRow("same day last year") << at("2025-01-15T20:00:00Z") << "Jan 15";
        QTest::newRow("with an offset") << at("2026-01-15T12:30:00-05:00") << "12:30 PM";
        QTest::newRow("missing") << std::optional<QString>() << QString();
        QTest::newRow("not a date") << at("soon") << QString();
    }

    void messageTime()
    {
        QFETCH(std::optional<QString>, lastMessageAt);
        QFETCH(QString, shown);
        QCOMPARE(formatMessageTime(lastMessageAt, kNow), shown);
    }

    void rowTexts_data()
    {
        QTest::addColumn<Row>("row");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("countdown");
        // A column that is present but null, as opposed to one that is absent from the row. Both
        // lead to the same fallback texts.
        const QVariant null = QVariant::fromValue(nullptr);
        // One hour old, so 29 whole days are left: the countdown text that rowTexts expects
        // wherever the countdown column is true.
        const QString created = toIsoUtc(kNow.addSecs(-3600));
        QTest::newRow("all there") << Row{{"customer_name", "Ann <b>Lee</b>"}, {"subject", "Quote"},
                                          {"last_message", "Hello"}, {"created_at", created}}
                                   << "Ann <b>Lee</b>" << "Quote" << true;
        QTest::newRow("no subject: last message")
            << Row{{"customer_name", "Ann"}, {"subject", null}, {"last_message", "Hello"}} << "Ann" << "Hello" << false;
        QTest::newRow("neither") << Row{{"customer_name", "Ann"}} << "Ann" << "No subject" << false;
        // An empty subject is still a value and is shown as it is. Only a null or absent one falls
        // back to the last message, and then to "No subject".
        QTest::newRow("empty subject stays empty")
            << Row{{"customer_name", "Ann"}, {"subject", ""}, {"last_message", "Hello"}} << "Ann" << "" << false;
        QTest::newRow("no customer name") << Row{{"customer_name", null}, {"subject", "Quote"}} << "Unknown Customer"
                                          << "Quote" << false;
    }

    void rowTexts()
    {
        QFETCH(Row, row);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(bool, countdown);
        // The harness is declared before the screen so that it is destroyed after it: the screen
        // works on the container, whose overrides point at the harness's own members.
        ConversationsHarness h(kNow);
        ConversationsListScreen screen(*h.container);
        screen.resize(600, 500);
        // isVisible() is false for every child of a hidden window, so the page has to be shown
        // before the visibility of the countdown means anything.
        screen.show();
        // feed() calls the page's listener directly, with no event loop in between, so the row can
        // be checked at once.
        h.conversations.feed({conversation(QStringLiteral("c1"), row)});
        QCOMPARE(screen.rows().size(), 1);
        const ConversationRow *shown = screen.rows().first();
        QCOMPARE(labelText(shown, "title"), title);
        QCOMPARE(labelText(shown, "subtitle"), subtitle);
        const auto *line = shown->findChild<QWidget *>(QStringLiteral("retention"));
        QCOMPARE(line->isVisible(), countdown);
        if (countdown)
            QCOMPARE(labelText(line, "retentionText"), QStringLiteral("Expires in 29 days"));
        // Outside text is never read as markup.
        for (const QLabel *label : shown->findChildren<QLabel *>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    // The countdown is painted in its band's colour, the hint band in the
    // theme's translucent hint colour (not an opaque white in a dark theme).
    void countdownColourOnTheRow_data()
    {
        QTest::addColumn<QString>("preset");
        QTest::addColumn<int>("ageHours");
        QTest::addColumn<QString>("band"); // "hint" or the band's colour
        for (const char *preset : {"plain_light", "plain_dark"}) {
            // Ages are in hours: 1 leaves 29 whole days, while 20 * 24 = 480 is 20 days and leaves
            // 10, the upper edge of the "#ff9800" band.
            QTest::addRow("%s, 29 days left", preset) << QString::fromLatin1(preset) << 1 << "hint";
            QTest::addRow("%s, 10 days left", preset) << QString::fromLatin1(preset) << 20 * 24 << "#ff9800";
        }
    }

    void countdownColourOnTheRow()
    {
        QFETCH(QString, preset);
        QFETCH(int, ageHours);
        QFETCH(QString, band);
        applyTheme(*qApp, AppThemeConfig::fromId(preset), 1.0);
        ConversationsHarness h(kNow);
        ConversationsListScreen screen(*h.container);
        screen.resize(600, 500);
        screen.show();
        h.conversations.feed({conversation(QStringLiteral("c1"),
                                           {{"created_at", toIsoUtc(kNow.addSecs(-3600LL * ageHours))}})});
        auto *text = screen.rows().first()->findChild<QLabel *>(QStringLiteral("retentionText"));
        // A widget may get its final style and palette only when it is polished, so that is forced
        // before the palette is read.
        text->ensurePolished();
        const QColor expected = band == QLatin1String("hint") ? VormeldAdaptive(text).textHint() : QColor(band);
        // rgba() compares the alpha too. Comparing by name() would drop it and let an opaque
        // colour pass for the translucent one.
        QCOMPARE(text->palette().color(QPalette::WindowText).rgba(), expected.rgba());
        // The theme belongs to the application, not to this page, and would otherwise carry over
        // into the tests that follow.
        applyTheme(*qApp, AppThemeConfig::fromId(QStringLiteral("plain_light")), 1.0);
    }

    void listFollowsTheStream()
    {
        ConversationsHarness h(kNow);
        ConversationsListScreen screen(*h.container);
        screen.resize(600, 500);
        screen.show();
        // Nothing has been fed yet, so the page is still waiting. An empty list, fed next, is
        // already an answer and brings up the card instead.
        QVERIFY(screen.findChild<QWidget *>(QStringLiteral("loader"))->isVisible());

        h.conversations.feed({});
        QVERIFY(screen.findChild<QWidget *>(QStringLiteral("emptyCard"))->isVisible());
        QCOMPARE(labelText(&screen, "emptyText"), QStringLiteral("No conversations yet"));
        QVERIFY(screen.findChild<QWidget *>(QStringLiteral("storageBanner"))->isVisible());

        const auto named = [](const char *id, const char *name) {
            return conversation(QString::fromLatin1(id), {{QStringLiteral("customer_name"), QString::fromLatin1(name)}});
        };
        // Neither the ids nor the names are in sorted order here: the page keeps the order the
        // stream delivers and does no sorting of its own.
        h.conversations.feed({named("c2", "Bo"), named("c1", "Ann"), named("c3", "Cy")});
        // Joins each id with its title, so a reused row that took on a new id but kept its old
        // title would show up: c3 moves from third place to first and has to bring "Cy" along.
        const auto ids = [&screen] {
            QStringList list;
            for (const ConversationRow *row : screen.rows())
                list << row->conversationId() + u'=' + labelText(row, "title");
            return list;
        };
        QCOMPARE(ids(), (QStringList{"c2=Bo", "c1=Ann", "c3=Cy"}));
        // A new order and a deletion refill the rows in place.
        h.conversations.feed({named("c3", "Cy"), named("c2", "Bo")});
        QCOMPARE(ids(), (QStringList{"c3=Cy", "c2=Bo"}));

        h.conversations.fail(QStringLiteral("stream closed"));
        QCOMPARE(labelText(&screen, "errorText"), QStringLiteral("Error: Exception: stream closed"));
        QVERIFY(screen.rows().isEmpty());
        // The bar, the note and the add button stay usable.
        for (const char *name : {"searchButton", "logoutButton", "dismissBannerButton"})
            QVERIFY2(screen.findChild<QToolButton *>(QLatin1String(name))->isEnabled(), name);
        QVERIFY(screen.findChild<QPushButton *>(QStringLiteral("newConversationButton"))->isVisible());
    }

    void leavingThePageClosesTheStream()
    {
        ConversationsHarness h(kNow);
        auto screen = std::make_unique<ConversationsListScreen>(*h.container);
        // The page listens from its construction on; it has not been shown here.
        QVERIFY(h.conversations.isListened());
        screen.reset();
        // Lets pending events run first, so that a subscription closed through the event loop
        // counts as closed too. Closing it clears the data callback, which is what isListened()
        // looks at.
        QCoreApplication::processEvents();
        QVERIFY(!h.conversations.isListened());
        // Coming back opens a new one.
        ConversationsListScreen again(*h.container);
        QVERIFY(h.conversations.isListened());
        QCOMPARE(h.conversations.listens(), 2);
    }

    void countdownsAreComputedWhenShownAgain()
    {
        ConversationsHarness h(kNow);
        ConversationsListScreen screen(*h.container);
        screen.show();
        h.conversations.feed({conversation(QStringLiteral("c1"), {{"created_at", toIsoUtc(kNow)}})});
        const ConversationRow *row = screen.rows().first();
        QCOMPARE(labelText(row, "retentionText"), QStringLiteral("Expires in 30 days"));
        // No timer moves it; coming back to the page does.
        h.clock.setNow(kNow.addDays(25));
        // The clock is now 25 days on, yet the text is the one computed at the feed.
        QCOMPARE(labelText(row, "retentionText"), QStringLiteral("Expires in 30 days"));
        screen.hide();
        screen.show();
        // 30 - 25 = 5. Nothing was fed in between, and the row pointer taken earlier is still in
        // use: showing the page updates the existing row.
        QCOMPARE(labelText(row, "retentionText"), QStringLiteral("Expires in 5 days"));
    }

    void bannerDismissalIsRememberedForEveryone()
    {
        // Declared outside the inner block so that it outlives the first harness and can be handed
        // to the second. Without the pointer each harness would use its own empty store.
        InMemoryPreferenceStore machine;
        {
            ConversationsHarness h(kNow, &machine);
            ConversationsListScreen screen(*h.container);
            screen.show();
            const auto *banner = screen.findChild<QWidget *>(QStringLiteral("storageBanner"));
            QVERIFY(banner->isVisible());
            QCOMPARE(labelText(banner, "bannerText"),
                     QStringLiteral("AI chats are stored for up to 1 month, then automatically deleted. Use the save "
                                    "icon inside a chat to export a copy as a text file."));
            QTest::mouseClick(banner->findChild<QToolButton *>(QStringLiteral("dismissBannerButton")), Qt::LeftButton);
            QVERIFY(!banner->isVisible());
            QVERIFY(screen.isBannerDismissed());
        }
        // The page has written a real bool under this key. Changing the key would bring the note
        // back for everyone who has dismissed it.
        QCOMPARE(machine.getBool(QStringLiteral("ai_storage_banner_dismissed")), std::optional<bool>(true));
        // A later run on the same machine, whoever is signed in: hidden from the start.
        ConversationsHarness later(kNow, &machine);
        ConversationsListScreen screen(*later.container);
        screen.show();
        QVERIFY(!screen.findChild<QWidget *>(QStringLiteral("storageBanner"))->isVisible());
    }

    // A dismissal the settings file refuses is not remembered: the note stays,
    // and the user is told why.
    void aDismissalTheFileRefusesKeepsTheBannerAndSaysSo()
    {
        test::ScriptedPreferenceStore machine;
        // Makes the store turn down the write that the click below causes.
        machine.refuse = true;
        ConversationsHarness h(kNow, &machine);
        ConversationsListScreen screen(*h.container);
        screen.show();
        const auto *banner = screen.findChild<QWidget *>(QStringLiteral("storageBanner"));
        QTest::mouseClick(banner->findChild<QToolButton *>(QStringLiteral("dismissBannerButton")), Qt::LeftButton);
        QVERIFY(banner->isVisible());
        QVERIFY(!screen.isBannerDismissed());
        // The bar carries the store's own reason after the fixed prefix, so a user can see what
        // went wrong.
        QCOMPARE(MessageBar::current(&screen)->text(),
                 QStringLiteral("Settings could not be saved: ") + test::ScriptedPreferenceStore::kRefusal);
    }

    void bannerStaysWhenThePreferenceIsUnreadable()
    {
        InMemoryPreferenceStore machine;
        // A string sits where the page expects a bool. It does not count as a dismissal, even
        // though it says "yes".
        machine.setString(QStringLiteral("ai_storage_banner_dismissed"), QStringLiteral("yes"));
        ConversationsHarness h(kNow, &machine);
        ConversationsListScreen screen(*h.container);
        screen.show();
        QVERIFY(screen.findChild<QWidget *>(QStringLiteral("storageBanner"))->isVisible());
        QVERIFY(!screen.isBannerDismissed());
    }

    void rowOpensItsConversationOverTheList()
    {
        ConversationsHarness h(kNow);
        ConversationsListScreen screen(*h.container);
        screen.resize(600, 500);
        screen.show();
        h.conversations.feed({conversation(QStringLiteral("c1")), conversation(QStringLiteral("c2"))});
        QTest::mouseClick(screen.rows().at(1), Qt::LeftButton);
        QCOMPARE(h.router->currentLocation(), QStringLiteral("/conversation/c2"));
        // The conversation was pushed on top of the list rather than replacing it, so there is a
        // page to go back to.
        QVERIFY(h.router->canPop());
        // Back to the list, so that the keyboard case starts from the same place as the click.
        h.router->pop();
        // From the keyboard too.
        screen.rows().at(0)->setFocus();
        QTest::keyClick(screen.rows().at(0), Qt::Key_Return);
        QCOMPARE(h.router->currentLocation(), QStringLiteral("/conversation/c1"));
    }

    void addButtonOpensTheDialog()
    {
        ConversationsHarness h(kNow);
        ConversationsListScreen screen(*h.container);
        screen.resize(600, 500);
        screen.show();
        auto *add = screen.findChild<QPushButton *>(QStringLiteral("newConversationButton"));
        QCOMPARE(add->toolTip(), QStringLiteral("New Conversation"));
        // It stands in the page's bottom right corner.
        QVERIFY(screen.rect().contains(add->geometry()));
        // On a page of 600 by 500 this puts the button's far corner within the last 100 pixels
        // each way. geometry() is relative to the button's parent, so the check relies on that
        // parent sharing the page's origin.
        QVERIFY(add->geometry().right() > 500 && add->geometry().bottom() > 400);
        QTest::mouseClick(add, Qt::LeftButton);
        // The click has returned while the dialog is open, so it is opened without a blocking
        // call, and it is found as a child of the page.
        auto *dialog = screen.findChild<NewConversationDialog *>();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->isModal());
    }

    void logoutSignsOutThenLeaves()
    {
        ConversationsHarness h(kNow);
        ConversationsListScreen screen(*h.container);
        screen.show();
        auto *logout = screen.findChild<QToolButton *>(QStringLiteral("logoutButton"));
        QVERIFY(logout->toolTip().isEmpty());
        QCOMPARE(screen.findChild<QToolButton *>(QStringLiteral("searchButton"))->toolTip(), QStringLiteral("Search"));
        QTest::mouseClick(logout, Qt::LeftButton);
        // Signing out finishes asynchronously, hence the wait. The harness's router has no sign-in
        // redirect, so the page itself has to go to "/login".
        QTRY_COMPARE(h.router->currentLocation(), QStringLiteral("/login"));
    }
};

// The class has Q_OBJECT inside a .cpp file, so the .moc include that follows is needed for its
// meta-object, by which QTest finds the slots.
VORMELD_TEST_MAIN(TestConversationList)
#include "tst_conversation_list.moc"
