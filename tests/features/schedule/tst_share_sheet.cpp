// The schedule's share sheet against the local backend in New York time, on
// the application's manual clock: what "Single Entry" offers, the month search
// with its filter, labels and error, the preview's lists, going back, the
// caption and image requests on the wire with their replies, and replies that
// a newer request or the sheet's closing superseded.

#include "features/schedule/schedule_screen.h"
#include "features/schedule/schedule_share_sheet.h"
#include "features/schedule/share_texts.h"
#include "platform/format/date_format.h"
#include "schedule_harness.h"
#include "ui/widgets/bottom_sheet.h"
#include "ui/widgets/error_box.h"
#include "support/test_main.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

using namespace vormeld;
using namespace vormeld::test;

namespace {

// Expected texts such as "9:00 AM" and the month limits are local times, so the zone is fixed here
// and not taken from the machine that runs the tests.
VORMELD_TEST_TIME_ZONE("America/New_York");

// Method and path in the form ProxiedRequest::line() gives. They are compared whole when choosing
// which requests to answer, hold or count.
const QByteArray kCaptionCall = "POST /functions/v1/generate_social_post";
const QByteArray kImageCall = "POST /functions/v1/generate_ai_image";

// The hashtags key is written even when no hashtags are passed: captionReply("Events!") gives
// {"content":"Events!","hashtags":""}. Tests that expect the caption "Events!" therefore also
// check that an empty value adds no blank lines after the content.
QByteArray captionReply(const QString &content, const QString &hashtags = QString())
{
    return QJsonDocument(QJsonObject{{"content", content}, {"hashtags", hashtags}}).toJson(QJsonDocument::Compact);
}

// One test's application, with the sheet it opens and ways to look into it. The BackendFixture has
// to be declared before this object, since the app works on it and locals are destroyed in reverse
// order. The find, shown and visibleTexts helpers search below the sheet, so open() must have run
// first.
struct Sheet
{
    ScheduleApp app;
    // Null until open(). The sheet is created with app.window as its parent, so the window deletes
    // it and this pointer does not own it.
    ScheduleShareSheet *sheet = nullptr;

    // The default clock stands at Tuesday, March 10, 2026, 14:20. The 24-hour limit of the single
    // list and the month first shown both follow from it, so tests that depend on another month
    // pass their own time.
    explicit Sheet(BackendFixture &f, QDateTime now = local(QDate(2026, 3, 10), QTime(14, 20))) : app(f, now) {}

    // Without a row the sheet starts at step 0, the choice; with a row it starts at step 1, the
    // preview of that entry.
    ScheduleShareSheet *open(std::optional<Row> single = std::nullopt)
    {
        sheet = new ScheduleShareSheet(app.container, std::move(single), &app.window);
        sheet->resize(640, 860);
        sheet->show();
        return sheet;
    }
    // Inserts the columns as given, so a test can leave out the title or set a custom_label. The
    // user_id is set here to the fixture's user, replacing one in the row, and the inserted row is
    // read back as the result.
    Row storeRaw(Row row)
    {
        row.insert("user_id", app.f.user().id);
        return runTask(app.f.user().client->from("appointments").insert(row).select().single());
    }
    // Searches the whole tree below the sheet and gives the first match by type and object name,
    // or null. Where several rows share a name, as entryRow does, tests that need a certain one
    // use findChildren instead.
    template<typename W = QWidget>
    W *find(const char *name) const
    {
        return sheet->findChild<W *>(QLatin1String(name));
    }
    // isVisibleTo(sheet) tells whether the widget would show if the sheet did, so the answer does
    // not depend on the window being on screen. A widget that does not exist counts as hidden, so
    // !shown(name) also holds for a name nothing carries.
    bool shown(const char *name) const
    {
        QWidget *w = find(name);
        return w && w->isVisibleTo(sheet);
    }
    // Collects one label's text per row, leaving out hidden rows. The order is that of the child
    // widgets, and a visible row must contain a label with the given name, because the result of
    // findChild is used directly.
    QStringList visibleTexts(const char *name, const char *label) const
    {
        QStringList out;
        for (QWidget *w : sheet->findChildren<QWidget *>(QLatin1String(name)))
            if (w->isVisibleTo(sheet))
                out << w->findChild<QLabel *>(QLatin1String(label))->text();
        return out;
    }
    QStringList offered() const { return visibleTexts("entryRow", "entryName"); }
    QStringList previewed() const { return visibleTexts("previewEntry", "previewName"); }
    QList<ProxiedRequest> calls(const QByteArray &line) const { return app.client.proxy->requests(line); }
    // Takes the place of whatever answerIf held before, and is itself replaced when a test sets
    // another. Reply and status are captured by value because the function runs long after this
    // call returns. Returning nullopt lets other requests go on to the backend.
    void answerCaptions(const QByteArray &reply, int status = 200)
    {
        app.client.proxy->answerIf = [reply, status](const ProxiedRequest &r) -> std::optional<QByteArray> {
            if (r.line() == kCaptionCall)
                return HoldingProxy::jsonReply(status, reply);
            return std::nullopt;
        };
    }
};

QDateTime march(int day, int hour)
{
    return local(QDate(2026, 3, day), QTime(hour, 0));
}

} // namespace

// Step 0 is the choice and step 1 the preview. Proxy rules are set before the request they
// concern. runTask carries a task to its end, QTRY checks wait for work the sheet started itself,
// and settle() comes before checks that something did not happen, which would otherwise pass too
// early.
class TestShareSheet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Starts after the moment 24 hours ago, readable, by display name.
    void singleEntryOffersWhatStartsWithinADayAgo()
    {
        BackendFixture f;
        Sheet s(f);
        // Must equal the clock that Sheet starts with: 14:00 plus 20 * 60 seconds is 14:20. The
        // limit is then March 9, 14:20, so the entry from 25 hours ago (13:20) is left out and the
        // one from 23 hours ago (15:20) is offered.
        const QDateTime now = march(10, 14).addSecs(20 * 60);
        s.app.store("Started 25 hours ago", now.addSecs(-25 * 3600));
        s.app.store("Started 23 hours ago", now.addSecs(-23 * 3600));
        s.app.store("Tomorrow", now.addDays(1));
        s.storeRaw({{"title", "Listed by title"}, {"start_time", toIsoUtc(now.addDays(2))}, {"entry_type", "other"}});
        // A custom_label that is present is preferred to the title, so this row appears as
        // "Other", the name of its type, and its title is not used.
        s.storeRaw({{"title", "Hidden by the label"}, {"custom_label", ""}, {"start_time", toIsoUtc(now.addDays(3))},
                    {"entry_type", "other"}});
        s.storeRaw({{"custom_label", "Choir"}, {"title", "x"}, {"start_time", toIsoUtc(now.addDays(4))}, {"entry_type", "other"}});
        // With neither custom_label nor title the name falls back to the type, which gives the
        // last "Other" in the list.
        s.storeRaw({{"start_time", toIsoUtc(now.addDays(5))}, {"entry_type", "other"}});
        s.open();
        // The rows arrive after open() returns, hence the wait. They are listed by start time,
        // from 23 hours ago up to five days ahead.
        QTRY_COMPARE(s.offered(), QStringList({"Started 23 hours ago", "Tomorrow", "Listed by title", "Other", "Choir", "Other"}));
        QVERIFY(s.sheet->findChild<share::ModeCard *>("singleModeCard")->isSelected());
        QVERIFY(!s.shown("monthOptions"));
    }

    // "Share Schedule" in the app bar opens the choice; "Share" on a card that entry.
    void schedulePageOpensTheSheet()
    {
        BackendFixture f;
        // Used for its app alone: the screen creates the sheets in this test, so open() is not
        // called and s.sheet stays null. The sheets are looked up from the window instead.
        Sheet s(f);
        const Row row = s.app.store("Boiler check", march(10, 16));
        auto *screen = new ScheduleScreen(s.app.container, &s.app.window);
        screen->resize(s.app.window.size());
        screen->show();
        QTRY_COMPARE(screen->findChildren<AppointmentCard *>().size(), 1);
        auto *shareSchedule = screen->findChild<QToolButton *>("shareScheduleButton");
        QCOMPARE(shareSchedule->toolTip(), QStringLiteral("Share Schedule"));
        shareSchedule->click();
        // A QPointer becomes null when its object is deleted, which is how the wait after the
        // close button sees that the sheet is gone. That wait also makes sure the second lookup
        // below finds the new sheet and not the closing one.
        QPointer<ScheduleShareSheet> sheet = s.app.window.findChild<ScheduleShareSheet *>();
        QVERIFY(sheet);
        QCOMPARE(sheet->step(), 0);
        sheet->findChild<QToolButton *>("closeButton")->click();
        QTRY_VERIFY(!sheet);

        auto *shareEntry = screen->findChildren<AppointmentCard *>().first()->findChild<QToolButton *>("shareButton");
        QCOMPARE(shareEntry->toolTip(), QStringLiteral("Share"));
        shareEntry->click();
        sheet = s.app.window.findChild<ScheduleShareSheet *>();
        QVERIFY(sheet);
        QCOMPARE(sheet->step(), 1);
        // Compares ids, so the card's own row has reached the preview and not merely some entry.
        QCOMPARE(sheet->entries().value(0).value("id"), row.value("id"));
    }

    void pickingAnEntryPreviewsItAndAsksForACaption()
    {
        BackendFixture f;
        Sheet s(f);
        s.answerCaptions(captionReply("Come see us!", "#repairs"));
        s.app.store("Boiler check", march(11, 9));
        s.open();
        QTRY_COMPARE(s.offered().size(), 1);
        // The click moves to the preview at once, so step and heading are checked without waiting.
        // The caption request it starts is answered later, so the caption needs a QTRY check.
        s.find<QAbstractButton>("entryRow")->click();
        QCOMPARE(s.sheet->step(), 1);
        QCOMPARE(s.find<QLabel>("sharingHeading")->text(), QStringLiteral("Sharing 1 entry"));
        QVERIFY(s.shown("changeSelection"));
        // Content and hashtags are joined by a blank line, and the editor receives the same joined
        // text.
        QTRY_COMPARE(s.sheet->caption(), QStringLiteral("Come see us!\n\n#repairs"));
        QCOMPARE(s.find<QPlainTextEdit>("captionEditor")->toPlainText(), s.sheet->caption());
        QVERIFY(s.shown("captionEditor"));

        // The body, in its order: the share text as the topic, the business name
        // and the fixed platform and tone.
        QCOMPARE(s.calls(kCaptionCall).size(), 1);
        // Start and end are compared as raw bytes because a parsed QJsonObject sorts its keys and
        // would hide the order they were sent in.
        QVERIFY(s.calls(kCaptionCall).first().body.startsWith("{\"topic\":\"Share schedule: 📅 APPOINTMENT: Boiler check"));
        QVERIFY(s.calls(kCaptionCall).first().body.endsWith(
            "\",\"platform\":\"facebook\",\"businessName\":\"Acme Repairs\",\"aiTone\":\"professional\"}"));
        QVERIFY(s.sheet->shareText().startsWith(QStringLiteral("📅 APPOINTMENT: Boiler check\n👤 Ann\n🕐 Wed, Mar 11 • 9:00 AM")));

        // "Change selection" keeps the editor's text but not the caption.
        s.sheet->changeSelection();
        QCOMPARE(s.sheet->step(), 0);
        QCOMPARE(s.sheet->caption(), QString());
        QCOMPARE(s.find<QPlainTextEdit>("captionEditor")->toPlainText(), QStringLiteral("Come see us!\n\n#repairs"));
    }

    void openedFromACardOffersGenerateCaption()
    {
        BackendFixture f;
        Sheet s(f);
        const Row row = s.app.store("Boiler check", march(11, 9));
        // A given row skips the choice, so there is no selection to change, and the caption waits
        // for a button instead of being requested on arrival as it is after a pick.
        s.open(row);
        QCOMPARE(s.sheet->step(), 1);
        QCOMPARE(s.find<QLabel>("sharingHeading")->text(), QStringLiteral("Sharing 1 entry"));
        QVERIFY(!s.shown("changeSelection"));
        QVERIFY(s.shown("generateCaption"));
        // Gives an unwanted request time to reach the proxy; without it the list of calls could be
        // empty simply because it was checked too soon.
        settle();
        QVERIFY(s.calls(kCaptionCall).isEmpty());
    }

    // "summit" in the title or the notes of an event in March, in any case.
    void monthSearchFiltersByText()
    {
        BackendFixture f;
        Sheet s(f);
        s.answerCaptions(captionReply("Events!"));
        // Of the five rows two should remain. "Gala" lacks the text, "Summit lunch" is an
        // appointment, and "Summit in April" lies outside March.
        s.app.store("Gala", march(5, 18), "event");
        s.app.store("Summit dinner", march(12, 18), "event");
        const Row notes = s.app.store("Breakfast", march(20, 8), "event");
        // The description is written by a separate update, as the store() call above passes none.
        // The title "Breakfast" does not match, so this row can be found through its notes alone.
        runTask(f.user().client->from("appointments").update({{"description", "Before the SUMMIT"}})
                    .eq("id", notes.value("id").toString()).execute());
        s.app.store("Summit lunch", march(21, 12), "appointment");
        s.app.store("Summit in April", local(QDate(2026, 4, 2), QTime(9, 0)), "event");
        s.open();
        s.sheet->setFullMonth(true);
        QVERIFY(s.shown("monthOptions"));
        QVERIFY(!s.shown("singlePicker"));
        s.sheet->selectType(EntryType::event);
        QCOMPARE(s.find<QPushButton>("findButton")->text(), QStringLiteral("Find all Events for March"));
        QCOMPARE(s.find<QLabel>("filterNote")->text(), QStringLiteral("Leave blank to include all events for the month"));
        QCOMPARE(s.find<QLineEdit>("filterField")->placeholderText(), QStringLiteral("Filter by event name or location…"));
        // The surrounding spaces are there on purpose: the button's text follows the field while
        // it is edited and shows the trimmed text.
        s.find<QLineEdit>("filterField")->setText("  summit ");
        QCOMPARE(s.find<QPushButton>("findButton")->text(), QStringLiteral("Find \"summit\" Events for March"));

        runTask(s.sheet->findMonth());
        QCOMPARE(s.sheet->step(), 1);
        // By start time: March 12 comes before March 20.
        QCOMPARE(s.previewed(), QStringList({"Summit dinner", "Breakfast"}));
        QCOMPARE(s.find<QLabel>("sharingHeading")->text(), QStringLiteral("Sharing 2 entries"));
        QVERIFY(s.sheet->shareText().startsWith(QStringLiteral("Acme Repairs — events for March 2026:\n\n• 📅 EVENT: Summit dinner")));
        // A successful search leads to a caption request without another click. Its reply may come
        // after findMonth has ended, so the caption is waited for.
        QTRY_COMPARE(s.sheet->caption(), QStringLiteral("Events!"));

        // Another kind empties the search text.
        s.sheet->changeSelection();
        s.sheet->selectType(EntryType::other);
        QCOMPARE(s.find<QLineEdit>("filterField")->text(), QString());
        QCOMPARE(s.find<QPushButton>("findButton")->text(), QStringLiteral("Find all Others for March"));
    }

    void monthRowWrapsTheYear()
    {
        BackendFixture f;
        // Starts in January so that one step back crosses the year: January 2026, December 2025,
        // then two steps forward to February 2026. The button names the month without its year;
        // the label has both.
        Sheet s(f, local(QDate(2026, 1, 15), QTime(10, 0)));
        s.open();
        s.sheet->setFullMonth(true);
        QCOMPARE(s.find<QLabel>("monthLabel")->text(), QStringLiteral("January 2026"));
        s.sheet->showPreviousMonth();
        QCOMPARE(s.find<QLabel>("monthLabel")->text(), QStringLiteral("December 2025"));
        QCOMPARE(s.find<QPushButton>("findButton")->text(), QStringLiteral("Find all Appointments for December"));
        s.sheet->showNextMonth();
        s.sheet->showNextMonth();
        QCOMPARE(s.find<QLabel>("monthLabel")->text(), QStringLiteral("February 2026"));
    }

    void previewListsUpToThree_data()
    {
        QTest::addColumn<int>("found");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("more");
        QTest::newRow("three") << 3 << QStringList({"Visit 1", "Visit 2", "Visit 3"}) << QString();
        // Up to three entries are listed in full. From four on, two are listed and the rest
        // counted, so four entries give 4 - 2 = 2 more. An empty text in the last column means the
        // counting label must be hidden.
        QTest::newRow("four") << 4 << QStringList({"Visit 1", "Visit 2"}) << "+ 2 more entries";
    }
    void previewListsUpToThree()
    {
        QFETCH(int, found);
        QFETCH(QStringList, listed);
        QFETCH(QString, more);
        BackendFixture f;
        Sheet s(f);
        s.answerCaptions(captionReply("x"));
        // Each visit gets its own day, from March 11 on, so the order in the preview is fixed.
        for (int i = 1; i <= found; ++i)
            s.app.store(QStringLiteral("Visit %1").arg(i), march(10 + i, 9));
        s.open();
        s.sheet->setFullMonth(true);
        runTask(s.sheet->findMonth());
        QCOMPARE(s.find<QLabel>("sharingHeading")->text(), QStringLiteral("Sharing %1 entries").arg(found));
        QCOMPARE(s.previewed(), listed);
        QCOMPARE(s.shown("moreEntries"), !more.isEmpty());
        if (!more.isEmpty())
            QCOMPARE(s.find<QLabel>("moreEntries")->text(), more);
    }

    // Nothing found, then "Go back": every choice as it was.
    void emptyMonthGoesBackKeepingChoices()
    {
        BackendFixture f;
        Sheet s(f);
        // The entry is in March while the search below covers February, and its title lacks
        // "board", so the result is empty on both counts.
        s.app.store("Sync", march(12, 9), "meeting");
        s.open();
        s.sheet->setFullMonth(true);
        s.sheet->selectType(EntryType::meeting);
        s.sheet->showPreviousMonth();
        s.find<QLineEdit>("filterField")->setText("board");
        runTask(s.sheet->findMonth());
        QCOMPARE(s.sheet->step(), 1);
        QVERIFY(s.shown("noEntries"));
        QVERIFY(!s.shown("captionSection"));
        // An empty result must not ask for a caption, and this leaves time for such a request to
        // show up before the calls are counted.
        settle();
        QVERIFY(s.calls(kCaptionCall).isEmpty());
        s.find<QPushButton>("goBackButton")->click();
        QCOMPARE(s.sheet->step(), 0);
        QVERIFY(s.sheet->isFullMonth());
        QCOMPARE(int(s.sheet->selectedType()), int(EntryType::meeting));
        QCOMPARE(s.find<QLabel>("monthLabel")->text(), QStringLiteral("February 2026"));
        QCOMPARE(s.find<QLineEdit>("filterField")->text(), QStringLiteral("board"));
    }

    // The failure's text under the Find button; the sheet stays on the choice.
    void failingMonthSearchShowsItsError()
    {
        BackendFixture f;
        Sheet s(f);
        s.open();
        s.sheet->setFullMonth(true);
        // Fails the read of the appointments with a JSON body. The user should see the value of
        // its message field and not the status or the raw body.
        s.app.client.proxy->answerIf = [](const ProxiedRequest &r) -> std::optional<QByteArray> {
            if (r.line() == "GET /rest/v1/appointments")
                return HoldingProxy::jsonReply(500, R"({"message":"database is locked"})");
            return std::nullopt;
        };
        runTask(s.sheet->findMonth());
        QCOMPARE(s.sheet->step(), 0);
        QVERIFY(s.shown("searchError"));
        QCOMPARE(s.find<ErrorBox>("searchError")->text(), QStringLiteral("database is locked"));
        // Removing the rule lets the repeated search reach the backend. No entries are stored, yet
        // the search succeeds and moves to the preview, and the earlier error text must be
        // cleared.
        s.app.client.proxy->answerIf = {};
        runTask(s.sheet->findMonth());
        QCOMPARE(s.sheet->step(), 1);
        QCOMPARE(s.find<ErrorBox>("searchError")->text(), QString());
    }

    void captionReplies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("error");
        QTest::newRow("content and hashtags") << 200 << captionReply("Hello", "#a #b") << "Hello\n\n#a #b" << QString();
        QTest::newRow("no hashtags") << 200 << QByteArray(R"({"content":"Hello"})") << "Hello" << QString();
        // A 202 counts as a failure although it is in the success range. The text is the reply's
        // error, or a fixed sentence when there is none, after "Exception: ". The 500 row below
        // shows its error without that prefix.
        QTest::newRow("202 with error") << 202 << QByteArray(R"({"error":"Quota reached"})") << QString()
                                        << "Exception: Quota reached";
        QTest::newRow("202 without error") << 202 << QByteArray("{}") << QString()
                                           << "Exception: Caption generation failed";
        QTest::newRow("server error") << 500 << QByteArray(R"({"error":"Model offline"})") << QString() << "Model offline";
        // Valid JSON, but an array: parsing succeeds and the reply must still be turned down for
        // its shape.
        QTest::newRow("not a map") << 200 << QByteArray("[1]") << QString()
                                   << "Exception: The reply is not a JSON object";
    }
    void captionReplies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, caption);
        QFETCH(QString, error);
        BackendFixture f;
        Sheet s(f);
        s.answerCaptions(reply, status);
        // Opened with a row so that no caption is requested by itself; the call to generateCaption
        // below is then the one under test.
        s.open(s.app.store("Boiler check", march(11, 9)));
        runTask(s.sheet->generateCaption());
        QCOMPARE(s.sheet->caption(), caption);
        QCOMPARE(s.sheet->captionError().value_or(QString()), error);
        // Every data row has either a caption or an error, so exactly one of the editor and the
        // retry button is expected.
        QCOMPARE(s.shown("captionEditor"), !caption.isEmpty());
        QCOMPARE(s.shown("retryCaption"), !error.isEmpty());
        if (!error.isEmpty())
            QCOMPARE(s.find<ErrorBox>("captionError")->text(), error);
        // The busy state has to end after failures as well as after success.
        QVERIFY(!s.sheet->isGeneratingCaption());
    }

    void imageRequestByStyle_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QStringList>("keys");
        // For the default style the key is left out of the body altogether, not sent empty.
        QTest::newRow("Default") << QString() << QStringList({"prompt"});
        QTest::newRow("Cinematic") << "cinematic" << QStringList({"prompt", "style"});
    }
    void imageRequestByStyle()
    {
        QFETCH(QString, style);
        QFETCH(QStringList, keys);
        BackendFixture f;
        Sheet s(f);
        s.app.client.proxy->answerIf = [](const ProxiedRequest &r) -> std::optional<QByteArray> {
            if (r.line() == kImageCall)
                return HoldingProxy::jsonReply(200, "{\"url\":\"http://127.0.0.1:9/a.png\",\"imageUrl\":\"http://127.0.0.1:9/b.png\"}");
            return std::nullopt;
        };
        s.open(s.app.store("Boiler check", march(11, 9)));
        // Nothing to describe the image by yet: the button waits.
        QPushButton *generate = s.find<QPushButton>("generateImage");
        QVERIFY(!generate->isEnabled());
        QCOMPARE(generate->toolTip(), QStringLiteral("Generate a caption or type an image description first"));
        // Spaces alone do not count as a description; a single letter is enough.
        s.find<QLineEdit>("imagePrompt")->setText("   ");
        QVERIFY(!generate->isEnabled());
        s.find<QLineEdit>("imagePrompt")->setText("a");
        QVERIFY(generate->isEnabled());

        s.sheet->selectStyle(style);
        runTask(s.sheet->generateImage());
        // value(0) gives an empty request if none was sent, so the comparison of the keys fails
        // cleanly instead of reading past the end of the list.
        const QJsonObject body = QJsonDocument::fromJson(s.calls(kImageCall).value(0).body).object();
        QCOMPARE(body.keys(), keys);
        // Compared with what buildImagePrompt returns for the same entries and text, so this
        // checks what goes into the prompt and not its wording.
        QCOMPARE(body.value("prompt").toString(), share::buildImagePrompt(s.sheet->entries(), "a", QString()));
        if (!style.isEmpty())
            QCOMPARE(body.value("style").toString(), style);
        QCOMPARE(s.sheet->imageUrl().value_or(QString()), QStringLiteral("http://127.0.0.1:9/a.png"));
        QVERIFY(s.shown("sheetImage"));
        QVERIFY(!s.shown("generateImage"));
        // Nothing listens at that address: the box says so instead.
        QTRY_VERIFY(s.find<share::SheetImage>("sheetImage")->hasFailed());
        QVERIFY(s.shown("imageFailed"));
        // Closing the image brings the button back.
        s.sheet->removeImage();
        QVERIFY(!s.sheet->imageUrl());
        QVERIFY(s.shown("generateImage"));
    }

    // The local backend has no image model: its clear answer in the banner.
    void localBackendImageAnswer()
    {
        BackendFixture f;
        Sheet s(f);
        // No answerIf is set in this test, so the image request passes through the proxy to the
        // backend and the error is the backend's own.
        s.open(s.app.store("Boiler check", march(11, 9)));
        s.find<QLineEdit>("imagePrompt")->setText("sunset");
        s.sheet->selectStyle("3d");
        runTask(s.sheet->generateImage());
        QCOMPARE(s.sheet->imageError().value_or(QString()), QStringLiteral("Image generation is not available on the local backend"));
        QVERIFY(s.shown("imageError"));
        // The button stays after a failure, so the user can try again.
        QVERIFY(s.shown("generateImage"));
    }

    // A first caption held until after a second pick: the caption stays the
    // second entry's.
    void supersededCaptionChangesNothing()
    {
        BackendFixture f;
        Sheet s(f);
        // The topic contains the entry's title, so the reply names the request it belongs to:
        // "About first" or "About second". A fixed reply could not show which of the two ended up
        // in the caption.
        f.backend().setFunctionHandler("generate_social_post", [](const localbackend::FunctionCall &call,
                                                                  localbackend::FunctionContext &) {
            const QString topic = QJsonDocument::fromJson(call.body).object().value("topic").toString();
            return localbackend::FunctionReply{200, captionReply(topic.contains("First") ? "About first" : "About second"),
                                               "application/json", {}};
        });
        s.app.store("First", march(11, 9));
        s.app.store("Second", march(12, 9));
        s.open();
        QTRY_COMPARE(s.offered().size(), 2);
        s.app.client.proxy->holdIf = [](const ProxiedRequest &r) { return r.line() == kCaptionCall; };
        s.sheet->findChildren<QAbstractButton *>("entryRow").at(0)->click();
        // Waits until the first request has reached the proxy. Going on sooner could change the
        // selection before there was a request to supersede.
        QTRY_COMPARE(s.app.client.proxy->heldCount(), 1);
        s.sheet->changeSelection();
        // Ends the holding for new requests while the first one stays held, so the second pick is
        // answered before it.
        s.app.client.proxy->holdIf = {};
        // The rows must be offered again before the second is clicked. Index 1 is "Second",
        // because it starts a day after "First".
        QTRY_COMPARE(s.offered().size(), 2);
        s.sheet->findChildren<QAbstractButton *>("entryRow").at(1)->click();
        QTRY_COMPARE(s.sheet->caption(), QStringLiteral("About second"));
        s.app.client.proxy->releaseAll();
        // Waits for the reply to the first caption request, index 0, and settle() then leaves the
        // sheet time to handle it. Without both, the caption would be compared before the late
        // reply could have changed it.
        QTRY_VERIFY(s.app.client.proxy->answered(kCaptionCall, 0));
        settle();
        QCOMPARE(s.sheet->caption(), QStringLiteral("About second"));
        QCOMPARE(s.sheet->entries().first().value("title").toString(), QStringLiteral("Second"));
        QVERIFY(!s.sheet->isGeneratingCaption());
    }

    // "Change selection" while a caption or image request runs: its reply
    // lands on the choice step and belongs to no entry; nothing of it is kept
    // for the next pick, and the sheet is not left busy.
    void repliesForTheSelectionLeftChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("call");
        QTest::newRow("caption") << kCaptionCall;
        QTest::newRow("image") << kImageCall;
    }
    void repliesForTheSelectionLeftChangeNothing()
    {
        QFETCH(QByteArray, call);
        BackendFixture f;
        Sheet s(f);
        s.answerCaptions(captionReply("About the boiler"));
        s.app.store("Boiler check", march(11, 9));
        s.open();
        QTRY_COMPARE(s.offered().size(), 1);
        // A pick starts a caption request by itself. For the image case that one is finished
        // first, so the image request is the one still running when the selection changes.
        if (call == kImageCall) {
            s.sheet->findChildren<QAbstractButton *>("entryRow").at(0)->click();
            QTRY_COMPARE(s.sheet->caption(), QStringLiteral("About the boiler"));
        }
        s.app.client.proxy->holdIf = [call](const ProxiedRequest &r) { return r.line() == call; };
        // An answered call is never held: the caption goes on to the backend,
        // whose late refusal must change nothing either.
        if (call == kCaptionCall)
            s.app.client.proxy->answerIf = {};
        // Empty in the caption case, where the click starts the request. For the image it keeps
        // the running task, so the test can wait for its end after the release.
        std::optional<QCoro::Task<>> image;
        if (call == kImageCall)
            image.emplace(s.sheet->generateImage());
        else
            s.sheet->findChildren<QAbstractButton *>("entryRow").at(0)->click();
        // The request must really be under way before the selection changes; otherwise no reply
        // would arrive on the choice step.
        QTRY_COMPARE(s.app.client.proxy->heldCount(), 1);
        s.sheet->changeSelection();
        QCOMPARE(s.sheet->step(), 0);
        s.app.client.proxy->holdIf = {};
        s.app.client.proxy->releaseAll();
        QTRY_VERIFY(s.app.client.proxy->answered(call, 0));
        if (image)
            runTask(std::move(*image));
        settle();
        // In the image case the caption was "About the boiler" before, so an empty one shows that
        // changing the selection cleared it and the late reply did not bring it back.
        QCOMPARE(s.sheet->caption(), QString());
        QCOMPARE(s.sheet->captionError(), std::nullopt);
        QCOMPARE(s.sheet->imageUrl(), std::nullopt);
        QCOMPARE(s.sheet->imageError(), std::nullopt);
        QVERIFY(!s.sheet->isGeneratingCaption());
        QVERIFY(!s.sheet->isGeneratingImage());
    }

    // A reply after the sheet closed changes nothing; the sheet opens at 85 %.
    void replyAfterCloseChangesNothing()
    {
        BackendFixture f;
        Sheet s(f);
        const Row row = s.app.store("Boiler check", march(11, 9));
        auto *page = new QWidget(&s.app.window);
        page->resize(s.app.window.size());
        page->show();
        // Opened through the function that wraps the content in a bottom sheet. Both are held by
        // QPointer because closing may delete them while the test still looks at them.
        QPointer<BottomSheet> sheet = showScheduleShareSheet(page, s.app.container, row);
        QCOMPARE(sheet->heightFraction(), 0.85);
        QPointer<ScheduleShareSheet> content = sheet->findChild<ScheduleShareSheet *>();
        s.app.client.proxy->holdIf = [](const ProxiedRequest &r) { return r.line() == kCaptionCall; };
        // Started without waiting, since the held reply would keep it from finishing. The task is
        // kept and run to its end after the release.
        QCoro::Task<> request = content->generateCaption();
        QTRY_COMPARE(s.app.client.proxy->heldCount(), 1);
        content->findChild<QToolButton *>("closeButton")->click();
        QVERIFY(!sheet->isOpen());
        s.app.client.proxy->releaseAll();
        // The request has to finish even though its sheet was closed in the meantime.
        runTask(std::move(request));
        // The content may or may not be deleted by now, and both are fine; if it still exists, its
        // caption must have stayed empty.
        QVERIFY(!content || content->caption().isEmpty());
    }
};

// The test class with its Q_OBJECT is declared in a .cpp, so the moc output has to be included
// below for the slots to be found and linked.
VORMELD_TEST_MAIN(TestShareSheet)
#include "tst_share_sheet.moc"
