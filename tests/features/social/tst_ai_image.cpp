// The AI image creator offscreen against the local backend: refused prompts
// make no call, the body per style and size, every reply shape in the error
// box (with the suggestions back), the placeholder while a reply is delayed,
// the suggestions, "Report", "Use in Post" through the real router into the
// post form, and saving: the served bytes exactly, a failed download, a
// cancelled dialog and two proposed names.

#include "social_harness.h"

#include "data/repositories/social_posts_repository.h"
#include "features/application_screens.h"
#include "features/social/ai_image_screen.h"
#include "features/social/social_post_form.h"
#include "features/social/social_screen.h"
#include "platform/files/image_picker.h"
#include "platform/launcher/url_launcher.h"
#include "platform/navigation/router.h"
#include "platform/notify/desktop_notifier.h"
#include "platform/prefs/preference_store.h"
#include "router/router_view.h"
#include "router/shell_frame.h"
#include "update/update_providers.h"
#include "support/test_main.h"
#include "ui/widgets/vormeld_loader.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace vormeld;
using namespace vormeld::localbackend;
using namespace vormeld::test;

namespace {

// The bytes are JPEG while the save dialog proposes a ".png" name, so a save that encoded the
// image again would not match them.
QByteArray jpegBytes()
{
    return encodedImage(QSize(64, 36), QColor(0x40, 0x80, 0xC0), "JPG");
}

// The address goes into the reply unchecked, so tests can also pass one that leads to no image.
QByteArray imageReply(const QString &address)
{
    return QJsonDocument(QJsonObject{{"imageUrl", address}}).toJson(QJsonDocument::Compact);
}

// One creator screen, shown in a harness of its own. The base class is built first, so the
// container exists when the screen takes it. The window owns the screen and is the last member of
// `SocialHarness`, so both are destroyed before the container, the picker and the backend that the
// screen works with.
struct Creator : ScreenHarness<AiImageScreen>
{
    explicit Creator(bool showUseInPost = false) : ScreenHarness(QSize(700, 1000))
    {
        screen = new AiImageScreen(container, showUseInPost, &window);
        screen->resize(window.size());
        showWindow();
    }
    // An image in storage and its public address.
    QString uploadImage(const QByteArray &bytes)
    {
        // The repository is a temporary, which is fine because `runTask` finishes the upload
        // before the statement ends.
        return runTask(SocialPostsRepository(*user.client, f.clock()).uploadMedia({QString(), "ai.jpg", bytes}));
    }
    void prompt(const QString &text) { find<QPlainTextEdit>("promptEdit")->setPlainText(text); }
    // Counts the calls that reached the backend, so a prompt refused on the screen leaves it
    // unchanged.
    int calls() { return int(f.backend().functionCalls().size()); }
    QJsonObject lastBody() { return QJsonDocument::fromJson(f.backend().functionCalls().last().body).object(); }
    // Answers null for a dialog that is closed but not yet deleted. Tests can thus wait for it to
    // appear and also check that none is open.
    QFileDialog *dialog() const
    {
        QFileDialog *d = screen->findChild<QFileDialog *>("saveImageDialog");
        return d && d->isVisible() ? d : nullptr;
    }
};

} // namespace

// Every test builds its own backend, and a data-driven one does so for each row, so call counts
// start at 0 and no handler carries over.
class TestAiImage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refusedPromptsMakeNoCall_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("error");
        const QString refused = "Your prompt contains content that isn't allowed. Please describe appropriate, "
                                "professional imagery.";
        // Spaces and line breaks alone count as an empty prompt, which has its own text.
        QTest::newRow("blanks") << "   \n " << "Please describe the image you want to create.";
        QTest::newRow("capitals") << "A NAKED tree in winter" << refused;
        // The match is on part of a word and ignores case: "Bengore" is refused because it
        // contains "gore", just as "NAKED" is above.
        QTest::newRow("inside a place name") << "Bengore Head at night" << refused;
    }
    void refusedPromptsMakeNoCall()
    {
        QFETCH(QString, prompt);
        QFETCH(QString, error);
        Creator c;
        c.prompt(prompt);
        runTask(c.screen->generate());
        // The error is checked both as the screen's state and as the label's text, since either
        // could change without the other.
        QCOMPARE(c.screen->errorText(), std::optional<QString>(error));
        QCOMPARE(c.find<QLabel>("errorText")->text(), error);
        QVERIFY(c.shown("promptSuggestions"));
        // The refusal comes before any request, so the backend sees nothing.
        QCOMPARE(c.calls(), 0);
        c.find<QToolButton>("closeError")->click();
        QVERIFY(!c.shown("errorBox"));
    }

    void bodyPerStyleAndSize_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        // `size` is an index into the screen's choices: 0 is square, 1 landscape and 2 portrait.
        // With no style chosen, an empty string is sent, not a missing key.
        QTest::newRow("default square") << "" << 0 << 1024 << 1024;
        QTest::newRow("photo landscape") << "photorealistic" << 1 << 1280 << 720;
        QTest::newRow("3d portrait") << "3d" << 2 << 720 << 1280;
    }
    void bodyPerStyleAndSize()
    {
        QFETCH(QString, style);
        QFETCH(int, size);
        QFETCH(int, width);
        QFETCH(int, height);
        Creator c;
        // Only the request is checked here, so the address in the reply need not lead to an image.
        c.f.backend().setFunctionHandler("generate_ai_image", answer(200, imageReply("https://img.example/a.png")));
        c.screen->selectStyle(style);
        c.screen->selectSize(size);
        c.prompt("  A sunny patio  ");
        runTask(c.screen->generate());
        // The raw text is compared, which fixes the key order and the compact form as well as the
        // values. A plain QJsonObject would write its keys sorted, with "height" first. The blanks
        // around the prompt must be gone.
        QCOMPARE(QString::fromUtf8(c.f.backend().functionCalls().last().body),
                 QString(R"({"prompt":"A sunny patio","style":"%1","width":%2,"height":%3})").arg(style).arg(width).arg(height));
    }

    void replyShapesReachTheErrorBox_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        // A 200 without a usable address is a failure too, whether the key is missing or empty.
        QTest::newRow("no address") << 200 << QByteArray("{}") << "No image returned — please try again.";
        QTest::newRow("empty address") << 200 << QByteArray(R"({"imageUrl":""})") << "No image returned — please try again.";
        // A 202 shows the server's text as it is, while the 500 below puts "Error: " before it.
        QTest::newRow("202 rate limited") << 202 << QByteArray(R"({"error":"Rate limited"})") << "Rate limited";
        QTest::newRow("500") << 500 << QByteArray(R"({"error":"Model overloaded"})") << "Error: Model overloaded";
        // 0 is no HTTP status but a mark for this test: no handler is set, and the local backend's
        // own refusal is what reaches the screen.
        QTest::newRow("local backend") << 0 << QByteArray() << "Error: Image generation is not available on the local backend";
    }
    void replyShapesReachTheErrorBox()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        Creator c;
        if (status != 0)
            c.f.backend().setFunctionHandler("generate_ai_image", answer(status, body));
        c.prompt("A cafe");
        runTask(c.screen->generate());
        QCOMPARE(c.screen->errorText(), std::optional<QString>(error));
        QVERIFY(c.shown("errorBox"));
        // A failure has to undo the waiting state in full, or the user could not try again: the
        // button works, the suggestions are back and no result is shown.
        QVERIFY(!c.screen->isGenerating());
        QVERIFY(c.find<QPushButton>("generateButton")->isEnabled());
        QVERIFY(c.shown("promptSuggestions"));
        QVERIFY(!c.shown("resultBlock"));
    }

    // Follows one screen through a delayed success, a refused prompt, a delayed failure and the
    // full-size view. The steps build on each other: the call counts run on, and each new handler
    // replaces the one before.
    void placeholderWhileWaitingThenTheImage()
    {
        Creator c(true);
        const QString address = c.uploadImage(jpegBytes());
        c.f.backend().setFunctionHandler("generate_ai_image", answer(200, imageReply(address), std::chrono::seconds(8)));
        c.prompt("A cafe");
        // The task runs up to its first wait as soon as it is called, so the waiting state can be
        // checked before the event loop turns.
        QCoro::Task<> generating = c.screen->generate();
        QVERIFY(c.screen->isGenerating());
        QVERIFY(c.shown("generatingPlaceholder"));
        QVERIFY(c.find<ai_image::GeneratingPlaceholder>("generatingPlaceholder")->isPulsing());
        QVERIFY(!c.shown("promptSuggestions"));
        QVERIFY(!c.find<QPushButton>("generateButton")->isEnabled());
        QVERIFY(c.find<QPushButton>("generateButton")->text().contains("Generating image…"));
        // The call has to arrive before the clock is moved. Its delay of 8 seconds counts from
        // then, and an advance made too early would not release the reply.
        QTRY_COMPARE(c.calls(), 1);
        c.f.clock().advance(std::chrono::seconds(9));
        runTask(std::move(generating));
        QCOMPARE(c.screen->imageUrl(), std::optional<QString>(address));
        QVERIFY(!c.shown("generatingPlaceholder"));
        QVERIFY(!c.find<ai_image::GeneratingPlaceholder>("generatingPlaceholder")->isPulsing());
        QVERIFY(c.shown("resultBlock"));
        QVERIFY(!c.shown("promptSuggestions"));
        QVERIFY(c.shown("useInPostButton"));
        auto *preview = c.find<ai_image::AiImagePreview>("generatedImage");
        // The address is known as soon as the task ends, but the picture itself loads later, hence
        // the wait.
        QTRY_VERIFY(preview->isLoaded());
        QCOMPARE(preview->width(), preview->height());
        // Another size reshapes the box, not the image.
        c.screen->selectSize(1);
        // Size 1 is 1280 by 720, so a width of 240 gives a height of 240 × 720 / 1280 = 135.
        QCOMPARE(preview->width(), 240);
        QCOMPARE(preview->height(), 135);
        QCOMPARE(c.screen->imageUrl(), std::optional<QString>(address));

        // A refused prompt keeps the image; Regenerate takes it away meanwhile.
        c.prompt("gore");
        // "gore" is refused on the screen without a call, so the count stays at 1 and the next
        // request makes it 2.
        runTask(c.screen->generate());
        QVERIFY(c.shown("resultBlock"));
        c.prompt("A cafe at night");
        c.f.backend().setFunctionHandler("generate_ai_image", answer(500, R"({"error":"Busy"})", std::chrono::seconds(2)));
        // Held in a variable instead of run at once, so that the two-second delay leaves time to
        // look at the state in between.
        QCoro::Task<> again = c.screen->generate();
        QVERIFY(!c.shown("resultBlock"));
        QVERIFY(c.shown("generatingPlaceholder"));
        // The refusal of "gore" left an error behind, and a new request has to clear it at its
        // start.
        QVERIFY(!c.screen->errorText());
        QTRY_COMPARE(c.calls(), 2);
        c.f.clock().advance(std::chrono::seconds(3));
        runTask(std::move(again));
        QCOMPARE(c.screen->errorText(), std::optional<QString>("Error: Busy"));
        QVERIFY(c.shown("promptSuggestions"));

        // The full-size view.
        c.f.backend().setFunctionHandler("generate_ai_image", answer(200, imageReply(address)));
        runTask(c.screen->generate());
        // The QPointer turns null once the dialog is deleted, so the wait after `close()` checks
        // that closing also frees it.
        QPointer<QDialog> full = c.screen->showFullscreen();
        QVERIFY(full && full->isVisible());
        auto *view = full->findChild<ai_image::ZoomPanView *>();
        QTRY_VERIFY(!view->findChild<VormeldLoader *>()->isVisible()); // the loader went
        QVERIFY(!view->findChild<QWidget *>("imageFailure")->isVisible());
        // The zoom is made about the middle of the view. The view is fresh, so a factor of 2.0
        // must give a zoom of exactly 2.0.
        view->zoomBy(2.0, QPointF(view->width() / 2.0, view->height() / 2.0));
        QCOMPARE(view->zoom(), 2.0);
        full->close();
        QTRY_VERIFY(!full);

        // An image that cannot be loaded: the view says so instead of staying black.
        c.f.backend().setFunctionHandler("generate_ai_image", answer(200, imageReply(address + "-gone")));
        runTask(c.screen->generate());
        full = c.screen->showFullscreen();
        view = full->findChild<ai_image::ZoomPanView *>();
        QTRY_VERIFY(view->findChild<QWidget *>("imageFailure")->isVisible());
        QVERIFY(!view->findChild<VormeldLoader *>()->isVisible());
        QCOMPARE(view->findChild<QLabel *>("imageFailureText")->text(), QString("Could not load image"));
        full->close();
        QTRY_VERIFY(!full);
    }

    void suggestionsFillThePrompt()
    {
        Creator c;
        QList<QPushButton *> chips = c.screen->findChildren<QPushButton *>("suggestionChip");
        QCOMPARE(chips.size(), 8);
        // Two chips are clicked in turn to show that a suggestion replaces the text in the box and
        // is not added to it. Neither click starts a request.
        chips.at(1)->click();
        QCOMPARE(c.find<QPlainTextEdit>("promptEdit")->toPlainText(),
                 QString("A cozy coffee shop with warm lighting and wooden décor"));
        chips.at(5)->click();
        QCOMPARE(c.find<QPlainTextEdit>("promptEdit")->toPlainText(),
                 QString("A clean barbershop interior with leather chairs and mirrors"));
        QCOMPARE(c.calls(), 0);
    }

    void reportOpensSupportWithThePromptOfNow()
    {
        Creator c;
        c.f.backend().setFunctionHandler("generate_ai_image", answer(200, imageReply("https://img.example/a.png")));
        c.prompt("A cafe");
        runTask(c.screen->generate());
        QVERIFY(!c.shown("useInPostButton"));
        // The text is changed after the image was made. The report must carry what the box holds
        // at the click, trimmed, and not the prompt that was sent.
        c.prompt("  A different text  ");
        c.find<QPushButton>("reportButton")->click();
        QCOMPARE(c.router->currentLocation(), QString("/support"));
        const QVariantMap extra = c.router->currentMatch().extra.toMap();
        QCOMPARE(extra.value("category").toString(), QString("Inappropriate AI-Generated Content"));
        QCOMPARE(extra.value("context").toString(),
                 QString("Flagged AI-generated image.\n\nPrompt used: \"A different text\""));
        // Checks the receiving end as well: `screenArguments` must read the same category out of
        // the route's `extra` map, so the keys on both sides have to agree.
        QCOMPARE(screenArguments(c.router->currentMatch()).category,
                 std::optional<QString>("Inappropriate AI-Generated Content"));
    }

    // Saves three times with one screen: to a file, cancelled, and with an address that fails.
    // Each part relies on the one before having left the button ready again.
    void savingWritesTheServedBytes()
    {
        Creator c(true);
        const QByteArray jpeg = jpegBytes();
        const QString address = c.uploadImage(jpeg);
        c.f.backend().setFunctionHandler("generate_ai_image", answer(200, imageReply(address)));
        c.prompt("A cafe");
        runTask(c.screen->generate());
        QTemporaryDir folder;
        const QString target = folder.filePath("cafe.png");

        // Runs one save through its dialog, where an empty `path` means cancel, and returns the
        // proposed file name. A problem comes back as a text in brackets, because the QtTest check
        // macros return without a value and cannot be used in a lambda that returns a string. The
        // caller's comparison then fails and shows that text.
        const auto save = [&c](const QString &path) {
            // The save cannot be waited for yet: it ends only after the dialog is answered below.
            QCoro::Task<> saving = c.screen->saveImage();
            QFileDialog *dialog = nullptr;
            if (!QTest::qWaitFor([&] { return (dialog = c.dialog()); }))
                return QString("(no dialog)");
            // While the dialog is open: Save is busy, the others stay usable.
            auto *saveButton = c.find<QPushButton>("saveImageButton");
            if (saveButton->isEnabled() || !saveButton->text().contains("Saving…")
                || !c.find<QPushButton>("regenerateButton")->isEnabled()
                || !c.find<QPushButton>("useInPostButton")->isEnabled())
                return QString("(not busy)");
            // The dialog reports a full path, of which only the part after the last slash is
            // compared.
            const QString proposed = dialog->selectedFiles().value(0).section('/', -1);
            if (dialog->nameFilters() != QStringList{"PNG Image (*.png)"})
                return QString("(filter)");
            if (path.isEmpty()) {
                dialog->reject();
            } else {
                // As a user does: the folder, then the name typed over the proposed one.
                dialog->setDirectory(QFileInfo(path).absolutePath());
                // "fileNameEdit" is the name of the line edit inside Qt's own file dialog, so this
                // works only while the dialog is not the platform's native one.
                dialog->findChild<QLineEdit *>("fileNameEdit")->setText(QFileInfo(path).fileName());
                // `done` is protected in QFileDialog but public in QDialog, hence the cast. The
                // call is virtual, so QFileDialog's own version still runs.
                static_cast<QDialog *>(dialog)->done(QDialog::Accepted);
            }
            runTask(std::move(saving));
            return proposed;
        };

        const QString first = save(target);
        // The proposed name holds the time in milliseconds from the fixture's clock, which the
        // screen reads too.
        QCOMPARE(first, "vormeld_ai_image_" + QString::number(c.f.clock().nowMs()) + ".png");
        QCOMPARE(c.message(), QString("Saved to cafe.png"));
        QFile written(target);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // The file must hold the served JPEG bytes unchanged, although its name ends in ".png".
        QCOMPARE(written.readAll(), jpeg);
        QCOMPARE(c.message(), QString("Saved to cafe.png"));
        QVERIFY(c.find<QPushButton>("saveImageButton")->isEnabled());

        // Cancelled: no message, the button back.
        c.f.clock().advance(std::chrono::milliseconds(1500));
        // Puts away the "Saved to cafe.png" bar. `message()` would otherwise still answer the old
        // text and the check for no message would fail.
        MessageBar::current(&c.window)->hide();
        const QString second = save(QString());
        QVERIFY(second.startsWith("vormeld_ai_image_"));
        QVERIFY(second != first);
        QCOMPARE(c.message(), QString());
        QVERIFY(c.find<QPushButton>("saveImageButton")->isEnabled());
        QCOMPARE(c.find<QPushButton>("saveImageButton")->text(), QString("Save Image"));

        // An address that no longer answers: the failure, and no dialog.
        c.f.backend().setFunctionHandler("generate_ai_image",
                                         answer(200, imageReply(address.section('/', 0, -2) + "/missing.png")));
        runTask(c.screen->generate());
        // This can be run to its end at once, because the failed download comes before any dialog
        // that would need an answer.
        runTask(c.screen->saveImage());
        QVERIFY(!c.dialog());
        // The text goes on with the HTTP status, and the leading 4 accepts any client error, such
        // as 404.
        QVERIFY2(c.message().startsWith("Save failed: 4"), qPrintable(c.message()));
        QVERIFY(c.find<QPushButton>("saveImageButton")->isEnabled());
    }

    // Builds its own container instead of a `Creator`, because the way from the form to the
    // creator and back needs a real `RouterView` with the application's screens.
    void useInPostHandsTheImageToThePostForm()
    {
        BackendFixture f;
        BackendFixture::User &user = f.user();
        const QString address = runTask(
            SocialPostsRepository(*user.client, f.clock()).uploadMedia({QString(), "ai.jpg", jpegBytes()}));
        f.backend().setFunctionHandler("generate_ai_image", answer(200, imageReply(address)));
        InMemoryPreferenceStore preferences;
        RecordingUrlLauncher launcher;
        InMemoryDesktopNotifier notifier;
        ScriptedImagePicker picker;
        ProviderContainer container({override(backendClientProvider, user.client.get()),
                                     override(clockProvider, static_cast<Clock *>(&f.clock())),
                                     override(preferenceStoreProvider, static_cast<PreferenceStore *>(&preferences)),
                                     override(urlLauncherProvider, static_cast<UrlLauncher *>(&launcher)),
                                     override(desktopNotifierProvider, &notifier),
                                     override(imagePickerProvider, static_cast<ImagePicker *>(&picker)),
                                     override(currentVersionProvider, QStringLiteral("2.0.0.0")),
                                     override(latestVersionProvider, std::optional<QString>()),
                                     override(downloadUrlProvider, std::optional<QString>())});
        RouterView view(container, applicationScreens());
        view.resize(800, 1000);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.router().go(QStringLiteral("/social"));
        SocialScreen *social = nullptr;
        // The assignment inside the condition is meant: it is repeated until the page exists, and
        // `social` then holds it. The same pattern is used for the creator below.
        QTRY_VERIFY((social = view.findChild<SocialScreen *>()));

        // Opened plainly, the creator offers no "Use in Post".
        view.router().push(QStringLiteral("/ai-image"));
        AiImageScreen *plain = nullptr;
        QTRY_VERIFY((plain = qobject_cast<AiImageScreen *>(view.currentPage())));
        QVERIFY(!plain->showUseInPost());
        view.router().pop();

        // A QPointer, so the checks below can tell whether the form was deleted while the creator
        // covered it.
        const QPointer<SocialPostForm> form = SocialPostForm::open(social, container);
        form->findChild<QPlainTextEdit *>("contentEdit")->setPlainText("Fresh bread at seven");
        // This stays pending while the creator is open and ends when the user comes back, with or
        // without an image.
        QCoro::Task<> adding = form->addAiImage();
        AiImageScreen *creator = nullptr;
        QTRY_VERIFY((creator = qobject_cast<AiImageScreen *>(view.currentPage())));
        QVERIFY(creator->showUseInPost());
        // The Social page went under the creator; the form stepped aside and stays.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(form);
        // The form, stepped aside, leaves the focus to the creator, and nothing
        // takes it away afterwards.
        auto *prompt = creator->findChild<QPlainTextEdit *>("promptEdit");
        prompt->setFocus();
        QTRY_VERIFY(prompt->hasFocus());
        // A late change of focus needs time to happen, so the focus is checked again after 100 ms
        // of running events.
        QTest::qWait(100);
        QCOMPARE(QApplication::activeWindow(), view.window());
        QVERIFY(prompt->hasFocus());
        prompt->setPlainText("A cafe");
        runTask(creator->generate());
        auto *use = creator->findChild<QPushButton *>("useInPostButton");
        QVERIFY(use->isVisibleTo(creator));
        // The click hands over the image and leads back to the form, which lets `adding` finish in
        // the next step.
        use->click();
        runTask(std::move(adding));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(form);
        QVERIFY(form->sheet() && form->sheet()->isVisible() && form->sheet()->isOpen());
        // Back in the form, so is the focus.
        QTRY_VERIFY(QApplication::focusWidget() == form->sheet()
                    || form->sheet()->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(form->findChild<QPlainTextEdit *>("contentEdit")->toPlainText(), QString("Fresh bread at seven"));
        // Exactly one image, by the address the backend served, and the counter shows it as 1 of
        // 10. The text typed before the detour has to be kept.
        QCOMPARE(form->aiImages(), QStringList{address});
        QCOMPARE(form->findChild<QLabel *>("mediaCounter")->text(), QString("(1/10)"));
        QVERIFY(form->findChild<QWidget *>("aiThumbnail"));
        QCOMPARE(view.router().currentLocation(), QString("/social"));

        // Back from the creator without an image: the same form, as it was.
        QCoro::Task<> again = form->addAiImage();
        QTRY_VERIFY(qobject_cast<AiImageScreen *>(view.currentPage()));
        // Leaving by `pop()` must end the pending task as well, or `runTask` below could not
        // finish. The list still holds the one image, so nothing was added or lost.
        view.router().pop();
        runTask(std::move(again));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(form);
        QVERIFY(form->sheet()->isOpen());
        QCOMPARE(form->aiImages(), QStringList{address});
        QCOMPARE(form->findChild<QPlainTextEdit *>("contentEdit")->toPlainText(), QString("Fresh bread at seven"));
    }
};

VORMELD_TEST_MAIN(TestAiImage)
#include "tst_ai_image.moc"
