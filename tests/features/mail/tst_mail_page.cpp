// The Mail page offscreen against the local backend: what it shows for each
// pair of connections, the switcher, the disconnect confirmation, the rows,
// paging, labels and folders, a failed first page, and opening a thread.
#include "features/mail/compose_sheet.h"
#include "features/mail/domain_mail_connect_sheet.h"
#include "features/mail/gmail_inbox_screen.h"
#include "features/mail/mail_widgets.h"
#include "mail_screens_harness.h"
#include "ui/widgets/bottom_sheet.h"
#include "ui/widgets/confirm_dialog.h"
#include "support/test_main.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

using namespace vormeld;
using namespace vormeld::test;

namespace {

// One thread as the mail functions return it in JSON. The subject is built from the id, so
// thread("a1") has the subject "Subject a1" and rows can be told apart.
QJsonObject thread(const QString &id, bool unread = false)
{
    return {{"id", id}, {"from", "Ann Lee <ann@x.io>"}, {"subject", "Subject " + id}, {"unread", unread}};
}

// Ids count from 1: threads(5, "b") gives b1 to b5. A different prefix for each page keeps the ids
// of two pages distinct.
QJsonArray threads(int count, const QString &prefix)
{
    QJsonArray list;
    for (int i = 1; i <= count; ++i)
        list.append(thread(prefix + QString::number(i)));
    return list;
}


// The ids in the order in which the inbox holds its tiles, so that a test can check both which
// rows arrived and where they were placed.
QStringList tileIds(const MailInboxView *inbox)
{
    QStringList ids;
    for (const ThreadTile *tile : inbox->tiles())
        ids << tile->row().id;
    return ids;
}

QString labelText(const QWidget *parent, const char *name)
{
    const auto *label = parent->findChild<QLabel *>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<none>");
}

// The texts of all labels at any depth, for dialogs whose wording matters but whose labels are not
// looked up by name.
QStringList labelsOf(const QWidget *parent)
{
    QStringList texts;
    for (const QLabel *label : parent->findChildren<QLabel *>())
        texts << label->text();
    return texts;
}

} // namespace

// The tests share no members: each sets up what it needs, so they can run alone or in another
// order. Where a page is involved, MailScreens is declared before PageWindow, so the window and
// its page are destroyed before the container and backend they use. QTRY_ checks wait for answers
// that arrive through the event loop; plain checks cover what must already hold at that point.
class TstMailPage : public QObject
{
    Q_OBJECT

private slots:
    void nothingConnectedOffersBothWaysToConnect()
    {
        MailScreens app;
        // The canned answer for the Gmail sign-in at the end of this test. It has to be in place
        // before that button is clicked.
        app.mail.reply("gmail_oauth_state", QJsonObject{{"state", "s1"}});
        PageWindow w(new GmailInboxScreen(app.container));
        QVERIFY(shown(w.child("connectPrompt")));
        // The name is also passed as the failure message, so a failing run tells which of the five
        // controls was visible.
        for (const char *action : {"refreshButton", "disconnectGmailButton", "disconnectDomainButton", "composeButton",
                                   "accountSwitcher"})
            QVERIFY2(!shown(w.child(action)), action);

        // Both cards have a button named "connectButton", so the search starts at the card. A
        // search from the window could return the other card's button.
        auto *domainCard = w.child("domainCard");
        QTest::mouseClick(domainCard->findChild<QPushButton *>("connectButton"), Qt::LeftButton);
        QTRY_VERIFY(w.window.findChild<DomainMailConnectScreen *>());
        // The sheet is closed without connecting anything, so the prompt and its Gmail card are
        // still there for the second half.
        w.window.findChild<BottomSheet *>()->done(BottomSheet::kDismissed);

        auto *gmailButton = w.child("gmailCard")->findChild<QPushButton *>("connectButton");
        QTest::mouseClick(gmailButton, Qt::LeftButton);
        QTRY_COMPARE(app.mail.launcher.opened().size(), 1); // the browser sign-in is under way
        // The launcher has already been called here, so the button must hold its busy state beyond
        // the start of the sign-in. Being disabled, it cannot be clicked into a second one.
        QCOMPARE(gmailButton->text(), "Connecting…");
        QVERIFY(!gmailButton->isEnabled());
    }

    void theShownSourceFollowsTheConnections()
    {
        MailScreens app;
        app.mail.serveSampleMail();
        // Connected before the page is built, so the checks below see the source the page picks at
        // its start, not a later switch.
        app.connect(domainMailConnectionProvider, "domain_mail_accounts", "me@shop.io");
        PageWindow w(new GmailInboxScreen(app.container));
        // The cast is unchecked; it holds because the window was given a GmailInboxScreen one line
        // earlier. The other tests rely on the same pairing.
        auto *page = static_cast<GmailInboxScreen *>(w.page);

        // Only the own-domain mailbox: its inbox at once, without a switcher.
        QCOMPARE(page->shownSource(), MailSource::Domain);
        QVERIFY(shown(w.child("domainInbox")));
        QVERIFY(!shown(w.child("accountSwitcher")));
        QCOMPARE(labelText(w.child("domainInbox"), "bannerText"), "me@shop.io");
        QVERIFY(shown(w.child("disconnectDomainButton")));
        QVERIFY(!shown(w.child("disconnectGmailButton")));
        // Compose has to follow the shown mailbox: with the own-domain inbox on screen, the sheet
        // must open in its domain form.
        QTest::mouseClick(w.child<QPushButton>("composeButton"), Qt::LeftButton);
        QTRY_VERIFY(w.window.findChild<GmailComposeScreen *>());
        QVERIFY(w.window.findChild<GmailComposeScreen *>()->isDomain());
        w.window.findChild<BottomSheet *>()->done(BottomSheet::kDismissed);
        // Lets the dismissed sheet finish its pending work before the next connection changes the
        // page.
        settle();

        // Both: the switcher, the user's choice kept across rebuilds.
        app.connect(gmailConnectionProvider, "gmail_tokens", QVariant()); // connected without an address
        // A second connection brings up the switcher but must not move the user: the source stays
        // Domain below. When both are connected before the page is built, as in the disconnect
        // test, Gmail comes first instead.
        QVERIFY(shown(w.child("accountSwitcher")));
        // Without an address the chip falls back to the word "Gmail"; the domain chip shows the
        // address it was connected with.
        QCOMPARE(w.child<PillChip>("gmailChip")->text(), "Gmail");
        QCOMPARE(w.child<PillChip>("domainChip")->text(), "me@shop.io");
        QCOMPARE(page->shownSource(), MailSource::Domain);
        QTest::mouseClick(w.child<PillChip>("gmailChip"), Qt::LeftButton);
        // The source changes within the click itself, while the inbox widget may need a turn of
        // the event loop to appear, hence the QTRY_ on the next check.
        QCOMPARE(page->shownSource(), MailSource::Gmail);
        QTRY_VERIFY(shown(w.child("gmailInbox")));
        QVERIFY(!shown(w.child("accountBanner"))); // no address, no banner
        QVERIFY(shown(w.child("disconnectGmailButton")));
        QVERIFY(!shown(w.child("disconnectDomainButton")));

        // "Refresh" reloads the shown mailbox only.
        QTRY_VERIFY(!page->inbox()->tiles().isEmpty());
        // Both mailboxes have been shown by now, so the counts are not zero. They are taken after
        // the Gmail tiles arrived, otherwise the first load could be mistaken for the refresh.
        const qsizetype gmailPages = app.mail.calls("gmail_fetch_inbox").size();
        const qsizetype domainPages = app.mail.calls("mail_imap_fetch").size();
        QTest::mouseClick(w.child<QToolButton>("refreshButton"), Qt::LeftButton);
        QTRY_COMPARE(app.mail.calls("gmail_fetch_inbox").size(), gmailPages + 1);
        // Checked after the Gmail request has been seen, and against the earlier count, so a
        // reload of the hidden mailbox along with the shown one would fail here.
        QCOMPARE(app.mail.calls("mail_imap_fetch").size(), domainPages);
    }

    void disconnectWaitsForTheConfirmation()
    {
        MailScreens app;
        app.mail.serveSampleMail();
        app.connect(gmailConnectionProvider, "gmail_tokens", "me@gmail.com");
        app.connect(domainMailConnectionProvider, "domain_mail_accounts", "me@shop.io");
        PageWindow w(new GmailInboxScreen(app.container));
        auto *page = static_cast<GmailInboxScreen *>(w.page);
        QCOMPARE(page->shownSource(), MailSource::Gmail);
        // Counts the stored connections by querying the table itself, so the test does not depend
        // on what the provider believes. runTask waits for the query, which makes the lambda
        // usable in plain comparisons.
        const auto gmailRows = [&] {
            return runTask(app.mail.client().from("gmail_tokens").select("email_address").execute()).size();
        };

        QTest::mouseClick(w.child<QToolButton>("disconnectGmailButton"), Qt::LeftButton);
        ConfirmDialog *dialog = nullptr;
        // The assignment sits inside the macro on purpose: the expression is evaluated again at
        // every poll, so the pointer is filled in as soon as the dialog exists. The inner
        // parentheses mark it as an assignment, not a mistyped comparison.
        QTRY_VERIFY((dialog = w.window.findChild<ConfirmDialog *>()));
        QVERIFY(labelsOf(dialog).contains("Disconnect Gmail?"));
        QVERIFY(labelsOf(dialog).contains(
            "This will remove your Gmail connection from Vormeld AI. You can reconnect at any time."));
        QCOMPARE(gmailRows(), 1); // nothing deleted while the question stands
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        // Gives a deletion started by mistake the time to reach the table; without the wait the
        // count could still be 1 just because nothing had run yet.
        settle();
        QCOMPARE(gmailRows(), 1);
        QVERIFY(app.container.read(gmailConnectionProvider).isConnected);

        QTest::mouseClick(w.child<QToolButton>("disconnectGmailButton"), Qt::LeftButton);
        // The cancelled dialog may still exist as a hidden child and be found first, so visibility
        // is part of the condition this time.
        QTRY_VERIFY((dialog = w.window.findChild<ConfirmDialog *>()) && dialog->isVisible());
        QCOMPARE(dialog->confirmButton()->text(), "Disconnect");
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        // The provider's state is awaited first and the table read afterwards; by the time the
        // page counts as disconnected, the row must be gone too.
        QTRY_VERIFY(!app.container.read(gmailConnectionProvider).isConnected);
        QCOMPARE(gmailRows(), 0);
        // The other mailbox is shown; the switcher is gone.
        QCOMPARE(page->shownSource(), MailSource::Domain);
        QVERIFY(!shown(w.child("accountSwitcher")));
        QVERIFY(shown(w.child("domainInbox")));
    }

    void aTileShowsItsThread_data()
    {
        // The columns follow the parts of a tile from its input to its avatar. "bold" stands for
        // unread as a whole: it decides the weight of name and subject as well as the dot.
        QTest::addColumn<QVariantMap>("thread");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QString>("date"); // "<none>" when no date shows
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("avatar"); // "teal", "primary" or "neutral"
        QTest::addColumn<QString>("letter");
        // 8:00 UTC is 3:00 AM in New York in January, five hours behind, which is the time the
        // first row expects. It lies one hour before the tile's own "now".
        const QString today = QDateTime(QDate(2026, 1, 5), QTime(8, 0), Qt::UTC).toString(Qt::ISODate);
        QTest::newRow("unread, today, three messages")
            << QVariantMap{{"from", "Ann Lee <ann@x.io>"}, {"subject", "Quote"}, {"unread", true},
                           {"messageCount", 3}, {"date", today}}
            << "Ann Lee" << true << "3:00 AM" << "3" << "primary" << "A";
        // Nothing stands before the bracket, so the whole text serves as the name and the letter
        // falls back to "?". A count of 1 gives no badge.
        QTest::newRow("read, one message, no date")
            << QVariantMap{{"from", "<ann@x.io>"}, {"messageCount", 1}} << "<ann@x.io>" << false << "<none>"
            << "<none>" << "neutral" << "?";
        // In the Sent folder the name gets the prefix "To: ", but the letter still comes from the
        // person: "B" for Bob, not "T".
        QTest::newRow("sent") << QVariantMap{{"from", "Bob <bob@x.io>"}, {"mailbox", "Sent"}, {"source", "domain"}}
                              << "To: Bob" << false << "<none>" << "<none>" << "teal" << "B";
    }
    void aTileShowsItsThread()
    {
        QFETCH(QVariantMap, thread);
        QFETCH(QString, name);
        QFETCH(bool, bold);
        QFETCH(QString, date);
        QFETCH(QString, badge);
        QFETCH(QString, avatar);
        QFETCH(QString, letter);
        // The test clock's day: Monday, 5 January 2026, 9:00 UTC (4 am in New York).
        const QDateTime now(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);
        // The tile is built without a page or backend. The time is handed in, so "today" does not
        // depend on the day the test runs.
        ThreadTile tile(ThreadRow::of(thread), now);
        auto *nameLabel = tile.findChild<QLabel *>("tileName");
        QCOMPARE(nameLabel->text(), name);
        // Two booleans are compared, so the check works both ways: a read thread that is bold
        // fails just like an unread one that is not. The subject uses the lighter DemiBold.
        QCOMPARE(nameLabel->font().weight() == QFont::Bold, bold);
        QCOMPARE(tile.findChild<QLabel *>("tileSubject")->font().weight() == QFont::DemiBold, bold);
        QCOMPARE(labelText(&tile, "tileDate"), date);
        QCOMPARE(labelText(&tile, "tileBadge"), badge);
        QCOMPARE(tile.findChild<QWidget *>("unreadDot") != nullptr, bold);
        const auto *circle = tile.findChild<LetterAvatar *>("tileAvatar");
        QCOMPARE(circle->letter(), letter);
        // Text other than "teal" and "primary" means the neutral colour, so a misspelt avatar
        // value in the table would silently be tested as neutral.
        const QColor expected = avatar == "teal" ? mailstyle::kTeal
            : avatar == "primary"                ? mailstyle::brandPrimary()
                                                 : mailstyle::currentScheme().surfaceContainerHighest;
        QCOMPARE(circle->fill(), expected);
    }

    void theListPagesAsItIsScrolled()
    {
        MailScreens app;
        // Answers by what the request asks for. Without a pageToken it returns a1 to a30 and the
        // token "p2"; with one it returns b1 to b5 and no further token, which ends the list.
        app.mail.backend().setFunctionHandler("gmail_fetch_inbox", [](const FunctionCall &call, FunctionContext &) {
            const bool second = QJsonDocument::fromJson(call.body).object().contains("pageToken");
            const QJsonObject page = second ? QJsonObject{{"threads", threads(5, "b")}}
                                            : QJsonObject{{"threads", threads(30, "a")}, {"nextPageToken", "p2"}};
            return FunctionReply{200, MailHarness::json(page), "application/json", {}};
        });
        app.connect(gmailConnectionProvider, "gmail_tokens", "me@gmail.com");
        // The fixed size keeps thirty rows taller than the viewport. In a window that showed them
        // all there would be no range to scroll and the steps below would test nothing.
        PageWindow w(new GmailInboxScreen(app.container), QSize(700, 600));
        MailInboxView *inbox = static_cast<GmailInboxScreen *>(w.page)->inbox();
        QTRY_COMPARE(inbox->tiles().size(), 30);
        // Leaves time for an unwanted second request to show up before the calls are counted.
        settle();
        QCOMPARE(app.mail.calls("gmail_fetch_inbox").size(), 1); // the top of a long list asks for nothing
        QVERIFY(!shown(w.child("allCaughtUp")));

        QScrollBar *bar = inbox->list()->verticalScrollBar();
        // Stops 10 pixels inside the loading zone: the distance left to the end is
        // kLoadMoreDistance - 10. The end itself is not touched, so loading must start ahead of
        // it.
        bar->setValue(bar->maximum() - MailInboxView::kLoadMoreDistance + 10);
        QTRY_COMPARE(inbox->tiles().size(), 35);
        // a1 first and b5 last show that the second page was appended to the first, 30 + 5 = 35,
        // and did not replace it or go in front.
        QCOMPARE(tileIds(inbox).first(), "a1");
        QCOMPARE(tileIds(inbox).last(), "b5");
        QVERIFY(app.mail.lastBody("gmail_fetch_inbox").contains(R"("pageToken":"p2")"));
        // The second page carried no token, so the end note may appear now; after the first page
        // it had to stay hidden.
        QTRY_VERIFY(shown(w.child("allCaughtUp")));
    }

    void aFirstPageThatFitsWaitsForAScroll()
    {
        MailScreens app;
        app.mail.serveSampleMail(); // two threads and a further page
        app.connect(gmailConnectionProvider, "gmail_tokens", "me@gmail.com");
        PageWindow w(new GmailInboxScreen(app.container));
        MailInboxView *inbox = static_cast<GmailInboxScreen *>(w.page)->inbox();
        QTRY_COMPARE(inbox->tiles().size(), 2);
        settle();
        // A further page exists, yet a list that does not fill its viewport must not fetch it
        // unasked.
        QCOMPARE(app.mail.calls("gmail_fetch_inbox").size(), 1);
        // With no scroll range the scroll bar's value cannot change, so a wheel turn is the signal
        // left to ask for more. An angle delta of -120 is one notch downwards.
        QWheelEvent down(QPointF(50, 50), inbox->list()->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                         QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // Sent straight to the viewport, where wheel events of a scroll area arrive; the call
        // returns once the event has been handled.
        QCoreApplication::sendEvent(inbox->list()->viewport(), &down);
        // Two threads from the first page and one from the next.
        QTRY_COMPARE(inbox->tiles().size(), 3);
    }

    void chipsSwitchTheLabelOrFolder_data()
    {
        // The chip is found by its object name, "chip_" followed by the label or folder. "sent" is
        // the exact request body that a click must produce.
        QTest::addColumn<bool>("domain");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QString>("empty");
        // All Mail has the empty label, so its object name ends after the underscore, and the
        // label is sent as an empty text, not left out.
        QTest::newRow("All Mail") << false << "chip_" << QByteArray(R"({"label":""})") << "No emails in your folder";
        QTest::newRow("Spam") << false << "chip_SPAM" << QByteArray(R"({"label":"SPAM"})") << "No emails in your folder";
        QTest::newRow("Sent") << true << "chip_Sent" << QByteArray(R"({"page":1,"mailbox":"Sent"})")
                              << "No emails in your sent folder";
    }
    void chipsSwitchTheLabelOrFolder()
    {
        QFETCH(bool, domain);
        QFETCH(QString, chip);
        QFETCH(QByteArray, sent);
        QFETCH(QString, empty);
        MailScreens app;
        const QString function = domain ? "mail_imap_fetch" : "gmail_fetch_inbox";
        app.mail.backend().setFunctionHandler(function, [](const FunctionCall &call, FunctionContext &) {
            // The inbox has one thread, the other labels and folders none.
            const bool inbox = call.body.contains("INBOX");
            // One thread in the inbox and none elsewhere makes the switch visible: the single tile
            // has to give way to the empty state.
            const QJsonObject page{{"threads", inbox ? threads(1, "t") : QJsonArray()}};
            return FunctionReply{200, MailHarness::json(page), "application/json", {}};
        });
        if (domain)
            app.connect(domainMailConnectionProvider, "domain_mail_accounts", "me@shop.io");
        else
            app.connect(gmailConnectionProvider, "gmail_tokens", "me@gmail.com");
        PageWindow w(new GmailInboxScreen(app.container));
        MailInboxView *inbox = static_cast<GmailInboxScreen *>(w.page)->inbox();
        // The inbox load must be complete before the click. Then the second call is the chip's
        // own, and lastBody below returns its body.
        QTRY_COMPARE(inbox->tiles().size(), 1);
        auto *button = inbox->findChild<QPushButton *>(chip);
        QVERIFY(!button->isChecked());
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE(app.mail.calls(function).size(), 2);
        QTRY_VERIFY(shown(inbox->findChild<QWidget *>("emptyState")));
        QCOMPARE(labelText(inbox, "emptyText"), empty);
        // Compared byte by byte, so the order of the keys counts as well as their values.
        QCOMPARE(app.mail.lastBody(function), sent);
        QVERIFY(button->isChecked());
    }

    void aFailedFirstPageOffersRetry()
    {
        MailScreens app;
        // The status 202 is a success code, so the failure can be recognised only by the "error"
        // field in the body.
        app.mail.reply("gmail_fetch_inbox", 202, R"({"error":"Gmail said no"})");
        app.connect(gmailConnectionProvider, "gmail_tokens", "me@gmail.com");
        PageWindow w(new GmailInboxScreen(app.container));
        MailInboxView *inbox = static_cast<GmailInboxScreen *>(w.page)->inbox();
        QTRY_VERIFY(shown(inbox->findChild<QWidget *>("errorView")));
        QCOMPARE(labelText(inbox, "errorText"), "Exception: Gmail said no");

        // Has to come before the click: the retry repeats the request at once and would otherwise
        // meet the same error again.
        app.mail.serveSampleMail();
        QTest::mouseClick(inbox->findChild<QPushButton *>("retryButton"), Qt::LeftButton);
        QTRY_COMPARE(tileIds(inbox), QStringList({"t1", "t2"}));
    }

    void aTileOpensItsThreadOnTopOfThePage()
    {
        MailScreens app;
        app.mail.serveSampleMail();
        app.connect(gmailConnectionProvider, "gmail_tokens", "me@gmail.com");
        std::shared_ptr<Router> router = app.container.read(routerProvider);
        // Puts "/gmail" on the router first, so that the thread has a page to lie on. The canPop
        // check below depends on it.
        router->go("/gmail");
        PageWindow w(new GmailInboxScreen(app.container));
        MailInboxView *inbox = static_cast<GmailInboxScreen *>(w.page)->inbox();
        QTRY_COMPARE(inbox->tiles().size(), 2);
        // The second tile is clicked, not the first, so that opening the wrong row would show in
        // the location.
        QTest::mouseClick(inbox->tiles().at(1), Qt::LeftButton);
        QTRY_COMPARE(router->currentLocation(), "/gmail/t2");
        QVERIFY(router->canPop());
        // The extra carries what the thread page can show before it has loaded. This sample thread
        // yields the placeholder subject and an empty sender.
        const QVariantMap extra{{"subject", "(no subject)"}, {"from", ""}};
        QCOMPARE(router->currentMatch().extra.toMap(), extra);
    }
};

// The class is declared in a .cpp file, so its moc output has to be included here, after the
// class.
VORMELD_TEST_MAIN(TstMailPage)
#include "tst_mail_page.moc"
