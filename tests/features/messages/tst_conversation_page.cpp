// The conversation page offscreen against the local backend: its header and
// expiry strip, the live bubbles, voice read-back, the report and delete
// actions, following new messages, and the draft editor's place.
#include "features/application_screens.h"
#include "features/messages/ai_draft_providers.h"
#include "features/messages/conversation_detail_screen.h"
#include "features/messages/expiry_banner.h"
#include "features/messages/message_bubble.h"
#include "features/messages/message_composer.h"
#include "features/messages/message_providers.h"
#include "localbackend/local_backend.h"
#include "messages_harness.h"
#include "platform/format/date_format.h"
#include "router/app_routes.h"
#include "router/router_provider.h"
#include "services/settings/settings_providers.h"
#include "ui/theme/app_theme_config.h"
#include "ui/theme/theme.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/message_bar.h"
#include "support/optional_text.h"
#include "support/test_main.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace vormeld;
using namespace vormeld::test;
using Utterance = InMemorySpeechSynthesizer::Utterance;

Q_DECLARE_METATYPE(vormeld::ExpiryTone)

namespace {

using namespace std::chrono_literals;

struct PageWindow
{
    PageWindow(const QString &conversationId, ProviderContainer &container, QSize size = QSize(900, 700))
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        page = new ConversationDetailScreen(conversationId, container);
        layout->addWidget(page);
        window.resize(size);
        window.show();
        settle();
    }

    template<typename T = QWidget>
    T *child(const char *name) const
    {
        return page->findChild<T *>(QString::fromLatin1(name));
    }
    QScrollBar *scrollBar() const { return child<QScrollArea>("messageList")->verticalScrollBar(); }
    QStringList texts() const
    {
        QStringList out;
        for (const MessageBubble *b : page->bubbles())
            out << b->text();
        return out;
    }

    QWidget window;
    ConversationDetailScreen *page = nullptr;
};

} // namespace

class TestConversationPage : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<BackendFixture> m_backend;
    std::unique_ptr<MessagesHarness> m_app;

    BackendFixture::User &user() { return m_backend->user(); }
    BackendClient &client() { return *user().client; }
    const QList<Utterance> &spoken() { return m_app->synthesizer.utterances(); }

    void setVoice(bool on)
    {
        runTask(m_app->container.notifier(settingsProvider).setVoiceReadbackEnabled(on));
        QCOMPARE(m_app->container.read(settingsProvider).voiceReadbackEnabled, on);
    }

    // The message rows arrive in the page through the live stream.
    void add(const QString &id, const QString &sender, const QString &content)
    {
        insertMessage(client(), id, sender, content);
        m_backend->clock().advance(1ms); // keeps created_at in insertion order
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_backend = std::make_unique<BackendFixture>();
        user();
    }

    void init() { m_app = std::make_unique<MessagesHarness>(*m_backend, client()); }

    void cleanup()
    {
        settle();
        m_app.reset();
        settle();
    }

    void cleanupTestCase() { m_backend.reset(); }

    void expiryNotice_data()
    {
        QTest::addColumn<qint64>("leftSeconds"); // time left before the 30 days are over
        QTest::addColumn<QString>("text");
        QTest::addColumn<ExpiryTone>("tone");
        QTest::addColumn<bool>("semiBold");

        const qint64 hour = 3600, day = 24 * hour;
        QTest::newRow("29 days 23 hours") << 29 * day + 23 * hour << "Chat expires in 29 days" << ExpiryTone::Calm
                                          << false;
        QTest::newRow("created in the future: 30 at most")
            << 31 * day << "Chat expires in 30 days" << ExpiryTone::Calm << false;
        QTest::newRow("11 days") << 11 * day << "Chat expires in 11 days" << ExpiryTone::Calm << false;
        QTest::newRow("10 days") << 10 * day << "Chat expires in 10 days" << ExpiryTone::Near << false;
        QTest::newRow("6 days") << 6 * day << "Chat expires in 6 days" << ExpiryTone::Near << false;
        QTest::newRow("5 days") << 5 * day << "Chat expires in 5 days" << ExpiryTone::Soon << true;
        QTest::newRow("2 days") << 2 * day << "Chat expires in 2 days" << ExpiryTone::Soon << true;
        QTest::newRow("36 hours") << 36 * hour << "Expires tomorrow" << ExpiryTone::Soon << true;
        QTest::newRow("5 hours") << 5 * hour << "Expires in 5 hours" << ExpiryTone::Expired << true;
        QTest::newRow("90 minutes") << qint64(90 * 60) << "Expires in 1 hour" << ExpiryTone::Expired << true;
        QTest::newRow("59 minutes") << qint64(59 * 60) << "Expires in less than 1 hour" << ExpiryTone::Expired << true;
        QTest::newRow("an hour past") << -hour << "This chat has expired" << ExpiryTone::Expired << true;
    }

    void expiryNotice()
    {
        QFETCH(qint64, leftSeconds);
        QFETCH(QString, text);
        QFETCH(ExpiryTone, tone);
        QFETCH(bool, semiBold);
        const QDateTime now(QDate(2026, 3, 10), QTime(15, 30), Qt::UTC);
        const QDateTime created = now.addSecs(leftSeconds - 30LL * 24 * 3600);
        const std::optional<ExpiryNotice> notice = vormeld::expiryNotice(toIsoUtc(created), now);
        QVERIFY(notice);
        QCOMPARE(notice->text, text);
        QCOMPARE(notice->tone, tone);
        QCOMPARE(notice->semiBold, semiBold);
    }

    void noExpiryNotice_data()
    {
        QTest::addColumn<std::optional<QString>>("createdAt");
        QTest::newRow("missing") << std::optional<QString>();
        QTest::newRow("not a date") << std::optional<QString>(QStringLiteral("yesterday"));
    }

    void noExpiryNotice()
    {
        QFETCH(std::optional<QString>, createdAt);
        QVERIFY(!vormeld::expiryNotice(createdAt, QDateTime::currentDateTimeUtc()));
    }

    // The header names the customer and the subject, the strip counts down from
    // the row's created_at, and drafts left from before are deleted.
    void openingShowsTheConversation()
    {
        const QString id = createConversation(user(), {{QStringLiteral("customer_name"), QStringLiteral("Ann <b>Lee</b>")},
                                                       {QStringLiteral("subject"), QStringLiteral("Van repair")}});
        m_backend->backend().insertRowAsService(QStringLiteral("ai_drafts"),
                                                {{QStringLiteral("conversation_id"), id},
                                                 {QStringLiteral("draft_text"), QStringLiteral("old draft")}});
        PageWindow w(id, m_app->container);

        auto *title = w.child<QLabel>("conversationTitle");
        QTRY_COMPARE(title->text(), QStringLiteral("Ann <b>Lee</b>"));
        QCOMPARE(title->textFormat(), Qt::PlainText);
        QCOMPARE(w.child<QLabel>("conversationSubtitle")->text(), QStringLiteral("Van repair"));
        QVERIFY(w.child<QLabel>("conversationSubtitle")->isVisible());
        auto *banner = w.child<ExpiryBanner>("expiryBanner");
        QVERIFY(banner->isVisible());
        QCOMPARE(banner->text(), QStringLiteral("Chat expires in 30 days")); // created on the fixture's clock: now
        QTRY_VERIFY(rowsOf(client(), QStringLiteral("ai_drafts"), id).isEmpty());
    }

    // Without its row (not loaded, missing, someone else's): a plain title, no
    // subtitle, no strip.
    void missingConversation()
    {
        const QString foreign = createConversation(m_backend->signUpUser(), {{QStringLiteral("customer_name"), QStringLiteral("Bob")}});
        PageWindow w(foreign, m_app->container);
        settle();
        QCOMPARE(w.child<QLabel>("conversationTitle")->text(), QStringLiteral("Conversation"));
        QVERIFY(!w.child<QLabel>("conversationSubtitle")->isVisible());
        QVERIFY(!w.child<ExpiryBanner>("expiryBanner")->isVisible());
    }

    // Bubbles by sender, oldest at the top; a message another client inserts
    // appears live.
    void bubblesBySender()
    {
        const QString id = createConversation(user());
        add(id, QStringLiteral("user"), QStringLiteral("mine"));
        add(id, QStringLiteral("ai"), QStringLiteral("the AI's"));
        add(id, QStringLiteral("customer"), QStringLiteral("the customer's"));
        add(id, QStringLiteral("system"), QStringLiteral("someone else's"));
        PageWindow w(id, m_app->container);
        QTRY_COMPARE(w.page->bubbles().size(), 4);
        QCOMPARE(w.texts(), (QStringList{"mine", "the AI's", "the customer's", "someone else's"}));
        const QList<MessageBubble::Kind> kinds{MessageBubble::Kind::User, MessageBubble::Kind::Ai,
                                               MessageBubble::Kind::Other, MessageBubble::Kind::Other};
        for (int i = 0; i < kinds.size(); ++i)
            QCOMPARE(w.page->bubbles().at(i)->kind(), kinds.at(i));

        InMemorySecretStore secrets;
        std::unique_ptr<BackendClient> otherClient = m_backend->newClient(secrets);
        runTask(otherClient->auth().signInWithPassword(user().email, user().password));
        insertMessage(*otherClient, id, QStringLiteral("customer"), QStringLiteral("Is it ready?"));
        QTRY_COMPARE(w.page->bubbles().size(), 5);
        QCOMPARE(w.page->bubbles().last()->text(), QStringLiteral("Is it ready?"));
        // The bubbles already shown are kept, not built again.
        QCOMPARE(w.page->bubbles().at(1)->kind(), MessageBubble::Kind::Ai);
    }

    // The whole road against the local backend, with a generate_ai2 that
    // writes as the hosted one does (the local backend has no model): a sent
    // message is answered by an AI message that arrives live; "Generate AI
    // Reply" with text gets that answer and then a draft, which opens the
    // editor's place.
    void answeredLiveByTheLocalBackend_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("send") << QStringLiteral("sendButton");
        QTest::newRow("generate") << QStringLiteral("generateButton");
    }

    void answeredLiveByTheLocalBackend()
    {
        QFETCH(QString, button);
        const QString answer = QStringLiteral("The van is ready on Monday.");
        m_backend->backend().setFunctionHandler(
            QStringLiteral("generate_ai2"), [answer](const localbackend::FunctionCall &call, localbackend::FunctionContext &context) {
                const QString conversation =
                    QJsonDocument::fromJson(call.body).object().value(QStringLiteral("conversationId")).toString();
                QString error;
                const QList<QVariantMap> messages = context.select(
                    QStringLiteral("messages"),
                    QStringLiteral("select=sender&order=created_at.asc&conversation_id=eq.") + conversation, &error);
                const bool toUser = !messages.isEmpty() && messages.last().value(QStringLiteral("sender")).toString() == u"user";
                if (toUser)
                    context.insert(QStringLiteral("messages"),
                                   {{QStringLiteral("conversation_id"), conversation}, {QStringLiteral("sender"), QStringLiteral("ai")},
                                    {QStringLiteral("content"), answer}, {QStringLiteral("ai_generated"), true},
                                    {QStringLiteral("approved"), true}, {QStringLiteral("sent"), true}},
                                   &error);
                else
                    context.insert(QStringLiteral("ai_drafts"),
                                   {{QStringLiteral("conversation_id"), conversation},
                                    {QStringLiteral("draft_text"), QStringLiteral("Dear customer, ...")}},
                                   &error);
                return localbackend::FunctionReply{200, R"({"success":true})", "application/json", {}};
            });
        m_app->preferences.setBool(QString::fromLatin1(MessageComposer::kExplainedKey), true);
        const QString id = createConversation(user());
        PageWindow w(id, m_app->container);
        QTRY_VERIFY(w.page->bubbles().isEmpty() && rowsOf(client(), QStringLiteral("ai_drafts"), id).isEmpty());
        w.page->composer()->findChild<QPlainTextEdit *>(QStringLiteral("messageField"))->setPlainText(
            QStringLiteral("Is the van ready?"));
        QTest::mouseClick(w.page->composer()->findChild<QAbstractButton *>(button), Qt::LeftButton);
        QTRY_COMPARE(w.texts(), QStringList{QStringLiteral("Is the van ready?")});
        // The automatic reply waits its 200 ms once the session is refreshed.
        QTRY_VERIFY(m_app->container.read(aiReplyCycleProvider)->isBusy(id));

        m_backend->clock().advance(200ms);
        QTRY_COMPARE(w.page->bubbles().size(), 2);
        QCOMPARE(w.page->bubbles().last()->kind(), MessageBubble::Kind::Ai);
        QCOMPARE(w.page->bubbles().last()->text(), answer);

        QWidget *draftArea = w.child("draftArea");
        m_backend->clock().advance(200ms);
        if (button == QLatin1String("generateButton")) {
            QTRY_VERIFY(draftArea->isVisible());
            QCOMPARE(rowsOf(client(), QStringLiteral("ai_drafts"), id).size(), 1);
        } else {
            drainRequests(client());
            settle();
            QVERIFY(!draftArea->isVisible());
            QVERIFY(rowsOf(client(), QStringLiteral("ai_drafts"), id).isEmpty());
        }
        QCOMPARE(w.page->bubbles().size(), 2);
    }

    // Read-back when the page opens: only the newest message, only an AI one,
    // only with read-back on.
    void readBackOnOpening_data()
    {
        QTest::addColumn<QStringList>("senders"); // oldest first; the texts are "m0", "m1", ...
        QTest::addColumn<bool>("voiceOn");
        QTest::addColumn<QStringList>("spoken");

        QTest::newRow("newest is the AI's") << QStringList{"user", "ai"} << true << QStringList{"m1"};
        QTest::newRow("read-back off") << QStringList{"user", "ai"} << false << QStringList();
        QTest::newRow("an AI message, then the customer's") << QStringList{"ai", "customer"} << true
                                                            << QStringList();
        QTest::newRow("no messages") << QStringList() << true << QStringList();
    }

    void readBackOnOpening()
    {
        QFETCH(QStringList, senders);
        QFETCH(bool, voiceOn);
        QFETCH(QStringList, spoken);
        setVoice(voiceOn);
        const QString id = createConversation(user());
        for (int i = 0; i < senders.size(); ++i)
            add(id, senders.at(i), QStringLiteral("m%1").arg(i));
        PageWindow w(id, m_app->container);
        QTRY_COMPARE(w.page->bubbles().size(), senders.size());
        settle();
        QStringList said;
        for (const Utterance &u : this->spoken())
            said << u.text;
        QCOMPARE(said, spoken);
    }

    // While the page is open: each AI message that becomes the newest is read
    // once; events that leave the newest message as it is, resizes and theme
    // changes read nothing again.
    void readBackWhileOpen()
    {
        setVoice(true);
        const QString id = createConversation(user());
        add(id, QStringLiteral("customer"), QStringLiteral("Hello"));
        PageWindow w(id, m_app->container);
        QTRY_COMPARE(w.page->bubbles().size(), 1);
        settle();
        QCOMPARE(spoken().size(), 0);

        add(id, QStringLiteral("ai"), QStringLiteral("**Good** morning"));
        QTRY_COMPARE(spoken().size(), 1);
        QCOMPARE(spoken().last().text, QStringLiteral("Good morning"));

        // An older message changes: the newest stays the newest.
        const QString first = rowsOf(client(), QStringLiteral("messages"), id).first().value(QStringLiteral("id")).toString();
        runTask(client().from(QStringLiteral("messages")).update({{QStringLiteral("content"), QStringLiteral("Hello!")}})
                    .eq(QStringLiteral("id"), first).execute());
        QTRY_COMPARE(w.page->bubbles().first()->text(), QStringLiteral("Hello!"));
        w.window.resize(600, 800);
        applyTheme(*qApp, AppThemeConfig::fromId(QStringLiteral("plain_dark")), 1.0);
        settle();
        applyTheme(*qApp, AppThemeConfig::fromId(QStringLiteral("plain_light")), 1.0);
        settle();
        QCOMPARE(spoken().size(), 1);

        add(id, QStringLiteral("customer"), QStringLiteral("Thanks"));
        QTRY_COMPARE(w.page->bubbles().size(), 3);
        add(id, QStringLiteral("ai"), QStringLiteral("You're welcome"));
        QTRY_COMPARE(spoken().size(), 2);
        QCOMPARE(spoken().last().text, QStringLiteral("You're welcome"));
    }

    // Turning read-back off stops the voice at once; turning it on says nothing.
    void voiceToggle()
    {
        setVoice(true);
        const QString id = createConversation(user());
        PageWindow w(id, m_app->container);
        auto *voice = w.child<QToolButton>("voiceButton");
        QCOMPARE(voice->toolTip(), QStringLiteral("Voice readback on — tap to turn off"));
        const int stops = m_app->synthesizer.stopCalls();

        QTest::mouseClick(voice, Qt::LeftButton);
        QTRY_VERIFY(!m_app->container.read(settingsProvider).voiceReadbackEnabled);
        QCOMPARE(m_app->synthesizer.stopCalls(), stops + 1);
        QCOMPARE(voice->toolTip(), QStringLiteral("Voice readback off — tap to turn on"));

        QTest::mouseClick(voice, Qt::LeftButton);
        QTRY_VERIFY(m_app->container.read(settingsProvider).voiceReadbackEnabled);
        QCOMPARE(m_app->synthesizer.stopCalls(), stops + 1);
        QVERIFY(spoken().isEmpty());
        QCOMPARE(voice->toolTip(), QStringLiteral("Voice readback on — tap to turn off"));
    }

    void closingStopsTheVoice()
    {
        const QString id = createConversation(user());
        PageWindow w(id, m_app->container);
        const int stops = m_app->synthesizer.stopCalls();
        w.page->close();
        QCOMPARE(m_app->synthesizer.stopCalls(), stops + 1);
    }

    // The flag opens the contact-support page over the conversation, with the
    // category chosen and the message quoted.
    void reportOpensSupport()
    {
        const QString id = createConversation(user());
        add(id, QStringLiteral("ai"), QStringLiteral("Your \"quote\" is $90"));
        PageWindow w(id, m_app->container);
        QTRY_COMPARE(w.page->bubbles().size(), 1);
        const std::shared_ptr<Router> router = m_app->container.read(routerProvider);
        const qsizetype depth = router->stack().size();

        QTest::mouseClick(w.page->bubbles().first()->findChild<QToolButton *>(QStringLiteral("reportButton")),
                          Qt::LeftButton);
        QTRY_COMPARE(router->currentLocation(), QStringLiteral("/support"));
        QCOMPARE(router->stack().size(), depth + 1);
        const ScreenArguments args = screenArguments(router->currentMatch());
        QCOMPARE(args.category, QStringLiteral("Inappropriate AI-Generated Content"));
        QCOMPARE(args.context, QStringLiteral("Flagged AI response:\n\n\"Your \"quote\" is $90\""));
    }

    void deleteConversation()
    {
        const QString id = createConversation(user());
        add(id, QStringLiteral("user"), QStringLiteral("Bye"));
        m_backend->backend().insertRowAsService(QStringLiteral("ai_drafts"),
                                                {{QStringLiteral("conversation_id"), id},
                                                 {QStringLiteral("draft_text"), QStringLiteral("d")}});
        PageWindow w(id, m_app->container);
        const std::shared_ptr<Router> router = m_app->container.read(routerProvider);
        router->push(QStringLiteral("/conversation/") + id);

        QTest::mouseClick(w.child<QToolButton>("deleteButton"), Qt::LeftButton);
        auto *dialog = w.page->findChild<ConfirmDialog *>(QStringLiteral("deleteConversationDialog"));
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("text"))->text(),
                 QStringLiteral("Are you sure you want to delete this conversation?\n\nAll messages will be "
                                "permanently removed and cannot be recovered."));
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        QTRY_COMPARE(router->currentLocation(), QStringLiteral("/conversations"));
        QCOMPARE(router->stack().size(), 1);
        QVERIFY(rowsOf(client(), QStringLiteral("messages"), id).isEmpty());
        QVERIFY(rowsOf(client(), QStringLiteral("ai_drafts"), id).isEmpty());
        QVERIFY(!runTask(client().from(QStringLiteral("conversations")).select().eq(QStringLiteral("id"), id).maybeSingle()));
    }

    // A failed delete says so in red for 6 seconds; the dialog and the page stay.
    void deleteFailureKeepsTheDialog()
    {
        const QString id = createConversation(user());
        PageWindow w(id, m_app->container);
        QTest::mouseClick(w.child<QToolButton>("deleteButton"), Qt::LeftButton);
        auto *dialog = w.page->findChild<ConfirmDialog *>(QStringLiteral("deleteConversationDialog"));
        m_backend->backend().stop();
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        QVERIFY(dialog->isBusy());
        QTRY_VERIFY(!dialog->isBusy());
        m_backend->restart();
        const MessageBar *bar = MessageBar::current(dialog);
        QVERIFY(bar && bar->isVisible());
        QVERIFY2(bar->text().startsWith(QStringLiteral("Delete failed: ")), qPrintable(bar->text()));
        QCOMPARE(bar->kind(), MessageKind::Error);
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->confirmButton()->isEnabled() && dialog->cancelButton()->isEnabled());
        m_backend->clock().advance(5900ms);
        QVERIFY(bar->isVisible());
        m_backend->clock().advance(200ms);
        QTRY_VERIFY(!MessageBar::current(dialog) || !MessageBar::current(dialog)->isVisible());
        dialog->reject();
    }

    // The list opens at its newest message and follows new ones while it is
    // within 120 of the bottom; scrolled further up, it stays where it is.
    void followsNewMessages()
    {
        const QString id = createConversation(user());
        for (int i = 0; i < 30; ++i)
            add(id, i % 2 ? QStringLiteral("ai") : QStringLiteral("user"), QStringLiteral("Message number %1").arg(i));
        PageWindow w(id, m_app->container, QSize(700, 500));
        QTRY_COMPARE(w.page->bubbles().size(), 30);
        QScrollBar *bar = w.scrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        QTRY_COMPARE(bar->value(), bar->maximum());

        bar->setValue(bar->maximum() - 100); // near enough
        add(id, QStringLiteral("customer"), QStringLiteral("one more"));
        QTRY_COMPARE(w.page->bubbles().size(), 31);
        QTRY_COMPARE(bar->value(), bar->maximum());
        // Under load the last bubble can be laid out after the follow ended, and
        // grow the list once more: wait until its height and the scroll stand
        // still, so the distance set below is the distance the page sees.
        int lastMaximum = -1;
        QTRY_VERIFY([&] {
            settle();
            const bool still =
                bar->maximum() == lastMaximum && w.page->findChildren<QPropertyAnimation *>().isEmpty();
            lastMaximum = bar->maximum();
            return still;
        }());

        bar->setValue(bar->maximum() - ConversationDetailScreen::kFollowDistance);
        const int kept = bar->value();
        add(id, QStringLiteral("customer"), QStringLiteral("and another"));
        QTRY_COMPARE(w.page->bubbles().size(), 32);
        settle();
        QVERIFY(w.page->findChildren<QPropertyAnimation *>().isEmpty()); // no scroll under way
        QCOMPARE(bar->value(), kept);
    }

    // The draft editor's place stands only while the editor is on and a draft
    // exists.
    void draftArea()
    {
        const QString id = createConversation(user());
        PageWindow w(id, m_app->container);
        QWidget *area = w.child("draftArea");
        QTRY_VERIFY(rowsOf(client(), QStringLiteral("ai_drafts"), id).isEmpty()); // the opening's clean-up is done
        m_app->container.setState(showAiDraftEditorProvider(id), true);
        settle();
        QVERIFY(!area->isVisible());
        m_backend->backend().insertRowAsService(QStringLiteral("ai_drafts"),
                                                {{QStringLiteral("conversation_id"), id},
                                                 {QStringLiteral("draft_text"), QStringLiteral("Dear Ann")}});
        QTRY_VERIFY(area->isVisible());
        m_app->container.setState(showAiDraftEditorProvider(id), false);
        QVERIFY(!area->isVisible());
    }

    // The router's screen for "/conversation/:id" is this page.
    void registeredForTheRoute()
    {
        const QString id = createConversation(user());
        const RouteMatch match = appRouteTable().match(QStringLiteral("/conversation/") + id);
        std::unique_ptr<QWidget> page(applicationScreens().screen(match.name())(match, m_app->container));
        auto *screen = qobject_cast<ConversationDetailScreen *>(page.get());
        QVERIFY(screen);
        QCOMPARE(screen->conversationId(), id);
    }
};

VORMELD_TEST_MAIN(TestConversationPage)
#include "tst_conversation_page.moc"
