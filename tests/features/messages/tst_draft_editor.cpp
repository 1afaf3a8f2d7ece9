// The AI draft editor on the conversation page, against the local backend
// through a proxy that records the requests in order and can hold a reply
// (so that a realtime event overtakes it) or refuse a request.
#include "features/messages/ai_draft_editor.h"
#include "features/messages/ai_draft_providers.h"
#include "features/messages/conversation_detail_screen.h"
#include "support/holding_proxy.h"
#include "support/test_main.h"
#include "messages_harness.h"
#include "ui/widgets/message_bar.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace vormeld;
using namespace vormeld::test;
using localbackend::FunctionCall;
using localbackend::FunctionContext;
using localbackend::FunctionReply;

namespace {

using namespace std::chrono_literals;

const QByteArray kUpdate = "PATCH /rest/v1/ai_drafts";
const QByteArray kDeleteDrafts = "DELETE /rest/v1/ai_drafts";
const QByteArray kInsertMessage = "POST /rest/v1/messages";
const QByteArray kRefresh = "POST /auth/v1/token";
const QByteArray kGenerate = "POST /functions/v1/generate_ai2";

QString draftTextOf(const ProxiedRequest &request)
{
    return QJsonDocument::fromJson(request.body).object().value(QStringLiteral("draft_text")).toString();
}

} // namespace

class TestDraftEditor : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<BackendFixture> m_backend;
    std::unique_ptr<HoldingProxy> m_proxy;
    InMemorySecretStore m_secrets;
    std::unique_ptr<BackendClient> m_client;
    std::unique_ptr<MessagesHarness> m_app;
    std::unique_ptr<QWidget> m_window;
    ConversationDetailScreen *m_page = nullptr;
    QString m_id;

    BackendClient &client() { return *m_backend->user().client; }
    AiDraftEditor *editor() const { return m_page->draftEditor(); }
    QPlainTextEdit *field() const { return editor()->findChild<QPlainTextEdit *>(QStringLiteral("draftField")); }
    QPushButton *button(const char *name) const { return editor()->findChild<QPushButton *>(QString::fromLatin1(name)); }
    bool editorOn() { return m_app->container.read(showAiDraftEditorProvider(m_id)); }
    QList<Row> drafts() { return rowsOf(client(), QStringLiteral("ai_drafts"), m_id); }
    QList<Row> messages() { return rowsOf(client(), QStringLiteral("messages"), m_id); }
    QString messageBar() const
    {
        const MessageBar *bar = MessageBar::current(m_window.get());
        return bar && bar->isVisible() ? bar->text() : QString();
    }

    // A draft as the backend writes it; the editor shows the newest.
    QString addDraft(const QString &text)
    {
        m_backend->clock().advance(1ms); // a later created_at
        return m_backend->backend()
            .insertRowAsService(QStringLiteral("ai_drafts"),
                                {{QStringLiteral("conversation_id"), m_id}, {QStringLiteral("draft_text"), text}})
            .value(QStringLiteral("id"))
            .toString();
    }

    // The editor switched on, showing a draft with `text`.
    AiDraftEditor *showDraft(const QString &text)
    {
        m_app->container.setState(showAiDraftEditorProvider(m_id), true);
        addDraft(text);
        [&] { QTRY_VERIFY(editor()); }();
        return editor();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_backend = std::make_unique<BackendFixture>();
        m_backend->user();
    }

    // A page of a fresh conversation, its client going through the proxy, once
    // the page's clean-up of old drafts has been answered.
    void init()
    {
        m_proxy = std::make_unique<HoldingProxy>(m_backend->backend().port());
        BackendConfig config;
        config.url = m_proxy->url();
        config.anonKey = m_backend->backend().anonKey();
        m_client = std::make_unique<BackendClient>(config, m_backend->clock(), m_secrets);
        runTask(m_client->initialize());
        runTask(m_client->auth().signInWithPassword(m_backend->user().email, m_backend->user().password));
        m_app = std::make_unique<MessagesHarness>(*m_backend, *m_client);
        m_id = createConversation(m_backend->user());

        m_window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        m_page = new ConversationDetailScreen(m_id, m_app->container);
        layout->addWidget(m_page);
        m_window->resize(900, 700);
        m_window->show();
        QTRY_VERIFY(m_proxy->answered(kDeleteDrafts));
    }

    void cleanup()
    {
        m_proxy->holdIf = {};
        m_proxy->answerIf = {};
        m_proxy->releaseAll();
        settle();
        m_window.reset();
        settle();
        m_app.reset();
        m_client.reset();
        m_proxy.reset();
        m_backend->backend().removeFunctionHandler(QStringLiteral("generate_ai2"));
    }

    void cleanupTestCase() { m_backend.reset(); }

    // One update per keystroke with the whole text, the next only once the one
    // before has been answered: the draft ends on the newest text.
    void typingStoresEachTextInOrder()
    {
        showDraft(QString());
        const QString draftId = editor()->draft().value(QStringLiteral("id")).toString();
        m_proxy->holdIf = [](const ProxiedRequest &r) { return r.line() == kUpdate; };
        field()->setFocus();
        QTest::keyClicks(field(), QStringLiteral("abc"));

        for (const QString &expected : {QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("abc")}) {
            QTRY_COMPARE(m_proxy->heldCount(), 1);
            settle();
            const QList<ProxiedRequest> sent = m_proxy->requests(kUpdate);
            QCOMPARE(draftTextOf(sent.last()), expected);
            QVERIFY(sent.last().target.contains("id=eq." + draftId.toUtf8()));
            m_proxy->releaseOne();
        }
        QTRY_COMPARE(drafts().value(0).value(QStringLiteral("draft_text")).toString(), QStringLiteral("abc"));
        settle();
        QCOMPARE(m_proxy->requests(kUpdate).size(), 3);
    }

    // Approving stores the trimmed text as an AI message, deletes the drafts,
    // switches the editor off and offers the text for e-mail. The realtime
    // delete removes the editor before the delete's own reply arrives; the rest
    // happens all the same.
    void approve_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("trimmed") << QStringLiteral("  See you Tuesday at 9.\n\n") << QStringLiteral("See you Tuesday at 9.");
        QTest::newRow("blank") << QStringLiteral(" \n ") << QString();
    }

    void approve()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        showDraft(QStringLiteral("Dear Ann"));
        field()->setPlainText(typed);
        QSignalSpy offered(m_page, &ConversationDetailScreen::emailOffered);
        m_proxy->holdIf = [](const ProxiedRequest &r) { return r.line() == kInsertMessage || r.line() == kDeleteDrafts; };

        QTest::mouseClick(button("approveDraftButton"), Qt::LeftButton);
        QTRY_COMPARE(m_proxy->heldCount(), 1);
        QVERIFY(!field()->isEnabled());
        QVERIFY(editor()->findChild<QWidget *>(QStringLiteral("draftBusyIndicator"))->isVisible());
        QVERIFY(!button("approveDraftButton")->isVisible());
        m_proxy->releaseOne();

        QTRY_VERIFY(m_proxy->heldCount() == 1 && m_proxy->requests(kDeleteDrafts).size() == 2); // after the opening's
        QTRY_VERIFY(!editor()); // the realtime delete came first
        QCOMPARE(offered.count(), 0);
        QVERIFY(editorOn());
        m_proxy->releaseOne();

        QTRY_COMPARE(offered.count(), 1);
        QCOMPARE(offered.first().first().toString(), stored);
        QVERIFY(!editorOn());
        QVERIFY(drafts().isEmpty());
        const QList<Row> rows = messages();
        QCOMPARE(rows.size(), 1);
        const Row &message = rows.first();
        QCOMPARE(message.value(QStringLiteral("sender")).toString(), QStringLiteral("ai"));
        QCOMPARE(message.value(QStringLiteral("content")).toString(), stored);
        for (const char *flag : {"ai_generated", "approved", "sent"})
            QVERIFY(message.value(QString::fromLatin1(flag)).toBool());
        // Stored straight into the table: no automatic reply follows.
        drainRequests(*m_client);
        QCOMPARE(generateCalls(m_backend->backend(), m_id), 0);
        QVERIFY(messageBar().isEmpty());
    }

    void refusedApproveKeepsTheDrafts()
    {
        AiDraftEditor *shown = showDraft(QStringLiteral("Dear Ann"));
        QSignalSpy offered(m_page, &ConversationDetailScreen::emailOffered);
        m_proxy->answerIf = [](const ProxiedRequest &r) -> std::optional<QByteArray> {
            if (r.line() != kInsertMessage)
                return std::nullopt;
            return HoldingProxy::jsonReply(
                403, "{\"code\":\"42501\",\"message\":\"new row violates row-level security policy for table "
                     "\\\"messages\\\"\"}");
        };

        QTest::mouseClick(button("approveDraftButton"), Qt::LeftButton);
        QTRY_COMPARE(messageBar(),
                     QStringLiteral("Failed to approve draft: new row violates row-level security policy for table "
                                    "\"messages\""));
        QCOMPARE(editor(), shown);
        QVERIFY(!shown->isBusy());
        QVERIFY(field()->isEnabled() && button("approveDraftButton")->isVisible());
        QCOMPARE(field()->toPlainText(), QStringLiteral("Dear Ann"));
        QCOMPARE(drafts().size(), 1);
        QVERIFY(editorOn());
        QVERIFY(messages().isEmpty());
        QCOMPARE(offered.count(), 0);
    }

    // The drafts go first, then a fresh session, then the request for a new
    // draft, which a new editor shows; the editor stays switched on. The new
    // draft is asked for only once the list read afresh after the deletion is
    // in: were it written first, the list would go from the old draft straight
    // to the new one and the editor would keep the old text.
    void regenerate()
    {
        m_backend->backend().setFunctionHandler(QStringLiteral("generate_ai2"),
                                                [this](const FunctionCall &, FunctionContext &) {
                                                    addDraft(QStringLiteral("A second try"));
                                                    return FunctionReply{200, R"({"ok":true})"};
                                                });
        showDraft(QStringLiteral("First try"));
        const qsizetype before = m_proxy->requests().size();
        const QByteArray readDrafts = "GET /rest/v1/ai_drafts";
        m_proxy->holdIf = [readDrafts](const ProxiedRequest &r) { return r.line() == readDrafts; };

        QTest::mouseClick(button("regenerateDraftButton"), Qt::LeftButton);
        QCOMPARE(editor()->findChild<QLabel *>(QStringLiteral("draftTitle"))->text(),
                 QStringLiteral("Generating new draft..."));
        QVERIFY(!field()->isEnabled());
        QTRY_COMPARE(m_proxy->heldCount(), 1);
        QTest::qWait(300);
        for (const ProxiedRequest &r : m_proxy->requests().mid(before))
            QVERIFY2(r.line() != kRefresh && r.line() != kGenerate, r.line().constData());
        m_proxy->holdIf = {};
        m_proxy->releaseAll();
        QTRY_VERIFY(editor() && field()->toPlainText() == QStringLiteral("A second try"));
        QCOMPARE(editor()->findChild<QLabel *>(QStringLiteral("draftTitle"))->text(), QStringLiteral("AI Draft"));
        QVERIFY(editorOn());

        QList<QByteArray> steps;
        for (const ProxiedRequest &r : m_proxy->requests().mid(before))
            if (r.line() == kDeleteDrafts || r.line() == kRefresh || r.line() == kGenerate)
                steps << r.line();
        QCOMPARE(steps, (QList<QByteArray>{kDeleteDrafts, kRefresh, kGenerate}));
        QVERIFY(m_proxy->requests(kDeleteDrafts).last().target.contains("conversation_id=eq." + m_id.toUtf8()));
        QCOMPARE(drafts().size(), 1);
    }

    // A failed regeneration is reported while the page is there, also when its
    // editor went with the drafts before the backend answered.
    void regenerateFailure_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("shown");
        QTest::newRow("500") << 500 << QByteArray(R"({"error":"model down"})")
                             << QStringLiteral("Failed to regenerate draft: model down");
        QTest::newRow("201") << 201 << QByteArray(R"({"note":"later"})")
                             << QStringLiteral(R"(Failed to regenerate draft: Exception: AI error (201): {"note":"later"})");
    }

    void regenerateFailure()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, shown);
        m_backend->backend().setFunctionHandler(QStringLiteral("generate_ai2"),
                                                [status, body](const FunctionCall &, FunctionContext &) {
                                                    return FunctionReply{status, body};
                                                });
        showDraft(QStringLiteral("First try"));
        m_proxy->holdIf = [](const ProxiedRequest &r) { return r.line() == kGenerate; };

        QTest::mouseClick(button("regenerateDraftButton"), Qt::LeftButton);
        QTRY_VERIFY(!editor() && m_proxy->heldCount() == 1);
        QVERIFY(messageBar().isEmpty());
        m_proxy->releaseAll();
        QTRY_COMPARE(messageBar(), shown);
        QVERIFY(editorOn());
        QVERIFY(drafts().isEmpty());
    }

    // A newer draft takes the edits from the next keystroke on; the field keeps
    // what the user typed.
    void newerDraftWhileTyping()
    {
        AiDraftEditor *shown = showDraft(QStringLiteral("first"));
        const QString older = shown->draft().value(QStringLiteral("id")).toString();
        field()->setFocus();
        QTest::keyClick(field(), Qt::Key_End);
        QTest::keyClicks(field(), QStringLiteral("!"));
        QTRY_COMPARE(drafts().value(0).value(QStringLiteral("draft_text")).toString(), QStringLiteral("first!"));

        const QString newer = addDraft(QStringLiteral("second"));
        QTRY_COMPARE(shown->draft().value(QStringLiteral("id")).toString(), newer);
        QCOMPARE(editor(), shown);
        QCOMPARE(field()->toPlainText(), QStringLiteral("first!"));

        QTest::keyClicks(field(), QStringLiteral("?"));
        QTRY_COMPARE(m_proxy->requests(kUpdate).size(), 2);
        QVERIFY(m_proxy->requests(kUpdate).last().target.contains("id=eq." + newer.toUtf8()));
        drainRequests(*m_client);
        QHash<QString, QString> texts;
        for (const Row &row : drafts())
            texts.insert(row.value(QStringLiteral("id")).toString(), row.value(QStringLiteral("draft_text")).toString());
        QCOMPARE(texts.value(newer), QStringLiteral("first!?"));
        QCOMPARE(texts.value(older), QStringLiteral("first!"));
    }

    void dismiss_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("done") << false;
        QTest::newRow("refused") << true;
    }

    void dismiss()
    {
        QFETCH(bool, refused);
        AiDraftEditor *shown = showDraft(QStringLiteral("Dear Ann"));
        if (refused) {
            m_proxy->answerIf = [](const ProxiedRequest &r) -> std::optional<QByteArray> {
                if (r.line() != kDeleteDrafts)
                    return std::nullopt;
                return HoldingProxy::jsonReply(500, R"({"message":"database is locked"})");
            };
        } else {
            // The realtime delete usually overtakes the delete's own reply;
            // hold the reply so that order is the one tested.
            m_proxy->holdIf = [](const ProxiedRequest &r) { return r.line() == kDeleteDrafts; };
        }
        QTest::mouseClick(button("dismissDraftButton"), Qt::LeftButton);
        if (refused) {
            QTRY_COMPARE(messageBar(), QStringLiteral("Failed to dismiss draft: database is locked"));
            QCOMPARE(editor(), shown);
            QVERIFY(!shown->isBusy());
            QVERIFY(editorOn());
            QCOMPARE(drafts().size(), 1);
        } else {
            QTRY_VERIFY(!editor());
            QVERIFY(editorOn()); // switched off only once the backend has answered
            m_proxy->releaseAll();
            QTRY_VERIFY(!editorOn());
            QVERIFY(drafts().isEmpty());
            QVERIFY(messageBar().isEmpty());
        }
    }
};

VORMELD_TEST_MAIN(TestDraftEditor)
#include "tst_draft_editor.moc"
