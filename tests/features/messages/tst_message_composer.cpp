// The message composer offscreen, against the local backend on the fixture's
// manual clock: sending, "Generate AI Reply" with its one-time explanation,
// dictation through the in-memory recognizer, the signed-out strip and the shape
// of the buttons.
#include "features/messages/ai_draft_providers.h"
#include "features/messages/circle_buttons.h"
#include "features/messages/message_composer.h"
#include "features/messages/message_providers.h"
#include "messages_harness.h"
#include "ui/widgets/message_bar.h"
#include "support/test_main.h"

#include <QDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace vormeld;
using namespace vormeld::test;
using composer::CircleIconButton;
using localbackend::FunctionCall;
using localbackend::FunctionContext;
using localbackend::FunctionReply;

namespace {

using namespace std::chrono_literals;

// The composer in a window of its own.
struct ComposerWindow
{
    // The window is shown and settled before the constructor returns, so the tests can click and
    // ask isVisible() straight away. Each test declares its harness ahead of this object, so the
    // window is destroyed before the container that the composer was given.
    ComposerWindow(const QString &conversationId, ProviderContainer &container, QSize size = QSize(900, 600))
    {
        auto *layout = new QVBoxLayout(&window);
        // The stretch takes the spare height, which leaves the composer at the bottom at the
        // height it asks for. followsTheWindowShape measures that height.
        layout->addStretch(1);
        composer = new MessageComposer(conversationId, container);
        // Adding the composer to the layout makes it a child of the window, so the window deletes
        // it and the raw pointer is valid only as long as this object.
        layout->addWidget(composer);
        window.resize(size);
        window.show();
        settle();
    }

    // The lookup goes by object name and gives null when there is no match. The tests use the
    // result unchecked, so renaming a widget in the composer makes them crash rather than fail.
    QPlainTextEdit *field() const { return composer->findChild<QPlainTextEdit *>(QStringLiteral("messageField")); }
    CircleIconButton *button(const char *name) const
    {
        return composer->findChild<CircleIconButton *>(QString::fromLatin1(name));
    }
    // A missing bar and a hidden one both give an empty string, so an isEmpty() check means that
    // no message is on show, not that none was ever made.
    QString messageBar() const
    {
        const MessageBar *bar = MessageBar::current(&window);
        return bar && bar->isVisible() ? bar->text() : QString();
    }

    // Held by value: destroying the ComposerWindow destroys the composer with it, which
    // closedDuringThePause uses to close it in the middle of a run.
    QWidget window;
    MessageComposer *composer = nullptr;
};

// Only a visible dialog counts, because a closed one can remain a child of the window until it is
// deleted. The tests look the dialog up again for each use instead of keeping the pointer.
QDialog *openExplanation(QWidget &window)
{
    for (QDialog *dialog : window.findChildren<QDialog *>(QStringLiteral("aiReplyExplanation")))
        if (dialog->isVisible())
            return dialog;
    return nullptr;
}

} // namespace

// One backend serves all the tests while the harness is rebuilt for each run. Rows stay in the
// backend between tests, so each test works on a conversation of its own and counts calls by its
// id.
class TestMessageComposer : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<BackendFixture> m_backend;
    std::unique_ptr<MessagesHarness> m_app;
    // When each generate_ai2 call arrived, by conversation id. The times come from the manual
    // clock, so they can be compared to the exact millisecond.
    QHash<QString, QList<QDateTime>> m_callTimes;
    // What the handler answers to each call. It is read when the call arrives, so a test can
    // replace it after init(), and it then applies to automatic replies and draft calls alike.
    FunctionReply m_reply;

    BackendFixture::User &user() { return m_backend->user(); }
    ManualClock &clock() { return m_backend->clock(); }
    QList<Row> messages(const QString &id) { return rowsOf(*user().client, QStringLiteral("messages"), id); }
    bool editorOn(const QString &id) { return m_app->container.read(showAiDraftEditorProvider(id)); }
    // value() is used rather than operator[], so asking about a conversation without calls gives 0
    // and adds no entry.
    qsizetype calls(const QString &id) { return m_callTimes.value(id).size(); }

    // The explanation has been seen on this machine already.
    void explained() { m_app->preferences.setBool(QString::fromLatin1(MessageComposer::kExplainedKey), true); }

private Q_SLOTS:
    void initTestCase()
    {
        m_backend = std::make_unique<BackendFixture>();
        user();
    }

    // Qt Test runs this before every test and every data row, so the counts start at zero and the
    // reply is back to a plain 200 even after generateFailure changed it.
    void init()
    {
        m_callTimes.clear();
        m_reply = FunctionReply{200, "{\"ok\":true}", "application/json", {}};
        m_backend->backend().setFunctionHandler(QStringLiteral("generate_ai2"),
                                                [this](const FunctionCall &call, FunctionContext &) {
                                                    // A body that is no JSON object, or has no
                                                    // conversationId, gives an empty string. Such a call
                                                    // would be filed under the empty key and calls(id)
                                                    // would stay at 0.
                                                    const QString id = QJsonDocument::fromJson(call.body)
                                                                           .object()
                                                                           .value(QStringLiteral("conversationId"))
                                                                           .toString();
                                                    m_callTimes[id].append(clock().now());
                                                    return m_reply;
                                                });
        // The new harness starts with preferences in which the explanation has not been seen.
        // Tests that are not about the explanation call explained() first, or the dialog would
        // hold up "Generate AI Reply".
        m_app = std::make_unique<MessagesHarness>(*m_backend, *user().client);
    }

    void cleanup()
    {
        // Events still pending after the test's window has gone are handled while the container
        // they may use is alive.
        settle();
        m_app.reset();
    }

    void cleanupTestCase() { m_backend.reset(); }

    // Signed out there is nothing to type into, only the notice; a sign-in
    // brings the strip.
    void signedOutShowsOnlyTheNotice()
    {
        // The signed-in user creates the conversation; the composer below gets a second client
        // that has no session yet.
        const QString id = createConversation(user());
        // The secret store, the client, the harness and the window are declared in the order they
        // depend on each other, so they are destroyed in the reverse order.
        InMemorySecretStore secrets;
        std::unique_ptr<BackendClient> signedOut = m_backend->newClient(secrets);
        MessagesHarness app(*m_backend, *signedOut);
        ComposerWindow w(id, app.container);

        const auto *notice = w.composer->findChild<QLabel *>(QStringLiteral("signedOutText"));
        QVERIFY(notice && notice->isVisible());
        QCOMPARE(notice->text(), QStringLiteral("Please log in to send messages"));
        QVERIFY(!w.field()->isVisible());
        for (const char *name : {"micButton", "generateButton", "sendButton"})
            QVERIFY(!w.button(name)->isVisible());

        // The sign-in happens on the client the open composer already uses, so the same composer
        // has to change from the notice to the strip without being rebuilt.
        runTask(signedOut->auth().signInWithPassword(user().email, user().password));
        QTRY_VERIFY(w.field()->isVisible());
        QVERIFY(!notice->isVisible());
    }

    void send_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // empty: nothing is sent and the field keeps its text

        // Nothing is left of this text after trimming. The empty second column is also the flag by
        // which send() picks its "nothing is sent" branch.
        QTest::newRow("blanks and line breaks") << QStringLiteral("  \n\t \n ") << QString();
        QTest::newRow("trimmed") << QStringLiteral("  Is the van ready?\n") << QStringLiteral("Is the van ready?");
        QTest::newRow("inner line breaks kept") << QStringLiteral("Line one\nline two")
                                                << QStringLiteral("Line one\nline two");
    }

    void send()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        explained();
        const QString id = createConversation(user());
        ComposerWindow w(id, m_app->container);
        w.field()->setPlainText(typed);
        QTest::mouseClick(w.button("sendButton"), Qt::LeftButton);
        // There is no event to wait for when nothing should happen, so the test lets everything
        // pending run first and then checks that neither the field nor the table has changed.
        if (stored.isEmpty()) {
            settle();
            QCOMPARE(w.field()->toPlainText(), typed);
            QVERIFY(messages(id).isEmpty());
            return;
        }
        QTRY_VERIFY(w.field()->toPlainText().isEmpty());
        // The emptied field shows that the message has been stored, so one read is enough here.
        // The clock has not moved since the click, so the automatic call, due 200 ms after
        // storing, is still ahead and the conversation must be busy below.
        const QList<Row> rows = messages(id);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value(QStringLiteral("content")).toString(), stored);
        QCOMPARE(rows.first().value(QStringLiteral("sender")).toString(), QStringLiteral("user"));
        // Sending started the automatic reply.
        QVERIFY(m_app->container.read(aiReplyCycleProvider)->isBusy(id));
    }

    // No sending flag: a second tap while the first send runs sends again.
    void twoQuickTapsSendTwice()
    {
        const QString id = createConversation(user());
        ComposerWindow w(id, m_app->container);
        w.field()->setPlainText(QStringLiteral("Same text"));
        QTest::mouseClick(w.button("sendButton"), Qt::LeftButton);
        // The test does not wait between the clicks, so the field still holds the text at the
        // second one. If the field were emptied on the tap instead of after the send, this click
        // would find nothing to send.
        QTest::mouseClick(w.button("sendButton"), Qt::LeftButton);
        QTRY_COMPARE(messages(id).size(), 2);
        for (const Row &row : messages(id))
            QCOMPARE(row.value(QStringLiteral("content")).toString(), QStringLiteral("Same text"));
    }

    void failedSendKeepsTheText()
    {
        // The conversation belongs to another user, so the backend refuses the insert made with
        // the signed-in user's client.
        const QString foreign = createConversation(m_backend->signUpUser());
        ComposerWindow w(foreign, m_app->container);
        w.field()->setPlainText(QStringLiteral("Hello"));
        QTest::mouseClick(w.button("sendButton"), Qt::LeftButton);
        QTRY_VERIFY(w.messageBar().startsWith(QStringLiteral("Error: ")));
        // The bar must carry some reason after the prefix; its wording is left open.
        QVERIFY(w.messageBar().size() > QStringLiteral("Error: ").size());
        QCOMPARE(w.field()->toPlainText(), QStringLiteral("Hello"));
    }

    // With an empty field one call asks for a draft; with text, the text is
    // stored first, its automatic reply calls 200 ms later and the draft call
    // follows 400 ms after the text was stored.
    void generateAiReply_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("empty field") << QString();
        QTest::newRow("typed text") << QStringLiteral(" Send me a quote ");
    }

    void generateAiReply()
    {
        QFETCH(QString, typed);
        explained();
        const QString id = createConversation(user());
        ComposerWindow w(id, m_app->container);
        w.field()->setPlainText(typed);
        // The manual clock moves only when the test advances it, so the click and the storing of
        // the text both happen at t0 and every expected time is counted from there.
        const QDateTime t0 = clock().now();
        QTest::mouseClick(w.button("generateButton"), Qt::LeftButton);
        // Checked without waiting: with the explanation already seen, the click itself switches
        // the editor on and shows the indicator, before any reply has come.
        QVERIFY(editorOn(id));
        QVERIFY(w.composer->isGenerating());
        QVERIFY(!w.button("generateButton")->isVisible());
        QVERIFY(w.composer->findChild<QWidget *>(QStringLiteral("generatingIndicator"))->isVisible());

        if (typed.isEmpty()) {
            // With an empty field there is no pause: the draft call arrives while the clock still
            // stands at t0, and no message is stored.
            QTRY_COMPARE(calls(id), 1);
            QCOMPARE(m_callTimes[id].first(), t0);
            QVERIFY(messages(id).isEmpty());
        } else {
            QTRY_COMPARE(messages(id).size(), 1);
            QCOMPARE(messages(id).first().value(QStringLiteral("content")).toString(), typed.trimmed());
            // The clock may move only once the text is stored and the field emptied. Advanced
            // earlier, it could start the pause late and shift both expected times.
            QTRY_VERIFY(w.field()->toPlainText().isEmpty());
            clock().advance(200ms);
            QTRY_COMPARE(calls(id), 1);
            // This brings the clock to 399 ms. The automatic call came at 200 ms, so the count
            // must still be 1, and the last millisecond below must bring the draft call at exactly
            // 400 ms.
            clock().advance(199ms);
            // Requests already on their way get to the backend before the count is read; otherwise
            // a call made too early could go unnoticed.
            drainRequests(*user().client);
            QCOMPARE(calls(id), 1);
            clock().advance(1ms);
            QTRY_COMPARE(calls(id), 2);
            QCOMPARE(m_callTimes[id], (QList<QDateTime>{t0.addMSecs(200), t0.addMSecs(400)}));
        }
        QTRY_VERIFY(!w.composer->isGenerating());
        QVERIFY(w.button("generateButton")->isVisible());
        // A successful call leaves the editor on, whereas generateFailure expects it to be
        // switched off again.
        QVERIFY(editorOn(id));
        QVERIFY(w.messageBar().isEmpty());
    }

    void generateFailure_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("shown");

        // A 2xx other than 200 counts as a failure, and the bar then shows the status and the raw
        // body. The 500 row shows just the text of the body's "error" field.
        QTest::newRow("201 after typed text")
            << QStringLiteral("Hi") << 201 << QByteArray(R"({"note":"later"})")
            << QStringLiteral(R"(Error generating draft: Exception: AI generation failed (201): {"note":"later"})");
        QTest::newRow("500 with an empty field") << QString() << 500 << QByteArray(R"({"error":"model down"})")
                                                 << QStringLiteral("Error generating draft: model down");
    }

    void generateFailure()
    {
        QFETCH(QString, typed);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, shown);
        explained();
        // Set after init() so that it replaces the default 200. In the row with typed text the
        // automatic reply gets this answer too, not just the draft call.
        m_reply = FunctionReply{status, body, "application/json", {}};
        const QString id = createConversation(user());
        ComposerWindow w(id, m_app->container);
        w.field()->setPlainText(typed);
        QTest::mouseClick(w.button("generateButton"), Qt::LeftButton);
        if (!typed.isEmpty()) {
            QTRY_VERIFY(w.field()->toPlainText().isEmpty());
            // One step covers both waits, the automatic call at 200 ms and the draft call at 400
            // ms. The draft call is the one whose failure the bar reports.
            clock().advance(400ms);
        }
        QTRY_COMPARE(w.messageBar(), shown);
        // Pressing the button had switched the editor on; the failure must take that back, unlike
        // a success.
        QVERIFY(!editorOn(id));
        QVERIFY(!w.composer->isGenerating());
        // The text was stored before the failure; the field stays empty.
        QCOMPARE(w.field()->toPlainText(), QString());
        // A row exists exactly when something was typed: a failed draft call does not remove the
        // message stored before it.
        QCOMPARE(messages(id).isEmpty(), typed.isEmpty());
    }

    // The explanation comes once per preference store, whoever is signed in;
    // however it is closed, the action goes on at once.
    void explanationShownOnce()
    {
        const QString id = createConversation(user());
        ComposerWindow w(id, m_app->container);
        QTest::mouseClick(w.button("generateButton"), Qt::LeftButton);
        QTRY_VERIFY(openExplanation(w.window));
        // While the dialog is open the action is held back completely: the editor is off and, once
        // all pending events have run, no call has been made.
        QVERIFY(!editorOn(id));
        settle();
        QCOMPARE(calls(id), 0);
        QTest::mouseClick(openExplanation(w.window)->findChild<QPushButton *>(QStringLiteral("gotItButton")),
                          Qt::LeftButton);
        QTRY_COMPARE(calls(id), 1);
        QCOMPARE(m_app->preferences.getBool(QString::fromLatin1(MessageComposer::kExplainedKey)), true);

        // The first run has to end before the second click, because the button is hidden while a
        // draft is being generated.
        QTRY_VERIFY(!w.composer->isGenerating());
        QTest::mouseClick(w.button("generateButton"), Qt::LeftButton);
        // A dialog opened by the click would be up after this, so its absence below means that the
        // stored flag was respected.
        settle();
        QVERIFY(!openExplanation(w.window));
        QTRY_COMPARE(calls(id), 2);

        // Another user on the same machine has seen it too.
        BackendFixture::User &other = m_backend->signUpUser();
        const QString otherId = createConversation(other);
        // The second harness has its own client but borrows the first one's preferences, which is
        // what makes it the same machine. Its calls are counted as well, since the handler belongs
        // to the shared backend.
        MessagesHarness otherApp(*m_backend, *other.client, nullptr, &m_app->preferences);
        ComposerWindow ow(otherId, otherApp.container);
        QTest::mouseClick(ow.button("generateButton"), Qt::LeftButton);
        settle();
        QVERIFY(!openExplanation(ow.window));
        QTRY_COMPARE(calls(otherId), 1);
        QTRY_VERIFY(!ow.composer->isGenerating());
    }

    void explanationClosedWithEscapeCountsAsShown()
    {
        const QString id = createConversation(user());
        ComposerWindow w(id, m_app->container);
        QTest::mouseClick(w.button("generateButton"), Qt::LeftButton);
        QTRY_VERIFY(openExplanation(w.window));
        // Escape closes the dialog without its button. The flag must be stored and the call made
        // just as after "Got it".
        QTest::keyClick(openExplanation(w.window), Qt::Key_Escape);
        QTRY_COMPARE(calls(id), 1);
        QCOMPARE(m_app->preferences.getBool(QString::fromLatin1(MessageComposer::kExplainedKey)), true);
        QTRY_VERIFY(!w.composer->isGenerating());
    }

    // Closed during the pause: the message's automatic reply still runs, the
    // draft is not asked for, the editor stays switched on.
    void closedDuringThePause()
    {
        explained();
        const QString id = createConversation(user());
        // On the heap, so that the window can be destroyed in mid-test while the harness and its
        // container live on.
        auto w = std::make_unique<ComposerWindow>(id, m_app->container);
        w->field()->setPlainText(QStringLiteral("Quote for the repair?"));
        QTest::mouseClick(w->button("generateButton"), Qt::LeftButton);
        QTRY_VERIFY(w->field()->toPlainText().isEmpty());
        // The window closes at 100 ms, halfway to the automatic call at 200 ms and well before the
        // draft call at 400 ms.
        clock().advance(100ms);
        w.reset();
        settle();
        clock().advance(100ms);
        QTRY_COMPARE(calls(id), 1);
        // This takes the clock to 2.2 s, far past the 400 ms at which an open composer would have
        // asked for its draft, so a count of 1 means that the draft call was dropped.
        clock().advance(2s);
        drainRequests(*user().client);
        QCOMPARE(calls(id), 1);
        QVERIFY(editorOn(id));
        QTRY_VERIFY(!m_app->container.read(aiReplyCycleProvider)->isBusy(id));
    }

    void microphoneUnavailable_data()
    {
        QTest::addColumn<bool>("recognizer");
        QTest::newRow("no recognizer") << false;
        QTest::newRow("no microphone") << true;
    }

    void microphoneUnavailable()
    {
        QFETCH(bool, recognizer);
        InMemorySpeechRecognizer speech;
        // Made unavailable before the composer exists, unlike in dictation(), where it goes away
        // later and the failed start shows no message.
        speech.setAvailable(false);
        // Without a recognizer the harness gets a null pointer; with one, it gets a recognizer
        // that reports itself unavailable. Both must lead to the same message.
        MessagesHarness app(*m_backend, *user().client, recognizer ? &speech : nullptr);
        const QString id = createConversation(user());
        ComposerWindow w(id, app.container);
        QTest::mouseClick(w.button("micButton"), Qt::LeftButton);
        QTRY_COMPARE(w.messageBar(), QStringLiteral("Microphone not available on this device"));
        QVERIFY(!w.composer->isListening());
        QCOMPARE(speech.sessionsStarted(), 0);
    }

    // Dictation replaces what was typed with all the words so far; the
    // recognizer's own end (silence, time limit), an error, a session that
    // cannot start and a tap end the listening.
    void dictation()
    {
        // Declared before the harness, which is given its address, so that it outlives the harness
        // and the composer.
        InMemorySpeechRecognizer speech;
        MessagesHarness app(*m_backend, *user().client, &speech);
        const QString id = createConversation(user());
        ComposerWindow w(id, app.container);
        w.field()->setPlainText(QStringLiteral("typed before"));

        CircleIconButton *mic = w.button("micButton");
        QCOMPARE(mic->toolTip(), QStringLiteral("Speak a message"));
        QTest::mouseClick(mic, Qt::LeftButton);
        QTRY_COMPARE(speech.sessionsStarted(), 1);
        QVERIFY(w.composer->isListening());
        QCOMPARE(mic->toolTip(), QStringLiteral("Stop listening"));
        QCOMPARE(mic->fill(), QColor(0xEF, 0x53, 0x50));
        QCOMPARE(speech.lastOptions().localeId, QStringLiteral("en_US"));
        QCOMPARE(speech.lastOptions().listenFor, std::chrono::milliseconds(30s));
        QCOMPARE(speech.lastOptions().pauseFor, std::chrono::milliseconds(4s));
        QVERIFY(speech.lastOptions().partialResults);

        // Each result holds all the words so far, not just the new ones. Appending them would give
        // "book abook a service" after the second.
        speech.sendResult(QStringLiteral("book a"));
        QCOMPARE(w.field()->toPlainText(), QStringLiteral("book a"));
        speech.sendResult(QStringLiteral("book a service"), true);
        QCOMPARE(w.field()->toPlainText(), QStringLiteral("book a service"));
        // The cursor has to follow the dictated text to its end, here position 14, so that typing
        // goes on after the last word.
        QCOMPARE(w.field()->textCursor().position(), int(QStringLiteral("book a service").size()));

        // Not every status is an end: this one must leave the composer listening, and the end of
        // the session just below must not.
        speech.sendStatus(QStringLiteral("listening"));
        QVERIFY(w.composer->isListening());
        speech.endSession();
        QVERIFY(!w.composer->isListening());
        QCOMPARE(mic->toolTip(), QStringLiteral("Speak a message"));

        QTest::mouseClick(mic, Qt::LeftButton);
        QTRY_COMPARE(speech.sessionsStarted(), 2);
        // An error stops the listening by itself, before the recognizer reports the end of its
        // session.
        speech.sendError(SpeechRecognitionError(QStringLiteral("no match"), false));
        QVERIFY(!w.composer->isListening());
        speech.endSession();

        // Gone since the composer was made: the session fails to start, quietly.
        speech.setAvailable(false);
        QTest::mouseClick(mic, Qt::LeftButton);
        QTRY_VERIFY(!w.composer->isListening());
        // Still 2: the failed start is not counted as a session, and the composer has gone back to
        // not listening.
        QCOMPARE(speech.sessionsStarted(), 2);
        QVERIFY(w.messageBar().isEmpty());
        speech.setAvailable(true);

        QTest::mouseClick(mic, Qt::LeftButton);
        QTRY_COMPARE(speech.sessionsStarted(), 3);
        QTest::mouseClick(mic, Qt::LeftButton);
        QTRY_VERIFY(!w.composer->isListening());
        // Just the tap stops the recognizer. The sessions that ended by themselves or with an
        // error made no stop call, so the count is 1 after three sessions.
        QCOMPARE(speech.stopCalls(), 1);
        QVERIFY(!speech.isListening());
        QCOMPARE(w.field()->toPlainText(), QStringLiteral("book a service"));
    }

    // Landscape: a row of 38s and at most 6 lines; otherwise a column of 44s
    // and up to 10 lines. Turning the window changes both.
    void followsTheWindowShape()
    {
        const QString id = createConversation(user());
        ComposerWindow w(id, m_app->container, QSize(500, 900));
        // Twelve lines are more than either limit allows, so the field's height shows the limit
        // and not the length of the text.
        w.field()->setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12"));
        settle();
        // A failed check inside the lambda returns from the lambda alone; the test is marked as
        // failed but runs on with the next shape.
        const auto check = [&](int diameter, bool row, int lines) {
            CircleIconButton *mic = w.button("micButton");
            CircleIconButton *send = w.button("sendButton");
            QCOMPARE(mic->size(), QSize(diameter, diameter));
            QCOMPARE(send->size(), QSize(diameter, diameter));
            if (row)
                QVERIFY(mic->y() == send->y() && mic->x() < send->x());
            else
                QVERIFY(mic->x() == send->x() && mic->y() < send->y());
            const int lineHeight = w.field()->fontMetrics().lineSpacing();
            const int textHeight = w.field()->viewport()->height();
            // The visible height must hold the given number of lines but not one more. With a
            // spacing of 16 px, 10 lines allow 160 to 175 px. The spacing comes from the field's
            // own font, so the check does not depend on the platform's.
            QVERIFY2(textHeight >= lines * lineHeight && textHeight < (lines + 1) * lineHeight,
                     qPrintable(QStringLiteral("%1 px for lines of %2 px").arg(textHeight).arg(lineHeight)));
        };
        check(44, false, 10);
        w.window.resize(900, 500);
        settle();
        check(38, true, 6);
        w.field()->clear();
        settle();
        // The limits are upper bounds: an emptied field shrinks to less than two lines instead of
        // keeping its six.
        QVERIFY(w.field()->viewport()->height() < 2 * w.field()->fontMetrics().lineSpacing());
    }
};

VORMELD_TEST_MAIN(TestMessageComposer)
#include "tst_message_composer.moc"
