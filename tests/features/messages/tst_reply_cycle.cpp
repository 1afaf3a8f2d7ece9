// The send operation and the automatic AI reply against the local backend, on
// the fixture's manual clock: when generate_ai2 is called, what each reply
// leads to, and that the busy mark is always released.
#include "features/messages/ai_draft_providers.h"
#include "features/messages/message_providers.h"
#include "messages_harness.h"
#include "support/test_main.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace vormeld;
using namespace vormeld::test;
using localbackend::FunctionCall;
using localbackend::FunctionContext;
using localbackend::FunctionReply;

namespace {

// A Qt message handler is a plain function pointer and cannot capture the test object, so the
// collected lines and the earlier handler are globals. init() empties the list before each run.
QStringList g_aiLog;
QtMessageHandler g_previousHandler = nullptr;

void captureAiLines(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("[AI]")))
        g_aiLog.append(message);
    // Every message is passed on, collected or not, so the test output stays complete.
    g_previousHandler(type, context, message);
}

QString conversationOf(const FunctionCall &call)
{
    return QJsonDocument::fromJson(call.body).object().value(QStringLiteral("conversationId")).toString();
}

} // namespace

// The backend lives through all the tests and the harness through one run. Counts kept by the
// backend, such as token requests, therefore carry over, and the tests compare them with a value
// read just before.
class TestReplyCycle : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<BackendFixture> m_backend;
    std::unique_ptr<MessagesHarness> m_app;
    // Per conversation: when each generate_ai2 call arrived.
    QHash<QString, QList<QDateTime>> m_callTimes;
    // Per conversation: the delays of its next replies (none: at once).
    QHash<QString, QList<int>> m_replyDelays;
    // The handler answers with a copy of this, so a delay given to one reply does not stick to the
    // next.
    FunctionReply m_reply;

    BackendFixture::User &user() { return m_backend->user(); }
    ManualClock &clock() { return m_backend->clock(); }
    // The object belongs to the current harness, so it is fetched anew each time and must not be
    // kept past cleanup().
    AiReplyCycle &cycle() { return *m_app->container.read(aiReplyCycleProvider); }

    // Runs the operation to its end. When this returns, the message is stored and, for the sender
    // "user", the automatic request is already marked busy; a refused insert throws instead.
    void send(const QString &conversationId, const QString &sender, const QString &content)
    {
        runTask(sendMessageProvider(m_app->container, SendMessageRequest{conversationId, sender, content}));
    }

    int apologies(const QString &conversationId)
    {
        int n = 0;
        // A row counts only if both its text and its sender match, so the apology text stored
        // under another sender would not be taken for one.
        for (const Row &row : rowsOf(*user().client, QStringLiteral("messages"), conversationId))
            n += row.value(QStringLiteral("content")).toString() == QString::fromUtf8(kAiReplyApology)
                && row.value(QStringLiteral("sender")).toString() == QLatin1String("ai");
        return n;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The handler that was active is kept so that captured lines can be passed on to it, and
        // it is put back once the backend has gone.
        g_previousHandler = qInstallMessageHandler(captureAiLines);
        m_backend = std::make_unique<BackendFixture>();
        user();
    }

    void init()
    {
        m_callTimes.clear();
        m_replyDelays.clear();
        m_reply = FunctionReply{200, "{\"ok\":true}", "application/json", {}};
        g_aiLog.clear();
        m_backend->backend().setFunctionHandler(
            QStringLiteral("generate_ai2"), [this](const FunctionCall &call, FunctionContext &) {
                const QString id = conversationOf(call);
                m_callTimes[id].append(clock().now());
                FunctionReply reply = m_reply;
                // Each delay is used up by one call. With {2000}, the first call of the
                // conversation is answered after 2 s and the next one at once.
                if (!m_replyDelays.value(id).isEmpty())
                    reply.delay = std::chrono::milliseconds(m_replyDelays[id].takeFirst());
                return reply;
            });
        m_app = std::make_unique<MessagesHarness>(*m_backend, *user().client);
    }

    void cleanup() { m_app.reset(); }

    void cleanupTestCase()
    {
        m_backend.reset();
        qInstallMessageHandler(g_previousHandler);
    }

    // When the automatic request calls, measured from the moment the message was
    // stored, with or without an earlier request of the conversation running.
    void callTiming_data()
    {
        QTest::addColumn<int>("earlierReplyMs"); // -1: no earlier request; else its call's reply time
        QTest::addColumn<bool>("sameConversation");
        QTest::addColumn<int>("callAtMs");

        // Ten hours in milliseconds, far beyond any time these rows move the clock to, so the
        // reply does not come during the test.
        const int never = 10 * 3600 * 1000;
        QTest::newRow("idle: 200 ms, no 300 ms wait") << -1 << true << 200;
        // The earlier request calls at 200 ms and is answered at 2200 ms. Polls come every 500 ms,
        // so the fifth, at 2500 ms, is the first to find it ended; 300 ms and 200 ms more give
        // 3000.
        QTest::newRow("earlier one ends at 2.2 s: five polls, 300 ms, 200 ms") << 2000 << true << 3000;
        // Sixty polls of 500 ms take 30000 ms. The request then stops waiting and goes on with 300
        // ms and 200 ms, which gives 30500.
        QTest::newRow("earlier one never ends: 60 polls, 300 ms, 200 ms") << never << true << 30500;
        QTest::newRow("another conversation's request is not waited for") << never << false << 200;
    }

    void callTiming()
    {
        QFETCH(int, earlierReplyMs);
        QFETCH(bool, sameConversation);
        QFETCH(int, callAtMs);
        const QString first = createConversation(user());
        const QString target = sameConversation ? first : createConversation(user());
        const QDateTime t0 = clock().now();
        const auto at = [&t0](int ms) { return t0.addMSecs(ms); };

        // Both messages are sent without moving the clock, so both are stored at t0 and the second
        // finds the first one's request running.
        if (earlierReplyMs >= 0) {
            m_replyDelays[first] = {earlierReplyMs};
            send(first, QStringLiteral("user"), QStringLiteral("first"));
        }
        send(target, QStringLiteral("user"), QStringLiteral("second"));

        if (earlierReplyMs >= 0) {
            clock().advanceTo(at(200));
            // The call has to be in before the clock moves on, because its reply delay counts from
            // its arrival at 200 ms.
            QTRY_COMPARE(m_callTimes.value(first).size(), 1);
            // Taken only when the earlier request ends before the expected call: 200 + 2000 is
            // less than 3000. The test stops at 2200 ms until the busy mark is gone, so that the
            // next poll can see it. In the "never" rows the sum is far larger and the step is
            // skipped.
            if (200 + earlierReplyMs < callAtMs) {
                clock().advanceTo(at(200 + earlierReplyMs));
                QTRY_VERIFY(!cycle().isBusy(first));
            }
        }
        // In the same conversation the earlier request's own call is already in the list and must
        // not be taken for the one under test.
        const qsizetype before = sameConversation && earlierReplyMs >= 0 ? 1 : 0;
        // For the row with another conversation the clock already stands at 200 ms, the expected
        // time, so the check one millisecond earlier is left out. The idle row is checked at 199
        // ms and then at 200 ms.
        if (clock().now() < at(callAtMs)) {
            clock().advanceTo(at(callAtMs - 1));
            drainRequests(*user().client);
            QCOMPARE(m_callTimes.value(target).size(), before);
            clock().advanceTo(at(callAtMs));
        }
        QTRY_COMPARE(m_callTimes.value(target).size(), before + 1);
        QCOMPARE(m_callTimes.value(target).last(), at(callAtMs));
        // Released when its request ends, even while an earlier one still runs.
        QTRY_VERIFY(!cycle().isBusy(target));
    }

    // What each reply of generate_ai2 leads to: an apology for a 2xx other than
    // 200, nothing for an error, and a log line that carries no message text.
    void replyOutcome_data()
    {
        QTest::addColumn<int>("status"); // 0: the connection drops
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("apologies");
        QTest::addColumn<QString>("log"); // the expected "[AI]" line; empty: none

        const QByteArray text = R"({"content":"Dear Ann, the van is ready"})";
        // The log gives the size of the whole body in bytes in place of its text, so the
        // customer's message does not end up in it.
        QTest::newRow("201 with text") << 201 << text << 1
                                       << QStringLiteral("[AI] generate_ai2 error 201: (%1 bytes)").arg(text.size());
        QTest::newRow("204") << 204 << QByteArray() << 1 << QStringLiteral("[AI] generate_ai2 error 204: (0 bytes)");
        QTest::newRow("202 with an error") << 202 << QByteArray(R"({"error":"quota reached"})") << 1
                                           << QStringLiteral("[AI] generate_ai2 error 202: quota reached");
        QTest::newRow("500") << 500 << QByteArray(R"({"error":"model down"})") << 0
                             << QStringLiteral("[AI] _getAiReplyDirect exception: model down");
        // The rest of this line comes from the network error and is not fixed, so the row gives
        // just the beginning.
        QTest::newRow("dropped connection") << 0 << QByteArray() << 0
                                            << QStringLiteral("[AI] _getAiReplyDirect exception: ");
        QTest::newRow("skipped") << 200 << QByteArray(R"({"skipped":true})") << 0
                                 << QStringLiteral("[AI] generate_ai2 skipped — AI already replied to all messages.");
        QTest::newRow("200 not an object") << 200 << QByteArray("[true]") << 0 << QString();
        QTest::newRow("200 without skipped") << 200 << QByteArray(R"({"skipped":false})") << 0 << QString();
    }

    void replyOutcome()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, apologies);
        QFETCH(QString, log);
        const QString id = createConversation(user());
        // For a dropped connection the 200 is never delivered: the delay of 1000 ms holds the
        // reply back on the manual clock until the backend is stopped.
        m_reply = FunctionReply{status == 0 ? 200 : status, body, "application/json", {}};
        if (status == 0)
            m_replyDelays[id] = {1000};

        send(id, QStringLiteral("user"), QStringLiteral("Is my van ready?"));
        clock().advance(std::chrono::milliseconds(200));
        QTRY_COMPARE(m_callTimes.value(id).size(), 1);
        // Stopped only after the call has arrived, so that the connection breaks while the reply
        // is awaited and not while connecting.
        if (status == 0)
            m_backend->backend().stop();
        QTRY_VERIFY(!cycle().isBusy(id));
        // The backend must be running again before the rows are read below, and for the tests that
        // follow.
        if (status == 0)
            m_backend->restart();

        // The fetched column hides the method of the same name, hence the this->.
        QCOMPARE(this->apologies(id), apologies);
        if (log.isEmpty()) {
            QVERIFY2(g_aiLog.isEmpty(), qPrintable(g_aiLog.join(u'\n')));
        } else {
            QCOMPARE(g_aiLog.size(), 1);
            // A complete line must match exactly, which also rules out any added message text. For
            // the dropped connection the line must go on after the prefix, so that some reason is
            // given.
            QVERIFY2(status == 0 ? g_aiLog.first().startsWith(log) && g_aiLog.first().size() > log.size()
                                 : g_aiLog.first() == log,
                     qPrintable(g_aiLog.first()));
        }
        // The apology asks for no reply of its own.
        clock().advance(std::chrono::seconds(1));
        drainRequests(*user().client);
        // The request has ended and a further second has passed, well over the 200 ms an automatic
        // call takes, so a reply to the apology would have shown up as a second call.
        QCOMPARE(m_callTimes.value(id).size(), 1);
    }

    // Only the user's own messages are answered automatically; others neither
    // refresh the session nor start a request.
    void otherSendersStartNothing()
    {
        const QString id = createConversation(user());
        const int refreshes = m_backend->backend().tokenRequestCount(QStringLiteral("refresh_token"));
        send(id, QStringLiteral("ai"), QStringLiteral("An approved draft"));
        QCOMPARE(m_backend->backend().tokenRequestCount(QStringLiteral("refresh_token")), refreshes);
        QVERIFY(!cycle().isBusy(id));
        // A request started by mistake would have called after 200 ms, so a full second and a
        // drain make the count of 0 meaningful.
        clock().advance(std::chrono::seconds(1));
        drainRequests(*user().client);
        QCOMPARE(m_callTimes.value(id).size(), 0);

        const QList<Row> rows = rowsOf(*user().client, QStringLiteral("messages"), id);
        QCOMPARE(rows.size(), 1);
        // A message sent as "ai" through this operation is stored as approved and sent, but not as
        // generated.
        QCOMPARE(rows.first().value(QStringLiteral("ai_generated")).toBool(), false);
        QCOMPARE(rows.first().value(QStringLiteral("approved")).toBool(), true);
        QCOMPARE(rows.first().value(QStringLiteral("sent")).toBool(), true);

        // A user message refreshes the session before its request starts.
        const int beforeUser = m_backend->backend().tokenRequestCount(QStringLiteral("refresh_token"));
        send(id, QStringLiteral("user"), QStringLiteral("Hello"));
        QCOMPARE(m_backend->backend().tokenRequestCount(QStringLiteral("refresh_token")), beforeUser + 1);
        QVERIFY(cycle().isBusy(id));
        clock().advance(std::chrono::milliseconds(200));
        QTRY_COMPARE(m_callTimes.value(id).size(), 1);
        // Waits for the request to end, so that cleanup() does not drop the harness while it is
        // running.
        QTRY_VERIFY(!cycle().isBusy(id));
    }

    // A refused insert fails the operation; nothing follows it.
    void failedInsertStartsNothing()
    {
        BackendFixture::User &other = m_backend->signUpUser();
        const QString foreign = createConversation(other);
        const int refreshes = m_backend->backend().tokenRequestCount(QStringLiteral("refresh_token"));
        QVERIFY_THROWS_EXCEPTION(
            BackendError,
            runTask(sendMessageProvider(m_app->container,
                                        SendMessageRequest{foreign, QStringLiteral("user"), QStringLiteral("x")})));
        QCOMPARE(m_backend->backend().tokenRequestCount(QStringLiteral("refresh_token")), refreshes);
        QVERIFY(!cycle().isBusy(foreign));
        // Read with the owner's client, so an empty list means that nothing was stored and not
        // that the rows are hidden from the reader.
        QVERIFY(rowsOf(*other.client, QStringLiteral("messages"), foreign).isEmpty());
    }

    void updatesTheDraftText()
    {
        const QString id = createConversation(user());
        // The draft is put in on the backend's side, so the test needs no generate_ai2 call to
        // have one to update.
        const QString draftId = m_backend->backend()
                                    .insertRowAsService(QStringLiteral("ai_drafts"),
                                                        {{QStringLiteral("conversation_id"), id},
                                                         {QStringLiteral("draft_text"), QStringLiteral("Dear Ann")}})
                                    .value(QStringLiteral("id"))
                                    .toString();
        // The spaces and the line break at the ends must be stored as given; unlike a message sent
        // from the composer, a draft is not trimmed.
        runTask(updateAiDraftProvider(m_app->container, UpdateAiDraftRequest{draftId, QStringLiteral(" Dear Ann, \n")}));
        const QList<Row> drafts = rowsOf(*user().client, QStringLiteral("ai_drafts"), id);
        QCOMPARE(drafts.size(), 1);
        QCOMPARE(drafts.first().value(QStringLiteral("draft_text")).toString(), QStringLiteral(" Dear Ann, \n"));
    }
};

VORMELD_TEST_MAIN(TestReplyCycle)
#include "tst_reply_cycle.moc"
