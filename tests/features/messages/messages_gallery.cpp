// Renders the conversation page in a few presets to PNG files, to look at it:
//   xvfb-run vormeld-messages-gallery [output folder, default /tmp/messages-shots]
// Runs against an in-process local backend with a fresh signed-in user.
#include "support/gallery.h"
#include "features/messages/ai_draft_providers.h"
#include "features/messages/conversation_detail_screen.h"
#include "features/messages/message_bubble.h"
#include "messages_harness.h"
#include "platform/format/date_format.h"
#include "ui/theme/app_theme_config.h"
#include "ui/theme/theme.h"
#include "ui/widgets/vormeld_background.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

using namespace vormeld;
using namespace vormeld::test;

namespace {

// Seeds one conversation and then, for each of four theme presets, saves four pictures: the page,
// the page with its draft editor, two separate bubbles, and the page in a narrow, tall window. The
// backend and the messages are shared by the whole run, while the container, page and windows are
// made anew for each preset once its theme is applied. Within a preset the order matters, since
// the same page is reused and its editor has to be closed again before the last picture.
void save(QWidget &window, const QString &out, const QString &name)
{
    saveWindowShot(window, out, name, 500);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Arguments arrive in the locale's encoding, so a folder name with accents needs
    // fromLocal8Bit.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/messages-shots");
    QDir().mkpath(out);

    BackendFixture backend;
    BackendFixture::User &user = backend.user();
    // Counted back from the backend's clock, not the system's, so the conversation's age fits the
    // time the backend goes by.
    const QDateTime created = backend.clock().now().addDays(-26);
    const QString id = createConversation(user, {{QStringLiteral("customer_name"), QStringLiteral("Ann Lee")},
                                                 {QStringLiteral("subject"), QStringLiteral("Van repair quote")},
                                                 {QStringLiteral("created_at"), toIsoUtc(created)}});
    insertMessage(*user.client, id, QStringLiteral("customer"),
                  QStringLiteral("Hi, could you give me a quote for the brakes on my van? It squeaks."));
    insertMessage(*user.client, id, QStringLiteral("user"), QStringLiteral("Sure!"));
    insertMessage(*user.client, id, QStringLiteral("user"),
                  QStringLiteral("We can look at it on Tuesday morning. Which model is it, and roughly how many "
                                 "miles since the last service?"));
    insertMessage(*user.client, id, QStringLiteral("ai"),
                  QStringLiteral("Thanks for the details, Ann. A brake inspection takes about an hour; pads for "
                                 "most vans cost between $120 and $180 fitted."));

    for (const char *preset : {"plain_light", "plain_dark", "green_ice", "purple_ice_dark"}) {
        applyTheme(app, AppThemeConfig::fromId(QString::fromLatin1(preset)), textScaleFor(QStringLiteral("medium")));
        // Declared before the two windows, so it is destroyed after them and the widgets never
        // outlive the container they read from.
        MessagesHarness harness(backend, *user.client);
        auto *page = new ConversationDetailScreen(id, harness.container);
        VormeldAppWrapper window(page);
        window.resize(900, 760);
        window.show();
        // The page loads its messages asynchronously, so the first picture has to wait for them.
        galleryPause(800);
        save(window, out, QString::fromLatin1(preset) + QStringLiteral("-page"));

        // The draft editor over a draft the backend wrote.
        harness.container.setState(showAiDraftEditorProvider(id), true);
        // The editor is already switched on for this conversation when the row arrives. The row is
        // written directly in the backend instead of through the user's client, as a draft from
        // the backend would be.
        backend.backend().insertRowAsService(
            QStringLiteral("ai_drafts"),
            {{QStringLiteral("conversation_id"), id},
             {QStringLiteral("draft_text"), QStringLiteral("Hi Ann, thanks for the details. We can fit new brake pads on "
                                                           "Tuesday at 9:00; it takes about an hour.")}});
        save(window, out, QString::fromLatin1(preset) + QStringLiteral("-draft"));
        // Without this the portrait picture would still show the editor.
        harness.container.setState(showAiDraftEditorProvider(id), false);

        // A bubble with its e-mail strip, which the page gives once the mail dialog exists.
        auto *strip = new QWidget;
        auto *layout = new QVBoxLayout(strip);
        // The empty lambda is a callback that is set but does nothing; the second bubble passes {}
        // and so has none.
        layout->addWidget(new MessageBubble(QStringLiteral("An AI reply with its Send as Email strip."), false, true,
                                            [] {}, false, harness.container));
        layout->addWidget(new MessageBubble(QStringLiteral("Ok"), true, false, {}, false, harness.container));
        VormeldAppWrapper bubbles(strip);
        bubbles.resize(700, 220);
        bubbles.show();
        save(bubbles, out, QString::fromLatin1(preset) + QStringLiteral("-bubbles"));

        // The page itself is resized, from 900 to 480 wide, so this picture shows how it lays
        // itself out again.
        window.resize(480, 820);
        save(window, out, QString::fromLatin1(preset) + QStringLiteral("-portrait"));
    }
    return 0;
}
