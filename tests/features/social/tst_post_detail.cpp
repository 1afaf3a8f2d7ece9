// The post page offscreen against the local backend: what a published post
// leaves out, the media area by mode, what a save writes (with and without a
// picked image) and what a failed upload keeps, the page selector's writes and
// lines, and publishing: the bodies, the replies turned into messages, no call
// without accounts, and the busy button.

#include "publish_reply_rows.h"
#include "social_harness.h"

#include "data/repositories/social_accounts_repository.h"
#include "data/repositories/social_posts_repository.h"
#include "features/social/social_post_detail_screen.h"
#include "platform/images/image_loader.h"
#include "support/test_main.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace vormeld;
using namespace vormeld::localbackend;
using namespace vormeld::test;

namespace {

// Drives the post page the way a user would and checks both sides of each action: the widgets on
// screen and the row in the local backend. A test connects its accounts first, then calls open(),
// which stores the post and builds the page from the stored row; the screen pointer and chips()
// are of use only after that. Actions go through real buttons when the busy state matters, or
// through runTask() on the page's own tasks when only the result does. Results are read from the
// message bar, from row() and from lastBody().
struct DetailPage : ScreenHarness<SocialPostDetailScreen>
{
    DetailPage() : ScreenHarness(QSize(700, 900)) {}

    // Turns each null column into an invalid QVariant. A null value can still carry a type and
    // then may not equal QVariant(), which the selector test compares against. A column that is
    // absent and one that is null read the same through value() afterwards.
    Row row(const QString &id)
    {
        Row r = post(id);
        for (auto it = r.begin(); it != r.end(); ++it) {
            if (it->isNull())
                *it = QVariant();
        }
        return r;
    }
    // Inserts the post and opens its page with the record the list would hand
    // over, once `accounts` connected accounts have arrived.
    QString open(const QVariantMap &columns, int accounts = -1)
    {
        const QString id = addPost(columns);
        // The default of -1 skips the wait; 0 still waits, for a list that has loaded and is
        // empty, which is not the same as one still loading. The count must match exactly, so a
        // test passes the number of accounts of all platforms. QVERIFY can't be used here, as its
        // bare return doesn't fit a function that returns a QString.
        if (accounts >= 0 && !QTest::qWaitFor([&] {
                const auto present = container.read(socialAccountsProvider);
                return present.hasValue() && present.value().size() == accounts;
            }))
            qFatal("the accounts did not arrive");
        // The record is built from the row as read back after the insert, so the page starts from
        // what the backend holds and not from the bare columns of the test. It is a snapshot:
        // later changes to the row reach it only through the page.
        screen = new SocialPostDetailScreen(container, SocialPost::fromMap(row(id)), &window);
        screen->resize(window.size());
        showWindow();
        return id;
    }
    // Gives the chips that would be seen on the page, in child order, so index 0 is the first one.
    // isVisibleTo() asks about the chip relative to the page and leaves out any that are hidden,
    // for instance while they wait for deletion.
    QList<social::AccountChip *> chips() const
    {
        QList<social::AccountChip *> live;
        for (auto *c : screen->findChildren<social::AccountChip *>()) {
            if (c->isVisibleTo(screen))
                live << c;
        }
        return live;
    }
    // Searches from the newest call back, so earlier calls to the same function don't matter. No
    // such call, or a body that isn't a JSON object, gives an empty object, which then fails the
    // caller's comparison.
    QJsonObject lastBody(const QString &function)
    {
        const QList<FunctionCall> calls = f.backend().functionCalls();
        for (auto it = calls.crbegin(); it != calls.crend(); ++it) {
            if (it->name == function)
                return QJsonDocument::fromJson(it->body).object();
        }
        return {};
    }
};

} // namespace

// QTest runs each private slot as a test, and a slot ending in _data fills the rows for its
// namesake. Every test builds its own DetailPage, so none relies on the posts another one added.
class TestPostDetail : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aPublishedPostOffersNoEditing()
    {
        DetailPage page;
        page.open({{"content", "Thanks for a great year"}, {"hashtags", ""}, {"status", "posted"},
                   {"platform", "both"}});
        QVERIFY(!page.shown("editAction"));
        QVERIFY(!page.shown("saveAction"));
        // The selector and the publish section must be absent altogether, a stronger demand than
        // the hidden widgets that shown() checks for.
        QVERIFY(!page.find("accountSelector"));
        QVERIFY(!page.find("publishSection"));
        QVERIFY(!page.shown("hashtagsBlock"));
        QVERIFY(!page.shown("mediaArea"));
        QCOMPARE(page.find<QLabel>("platformChip")->text(), QString("IG + FB"));
        QCOMPARE(page.find<QLabel>("statusChip")->text(), QString("Posted"));
        QCOMPARE(page.find<QLabel>("contentText")->text(), QString("Thanks for a great year"));
        QVERIFY(page.shown("detailFooter"));
    }

    void mediaAreaFollowsTheMode()
    {
        DetailPage page;
        // The first media address ends in .mp4, which is enough to bring up the video placeholder
        // in place of an image. The draft status is what lets the page go into editing below.
        page.open({{"content", "Clip"}, {"status", "draft"}, {"media_urls", QVariantList{"https://v.example/a.mp4"}}});
        QVERIFY(page.shown("videoPlaceholder"));
        QVERIFY(!page.shown("changeLabel"));
        page.screen->startEditing();
        QVERIFY(page.shown("videoPlaceholder"));
        // Waits, since the label may need some turns of the event loop before it is up; the checks
        // around it hold at once.
        QTRY_VERIFY(page.shown("changeLabel"));
        QVERIFY(page.shown("contentEdit"));
        QVERIFY(page.shown("hashtagsBlock")); // empty, but editing
        QCOMPARE(page.find<QPlainTextEdit>("hashtagsEdit")->placeholderText(), QString("#hashtags…"));
        // The photo must be queued before pickImage() runs. With nothing queued the pick counts as
        // cancelled, which the end of this test relies on.
        page.picker.queue(photo("new.png"));
        runTask(page.screen->pickImage());
        QTRY_VERIFY(page.shown("pickedPreview"));
        // Either outcome is fine: the placeholder may be gone or merely hidden, as long as it no
        // longer shows beside the preview.
        QVERIFY(!page.find("videoPlaceholder") || !page.shown("videoPlaceholder"));
        // The picker records each request, so the width limit and quality the page asks for can be
        // checked without any image being scaled.
        QCOMPARE(page.picker.calls().first().maxWidth, 1920);
        QCOMPARE(page.picker.calls().first().quality, 85);

        DetailPage bare;
        // Without media the area stays away while reading, but editing must open it, or there
        // would be no place to add a first image.
        bare.open({{"content", "No media"}, {"status", "draft"}});
        QVERIFY(!bare.shown("mediaArea"));
        bare.screen->startEditing();
        QVERIFY(bare.shown("mediaArea"));
        QTRY_VERIFY(bare.shown("addImagePanel"));
        // A cancelled pick changes nothing.
        runTask(bare.screen->pickImage());
        QVERIFY(!bare.screen->pickedImage());
    }

    void savesWriteTextsAndReplaceTheFirstMediaItem()
    {
        DetailPage page;
        // The image address and the first list item are the same on purpose, as a replacement has
        // to change both. The second item shows that the rest of the list survives.
        const QString id = page.open({{"content", "Old text"}, {"hashtags", "#old"}, {"status", "draft"},
                                      {"image_url", "https://a.example/old.png"},
                                      {"media_urls", QVariantList{"https://a.example/old.png", "https://a.example/2.png"}}});
        page.screen->startEditing();
        QVERIFY(!page.shown("editAction"));
        QVERIFY(page.shown("saveAction"));
        // Blank text is trimmed to an empty string and still saved; an empty post text is no
        // reason to refuse.
        page.find<QPlainTextEdit>("contentEdit")->setPlainText("  ");
        page.find<QPlainTextEdit>("hashtagsEdit")->setPlainText("");
        runTask(page.screen->saveEdits());
        Row r = page.row(id);
        QCOMPARE(r.value("content").toString(), QString(""));
        QCOMPARE(r.value("hashtags").toString(), QString(""));
        // With nothing picked, the save must leave the address and both list items as they were.
        QCOMPARE(r.value("image_url").toString(), QString("https://a.example/old.png"));
        QCOMPARE(r.value("media_urls").toList().size(), 2);
        QCOMPARE(page.message(), QString("Changes saved"));
        QVERIFY(!page.screen->isEditing());
        QVERIFY(!page.shown("hashtagsBlock"));

        // With a picked image: uploaded, then the first item of the list replaced.
        page.screen->startEditing();
        page.find<QPlainTextEdit>("contentEdit")->setPlainText(" New text ");
        page.picker.queue(photo("new.png"));
        runTask(page.screen->pickImage());
        runTask(page.screen->saveEdits());
        r = page.row(id);
        const QString uploaded = r.value("image_url").toString();
        // The upload lands in the public social-images bucket under the user's own id, and this
        // public address is what the row stores.
        QVERIFY(uploaded.contains("/storage/v1/object/public/social-images/" + page.user.id));
        QCOMPARE(r.value("media_urls").toList(), QVariantList({uploaded, "https://a.example/2.png"}));
        QCOMPARE(r.value("content").toString(), QString("New text"));
        // The page's own record has to follow the save too, since the page isn't reopened and goes
        // on showing that record.
        QCOMPARE(page.screen->post().firstMediaUrl(), std::optional<QString>(uploaded));
        QCOMPARE(page.screen->post().content, QString("New text"));
        // The picked image is dropped once saved, so a later save has nothing left to upload a
        // second time.
        QVERIFY(!page.screen->pickedImage());
        QTRY_VERIFY(page.shown("socialImageView"));

        // An upload that fails (one byte over the limit): the page stays in
        // editing with the picked image kept.
        page.screen->startEditing();
        PickedImage tooLarge = photo("again.png");
        tooLarge.bytes = QByteArray(SocialPostsRepository::kUploadLimit + 1, 'x');
        page.picker.queue(tooLarge);
        runTask(page.screen->pickImage());
        runTask(page.screen->saveEdits());
        // The 52.4 comes from the size of the picked bytes, kUploadLimit plus one, so a changed
        // limit changes this text as well.
        QCOMPARE(page.message(), QString("Save failed: Exception: File is too large (52.4 MB). Maximum upload size is "
                                         "50 MB. Try reducing the image size."));
        QVERIFY(page.screen->isEditing());
        QVERIFY(page.screen->pickedImage());
        // The upload comes before the write, so when it fails the row keeps the address of the
        // earlier save.
        QCOMPARE(page.row(id).value("image_url").toString(), uploaded);
        MessageBar *bar = MessageBar::current(&page.window);
        QVERIFY(bar->findChild<QPushButton *>());
    }

    // "Save" takes no second press while its save runs; a post deleted
    // elsewhere meanwhile is not "saved": the page says so and keeps the edit.
    void aSaveRunsOnceAndADeletedPostSaysSo()
    {
        DetailPage page;
        const QString id = page.open({{"content", "Old text"}, {"status", "draft"}});
        page.screen->startEditing();
        page.find<QPlainTextEdit>("contentEdit")->setPlainText("New text");
        auto *save = page.find<QToolButton>("saveAction");
        // A real click, not runTask(), because the button has to be disabled before control
        // returns to the event loop; otherwise a second press could slip in.
        save->click();
        QVERIFY(!save->isEnabled());
        QTRY_COMPARE(page.message(), QString("Changes saved"));
        QVERIFY(save->isEnabled());
        QCOMPARE(page.row(id).value("content").toString(), QString("New text"));

        page.screen->startEditing();
        page.find<QPlainTextEdit>("contentEdit")->setPlainText("Newer text");
        // The row is removed behind the page's back. In SQL an update that matches no row is not
        // an error, so the page has to notice this itself and report it.
        runTask(page.user.client->from("social_posts").remove().eq("id", id).execute());
        runTask(page.screen->saveEdits());
        QCOMPARE(page.message(), QString("Save failed: Exception: This post no longer exists"));
        QVERIFY(page.screen->isEditing());
        QCOMPARE(page.find<QPlainTextEdit>("contentEdit")->toPlainText(), QString("Newer text"));
        // This is the same button object as in the first save, so it must be enabled again after a
        // failure as well as after a success.
        QVERIFY(save->isEnabled());
    }

    void theSelectorWritesBothPageColumns()
    {
        DetailPage page;
        page.addAccount("facebook", "Corner Cafe Events", "p1", "2026-01-01T00:00:00Z"); // 18 characters
        page.addAccount("instagram", "cafe.gram", "ig1", "2026-01-02T00:00:00Z");
        page.addAccount("facebook", "Corner Cafe Eventsx", "p2", "2026-01-03T00:00:00Z"); // 19
        const QString id = page.open({{"content", "Soup"}, {"status", "scheduled"},
                                      {"scheduled_fb_page_id", "p1"}, {"scheduled_ig_page_id", "ig1"}},
                                     3);
        QList<social::AccountChip *> chips;
        // The assignment sits inside the polled expression, so the list kept is the one that met
        // the condition. Three accounts are connected but only two chips appear: the selector
        // offers Facebook pages and leaves the Instagram account out. p1 comes first and p2
        // second.
        QTRY_COMPARE((chips = page.chips()).size(), 2);
        QCOMPARE(chips.at(0)->isSelected(), true);
        QCOMPARE(chips.at(1)->isSelected(), false);
        QVERIFY(!page.shown("noAccountSelected"));

        // The selected chip again: no page, null in both columns.
        QTest::mouseClick(chips.at(0), Qt::LeftButton);
        // The chip changes at once, before the write has finished; the message is what tells that
        // the row has been written.
        QVERIFY(!chips.at(0)->isSelected());
        QTRY_COMPARE(page.message(), QString("Accounts saved"));
        Row r = page.row(id);
        QCOMPARE(r.value("scheduled_fb_page_id"), QVariant());
        // The Instagram column held ig1 and is cleared as well, although only a Facebook chip was
        // clicked.
        QCOMPARE(r.value("scheduled_ig_page_id"), QVariant());
        QVERIFY(page.shown("noAccountSelected"));
        QCOMPARE(page.screen->post().scheduledFbPageId, std::nullopt);

        // The chips are read afresh instead of from the list above, so the test holds even if the
        // selector has rebuilt them since the save.
        QTest::mouseClick(page.chips().at(1), Qt::LeftButton);
        // Polls the row and not the message: "Accounts saved" may still be up from the previous
        // click and would prove nothing.
        QTRY_COMPARE(page.row(id).value("scheduled_fb_page_id").toString(), QString("p2"));
        QVERIFY(!page.shown("noAccountSelected"));

        // A failed write says so; the selector keeps the user's choice.
        page.f.backend().stop();
        // With the backend stopped the write can't succeed. Only the start of the message is
        // checked, as the rest depends on the network error.
        QTest::mouseClick(page.chips().at(0), Qt::LeftButton);
        QTRY_VERIFY(page.message().startsWith("Failed to save accounts: "));
        QVERIFY(page.chips().at(0)->isSelected());
        QVERIFY(!page.chips().at(1)->isSelected());
    }

    void onlyInstagramShowsTheLineWithoutChips()
    {
        DetailPage page;
        page.addAccount("instagram", "cafe.gram", "ig1", "2026-01-02T00:00:00Z");
        page.open({{"content", "Soup"}, {"status", "draft"}}, 1);
        // The selector itself is there even though it has no Facebook page to offer, so the line
        // has a place to appear.
        QTRY_VERIFY(page.shown("accountSelector"));
        QVERIFY(page.chips().isEmpty());
        QVERIFY(page.shown("noAccountSelected"));
    }

    // The rows the share sheet is run over too.
    void publishReplies_data() { addPublishReplyRows(); }
    // Runs once per shared row: the backend answers with the row's status and reply, and the page
    // must show the row's message. The post names no page, so the older one, p1, has to be sent.
    void publishReplies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, pageMessage);
        DetailPage page;
        page.addAccount("facebook", "Old page", "p1", "2026-01-01T00:00:00Z");
        page.addAccount("facebook", "New page", "p2", "2026-01-02T00:00:00Z");
        page.f.backend().setFunctionHandler("post_to_social", answer(status, reply));
        const QString id = page.open({{"content", "Soup"}, {"status", "draft"}}, 2);
        page.find<QPushButton>("publishButton")->click();
        QTRY_COMPARE(page.message(), pageMessage);
        const QJsonObject sent = page.lastBody("post_to_social");
        // The whole object is compared, so an extra or missing key fails too. Two connected
        // Facebook pages still give "facebook" just once.
        QCOMPARE(sent, (QJsonObject{{"post_id", id}, {"platforms", QJsonArray{"facebook"}}, {"fb_page_id", "p1"}}));
        // The page keeps its post as it was.
        QCOMPARE(page.find<QLabel>("statusChip")->text(), QString("Draft"));
        QVERIFY(page.find<QPushButton>("publishButton")->isEnabled());
    }

    void publishingWithoutAccountsAndWhileBusy()
    {
        DetailPage page;
        // Waiting for 0 accounts makes sure the list has loaded empty before the click, so the
        // refusal isn't down to a list still on its way.
        page.open({{"content", "Soup"}, {"hashtags", "#soup"}, {"status", "draft"}}, 0);
        page.find<QPushButton>("publishButton")->click();
        QTRY_COMPARE(page.message(), QString("Publish failed: No accounts connected. Go to Settings → Social Media Accounts."));
        QVERIFY(page.f.backend().functionCalls().isEmpty());
        QCOMPARE(page.message().isEmpty(), false);
        page.find<QPushButton>("copyButton")->click();
        // A blank line separates the text from the hashtags in what is copied.
        QCOMPARE(QApplication::clipboard()->text(), QString("Soup\n\n#soup"));
        QCOMPARE(page.message(), QString("Copied! Paste into Facebook."));

        DetailPage busy;
        busy.addAccount("facebook", "Old page", "p1", "2026-01-01T00:00:00Z");
        // The reply is held back for five seconds of the backend's clock, which this test moves by
        // hand, so the busy state can be inspected without racing a timer.
        busy.f.backend().setFunctionHandler("post_to_social", [](const FunctionCall &, FunctionContext &) {
            return FunctionReply{200, "{}", "application/json", std::chrono::seconds(5)};
        });
        busy.open({{"content", "Soup"}, {"status", "draft"}}, 1);
        auto *publish = busy.find<QPushButton>("publishButton");
        publish->click();
        // The call must have reached the backend before the clock moves, or the advance could pass
        // before the delay has begun.
        QTRY_COMPARE(busy.f.backend().functionCalls().size(), 1);
        QVERIFY(!publish->isEnabled());
        QVERIFY(publish->text().contains("Publishing…"));
        publish->click(); // disabled: no second call
        // Six seconds take the clock past the five-second delay and release the reply. Its empty
        // object names no failure, so the page reads it as a success.
        busy.f.clock().advance(std::chrono::seconds(6));
        QTRY_COMPARE(busy.message(), QString("✅ Published successfully!"));
        QVERIFY(publish->isEnabled());
        QCOMPARE(publish->text(), QString("Publish Now"));
        QCOMPARE(busy.f.backend().functionCalls().size(), 1);
    }
};

// The test class is declared in this .cpp file, so its .moc file has to be included after it;
// without that the Q_OBJECT parts have no definition.
VORMELD_TEST_MAIN(TestPostDetail)
#include "tst_post_detail.moc"
