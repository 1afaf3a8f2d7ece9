// Renders the Social page, the post form and the account picker to PNG files:
//   xvfb-run vormeld-social-gallery [output folder, default /tmp/social-shots]

#include "social_harness.h"
#include "ui/widgets/bottom_sheet.h"

#include "data/repositories/social_accounts_repository.h"
#include "features/social/account_picker.h"
#include "features/social/ai_image_screen.h"
#include "features/social/social_post_detail_screen.h"
#include "data/repositories/social_posts_repository.h"
#include "features/social/social_post_form.h"
#include "features/social/social_screen.h"
#include "support/gallery.h"
#include "ui/theme/app_theme_config.h"
#include "ui/theme/theme.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cstdio>

using namespace vormeld;
using namespace vormeld::test;

namespace {

// The heights of the buttons and bars on show, to compare runs by.
void printHeights(QWidget &window, const char *shot)
{
    // The search goes through all descendants, hidden ones too. `isVisible()` is true only if the
    // ancestors are shown as well, so call this while the window is on show. Push buttons pass by
    // type, other widgets only if they carry a `vormeldRole` property.
    for (QWidget *w : window.findChildren<QWidget *>()) {
        if (!w->isVisible() || (!qobject_cast<QPushButton *>(w) && !w->property("vormeldRole").isValid()))
            continue;
        // Unnamed widgets print their class name, so several of them can share a label within one
        // shot.
        const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                        : w->objectName();
        fprintf(stderr, "%s %s %dx%d\n", shot, qPrintable(name), w->width(), w->height());
    }
}

} // namespace

// Takes every shot in one run, with one user and one backend. The order matters: later shots build
// on the posts, form contents and function handlers that earlier steps left behind.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // VORMELD_GALLERY_THEME picks another preset, e.g. "blue_ice_dark".
    const QString theme = qEnvironmentVariable("VORMELD_GALLERY_THEME", QStringLiteral("green_ice"));
    applyTheme(app, AppThemeConfig::fromId(theme), 1.0);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/social-shots");
    QDir().mkpath(out);
    // The harness holds a QWidget, so it can be built only after the QApplication.
    SocialHarness h(QSize(720, 960));
    BackendFixture &f = h.f;
    BackendFixture::User &user = h.user;
    ProviderContainer &container = h.container;
    h.addAccount("facebook", "Corner Cafe", "p1", "2026-01-01T00:00:00Z");
    h.addAccount("facebook", "Corner Cafe Events", "p2", "2026-01-02T00:00:00Z");
    // Times are counted from the fixture's clock, the same one the screens get through
    // `clockProvider`. The first post is therefore due five hours after what they take as now.
    const QDateTime now = f.clock().now();
    h.addPost({{"content", "Fresh spring menu is here! Come taste our new seasonal dishes made with local "
                                     "ingredients, every day from 11 until late."},
                         {"hashtags", "#spring #menu #local"}, {"platform", "facebook"}, {"status", "scheduled"},
                         {"scheduled_for", now.addSecs(5 * 3600).toUTC().toString(Qt::ISODateWithMs)},
                         {"scheduled_fb_page_id", "p1"}});
    h.addPost({{"content", "Weekend sale: 20% off all pastries."}, {"platform", "both"}, {"status", "failed"},
                         {"post_error", "The page token expired. Reconnect Facebook in Settings."}});
    // The `.invalid` domain is reserved and never resolves, so the video address leads to no real
    // server.
    h.addPost({{"content", "Thank you for a wonderful first year!"}, {"hashtags", "#thankyou"},
                         {"platform", "facebook"}, {"status", "posted"},
                         {"media_urls", QVariantList{"https://example.invalid/video.mp4"}}});

    QWidget &window = h.window;
    auto *screen = new SocialScreen(container, &window);
    // No layout manages the screen inside the window, so it is given the window's size by hand.
    screen->resize(window.size());
    window.show();
    saveWindowShot(window, out, "social-page", 1500);
    printHeights(window, "social-page");

    SocialPostForm *form = SocialPostForm::open(screen, container);
    form->findChild<QPlainTextEdit *>("topicEdit")->setPlainText("New spring menu");
    saveWindowShot(window, out, "post-form", 800);
    printHeights(window, "post-form");
    runTask(form->generate());
    saveWindowShot(window, out, "post-form-generated", 800);
    printHeights(window, "post-form-generated");
    // A pick with two files that could not be taken: the others kept, both named.
    h.picker.queueMany({photo("bakery.png"), photo("menu.png")},
                       {"The file \"notes.png\" is not an image that can be read.",
                        "The file \"holiday.png\" is larger than 50 MB. Please choose a smaller image."});
    // The pick is started but not yet waited for: it needs the click on "addPhotos" below, and
    // running it to its end here would block that click.
    auto picking = form->pickMedia();
    QPushButton *addPhotos = nullptr;
    // The condition also sets `addPhotos`, so success means the button was found. Sheets that are
    // closed but still in the widget tree are passed over by `isOpen()`.
    const bool sheetOpen = QTest::qWaitFor([&] {
        for (BottomSheet *sheet : window.findChildren<BottomSheet *>()) {
            if (sheet->isOpen() && (addPhotos = sheet->findChild<QPushButton *>("addPhotos")))
                return true;
        }
        return false;
    });
    if (!sheetOpen)
        qFatal("The media sheet with \"addPhotos\" never opened");
    addPhotos->click();
    runTask(std::move(picking));
    saveWindowShot(window, out, "post-form-pick-failures", 800);
    // Nothing is chosen, so this task stays pending while the open picker is photographed.
    auto choosing = AccountPicker::choose(form, presentAccounts(container.read(socialAccountsProvider)), "both");
    saveWindowShot(window, out, "account-picker", 800);
    printHeights(window, "account-picker");
    window.hide();

    // The post page of the scheduled post, in view and in edit mode.
    const QList<Row> rows = runTask(user.client->from("social_posts").select().order("created_at", true).execute());
    QWidget pageWindow;
    pageWindow.resize(720, 1100);
    const SocialPost scheduled = SocialPost::fromMap(rows.first());
    auto *detail = new SocialPostDetailScreen(container, scheduled, &pageWindow);
    detail->resize(pageWindow.size());
    pageWindow.show();
    saveWindowShot(pageWindow, out, "post-page", 1200);
    printHeights(pageWindow, "post-page");
    detail->startEditing();
    saveWindowShot(pageWindow, out, "post-page-editing", 600);
    printHeights(pageWindow, "post-page-editing");
    // The next page takes the same place in `pageWindow`, so this one is removed first.
    delete detail;
    const SocialPost video = SocialPost::fromMap(rows.last());
    detail = new SocialPostDetailScreen(container, video.copyWith({.content = video.content}), &pageWindow);
    detail->resize(pageWindow.size());
    // A child added to a window that is already visible stays hidden until it is shown itself. The
    // first post page needed no such call, because it was there before `pageWindow.show()`.
    detail->show();
    saveWindowShot(pageWindow, out, "post-page-posted", 600);
    printHeights(pageWindow, "post-page-posted");
    delete detail;

    // The creator: suggestions, an error, the placeholder and an image.
    QImage picture(1024, 1024, QImage::Format_RGB32);
    {
        // The block ends the painter before the picture is encoded.
        QPainter p(&picture);
        QLinearGradient sky(0, 0, 0, 1024);
        sky.setColorAt(0, QColor(0xFF, 0xB7, 0x4D));
        sky.setColorAt(1, QColor(0x4F, 0xC3, 0xF7));
        p.fillRect(picture.rect(), sky);
        p.setBrush(QColor(0x6D, 0x4C, 0x41));
        p.drawRect(200, 600, 620, 300);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    // The picture is put in storage so that the canned reply further down can name an address the
    // local backend serves.
    const QString address = runTask(SocialPostsRepository(*user.client, f.clock()).uploadMedia({QString(), "ai.png", bytes}));
    auto *creator = new AiImageScreen(container, true, &pageWindow);
    creator->resize(pageWindow.size());
    creator->show();
    saveWindowShot(pageWindow, out, "ai-creator", 600);
    printHeights(pageWindow, "ai-creator");
    creator->findChild<QPlainTextEdit *>("promptEdit")->setPlainText("A cozy coffee shop with warm lighting");
    // No handler for "generate_ai_image" is set yet, so this run gives the error shot. Setting one
    // earlier would lose it.
    runTask(creator->generate());
    saveWindowShot(pageWindow, out, "ai-creator-error", 300);
    printHeights(pageWindow, "ai-creator-error");
    const QByteArray reply = QJsonDocument(QJsonObject{{"imageUrl", address}}).toJson();
    f.backend().setFunctionHandler("generate_ai_image", [reply](const localbackend::FunctionCall &,
                                                                localbackend::FunctionContext &) {
        // The reply is held back for five seconds on the backend's clock, which keeps the
        // placeholder up while its shot is taken.
        return localbackend::FunctionReply{200, reply, "application/json", std::chrono::seconds(5)};
    });
    auto generating = creator->generate();
    saveWindowShot(pageWindow, out, "ai-creator-generating", 900);
    printHeights(pageWindow, "ai-creator-generating");
    // Six seconds pass the five-second delay, so the reply is released and the task can finish.
    f.clock().advance(std::chrono::seconds(6));
    runTask(std::move(generating));
    saveWindowShot(pageWindow, out, "ai-creator-image", 800);
    printHeights(pageWindow, "ai-creator-image");
    QDialog *full = creator->showFullscreen();
    // The full-size view is a dialog, a window of its own, so a picture of `pageWindow` alone
    // would not contain it.
    saveScreenShot(pageWindow, out, "ai-creator-fullscreen", 800);
    printHeights(pageWindow, "ai-creator-fullscreen");
    full->close();
    // The full-size view of an image that cannot be loaded.
    const QByteArray gone = QJsonDocument(QJsonObject{{"imageUrl", address + "-gone"}}).toJson();
    // This replaces the handler above, with no delay. The reply still names an address, so
    // generating succeeds and only loading the image fails.
    f.backend().setFunctionHandler("generate_ai_image", [gone](const localbackend::FunctionCall &,
                                                               localbackend::FunctionContext &) {
        return localbackend::FunctionReply{200, gone, "application/json", {}};
    });
    runTask(creator->generate());
    full = creator->showFullscreen();
    saveScreenShot(pageWindow, out, "ai-creator-fullscreen-failed", 800);
    full->close();
    return 0;
}
