// Renders the schedule's share sheet to PNG files: the single-entry choice, the
// full-month choice, the preview of a month with a caption and an image, and
// a month without entries:
//   xvfb-run vormeld-share-sheet-gallery [output folder, default /tmp/share-sheet-shots]

#include "data/repositories/social_posts_repository.h"
#include "features/schedule/schedule_screen.h"
#include "features/schedule/schedule_share_sheet.h"
#include "schedule_gallery_seed.h"
#include "schedule_harness.h"
#include "support/gallery.h"
#include "ui/theme/app_theme_config.h"
#include "ui/theme/theme.h"
#include "ui/widgets/bottom_sheet.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPainter>

using namespace vormeld;
using namespace vormeld::test;

// Walks the schedule's share sheet from the single-entry choice through a full month with caption
// and image to an empty month, saving a picture at each stop. Entries, an uploaded image and
// canned replies for the two AI functions are prepared first, because the sheet calls those
// functions as it goes. The sheet is then driven through its own methods, with its tasks run to
// their end before the next picture. Finally it is closed and opened again for one given entry.
int main(int argc, char **argv)
{
    QApplication qapp(argc, argv);
    applyTheme(qapp, AppThemeConfig::fromId(QStringLiteral("green_ice")), 1.0);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/share-sheet-shots");
    QDir().mkpath(out);
    BackendFixture f;
    const QDate today = QDate::currentDate();
    ScheduleApp app(f, QDateTime(today, QTime(8, 40)));
    app.window.resize(720, 1000);

    const GalleryEntries entries{f};
    // One kind per day from today on, so late in a month some of them fall into the next.
    entries.addOneOfEachKind({today, today.addDays(1), today.addDays(2), today.addDays(3)},
                             {{"event", {{"expected_outcome", "Raise $5,000 for the youth league"}}}});
    const QDate first(today.year(), today.month(), 1);
    // The offsets 3, 9, 15 and 21 from the first give the 4th, 10th, 16th and 22nd, days that
    // every month has, so all four markets stay in the current month.
    for (int i = 0; i < 4; ++i)
        entries.add({{"customer_name", "City Arts"}, {"title", QStringLiteral("Summer night market %1").arg(i + 1)},
                     {"location", "Harbour square"}, {"start_time", entries.at(first.addDays(3 + i * 6), 18)},
                     {"end_time", entries.at(first.addDays(3 + i * 6), 22)}, {"entry_type", "event"}});

    // The AI's answers, as the hosted functions give them.
    QImage picture(1024, 1024, QImage::Format_RGB32);
    {
        // The block ends the painter before the image is saved below; a picture should not be read
        // while a painter is still active on it.
        QPainter p(&picture);
        QLinearGradient sky(0, 0, 0, 1024);
        sky.setColorAt(0, QColor(0xFF, 0x8A, 0x65));
        sky.setColorAt(1, QColor(0x5C, 0x6B, 0xC0));
        p.fillRect(picture.rect(), sky);
        p.setBrush(QColor(0xFF, 0xE0, 0x82));
        p.drawEllipse(QPoint(512, 620), 180, 180);
    }
    // The buffer writes into this array and must be open before the save, so the array is declared
    // first and outlives it.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    // Uploaded to the local backend for real, so that the address in the image reply below leads
    // to a picture the sheet can load.
    const QString address =
        runTask(SocialPostsRepository(*f.user().client, f.clock()).uploadMedia({QString(), "market.png", bytes}));
    const QByteArray caption = QJsonDocument(QJsonObject{
        {"content", "Summer nights are back at Harbour square! Join City Arts for four evenings of street food, "
                    "live music and local makers. See you there."},
        {"hashtags", "#NightMarket #SummerInTheCity #ShopLocal"}}).toJson(QJsonDocument::Compact);
    // The reply is captured by value and is the same for every call, whatever the sheet asks.
    f.backend().setFunctionHandler("generate_social_post", [caption](const localbackend::FunctionCall &,
                                                                     localbackend::FunctionContext &) {
        return localbackend::FunctionReply{200, caption, "application/json", {}};
    });
    const QByteArray image = QJsonDocument(QJsonObject{{"url", address}}).toJson(QJsonDocument::Compact);
    f.backend().setFunctionHandler("generate_ai_image", [image](const localbackend::FunctionCall &,
                                                                localbackend::FunctionContext &) {
        return localbackend::FunctionReply{200, image, "application/json", {}};
    });

    auto *screen = new ScheduleScreen(app.container, &app.window);
    screen->resize(app.window.size());
    screen->show();
    app.window.show();
    saveWindowShot(app.window, out, QStringLiteral("page-share-buttons"), 600);

    BottomSheet *sheet = showScheduleShareSheet(screen, app.container);
    auto *share = sheet->findChild<ScheduleShareSheet *>();
    saveWindowShot(app.window, out, QStringLiteral("single-entry"), 900);

    share->setFullMonth(true);
    share->selectType(EntryType::event);
    // The word occurs in the titles of the four markets but not in that of the seeded fundraiser,
    // which is an event too.
    share->findChild<QLineEdit *>("filterField")->setText("market");
    saveWindowShot(app.window, out, QStringLiteral("full-month"), 500);

    // The month has to be found before an image is asked for, as the prompt and style belong to
    // the preview that this step leads to.
    runTask(share->findMonth());
    galleryPause(300);
    share->findChild<QLineEdit *>("imagePrompt")->setText("a lively harbour night market at dusk");
    share->selectStyle("cinematic");
    runTask(share->generateImage());
    saveWindowShot(app.window, out, QStringLiteral("preview-caption-image"), 900);
    sheet->setHeightFractions(0.95, 0.5, 0.95);
    saveWindowShot(app.window, out, QStringLiteral("preview-caption-image-tall"), 500);

    share->changeSelection();
    // Two months on is empty whatever the day of the run: the seeds reach three days ahead at
    // most, so from 31 January they end on 3 February, and March has none.
    share->showNextMonth();
    share->showNextMonth();
    runTask(share->findMonth());
    saveWindowShot(app.window, out, QStringLiteral("preview-empty"), 500);
    sheet->done(BottomSheet::kDismissed);
    // Gives the dismissed sheet time to go before another opens over the same screen.
    galleryPause(500);

    // Opened from a card: straight to the preview, the caption not yet asked for.
    BottomSheet *single = showScheduleShareSheet(screen, app.container, app.rows().first());
    Q_UNUSED(single);
    saveWindowShot(app.window, out, QStringLiteral("from-card"), 900);
    return 0;
}
