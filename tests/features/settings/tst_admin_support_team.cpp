// The administrator cards (versions and the Facebook sign-in debug log), contact
// support and the team page against the local backend.

#include "account_harness.h"
#include "data/repositories/social_accounts_repository.h"
#include "data/repositories/team_repository.h"
#include "features/settings/admin_cards.h"
#include "features/settings/contact_support_screen.h"
#include "features/settings/settings_section.h"
#include "features/settings/team_screen.h"
#include "support/run_task.h"
#include "support/test_main.h"
#include "update/update_providers.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

using namespace vormeld;
using namespace vormeld::test;
using namespace vormeld::settings;

namespace {

// Gives the text of the named label below root, or an empty string when there is no such label or
// it was hidden by a call. Tests therefore compare with "" to say that a box is absent, and a
// missing label fails the comparison instead of crashing.
QString labelText(QWidget *root, const QString &name)
{
    // Boxes are built anew for each state (their labels show from the event
    // loop); a label hidden on purpose counts as absent.
    auto *label = root->findChild<QLabel *>(name);
    // A child widget that was never shown also reports isHidden(), so that test alone would drop
    // labels still waiting for the event loop. The attribute is set only by an explicit show or
    // hide, and both together pick out a label hidden by a call.
    const bool hidden = label && label->testAttribute(Qt::WA_WState_ExplicitShowHide) && label->isHidden();
    return label && !hidden ? label->text() : QString();
}

// Reads the table through the user's own client, not as the service, so the rows are what that
// user gets to see. The order column decides what first() and last() mean to the callers: with
// created_at or invited_at the newest row is expected last.
QList<QVariantMap> rowsOf(BackendFixture::User &user, const QString &table, const QString &order)
{
    return runTask(user.client->from(table).select().order(order).execute());
}

} // namespace

// Each test slot builds its own AccountHarness, so roles, rows, function handlers and the clock
// start afresh and the slots do not depend on their order. Requests finish in the event loop,
// hence QTRY_ checks for the first sign of a result and plain checks for what must already hold by
// then.
class TestAdminSupportTeam : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Seeds two Windows versions a day apart and none for the web, then publishes the web version
    // through the dialog: first with a refused address, then with a blank one. The row count at
    // the end shows that just one of the two attempts reached the table.
    void versionCardShowsTheNewestPerPlatformAndPublishes()
    {
        AccountHarness h;
        QVERIFY(h.f.backend().setUserRole(h.user.email, QStringLiteral("admin")));
        // The session in hand was issued before the role changed, so it is renewed before the card
        // makes its requests as an administrator.
        runTask(h.user.client->auth().refreshSession());
        // The older row carries neither a link nor the force flag. If the card took it instead of
        // the newer one, the version, the link note and the badge checked below would all be
        // wrong.
        h.f.backend().insertRowAsService("app_versions", {{"platform", "windows"}, {"version", "1.0.0"},
                                                          {"created_at", "2026-01-01T00:00:00Z"}});
        h.f.backend().insertRowAsService("app_versions", {{"platform", "windows"}, {"version", "1.1.0"},
                                                          {"force_update", true}, {"download_url", "https://dl.example/a"},
                                                          {"created_at", "2026-01-02T00:00:00Z"}});
        auto *card = h.show(new AdminVersionCard(*h.container));
        QTRY_VERIFY(!card->isLoading());
        QCOMPARE(card->databaseLine("windows"), QStringLiteral("DB: 1.1.0 · has download link"));
        // The badge is looked up inside the Windows row, so one in another platform's row could
        // not satisfy the check.
        QVERIFY(card->findChild<QWidget *>("versionRow_windows")->findChild<QLabel *>("forceBadge"));
        QCOMPARE(card->databaseLine("web"), QStringLiteral("DB: —"));

        // A non-https address keeps the dialog open and inserts nothing.
        QTest::mouseClick(card->findChild<QPushButton *>("publish_web"), Qt::LeftButton);
        PublishVersionDialog *dialog = h.dialog<PublishVersionDialog>();
        QVERIFY(dialog);
        QCOMPARE(dialog->urlField()->text(), QString());
        QVERIFY(!dialog->forceUpdate());
        dialog->urlField()->setText(QStringLiteral("http://dl.example/setup.msix"));
        QTest::mouseClick(dialog->publishButton(), Qt::LeftButton);
        QCOMPARE(dialog->errorText(), QStringLiteral("Enter an https:// address or leave it blank."));
        QVERIFY(dialog->isVisible());
        // Blanks only: published without an address; Enter in the field publishes.
        dialog->urlField()->setText(QStringLiteral("   "));
        QTest::keyClick(dialog->urlField(), Qt::Key_Return);
        // The expected version comes from the same container the card was given, not from a
        // literal, so the test keeps working when the app's version changes.
        const QString version = h.container->read(currentVersionProvider);
        QTRY_COMPARE(h.barText(), QStringLiteral("Web published as v") + version + QStringLiteral(" ✓"));
        // Checked without a further wait: by the time the bar reports success, the card must
        // already show the new row.
        QCOMPARE(card->databaseLine("web"), QStringLiteral("DB: ") + version);
        QVERIFY(card->findChild<QWidget *>("versionRow_web")->findChild<QLabel *>("versionMatches"));
        const QList<QVariantMap> rows = rowsOf(h.user, "app_versions", "created_at");
        // Two seeded rows and one published. A fourth would mean that the refused http address had
        // been stored as well.
        QCOMPARE(rows.size(), 3);
        // An address of blanks is stored as null, not as an empty or blank string, so readers of
        // the column have a single value for "no link".
        QVERIFY(rows.last().value("download_url").isNull());
        QCOMPARE(rows.last().value("platform").toString(), QStringLiteral("web"));
    }

    // The harness user has no role here, so the publish dialog can be used but the insert is
    // turned down. The failure must reach the user, stay on screen and leave the card ready for
    // another try.
    void aPlainUsersPublishGetsALastingFailureBar()
    {
        AccountHarness h;
        auto *card = h.show(new AdminVersionCard(*h.container));
        QTRY_VERIFY(!card->isLoading());
        QTest::mouseClick(card->findChild<QPushButton *>("publish_windows"), Qt::LeftButton);
        PublishVersionDialog *dialog = h.dialog<PublishVersionDialog>();
        QVERIFY(dialog);
        QTest::mouseClick(dialog->publishButton(), Qt::LeftButton);
        QTRY_VERIFY(h.barText().startsWith(QStringLiteral("Failed: ")));
        // Bars run on the fixture's clock, so an hour passes at once. The short real wait lets the
        // event loop handle whatever came due; a bar with a time limit would be gone after it.
        h.f.clock().advance(std::chrono::hours(1));
        QTest::qWait(50);
        QVERIFY(h.barText().startsWith(QStringLiteral("Failed: ")));
        // The card goes on showing what the table holds, not the version that was meant to be
        // published.
        QCOMPARE(card->databaseLine("windows"), QStringLiteral("DB: —"));
        QVERIFY(card->findChild<QPushButton *>("publish_windows")->isEnabled());
    }

    // Each row pairs a reply of the function with the texts the card must show, where an empty
    // string means the label is absent. Only a 200 counts as a log; 204 and 202 are successes in
    // HTTP terms but end in the error box, with the reply's own error text if it has one.
    void debugLogReplies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("pages");
        QTest::addColumn<QString>("stamp");
        QTest::addColumn<QString>("error");
        // The long stamp loses its fraction and zone and gets a blank for the T:
        // 2025-01-02T03:04:05.678Z becomes 2025-01-02 03:04:05. The next row's stamp ends at the
        // seconds, 19 characters, and is shown just as it came.
        QTest::newRow("no pages") << 200 << QByteArray("{\"log\":\"step\",\"pages_found\":0,\"updated_at\":\"2025-01-02T03:04:05.678Z\"}")
                                  << "Pages found: 0" << "2025-01-02 03:04:05" << "";
        QTest::newRow("one page, short stamp") << 200 << QByteArray("{\"log\":\"step\",\"pages_found\":1,\"updated_at\":\"2025-01-02T03:04:05\"}")
                                               << "Pages found: 1" << "2025-01-02T03:04:05" << "";
        QTest::newRow("none yet") << 204 << QByteArray() << "" << "" << "No debug log found. Run OAuth first.";
        QTest::newRow("202 error") << 202 << QByteArray("{\"error\":\"Not ready\"}") << "" << "" << "Not ready";
        QTest::newRow("202 bare") << 202 << QByteArray("{}") << "" << "" << "No debug log found. Run OAuth first.";
    }
    // Runs one row: the handler is set before the button is pressed, the card loads once, and the
    // three labels are compared after loading ends. They need no wait of their own because the
    // card must have put them up by then.
    void debugLogReplies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, pages);
        QFETCH(QString, stamp);
        QFETCH(QString, error);
        AccountHarness h;
        h.f.backend().setFunctionHandler("meta_oauth", answer(status, body));
        auto *card = h.show(new AdminOAuthDebugCard(*h.container));
        QVERIFY(!labelText(card, "debugHint").isEmpty());
        QTest::mouseClick(card->findChild<QPushButton *>("loadLogButton"), Qt::LeftButton);
        QTRY_VERIFY(!card->isLoading());
        QCOMPARE(labelText(card, "pagesFound"), pages);
        QCOMPARE(labelText(card, "logStamp"), stamp);
        QCOMPARE(labelText(card, "debugError"), error);
        // Compares the whole list of calls, so a repeated request or a different body fails as
        // well as a missing one.
        QCOMPARE(h.callsTo("meta_oauth"), QStringList{"{\"action\":\"get_debug_log\"}"});
    }

    // Uses the backend's own function instead of a canned reply, and takes one card through
    // refusal, a loaded log and clearing. Since the card stays the same, each step also shows that
    // the state before it is dropped, such as the error once a log arrives.
    void debugLogFromTheLocalBackendAndClearing()
    {
        AccountHarness h;
        auto *card = h.show(new AdminOAuthDebugCard(*h.container));
        // A plain user is refused by the backend.
        QTest::mouseClick(card->findChild<QPushButton *>("loadLogButton"), Qt::LeftButton);
        QTRY_VERIFY(!card->isLoading());
        QVERIFY(card->error().has_value());
        // Unlike the version test, this one does not renew the session after the change of role,
        // so the load below must succeed without the test's help.
        QVERIFY(h.f.backend().setUserRole(h.user.email, QStringLiteral("tester")));
        h.f.backend().insertRowAsService("oauth_debug_logs", {{"user_id", h.user.id}, {"log", "token exchanged"},
                                                              {"pages_found", 2}});
        QTest::mouseClick(card->findChild<QPushButton *>("loadLogButton"), Qt::LeftButton);
        QTRY_COMPARE(card->log(), std::optional<QString>(QStringLiteral("token exchanged")));
        QCOMPARE(card->pagesFound(), std::optional<qint64>(2));
        QVERIFY(!card->error());
        QTest::mouseClick(card->findChild<QToolButton *>("clearLogButton"), Qt::LeftButton);
        QTRY_VERIFY(!card->log());
        QVERIFY(!card->pagesFound());
        // The table is read back because an empty card alone would not tell whether the stored row
        // was deleted or merely no longer shown.
        QVERIFY(rowsOf(h.user, "oauth_debug_logs", "created_at").isEmpty());
        QVERIFY(!labelText(card, "debugHint").isEmpty());
    }

    // A revoke is two calls with a pause between: the first asks for the revoke and shows its
    // details, then 600 ms later on the fixture's clock the card asks for a sign-in address and
    // opens it. isRevoking() covers the whole stretch, not just the first call.
    void revokeWaitsThenReconnects()
    {
        AccountHarness h;
        QByteArray revokeReply = "{\"details\":\"Revoked 3 scopes\"}";
        // Both steps call the same function, so the handler tells them apart by the action named
        // in the body and gives details for one and an address for the other.
        h.f.backend().setFunctionHandler("meta_oauth", [&revokeReply](const FunctionCall &call, FunctionContext &) {
            const bool revoke = call.body.contains("revoke_permissions");
            return FunctionReply{200, revoke ? revokeReply : QByteArray("{\"url\":\"https://facebook.example/x\"}"),
                                 "application/json", {}};
        });
        auto *card = h.show(new AdminOAuthDebugCard(*h.container));
        QTest::mouseClick(card->findChild<QPushButton *>("revokeButton"), Qt::LeftButton);
        h.answerConfirm(true);
        QTRY_COMPARE(card->details(), std::optional<QString>(QStringLiteral("Revoked 3 scopes")));
        QVERIFY(card->isRevoking());
        // Real time must not end the pause, as it is measured on the fixture's clock. Waiting 100
        // ms shows that the second call does not simply follow the first.
        QTest::qWait(100);
        QCOMPARE(h.callsTo("meta_oauth").size(), 1);
        // Together with the 1 ms further down this pins the limit exactly: after 599 ms there is
        // still one call, at 600 ms the second goes out.
        h.f.clock().advance(std::chrono::milliseconds(599));
        QTest::qWait(50);
        QCOMPARE(h.callsTo("meta_oauth").size(), 1);
        h.f.clock().advance(std::chrono::milliseconds(1));
        QTRY_VERIFY(!card->isRevoking());
        QCOMPARE(h.callsTo("meta_oauth").last(),
                 QStringLiteral("{\"action\":\"get_oauth_url\",\"user_id\":\"%1\"}").arg(h.user.id));
        QCOMPARE(h.launcher.opened(), QList<QUrl>{QUrl("https://facebook.example/x")});

        // A 2xx other than 200 ends in the error box.
        revokeReply = "{}";
        h.f.backend().setFunctionHandler("meta_oauth", answer(202, "{}"));
        QTest::mouseClick(card->findChild<QPushButton *>("revokeButton"), Qt::LeftButton);
        h.answerConfirm(true);
        QTRY_COMPARE(card->error(), std::optional<QString>(QStringLiteral("Revoke failed (status 202)")));
        // The details of the earlier revoke must not stand beside the new error. What remains is
        // an optional holding an empty string, which differs from an optional without a value in
        // this comparison.
        QCOMPARE(card->details(), std::optional<QString>(QString()));
        QVERIFY(!card->isRevoking());
    }

    // The stored accounts may be gone once the revoke was asked for: the list
    // is read again also when the card was closed while the revoke ran.
    void closingTheCardDuringARevokeStillRefreshesTheAccounts()
    {
        AccountHarness h;
        h.f.backend().setFunctionHandler("meta_oauth", answer(200, "{\"details\":\"Revoked\"}"));
        QObject watcher;
        int states = 0;
        // The provider is watched from outside the card, so the count goes on after the card is
        // deleted. The watcher object serves as the context of the subscription.
        h.container->watch(socialAccountsProvider, &watcher, [&states](const AsyncValue<QList<SocialAccount>> &) { ++states; });
        auto *card = h.show(new AdminOAuthDebugCard(*h.container));
        QTest::mouseClick(card->findChild<QPushButton *>("revokeButton"), Qt::LeftButton);
        h.answerConfirm(true);
        QTRY_COMPARE(card->details(), std::optional<QString>(QStringLiteral("Revoked")));
        // Lets states still under way arrive before the count is taken; otherwise a late one could
        // pass for the refresh expected at the end.
        QTest::qWait(50);
        const int before = states;
        // Deleted after the revoke was answered but before the 600 ms pause is over. Whatever
        // refreshes the accounts must therefore not depend on the card being alive, nor touch it
        // afterwards.
        delete card;
        h.f.clock().advance(std::chrono::milliseconds(600));
        QTRY_VERIFY(states > before);
    }

    // A category from the list is taken over, while an unknown one gives the same choice as none
    // at all. The description must arrive unchanged, with its line breaks and quotes.
    void supportPreselectsAKnownCategoryOnly()
    {
        AccountHarness h;
        auto *known = h.show(new ContactSupportScreen(*h.container, QStringLiteral("App Crash or Bug"),
                                                      QStringLiteral("Flagged AI response:\n\n\"Hi\"")));
        QCOMPARE(known->selectedCategory(), QStringLiteral("App Crash or Bug"));
        QCOMPARE(known->findChild<QPlainTextEdit *>("issueDescription")->toPlainText(),
                 QStringLiteral("Flagged AI response:\n\n\"Hi\""));
        ContactSupportScreen unknown(*h.container, QStringLiteral("Nope"));
        QCOMPARE(unknown.selectedCategory(), QStringLiteral("Inappropriate AI-Generated Content"));
        ContactSupportScreen none(*h.container);
        QCOMPARE(none.selectedCategory(), QStringLiteral("Inappropriate AI-Generated Content"));
    }

    // The column "launched" counts the links handed to the launcher, not those that opened, which
    // is why it is 1 in the last row although nothing opens. The status matters only with a
    // mailbox; without one the function must not be called.
    void supportSends_data()
    {
        QTest::addColumn<bool>("mailbox");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<int>("launched");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("mailbox sends") << true << 200 << true << 0 << "Your support message has been sent. We'll get back to you as soon as possible.";
        QTest::newRow("mailbox fails") << true << 500 << true << 1 << "Your mail program has opened with your message. Send it from there.";
        QTest::newRow("no mailbox") << false << 200 << true << 1 << "Your mail program has opened with your message. Send it from there.";
        QTest::newRow("no mail program") << false << 200 << false << 1 << "Could not send. Please email us at help@vormeld.example";
    }
    // Follows the order in which the screen tries its ways: the connected mailbox first, the mail
    // program if there is none or it fails, and the address to write to if that does not open
    // either.
    void supportSends()
    {
        QFETCH(bool, mailbox);
        QFETCH(int, status);
        QFETCH(bool, opens);
        QFETCH(int, launched);
        QFETCH(QString, outcome);
        AccountHarness h;
        if (mailbox)
            h.f.backend().insertRowAsService("domain_mail_accounts", {{"user_id", h.user.id}, {"email_address", "me@shop.example"}});
        h.f.backend().setFunctionHandler("mail_smtp_send", answer(status, "{}"));
        h.launcher.setOpensLinks(opens);
        auto *screen = h.show(new ContactSupportScreen(*h.container));
        auto *hint = screen->findChild<QLabel *>("sendHint");
        QTRY_COMPARE(hint->text(), (mailbox ? QStringLiteral("Sends via your connected mail account to ")
                                            : QStringLiteral("Opens your email app to send to "))
                                       + "help@vormeld.example");
        // An empty description is refused first.
        QTest::mouseClick(screen->findChild<QPushButton *>("sendToSupport"), Qt::LeftButton);
        QCOMPARE(labelText(screen, "descriptionError"), QStringLiteral("Please describe the issue"));
        // The outer blanks test the trimming; the ampersand and the line break are characters that
        // must be escaped in a mailto link.
        screen->findChild<QPlainTextEdit *>("issueDescription")->setPlainText(QStringLiteral("  Crash & burn\nagain  "));
        QTest::mouseClick(screen->findChild<QPushButton *>("sendToSupport"), Qt::LeftButton);
        // Of the four rows just the last, with a launch that does not open, goes to the other
        // branch. There the screen must stay unsent and no longer busy, so that the user can try
        // again.
        if (opens || launched == 0) {
            QTRY_VERIFY(screen->isSent());
            QCOMPARE(screen->successText(), outcome);
            // "Sent" only for what the mailbox sent; the mail program may still not send it.
            QCOMPARE(screen->successTitle(), launched == 0 ? QStringLiteral("Message Sent!")
                                                           : QStringLiteral("Mail Program Opened"));
        } else {
            QTRY_COMPARE(h.barText(), outcome);
            QVERIFY(!screen->isSent());
            QVERIFY(!screen->isSending());
        }
        QCOMPARE(h.launcher.opened().size(), launched);
        if (launched) {
            // Compared fully encoded because the default form of toString() may decode parts of
            // the address. An unescaped & in the text would end the body parameter early, so it
            // has to be %26, and the line break %0A.
            QCOMPARE(h.launcher.opened().first().toString(QUrl::FullyEncoded),
                     QStringLiteral("mailto:help@vormeld.example?subject=Vormeld%20AI%20Support%3A%20Inappropriate%20"
                                    "AI-Generated%20Content&body=Issue%20Type%3A%20Inappropriate%20AI-Generated%20"
                                    "Content%0A%0ACrash%20%26%20burn%0Aagain"));
        }
        if (mailbox) {
            // Holds for the failing mailbox too: it is tried exactly once, with the same text as
            // the mail link, before the mail program takes over.
            QCOMPARE(h.callsTo("mail_smtp_send"),
                     QStringList{"{\"toEmail\":\"help@vormeld.example\",\"subject\":\"Vormeld AI Support: Inappropriate AI-Generated Content\",\"body\":\"Issue Type: Inappropriate AI-Generated Content\\n\\nCrash & burn\\nagain\"}"});
        } else {
            QVERIFY(h.callsTo("mail_smtp_send").isEmpty());
        }
    }

    // Takes one screen through its whole life: empty list, refused and accepted invitations, a
    // duplicate, renewal and removal. The steps build on each other; the renewal, for one, decides
    // which tile is last when the removal comes.
    void teamInvitesRenewsAndRemoves()
    {
        AccountHarness h;
        auto *screen = h.show(new TeamScreen(*h.container));
        QTRY_VERIFY(screen->findChild<QWidget *>("teamEmpty"));
        QLineEdit *email = screen->emailField();
        auto *invite = screen->findChild<QPushButton *>("inviteButton");

        email->setText(QStringLiteral("bob"));
        QTest::mouseClick(invite, Qt::LeftButton);
        QCOMPARE(screen->inviteError(), QStringLiteral("Enter a valid email address."));
        QVERIFY(rowsOf(h.user, "team_members", "invited_at").isEmpty());

        email->setText(QStringLiteral("  Bob@Example.COM "));
        QTest::keyClick(email, Qt::Key_Return);
        QTest::keyClick(email, Qt::Key_Return); // ignored while the first runs
        QTRY_COMPARE(h.barText(), QStringLiteral("Invite sent to Bob@Example.COM"));
        QCOMPARE(email->text(), QString());
        QTRY_COMPARE(screen->findChildren<QWidget *>("memberTile").size(), 1);
        QList<QVariantMap> rows = rowsOf(h.user, "team_members", "invited_at");
        // A single row shows that the second Enter did not send another invitation.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value("member_email").toString(), QStringLiteral("bob@example.com"));

        email->setText(QStringLiteral("bob@example.com"));
        QTest::mouseClick(invite, Qt::LeftButton);
        QTRY_COMPARE(screen->inviteError(), QStringLiteral("That email has already been invited."));
        email->setText(QStringLiteral("bob@"));
        QTest::mouseClick(invite, Qt::LeftButton);
        QTRY_COMPARE(h.barText(), QStringLiteral("Invite sent to bob@"));
        QTRY_COMPARE(screen->findChildren<QWidget *>("memberTile").size(), 2);

        // Renewing moves the first invitation last.
        h.f.clock().advance(std::chrono::minutes(5));
        QWidget *first = screen->findChildren<QWidget *>("memberTile").first();
        // The tile's id is kept rather than its pointer, because the list may build new tiles
        // after the renewal.
        const QString firstId = first->property("memberId").toString();
        QTest::mouseClick(first->findChild<QToolButton *>("resendInvite"), Qt::LeftButton);
        QTRY_COMPARE(h.barText(), QStringLiteral("Invite resent."));
        QTRY_COMPARE(screen->findChildren<QWidget *>("memberTile").last()->property("memberId").toString(), firstId);

        // Another owner's row is untouched by this owner's removal or renewal.
        BackendFixture::User &other = h.f.signUpUser();
        runTask(TeamRepository(*other.client, h.f.clock()).invite(QStringLiteral("carl@example.com")));
        const QString otherId = rowsOf(other, "team_members", "invited_at").first().value("id").toString();
        const TeamRepository mine(*h.user.client, h.f.clock());
        // Both calls must end without an error although they match nothing of this owner's.
        // Removal comes first, so a row wrongly reached would not simply be put right by being
        // invited anew.
        runTask(mine.remove(otherId));
        runTask(mine.resendInvite(otherId));
        QCOMPARE(rowsOf(other, "team_members", "invited_at").first().value("status").toString(), QStringLiteral("pending"));

        // Cancel removes nothing; Remove marks the row removed and it leaves the list.
        QWidget *last = screen->findChildren<QWidget *>("memberTile").last();
        QTest::mouseClick(last->findChild<QToolButton *>("removeMember"), Qt::LeftButton);
        h.answerConfirm(false);
        QTest::mouseClick(last->findChild<QToolButton *>("removeMember"), Qt::LeftButton);
        h.answerConfirm(true);
        QTRY_COMPARE(h.barText(), QStringLiteral("bob@example.com removed."));
        QTRY_COMPARE(screen->findChildren<QWidget *>("memberTile").size(), 1);
    }

    // A member without an address makes the whole list fail with a visible message; the row is not
    // skipped silently. It is inserted as the service, past the checks of the invite field.
    void malformedRowsAreTheListsError()
    {
        AccountHarness h;
        h.f.backend().insertRowAsService("team_members", {{"owner_user_id", h.user.id}, {"member_email", QVariant()},
                                                          {"status", "active"}});
        auto *screen = h.show(new TeamScreen(*h.container));
        QTRY_VERIFY(labelText(screen, "teamError").startsWith(QStringLiteral("Error loading team: ")));
    }
};

// The class with Q_OBJECT is declared in this .cpp, so the output of moc has to be included after
// it; without that the meta-object would be missing at link time.
VORMELD_TEST_MAIN(TestAdminSupportTeam)
#include "tst_admin_support_team.moc"
