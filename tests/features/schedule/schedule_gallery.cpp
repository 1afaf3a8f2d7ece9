// Renders the Schedule page with entries of all four kinds, the entry dialog of
// each kind and the delete question to PNG files:
//   xvfb-run vormeld-schedule-gallery [output folder, default /tmp/schedule-shots]

#include "features/schedule/appointment_form_dialog.h"
#include "features/schedule/schedule_calendar.h"
#include "features/schedule/schedule_screen.h"
#include "schedule_gallery_seed.h"
#include "schedule_harness.h"
#include "support/gallery.h"
#include "ui/theme/app_theme_config.h"
#include "ui/theme/theme.h"
#include "ui/widgets/confirm_dialog.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QToolButton>

using namespace vormeld;
using namespace vormeld::test;

// Seeds a local backend with schedule entries, puts the real page in a window over it and saves
// pictures as the page is driven through its states. The entries go in before the screen is built,
// so its first load finds them. After the page shots, the stored rows are read back to open one
// dialog per kind, then a blank dialog and the delete question. The steps share one window and one
// screen, so each closes its dialog before the next begins.
int main(int argc, char **argv)
{
    QApplication qapp(argc, argv);
    applyTheme(qapp, AppThemeConfig::fromId(QStringLiteral("green_ice")), 1.0);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/schedule-shots");
    QDir().mkpath(out);
    BackendFixture f;
    const QDate today = QDate::currentDate();
    // Set to 8:40, before the day's first entry at 9. The app keeps a reference to the fixture, so
    // the fixture must be declared first and outlive it.
    ScheduleApp app(f, QDateTime(today, QTime(8, 40)));
    app.window.resize(720, 1000);

    const GalleryEntries entries{f};
    const QString note = "Side entrance; the dog is friendly. Bring the spare valve and the long ladder for the loft.";
    // All four land on today, so one day's list shows every kind. The 180 minutes agree with the
    // event's seeded hours, 11:30 to 14:30.
    entries.addOneOfEachKind(
        {today, today, today, today},
        {{"appointment", {{"description", note}, {"status", "scheduled"}}},
         {"event", {{"duration_minutes", 180}, {"status", "completed"}}},
         {"meeting", {{"meeting_link", "https://zoom.example/j/123"}}},
         {"other", {{"status", "cancelled"}}}});
    // Six back-to-back visits, 9-10 up to 14-15, make the busy day.
    for (int i = 0; i < 6; ++i)
        entries.add({{"customer_name", "Walk-in"}, {"title", "Visit"},
                     {"start_time", entries.at(today.addDays(2), 9 + i)},
                     {"end_time", entries.at(today.addDays(2), 10 + i)}, {"entry_type", "appointment"}});

    auto *screen = new ScheduleScreen(app.container, &app.window);
    screen->resize(app.window.size());
    screen->show();
    app.window.show();
    galleryPause(800);
    saveWindowShot(app.window, out, QStringLiteral("page"), 300);

    // Another day picked: today keeps its tint beside the selected day.
    emit screen->calendar()->dayPicked(today.addDays(2));
    saveWindowShot(app.window, out, QStringLiteral("page-busy-day"), 300);
    emit screen->calendar()->dayPicked(today);

    const QList<Row> rows = app.rows();
    for (const Row &row : rows) {
        // Skips the walk-ins two days ahead, leaving one row per kind, so no dialog picture
        // overwrites another. Comparing text works because ISO dates in UTC sort in order of time.
        if (row.value("start_time").toString() > entries.at(today.addDays(1), 0))
            continue;
        auto *dialog = AppointmentFormDialog::openFor(screen, app.container, row, std::nullopt);
        dialog->move(app.window.pos() + QPoint(80, 40));
        saveScreenShot(*dialog, out, QStringLiteral("dialog-") + row.value("entry_type").toString(), 500);
        dialog->close();
    }

    auto *fresh = AppointmentFormDialog::openFor(screen, app.container, std::nullopt, std::nullopt);
    // Runs the loading to its end, so the picture does not depend on how fast the backend answers.
    runTask(fresh->loadSuggestions());
    saveScreenShot(*fresh, out, QStringLiteral("dialog-new-suggestions"), 400);
    fresh->close();

    screen->confirmDelete(rows.first());
    saveScreenShot(*screen->deleteDialog(), out, QStringLiteral("delete"), 400);
    // Rejecting declines the question, and the short pause then lets pending events run before
    // everything is torn down.
    screen->deleteDialog()->reject();
    galleryPause(100);
    return 0;
}
