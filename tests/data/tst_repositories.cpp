// The conversation, message, AI draft and profile repositories: each query's
// table, filter, order and result shape, against the local backend, and what
// goes on the wire where the order of requests or their absence matters.

#include "data/repositories/ai_draft_repository.h"
#include "data/repositories/conversation_repository.h"
#include "data/repositories/message_repository.h"
#include "data/repositories/profile_repository.h"
#include "platform/backend/backend_client.h"
#include "repository_harness.h"
#include "support/backend_fixture.h"
#include "support/recording_server.h"
#include "support/run_task.h"
#include "support/test_main.h"

#include <QTest>

using namespace std::chrono_literals;
using namespace vormeld;
using namespace vormeld::test;

namespace {

// Exercises the conversation, message, AI draft and profile repositories against two kinds of
// server. Most tests start a BackendFixture, write rows through a repository as one of its
// signed-in users, and check the returned rows, the live streams or a plain query of the table.
// Where the requests themselves matter, SignedOutWire puts a client without a session in front of
// a recording server, so that replies can be held back and requests counted. Single calls are
// driven to their end by runTask. Stream events arrive later and gather in a Recorder, so they are
// awaited with the retrying QTRY macros.
const QString conversations = QStringLiteral("conversations");

// Collects every list a stream delivers.
QList<Row> rowsOf(BackendClient &client, const QString &table, const QString &column, const QString &value)
{
    // Runs one select with an equality filter and returns the rows that match at that moment. It
    // goes round the repositories, so a test can check what they left in a table without relying
    // on their own reads.
    return runTask(client.from(table).select().eq(column, value).execute());
}

// Every console line written while it lives.
class ConsoleCapture
{
public:
    // Qt has one message handler for the whole process, so only one capture may be active at a
    // time. The list is emptied here because it is static and still holds the lines of an earlier
    // capture.
    ConsoleCapture()
    {
        s_lines.clear();
        // A message handler is a plain function pointer, so the lambda can capture nothing and has
        // to write to a static member. The handler it replaces is kept for the destructor.
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) { s_lines << text; });
    }
    // Puts the earlier handler back on every way out of the scope, including the early return of a
    // failed QCOMPARE. Without it, later messages would go on landing in the list instead of on
    // the console.
    ~ConsoleCapture() { qInstallMessageHandler(m_previous); }
    // The reference points at the shared static list, which the next capture empties, so a caller
    // that needs the lines afterwards must copy them.
    const QStringList &lines() const { return s_lines; }

private:
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};

// A signed-out client of a recording server that accepts every request.
struct SignedOutWire
{
    // Members are destroyed in reverse order, so the client, declared last, goes before the
    // server, clock and secret store it was built with. Keep it last.
    RecordingServer server;
    ManualClock clock;
    InMemorySecretStore secrets;
    std::unique_ptr<BackendClient> client;

    SignedOutWire()
    {
        // A failed QVERIFY would merely return from the constructor and let the test run on with a
        // null client, so a server that does not start ends the process instead.
        if (!server.start())
            qFatal("the recording server did not start");
        // An empty JSON array reads as a select that found no rows. A test that needs other
        // replies installs its own handler over this one.
        server.setHandler([](const RecordedRequest &) { return CannedReply::json(200, "[]"); });
        BackendConfig config;
        config.url = server.url();
        config.anonKey = QStringLiteral("anon-key");
        client = std::make_unique<BackendClient>(config, clock, secrets);
    }
};

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for its
// namesake. Every test builds its own fixture or SignedOutWire, so no test depends on rows or
// sessions left by another.
class TestRepositories : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void conversationsAreCreatedAndListedByLatestActivity()
    {
        BackendFixture f;
        BackendFixture::User &user = f.user();
        const ConversationRepository repository(*user.client);
        // The arguments after the user id are name, email, phone and subject. Leaving out the
        // email in the middle shows that a missing value becomes null in its own column and does
        // not shift the ones after it.
        const Row first = runTask(repository.createConversation(user.id, QStringLiteral("Ann"), std::nullopt,
                                                                QStringLiteral("555-0100"), QStringLiteral("Quote")));
        // The call has to return the complete stored row, including columns that were not passed
        // in, such as status and last_message_at. QVERIFY2 prints the name of the column that is
        // missing.
        for (const char *name : {"id", "user_id", "customer_id", "customer_name", "customer_email", "customer_phone",
                                 "subject", "last_message", "last_message_at", "status", "created_at"})
            QVERIFY2(first.contains(QLatin1String(name)), name);
        QCOMPARE(first.value(QStringLiteral("user_id")).toString(), user.id);
        QCOMPARE(first.value(QStringLiteral("customer_name")).toString(), QStringLiteral("Ann"));
        QVERIFY(first.value(QStringLiteral("customer_email")).isNull()); // absent is written as null
        QCOMPARE(first.value(QStringLiteral("customer_phone")).toString(), QStringLiteral("555-0100"));
        QCOMPARE(first.value(QStringLiteral("subject")).toString(), QStringLiteral("Quote"));

        // The two conversations need different times, because the list below is ordered by latest
        // activity and a tie would leave their order open.
        f.clock().advance(1s);
        const Row second = runTask(repository.createConversation(user.id));
        QVERIFY(second.value(QStringLiteral("customer_name")).isNull());
        QVERIFY(second.value(QStringLiteral("subject")).isNull());

        // The subscription starts after both inserts, so its first event must already hold both
        // rows, the later one in front.
        Recorder<QList<Row>> stream(repository.subscribeToConversations());
        QTRY_COMPARE(stream.events.size(), 1);
        const QString firstId = first.value(QStringLiteral("id")).toString();
        const QString secondId = second.value(QStringLiteral("id")).toString();
        QCOMPARE(column(stream.events.last(), QStringLiteral("id")), (QStringList{secondId, firstId}));

        // A message moves the first conversation's last activity past the second's.
        f.clock().advance(1s);
        // The message is sent two clock steps after the first conversation was created and one
        // after the second, so the order turns from second, first to first, second. The open
        // stream has to deliver this without a new subscription.
        runTask(MessageRepository(*user.client).sendMessage(firstId, QStringLiteral("user"), QStringLiteral("Hi"), false, true, true));
        // Looks at the latest list and not at the number of events, since one message may lead to
        // more than one delivery.
        QTRY_COMPARE(column(stream.events.last(), QStringLiteral("id")), (QStringList{firstId, secondId}));
        QVERIFY(stream.errors.isEmpty());
    }

    void oneConversationStreamGivesNoRowForAMissingOrDeletedId()
    {
        BackendFixture f;
        BackendFixture::User &user = f.user();
        const ConversationRepository repository(*user.client);
        // An id that matches nothing must still produce an event, holding an empty optional. A
        // caller can then tell "no such conversation" from "still loading", which is the time
        // before any event.
        Recorder<std::optional<Row>> missing(repository.subscribeToConversation(QStringLiteral("6f1c1f0e-0000-4000-8000-000000000000")));
        QTRY_COMPARE(missing.events.size(), 1);
        QVERIFY(!missing.events.first());

        const QString id = runTask(repository.createConversation(user.id, QStringLiteral("Bo"))).value(QStringLiteral("id")).toString();
        Recorder<std::optional<Row>> live(repository.subscribeToConversation(id));
        QTRY_COMPARE(live.events.size(), 1);
        QVERIFY(live.events.first());
        QCOMPARE(live.events.first()->value(QStringLiteral("customer_name")).toString(), QStringLiteral("Bo"));

        // Deleting the row under an open stream has to arrive as one more event with an empty
        // optional, not as an error or as silence.
        runTask(repository.deleteConversation(id));
        QTRY_VERIFY(!live.events.last());
        QVERIFY(live.errors.isEmpty() && missing.errors.isEmpty());
    }

    void messagesComeOldestFirstAndDraftsNewestFirst()
    {
        BackendFixture f;
        BackendFixture::User &user = f.user();
        const ConversationRepository conversationsRepo(*user.client);
        const MessageRepository messages(*user.client);
        const QString mine = runTask(conversationsRepo.createConversation(user.id)).value(QStringLiteral("id")).toString();
        const QString other = runTask(conversationsRepo.createConversation(user.id)).value(QStringLiteral("id")).toString();
        // The three flags are ai_generated, approved and sent, in that order, as the checks on the
        // first sent row show: false, true, true.
        const auto send = [&](const QString &conversationId, const QString &content) {
            f.clock().advance(1s); // distinct created_at
            return runTask(messages.sendMessage(conversationId, QStringLiteral("user"), content, false, true, true));
        };
        // Drafts are inserted by the backend in the service role, since the repository is used
        // here just for reading them. A failed QVERIFY inside the lambda leaves the lambda alone;
        // the failure is recorded but the test goes on.
        const auto draft = [&](const QString &conversationId, const QString &text) {
            f.clock().advance(1s);
            QVERIFY(!f.backend().insertRowAsService(QStringLiteral("ai_drafts"),
                                                    {{QStringLiteral("conversation_id"), conversationId},
                                                     {QStringLiteral("draft_text"), text}}).isEmpty());
        };

        const Row sent = send(mine, QStringLiteral("one"));
        QCOMPARE(sent.value(QStringLiteral("sender")).toString(), QStringLiteral("user"));
        QCOMPARE(sent.value(QStringLiteral("ai_generated")), QVariant(false));
        QCOMPARE(sent.value(QStringLiteral("approved")), QVariant(true));
        QCOMPARE(sent.value(QStringLiteral("sent")), QVariant(true));
        // Rows of a second conversation are placed between those of the first. A query that forgot
        // its conversation_id filter would show "elsewhere" in the lists below.
        send(other, QStringLiteral("elsewhere"));
        send(mine, QStringLiteral("two"));
        draft(mine, QStringLiteral("older draft"));
        draft(other, QStringLiteral("elsewhere"));
        draft(mine, QStringLiteral("newer draft"));

        Recorder<QList<Row>> messageStream(messages.subscribeToMessages(mine));
        Recorder<QList<Row>> draftStream(AiDraftRepository(*user.client).subscribeToDrafts(mine));
        QTRY_COMPARE(messageStream.events.size(), 1);
        QTRY_COMPARE(draftStream.events.size(), 1);
        // "one" was sent at second 1 and "two" at second 3, so messages read upwards in time. The
        // drafts of this conversation date from seconds 4 and 6 and are expected the other way
        // round.
        QCOMPARE(column(messageStream.events.last(), QStringLiteral("content")), (QStringList{"one", "two"}));
        QCOMPARE(column(draftStream.events.last(), QStringLiteral("draft_text")), (QStringList{"newer draft", "older draft"}));

        // With both streams open, a new message must join the end of its list and a new draft the
        // front of its list. This shows that the order holds for updates as well as for the first
        // load.
        send(mine, QStringLiteral("three"));
        draft(mine, QStringLiteral("newest draft"));
        QTRY_COMPARE(column(messageStream.events.last(), QStringLiteral("content")), (QStringList{"one", "two", "three"}));
        QTRY_COMPARE(column(draftStream.events.last(), QStringLiteral("draft_text")),
                     (QStringList{"newest draft", "newer draft", "older draft"}));
        QVERIFY(messageStream.errors.isEmpty() && draftStream.errors.isEmpty());
    }

    void sendMessageLogsItsIdsButNeverTheContent()
    {
        BackendFixture f;
        BackendFixture::User &user = f.user();
        const QString id = runTask(ConversationRepository(*user.client).createConversation(user.id)).value(QStringLiteral("id")).toString();
        const MessageRepository messages(*user.client);
        // The number in this text is the marker the loop at the end searches for in every captured
        // line.
        const QString content = QStringLiteral("Private offer: 4200 for the roof");
        QStringList lines;
        {
            // The capture covers just the calls under test. It ends before the comparisons below,
            // so that their failure messages reach the normal handler and are not swallowed.
            ConsoleCapture console;
            // Subscribing logs its line at the call itself, before any event is read, which is why
            // that line is expected ahead of those of sendMessage.
            const Stream<QList<Row>> stream = messages.subscribeToMessages(id);
            const Row row = runTask(messages.sendMessage(id, QStringLiteral("ai"), content, true, false, false));
            QCOMPARE(row.value(QStringLiteral("content")).toString(), content);
            // A copy, because the checks run after the capture has ended.
            lines = console.lines();
        }
        // Only the first four lines are fixed, in wording and order. Other lines may follow them,
        // but the loop below holds those to the same ban on content.
        QCOMPARE(lines.mid(0, 4), (QStringList{QStringLiteral("Subscribing to messages for: ") + id,
                                               QStringLiteral("sendMessage() called"),
                                               QStringLiteral("conversationId: ") + id, QStringLiteral("sender: ai")}));
        for (const QString &line : lines)
            QVERIFY2(!line.contains(QStringLiteral("4200")), qPrintable(line));
    }

    void deleteConversation_data()
    {
        QTest::addColumn<bool>("withContent");
        QTest::newRow("with drafts and messages") << true;
        QTest::newRow("nothing in it") << false;
    }

    void deleteConversation()
    {
        QFETCH(bool, withContent);
        BackendFixture f;
        BackendFixture::User &user = f.user();
        const ConversationRepository repository(*user.client);
        const QString doomed = runTask(repository.createConversation(user.id)).value(QStringLiteral("id")).toString();
        const QString kept = runTask(repository.createConversation(user.id)).value(QStringLiteral("id")).toString();
        // The conversation to be kept gets one message and one draft in both cases. The doomed one
        // stays bare in the "nothing in it" case, where deleting its drafts and messages matches
        // no rows and must still count as success.
        for (const QString &id : {doomed, kept}) {
            if (!withContent && id == doomed)
                continue;
            runTask(MessageRepository(*user.client).sendMessage(id, QStringLiteral("user"), QStringLiteral("m"), false, true, true));
            QVERIFY(!f.backend().insertRowAsService(QStringLiteral("ai_drafts"), {{QStringLiteral("conversation_id"), id}}).isEmpty());
        }

        runTask(repository.deleteConversation(doomed));
        // Each table is checked from both sides: nothing left for the deleted id, and exactly one
        // row left for the other. The second half would catch a delete sent without its filter.
        QVERIFY(rowsOf(*user.client, conversations, QStringLiteral("id"), doomed).isEmpty());
        QVERIFY(rowsOf(*user.client, QStringLiteral("messages"), QStringLiteral("conversation_id"), doomed).isEmpty());
        QVERIFY(rowsOf(*user.client, QStringLiteral("ai_drafts"), QStringLiteral("conversation_id"), doomed).isEmpty());
        QCOMPARE(rowsOf(*user.client, conversations, QStringLiteral("id"), kept).size(), 1);
        QCOMPARE(rowsOf(*user.client, QStringLiteral("messages"), QStringLiteral("conversation_id"), kept).size(), 1);
        QCOMPARE(rowsOf(*user.client, QStringLiteral("ai_drafts"), QStringLiteral("conversation_id"), kept).size(), 1);
    }

    // On the wire: drafts, messages, conversation, each answered before the next
    // is sent; a refused delete stops the sequence and reaches the caller.
    void deleteConversationRunsItsDeletesInOrder_data()
    {
        QTest::addColumn<QString>("refused"); // the table whose delete fails, or empty
        QTest::addColumn<int>("requests");
        QTest::newRow("all succeed") << QString() << 3;
        // The refusal comes on the second request, so two are expected: the drafts and the
        // messages. The conversation itself must not be asked for once its messages could not be
        // removed.
        QTest::newRow("messages refused") << QStringLiteral("/rest/v1/messages") << 2;
    }

    void deleteConversationRunsItsDeletesInOrder()
    {
        QFETCH(QString, refused);
        QFETCH(int, requests);
        SignedOutWire w;
        // Replaces the handler that accepts everything. A path equal to the refused one gets a 403
        // with an error body, any other an empty 204; with no refused path, all three deletes
        // succeed.
        w.server.setHandler([&w, refused](const RecordedRequest &request) {
            CannedReply reply = request.path() == refused
                                    ? CannedReply::json(403, R"({"code":"42501","message":"permission denied"})")
                                    : CannedReply::json(204, {});
            // The request being answered is already in the recorded list, so the size is 1 for the
            // first request and 2 for the second. Only the first reply is held.
            reply.hold = w.server.requests().size() == 1; // the first one waits for the test
            return reply;
        });
        const QString id = QStringLiteral("0b6f0c1e-1111-4000-8000-000000000001");
        // The task begins its work when it is created and stays pending on the held reply. The
        // repository is a temporary that ends with this statement, so the remaining deletes must
        // not need the repository object.
        auto task = ConversationRepository(*w.client).deleteConversation(id);
        QTRY_COMPARE(w.server.heldCount(), 1);
        // If the deletes were sent side by side, more than one request could be recorded here
        // while the first is still unanswered.
        QCOMPARE(w.server.requests().size(), 1); // the next waits for the first reply
        w.server.releaseHeld();
        if (refused.isEmpty()) {
            runTask(std::move(task));
        } else {
            try {
                runTask(std::move(task));
                // Reached when the refused delete threw nothing. Errors other than RestError are
                // not caught and fail the test by themselves.
                QFAIL("the refused delete did not fail");
            } catch (const RestError &error) {
                QCOMPARE(error.text(), QStringLiteral("permission denied"));
            }
        }

        // Drafts and messages are filtered by conversation_id, the conversation by its own id.
        // Only as many entries as the row expects are compared, so the last goes unused when the
        // messages are refused.
        const QList<std::pair<QString, QByteArray>> expected{
            {QStringLiteral("/rest/v1/ai_drafts"), "conversation_id=eq." + id.toLatin1()},
            {QStringLiteral("/rest/v1/messages"), "conversation_id=eq." + id.toLatin1()},
            {QStringLiteral("/rest/v1/conversations"), "id=eq." + id.toLatin1()}};
        QCOMPARE(w.server.requests().size(), requests);
        for (int i = 0; i < requests; ++i) {
            const RecordedRequest &request = w.server.requests().at(i);
            QCOMPARE(request.method, QByteArray("DELETE"));
            QCOMPARE(request.path(), expected.at(i).first);
            QCOMPARE(request.query(), expected.at(i).second);
        }
    }

    void profileRoundTrip()
    {
        BackendFixture f;
        BackendFixture::User &user = f.user();
        const ProfileRepository profiles(*user.client);
        // A user without a profile row gets an empty optional, not a failure.
        QVERIFY(!runTask(profiles.fetchProfile())); // no row yet

        runTask(profiles.createProfile(user.id, QStringLiteral("Ann"), QStringLiteral("Lee"), QStringLiteral("Lee Roofing"),
                                       QStringLiteral("ops@lee.example")));
        // Set before the second createProfile, so that there is a value the upsert could lose.
        runTask(profiles.updateTheme(QStringLiteral("plain_dark")));
        Row row = *runTask(profiles.fetchProfile());
        QCOMPARE(row.value(QStringLiteral("id")).toString(), user.id);
        QCOMPARE(row.value(QStringLiteral("theme_name")).toString(), QStringLiteral("plain_dark"));

        // The upsert replaces the given values and keeps the theme.
        runTask(profiles.createProfile(user.id, QStringLiteral("Anna"), QStringLiteral("Lee"), QStringLiteral("Lee & Co"), std::nullopt));
        // The email given as nullopt overwrites the stored address with null, while the theme,
        // which createProfile takes no argument for, keeps its value.
        row = *runTask(profiles.fetchProfile());
        QCOMPARE(row.value(QStringLiteral("first_name")).toString(), QStringLiteral("Anna"));
        QCOMPARE(row.value(QStringLiteral("business_name")).toString(), QStringLiteral("Lee & Co"));
        QVERIFY(row.value(QStringLiteral("business_domain_email")).isNull());
        QCOMPARE(row.value(QStringLiteral("theme_name")).toString(), QStringLiteral("plain_dark"));

        runTask(profiles.updateProfile(QStringLiteral("Bo"), QStringLiteral("Berg"), QStringLiteral("Berg BV"), QStringLiteral("info@berg.example")));
        row = *runTask(profiles.fetchProfile());
        // Each column call yields a list of one, and the four are joined so that a single
        // comparison covers every field updateProfile writes.
        QCOMPARE(column({row}, QStringLiteral("first_name")) + column({row}, QStringLiteral("last_name"))
                     + column({row}, QStringLiteral("business_name")) + column({row}, QStringLiteral("business_domain_email")),
                 (QStringList{"Bo", "Berg", "Berg BV", "info@berg.example"}));

        // Another user's profile is not this user's.
        BackendFixture::User &other = f.signUpUser();
        // The first user's row exists by now, so a read that was not limited to the signed-in user
        // would find it here.
        QVERIFY(!runTask(ProfileRepository(*other.client).fetchProfile()));
    }

    void domainEmailIsTrimmedOrNull_data()
    {
        QTest::addColumn<bool>("given");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("absent") << false << QString() << QVariant();
        QTest::newRow("empty") << true << QString() << QVariant();
        QTest::newRow("only blanks") << true << QStringLiteral(" \t  ") << QVariant();
        QTest::newRow("padded") << true << QStringLiteral("  ops@lee.example ") << QVariant(QStringLiteral("ops@lee.example"));
    }

    void domainEmailIsTrimmedOrNull()
    {
        QFETCH(bool, given);
        QFETCH(QString, email);
        QFETCH(QVariant, stored);
        // Keeps two inputs apart: no email at all, and an email that is given but blank. Both must
        // end up stored as null.
        const std::optional<QString> value = given ? std::optional(email) : std::nullopt;
        BackendFixture f;
        BackendFixture::User &user = f.user();
        const ProfileRepository profiles(*user.client);
        const auto storedEmail = [&] {
            const QVariant v = runTask(profiles.fetchProfile())->value(QStringLiteral("business_domain_email"));
            return v.isNull() ? QVariant() : v; // JSON null, however it is typed
        };

        // The same value goes through both writers, first createProfile and then updateProfile,
        // since each has to trim it.
        runTask(profiles.createProfile(user.id, QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), value));
        QCOMPARE(storedEmail(), stored);
        // Stores another address in between. Otherwise the last check would also pass if
        // updateProfile left the column alone, above all in the cases that expect null.
        runTask(profiles.updateProfile(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("x@y.example")));
        runTask(profiles.updateProfile(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), value));
        QCOMPARE(storedEmail(), stored);
    }

    void profileCallsSendNothingWhileSignedOut()
    {
        SignedOutWire w;
        const ProfileRepository profiles(*w.client);
        QVERIFY(!runTask(profiles.fetchProfile()));
        // The user id is passed in here, yet without a session even this call must not reach the
        // server. It must not throw either, as runTask would pass the error on and fail the test.
        runTask(profiles.createProfile(QStringLiteral("6f1c1f0e-0000-4000-8000-000000000000"), QStringLiteral("A"),
                                       QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("d@e.example")));
        runTask(profiles.updateTheme(QStringLiteral("plain_dark")));
        runTask(profiles.updateProfile(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), std::nullopt));
        QVERIFY(w.server.requests().isEmpty());

        // The same client does reach the server, so the silence above is the repository's.
        runTask(w.client->from(QStringLiteral("profiles")).select().execute());
        QCOMPARE(w.server.requests().size(), 1);
    }
};

// The test class is declared in a source file and not in a header, so its moc output has to be
// included below, once the class is complete.
VORMELD_TEST_GUILESS_MAIN(TestRepositories)
#include "tst_repositories.moc"
