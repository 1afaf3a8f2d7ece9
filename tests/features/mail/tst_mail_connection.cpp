/*
 * Checks how Gmail and own-domain mailboxes get connected, recognised from their stored row, and
 * disconnected, together with the server detection and sign-in settings behind that. The sign-in
 * tests step the one-second polls on the manual clock, so five minutes of polling need no real
 * waiting, while waitFor lets the requests to the local backend finish in between. The clock may
 * move only after the notifier has set its next timer. A token refresh makes the notifiers read
 * their row again, so several tests wait for isChecking to clear before they compare a whole
 * state.
 */
#include "mail_harness.h"

#include "features/mail/domain_mail_connection.h"
#include "features/mail/gmail_connection.h"
#include "support/holding_proxy.h"
#include "support/test_main.h"

#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

using namespace vormeld;
using namespace vormeld::test;
using namespace std::chrono_literals;

// Lets both structs be column types in the test tables. The macro has to stand outside any
// namespace, which is why it comes before the unnamed one.
Q_DECLARE_METATYPE(vormeld::MailServerSettings)
Q_DECLARE_METATYPE(vormeld::DomainMailConnectRequest)

namespace {

const QString timedOut =
    QStringLiteral("Exception: Connection timed out. Please complete the sign-in in your browser and try again.");

GmailConnectionNotifier &gmail(MailHarness &h)
{
    return h.container.notifier(gmailConnectionProvider);
}
GmailConnectionState gmailState(MailHarness &h)
{
    return h.container.read(gmailConnectionProvider);
}
DomainMailConnectionState domainState(MailHarness &h)
{
    return h.container.read(domainMailConnectionProvider);
}

// Lets the sign-in reach its next one-second wait, then lets the second pass.
bool nextPoll(MailHarness &h)
{
    // A timer exactly one second ahead means that the previous poll has its answer and the next
    // one is set. Moving the clock sooner would pass no timer, and the count of polls would no
    // longer match the seconds. If the connect has ended, this gives up after waitFor's limit and
    // leaves the clock alone.
    const bool waiting = waitFor([&] { return h.clock().nextDue() == h.clock().now().addSecs(1); });
    if (waiting)
        h.clock().advance(1s);
    return waiting;
}

// The exchange ignores the code it is given, so any code a test passes to completeSignIn yields
// this address. Install it before the browser's return, which is when the code is exchanged.
void exchangeCodesFor(MailHarness &h, const QString &address)
{
    h.backend().setGmailCodeExchange([address](const QString &) {
        return localbackend::GmailGrant{address, "access", "refresh", std::chrono::seconds(3600)};
    });
}

// The ports 1993 and 2465 differ from every detected one (993, 465, 587), so a request shows
// whether the given port was kept. A host left out asks for detection.
DomainMailConnectRequest mailbox(const QString &email, std::optional<QString> imapHost = {},
                                 std::optional<QString> smtpHost = {})
{
    return DomainMailConnectRequest{"Shop", email, std::move(imapHost), 1993, "app pass", std::move(smtpHost), 2465};
}

} // namespace

class TstMailConnection : public QObject
{
    Q_OBJECT

private slots:
    // Known domains are matched whole and without regard to case. Any other gets "mail." and the
    // domain in lower case for both servers, with ports 993 and 465.
    void detectsServersByDomain_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<MailServerSettings>("servers");
        QTest::newRow("gmail") << "a@gmail.com"
                               << MailServerSettings{"imap.gmail.com", 993, true, "smtp.gmail.com", 465, true};
        QTest::newRow("outlook") << "a@outlook.com"
                                 << MailServerSettings{"outlook.office365.com", 993, true, "smtp.office365.com", 587, true};
        QTest::newRow("hotmail") << "a@hotmail.com"
                                 << MailServerSettings{"outlook.office365.com", 993, true, "smtp.office365.com", 587, true};
        QTest::newRow("yahoo") << "a@yahoo.com"
                               << MailServerSettings{"imap.mail.yahoo.com", 993, true, "smtp.mail.yahoo.com", 465, true};
        QTest::newRow("icloud in capitals")
            << "Ann@ICLOUD.COM" << MailServerSettings{"imap.mail.me.com", 993, true, "smtp.mail.me.com", 587, true};
        QTest::newRow("zoho") << "a@zoho.com" << MailServerSettings{"imap.zoho.com", 993, true, "smtp.zoho.com", 465, true};
        QTest::newRow("own domain") << "info@Shop.Example"
                                    << MailServerSettings{"mail.shop.example", 993, true, "mail.shop.example", 465, true};
        // The whole domain has to match: "eu.gmail.com" ends in a known name but is treated as an
        // own domain.
        QTest::newRow("subdomain of a known one")
            << "a@eu.gmail.com" << MailServerSettings{"mail.eu.gmail.com", 993, true, "mail.eu.gmail.com", 465, true};
        // Cutting at the first @ would leave a domain starting with "gmail.com"; cutting at the
        // last gives "shop.example".
        QTest::newRow("the last @ counts") << "\"a@gmail.com\"@shop.example"
                                           << MailServerSettings{"mail.shop.example", 993, true, "mail.shop.example", 465, true};
        // Text without an @ is taken as the domain itself, so "shop.example" becomes
        // "mail.shop.example".
        QTest::newRow("no @") << "shop.example"
                              << MailServerSettings{"mail.shop.example", 993, true, "mail.shop.example", 465, true};
    }
    void detectsServersByDomain()
    {
        QFETCH(QString, email);
        QFETCH(MailServerSettings, servers);
        QCOMPARE(detectMailSettings(email), servers);
    }

    void signInSettingsFromTheEnvironmentFile_data()
    {
        QTest::addColumn<QByteArray>("file"); // empty: no file
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("clientId");
        QTest::addColumn<QString>("redirect");
        const QString callback = "https://ref.supabase.co/functions/v1/gmail_oauth_callback";
        QTest::newRow("both set")
            << QByteArray("SUPABASE_URL=x\nGOOGLE_CLIENT_ID=123-abc.apps.googleusercontent.com\n"
                          "GMAIL_OAUTH_REDIRECT_URI=https://cb.example/functions/v1/gmail_oauth_callback\n")
            << "https://ref.supabase.co" << "123-abc.apps.googleusercontent.com"
            << "https://cb.example/functions/v1/gmail_oauth_callback";
        // The backend address ends in a slash here, and the callback must still come out with a
        // single slash before "functions".
        QTest::newRow("no redirect: the backend's own callback")
            << QByteArray("GOOGLE_CLIENT_ID=id\n") << "https://ref.supabase.co/" << "id" << callback;
        // A redirect that is not usable as a web address is dropped in favour of the backend's own
        // callback, as if the line were absent.
        QTest::newRow("unusable redirect") << QByteArray("GOOGLE_CLIENT_ID=id\nGMAIL_OAUTH_REDIRECT_URI=javascript:x\n")
                                           << "https://ref.supabase.co" << "id" << callback;
        // A missing file is no error: the client id is just empty, which a later connect reports
        // as sign-in not being set up.
        QTest::newRow("no file") << QByteArray() << "https://ref.supabase.co" << "" << callback;
    }
    void signInSettingsFromTheEnvironmentFile()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, backend);
        QFETCH(QString, clientId);
        QFETCH(QString, redirect);
        QTemporaryDir dir;
        const QString path = dir.filePath(".env");
        // The block closes the file at its end, which writes the buffered text out before
        // fromEnvFile reads it.
        if (!file.isEmpty()) {
            QFile env(path);
            QVERIFY(env.open(QIODevice::WriteOnly));
            env.write(file);
        }
        const GmailOAuthSettings settings = GmailOAuthSettings::fromEnvFile(path, QUrl(backend));
        QCOMPARE(settings.clientId, clientId);
        QCOMPARE(settings.redirectUri.toString(), redirect);
    }

    // The whole road: Google's consent page with a state from the backend, the
    // browser coming back between two polls, the next poll ending the connect.
    void connectFinishesAtThePollAfterTheSignIn()
    {
        // The sign-in completes only after four fruitless polls, so the test shows both that
        // polling goes on without a row and that it stops once there is one.
        MailHarness h;
        exchangeCodesFor(h, "owner@gmail.com");
        QCoro::Task<> connecting = gmail(h).connect();
        // Already true before the event loop has run, as connect() executes up to its first
        // suspension when called.
        QVERIFY(gmailState(h).isLoading);
        for (int poll = 1; poll <= 4; ++poll)
            QVERIFY(nextPoll(h));

        // Polling must not open the page again: one connect means one browser page and, as checked
        // below, one state request.
        QCOMPARE(h.launcher.opened().size(), 1);
        const QUrl page = h.launcher.opened().first();
        QCOMPARE(page.scheme(), QString("https"));
        QCOMPARE(page.host(), QString("accounts.google.com"));
        QCOMPARE(page.path(), QString("/o/oauth2/v2/auth"));
        const auto items = QUrlQuery(page).queryItems(QUrl::FullyDecoded);
        QStringList keys;
        for (const auto &[key, value] : items)
            keys << key;
        // Compares a list, so the order of the parameters counts as well as their names.
        QCOMPARE(keys, (QStringList{"client_id", "redirect_uri", "response_type", "scope", "access_type", "prompt", "state"}));
        const QUrlQuery query(page);
        QCOMPARE(query.queryItemValue("client_id"),
                 QString("123456789012-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com"));
        QCOMPARE(query.queryItemValue("redirect_uri", QUrl::FullyDecoded),
                 h.backend().url().toString() + "/functions/v1/gmail_oauth_callback");
        QCOMPARE(query.queryItemValue("response_type"), QString("code"));
        QCOMPARE(query.queryItemValue("scope", QUrl::FullyDecoded),
                 QString("email profile https://www.googleapis.com/auth/gmail.modify"));
        QCOMPARE(query.queryItemValue("access_type"), QString("offline"));
        QCOMPARE(query.queryItemValue("prompt"), QString("consent"));
        QCOMPARE(h.calls("gmail_oauth_state").size(), 1);

        // Poll 4 has its answer and poll 5 waits, before the sign-in completes.
        QVERIFY(waitFor([&] { return h.clock().nextDue() == h.clock().now().addSecs(1); }));
        QCOMPARE(h.completeSignIn(page, "4/0Ab+c"), 200);
        // The callback has stored the grant by now, but the notifier learns of it only at its next
        // poll, so it must still be loading.
        QVERIFY(gmailState(h).isLoading);
        QVERIFY(nextPoll(h)); // poll 5
        // The connect task and the check of the stored row can end at different times; the full
        // comparison below needs both finished.
        QVERIFY(waitFor([&] { return connecting.isReady() && !gmailState(h).isChecking; }));
        QCOMPARE(gmailState(h), (GmailConnectionState{true, false, QString("owner@gmail.com"), std::nullopt}));
        QVERIFY(h.clock().nextDue() != h.clock().now().addSecs(1)); // no further poll
    }

    void connectGivesUpAfter300Polls()
    {
        MailHarness h;
        // Only nextPoll moves the clock here, one second each time, so the distance from this
        // start equals the number of polls.
        const QDateTime start = h.clock().now();
        QCoro::Task<> connecting = gmail(h).connect();
        // The loop follows the notifier's own limit while the check below fixes it at 300 seconds,
        // so changing maxPolls alone fails the test. The message names the poll that never came.
        for (int poll = 1; poll <= GmailConnectionNotifier::maxPolls; ++poll)
            QVERIFY2(nextPoll(h), qPrintable(QString::number(poll)));
        QVERIFY(waitFor([&] { return connecting.isReady(); }));
        QCOMPARE(start.secsTo(h.clock().now()), 300);
        QCOMPARE(gmailState(h), (GmailConnectionState{false, false, std::nullopt, timedOut}));
    }

    // The user who started the connect leaves while it waits for poll 10. Whoever is signed in
    // afterwards, or nobody, must not receive the first user's mailbox or a timeout message.
    void aSignOutOrAnotherUserAbandonsThePoll_data()
    {
        QTest::addColumn<bool>("anotherUser");
        QTest::newRow("signed out") << false;
        QTest::newRow("another user signed in") << true;
    }
    void aSignOutOrAnotherUserAbandonsThePoll()
    {
        QFETCH(bool, anotherUser);
        MailHarness h;
        exchangeCodesFor(h, "owner@gmail.com");
        const BackendFixture::User &other = h.fixture().signUpUser();
        QCoro::Task<> connecting = gmail(h).connect();
        for (int poll = 1; poll <= 9; ++poll)
            QVERIFY(nextPoll(h));
        const auto waiting = [&] { return h.clock().nextDue() == h.clock().now().addSecs(1); };
        // The session may change only once poll 10's timer is set, so that the pending poll is the
        // one that meets the new session.
        QVERIFY(waitFor(waiting)); // for poll 10

        runTask(h.client().auth().signOut());
        if (anotherUser)
            runTask(h.client().auth().signInWithPassword(other.email, other.password));
        // The first user's sign-in completes in the browser after all.
        QCOMPARE(h.completeSignIn(h.launcher.opened().first(), "late"), 200);
        h.clock().advance(1s); // poll 10 would run now
        QVERIFY(waitFor([&] { return connecting.isReady(); }));
        // Longer than the 290 seconds that polls 11 to 300 would have taken, so a poll loop still
        // alive would have a timer fall due here.
        h.clock().advance(300s);
        QCoreApplication::processEvents();
        // A sign-in checks the new user's row; nothing of the first user's stays.
        QVERIFY(waitFor([&] { return !gmailState(h).isChecking; }));
        // The default state has no address and no error, so it rules out both the first user's
        // mailbox and the timeout text.
        QCOMPARE(gmailState(h), GmailConnectionState());
    }

    // Each situation stops the connect at a different step. A refused state with a 2xx status
    // gives the reason behind "Exception: ", while a 500 gives the reason alone.
    void connectFailures_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("error");
        QTest::newRow("not signed in") << "signed out" << "Auth session missing!";
        QTest::newRow("no client id") << "no client id" << "Exception: Gmail sign-in is not set up for this application.";
        QTest::newRow("state refused with a reason") << "state 202" << "Exception: Slow down";
        QTest::newRow("state refused") << "state 500" << "Sign-ins are paused";
        QTest::newRow("no browser") << "no browser" << "Exception: Could not open the browser. Please try again.";
    }
    void connectFailures()
    {
        QFETCH(QString, situation);
        QFETCH(QString, error);
        // The client id is fixed when the container is built, so this situation has to be chosen
        // before anything else; the others change the running harness.
        MailHarness h(situation == "no client id" ? QString() : QString::fromLatin1(MailHarness::testClientId));
        if (situation == "signed out")
            runTask(h.client().auth().signOut());
        if (situation == "state 202")
            h.reply("gmail_oauth_state", 202, R"({"error":"Slow down"})");
        if (situation == "state 500")
            h.reply("gmail_oauth_state", 500, R"({"error":"Sign-ins are paused"})");
        if (situation == "no browser")
            h.launcher.setOpensLinks(false);

        // The clock never moves in this test, so the task can end only if each failure is reported
        // before the first one-second wait.
        runTask(gmail(h).connect());
        QTRY_VERIFY(!gmailState(h).isChecking); // a check the connect started keeps the failure's text
        QCOMPARE(gmailState(h), (GmailConnectionState{false, false, std::nullopt, error}));
        // The launcher records the page even when it refuses to open it, so only the "no browser"
        // case counts one; the others fail before a page is offered.
        QCOMPARE(h.launcher.opened().size(), situation == "no browser" ? 1 : 0);
    }

    void theCheckFollowsTheBackendRow()
    {
        MailHarness h;
        // The row is written before the provider is first read, so the notifier's first check
        // already finds it.
        h.connectAccount("gmail_tokens", QVariant()); // no address stored
        QVERIFY(waitFor([&] { return gmailState(h).isConnected; }));
        // A row without an address still means connected; the address is nullopt then, not an
        // empty string.
        QCOMPARE(gmailState(h).connectedEmail, std::nullopt);

        h.connectAccount("domain_mail_accounts", "info@shop.example");
        QVERIFY(waitFor([&] { return domainState(h).isConnected; }));
        QCOMPARE(domainState(h).connectedEmail, QString("info@shop.example"));

        // Removed elsewhere: the next token refresh notices.
        runTask(h.client().from("gmail_tokens").remove().eq("user_id", h.user.id).execute());
        // Deleting the row tells the notifier nothing. Until the refresh starts a new check, it
        // would go on showing the mailbox as connected.
        runTask(h.client().auth().refreshSession());
        QVERIFY(waitFor([&] { return !gmailState(h).isConnected; }));
        QCOMPARE(gmailState(h), GmailConnectionState());
        // The two connections are independent: losing the Gmail row leaves the domain mailbox as
        // it was.
        QVERIFY(domainState(h).isConnected);
    }

    void disconnectRemovesTheRow_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("rowRemains");
        QTest::newRow("signed in") << "signed in" << false;
        QTest::newRow("nobody signed in: nothing to delete") << "signed out" << true;
        QTest::newRow("the delete fails") << "backend down" << true;
    }
    void disconnectRemovesTheRow()
    {
        QFETCH(QString, situation);
        QFETCH(bool, rowRemains);
        MailHarness h;
        h.connectAccount("gmail_tokens", "owner@gmail.com");
        // Waits until the row has been found, so that disconnect starts from a connected state and
        // the failing case has an address to keep.
        QVERIFY(waitFor([&] { return gmailState(h).isConnected; }));
        if (situation == "signed out")
            runTask(h.client().auth().signOut());
        if (situation == "backend down")
            h.backend().stop();
        runTask(gmail(h).disconnect());
        if (situation == "backend down") {
            // Still connected, with the client's text.
            const GmailConnectionState state = gmailState(h);
            QVERIFY(state.isConnected && !state.isLoading && state.error && !state.error->isEmpty());
            QCOMPARE(state.connectedEmail, QString("owner@gmail.com"));
            // The probe below writes to the backend, so it has to be running again first.
            h.fixture().restart();
        } else {
            // Signed out or not, the state ends at its default; only the probe tells whether the
            // row itself was deleted.
            QCOMPARE(gmailState(h), GmailConnectionState());
        }
        QString error;
        // Finds out whether the row is still there by adding a second one for the same user. The
        // insert fails and returns an empty map while the old row exists, and succeeds once it is
        // gone.
        const QVariantMap probe = h.backend().insertRowAsService("gmail_tokens", {{"user_id", h.user.id}}, &error);
        QCOMPARE(probe.isEmpty(), rowRemains);
    }

    // The bodies are compared byte for byte, so the order of the fields counts too. The address
    // goes out as typed, in capitals or not, although detection ignores case.
    void domainConnectSendsTheMailboxOnce_data()
    {
        QTest::addColumn<DomainMailConnectRequest>("request");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("hosts detected, ports as given")
            << mailbox("Info@ICLOUD.com")
            << QByteArray(R"({"email":"Info@ICLOUD.com","password":"app pass","displayName":"Shop",)"
                          R"("imapHost":"imap.mail.me.com","imapPort":1993,"imapSecure":true,)"
                          R"("smtpHost":"smtp.mail.me.com","smtpPort":2465,"smtpSecure":true})");
        QTest::newRow("given hosts sent unchanged")
            << mailbox("info@shop.example", "imap.host.example", "smtp.host.example")
            << QByteArray(R"({"email":"info@shop.example","password":"app pass","displayName":"Shop",)"
                          R"("imapHost":"imap.host.example","imapPort":1993,"imapSecure":true,)"
                          R"("smtpHost":"smtp.host.example","smtpPort":2465,"smtpSecure":true})");
        // The hosts are filled in separately: the missing IMAP host becomes "mail.shop.example"
        // while the given SMTP host stays.
        QTest::newRow("one host given")
            << mailbox("info@shop.example", std::nullopt, "out.host.example")
            << QByteArray(R"({"email":"info@shop.example","password":"app pass","displayName":"Shop",)"
                          R"("imapHost":"mail.shop.example","imapPort":1993,"imapSecure":true,)"
                          R"("smtpHost":"out.host.example","smtpPort":2465,"smtpSecure":true})");
    }
    void domainConnectSendsTheMailboxOnce()
    {
        QFETCH(DomainMailConnectRequest, request);
        QFETCH(QByteArray, body);
        MailHarness h;
        h.reply("domain_mail_connect", QJsonObject{{"success", true}});
        // Signing the user in may already have used refreshes, so the test counts from here and
        // expects exactly one more from the connect.
        const int refreshes = h.backend().tokenRequestCount("refresh_token");
        runTask(h.container.notifier(domainMailConnectionProvider).connect(request));
        QCOMPARE(h.calls("domain_mail_connect").size(), 1);
        QCOMPARE(h.lastBody("domain_mail_connect"), body);
        QCOMPARE(h.backend().tokenRequestCount("refresh_token"), refreshes + 1);
        // The refreshed token starts a check of the stored row; the connect's
        // outcome stands once it has ended.
        QVERIFY(waitFor([&] { return !domainState(h).isChecking; }));
        // The reply installed above writes no row, so the check after the refresh finds none. It
        // must not undo the connect: the state stays connected, with the address from the request.
        QCOMPARE(domainState(h), (DomainMailConnectionState{true, false, request.email, std::nullopt}));
    }

    // Two checks of the stored row in flight, answered in the other order:
    // the older one read no row, the newer one the row connected since. The
    // newer one's answer stands.
    void aLaterCheckOutranksAnEarlierOne()
    {
        // Uses its own client instead of the harness because the requests have to pass through the
        // proxy, which decides when an answer arrives.
        BackendFixture f;
        const BackendFixture::User &user = f.user();
        HoldingProxy proxy(f.backend().port());
        const QByteArray read = "GET /rest/v1/domain_mail_accounts";
        // Holds the first read of the table and no later one, because the proxy's count of such
        // requests is above one from the second on.
        proxy.holdIf = [&](const ProxiedRequest &r) { return r.line() == read && proxy.requests(read).size() == 1; };
        InMemorySecretStore secrets;
        BackendConfig config;
        config.url = proxy.url();
        config.anonKey = f.backend().anonKey();
        BackendClient client(config, f.clock(), secrets);
        runTask(client.initialize());
        // The user is signed in before the notifier exists, so the notifier's first check has
        // someone to look up and its read is the one held.
        runTask(client.auth().signInWithPassword(user.email, user.password));

        DomainMailConnectionNotifier notifier(client);
        // The row may be added only once the first read is under way, or that read would not be
        // the outdated one.
        QVERIFY(waitFor([&] { return proxy.heldCount() == 1; }));
        QString error;
        f.backend().insertRowAsService("domain_mail_accounts", {{"user_id", user.id}, {"email_address", "info@shop.example"}},
                                       &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        runTask(client.auth().refreshSession()); // a refreshed token checks again
        QVERIFY(waitFor([&] { return notifier.state().isConnected; }));
        // The first read is still held, so the connected state must come from a later one.
        QVERIFY(proxy.requests(read).size() >= 2);

        // Cleared before the release, so that no read from here on is held again.
        proxy.holdIf = {};
        proxy.releaseAll();
        QVERIFY(waitFor([&] { return proxy.answered(read, 0); }));
        // An ignored answer changes nothing that could be waited for, so the test gives it a fixed
        // time to arrive before looking at the state.
        QTest::qWait(100); // the older answer reaches the notifier
        QVERIFY(notifier.state().isConnected);
        QCOMPARE(notifier.state().connectedEmail, std::optional<QString>("info@shop.example"));
        // The outdated answer must not leave the checking flag set either.
        QVERIFY(!notifier.state().isChecking);
    }

    // A 2xx reply other than success is a failure: its reason comes behind "Exception: ", or a
    // fixed text takes its place when the body is empty. A server error shows the reason alone.
    void domainConnectFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("connectedBefore");
        QTest::addColumn<QString>("error");
        QTest::newRow("2xx with a reason") << 202 << QByteArray(R"({"error":"Wrong password"})") << false
                                           << "Exception: Wrong password";
        QTest::newRow("2xx without one") << 204 << QByteArray() << false
                                         << "Exception: Failed to connect. Check your credentials.";
        QTest::newRow("server error") << 500 << QByteArray(R"({"error":"IMAP unreachable"})") << false
                                      << "IMAP unreachable";
        QTest::newRow("an earlier mailbox stays connected")
            << 202 << QByteArray(R"({"error":"Wrong password"})") << true << "Exception: Wrong password";
    }
    void domainConnectFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(bool, connectedBefore);
        QFETCH(QString, error);
        MailHarness h;
        // Waits for the old mailbox to be shown before the failing connect starts; otherwise the
        // test could not tell keeping it from finding it later.
        if (connectedBefore) {
            h.connectAccount("domain_mail_accounts", "old@shop.example");
            QVERIFY(waitFor([&] { return domainState(h).isConnected; }));
        }
        h.reply("domain_mail_connect", status, reply);
        // "app pass" is the password that mailbox() puts into the request. The pattern has to be
        // set before the connect, as it applies only to messages logged afterwards.
        QTest::failOnWarning(QRegularExpression("app pass")); // the password is never logged
        runTask(h.container.notifier(domainMailConnectionProvider).connect(mailbox("new@shop.example")));
        const std::optional<QString> address =
            connectedBefore ? std::optional<QString>("old@shop.example") : std::nullopt;
        QVERIFY(waitFor([&] { return !domainState(h).isChecking; }));
        QCOMPARE(domainState(h), (DomainMailConnectionState{connectedBefore, false, address, error}));
    }
};

VORMELD_TEST_MAIN(TstMailConnection)
#include "tst_mail_connection.moc"
