// The settings page's account side against the local backend: who sees the
// administrator cards, the social accounts card, the password change, sign-out
// and the account deletion; and that the password and publish dialogs ask
// before Escape drops what was typed.

#include "account_harness.h"
#include "data/admin_role_provider.h"
#include "data/repositories/social_accounts_repository.h"
#include "features/settings/account_cards.h"
#include "features/settings/admin_cards.h"
#include "platform/error/error.h"
#include "services/notification/notification_service.h"
#include "support/run_task.h"
#include "support/test_main.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>

#include <tuple>

using namespace vormeld;
using namespace vormeld::test;
using namespace vormeld::settings;

namespace {

// Replaces the field's whole content through key events, as a user would, rather than with
// setText(). Select-all plus Backspace empties the field first, so an empty `text`, for which
// keyClicks() sends nothing, still leaves it empty.
void type(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// Keeps the two metadata maps as separate arguments, so that a case can put the same role in one
// or the other and show which of them counts.
Session sessionWith(const QVariantMap &appMetadata, const QVariantMap &userMetadata)
{
    Session session;
    session.user.id = QStringLiteral("u1");
    session.user.appMetadata = appMetadata;
    session.user.userMetadata = userMetadata;
    return session;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in `_data` fills the rows its
// namesake is run with, once per row. Tests that need the backend build their own AccountHarness,
// so that roles, sessions, preferences and scripted answers do not carry over from one row to the
// next.
class TestAccountCards : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The role is compared as exact text: "admin" and "tester" both give the flag, while "Admin"
    // with a capital does not.
    void adminFlagReadsOnlyTheServerSetRole_data()
    {
        QTest::addColumn<QVariantMap>("app");
        QTest::addColumn<QVariantMap>("user");
        QTest::addColumn<bool>("admin");
        QTest::newRow("admin") << QVariantMap{{"role", "admin"}} << QVariantMap{} << true;
        QTest::newRow("tester") << QVariantMap{{"role", "tester"}} << QVariantMap{} << true;
        QTest::newRow("none") << QVariantMap{} << QVariantMap{} << false;
        QTest::newRow("Admin") << QVariantMap{{"role", "Admin"}} << QVariantMap{} << false;
        // The same entry as in the first row, but placed in the user metadata: there it must not
        // give the flag.
        QTest::newRow("user metadata") << QVariantMap{} << QVariantMap{{"role", "admin"}} << false;
        // A list that contains the right word is not the word itself, so a value of another type
        // has to count as no role.
        QTest::newRow("not a text") << QVariantMap{{"role", QVariantList{"admin"}}} << QVariantMap{} << false;
    }
    void adminFlagReadsOnlyTheServerSetRole()
    {
        QFETCH(QVariantMap, app);
        QFETCH(QVariantMap, user);
        QFETCH(bool, admin);
        QCOMPARE(isAdminUser(sessionWith(app, user)), admin);
        // Having no session at all also means no administrator. This does not depend on the row
        // and is simply repeated with each.
        QVERIFY(!isAdminUser(std::nullopt));
    }

    // The flag follows the role carried by the client's session, not the one stored on the
    // backend. A changed role therefore shows only after refreshSession(), and the test walks that
    // path both ways: granted, then taken away.
    void aNewRoleShowsAfterARefresh()
    {
        AccountHarness h;
        QVERIFY(!h.container->read(isAdminProvider));
        QVERIFY(h.f.backend().setUserRole(h.user.email, QStringLiteral("admin")));
        // Still false, although the backend already holds the new role: the client goes on with
        // the session it got before the change.
        QVERIFY(!h.container->read(isAdminProvider));
        runTask(h.user.client->auth().refreshSession());
        // Polled, because the provider may take up the refreshed session only after the refresh
        // task itself has ended.
        QTRY_VERIFY(h.container->read(isAdminProvider));
        QVERIFY(h.f.backend().setUserRole(h.user.email, QStringLiteral("none")));
        runTask(h.user.client->auth().refreshSession());
        QTRY_VERIFY(!h.container->read(isAdminProvider));
    }

    // The rows are inserted behind the card's back and no refresh is asked for, so the card has to
    // pick them up by itself. Its button text follows the list: "Connect" while no Facebook page
    // is listed, "Add Account" once one is.
    void socialCardListsFacebookPagesOnly()
    {
        AccountHarness h;
        auto *card = h.show(new SocialAccountsCard(*h.container));
        QTRY_COMPARE(card->connectButton()->text(), QStringLiteral("Connect"));
        QVERIFY(card->findChild<QLabel *>("socialAccountsEmpty"));
        h.f.backend().insertRowAsService("social_accounts", {{"user_id", h.user.id}, {"platform", "instagram"},
                                                             {"account_name", "Insta"}});
        // A fixed wait, because the absence of a change cannot be polled for: QTRY_COMPARE would
        // pass at once on the old text, before the Instagram row had a chance to arrive.
        QTest::qWait(200);
        QCOMPARE(card->connectButton()->text(), QStringLiteral("Connect"));
        h.f.backend().insertRowAsService("social_accounts", {{"user_id", h.user.id}, {"platform", "facebook"},
                                                             {"account_name", "Bakery Page"}, {"page_id", "p1"}});
        // The user now has two rows, but only the Facebook one is listed, hence 1 and not 2.
        QTRY_COMPARE(card->listed().size(), 1);
        QCOMPARE(card->connectButton()->text(), QStringLiteral("Add Account"));
        QCOMPARE(card->findChild<QLabel *>("connectedAccountName")->text(), QStringLiteral("Bakery Page"));

        // Cancel deletes nothing; yes deletes the row and the empty text returns.
        auto *disconnect = card->findChild<QPushButton *>("disconnectButton");
        QTest::mouseClick(disconnect, Qt::LeftButton);
        // The dialog is fetched before it is answered, since its title can be checked only while
        // the question is up.
        ConfirmDialog *ask = h.dialog<ConfirmDialog>();
        QVERIFY(ask);
        QCOMPARE(ask->windowTitle(), QStringLiteral("Disconnect Facebook?"));
        h.answerConfirm(false);
        // Leaves time for a mistaken deletion to reach the list before it is counted.
        QTest::qWait(100);
        QCOMPARE(card->listed().size(), 1);
        // The button is looked up afresh instead of reusing `disconnect`, so that this click does
        // not rely on the row's widgets having stayed the same since the first one.
        QTest::mouseClick(card->findChild<QPushButton *>("disconnectButton"), Qt::LeftButton);
        h.answerConfirm(true);
        QTRY_COMPARE(card->listed().size(), 0);
        QCOMPARE(card->connectButton()->text(), QStringLiteral("Connect"));
    }

    // A refresh keeps the listed page until the new list arrives: neither the
    // empty text nor "Connect" flashes up in between.
    void aRefreshKeepsTheListedAccounts()
    {
        // The row exists before the card is shown, so the first load already lists it and the
        // refresh below starts from a filled card.
        AccountHarness h;
        h.f.backend().insertRowAsService("social_accounts", {{"user_id", h.user.id}, {"platform", "facebook"},
                                                             {"account_name", "Bakery Page"}, {"page_id", "p1"}});
        auto *card = h.show(new SocialAccountsCard(*h.container));
        QTRY_COMPARE(card->listed().size(), 1);
        QStringList seen; // the button's text at every state of the list, loading included
        QObject context;
        int loads = 0;
        // The text is sampled inside the listener, because a flash that lasts only as long as the
        // loading state would be over by the time the checks after the wait run.
        h.container->listen(socialAccountsProvider, &context, [&](const AsyncValue<QList<SocialAccount>> &v) {
            loads += v.isLoading() ? 1 : 0;
            seen << card->connectButton()->text();
        });
        card->findChild<QToolButton *>("socialAccountsRefresh")->click();
        // Both halves are needed. Before the reload has begun, isLoading() is false as well, so
        // without `loads > 0` the wait could end before anything had happened.
        QTRY_VERIFY(loads > 0 && !h.container->read(socialAccountsProvider).isLoading());
        // Lets events still in the queue take effect before the card's final state is checked.
        QCoreApplication::processEvents();
        QVERIFY2(!seen.contains(QStringLiteral("Connect")), qPrintable(seen.join(", ")));
        QCOMPARE(card->listed().size(), 1);
        QCOMPARE(card->connectButton()->text(), QStringLiteral("Add Account"));
        QVERIFY(!card->findChild<QLabel *>("socialAccountsEmpty"));
    }

    // `status` and `body` are what the scripted function answers, `opens` is whether the launcher
    // reports success, `opened` is the address it must have been given and `bar` the message
    // shown. An empty `opened` or `bar` means that none is expected.
    void connectOpensOnlyASecureAddress_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("bar");
        QTest::newRow("https") << 200 << QByteArray("{\"url\":\"https://facebook.example/dialog?x=1\"}") << true
                               << "https://facebook.example/dialog?x=1" << "";
        // Plain http is accepted here because the host is the loopback address. The next row uses
        // the same scheme with another host and is refused.
        QTest::newRow("loopback http") << 200 << QByteArray("{\"url\":\"http://127.0.0.1:5/consent\"}") << true
                                       << "http://127.0.0.1:5/consent" << "";
        // A refused address must not reach the launcher at all, hence the empty `opened` beside
        // the message.
        QTest::newRow("plain http") << 200 << QByteArray("{\"url\":\"http://facebook.example/\"}") << true << ""
                                    << "Error: Exception: The sign-in address is not a secure web address.";
        QTest::newRow("script") << 200 << QByteArray("{\"url\":\"javascript:alert(1)\"}") << true << ""
                                << "Error: Exception: The sign-in address is not a secure web address.";
        // The address passes the check and is handed over, so it is expected in `opened` even
        // though the launcher then reports a failure.
        QTest::newRow("launcher fails") << 200 << QByteArray("{\"url\":\"https://facebook.example/\"}") << false
                                        << "https://facebook.example/" << "Could not open browser";
        // 202 is a success status, so the failure can be seen only in the body. Its error text is
        // what the user gets to read.
        QTest::newRow("202 error") << 202 << QByteArray("{\"error\":\"App not approved\"}") << true << ""
                                   << "Error: Exception: App not approved";
        // Neither an address nor an error in the body: a fixed message has to stand in.
        QTest::newRow("202 bare") << 202 << QByteArray("{}") << true << ""
                                  << "Error: Exception: Failed to get OAuth URL";
    }
    void connectOpensOnlyASecureAddress()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, opens);
        QFETCH(QString, opened);
        QFETCH(QString, bar);
        AccountHarness h;
        // The scripted answer must be in place before the click below, which is what triggers the
        // call.
        h.f.backend().setFunctionHandler("meta_oauth", answer(status, body));
        h.launcher.setOpensLinks(opens);
        auto *card = h.show(new SocialAccountsCard(*h.container));
        QTest::mouseClick(card->connectButton(), Qt::LeftButton);
        QTRY_COMPARE(h.callsTo("meta_oauth").size(), 1);
        // A lambda, so that each poll of QTRY_COMPARE reads the launcher's list anew. The
        // addresses become strings to be comparable with the expected text.
        const auto openedUrls = [&] {
            QStringList got;
            for (const QUrl &url : h.launcher.opened())
                got << url.toString();
            return got;
        };
        // A bar is the last thing a connect shows, else it ends with the page
        // opened: wait for whichever this case ends with, not for a time.
        if (!bar.isEmpty())
            QTRY_COMPARE(h.barText(), bar);
        QTRY_COMPARE(openedUrls(), opened.isEmpty() ? QStringList() : QStringList{opened});
        // For rows with an empty `bar` this is the only check of the message: once the page has
        // been opened, nothing may have been reported.
        QCOMPARE(h.barText(), bar);
    }

    // A return is a change from inactive or hidden to active. Each one reloads the list once, and
    // a repeated "active" without leaving in between adds nothing.
    void comingBackToTheFrontReloadsOncePerReturn()
    {
        AccountHarness h;
        int loads = 0;
        QObject context;
        // Only loading states are counted, so that the result of a load, which is reported through
        // the same listener, does not count a second time.
        h.container->listen(socialAccountsProvider, &context, [&loads](const AsyncValue<QList<SocialAccount>> &v) {
            if (v.isLoading())
                ++loads;
        });
        auto *card = h.show(new SocialAccountsCard(*h.container));
        Q_UNUSED(card);
        QTRY_VERIFY(!h.container->read(socialAccountsProvider).isLoading());
        // The first load may already be in the count, so the expectations below are relative to
        // this number.
        const int before = loads;
        // Emits the application's signal by name without changing its real state, so only code
        // that listens to the signal, not code that asks applicationState(), sees the change. The
        // direct connection type makes the emission happen within the call.
        const auto state = [](Qt::ApplicationState s) {
            QMetaObject::invokeMethod(qApp, "applicationStateChanged", Qt::DirectConnection, Q_ARG(Qt::ApplicationState, s));
        };
        // Three signals but one return: inactive to active reloads, while the second active
        // follows an active one. The count must end at `before + 1`.
        state(Qt::ApplicationInactive);
        state(Qt::ApplicationActive);
        state(Qt::ApplicationActive);
        QTRY_COMPARE(loads, before + 1);
        // The first reload has to finish before the next return, so that the second one starts
        // from an idle list and its loading state can be told apart.
        QTRY_VERIFY(!h.container->read(socialAccountsProvider).isLoading());
        // Hidden counts as having left just as inactive does.
        state(Qt::ApplicationHidden);
        state(Qt::ApplicationActive);
        QTRY_COMPARE(loads, before + 2);
    }

    // Apart from the texts, the rows fix the order in which the rules are checked: length, then
    // confirmation, then the current password. Only the first broken rule is reported.
    void passwordRules_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("fresh");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("error");
        // Breaks two rules at once: seven characters, and a confirmation that differs. The length
        // has to win.
        QTest::newRow("seven, confirmation differs") << "x" << "1234567" << "other" << "Password must be at least 8 characters";
        QTest::newRow("empty confirmation") << "x" << "12345678" << "" << "Passwords do not match";
        // One blank, six digits and one blank make eight characters, so the length is accepted and
        // the comparison fails. Were the text trimmed, six characters would be left and the length
        // message would appear instead.
        QTest::newRow("blanks count as typed") << "x" << " 123456 " << "123456" << "Passwords do not match";
        QTest::newRow("no current password") << "" << "12345678" << "12345678" << "Enter your current password";
        // The only row in which all fields are filled in and the new password passes its own
        // rules, so the error must come from checking the current password.
        QTest::newRow("wrong current password") << "not-it" << "12345678" << "12345678" << "Current password is incorrect.";
    }
    void passwordRules()
    {
        QFETCH(QString, current);
        QFETCH(QString, fresh);
        QFETCH(QString, confirmation);
        QFETCH(QString, error);
        AccountHarness h;
        h.window.show();
        auto *dialog = new ChangePasswordDialog(*h.container, &h.window);
        dialog->open();
        type(dialog->findChild<QLineEdit *>("currentPasswordField"), current);
        type(dialog->findChild<QLineEdit *>("newPasswordField"), fresh);
        type(dialog->findChild<QLineEdit *>("confirmPasswordField"), confirmation);
        QTest::mouseClick(dialog->findChild<QPushButton *>("updatePasswordButton"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(dialog->errorText(), error, kPasswordWorkTimeoutMs);
        // A refused change leaves the dialog open, so that the entries can be corrected.
        QVERIFY(dialog->isVisible());
        // Typing clears the error line.
        QTest::keyClicks(dialog->findChild<QLineEdit *>("confirmPasswordField"), "z");
        QCOMPARE(dialog->errorText(), QString());
    }

    // The new password starts and ends with a blank. It has to be stored exactly so, which is
    // shown by signing in with it afterwards.
    void passwordChangesAsTyped()
    {
        AccountHarness h;
        h.window.show();
        auto *dialog = new ChangePasswordDialog(*h.container, &h.window);
        dialog->open();
        auto *fresh = dialog->findChild<QLineEdit *>("newPasswordField");
        QCOMPARE(fresh->echoMode(), QLineEdit::Password);
        // The eye is an action that belongs to the field itself, named after the field. It reveals
        // this field only: the confirmation is checked to be still masked.
        fresh->findChild<QAction *>("newPasswordFieldEye")->trigger();
        QCOMPARE(fresh->echoMode(), QLineEdit::Normal);
        QCOMPARE(dialog->findChild<QLineEdit *>("confirmPasswordField")->echoMode(), QLineEdit::Password);
        type(dialog->findChild<QLineEdit *>("currentPasswordField"), h.user.password);
        type(fresh, QStringLiteral(" a new pass "));
        type(dialog->findChild<QLineEdit *>("confirmPasswordField"), QStringLiteral(" a new pass "));
        QTest::mouseClick(dialog->findChild<QPushButton *>("updatePasswordButton"), Qt::LeftButton);
        // Success is reported on the window's message bar and not in the dialog, which has closed
        // by then.
        QTRY_COMPARE_WITH_TIMEOUT(h.barText(), QStringLiteral("Password updated successfully"), kPasswordWorkTimeoutMs);
        QVERIFY(!dialog->isVisible());
        // The session is ended first, so that the sign-in rests on the new password alone, blanks
        // included.
        runTask(h.user.client->auth().signOut());
        runTask(h.user.client->auth().signInWithPassword(h.user.email, QStringLiteral(" a new pass ")));
    }

    // Escape and the window's close button ask before they drop what was
    // typed: kept, the dialog stays with the text; discarded, it closes.
    // "Cancel", and Escape on what the dialog opened with, close at once.
    void escapeAsksBeforeDroppingWhatWasTyped_data()
    {
        QTest::addColumn<QString>("dialog"); // "password" or "publish"
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("how");    // "escape", "close" (the window's button) or "cancel"
        QTest::addColumn<QString>("answer"); // to "Discard changes?"; none when not asked
        QTest::addColumn<bool>("stays");
        // Five rows for each of the two dialogs, ten in all, so that both are held to the same
        // behaviour.
        for (const char *dialog : {"password", "publish"}) {
            QTest::addRow("%s: Escape, nothing typed", dialog) << dialog << "" << "escape" << "" << false;
            QTest::addRow("%s: Escape after typing, kept", dialog)
                << dialog << "secret1" << "escape" << "cancelButton" << true;
            QTest::addRow("%s: Escape after typing, discarded", dialog)
                << dialog << "secret1" << "escape" << "confirmButton" << false;
            QTest::addRow("%s: close button after typing, kept", dialog)
                << dialog << "secret1" << "close" << "cancelButton" << true;
            // Text was typed, yet no answer is given: "Cancel" is itself a clear decision and must
            // not lead to a question.
            QTest::addRow("%s: Cancel after typing", dialog) << dialog << "secret1" << "cancel" << "" << false;
        }
    }
    void escapeAsksBeforeDroppingWhatWasTyped()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, typed);
        QFETCH(QString, how);
        QFETCH(QString, answer);
        QFETCH(bool, stays);
        AccountHarness h;
        h.window.show();
        QDialog *form = nullptr;
        QLineEdit *field = nullptr;
        QPushButton *cancel = nullptr;
        if (dialog == QLatin1String("password")) {
            form = new ChangePasswordDialog(*h.container, &h.window);
            field = form->findChild<QLineEdit *>("newPasswordField");
            cancel = form->findChild<QPushButton *>("passwordCancel");
        } else {
            // The address the newest row carries: only a change of it counts.
            form = new PublishVersionDialog("Windows", "2.0.0", "https://example.com/old.msix", false, &h.window);
            field = form->findChild<QLineEdit *>("downloadUrlField");
            cancel = form->findChild<QPushButton *>("publishCancel");
        }
        // Both are found by object name. A renamed widget stops the test here rather than crashing
        // on a null pointer below.
        QVERIFY(field && cancel);
        // The publish dialog opens with an address already in the field, so typed text is added to
        // it. What must survive a "keep" is this text plus `typed`, not `typed` alone.
        const QString before = field->text();
        QSignalSpy finished(form, &QDialog::finished);
        form->open();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        field->setFocus();
        // With an empty `typed` no key is sent, and the field stays as the dialog opened it.
        QTest::keyClicks(field, typed);
        if (how == QLatin1String("escape"))
            QTest::keyClick(field, Qt::Key_Escape);
        else if (how == QLatin1String("close"))
            form->close();
        else
            cancel->click();
        // Looked up on each use, because the question exists only after it has been asked and may
        // be hidden or deleted once answered. A kept pointer could be null or dangling.
        const auto question = [form] { return form->findChild<ConfirmDialog *>(); };
        if (!answer.isEmpty()) {
            QTRY_VERIFY(question() && question()->isVisible());
            QCOMPARE(question()->windowTitle(), QStringLiteral("Discard changes?"));
            QVERIFY(form->isVisible());
            // `answer` is the object name of the button to press: "cancelButton" keeps the text,
            // "confirmButton" discards it.
            question()->findChild<QPushButton *>(answer)->click();
        } else {
            QVERIFY(!question() || !question()->isVisible());
        }
        if (stays) {
            // The question may be gone or merely hidden; either counts as closed.
            QTRY_VERIFY(!question() || !question()->isVisible());
            QVERIFY(form->isVisible());
            QCOMPARE(finished.count(), 0);
            QCOMPARE(field->text(), before + typed);
        } else {
            QTRY_COMPARE(finished.count(), 1);
            // Rejected, and not just finished: dropping the text must not be taken for a submitted
            // form.
            QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
        }
    }

    // Signing out locally does not depend on the server's answer. The first click is cancelled and
    // keeps the session; the second is confirmed with the backend stopped and still has to end on
    // the sign-in page.
    void accountCardSignsOutAlsoWhenTheServerFails()
    {
        AccountHarness h;
        auto *card = h.show(new AccountCard(*h.container));
        QCOMPARE(card->emailShown(), h.user.email);
        auto *signOut = card->findChild<QAbstractButton *>("signOutRow");
        QTest::mouseClick(signOut, Qt::LeftButton);
        h.answerConfirm(false);
        QVERIFY(h.user.client->auth().currentSession());
        // Offline: the server cannot be told, the user still leaves.
        h.f.backend().stop();
        QTest::mouseClick(signOut, Qt::LeftButton);
        h.answerConfirm(true);
        QTRY_COMPARE(h.router->currentLocation(), QStringLiteral("/login"));
        QVERIFY(!h.user.client->auth().currentSession());
        // Without a user the card shows a dash in place of the address.
        QCOMPARE(card->emailShown(), QStringLiteral("—"));
    }

    // Each row pushes its page, and the pop() after it brings the settings page back for the next
    // click. The tutorial row comes last and is not popped.
    void accountRowsLeadOnward()
    {
        AccountHarness h;
        // Set beforehand, so that its removal by the tutorial row can be observed.
        h.preferences.setBool(QStringLiteral("onboarding_complete_v1"), true);
        auto *card = h.show(new AccountCard(*h.container));
        QTest::mouseClick(card->findChild<QAbstractButton *>("teamRow"), Qt::LeftButton);
        QCOMPARE(h.router->currentLocation(), QStringLiteral("/team"));
        h.router->pop();
        QTest::mouseClick(card->findChild<QAbstractButton *>("supportRow"), Qt::LeftButton);
        QCOMPARE(h.router->currentLocation(), QStringLiteral("/support"));
        h.router->pop();
        QTest::mouseClick(card->findChild<QAbstractButton *>("whatsNewRow"), Qt::LeftButton);
        QCOMPARE(h.router->currentLocation(), QStringLiteral("/settings/whats-new"));
        h.router->pop();
        QTest::mouseClick(card->findChild<QAbstractButton *>("tutorialRow"), Qt::LeftButton);
        // The key has to be removed, not set to false: contains() would still be true for a stored
        // false.
        QVERIFY(!h.preferences.contains(QStringLiteral("onboarding_complete_v1")));
        QCOMPARE(h.router->currentLocation(), QStringLiteral("/onboarding"));
        QCOMPARE(h.barText(), QString());
    }

    // A settings file that refuses the change still opens the tour, and says
    // the change was not kept.
    void theTutorialOpensWhenTheFileRefusesTheChange()
    {
        AccountHarness h;
        h.preferences.setBool(QStringLiteral("onboarding_complete_v1"), true);
        // Switched on only after the flag has been written, otherwise this preparation would
        // itself be refused.
        h.preferences.refuse = true;
        auto *card = h.show(new AccountCard(*h.container));
        QTest::mouseClick(card->findChild<QAbstractButton *>("tutorialRow"), Qt::LeftButton);
        QCOMPARE(h.router->currentLocation(), QStringLiteral("/onboarding"));
        QCOMPARE(h.barText(), QStringLiteral("Settings could not be saved: ") + ScriptedPreferenceStore::kRefusal);
    }

    // The comparison is exact in case and blanks. The last entry follows the accepted one on
    // purpose: taking away one letter must disable the button again.
    void deleteForeverNeedsExactlyDelete()
    {
        // The parent is declared first, so the dialog is destroyed before it and leaves its list
        // of children, instead of being deleted by it while still on the stack.
        QWidget parent;
        FinalDeleteDialog dialog(&parent);
        for (const auto &[text, enabled] : QList<std::pair<QString, bool>>{
                 {"delete", false}, {"DELETE ", false}, {" DELETE", false}, {"DELETE", true}, {"DELET", false}}) {
            dialog.field()->setText(text);
            QCOMPARE(dialog.deleteButton()->isEnabled(), enabled);
        }
    }

    // Enter in the field deletes once DELETE is typed, and not before; Escape cancels.
    void finalDeleteDialogKeys()
    {
        QWidget parent;
        parent.show();
        // The third value is the dialog's result, with -1 for "has not finished". It cannot be
        // confused with a real result, as Rejected is 0 and Accepted is 1.
        for (const auto &[text, key, result] : QList<std::tuple<QString, Qt::Key, int>>{
                 {"DELET", Qt::Key_Return, -1}, {"DELETE", Qt::Key_Return, QDialog::Accepted},
                 {"DELETE", Qt::Key_Escape, QDialog::Rejected}}) {
            // A new dialog for each entry, since a finished one has already given its result and
            // would keep the earlier text.
            FinalDeleteDialog dialog(&parent);
            QSignalSpy finished(&dialog, &QDialog::finished);
            dialog.open();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            type(dialog.field(), text);
            QTest::keyClick(dialog.field(), key);
            QCoreApplication::processEvents();
            QCOMPARE(finished.isEmpty() ? -1 : finished.first().first().toInt(), result);
        }
    }

    // Whatever the sign-out and the settings file say, the account's settings
    // and reminders are gone from this machine and the sign-in page shows.
    void deletionForgetsTheAccountWhateverTheSignOutSays_data()
    {
        // The account is deleted in both rows. `refused` decides only whether the settings file
        // takes the change, and with it whether a message is shown.
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("bar");
        QTest::newRow("file written") << false << QString();
        QTest::newRow("file refused") << true
                                      << QStringLiteral("Account deleted, but the local settings could not be cleared: ") +
                                             ScriptedPreferenceStore::kRefusal;
    }
    void deletionForgetsTheAccountWhateverTheSignOutSays()
    {
        QFETCH(bool, refused);
        QFETCH(QString, bar);
        AccountHarness h;
        // Settings keys start with the user's id. The second key has another prefix and must
        // survive, which shows that only this account's entries are cleared.
        const QString key = h.user.id + QStringLiteral("_settings_theme_name");
        h.preferences.setString(key, QStringLiteral("plain_dark"));
        h.preferences.setString(QStringLiteral("other_settings_theme_name"), QStringLiteral("pink_ice"));
        auto notifications = h.container->read(notificationServiceProvider);
        runTask(notifications->scheduleInvoiceDueReminder("i1", "INV-1", "Ann", QDate(2026, 3, 1)));
        // Makes sure there is something to forget: the opposite check at the end would also pass
        // had no reminder ever been scheduled.
        QVERIFY(notifications->hasPendingReminders());
        auto *card = h.show(new DeleteAccountCard(*h.container));

        // Cancelling either question deletes nothing.
        QTest::mouseClick(card->deleteButton(), Qt::LeftButton);
        h.answerConfirm(false);
        QTest::mouseClick(card->deleteButton(), Qt::LeftButton);
        h.answerConfirm(true);
        FinalDeleteDialog *final = h.dialog<FinalDeleteDialog>();
        QVERIFY(final);
        QTest::mouseClick(final->findChild<QPushButton *>("finalDeleteCancel"), Qt::LeftButton);
        // Time for a mistaken call to arrive, since its absence cannot be waited for.
        QTest::qWait(100);
        QVERIFY(h.callsTo("delete_account").isEmpty());
        QVERIFY(card->deleteButton()->isEnabled());

        // The local backend deletes the user, so the server's sign-out then fails.
        QTest::mouseClick(card->deleteButton(), Qt::LeftButton);
        h.answerConfirm(true);
        final = h.dialog<FinalDeleteDialog>();
        QVERIFY(final);
        QTest::keyClicks(final->field(), "DELETE");
        // Only now, as the settings above had to be accepted by the store. The write count is
        // taken after them too, so it covers just the deletion.
        h.preferences.refuse = refused;
        const int writes = h.preferences.writes;
        QTest::mouseClick(final->deleteButton(), Qt::LeftButton);
        QTRY_COMPARE(h.router->currentLocation(), QStringLiteral("/login"));
        // Exactly one call in all: the two cancelled rounds added none.
        QCOMPARE(h.callsTo("delete_account").size(), 1);
        QVERIFY(!h.user.client->auth().currentSession());
        // Holds in the refused row as well: the store no longer offers the key even though the
        // change was reported as not saved.
        QVERIFY(!h.preferences.contains(key));
        QVERIFY(h.preferences.contains(QStringLiteral("other_settings_theme_name")));
        QCOMPARE(h.preferences.writes, writes + 1); // every key in one write
        QVERIFY(!notifications->hasPendingReminders());
        QCOMPARE(h.barText(), bar);
    }

    // `bar` is only a part of the expected message, as the test looks for it with contains(). A
    // 202 is again no proof of success: with an error in the body, or with nothing in it, the
    // deletion counts as failed.
    void failedDeletionKeepsTheUser_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("bar");
        QTest::newRow("202 with error") << 202 << QByteArray("{\"error\":\"Storage busy\"}") << "Exception: Storage busy";
        QTest::newRow("202 without") << 202 << QByteArray("{}") << "Exception: Deletion failed. Please try again.";
        QTest::newRow("500") << 500 << QByteArray("{\"error\":\"Boom\"}") << "Boom";
    }
    void failedDeletionKeepsTheUser()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, bar);
        AccountHarness h;
        h.f.backend().setFunctionHandler("delete_account", answer(status, body));
        auto *card = h.show(new DeleteAccountCard(*h.container));
        QTest::mouseClick(card->deleteButton(), Qt::LeftButton);
        h.answerConfirm(true);
        FinalDeleteDialog *final = h.dialog<FinalDeleteDialog>();
        QVERIFY(final);
        QTest::keyClicks(final->field(), "DELETE");
        QTest::mouseClick(final->deleteButton(), Qt::LeftButton);
        QTRY_VERIFY(h.barText().contains(bar));
        // The text alone would not show that it is presented as an error.
        QCOMPARE(MessageBar::current(&h.window)->kind(), MessageKind::Error);
        // The card leaves its busy state on failure too. Otherwise the button would stay disabled
        // and the deletion could not be tried again.
        QTRY_VERIFY(!card->isDeleting());
        QVERIFY(card->deleteButton()->isEnabled());
        // Nothing was deleted, so the user remains signed in and on the settings page.
        QVERIFY(h.user.client->auth().currentSession());
        QCOMPARE(h.router->currentLocation(), QStringLiteral("/settings"));
    }
};

// The generated moc file is included below because a class with Q_OBJECT is declared in this
// source file and not in a header.
VORMELD_TEST_MAIN(TestAccountCards)
#include "tst_account_cards.moc"
