// Resident memory of the Social tab with 100 photo posts, each its own
// 1920x1440 JPEG in the backend's public storage: the resident set after
// opening the tab, scrolling to the bottom and every picture settled (shown
// or failed), less the resident set before opening it; beside the same with
// 100 posts without pictures. Each run is a process of its own (this program
// started again with --run), so that one run's heap does not carry into the
// other. Also prints what the picture cache and the cards hold. The
// application runs against a local backend on a thread of its own. Run a
// Release build.
#include "app_harness.h"
#include "features/social/social_image_view.h"
#include "platform/images/image_loader.h"

#include <QBuffer>
#include <QImageWriter>
#include <QJsonArray>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>

#include <cstdio>

using namespace vormeld;
using namespace vormeld::bench;

namespace {

// Seeding, the wait for the cards and the average JPEG size all use this count, so changing it
// here keeps them in step.
constexpr int kPosts = 100;

// A photo-like picture: soft gradients and noise, so that it encodes to a
// JPEG of a real photo's size (about a megabyte).
QByteArray photoJpeg(int seed)
{
    QImage image(1920, 1440, QImage::Format_RGB32);
    // Seeded from the post's index: each post gets its own noise, and the same noise in every run.
    QRandomGenerator random(quint32(seed + 1));
    for (int y = 0; y < image.height(); ++y) {
        // RGB32 keeps each pixel as one 32-bit QRgb, which is what makes this cast valid.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int noise = int(random.bounded(48));
            // The mask wraps each channel into 0 to 255. For x 1919, seed 99 and noise 0, red is
            // 239 + 1683 = 1922, which wraps to 130.
            line[x] = qRgb((x / 8 + seed * 17 + noise) & 255, (y / 6 + noise) & 255, ((x + y) / 12 + seed) & 255);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(85);
    if (!writer.write(image))
        qFatal("could not encode a JPEG");
    return bytes;
}

// Seeds the posts, takes the resident set with the Dashboard quiet, opens and scrolls Social, then
// takes it again. Startup is thus in both readings and cancels out in the growth.
int runOnce(bool pictures)
{
    RunningApp app;
    QList<QVariantMap> posts;
    qint64 jpegBytes = 0;
    for (int i = 0; i < kPosts; ++i) {
        QVariantMap post{{"user_id", app.userId()},
                         {"platform", "facebook"},
                         {"content", QStringLiteral("Photo post %1 about our spring offer").arg(i)},
                         {"status", i % 2 ? "posted" : "draft"}};
        if (pictures) {
            const QByteArray jpeg = photoJpeg(i);
            // Stays 0 in the plain run, whose average JPEG size is then printed as 0.00.
            jpegBytes += jpeg.size();
            // The index in the name gives every post its own stored object and URL, so no two
            // posts share a picture.
            const QString name = QStringLiteral("%1_photo%2.jpg").arg(app.userId()).arg(i);
            const StorageBucket bucket = app.client().storage().from(QStringLiteral("social-images"));
            test::runTask(bucket.upload(name, jpeg, QStringLiteral("image/jpeg")), std::chrono::seconds(30));
            post.insert("media_urls", QJsonArray{bucket.publicUrl(name).toString()}.toVariantList());
        }
        posts << post;
    }
    app.insert(QStringLiteral("social_posts"), posts);
    app.start();
    app.router().go(QStringLiteral("/dashboard"));
    QElapsedTimer wall;
    wall.start();
    runUntilQuiet(threadCpuMs(), wall, 500);
    const double before = residentMb();

    app.router().go(QStringLiteral("/social"));
    QWidget &window = app.window();
    // Scrolling has to wait for all the cards, because the list's height, and with it the scroll
    // range, depends on them.
    if (!waitFor([&] {
            auto *body = window.findChild<QWidget *>(QStringLiteral("postListBody"));
            return body && body->isVisible() && body->findChildren<QWidget *>(QStringLiteral("postContent")).size() >= kPosts;
        }, 60000))
        qFatal("the posts did not show");
    auto *list = window.findChild<QScrollArea *>(QStringLiteral("postList"));
    QScrollBar *bar = list->verticalScrollBar();
    // Half a page at a time, so that no card is jumped over. The maximum is read again on each
    // turn in case the list grows, and setValue clamps to it, which ends the loop.
    while (bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + bar->pageStep() / 2);
        QElapsedTimer frame;
        frame.start();
        // processEvents returns early when nothing is pending; the loop holds each position for a
        // full 16 ms so that painting and loading can start.
        while (frame.elapsed() < 16)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 16);
    }
    // Searched afresh on each call, so no view pointer is kept while events run.
    const auto views = [&] { return window.findChildren<SocialImageView *>(); };
    // Loaded with a null image still counts as unsettled, while a failed picture counts as
    // settled. Without any views this holds at once.
    if (!waitFor([&] {
            for (SocialImageView *view : views()) {
                if (view->state() == SocialImageView::State::Loading
                    || (view->state() == SocialImageView::State::Loaded && view->shownImage().isNull()))
                    return false;
            }
            return true;
        }, 120000))
        qFatal("the pictures did not settle");
    wall.restart();
    runUntilQuiet(threadCpuMs(), wall, 500);
    const double after = residentMb();

    // A null image adds 0 bytes, so failed pictures don't raise the sum.
    qint64 shown = 0;
    int loaded = 0;
    for (SocialImageView *view : views()) {
        shown += view->shownImage().sizeInBytes();
        loaded += view->state() == SocialImageView::State::Loaded;
    }
    const qint64 cached = app.container().read(imageLoaderProvider)->cachedBytes();
    // runChild reads these fields by position after splitting at spaces; a change of order or
    // number here needs the same change there.
    std::printf("RESULT %s %.1f %.1f %d %.2f %.2f %.2f\n", pictures ? "pictures" : "plain", before, after, loaded,
                double(shown) / 1048576.0, double(cached) / 1048576.0, double(jpegBytes) / kPosts / 1048576.0);
    return 0;
}

struct Result
{
    // runChild fills this by position, so the declaration order matters: loaded comes last here
    // although it is printed fourth.
    double before = 0, after = 0, shownMb = 0, cachedMb = 0, jpegMb = 0;
    int loaded = 0;
};

// Runs one mode in a new process, blocking for up to ten minutes, so the two runs never overlap.
Result runChild(const char *mode)
{
    QProcess child;
    // Errors go straight to the terminal, leaving standard output to be searched for the result
    // line.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--run"), QString::fromLatin1(mode)});
    if (!child.waitForFinished(600000) || child.exitCode() != 0)
        qFatal("the %s run failed", mode);
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("RESULT "))
            continue;
        // Field 0 is RESULT and field 1 the mode, so the figures start at 2. A missing field reads
        // as 0.
        const QList<QByteArray> f = line.split(' ');
        return {f.value(2).toDouble(), f.value(3).toDouble(), f.value(5).toDouble(), f.value(6).toDouble(),
                f.value(7).toDouble(), f.value(4).toInt()};
    }
    qFatal("the %s run printed no result", mode);
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform in the constructor. The child
    // processes inherit the setting.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qtApp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vormeld AI"));
    QApplication::setOrganizationName(QStringLiteral("Vormeld"));
    const QStringList args = QApplication::arguments();
    // The child's branch has to return before the runChild calls, or each child would start
    // children of its own.
    if (const qsizetype at = args.indexOf(QStringLiteral("--run")); at > 0)
        return runOnce(args.value(at + 1) == QLatin1String("pictures"));

    const Result plain = runChild("plain");
    const Result photos = runChild("pictures");
    std::printf("Social tab, %d posts, scrolled to the bottom, every picture settled (resident set, MB)\n", kPosts);
    std::printf("%-34s %8s %8s %8s\n", "", "before", "after", "growth");
    std::printf("%-34s %8.1f %8.1f %8.1f\n", "no pictures:", plain.before, plain.after, plain.after - plain.before);
    // The floor of 0.1 MB keeps the ratio finite when the plain run grew by nothing or shrank.
    // Growths of 50 and 20 MB give x2.50.
    std::printf("%-34s %8.1f %8.1f %8.1f   (x%.2f of no pictures)\n", "a 1920x1440 JPEG each:", photos.before,
                photos.after, photos.after - photos.before,
                (photos.after - photos.before) / std::max(plain.after - plain.before, 0.1));
    // Decoded size assumes four bytes a pixel: 1920 x 1440 x 4 = 11059200 bytes, printed as 10.55
    // MB.
    std::printf("pictures shown %d, held by the cards %.2f MB, by the cache %.2f MB (bound %lld MB); JPEG %.2f MB "
                "each, decoded %.2f MB each\n",
                photos.loaded, photos.shownMb, photos.cachedMb, ImageLoader::kDefaultCacheBytes / 1048576,
                photos.jpegMb, 1920.0 * 1440 * 4 / 1048576.0);
    std::printf("extra growth with pictures: %.1f MB\n",
                (photos.after - photos.before) - (plain.after - plain.before));
    return 0;
}
