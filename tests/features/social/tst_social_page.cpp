// The Social page, the post form and the account picker offscreen against the
// local backend: what the form checks and counts, the AI image round trip, what
// a save writes (media in order) and what a failed upload keeps, the picker's
// texts and the publish request and message, and the page's sections, chips and
// error banner.

#include "social_harness.h"

#include "data/repositories/social_accounts_repository.h"
#include "data/repositories/social_posts_repository.h"
#include "features/social/account_picker.h"
#include "features/social/social_post_form.h"
#include "features/social/social_screen.h"
#include "platform/format/date_format.h"
#include "localbackend/social_functions.h"
#include "ui/widgets/bottom_sheet.h"
#include "ui/widgets/date_picker.h"
#include "ui/widgets/loading_button.h"
#include "support/test_main.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDialog>
#include <QJsonArray>
#include <QClipboard>
#include <QCoroSignal>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimeEdit>
#include <QTest>
#include <QToolButton>

using namespace vormeld;
using namespace vormeld::localbackend;
using namespace vormeld::test;

namespace {

// Holds the scripted picker's choices until it is opened.
class Gate : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    // Wakes only a coroutine that is already waiting: a signal emitted before the wait begins is
    // lost, so a test checks that the pick is under way before it emits.
    void opened();
};

// The pointer is copied into the coroutine's frame, so the function can suspend without depending
// on a lambda's captures. The gate itself has to outlive the task. One emission releases the waits
// in progress at that moment, and a later call waits for a new emission.
QCoro::Task<> passThrough(Gate *gate)
{
    co_await qCoro(gate, &Gate::opened);
}

// The fixture a test builds on its own stack: the harness with a 700 by 900 window, and the page
// shown in it. The helpers drive the form as a user would, through its widgets, and reach it by
// object name.
struct Page : SocialHarness
{
    SocialScreen *screen = nullptr;

    Page() : SocialHarness(QSize(700, 900))
    {
        // The page is sized by hand to the window, before the window is shown, so the first layout
        // already has the full size.
        screen = new SocialScreen(container, &window);
        screen->resize(window.size());
        showWindow();
    }

    using SocialHarness::addAccount;
    // An overload declared here would hide the harness's own addAccount, which the body calls with
    // four arguments; the using declaration above keeps both visible. The id is derived from the
    // name, so "Cafe Main" becomes "Cafe Main-id", and tests rely on that form in picker keys and
    // page ids.
    void addAccount(const QString &platform, const QString &name, const QString &at)
    {
        addAccount(platform, name, name + "-id", at);
    }

    // The local backend has no model: a test that needs a written post answers
    // the generation itself.
    void answerGeneration(const QString &content)
    {
        // The text is captured by copy because the handler runs later, when the caller's argument
        // may be gone. Hashtags come back empty, so a test that wants some has to type them in.
        f.backend().setFunctionHandler("generate_social_post", [content](const FunctionCall &, FunctionContext &) {
            return FunctionReply::json(200, QJsonObject{{"content", content}, {"hashtags", ""}});
        });
    }

    // One Facebook page, "Cafe Main", whose first publish fails with a 500 and
    // every later one goes out.
    void failTheFirstPublish()
    {
        addAccount("facebook", "Cafe Main", "2026-01-02T00:00:00Z");
        // The count lives behind a shared pointer so that it can change inside a lambda that is
        // not mutable, and so that copies of the handler count together. The first call raises it
        // to 1 and gets the 500; the second makes it 2 and gets the 200.
        auto calls = std::make_shared<int>(0);
        f.backend().setFunctionHandler("post_to_social", [calls](const FunctionCall &, FunctionContext &) {
            return ++*calls == 1 ? FunctionReply{500, R"({"error":"Graph API down"})", "application/json", {}}
                                : FunctionReply{200, R"({"results":{"Cafe Main":"ok"}})", "application/json", {}};
        });
    }

    // The form is looked up right after the call, with no wait, so opening the generator has to
    // create it at once. The result is null if it did not.
    SocialPostForm *openForm()
    {
        screen->openGenerator();
        return window.findChild<SocialPostForm *>();
    }
    // Without a template argument the lookup is for a plain QWidget, which is enough to read a
    // property or visibility. A wrong name or type gives null, and callers use the result
    // unchecked, so renaming an object in the form breaks them.
    template<typename W = QWidget>
    W *in(QWidget *parent, const char *name) const
    {
        return parent->findChild<W *>(QLatin1String(name));
    }
    // "Add Photo(s)" of the photo choice that is open now (earlier ones may
    // still be sliding away).
    QPushButton *openPhotoChoice() const
    {
        // Being open is not enough to tell the photo choice apart, since the form sits in a sheet
        // of its own: the sheet must also hold the "addPhotos" button. Null while none is ready
        // lets callers poll with QTRY_VERIFY.
        for (BottomSheet *sheet : window.findChildren<BottomSheet *>()) {
            if (sheet->isOpen() && sheet->findChild<QPushButton *>("addPhotos"))
                return sheet->findChild<QPushButton *>("addPhotos");
        }
        return nullptr;
    }
    // Adds a picked photo through the photo choice.
    void pick(SocialPostForm *form, const QString &name)
    {
        // The photo has to be queued before the choice is answered, because the click makes the
        // form ask the picker at once.
        picker.queue(photo(name));
        choose(form);
    }
    // "Add Photo(s)" of the photo choice, answered with what the picker has queued.
    void choose(SocialPostForm *form)
    {
        // The task is started but not run to its end: it stays suspended until the button in the
        // sheet is clicked, so the click must come before runTask, which would otherwise wait for
        // an answer nobody gives.
        QCoro::Task<> task = form->pickMedia();
        QPushButton *photos = nullptr;
        // The assignment is repeated on each poll until a button turns up; the extra parentheses
        // keep it one macro argument and mark it as intended. On a timeout the macro returns from
        // this helper only, and the calling test goes on with the failure recorded.
        QTRY_VERIFY((photos = openPhotoChoice()));
        photos->click();
        runTask(std::move(task));
    }
};

} // namespace

// Each test builds its own Page, so accounts, posts, scripted replies and recorded calls do not
// carry over from one to the next.
class TestSocialPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formChecksGeneratesAndCounts()
    {
        Page page;
        SocialPostForm *form = page.openForm();
        QVERIFY(form);
        QCOMPARE(page.in<QPushButton>(form, "emptyMediaBox")->text(), QString("Tap to add photos or video"));
        // Nothing to work from: said, and nothing called.
        page.in<QPlainTextEdit>(form, "topicEdit")->setPlainText("   ");
        // A topic of spaces counts as empty.
        runTask(form->generate());
        QCOMPARE(page.message(), QString("Please enter a topic first"));
        runTask(form->save());
        QCOMPARE(page.message(), QString("Generate a post first"));
        // Both refusals above must come before any request: the backend has recorded no call at
        // all.
        QVERIFY(page.f.backend().functionCalls().isEmpty());
        QVERIFY(!page.in(form, "editingPart")->isVisibleTo(form));

        page.in<QPlainTextEdit>(form, "topicEdit")->setPlainText("Spring menu");
        // The local backend has no model: its refusal is shown, and nothing is filled in.
        runTask(form->generate());
        QCOMPARE(page.message(), QString("Generation failed: The local backend has no AI model to write posts"));
        QVERIFY(!page.in(form, "editingPart")->isVisibleTo(form));
        page.f.backend().setFunctionHandler("generate_social_post", [](const FunctionCall &call, FunctionContext &) {
            // Post text and hashtags are asked of the same function and told apart by the
            // "hashtagsOnly" flag in the body, so one handler can let the first succeed and the
            // second fail.
            if (QJsonDocument::fromJson(call.body).object().value("hashtagsOnly").toBool())
                return FunctionReply{501, R"({"error":"No hashtags today"})", "application/json", {}};
            return FunctionReply{200, R"({"content":"Spring menu is here","hashtags":""})", "application/json", {}};
        });
        runTask(form->generate());
        QVERIFY(page.in(form, "editingPart")->isVisibleTo(form));
        QCOMPARE(page.in<QPlainTextEdit>(form, "contentEdit")->toPlainText(), QString("Spring menu is here"));
        // Read before the hashtags are asked for, since that request would become the last
        // recorded call.
        const QJsonObject body = QJsonDocument::fromJson(page.f.backend().functionCalls().last().body).object();
        // The test sets neither a business name nor a platform, so these are the values the form
        // sends by itself.
        QCOMPARE(body.value("businessName").toString(), QString("Our Business"));
        QCOMPARE(body.value("platform").toString(), QString("both"));
        runTask(form->generateHashtags());
        QCOMPARE(page.message(), QString("Hashtag generation failed: No hashtags today"));

        // Copy: content alone while there are no hashtags.
        page.in<QPlainTextEdit>(form, "contentEdit")->setPlainText("Soup day");
        // Content and hashtags are joined by an empty line only when there are hashtags; with
        // none, nothing trails the content.
        form->copy();
        QCOMPARE(QApplication::clipboard()->text(), QString("Soup day"));
        page.in<QPlainTextEdit>(form, "hashtagsEdit")->setPlainText("#soup");
        form->copy();
        QCOMPARE(QApplication::clipboard()->text(), QString("Soup day\n\n#soup"));

        // Nine photos and two AI images: 11 over 10, the add tile off, "Add" still on.
        for (int i = 0; i < 9; ++i)
            page.pick(form, QStringLiteral("p%1.png").arg(i));
        // Stands in for the image page: as soon as the route is on the stack it is popped with a
        // URL as its result, which is what addAiImage waits for. The signal also fires for the pop
        // itself, when the location is another one, hence the early return. The number in the URL
        // is the count of AI images so far, so the two rounds give ai-0 and ai-1.
        QObject::connect(page.router.get(), &Router::stackChanged, page.router.get(), [&page, form] {
            if (page.router->currentLocation() != "/ai-image")
                return;
            QVERIFY(!form->sheet()->isVisible()); // the sheet steps aside meanwhile
            QCOMPARE(page.router->currentMatch().extra.toMap().value("showUseInPost"), QVariant(true));
            page.router->pop(QStringLiteral("https://images.example/ai-%1.png").arg(form->aiImages().size()));
        });
        runTask(form->addAiImage());
        runTask(form->addAiImage());
        QVERIFY(form->sheet()->isVisible());
        QCOMPARE(form->aiImages(), QStringList({"https://images.example/ai-0.png", "https://images.example/ai-1.png"}));
        // The counter adds both kinds, 9 photos and 2 AI images, and may pass its own limit.
        QCOMPARE(page.in<QLabel>(form, "mediaCounter")->text(), QString("(11/10)"));
        QCOMPARE(page.in(form, "addTile")->property("active").toBool(), false);
        // The limit on picking counts picked photos alone: 9 is below 10, so one more is still
        // accepted although the counter already reads 11.
        QVERIFY(page.in(form, "addMediaButton")->isEnabled());
        page.pick(form, "p9.png");
        QCOMPARE(form->pickedFiles().size(), 10);
        // With 10 photos picked the choice still opens, and the refusal comes only after the
        // click. It comes before the picker is asked, so the recorded calls stay at 10. The helper
        // is not used here because nothing is queued for the picker.
        QCoro::Task<> full = form->pickMedia();
        QPushButton *photos = nullptr;
        QTRY_VERIFY((photos = page.openPhotoChoice()));
        photos->click();
        runTask(std::move(full));
        QCOMPARE(page.message(), QString("Maximum 10 images reached"));
        QCOMPARE(page.picker.calls().size(), 10);
        QCOMPARE(page.picker.calls().first().maxWidth, 1920);
        QCOMPARE(page.picker.calls().first().quality, 85);
    }

    // Several photos in one choice: the picker is asked for as many as still
    // fit (10 minus those picked), and any beyond 10 are dropped, in order.
    void severalPhotosInOneChoice()
    {
        Page page;
        SocialPostForm *form = page.openForm();
        const auto photos = [](const QString &prefix, int count) {
            QList<PickedImage> list;
            for (int i = 0; i < count; ++i)
                list << photo(QStringLiteral("%1%2.png").arg(prefix).arg(i));
            return list;
        };
        // The first choice starts from no photos, so the picker may return 10 - 0 = 10, and all
        // six are kept.
        page.picker.queueMany(photos("a", 6));
        page.choose(form);
        QCOMPARE(page.picker.calls().last().maxCount, 10);
        QCOMPARE(form->pickedFiles().size(), 6);
        QCOMPARE(page.in<QLabel>(form, "mediaCounter")->text(), QString("(6/10)"));

        // Six are queued although only 10 - 6 = 4 fit, as if the picker ignored the limit it was
        // given. The form itself has to cut the list: b0 to b3 are kept, b4 and b5 dropped.
        page.picker.queueMany(photos("b", 6));
        page.choose(form);
        QCOMPARE(page.picker.calls().last().maxCount, 4);
        QStringList names;
        for (const MediaFile &file : form->pickedFiles())
            names << file.name;
        QCOMPARE(names, (QStringList{"a0.png", "a1.png", "a2.png", "a3.png", "a4.png", "a5.png", "b0.png", "b1.png",
                                     "b2.png", "b3.png"}));
        // One choice makes one picker call, however many photos it returns.
        QCOMPARE(page.picker.calls().size(), 2);
    }

    // A choice keeps every photo it could read and names the others in one
    // message; while photos are read the form is busy, and a pick asked for
    // meanwhile runs once the first is done.
    void aPickKeepsWhatItCanAndASecondOneWaits()
    {
        Page page;
        SocialPostForm *form = page.openForm();
        // The picker supplies these sentences whole; the form shows them unchanged and only adds a
        // heading when there are several.
        const QStringList failures{"The file \"notes.png\" is not an image that can be read.",
                                   "The file \"huge.png\" is larger than 50 MB. Please choose a smaller image."};
        page.picker.queueMany({photo("a.png"), photo("b.png")}, failures);
        page.choose(form);
        // The picker is given the repository's upload limit, so a file too large to upload can be
        // turned away when it is chosen.
        QCOMPARE(page.picker.calls().last().maxFileBytes, SocialPostsRepository::kUploadLimit);
        QCOMPARE(form->pickedFiles().size(), 2);
        QCOMPARE(page.message(), "2 files were not added:\n" + failures.join('\n'));
        // A choice that yields only a failure leaves the two photos alone, and a single failure is
        // shown without the counting heading.
        page.picker.queueMany({}, {failures.first()});
        page.choose(form);
        QCOMPARE(page.message(), failures.first());
        QCOMPARE(form->pickedFiles().size(), 2);

        Gate gate;
        // The picker's gate makes a new task for each call, so the two picks queued below wait
        // separately and need one emission each.
        page.picker.gate = [&gate] { return passThrough(&gate); };
        page.picker.queueMany({photo("c.png")});
        page.picker.queueMany({photo("d.png")});
        QCoro::Task<> first = form->pickMedia();
        QPushButton *photos = nullptr;
        QTRY_VERIFY((photos = page.openPhotoChoice()));
        photos->click();
        // Reading starts only after the click, so the busy state is polled for. It has to be
        // reached before the checks on the buttons mean anything.
        QTRY_VERIFY(form->isPicking());
        auto *add = page.in<LoadingButton>(form, "addMediaButton");
        QVERIFY(add->isLoading());
        QVERIFY(!add->isEnabled());
        // Saving is blocked as well, since a save now would write the post without the photos
        // still being read.
        QVERIFY(!page.in(form, "saveButton")->isEnabled());
        // This call finishes at once although no photo was picked: it only leaves a request
        // behind. The picker has then seen 3 calls, the two finished ones and the one held at the
        // gate, and no fourth.
        runTask(form->pickMedia()); // waits its turn
        QCOMPARE(page.picker.calls().size(), 3);
        emit gate.opened();
        runTask(std::move(first));
        QCOMPARE(form->pickedFiles().size(), 3);
        // The waiting pick comes next.
        QTRY_VERIFY((photos = page.openPhotoChoice()));
        photos->click();
        // The fourth call must have reached the picker before the gate is opened again; an
        // emission that came too early would be missed and the pick would never end.
        QTRY_COMPARE(page.picker.calls().size(), 4);
        emit gate.opened();
        QTRY_VERIFY(!form->isPicking());
        QStringList names;
        for (const MediaFile &file : form->pickedFiles())
            names << file.name;
        // The photos stand in the order the picks were asked for, across both the held pick and
        // the one that waited.
        QCOMPARE(names, (QStringList{"a.png", "b.png", "c.png", "d.png"}));
        QVERIFY(!add->isLoading());
        QVERIFY(add->isEnabled());
    }

    void saveWritesMediaInOrderAndAFailureKeepsEverything()
    {
        Page page;
        SocialPostForm *form = page.openForm();
        page.in<QPlainTextEdit>(form, "topicEdit")->setPlainText(" Sale ");
        runTask(form->generate());
        page.in<QPlainTextEdit>(form, "contentEdit")->setPlainText(" Big sale today ");
        page.in<QPlainTextEdit>(form, "hashtagsEdit")->setPlainText(" #sale ");
        // Answers the image page at once with a fixed URL, so that the post has one AI image
        // besides its photo.
        QObject::connect(page.router.get(), &Router::stackChanged, page.router.get(), [&page] {
            if (page.router->currentLocation() == "/ai-image")
                page.router->pop(QStringLiteral("https://images.example/ai.png"));
        });
        runTask(form->addAiImage());
        page.pick(form, "photo.png");

        // A file that is gone fails the upload: the sheet stays with everything.
        const_cast<QList<MediaFile> &>(form->pickedFiles()).append({"/nonexistent/gone.png", "gone.png", {}});
        // The form's list is changed directly because the picker would not hand over a file that
        // does not exist. The missing file stands after photo.png, so the upload gets through one
        // file before it fails.
        runTask(form->save());
        QCOMPARE(page.message(), QString("Save failed: Exception: File not found at path: /nonexistent/gone.png"));
        QVERIFY(form->sheet()->isOpen());
        QVERIFY(form->sheet()->isDismissible());
        QCOMPARE(page.in<QPlainTextEdit>(form, "contentEdit")->toPlainText(), QString(" Big sale today "));
        QCOMPARE(form->pickedFiles().size(), 2);
        QCOMPARE(form->aiImages().size(), 1);
        // No row exists after the failure: the uploads come before the post is written, so a
        // broken upload cannot leave a post with part of its media.
        QVERIFY(runTask(page.user.client->from("social_posts").select().execute()).isEmpty());

        const_cast<QList<MediaFile> &>(form->pickedFiles()).removeLast();
        // The photo uploaded before the failure stays in storage, and the new
        // try uses it.
        page.f.clock().advance(std::chrono::seconds(1));
        // A successful save closes the sheet and the form is deleted with it, so the raw pointer
        // must not be used afterwards. The guard turns null when that happens, which the test
        // waits for below.
        QPointer<SocialPostForm> guard = form;
        runTask(form->save());
        const QList<Row> rows = runTask(page.user.client->from("social_posts").select().execute());
        QCOMPARE(rows.size(), 1);
        const QVariantList media = rows.first().value("media_urls").toList();
        QCOMPARE(media.size(), 2);
        // The AI image is expected ahead of the uploaded photo, and the single image column
        // repeats the first entry of the list.
        QCOMPARE(media.first().toString(), QString("https://images.example/ai.png"));
        QVERIFY(media.last().toString().contains("/storage/v1/object/public/social-images/"));
        QCOMPARE(rows.first().value("image_url").toString(), QString("https://images.example/ai.png"));
        // Content and topic are trimmed on the way to the row, while the edits kept their spaces
        // after the failed try.
        QCOMPARE(rows.first().value("content").toString(), QString("Big sale today"));
        QCOMPARE(rows.first().value("topic").toString(), QString("Sale"));
        // With no time chosen, a save writes a draft.
        QCOMPARE(rows.first().value("status").toString(), QString("draft"));
        QTRY_COMPARE(page.message(), QString("Saved as draft!"));
        QTRY_VERIFY(!guard);
        // The live list shows it.
        QTRY_VERIFY(page.screen->findChild<QWidget *>("postCard"));
    }

    void postNowPicksAccountsAndReports()
    {
        Page page;
        page.addAccount("facebook", "Cafe Main", "2026-01-02T00:00:00Z");
        page.addAccount("instagram", "cafe.gram", "2026-01-01T00:00:00Z");
        page.addAccount("facebook", "Cafe Two", "2026-01-03T00:00:00Z");
        page.f.backend().setFunctionHandler("post_to_social", [](const FunctionCall &, FunctionContext &) {
            return FunctionReply{200, "{\"results\":{\"Cafe Main\":\"ok\",\"Cafe Two\":\"ok\"},\"errors\":{}}",
                                 "application/json", {}};
        });
        SocialPostForm *form = page.openForm();
        // The picker lists the accounts that have arrived: wait for all three.
        QTRY_COMPARE(presentAccounts(page.container.read(socialAccountsProvider)).size(), 3);
        QVERIFY(!page.in(form, "noAccountsCaption")->isVisibleTo(form));
        page.in<QPlainTextEdit>(form, "topicEdit")->setPlainText("Soup");
        page.answerGeneration("Soup of the day");
        runTask(form->generate());

        // The task is left suspended while the picker is open; it goes on only after the confirm
        // button is clicked, and runTask then takes it through the save and the publish request.
        QCoro::Task<> posting = form->showPostNowPicker();
        AccountPicker *picker = nullptr;
        QTRY_VERIFY((picker = page.window.findChild<AccountPicker *>()));
        auto *confirm = picker->findChild<QPushButton *>("postNowConfirm");
        QCOMPARE(picker->findChildren<QWidget *>("accountTile").size(), 2); // the pages only
        // Both pages start out chosen, so the count is 2 before anything is toggled.
        QCOMPARE(confirm->text(), QString("Post Now (2 accounts)"));
        // Keys are the platform, a colon and the account id. The toggles take the count from 2 to
        // 1 to 0, where the button is disabled, and then back to 2.
        picker->toggle("facebook:Cafe Main-id");
        QCOMPARE(confirm->text(), QString("Post Now (1 account)"));
        picker->toggle("facebook:Cafe Two-id");
        QCOMPARE(confirm->text(), QString("Select at least one account"));
        QVERIFY(!confirm->isEnabled());
        picker->toggle("facebook:Cafe Two-id");
        picker->toggle("facebook:Cafe Main-id");
        confirm->click();
        runTask(std::move(posting));

        const QJsonObject body = QJsonDocument::fromJson(page.f.backend().functionCalls().last().body).object();
        QCOMPARE(body.value("platforms").toArray().toVariantList(), QVariantList({"facebook"}));
        // The request has room for one page id, and it holds Cafe Main's although Cafe Two was
        // switched back on first. The message below names both because the scripted reply lists
        // both.
        QCOMPARE(body.value("fb_page_id").toString(), QString("Cafe Main-id"));
        // With no Instagram account chosen the key is left out altogether, not sent as null or
        // empty.
        QVERIFY(!body.contains("ig_page_id"));
        const QList<Row> rows = runTask(page.user.client->from("social_posts").select().execute());
        // The post is stored before it is published, which is where the request's post_id comes
        // from. Its status is still draft because the scripted function only replies and does not
        // touch the row.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value("status").toString(), QString("draft"));
        QCOMPARE(body.value("post_id").toString(), rows.first().value("id").toString());
        QTRY_COMPARE(page.message(), QString("Posted to Cafe Main & Cafe Two successfully! ✓"));
    }

    // A card kept open overnight moves from "Tomorrow · " to "Today · ".
    void cardDatesRollOverAtMidnight()
    {
        Page page;
        // The day is taken from the test clock in local time, since "Today" and "Tomorrow" follow
        // the local date, while the row stores the time in UTC.
        const QDateTime now = page.f.clock().now().toLocalTime();
        const QDateTime nextMidnight = localDateTime(now.date().addDays(1), QTime(0, 0));
        const QDateTime tomorrowNine = localDateTime(now.date().addDays(1), QTime(9, 0));
        page.addPost({{"content", "Morning post"}, {"platform", "facebook"}, {"status", "scheduled"},
                      {"scheduled_for", toIsoUtc(tomorrowNine)}});
        QTRY_COMPARE(page.screen->findChildren<QWidget *>("postCard").size(), 1);
        // The label is kept across midnight, so the existing card has to change its text in place.
        // The check after the clock moves does not poll: the new text must be there when advanceTo
        // returns.
        QLabel *line = page.screen->findChild<QWidget *>("postCard")->findChild<QLabel *>("dateLine");
        QCOMPARE(line->text(), QStringLiteral("Tomorrow · 9:00 AM"));
        page.f.clock().advanceTo(nextMidnight);
        QCOMPARE(line->text(), QStringLiteral("Today · 9:00 AM"));
    }

    // Post Now after a failed Post Now: the draft of the first try is updated
    // (one row), and its photo is not uploaded again.
    void postNowAgainUpdatesTheSameDraft()
    {
        Page page;
        page.failTheFirstPublish();
        SocialPostForm *form = page.openForm();
        page.in<QPlainTextEdit>(form, "topicEdit")->setPlainText("Soup");
        runTask(form->generate());
        page.in<QPlainTextEdit>(form, "contentEdit")->setPlainText("Soup of the day");
        page.pick(form, "soup.png");
        // The targets are passed in directly, which skips the account picker; the empty last value
        // stands for no Instagram account.
        const PublishTargets targets{{"facebook"}, QString("Cafe Main-id"), std::nullopt};

        runTask(form->postNow(targets));
        QVERIFY2(page.message().startsWith("Post failed: "), qPrintable(page.message()));
        QVERIFY(form->sheet()->isOpen());
        // The publish failed but its draft remains, since the row was written first. Its id and
        // media list are kept to compare with the second try.
        QList<Row> rows = runTask(page.user.client->from("social_posts").select().execute());
        QCOMPARE(rows.size(), 1);
        const QString id = rows.first().value("id").toString();
        const QVariantList media = rows.first().value("media_urls").toList();
        QCOMPARE(media.size(), 1);

        // A re-upload now would be a new object, with a new name.
        page.f.clock().advance(std::chrono::seconds(1));
        page.in<QPlainTextEdit>(form, "contentEdit")->setPlainText("Soup of the day, now hot");
        QPointer<SocialPostForm> guard = form;
        runTask(form->postNow(targets));
        rows = runTask(page.user.client->from("social_posts").select().execute());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value("id").toString(), id);
        QCOMPARE(rows.first().value("content").toString(), QString("Soup of the day, now hot"));
        // The same URLs as before show that the photo was reused, since another upload would have
        // given a different name.
        QCOMPARE(rows.first().value("media_urls").toList(), media);
        const QJsonObject body = QJsonDocument::fromJson(page.f.backend().functionCalls().last().body).object();
        QCOMPARE(body.value("post_id").toString(), id);
        QTRY_COMPARE(page.message(), QString("Posted to Cafe Main successfully! ✓"));
        QTRY_VERIFY(!guard);
    }

    // After a failed Post Now its draft is the post: the next try, whichever
    // it is, writes that one row anew with what the form shows, so a photo
    // removed is gone from both media columns and one added is in them.
    void theNextTryAfterAFailedPostNowRewritesItsDraft_data()
    {
        QTest::addColumn<QString>("next"); // "post now", "save draft", "schedule"
        QTest::addColumn<bool>("removePhoto"); // else a second photo is added
        // Three ways to try again times two changes to the photos give six rows, each run with a
        // fresh page and a fresh failed first try.
        for (const char *next : {"post now", "save draft", "schedule"}) {
            QTest::addRow("%s, photo removed", next) << QString(next) << true;
            QTest::addRow("%s, photo added", next) << QString(next) << false;
        }
    }
    void theNextTryAfterAFailedPostNowRewritesItsDraft()
    {
        QFETCH(QString, next);
        QFETCH(bool, removePhoto);
        Page page;
        page.failTheFirstPublish();
        page.answerGeneration("Soup of the day");
        SocialPostForm *form = page.openForm();
        page.in<QPlainTextEdit>(form, "topicEdit")->setPlainText("Soup");
        runTask(form->generate());
        page.pick(form, "soup.png");
        const PublishTargets targets{{"facebook"}, QString("Cafe Main-id"), std::nullopt};
        runTask(form->postNow(targets));
        QCOMPARE(page.message(), QString("Post failed: Graph API down"));
        QList<Row> rows = runTask(page.user.client->from("social_posts").select().execute());
        QCOMPARE(rows.size(), 1);
        const QString id = rows.first().value("id").toString();
        // The URL of the uploaded photo, kept to show later that it was not uploaded a second
        // time.
        const QString first = rows.first().value("image_url").toString();
        QVERIFY(!first.isEmpty());

        if (removePhoto) {
            // There is a single thumbnail at this point, so the first match is the photo to
            // remove.
            page.in(form, "mediaThumbnail")->findChild<QToolButton *>("removeMedia")->click();
            QVERIFY(form->pickedFiles().isEmpty());
        } else {
            page.pick(form, "bread.png");
        }
        page.in<QPlainTextEdit>(form, "contentEdit")->setPlainText("Soup of the day, now hot");
        QPointer<SocialPostForm> guard = form;
        QString done;
        if (next == "post now") {
            runTask(form->postNow(targets));
            done = "Posted to Cafe Main successfully! ✓";
            // The new request has to name the draft of the failed try, not a post made anew.
            QCOMPARE(QJsonDocument::fromJson(page.f.backend().functionCalls().last().body).object().value("post_id").toString(),
                     id);
        } else {
            if (next == "schedule") {
                // Date and time are asked for in two dialogs, one after the other, within one
                // suspended task: the time dialog appears only once the date is accepted, so each
                // is polled for in turn.
                QCoro::Task<> picking = form->pickDateTime();
                DatePicker *date = nullptr;
                QTRY_VERIFY((date = page.window.findChild<DatePicker *>()));
                // Two days ahead on the test clock, so that 10:30 lies in the future whatever the
                // hour is now.
                date->calendar()->setSelectedDate(page.f.clock().now().toLocalTime().date().addDays(2));
                date->accept();
                QDialog *time = nullptr;
                QTRY_VERIFY((time = page.window.findChild<QDialog *>("timePicker")));
                time->findChild<QTimeEdit *>("timeEdit")->setTime(QTime(10, 30));
                time->accept();
                runTask(std::move(picking));
                QVERIFY(form->scheduledTime());
            }
            runTask(form->save());
            // Both cases go through the same save; whether a time was chosen decides between a
            // scheduled post and a draft.
            done = next == "schedule" ? "Post scheduled!" : "Saved as draft!";
        }
        QTRY_COMPARE(page.message(), done);
        QTRY_VERIFY(!guard);

        rows = runTask(page.user.client->from("social_posts").select().execute());
        QCOMPARE(rows.size(), 1);
        const Row &row = rows.first();
        QCOMPARE(row.value("id").toString(), id);
        QCOMPARE(row.value("content").toString(), QString("Soup of the day, now hot"));
        if (removePhoto) {
            // With the last photo gone both columns are written as null, so the update has to send
            // them even when there is no media; leaving them out would keep the old URL.
            QVERIFY(row.value("image_url").isNull());
            QVERIFY(row.value("media_urls").isNull());
        } else {
            // The first entry is the old URL unchanged, so only the added photo was uploaded, and
            // it goes behind the first.
            const QVariantList media = row.value("media_urls").toList();
            QCOMPARE(media.size(), 2);
            QCOMPARE(media.first().toString(), first);
            QCOMPARE(row.value("image_url").toString(), first);
        }
        // Post Now also ends as a draft here, because the scripted publish function does not write
        // to the row.
        QCOMPARE(row.value("status").toString(), next == "schedule" ? QString("scheduled") : QString("draft"));
        QCOMPARE(row.value("scheduled_for").isNull(), next != "schedule");
    }

    void pageShowsSectionsChipsAndBanner()
    {
        Page page;
        QTRY_VERIFY(page.screen->findChild<QWidget *>("emptyState")->isVisible());
        QCOMPARE(page.screen->findChild<QWidget *>("connectionStatusBar")->property("connected").toBool(), false);
        page.addAccount("facebook", "First page", "2026-01-01T00:00:00Z");
        page.addAccount("facebook", "Second page", "2026-01-02T00:00:00Z");
        QTRY_COMPARE(page.screen->findChild<QWidget *>("connectionStatusBar")->property("connected").toBool(), true);
        // A failed post that keeps its error and has its page set to the first account, whose id
        // addAccount derived as "First page-id". It belongs among the drafts, and its date line
        // says "Draft" while its badge says "Failed".
        const QString draft = page.addPost({{"content", "Draft one"}, {"platform", "both"}, {"status", "failed"},
                                            {"post_error", "Token expired"},
                                            {"scheduled_fb_page_id", "First page-id"}});
        page.addPost({{"content", "Posted one"}, {"platform", "facebook"}, {"status", "posted"}});
        QTRY_COMPARE(page.screen->findChildren<QWidget *>("postCard").size(), 2);
        QStringList titles;
        for (auto *t : page.screen->findChildren<QLabel *>("sectionTitle"))
            titles << t->text();
        QCOMPARE(titles, QStringList({"Scheduled & Drafts", "Posted"}));
        QWidget *card = page.screen->findChildren<QWidget *>("postCard").first();
        QCOMPARE(card->findChild<QWidget *>("statusBadge")->findChild<QLabel *>("badgeText")->text(), QString("Failed"));
        QVERIFY(card->findChild<QLabel *>("dateLine")->text().startsWith("Draft · "));

        // The second page's chip moves the choice there.
        QList<QToolButton *> chips;
        QTRY_COMPARE((chips = card->findChildren<QToolButton *>("accountChip")).size(), 2);
        QCOMPARE(chips.at(0)->property("selected").toBool(), true);
        // Guarded pointers tell a card that is updated from one that is replaced: they turn null
        // when the widget is deleted.
        const QPointer<QWidget> draftCard = card;
        const QPointer<QWidget> postedCard = page.screen->findChildren<QWidget *>("postCard").last();
        chips.at(1)->click();
        // The click is followed through to the stored row, so the choice is saved at once with no
        // further step.
        QTRY_COMPARE(page.post(draft).value("scheduled_fb_page_id").toString(), QString("Second page-id"));
        // A change of pages keeps the card; its chips change their look. (A
        // new list of accounts may make the chips anew meanwhile.)
        const auto selectedChips = [&] {
            // The chips are looked up anew on each poll, and those not visible in the card are
            // skipped, so chips being replaced do not count. If the card is gone the list is empty
            // and the comparison fails without a null access.
            QList<bool> selected;
            if (draftCard)
                for (auto *chip : draftCard->findChildren<QToolButton *>("accountChip"))
                    if (chip->isVisibleTo(draftCard))
                        selected << chip->property("selected").toBool();
            return selected;
        };
        QTRY_COMPARE(selectedChips(), QList<bool>({false, true}));
        QVERIFY(draftCard);

        // The banner's close mark clears the error; the card follows the row.
        QToolButton *clear = nullptr;
        QTRY_VERIFY((clear = page.screen->findChild<QToolButton *>("clearError")));
        clear->click();
        QTRY_VERIFY(page.post(draft).value("post_error").isNull());
        QTRY_VERIFY(!page.screen->findChild<QWidget *>("errorBanner"));
        // Only the changed post's card is made anew.
        QVERIFY(!draftCard);
        QVERIFY(postedCard);
        QCOMPARE(page.screen->findChildren<QWidget *>("postCard").size(), 2);
    }
};

VORMELD_TEST_MAIN(TestSocialPage)
#include "tst_social_page.moc"
