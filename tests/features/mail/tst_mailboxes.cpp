#include "mail_harness.h"

#include "features/mail/mail_calls.h"
#include "features/mail/mailboxes.h"
#include "support/test_main.h"

#include <QtTest>

using namespace vormeld;
using namespace vormeld::test;
using namespace std::chrono_literals;

namespace {

GmailMailboxNotifier &gmailBox(MailHarness &h)
{
    return h.container.notifier(gmailMailboxProvider);
}
GmailMailboxState gmailList(MailHarness &h)
{
    return h.container.read(gmailMailboxProvider);
}
DomainMailboxNotifier &domainBox(MailHarness &h)
{
    return h.container.notifier(domainMailboxProvider);
}
DomainMailboxState domainList(MailHarness &h)
{
    return h.container.read(domainMailboxProvider);
}

QStringList ids(const QList<QVariantMap> &threads)
{
    QStringList result;
    for (const QVariantMap &thread : threads)
        result << thread.value("id").toString();
    return result;
}

QByteArray threadsJson(std::initializer_list<std::pair<const char *, bool>> threads)
{
    QJsonArray list;
    for (const auto &[id, unread] : threads)
        list << QJsonObject{{"id", id}, {"unread", unread}};
    return MailHarness::json({{"threads", list}});
}

} // namespace

class TstMailboxes : public QObject
{
    Q_OBJECT

private slots:
    void gmailPagesUntilNoTokenComes()
    {
        MailHarness h;
        h.serveSampleMail();
        QVERIFY(gmailList(h).isLoading); // the first load starts at creation
        QVERIFY(waitFor([&] { return !gmailList(h).isLoading; }));
        QCOMPARE(ids(gmailList(h).threads), (QStringList{"t1", "t2"}));
        QVERIFY(gmailList(h).hasMore);

        runTask(gmailBox(h).loadMore());
        const GmailMailboxState caughtUp = gmailList(h);
        QCOMPARE(ids(caughtUp.threads), (QStringList{"t1", "t2", "t3"}));
        QVERIFY(!caughtUp.hasMore && !caughtUp.isLoadingMore && !caughtUp.isLoading && !caughtUp.error);

        runTask(gmailBox(h).loadMore());
        QCOMPARE(h.calls("gmail_fetch_inbox").size(), 2);
        QCOMPARE(gmailList(h), caughtUp);
    }

    void domainPagesUntilHasMoreEnds()
    {
        MailHarness h;
        h.serveSampleMail();
        QVERIFY(waitFor([&] { return !domainList(h).isLoading; }));
        QCOMPARE(domainList(h).page, 1);
        QVERIFY(domainList(h).hasMore);
        runTask(domainBox(h).loadMore());
        QCOMPARE(ids(domainList(h).threads), (QStringList{"42", "m7", "43"}));
        QCOMPARE(domainList(h).page, 2);
        QVERIFY(!domainList(h).hasMore);
        runTask(domainBox(h).loadMore());
        QCOMPARE(h.calls("mail_imap_fetch").size(), 2);
    }

    // Pages are taken by position: a mail arriving while the user scrolls
    // pushes rows already shown onto the next page, where they are dropped.
    void aRowAlreadyShownComesOnce_data()
    {
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("one mail arrived") << threadsJson({{"43", true}, {"44", false}}) << QStringList{"42", "43", "44"};
        QTest::newRow("the same page again") << threadsJson({{"42", false}, {"43", true}}) << QStringList{"42", "43"};
    }
    void aRowAlreadyShownComesOnce()
    {
        QFETCH(QByteArray, second);
        QFETCH(QStringList, shown);
        MailHarness h;
        QJsonObject first = QJsonDocument::fromJson(threadsJson({{"42", false}, {"43", true}})).object();
        first.insert("hasMore", true);
        h.reply("mail_imap_fetch", first);
        QVERIFY(waitFor([&] { return !domainList(h).isLoading; }));
        QCOMPARE(ids(domainList(h).threads), (QStringList{"42", "43"}));
        h.reply("mail_imap_fetch", 200, second);
        runTask(domainBox(h).loadMore());
        QCOMPARE(ids(domainList(h).threads), shown);
        QCOMPARE(countUnread(domainList(h).threads), 1);
    }

    void aBareReplyEndsThePaging_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("empty object") << QByteArray("{}");
        QTest::newRow("threads not a list, empty token") << QByteArray(R"({"threads":"none","nextPageToken":"","hasMore":"yes"})");
        QTest::newRow("not an object") << QByteArray("[1,2]");
    }
    void aBareReplyEndsThePaging()
    {
        QFETCH(QByteArray, reply);
        MailHarness h;
        h.reply("gmail_fetch_inbox", 200, reply);
        h.reply("mail_imap_fetch", 200, reply);
        QVERIFY(waitFor([&] { return !gmailList(h).isLoading && !domainList(h).isLoading; }));
        QCOMPARE(gmailList(h), (GmailMailboxState{{{}, false, false, false, std::nullopt}, "INBOX"}));
        QCOMPARE(domainList(h), (DomainMailboxState{{{}, false, false, false, std::nullopt}, 1, "INBOX"}));
    }

    void failuresKeepTheList_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("error");
        QTest::newRow("2xx with a reason") << 202 << QByteArray(R"({"error":"Quota exceeded"})") << "Exception: Quota exceeded";
        QTest::newRow("2xx without one") << 203 << QByteArray(R"({"threads":[]})") << "Exception: Failed to fetch emails";
        QTest::newRow("outside 2xx") << 503 << QByteArray(R"({"message":"Gmail is down"})") << "Gmail is down";
    }
    void failuresKeepTheList()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, error);
        MailHarness h;
        h.serveSampleMail();
        QVERIFY(waitFor([&] { return !gmailList(h).isLoading; }));
        const GmailMailboxState loaded = gmailList(h);
        h.reply("gmail_fetch_inbox", status, reply);

        runTask(gmailBox(h).refresh());
        QCOMPARE(gmailList(h), loaded.copyWith({.error = error}));

        // Scrolling on continues the list still shown, without repeating its first page.
        h.serveSampleMail();
        runTask(gmailBox(h).loadMore());
        QCOMPARE(h.lastBody("gmail_fetch_inbox"), QByteArray(R"({"label":"INBOX","pageToken":"p2"})"));
        QCOMPARE(ids(gmailList(h).threads), (QStringList{"t1", "t2", "t3"}));
        QVERIFY(!gmailList(h).error);
    }

    // A refresh or a switch supersedes what is under way; the late reply is dropped.
    void aSupersededReplyIsDropped_data()
    {
        QTest::addColumn<QString>("first");  // the request that gets overtaken
        QTest::addColumn<QString>("second"); // the one that overtakes it
        QTest::addColumn<QString>("label");
        QTest::newRow("refresh over refresh") << "refresh" << "refresh" << "INBOX";
        QTest::newRow("refresh over a further page") << "more" << "refresh" << "INBOX";
        QTest::newRow("label switch over a further page") << "more" << "spam" << "SPAM";
        QTest::newRow("label switch over refresh") << "refresh" << "spam" << "SPAM";
    }
    void aSupersededReplyIsDropped()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, label);
        MailHarness h;
        h.serveSampleMail();
        QVERIFY(waitFor([&] { return !gmailList(h).isLoading; }));
        int served = 0;
        h.backend().setFunctionHandler("gmail_fetch_inbox", [&served](const FunctionCall &, FunctionContext &) {
            if (served++ == 0) {
                return FunctionReply{200, R"({"threads":[{"id":"late"}],"nextPageToken":"late"})", "application/json", 5s};
            }
            return FunctionReply{200, R"({"threads":[{"id":"fresh"}]})", "application/json", {}};
        });
        auto start = [&](const QString &what) {
            if (what == "refresh")
                return gmailBox(h).refresh();
            if (what == "more")
                return gmailBox(h).loadMore();
            return gmailBox(h).setLabel("SPAM");
        };

        QCoro::Task<> overtaken = start(first);
        QVERIFY(waitFor([&] { return served == 1; }));
        runTask(start(second));
        QCOMPARE(ids(gmailList(h).threads), QStringList{"fresh"});
        h.clock().advance(5s);
        QVERIFY(waitFor([&] { return overtaken.isReady(); }));
        QCOMPARE(gmailList(h), (GmailMailboxState{{{QVariantMap{{"id", "fresh"}}}, false, false, false, std::nullopt}, label}));
    }

    void aSwitchEmptiesTheListAtOnce()
    {
        MailHarness h;
        h.serveSampleMail();
        QVERIFY(waitFor([&] { return !domainList(h).isLoading; }));
        runTask(domainBox(h).setFolder("INBOX"));
        QCOMPARE(h.calls("mail_imap_fetch").size(), 1); // the folder shown: nothing happens

        h.reply("mail_imap_fetch", 200, threadsJson({{"s1", false}}), 5s);
        QCoro::Task<> switching = domainBox(h).setFolder("Sent");
        QCOMPARE(domainList(h), (DomainMailboxState{{{}, true, false, true, std::nullopt}, 1, "Sent"}));
        QVERIFY(waitFor([&] { return h.calls("mail_imap_fetch").size() == 2; }));
        h.clock().advance(5s);
        QVERIFY(waitFor([&] { return switching.isReady(); }));
        QCOMPARE(ids(domainList(h).threads), QStringList{"s1"});
    }

    void markAsReadUsesOneMatchingRule_data()
    {
        QTest::addColumn<bool>("domain");
        QTest::addColumn<QByteArray>("threads");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QList<bool>>("unreadAfter");
        QTest::addColumn<bool>("told");
        const QByteArray gmail = R"({"threads":[{"id":"t1","unread":true},{"id":"t2","unread":false},{"id":"t1","unread":true}]})";
        QTest::newRow("Gmail, unread") << false << gmail << "t1" << QList<bool>{false, false, false} << true;
        QTest::newRow("Gmail, already read") << false << gmail << "t2" << QList<bool>{true, false, true} << false;
        QTest::newRow("Gmail, not listed") << false << gmail << "t9" << QList<bool>{true, false, true} << false;
        const QByteArray domain = R"({"threads":[{"id":"42","uid":42,"unread":true},{"id":"m7","unread":true},)"
                                  R"({"id":"a1","uid":"7","unread":true}]})";
        QTest::newRow("domain, numeric uid") << true << domain << "42" << QList<bool>{false, true, true} << true;
        QTest::newRow("domain, no uid: its id") << true << domain << "m7" << QList<bool>{true, false, true} << true;
        QTest::newRow("domain, uid as text") << true << domain << "7" << QList<bool>{true, true, false} << true;
        QTest::newRow("domain, an id that differs from its uid")
            << true << domain << "a1" << QList<bool>{true, true, false} << true;
    }
    void markAsReadUsesOneMatchingRule()
    {
        QFETCH(bool, domain);
        QFETCH(QByteArray, threads);
        QFETCH(QString, key);
        QFETCH(QList<bool>, unreadAfter);
        QFETCH(bool, told);
        MailHarness h;
        h.serveSampleMail();
        h.reply(domain ? "mail_imap_fetch" : "gmail_fetch_inbox", 200, threads);
        const QString markFunction = domain ? "mail_imap_mark_read" : "gmail_mark_read";
        h.reply(markFunction, 500, R"({"error":"ignored"})"); // the reply plays no part
        QVERIFY(waitFor([&] { return !(domain ? domainList(h).isLoading : gmailList(h).isLoading); }));

        if (!told)
            QTest::failOnWarning(QRegularExpression("."));
        else
            QTest::ignoreMessage(QtWarningMsg, domain ? "domain markAsRead error: ignored" : "markAsRead error: ignored");
        runTask(domain ? domainBox(h).markAsRead(key) : gmailBox(h).markAsRead(key));
        QList<bool> unread;
        for (const QVariantMap &thread : domain ? domainList(h).threads : gmailList(h).threads)
            unread << isUnread(thread);
        QCOMPARE(unread, unreadAfter);
        QCOMPARE(h.calls(markFunction).size(), told ? 1 : 0);
        // The failed call is only logged: the thread stays read and nothing reloads.
        QCOMPARE(h.calls(domain ? "mail_imap_fetch" : "gmail_fetch_inbox").size(), 1);
    }

    // A mail call outlives the client it went through: it ends with the
    // client-closed error, whether it waited on its session refresh or on its
    // own request (the backend holds the reply until the clock moves).
    void aCallWhoseClientGoesEndsWithAnError_data()
    {
        QTest::addColumn<bool>("refreshFirst");
        QTest::newRow("after a refresh") << true;
        QTest::newRow("without one") << false;
    }
    void aCallWhoseClientGoesEndsWithAnError()
    {
        QFETCH(bool, refreshFirst);
        MailHarness h;
        h.reply("gmail_fetch_thread", 200, "{}", 5s);
        const QString function = QStringLiteral("gmail_fetch_thread");
        QCoro::Task<FunctionResponse> call = mail_detail::invoke(h.client(), function, {}, refreshFirst);
        QVERIFY(waitFor([&] { return h.calls(function).size() == 1; }));
        h.user.client.reset();
        QVERIFY(waitFor([&] { return call.isReady(); }));
        try {
            runTask(std::move(call));
            QFAIL("the call succeeded");
        } catch (const NetworkError &error) {
            QCOMPARE(error.text(), QString::fromLatin1(backendtext::clientClosed));
        }
    }

    // No one sees another's mail: a list belongs to the user and the account it came from.
    void theListFollowsUserAndAccount_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("otherUsersList");
        QTest::newRow("sign-out") << "sign-out" << false;
        QTest::newRow("another user signs in") << "other user" << true;
        QTest::newRow("disconnect") << "disconnect" << false;
    }
    void theListFollowsUserAndAccount()
    {
        QFETCH(QString, change);
        QFETCH(bool, otherUsersList);
        MailHarness h;
        // Each user's inbox holds one thread named after them, while connected.
        h.backend().setFunctionHandler("gmail_fetch_inbox", [](const FunctionCall &call, FunctionContext &context) {
            if (context.select("gmail_tokens").isEmpty())
                return FunctionReply{400, R"({"error":"Gmail is not connected"})", "application/json", {}};
            const QJsonArray threads{QJsonObject{{"id", call.userId}, {"unread", true}}};
            return FunctionReply{200, MailHarness::json({{"threads", threads}}), "application/json", {}};
        });
        const BackendFixture::User &other = h.fixture().signUpUser();
        h.connectAccount("gmail_tokens", "a@gmail.com");
        QString error;
        h.backend().insertRowAsService("gmail_tokens", {{"user_id", other.id}, {"email_address", "b@gmail.com"}}, &error);
        h.keep(totalUnreadMailProvider);
        QVERIFY(waitFor([&] { return gmailList(h).threads.size() == 1; }));
        QCOMPARE(ids(gmailList(h).threads), QStringList{h.user.id});
        // The total comes from a read of its own, which may land after the list.
        QVERIFY(waitFor([&] { return h.container.read(totalUnreadMailProvider) == 1; }));

        if (change == "sign-out" || change == "other user")
            runTask(h.client().auth().signOut());
        if (change == "other user")
            runTask(h.client().auth().signInWithPassword(other.email, other.password));
        if (change == "disconnect")
            runTask(h.container.notifier(gmailConnectionProvider).disconnect());
        QVERIFY(!ids(gmailList(h).threads).contains(h.user.id));
        if (otherUsersList) {
            // The list itself: the total reaches 1 as soon as the separate read of
            // the inbox's first page lands, which may be before the list loads.
            QVERIFY(waitFor([&] { return !gmailList(h).threads.isEmpty(); }));
            QCOMPARE(ids(gmailList(h).threads), QStringList{other.id});
            QVERIFY(waitFor([&] { return h.container.read(totalUnreadMailProvider) == 1; }));
        } else {
            QCOMPARE(h.container.read(totalUnreadMailProvider), 0);
            QVERIFY(waitFor([&] { return !gmailList(h).isLoading; }));
            QVERIFY(gmailList(h).threads.isEmpty());
        }
    }

    void unreadTotals_data()
    {
        QTest::addColumn<bool>("gmail");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("inboxFails");
        QTest::addColumn<bool>("domain");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("gmailCount");
        QTest::addColumn<int>("total");
        QTest::newRow("both inboxes") << true << "INBOX" << false << true << "INBOX" << 2 << 3;
        QTest::newRow("Gmail shows Spam: its inbox page counts") << true << "SPAM" << false << true << "INBOX" << 2 << 3;
        QTest::newRow("Gmail shows Spam, inbox page fails") << true << "SPAM" << true << true << "INBOX" << 0 << 1;
        QTest::newRow("own domain shows Sent") << true << "INBOX" << false << true << "Sent" << 2 << 2;
        QTest::newRow("only own domain connected") << false << "INBOX" << false << true << "INBOX" << 0 << 1;
        QTest::newRow("nothing connected") << false << "INBOX" << false << false << "INBOX" << 0 << 0;
    }
    void unreadTotals()
    {
        QFETCH(bool, gmail);
        QFETCH(QString, label);
        QFETCH(bool, inboxFails);
        QFETCH(bool, domain);
        QFETCH(QString, folder);
        QFETCH(int, gmailCount);
        QFETCH(int, total);
        MailHarness h;
        h.backend().setFunctionHandler("gmail_fetch_inbox", [inboxFails](const FunctionCall &call, FunctionContext &) {
            const bool inbox = QJsonDocument::fromJson(call.body).object().value("label") == "INBOX";
            if (inbox && inboxFails)
                return FunctionReply{202, R"({"error":"busy"})", "application/json", {}};
            return FunctionReply{200, inbox ? threadsJson({{"g1", true}, {"g2", true}, {"g3", false}}) : threadsJson({{"s1", true}}),
                                 "application/json", {}};
        });
        h.backend().setFunctionHandler("mail_imap_fetch", [](const FunctionCall &call, FunctionContext &) {
            const bool inbox = QJsonDocument::fromJson(call.body).object().value("mailbox") == "INBOX";
            return FunctionReply{200, inbox ? threadsJson({{"d1", true}, {"d2", false}}) : threadsJson({{"o1", true}}),
                                 "application/json", {}};
        });
        if (gmail)
            h.connectAccount("gmail_tokens", "a@gmail.com");
        if (domain)
            h.connectAccount("domain_mail_accounts", "info@shop.example");
        QVERIFY(waitFor([&] {
            return h.container.read(gmailConnectionProvider).isConnected == gmail
                && h.container.read(domainMailConnectionProvider).isConnected == domain;
        }));
        // Both lists exist, also where their account is not connected.
        runTask(gmailBox(h).setLabel(label));
        runTask(domainBox(h).setFolder(folder));
        QVERIFY(waitFor([&] { return !gmailList(h).isLoading && !domainList(h).isLoading; }));
        h.keep(totalUnreadMailProvider);
        h.keep(gmailUnreadCountProvider);
        QVERIFY(waitFor([&] { return !gmail || label == "INBOX" || !h.container.read(gmailInboxProvider).isLoading(); }));
        QCOMPARE(h.container.read(gmailUnreadCountProvider).valueOr(-1), gmailCount);
        QCOMPARE(h.container.read(totalUnreadMailProvider), total);
    }
};

VORMELD_TEST_MAIN(TstMailboxes)
#include "tst_mailboxes.moc"
