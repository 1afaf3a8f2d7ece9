// The backend client against the in-process local backend: the session's life,
// REST round trips of awkward values, server functions, and live row streams.

#include "support/backend_fixture.h"
#include "support/run_task.h"
#include "support/test_main.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include <algorithm>

using namespace std::chrono_literals;
using namespace vormeld;
using namespace vormeld::test;

namespace {

// Runs the task; returns the text and code of the BackendError it throws, or
// nullopt when it does not throw.
template<typename T>
std::optional<std::pair<QString, QString>> errorOf(QCoro::Task<T> task)
{
    try {
        // The task's result is dropped. Only a BackendError is turned into a value; an exception
        // of another type passes through and fails the calling test.
        runTask(std::move(task));
    } catch (const BackendError &error) {
        return std::pair{error.text(), error.code()};
    }
    return std::nullopt;
}

// Builds the row without sending it, so that a test can gather thousands and insert them in one
// request.
Row customer(const BackendFixture::User &user, const QString &name, const QVariantMap &extra = {})
{
    Row row{{QStringLiteral("user_id"), user.id}, {QStringLiteral("name"), name}};
    row.insert(extra);
    return row;
}

// The row goes out without an id, so select().single() asks for the stored row back and the id is
// read from there. A failed insert throws out of runTask.
QString insertCustomer(const BackendFixture::User &user, const QString &name, const QVariantMap &extra = {})
{
    return runTask(user.client->from(QStringLiteral("customers")).insert(customer(user, name, extra)).select().single())
        .value(QStringLiteral("id"))
        .toString();
}

// Keeps the order of the rows, so comparing the names also checks the sorting. A row without a
// name gives an empty string.
QStringList namesOf(const QList<Row> &rows)
{
    QStringList names;
    for (const Row &row : rows)
        names << row.value(QStringLiteral("name")).toString();
    return names;
}

// Collects a live row stream's emissions.
struct Recorder
{
    // Each entry is one whole emission, not a change, so the size tells how many times the stream
    // has emitted.
    QList<QList<Row>> lists;
    QList<QString> errors;
    // Declared after the lists, so it is destroyed before them.
    Subscription subscription;

    Recorder(BackendClient &client, const QString &table, const StreamOptions &options)
    {
        // Both callbacks capture this, so a Recorder has to stay at its address for as long as
        // they can run.
        subscription = client.realtime().stream(table, options).listen(
            [this](const QList<Row> &rows) { lists << rows; },
            [this](const std::exception_ptr &error) { errors << errorText(error); });
    }
    // Empty both before the first emission and after an empty one; tests that must tell these
    // apart look at lists.size().
    QStringList lastNames() const { return lists.isEmpty() ? QStringList() : namesOf(lists.last()); }
};

// No filter column or value, ordered by name, ascending.
const StreamOptions byName{{}, {}, QStringLiteral("name"), true, std::nullopt};

} // namespace

class TestBackendLocal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void signUpSignInRefreshAndRestore()
    {
        BackendFixture f;
        BackendFixture::User &user = f.user();
        QVERIFY(!user.id.isEmpty());

        const auto wrong = errorOf(user.client->auth().signInWithPassword(user.email, QStringLiteral("wrong password")));
        QCOMPARE(wrong, std::optional(std::pair(QStringLiteral("Invalid login credentials"), QStringLiteral("invalid_credentials"))));

        const Session signedIn = runTask(user.client->auth().signInWithPassword(user.email, user.password));
        // Copied before the refresh, so that it still holds the refresh token which the refresh is
        // about to replace.
        const QString storedBefore = *runTask(user.secrets->read(QStringLiteral("supabase_session")));
        const Session refreshed = runTask(user.client->auth().refreshSession());
        QVERIFY(refreshed.refreshToken != signedIn.refreshToken);
        QCOMPARE(runTask(user.client->auth().getUser()).id, user.id);

        // The rotated-out token is refused: a client restoring it (expired, so the
        // restore must refresh) ends signed out.
        Session old = *Session::fromStored(storedBefore.toUtf8());
        // expiresAt counts seconds while the clock gives milliseconds, hence the division. Ten
        // seconds in the past makes the stored session expired.
        old.expiresAt = f.clock().nowMs() / 1000 - 10;
        InMemorySecretStore stale;
        runTask(stale.write(QStringLiteral("supabase_session"), QString::fromUtf8(old.toStored())));
        auto staleClient = f.newClient(stale);
        // Nothing waits between newClient() and this check, so the restore must have settled, and
        // the refused session been dropped, by the time the client is returned.
        QVERIFY(!staleClient->auth().currentSession());
        QVERIFY(!stale.values().contains(QStringLiteral("supabase_session")));

        // A second instance restores the live session from the secret store.
        auto second = f.newClient(*user.secrets);
        QVERIFY(second->auth().currentSession());
        // The same refresh token shows that the second client took over the stored session as it
        // was, without rotating the token again.
        QCOMPARE(second->auth().currentSession()->refreshToken, refreshed.refreshToken);
        QCOMPARE(runTask(second->auth().getUser()).id, user.id);
    }

    void passwordRecoveryThroughThePkceCode()
    {
        BackendFixture f;
        BackendFixture::User &user = f.user();
        // Signed out first, so that the session found after the exchange can only come from the
        // recovery code.
        runTask(user.client->auth().signOut());
        runTask(user.client->auth().resetPasswordForEmail(user.email));
        // The code is taken straight from the backend, since the test reads no mail.
        const QString code = f.backend().pendingAuthCode(user.email);
        QVERIFY(!code.isEmpty());

        QList<AuthChangeEvent> events;
        auto subscription = user.client->auth().onAuthStateChange().listen(
            [&](const AuthState &state) { events << state.event; });
        // The exchange goes through the same client that asked for the reset: under PKCE the code
        // is only good together with the verifier that the requesting client made.
        runTask(user.client->auth().exchangeCodeForSession(code));
        QCOMPARE(user.client->auth().currentSession()->user.id, user.id);
        runTask(user.client->auth().updateUser(UserAttributes{std::nullopt, QStringLiteral("a new passphrase"), std::nullopt}));
        // The replay of the signed-out state comes first.
        QTRY_COMPARE(events, (QList{AuthChangeEvent::SignedOut, AuthChangeEvent::PasswordRecovery,
                                    AuthChangeEvent::UserUpdated}));

        runTask(user.client->auth().signOut());
        // An error here proves that the old password stopped working; the new one must then sign
        // in without throwing.
        QVERIFY(errorOf(user.client->auth().signInWithPassword(user.email, user.password)));
        runTask(user.client->auth().signInWithPassword(user.email, QStringLiteral("a new passphrase")));
    }

    void tenConcurrentRefreshesMakeOneRequest()
    {
        BackendFixture f;
        BackendFixture::User &user = f.user();
        // Only the difference is compared, so refreshes made while the fixture was set up do not
        // count.
        const int before = f.backend().tokenRequestCount(QStringLiteral("refresh_token"));
        std::vector<QCoro::Task<Session>> callers;
        for (int i = 0; i < 10; ++i)
            callers.push_back(user.client->auth().refreshSession());
        // All ten calls were made before this wait begins, so they overlap. They must share one
        // request: ten separate ones would raise the count by ten and rotate the token under each
        // other.
        const QList<Session> sessions = runTask(awaitAll(std::move(callers)));
        QCOMPARE(f.backend().tokenRequestCount(QStringLiteral("refresh_token")), before + 1);
        for (const Session &session : sessions)
            QCOMPARE(session.refreshToken, sessions.first().refreshToken);
        QCOMPARE(user.client->auth().currentSession()->refreshToken, sessions.first().refreshToken);
    }

    void autoRefreshKeepsTheSessionAliveUnderTheManualClock()
    {
        BackendFixture f;
        // Set before f.user() is called, so that the user's first token already has the short
        // life. With 120 s to live and a refresh one minute before the end, the request is due at
        // 60 s: none at 59 s, one a second later.
        f.backend().setAccessTokenLifetime(120s);
        BackendFixture::User &user = f.user();
        const int before = f.backend().tokenRequestCount(QStringLiteral("refresh_token"));
        f.clock().advance(59s);
        QCOMPARE(f.backend().tokenRequestCount(QStringLiteral("refresh_token")), before);
        f.clock().advance(1s); // a minute before expiry
        // Advancing the clock only sets the refresh going; the request itself needs real time and
        // a turning event loop, so the count is polled.
        QTRY_COMPARE(f.backend().tokenRequestCount(QStringLiteral("refresh_token")), before + 1);
        // Well past the first token's expiry, the table still answers as this user.
        f.clock().advance(90s);
        // The clock now stands at 150 s and the first token ended at 120 s, so this insert can
        // only succeed with a refreshed one.
        insertCustomer(user, QStringLiteral("Still signed in"));
        QCOMPARE(runTask(user.client->from(QStringLiteral("customers")).select().execute()).size(), 1);
    }

    void signOutWhileTheServerIsDown()
    {
        BackendFixture f;
        BackendFixture::User &user = f.user();
        f.backend().stop();
        // runTask rethrows, so this line also checks that signing out does not fail when the
        // server cannot answer. The local session and its stored copy must go all the same.
        runTask(user.client->auth().signOut());
        QVERIFY(!user.client->auth().currentSession());
        QVERIFY(!user.secrets->values().contains(QStringLiteral("supabase_session")));
        f.restart();
    }

    void awkwardValuesRoundTrip_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("decoy"); // what a careless encoding would also match
        // Unquoted in an in list, "a,b" would fall apart into "a" and "b" and so match the decoy.
        QTest::newRow("comma") << "a,b" << "a";
        QTest::newRow("parenthesis") << "a)b" << "a";
        QTest::newRow("double quote") << "say \"hi\"" << "say";
        // If the backslash were taken as an escape and dropped, "ab" would be left.
        QTest::newRow("backslash") << "a\\b" << "ab";
        QTest::newRow("blanks around") << "  padded " << "padded";
        // A bare plus in a query string is commonly decoded as a blank, which turns "x+y" into the
        // decoy "x y".
        QTest::newRow("plus") << "x+y" << "x y";
        QTest::newRow("ampersand and equals") << "a&name=b" << "a";
        // In a LIKE pattern % stands for any run of characters, so an unescaped "100%" also
        // matches "1000". The underscore in the next row stands for a single character and would
        // match "axb".
        QTest::newRow("percent") << "100%" << "1000";
        QTest::newRow("underscore") << "a_b" << "axb";
        // A raw # starts the fragment of a URL, which would leave an empty value to compare with,
        // and the decoy's name is empty.
        QTest::newRow("hash") << "#tag" << "";
        QTest::newRow("non-ASCII") << "Zoë Ünal — 東京" << "Zoe Unal";
        // The value itself looks like filter syntax: unquoted, its comma and closing parenthesis
        // would end the condition early and begin another.
        QTest::newRow("logic words") << "x.eq.1,name.neq.y)" << "x";
    }

    void awkwardValuesRoundTrip()
    {
        QFETCH(QString, value);
        QFETCH(QString, decoy);
        BackendFixture f;
        BackendFixture::User &user = f.user();
        // The two rows carry different emails, and neither is the nobody address used below, so
        // the second half of that or_ can match nothing and the name has to do the work.
        const QString id = insertCustomer(user, value, {{QStringLiteral("email"), QStringLiteral("v@example.com")}});
        insertCustomer(user, decoy, {{QStringLiteral("email"), QStringLiteral("d@example.com")}});
        // Starts a fresh query on each call, so the filters of one check do not carry over into
        // the next.
        const auto customers = [&] { return user.client->from(QStringLiteral("customers")).select(QStringLiteral("id, name")); };
        const auto onlyTheValue = [&](const QList<Row> &rows) {
            return rows.size() == 1 && rows.first().value(QStringLiteral("id")).toString() == id
                   && rows.first().value(QStringLiteral("name")).toString() == value;
        };

        QVERIFY(onlyTheValue(runTask(customers().eq(QStringLiteral("name"), value).execute())));
        QVERIFY(onlyTheValue(runTask(customers().in(QStringLiteral("name"), {value, QStringLiteral("nobody")}).execute())));
        QVERIFY(onlyTheValue(runTask(customers()
                                         .or_({Filter::eq(QStringLiteral("name"), value),
                                               Filter::eq(QStringLiteral("email"), QStringLiteral("nobody@example.com"))})
                                         .execute())));
        // The outer % signs make this a contains search; likeEscape keeps any % or _ inside the
        // value literal.
        QVERIFY(onlyTheValue(runTask(customers()
                                         .ilike(QStringLiteral("name"), QLatin1Char('%') + query::likeEscape(value) + QLatin1Char('%'))
                                         .execute())));
        // Neither row sets is_company, so this second condition must add no row. It puts an
        // escaped pattern inside an or_, where both the pattern and the list syntax have to
        // survive.
        QVERIFY(onlyTheValue(runTask(customers()
                                         .or_({Filter::ilike(QStringLiteral("name"), query::likeEscape(value)),
                                               Filter::is(QStringLiteral("is_company"), true)})
                                         .execute())));
        // The inverse check: the decoy is the encoded value this time, and excluding it must leave
        // just the other row.
        QVERIFY(onlyTheValue(runTask(customers().neq(QStringLiteral("name"), decoy).execute())));
    }

    void singleAndMaybeSingle_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("no row") << 0;
        QTest::newRow("one row") << 1;
        QTest::newRow("two rows") << 2;
    }

    void singleAndMaybeSingle()
    {
        QFETCH(int, rows);
        BackendFixture f;
        BackendFixture::User &user = f.user();
        for (int i = 0; i < rows; ++i)
            insertCustomer(user, QStringLiteral("Twin"), {{QStringLiteral("city"), QStringLiteral("Gent")}});
        // Lies outside the city filter, so single() must count the matching rows and not the whole
        // table: with one Twin there are two customers but one match.
        insertCustomer(user, QStringLiteral("Other"));
        const auto query = [&] {
            return user.client->from(QStringLiteral("customers")).select().eq(QStringLiteral("city"), QStringLiteral("Gent"));
        };
        if (rows == 1) {
            QCOMPARE(runTask(query().single()).value(QStringLiteral("name")).toString(), QStringLiteral("Twin"));
            QCOMPARE(runTask(query().maybeSingle())->value(QStringLiteral("name")).toString(), QStringLiteral("Twin"));
            return;
        }
        // No row and two rows are refused alike by single(), with the same code.
        const auto single = errorOf(query().single());
        QVERIFY(single);
        QCOMPARE(single->second, QStringLiteral("PGRST116"));
        if (rows == 0) {
            // maybeSingle() differs from single() only for no match, where it gives an empty
            // result; two matches are still an error.
            QVERIFY(!runTask(query().maybeSingle()));
        } else {
            const auto maybe = errorOf(query().maybeSingle());
            QVERIFY(maybe);
            QCOMPARE(maybe->second, QStringLiteral("PGRST116"));
        }
    }

    void functionStatuses_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("throws");
        QTest::newRow("200") << 200 << false;
        QTest::newRow("201") << 201 << false;
        QTest::newRow("204") << 204 << false;
        QTest::newRow("400") << 400 << true;
        QTest::newRow("500") << 500 << true;
    }

    void functionStatuses()
    {
        QFETCH(int, status);
        QFETCH(bool, throws);
        BackendFixture f;
        BackendFixture::User &user = f.user();
        // status is captured by value because the backend keeps the handler and runs it later,
        // during invoke.
        f.backend().setFunctionHandler(QStringLiteral("probe"), [status](const localbackend::FunctionCall &, localbackend::FunctionContext &) {
            localbackend::FunctionReply reply;
            reply.status = status;
            // A 204 reply carries no body. From 400 up the body holds an error text, which the
            // client is expected to pick out as the text of its exception.
            reply.body = status == 204 ? QByteArray() : QByteArray(status >= 400 ? R"({"error":"It went wrong"})" : R"({"ok":true})");
            return reply;
        });
        const JsonObjectBuilder body{{QStringLiteral("toEmail"), QStringLiteral("a@b.c")}, {QStringLiteral("subject"), QStringLiteral("S")}};
        if (throws) {
            try {
                runTask(user.client->functions().invoke(QStringLiteral("probe"), body));
                // Reached only when invoke returns normally; without it a missing exception would
                // go unnoticed.
                QFAIL("no error");
            } catch (const FunctionError &error) {
                QCOMPARE(error.status(), status);
                QCOMPARE(error.body().toMap().value(QStringLiteral("error")).toString(), QStringLiteral("It went wrong"));
                QCOMPARE(error.text(), QStringLiteral("It went wrong"));
                QVERIFY(!error.reasonPhrase().isEmpty());
            }
        } else {
            const FunctionResponse response = runTask(user.client->functions().invoke(QStringLiteral("probe"), body));
            QCOMPARE(response.status, status);
            if (status != 204)
                QCOMPARE(response.data.toMap().value(QStringLiteral("ok")), QVariant(true));
        }
        const auto calls = f.backend().functionCalls();
        // Exactly one call, for the failing statuses too: an error reply must not be retried.
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().userId, user.id);
        // Compared byte by byte, so the order of the keys counts: toEmail comes before subject as
        // in the builder, where sorting by name would put subject first.
        QCOMPARE(calls.first().body, QByteArray(R"({"toEmail":"a@b.c","subject":"S"})"));
    }

    void storageUploadIsReadableAtItsPublicUrl()
    {
        BackendFixture f;
        BackendFixture::User &user = f.user();
        const StorageBucket bucket = user.client->storage().from(QStringLiteral("social-images"));
        const QString name = user.id + QStringLiteral("_1700000000000.png");
        QCOMPARE(runTask(bucket.upload(name, "first", QStringLiteral("image/png"))), QStringLiteral("social-images/") + name);
        // Without the last argument an existing name is refused; passing true, as further down,
        // replaces the content.
        const auto duplicate = errorOf(bucket.upload(name, "second", QStringLiteral("image/png")));
        QVERIFY(duplicate);
        QCOMPARE(duplicate->first, QStringLiteral("The resource already exists"));
        runTask(bucket.upload(name, "second", QStringLiteral("image/png"), true));

        // A plain network manager knows nothing of the client's session, so the public URL has to
        // answer without a sign-in.
        QNetworkAccessManager network;
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(bucket.publicUrl(name))));
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        // The content of the replacing upload; "first" here would mean that the overwrite had not
        // taken effect.
        QCOMPARE(reply->readAll(), QByteArray("second"));
    }

    // The example of the issue: sign in, watch customers, insert, see it.
    void aLiveStreamOfCustomersShowsANewRow()
    {
        BackendFixture f;
        BackendFixture::User &user = f.user();
        runTask(user.client->auth().signInWithPassword(user.email, user.password));
        Recorder stream(*user.client, QStringLiteral("customers"), byName);
        // Waiting for the empty first list before the insert makes sure that the new row arrives
        // as a live change and not as part of the initial read.
        QTRY_COMPARE(stream.lists.size(), 1);
        QVERIFY(stream.lists.first().isEmpty());

        insertCustomer(user, QStringLiteral("Acme"));
        QTRY_COMPARE(stream.lastNames(), QStringList{QStringLiteral("Acme")});
        QVERIFY(stream.errors.isEmpty());
    }

    void insertUpdateAndDeleteReachTheStreamInOrder()
    {
        BackendFixture f;
        BackendFixture::User &user = f.user();
        // Inserted before the stream opens, so Bert has to come from the initial read.
        const QString bert = insertCustomer(user, QStringLiteral("Bert"));
        Recorder stream(*user.client, QStringLiteral("customers"), byName);
        QTRY_COMPARE(stream.lastNames(), QStringList{QStringLiteral("Bert")});

        const QString cleo = insertCustomer(user, QStringLiteral("Cleo"));
        QTRY_COMPARE(stream.lastNames(), (QStringList{QStringLiteral("Bert"), QStringLiteral("Cleo")}));
        // Cleo becomes Anna and must move in front of Bert: an update has to sort the row anew,
        // not just replace it where it stands.
        runTask(user.client->from(QStringLiteral("customers")).update(Row{{QStringLiteral("name"), QStringLiteral("Anna")}})
                    .eq(QStringLiteral("id"), cleo).execute());
        QTRY_COMPARE(stream.lastNames(), (QStringList{QStringLiteral("Anna"), QStringLiteral("Bert")}));
        runTask(user.client->from(QStringLiteral("customers")).remove().eq(QStringLiteral("id"), bert).execute());
        QTRY_COMPARE(stream.lastNames(), QStringList{QStringLiteral("Anna")});
        // The four are Bert; Bert and Cleo; Anna and Bert; Anna. The count is exact because each
        // change is awaited before the next is made, so no two can merge into one list.
        QCOMPARE(stream.lists.size(), 4); // one whole list per change
        QVERIFY(stream.errors.isEmpty());
    }

    // A list long enough to be read over several pages and ordered away from
    // the window: a change made while it is on its way is not lost, and the
    // list arrives in the stream's order, not the server's page order.
    void aLongListKeepsTheChangesMadeWhileItIsRead_data()
    {
        QTest::addColumn<int>("changesAfterMs");
        QTest::newRow("at once") << 0;
        QTest::newRow("while the pages arrive") << 5;
        QTest::newRow("later") << 40;
    }

    void aLongListKeepsTheChangesMadeWhileItIsRead()
    {
        QFETCH(int, changesAfterMs);
        BackendFixture f;
        BackendFixture::User &user = f.user();
        QList<Row> rows;
        QStringList expected;
        // Names run from "Customer 2500" at i = 0 down to "Customer 0001" at i = 2499. The padding
        // to four digits makes text order the same as number order.
        for (int i = 0; i < 2500; ++i) {
            // Inserted in reverse name order, so that id order is not name order.
            const QString name = QStringLiteral("Customer %1").arg(2500 - i, 4, 10, QLatin1Char('0'));
            rows << customer(user, name);
            expected << name;
        }
        const QList<Row> inserted =
            runTask(user.client->from(QStringLiteral("customers")).insert(rows).select(QStringLiteral("id, name")).execute());
        QCOMPARE(inserted.size(), 2500);

        Recorder stream(*user.client, QStringLiteral("customers"), byName);
        QTest::qWait(changesAfterMs);
        insertCustomer(user, QStringLiteral("Aaron"));
        // Relies on the insert answering in the order the rows were sent: first() is then Customer
        // 2500, renamed here, and last() is Customer 0001, deleted below.
        runTask(user.client->from(QStringLiteral("customers")).update(Row{{QStringLiteral("name"), QStringLiteral("Zoe")}})
                    .eq(QStringLiteral("id"), inserted.first().value(QStringLiteral("id")).toString()).execute());
        runTask(user.client->from(QStringLiteral("customers")).remove()
                    .eq(QStringLiteral("id"), inserted.last().value(QStringLiteral("id")).toString()).execute());

        // expected is still in insertion order here, so its ends match inserted.first() and
        // inserted.last(). Sorting has to wait until both are removed, or the wrong names would
        // go.
        expected.removeFirst(); // renamed to Zoe
        expected.removeLast();  // deleted
        expected << QStringLiteral("Aaron") << QStringLiteral("Zoe");
        std::sort(expected.begin(), expected.end());
        QTRY_COMPARE_WITH_TIMEOUT(stream.lastNames(), expected, 20000);
        // The final list alone would not show a first emission in page order, so that one is
        // checked separately against a sorted copy of itself.
        QStringList first = stream.lists.first().isEmpty() ? QStringList() : namesOf(stream.lists.first());
        QStringList sorted = first;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(first, sorted);
        QVERIFY(stream.errors.isEmpty());
    }

    void aSecondStreamOfTheSameRowsSharesThem_data()
    {
        QTest::addColumn<bool>("sameFilter");
        QTest::addColumn<int>("rowCount");
        QTest::newRow("a long list") << true << 2500;
        QTest::newRow("a short list") << true << 40;
        QTest::newRow("another filter value") << false << 2500;
    }

    // A second stream of the rows another stream holds, in another order: it
    // shows them in its own order, as the very rows of the first stream (no
    // second copy) when both have the same filter, and keeps a change made
    // while it orders them. A stream with another filter value reads its own.
    void aSecondStreamOfTheSameRowsSharesThem()
    {
        QFETCH(bool, sameFilter);
        QFETCH(int, rowCount);
        BackendFixture f;
        BackendFixture::User &user = f.user();
        QList<Row> rows;
        // Even numbers are companies and odd ones are not, so either filter value selects half of
        // the rows.
        for (int i = 0; i < rowCount; ++i)
            rows << customer(user, QStringLiteral("Customer %1").arg(i, 4, 10, QLatin1Char('0')),
                             {{QStringLiteral("is_company"), i % 2 == 0}});
        runTask(user.client->from(QStringLiteral("customers")).insert(rows).execute());
        const QString company = QStringLiteral("is_company");
        Recorder first(*user.client, QStringLiteral("customers"), StreamOptions{company, true, QStringLiteral("name"), true, std::nullopt});
        // The first stream must hold its rows and be connected before the second opens, or there
        // would be nothing to share yet.
        QTRY_COMPARE_WITH_TIMEOUT(first.lists.size(), 1, 20000);
        QTRY_VERIFY(user.client->realtime().isConnected());

        Recorder second(*user.client, QStringLiteral("customers"),
                        StreamOptions{company, sameFilter, QStringLiteral("name"), false, std::nullopt});
        // Sent without waiting for the second stream's first list, so the change may come while
        // the rows are being ordered. The flag equals the second stream's filter value, so Aaron
        // always belongs in it.
        insertCustomer(user, QStringLiteral("Aaron"), {{company, sameFilter}});
        QStringList expected;
        // Counts down the numbers that the second filter selects. With 2500 rows the same filter
        // starts at 2498 and takes the even ones to 0; the other starts at 2499 and takes the odd
        // ones to 1. Aaron follows, being last in descending order.
        for (int i = rowCount - 2 + (sameFilter ? 0 : 1); i >= 0; i -= 2)
            expected << QStringLiteral("Customer %1").arg(i, 4, 10, QLatin1Char('0'));
        expected << QStringLiteral("Aaron");
        QTRY_COMPARE_WITH_TIMEOUT(second.lastNames(), expected, 20000);
        QVERIFY(second.errors.isEmpty());

        // The rows the two hold alike are one copy when they share.
        QHash<QString, Row> firstRows;
        // Looks rows up by id because the two streams order them differently. Putting a Row in the
        // hash must leave it sharing its data, or isSharedWith below could not hold.
        for (const Row &row : first.lists.first())
            firstRows.insert(row.value(QStringLiteral("id")).toString(), row);
        int alike = 0, shared = 0;
        for (const Row &row : second.lists.first()) {
            const auto it = firstRows.constFind(row.value(QStringLiteral("id")).toString());
            // Passes over rows that the first stream's opening list lacks: Aaron, if already
            // present, and all rows when the filters differ.
            if (it == firstRows.cend())
                continue;
            ++alike;
            // Adds 1 for a shared row and 0 for a separate copy.
            shared += it->isSharedWith(row);
        }
        // With the same filter 1250 of 2500 rows are alike, or 20 of 40. Different filter values
        // have no row in common. Checking alike first keeps the next comparison from passing on 0
        // == 0 when sharing is expected.
        QCOMPARE(alike, sameFilter ? rowCount / 2 : 0);
        QCOMPARE(shared, alike);
    }

    void aStreamFilteredOnOneConversationNeverShowsAnother()
    {
        BackendFixture f;
        BackendFixture::User &user = f.user();
        const auto conversation = [&](const QString &subject) {
            return runTask(user.client->from(QStringLiteral("conversations"))
                               .insert(Row{{QStringLiteral("user_id"), user.id}, {QStringLiteral("subject"), subject}})
                               .select()
                               .single())
                .value(QStringLiteral("id"))
                .toString();
        };
        const QString mine = conversation(QStringLiteral("mine")), other = conversation(QStringLiteral("other"));
        const auto send = [&](const QString &conversationId, const QString &content) {
            runTask(user.client->from(QStringLiteral("messages"))
                        .insert(Row{{QStringLiteral("conversation_id"), conversationId},
                                    {QStringLiteral("sender"), QStringLiteral("user")},
                                    {QStringLiteral("content"), content}})
                        .execute());
            f.clock().advance(1s); // distinct created_at
        };
        // Already there when the stream opens, so it tests the filter on the initial read;
        // "elsewhere 2" tests it on live changes.
        send(other, QStringLiteral("elsewhere 1"));
        Recorder stream(*user.client, QStringLiteral("messages"),
                        StreamOptions{QStringLiteral("conversation_id"), mine, QStringLiteral("created_at"), true, std::nullopt});
        QTRY_COMPARE(stream.lists.size(), 1);

        send(mine, QStringLiteral("first"));
        send(other, QStringLiteral("elsewhere 2"));
        send(mine, QStringLiteral("second"));
        // The empty first list and one for each message of this conversation. The foreign message
        // sent in between must not cause an emission.
        QTRY_COMPARE(stream.lists.size(), 3);
        QStringList contents;
        for (const Row &row : stream.lists.last())
            contents << row.value(QStringLiteral("content")).toString();
        QCOMPARE(contents, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
        // Goes through all the lists and not just the last, so a foreign row that showed up
        // briefly would be caught too.
        for (const auto &list : stream.lists) {
            for (const Row &row : list)
                QCOMPARE(row.value(QStringLiteral("conversation_id")).toString(), mine);
        }
    }

    void aStreamResyncsAfterTheBackendRestarts()
    {
        BackendFixture f;
        BackendFixture::User &user = f.user();
        Recorder stream(*user.client, QStringLiteral("customers"), byName);
        QTRY_COMPARE(stream.lists.size(), 1);
        // Must be connected first, otherwise the check for a lost connection after the restart
        // could pass without one ever having existed.
        QTRY_VERIFY(user.client->realtime().isConnected());

        f.restart();
        QTRY_VERIFY(!user.client->realtime().isConnected());
        // Written while the client is away: no event reaches it, only the new select.
        QVERIFY(!f.backend().insertRowAsService(QStringLiteral("customers"), customer(user, QStringLiteral("Written meanwhile"))).isEmpty());
        // The clock moves only after the row is written, so a reconnect that waits on this clock
        // cannot come before the row exists.
        f.clock().advance(1s);
        QTRY_COMPARE(stream.lastNames(), QStringList{QStringLiteral("Written meanwhile")});

        // The row above may come from the new read alone; this one shows that live changes flow
        // again as well.
        insertCustomer(user, QStringLiteral("After"));
        QTRY_COMPARE(stream.lastNames(), (QStringList{QStringLiteral("After"), QStringLiteral("Written meanwhile")}));
    }

    void theChannelStillReceivesAfterATokenRefresh()
    {
        BackendFixture f;
        f.backend().setAccessTokenLifetime(20s);
        BackendFixture::User &user = f.user();
        Recorder stream(*user.client, QStringLiteral("customers"), byName);
        QTRY_COMPARE(stream.lists.size(), 1);

        // The first token lasts until 20 s. The refresh at 8 s brings one that lasts until 28 s.
        f.clock().advance(8s);
        runTask(user.client->auth().refreshSession());
        // A change seen after the refresh: the server has read the token update sent before it.
        insertCustomer(user, QStringLiteral("During"));
        QTRY_COMPARE(stream.lastNames(), QStringList{QStringLiteral("During")});
        // Past the first token's expiry: the server holds only the refreshed one for the channel.
        f.clock().advance(13s);
        // At 21 s the first token is over and the refreshed one still has 7 s left, so the row
        // arrives only if the channel took over the new token.
        insertCustomer(user, QStringLiteral("After refresh"));
        QTRY_COMPARE(stream.lastNames(), (QStringList{QStringLiteral("After refresh"), QStringLiteral("During")}));
        QVERIFY(stream.errors.isEmpty());
    }

    void aSecondUserNeverReceivesTheFirstUsersRows()
    {
        BackendFixture f;
        BackendFixture::User &first = f.signUpUser();
        BackendFixture::User &second = f.signUpUser();
        // Written before the stream opens, so a leak in the initial read would show up in the
        // first list.
        insertCustomer(first, QStringLiteral("First's old customer"));
        Recorder stream(*second.client, QStringLiteral("customers"), byName);
        QTRY_COMPARE(stream.lists.size(), 1);
        QVERIFY(stream.lists.first().isEmpty());

        insertCustomer(first, QStringLiteral("First's new customer"));
        // Written after the first user's row, so it also marks the point by which a leaked change
        // would be expected to have arrived.
        insertCustomer(second, QStringLiteral("Second's customer"));
        QTRY_COMPARE(stream.lastNames(), QStringList{QStringLiteral("Second's customer")});
        // Only the empty list and the user's own row: an emission caused by the first user's
        // insert would make it three, even if its content looked right.
        QCOMPARE(stream.lists.size(), 2);
    }
};

VORMELD_TEST_GUILESS_MAIN(TestBackendLocal)
#include "tst_backend_local.moc"
