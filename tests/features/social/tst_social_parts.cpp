// The social screens' parts offscreen: the date lines and badges of post cards
// on a fixed clock, the sections' order, chip names and the publish outcome
// message; the image loader (one GET per address, only http(s), only images,
// only to live views) and the image view's boxes; and the message bar that
// stays until its "✕  Close" is pressed.

#include "features/social/social_image_view.h"
#include "features/social/social_texts.h"
#include "platform/async/clock.h"
#include "platform/error/error.h"
#include "platform/images/image_loader.h"
#include "support/recording_server.h"
#include "support/test_main.h"
#include "ui/widgets/message_bar.h"

#include <QBuffer>
#include <QPushButton>
#include <QTest>

#include <cmath>

using namespace vormeld;
using namespace vormeld::test;

namespace {

// Fills only the fields that dateLine and the section functions are tested on. The id is the same
// for each post, so a test that tells posts apart must set its own, as sectionsOrder does.
SocialPost post(const QString &status, std::optional<QDateTime> scheduled, const QDateTime &created)
{
    SocialPost p;
    p.id = QStringLiteral("p");
    p.status = status;
    p.scheduledFor = scheduled;
    p.createdAt = created;
    return p;
}

// Encodes a plain red picture in memory. The buffer writes into bytes through a pointer, so bytes
// has to be declared first and outlive it.
QByteArray pngBytes(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class TestSocialParts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dateLines_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<qint64>("hoursAhead"); // from now (10:00 local); 0 = no scheduled time
        QTest::addColumn<QString>("line");

        // Now is Tuesday 10 March 2026, 10:00 local time.
        QTest::newRow("tomorrow 09:00, less than a day ahead") << "scheduled" << qint64(23) << "Tomorrow · 9:00 AM";
        // The day word follows the calendar date, not the hours between: 10:00 plus 5 hours is
        // 15:00 on the same date, while the 23 hours of the row above already reach tomorrow.
        QTest::newRow("later today") << "scheduled" << qint64(5) << "Today · 3:00 PM";
        QTest::newRow("30 hours ahead") << "scheduled" << qint64(30) << "Tomorrow · 4:00 PM";
        QTest::newRow("50 hours ahead") << "scheduled" << qint64(50) << "Mar 12 · 12:00 PM";
        QTest::newRow("five hours ago") << "scheduled" << qint64(-5) << "Today · 5:00 AM";
        // Yesterday has no word of its own: 30 hours before 10:00 on 10 March is 04:00 on 9 March,
        // shown as a plain date.
        QTest::newRow("30 hours ago") << "failed" << qint64(-30) << "Mar 9 · 4:00 AM";
        // Without a scheduled time the line falls back on the created date, 1 March, and a failed
        // post is then called a draft.
        QTest::newRow("failed draft") << "failed" << qint64(0) << "Draft · Mar 1";
        QTest::newRow("posted") << "posted" << qint64(0) << "Posted · Mar 1";
    }
    void dateLines()
    {
        QFETCH(QString, status);
        QFETCH(qint64, hoursAhead);
        QFETCH(QString, line);
        // dateLine takes the current time as an argument, so the day of the test run does not
        // matter. Hours are added as elapsed seconds, so the expected times need a zone whose
        // offset stays the same from 9 to 12 March.
        const QDateTime now(QDate(2026, 3, 10), QTime(10, 0), Qt::LocalTime);
        const QDateTime created(QDate(2026, 3, 1), QTime(12, 0), Qt::LocalTime);
        // Zero hours means no schedule at all, so a post scheduled for exactly now cannot be
        // written as a row.
        const auto scheduled = hoursAhead ? std::optional<QDateTime>(now.addSecs(hoursAhead * 3600)) : std::nullopt;
        QCOMPARE(social::dateLine(post(status, scheduled, created), now), line);
    }

    void badgesAndNames()
    {
        const QColor primary(Qt::blue);
        QCOMPARE(social::statusBadge("posted", primary).label, QString("Posted"));
        QCOMPARE(social::statusBadge("posting", primary).label, QString("Posting…"));
        QCOMPARE(social::statusBadge("draft", primary).label, QString("Draft"));
        QCOMPARE(social::statusBadge("scheduled", primary).colour, primary);
        QCOMPARE(social::postColour("both"), social::kOtherPostPurple);
        QCOMPARE(social::postColour("facebook"), social::kFacebookBlue);
        // At most 12 characters are shown, the ellipsis included: "Thirteen char" has 13, so 11
        // are kept and "…" makes 12, while "Twelve chars" has exactly 12 and stays whole.
        QCOMPARE(social::chipName("Thirteen char"), QString("Thirteen ch…"));
        QCOMPARE(social::chipName("Twelve chars"), QString("Twelve chars"));
        QCOMPARE(social::postNowButtonText(2), QString("Post Now (2 accounts)"));
        QCOMPARE(social::postNowButtonText(1), QString("Post Now (1 account)"));
        QCOMPARE(social::postNowButtonText(0), QString("Select at least one account"));
    }

    void sectionsOrder()
    {
        const QDateTime t(QDate(2026, 3, 1), QTime(12, 0), Qt::LocalTime);
        SocialPost a = post("draft", std::nullopt, t.addDays(3)); // newest created, no schedule
        a.id = "a";
        SocialPost b = post("scheduled", t.addDays(1), t);
        b.id = "b";
        SocialPost c = post("posted", std::nullopt, t.addDays(2));
        c.id = "c";
        SocialPost d = post("posted", std::nullopt, t);
        d.id = "d";
        // The input has a before b, so the expected order b, a shows that draftSection sorts as
        // well as filters: a scheduled post goes ahead of an unscheduled one, though a was created
        // three days later. Among the posted, the later created comes first: c from 3 March, then
        // d from 1 March.
        const QList<SocialPost> list{a, c, b, d};
        QStringList drafts, posted;
        for (const SocialPost &p : social::draftSection(list))
            drafts << p.id;
        for (const SocialPost &p : social::postedSection(list))
            posted << p.id;
        QCOMPARE(drafts, QStringList({"b", "a"}));
        QCOMPARE(posted, QStringList({"c", "d"}));
    }

    void publishOutcomes_data()
    {
        QTest::addColumn<QVariantMap>("reply");
        QTest::addColumn<QString>("message");

        // The networks named are the keys of results. QVariantMap keeps its keys sorted, so
        // facebook comes before instagram whatever order they were put in.
        QTest::newRow("two results") << QVariantMap{{"results", QVariantMap{{"facebook", "1"}, {"instagram", "2"}}}}
                                     << "Posted to facebook & instagram successfully! ✓";
        QTest::newRow("one error") << QVariantMap{{"results", QVariantMap()},
                                                  {"errors", QVariantMap{{"facebook", "Token expired"}}}}
                                   << "Post saved. Errors: Token expired";
        // A reply with neither map is no exception: both count as empty, which leaves nothing
        // after "Errors: ".
        QTest::newRow("nothing") << QVariantMap() << "Post saved. Errors: ";
        QTest::newRow("both") << QVariantMap{{"results", QVariantMap{{"facebook", "1"}}},
                                             {"errors", QVariantMap{{"instagram", "No account"}}}}
                              << "Posted to facebook (some errors)";
        QTest::newRow("errors not a map") << QVariantMap{{"errors", QVariantList{"x"}}}
                                          << "Exception: The reply's errors are not a map";
        QTest::newRow("a result that is no text") << QVariantMap{{"results", QVariantMap{{"facebook", 5}}}}
                                                  << "Exception: The reply's results hold a value that is not a text";
    }
    void publishOutcomes()
    {
        QFETCH(QVariantMap, reply);
        QFETCH(QString, message);
        QString got;
        // publishOutcome throws on a malformed reply; turning the exception into its errorText
        // lets those rows use the same message column as the others.
        try {
            got = social::publishOutcome(reply);
        } catch (const std::exception &e) {
            got = errorText(e);
        }
        QCOMPARE(got, message);
    }

    void imageLoaderAndView()
    {
        // Declared before the loader and the views, so it is destroyed after them and is there as
        // long as they can ask it.
        RecordingServer server;
        QVERIFY(server.start());
        server.setHandler([](const RecordedRequest &request) {
            if (request.target.startsWith("/photo.png"))
                return CannedReply{200, pngBytes(200, 100), "image/png"};
            if (request.target.startsWith("/text"))
                return CannedReply{200, "not an image", "text/plain"};
            return CannedReply{404, "gone", "text/plain"};
        });
        const auto loader = std::make_shared<ImageLoader>();
        const QString base = server.url().toString();

        // Two views of one address: one GET; the loaded image fits the width.
        SocialImageView first(loader, base + "/photo.png", 64);
        auto second = std::make_unique<SocialImageView>(loader, base + "/photo.png", 260);
        first.resize(300, first.height());
        // The event loop has not run since the view was made, so no reply can have been handled
        // yet. This check has to stay ahead of the first QTRY_COMPARE.
        QCOMPARE(first.state(), SocialImageView::State::Loading);
        QCOMPARE(first.height(), 38); // 0.6 × 64
        second.reset(); // gone before the reply: it is not called
        QTRY_COMPARE(first.state(), SocialImageView::State::Loaded);
        QCOMPARE(loader->requestCount(), 1);
        QCOMPARE(first.heightAt(300), 64);  // held to the height
        QCOMPARE(first.heightAt(100), 50);  // 2:1 at width 100
        // It holds the picture only at the size it shows, made again for a new
        // width from the loader's cache.
        QTRY_COMPARE(first.shownImage().size(), QSize(128, 64));
        first.QWidget::show(); // a hidden widget hears of a resize only when shown
        first.resize(100, first.height());
        // Now the width is the limit: 100 wide gives 50 high, below 64. Before, at width 300, the
        // height of 64 was the limit and gave 128 wide.
        QTRY_COMPARE(first.shownImage().size(), QSize(100, 50));
        QCOMPARE(first.height(), 50);
        QCOMPARE(loader->requestCount(), 1);
        // It has the same address and maximum height as the first view, so the picture is ready in
        // the constructor and the state is compared without waiting.
        SocialImageView cached(loader, base + "/photo.png", 64);
        QCOMPARE(cached.state(), SocialImageView::State::Loaded); // from the cache, at once
        SocialImageView taller(loader, base + "/photo.png", 260);
        QTRY_COMPARE(taller.state(), SocialImageView::State::Loaded); // decoded again from the bytes kept
        QCOMPARE(loader->requestCount(), 1);
        QVERIFY(loader->cachedBytes() > 0);

        for (const QString &bad : {base + "/text", base + "/missing.png"}) {
            SocialImageView view(loader, bad, 64);
            QTRY_COMPARE(view.state(), SocialImageView::State::Failed);
            QCOMPARE(view.height(), 64); // 80, held to 64
            // The view is never shown, so isVisible would be false for its children; isVisibleTo
            // asks whether the notice would show if the view did.
            QVERIFY(view.findChild<QWidget *>("imageUnavailable")->isVisibleTo(&view));
        }
        const int before = loader->requestCount();
        // An address that is not http(s) fails within the constructor, with no wait and no request
        // counted. The box keeps its full 80, as the maximum here is 260.
        SocialImageView local(loader, "file:///etc/hostname", 260);
        QCOMPARE(local.state(), SocialImageView::State::Failed);
        QCOMPARE(local.height(), 80);
        QCOMPARE(loader->requestCount(), before);
    }

    // A photo is decoded no larger than a view can show it (its height held
    // to the view's most), whatever size it is stored at, and the cache holds
    // the small picture and the bytes as fetched, never the whole photo.
    void aPhotoIsHeldAtTheSizeItIsShown_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("maxHeight");
        QTest::newRow("JPEG as a card's thumbnail") << "JPEG" << 64;
        QTest::newRow("JPEG on the detail page") << "JPEG" << 260;
        QTest::newRow("PNG as a card's thumbnail") << "PNG" << 64;
    }
    void aPhotoIsHeldAtTheSizeItIsShown()
    {
        QFETCH(QString, format);
        QFETCH(int, maxHeight);
        QImage photo(1920, 1440, QImage::Format_RGB32);
        photo.fill(QColor(0x3366CC));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(photo.save(&buffer, qPrintable(format)));
        RecordingServer server;
        QVERIFY(server.start());
        // The reply is called image/jpeg in the PNG row too, so that row also needs PNG bytes to
        // be accepted under that type. The handler holds bytes by reference, which works because
        // bytes is declared before the server.
        server.setHandler([&](const RecordedRequest &) { return CannedReply{200, bytes, "image/jpeg"}; });
        const auto loader = std::make_shared<ImageLoader>();
        SocialImageView view(loader, server.url().toString() + "/photo", maxHeight);
        view.resize(1000, view.height());
        QTRY_COMPARE(view.state(), SocialImageView::State::Loaded);
        const qreal dpr = view.devicePixelRatioF();
        // The picture is made in device pixels: a maximum of 64 gives 64 rows at a ratio of 1 and
        // 96 at 1.5.
        QTRY_COMPARE(view.shownImage().height(), int(std::ceil(maxHeight * dpr)));
        QCOMPARE(view.heightAt(1000), maxHeight);
        QCOMPARE(view.heightAt(40), 30); // still 4:3
        // The most the small picture may take at 4 bytes a pixel, with one column to spare for
        // rounding. For 64 at a ratio of 1 that is 64 rows × 87 columns × 4 = 22,272 bytes; the
        // whole photo would take 11,059,200.
        const qint64 shownBytes = qint64(std::ceil(maxHeight * dpr)) * std::ceil(maxHeight * dpr * 4 / 3 + 1) * 4;
        QVERIFY2(loader->cachedBytes() <= bytes.size() + shownBytes,
                 qPrintable(QStringLiteral("the cache holds %1 bytes").arg(loader->cachedBytes())));
    }

    void errorBarStaysUntilClosed()
    {
        ManualClock clock(QDateTime(QDate(2026, 3, 10), QTime(10, 0), Qt::UTC));
        QWidget window;
        window.resize(500, 400);
        window.show();
        int pressed = 0;
        MessageBarOptions options = MessageBarOptions::errorUntilClosed();
        // This pointer is used to the end of the test, so the later calls to show on the same
        // window must refill this bar and not make another.
        MessageBar *bar = MessageBar::show(&window, "Save failed: no network", options, clock);
        clock.advance(std::chrono::hours(48));
        QVERIFY(MessageBar::current(&window));
        auto *close = bar->findChild<QPushButton *>("action");
        QCOMPARE(close->text(), QString("✕  Close"));
        QTest::mouseClick(close, Qt::LeftButton);
        QVERIFY(!MessageBar::current(&window));

        // A plain message after it has no action and goes after its time.
        options = {};
        options.duration = std::chrono::seconds(3);
        options.action = MessageBarOptions::Action{"Undo", [&pressed] { ++pressed; }};
        MessageBar::show(&window, "Deleted", options, clock);
        QTest::mouseClick(bar->findChild<QPushButton *>("action"), Qt::LeftButton);
        QCOMPARE(pressed, 1);
        MessageBar::show(&window, "Copied!", {.duration = std::chrono::seconds(3)}, clock);
        // Without an action the button is hidden but still exists as a child, so findChild must go
        // on finding it.
        QVERIFY(!bar->findChild<QPushButton *>("action")->isVisibleTo(bar));
        // Exactly the duration and no more: at 3 seconds the bar must already be gone.
        clock.advance(std::chrono::seconds(3));
        QVERIFY(!MessageBar::current(&window));
    }
};

VORMELD_TEST_MAIN(TestSocialParts)
#include "tst_social_parts.moc"
