// The share sheet's posting and e-mail sections offscreen against the local
// backend: the draft row and the publish body by target, replies with failures,
// the caption checked live and again after the question, the topic's cut, a
// signed-out publish, the e-mail body, and recipients that are not one address.

#include "data/core_providers.h"
#include "data/repositories/social_accounts_repository.h"
#include "features/schedule/share_send_rules.h"
#include "features/schedule/share_send_sections.h"
#include "features/schedule/share_send_widgets.h"
#include "platform/prefs/preference_store.h"
#include "platform/secrets/secret_store.h"
#include "support/backend_fixture.h"
#include "support/holding_proxy.h"
#include "support/run_task.h"
#include "support/test_main.h"
#include "ui/widgets/error_box.h"
#include "ui/widgets/loading_button.h"
#include "ui/widgets/message_bar.h"

#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace vormeld;
using namespace vormeld::localbackend;
using namespace vormeld::test;
using schedule::detail::AccountRow;
using schedule::detail::PlatformToggleChip;

namespace {

const QString kCaption = QStringLiteral("Spring open day this Saturday!");
// The emoji lie outside the basic plane and take two UTF-16 units each in a QString, which matters
// wherever this text is measured or cut.
const QString kShareText = QStringLiteral("\U0001F4C5 EVENT: Spring Open Day\n\U0001F464 Ann");
const QString kImage = QStringLiteral("https://images.example/open-day.png");

// Status and body are captured by value, so the handler can outlive the caller's arguments and
// gives the same reply to each call.
FunctionHandler answer(int status, QByteArray body)
{
    return [status, body](const FunctionCall &, FunctionContext &) {
        return FunctionReply{status, body, "application/json", {}};
    };
}

// Members are destroyed in reverse order, and the declarations depend on it: the window goes first
// and takes the sections with it, then the container they read from, then the clients the
// container points to, and last the backend fixture. Moving `container` above the clients, or
// `window` above `container`, would leave pointers to destroyed objects during teardown.
struct SendSheet
{
    BackendFixture f;
    BackendFixture::User &user = f.user();
    InMemoryPreferenceStore preferences;
    // Through a HoldingProxy when `proxied`, so that a request can be held.
    std::unique_ptr<HoldingProxy> proxy;
    InMemorySecretStore proxySecrets;
    std::unique_ptr<BackendClient> proxiedClient;

    std::unique_ptr<ProviderContainer> container;
    QWidget window;
    ShareSendSections *sections = nullptr;

    // A test first builds this, then replaces function handlers and adds accounts where it needs
    // to, and then calls open(). The sections don't exist before open(), so find() and the helpers
    // built on it must not be called earlier.
    explicit SendSheet(bool proxied = false)
    {
        // The second client signs in as the same user, so the rows the sheet writes through the
        // proxy are visible to posts(), which reads through the user's direct client. The client
        // has to be initialized before it signs in.
        if (proxied) {
            proxy = std::make_unique<HoldingProxy>(f.backend().port());
            BackendConfig config;
            config.url = proxy->url();
            config.anonKey = f.backend().anonKey();
            proxiedClient = std::make_unique<BackendClient>(config, f.clock(), proxySecrets);
            runTask(proxiedClient->initialize());
            runTask(proxiedClient->auth().signInWithPassword(user.email, user.password));
        }
        // The container receives raw pointers and owns neither the client nor the clock nor the
        // preferences. The casts hand over the base types Clock and PreferenceStore instead of the
        // concrete ones.
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            override(backendClientProvider, proxied ? proxiedClient.get() : user.client.get()), override(clockProvider, static_cast<Clock *>(&f.clock())),
            override(preferenceStoreProvider, static_cast<PreferenceStore *>(&preferences))});
        window.resize(520, 900);
        // Both functions succeed by default. A test that needs another reply sets its own handler
        // after construction, which replaces this one.
        f.backend().setFunctionHandler("post_to_social", answer(200, R"({"results":{"facebook":"ok"}})"));
        f.backend().setFunctionHandler("mail_smtp_send", answer(200, "{}"));
    }

    // `at` fixes created_at, so a test decides which page counts as the older one instead of
    // depending on how quickly rows are inserted. A failed insert ends the run through qFatal, as
    // QVERIFY can't be used in a function that returns a value.
    QString addAccount(const QString &platform, const QString &name, const QString &pageId, const QString &at)
    {
        QString error;
        const QVariantMap row = f.backend().insertRowAsService(
            "social_accounts", {{"user_id", user.id}, {"platform", platform}, {"account_name", name},
                                {"page_id", pageId}, {"created_at", at}},
            &error);
        if (row.isEmpty())
            qFatal("account not stored: %s", qPrintable(error));
        return row.value("id").toString();
    }
    // Goes through the user's direct client, even when the sheet itself talks through the proxy,
    // so a held request can't block it.
    void removeAccount(const QString &id)
    {
        runTask(user.client->from("social_accounts").remove().eq("id", id).execute());
    }
    // Two Facebook pages (the older first) and one Instagram account.
    void addAllAccounts()
    {
        addAccount("facebook", "Corner Cafe", "fb-1", "2026-01-01T10:00:00Z");
        addAccount("facebook", "Cafe Events", "fb-2", "2026-01-02T10:00:00Z");
        addAccount("instagram", "cafe.gram", "ig-1", "2026-01-03T10:00:00Z");
    }

    // Caption, share text and image are set before the window is shown, so the first state on
    // screen is already the one under test. Accounts may be added before or after this call, since
    // the sheet follows them while it is open.
    void open(const QString &caption = kCaption, const QString &shareText = kShareText,
              const std::optional<QString> &image = std::nullopt)
    {
        sections = new ShareSendSections(*container, &window);
        sections->resize(window.size());
        sections->setCaption(caption);
        sections->setShareText(shareText);
        sections->setImageUrl(image);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qFatal("window not shown");
    }

    // Gives null when no child has this name and type. The callers that dereference the result
    // expect the widget to exist even while it is hidden.
    template<typename W = QWidget>
    W *find(const char *name) const
    {
        return sections->findChild<W *>(QLatin1String(name));
    }
    // A missing widget and a hidden one both count as not shown, so a negative check passes
    // whether the section hides its parts or never builds them.
    bool shown(const char *name) const
    {
        QWidget *w = find(name);
        return w && w->isVisibleTo(sections);
    }
    LoadingButton *postButton() const { return find<LoadingButton>("postNowButton"); }
    // Rows that are hidden are skipped, so that the count matches what the user sees.
    QList<AccountRow *> pageRows() const
    {
        QList<AccountRow *> rows;
        for (auto *row : sections->findChildren<AccountRow *>("facebookPageRow")) {
            if (row->isVisibleTo(sections))
                rows << row;
        }
        return rows;
    }
    // Waits for exactly `count` rows and returns false on a timeout. The result has to be checked,
    // otherwise the test goes on with the wrong rows.
    bool waitForPages(int count)
    {
        return QTest::qWaitFor([&] { return pageRows().size() == count; });
    }
    // A dialog that was closed but not yet deleted counts as no question. This lets post() wait
    // for the answer to take effect without caring when the object goes.
    QDialog *question() const
    {
        QDialog *dialog = sections->findChild<QDialog *>("postConfirmDialog");
        return dialog && dialog->isVisible() ? dialog : nullptr;
    }
    // Needs an open question, because question() is dereferenced unchecked. Wait for it first.
    QStringList questionTargets() const
    {
        QStringList lines;
        for (auto *label : question()->findChildren<QLabel *>("target"))
            lines << label->text();
        return lines;
    }
    // Presses "Post Now" and answers the question with `yes`.
    void post(bool yes = true)
    {
        postButton()->click();
        QTRY_VERIFY(question());
        question()->findChild<QPushButton *>(yes ? "confirmButton" : "cancelButton")->click();
        QTRY_VERIFY(!question());
    }
    QList<FunctionCall> calls(const QString &name)
    {
        QList<FunctionCall> found;
        for (const FunctionCall &call : f.backend().functionCalls()) {
            if (call.name == name)
                found << call;
        }
        return found;
    }
    // Without a call this is an empty object, whose values read as empty strings. A comparison
    // with a non-empty text therefore fails instead of crashing.
    QJsonObject lastBody(const QString &name)
    {
        const QList<FunctionCall> found = calls(name);
        return found.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(found.last().body).object();
    }
    // Reads the stored rows directly and in the order of creation, independent of what the sheet
    // shows or whether its own client is being held.
    QList<Row> posts() const
    {
        return runTask(user.client->from("social_posts").select().order("created_at").execute());
    }
    // An error box that is hidden reads as empty even if it still holds an older text, so only
    // what the user can see counts.
    QString postError() const
    {
        auto *box = find("postBody")->findChild<ErrorBox *>();
        return box->isVisibleTo(sections) ? box->text() : QString();
    }
};

// The full key list is compared, so an unexpected extra key in a request fails the test as well as
// a missing one.
QStringList keysOf(const QJsonObject &object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

} // namespace

class TestShareSend : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The accounts go from none to one, two, one and none again while the same sheet stays open.
    // The choice has to stay on a page that exists at each step, and the post button disappears
    // with the last account.
    void theSectionFollowsTheConnectedAccounts()
    {
        SendSheet sheet;
        sheet.open();
        QTRY_VERIFY(sheet.shown("noAccountsNote"));
        QVERIFY(!sheet.shown("postBody"));
        QVERIFY(!sheet.shown("postNowButton"));
        // An account connected while the sheet is open shows up and is chosen by itself.
        const QString first = sheet.addAccount("facebook", "Corner Cafe", "fb-1", "2026-01-01T10:00:00Z");
        QVERIFY(sheet.waitForPages(1));
        QVERIFY(!sheet.shown("noAccountsNote"));
        QVERIFY(sheet.shown("facebookChip"));
        QVERIFY(!sheet.shown("instagramChip"));
        QVERIFY(sheet.pageRows().first()->isChosen());
        // A later page leaves the choice alone.
        const QString second = sheet.addAccount("facebook", "Cafe Events", "fb-2", "2026-01-02T10:00:00Z");
        QVERIFY(sheet.waitForPages(2));
        QVERIFY(sheet.pageRows().at(0)->isChosen());
        QVERIFY(!sheet.pageRows().at(1)->isChosen());
        // The chosen page disconnected: the one left is chosen, never the gone one.
        sheet.removeAccount(first);
        QVERIFY(sheet.waitForPages(1));
        // With one row left, its name shows that the right page was dropped before the check that
        // the choice moved to it.
        QCOMPARE(sheet.pageRows().first()->name(), QString("Cafe Events"));
        QVERIFY(sheet.pageRows().first()->isChosen());
        sheet.removeAccount(second);
        QTRY_VERIFY(sheet.shown("noAccountsNote"));
        QVERIFY(!sheet.shown("postNowButton"));
    }

    // `platform` is the single word stored in the draft row, while `platforms` is the list sent to
    // the publish function. With both chips on, the row holds "both" and the request names the two
    // separately.
    void postsToTheChosenTargets_data()
    {
        QTest::addColumn<bool>("facebookOn");
        QTest::addColumn<bool>("instagramOn");
        QTest::addColumn<int>("pageToPick"); // -1: keep the automatic choice
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QStringList>("platforms");
        QTest::addColumn<QStringList>("questionLines");
        QTest::addColumn<QString>("postedLabel");

        QTest::newRow("facebook, first page by itself")
            << true << false << -1 << QString() << "facebook" << QStringList{"facebook"}
            << QStringList{"Facebook \u2013 Corner Cafe"} << "Posted to Corner Cafe!";
        QTest::newRow("instagram without an image")
            << false << true << -1 << QString() << "instagram" << QStringList{"instagram"}
            << QStringList{"Instagram \u2013 cafe.gram"} << "Posted to Instagram!";
        QTest::newRow("both, second page, with an image")
            << true << true << 1 << kImage << "both" << QStringList{"facebook", "instagram"}
            << QStringList{"Facebook \u2013 Cafe Events", "Instagram \u2013 cafe.gram"}
            << "Posted to Cafe Events & Instagram!";
    }
    // Follows one post from the chips through the question to the stored row and the request body.
    // The row and the request have to name the same targets as the question did, since that is
    // what the user agreed to.
    void postsToTheChosenTargets()
    {
        QFETCH(bool, facebookOn);
        QFETCH(bool, instagramOn);
        QFETCH(int, pageToPick);
        QFETCH(QString, image);
        QFETCH(QString, platform);
        QFETCH(QStringList, platforms);
        QFETCH(QStringList, questionLines);
        QFETCH(QString, postedLabel);

        SendSheet sheet;
        sheet.addAllAccounts();
        sheet.open(kCaption, kShareText, image.isEmpty() ? std::nullopt : std::optional<QString>(image));
        QVERIFY(sheet.waitForPages(2));
        QTRY_VERIFY(sheet.shown("instagramChip"));
        QVERIFY(!sheet.shown("instagramBlock")); // off at first
        // Facebook starts switched on and Instagram off, so each chip is clicked only where the
        // data row wants the opposite of its starting state.
        if (!facebookOn)
            sheet.find<PlatformToggleChip>("facebookChip")->click();
        if (instagramOn)
            sheet.find<PlatformToggleChip>("instagramChip")->click();
        if (pageToPick >= 0)
            sheet.pageRows().at(pageToPick)->click();
        // A platform's block is visible only while its chip is on, so a target that is off offers
        // nothing to choose.
        QCOMPARE(sheet.shown("facebookBlock"), facebookOn);
        QCOMPARE(sheet.shown("instagramBlock"), instagramOn);
        // The warning only informs: the button stays enabled.
        QCOMPARE(sheet.shown("instagramWarning"), instagramOn && image.isEmpty());
        QVERIFY(sheet.postButton()->isEnabled());

        sheet.postButton()->click();
        QTRY_VERIFY(sheet.question());
        // The full list is compared in order, so a target that is off must not be named in the
        // question.
        QCOMPARE(sheet.questionTargets(), questionLines);
        sheet.question()->findChild<QPushButton *>("confirmButton")->click();
        QTRY_VERIFY(sheet.shown("postedBox"));

        // The draft is read after the publish has succeeded and still has the status "draft": the
        // sheet writes the row once and doesn't update it afterwards.
        const QList<Row> rows = sheet.posts();
        QCOMPARE(rows.size(), 1);
        const Row row = rows.first();
        QCOMPARE(row.value("user_id").toString(), sheet.user.id);
        QCOMPARE(row.value("platform").toString(), platform);
        QCOMPARE(row.value("content").toString(), kCaption);
        QCOMPARE(row.value("status").toString(), QString("draft"));
        QCOMPARE(row.value("topic").toString(), kShareText);
        QCOMPARE(row.value("image_url").toString(), image);
        // Both -1 and an explicit first page lead to fb-1. Only picking index 1 gives fb-2, and
        // with Facebook off the column has to be empty.
        const QString fbPage = !facebookOn ? QString() : pageToPick == 1 ? "fb-2" : "fb-1";
        QCOMPARE(row.value("scheduled_fb_page_id").toString(), fbPage);
        QCOMPARE(row.value("scheduled_ig_page_id").toString(), instagramOn ? QString("ig-1") : QString());

        const QJsonObject body = sheet.lastBody("post_to_social");
        // The id links the request to the stored draft, so the insert must have finished before
        // the publish function is called.
        QCOMPARE(body.value("post_id").toString(), row.value("id").toString());
        QCOMPARE(body.value("platforms").toVariant().toStringList(), platforms);
        // A target that is off has no key at all in the body. value() on a missing key also reads
        // as an empty string, so contains() is needed to tell a missing key from an empty one.
        QCOMPARE(body.contains("fb_page_id"), facebookOn);
        QCOMPARE(body.value("fb_page_id").toString(), fbPage);
        QCOMPARE(body.contains("ig_page_id"), instagramOn);
        QCOMPARE(body.value("ig_page_id").toString(), instagramOn ? QString("ig-1") : QString());

        QCOMPARE(sheet.find<QLabel>("postedLabel")->text(), postedLabel);
        QCOMPARE(sheet.postButton()->text(), QString("Post Again"));
        QVERIFY(sheet.postError().isEmpty());

        // "Post Again" writes a second row; switching a chip clears the outcome.
        sheet.post();
        QTRY_COMPARE(sheet.calls("post_to_social").size(), 2);
        QTRY_COMPARE(sheet.posts().size(), 2);
        // This click turns Instagram on in the first data row and off in the other two. Either way
        // the targets no longer match the outcome on display, so the box and the "Post Again"
        // label have to go.
        sheet.find<PlatformToggleChip>("instagramChip")->click();
        QVERIFY(!sheet.shown("postedBox"));
        QCOMPARE(sheet.postButton()->text(), QString("Post Now"));
    }

    // Each of these replies has a 2xx status, so the status alone doesn't decide the outcome.
    // Entries under "errors" become one "platform: text" line each, and "results" beside them
    // still counts as posted. A single "error" or a missing body counts as a failure.
    void failuresShowInTheBanner_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("posted");
        QTest::addColumn<QString>("banner");

        QTest::newRow("one target failed") << 200
                                           << QByteArray(R"({"results":{"facebook":"fb_1"},"errors":{"instagram":"An image is required"}})")
                                           << true << "instagram: An image is required";
        QTest::newRow("only failures")
            << 200 << QByteArray(R"({"errors":{"facebook":"Token expired","instagram":"No image"}})") << false
            << "facebook: Token expired\ninstagram: No image";
        QTest::newRow("2xx with an error") << 202 << QByteArray(R"({"error":"Queue full"})") << false
                                           << "Exception: Queue full";
        QTest::newRow("2xx without a body") << 201 << QByteArray() << false << "Exception: Posting failed";
    }
    void failuresShowInTheBanner()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(bool, posted);
        QFETCH(QString, banner);

        SendSheet sheet;
        sheet.f.backend().setFunctionHandler("post_to_social", answer(status, reply));
        sheet.addAllAccounts();
        sheet.open(kCaption, kShareText, kImage);
        QVERIFY(sheet.waitForPages(2));
        QTRY_VERIFY(sheet.shown("instagramChip"));
        // Switches Instagram on so that the post goes to both platforms, which the replies with
        // two entries answer for.
        sheet.find<PlatformToggleChip>("instagramChip")->click();
        sheet.post();
        // A partly failed post shows the banner and the posted box together: the user learns what
        // went out as well as what did not.
        QTRY_COMPARE(sheet.postError(), banner);
        QVERIFY(sheet.postButton()->isEnabled());
        QCOMPARE(sheet.shown("postedBox"), posted);
        QCOMPARE(sheet.postButton()->text(), posted ? QString("Post Again") : QString("Post Now"));
        // The draft stays whatever the publish answered.
        QCOMPARE(sheet.posts().size(), 1);
        QCOMPARE(sheet.posts().first().value("status").toString(), QString("draft"));
    }

    // The sheet closed between the draft's insert and the publishing: the
    // confirmed post still goes out, and a post that did not go out says so.
    void aConfirmedPostOutlivesTheSheet_data()
    {
        // An empty message means that no bar may appear, as a published post needs no word once
        // its sheet is gone.
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("published") << QByteArray(R"({"results":{"facebook":"fb_1"}})") << QString();
        QTest::newRow("refused") << QByteArray(R"({"errors":{"facebook":"Token expired"}})")
                                 << "Posting failed: facebook: Token expired";
    }
    void aConfirmedPostOutlivesTheSheet()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        SendSheet sheet(true);
        sheet.f.backend().setFunctionHandler("post_to_social", answer(200, reply));
        sheet.addAccount("facebook", "Corner Cafe", "fb-1", "2026-01-01T10:00:00Z");
        sheet.open();
        QVERIFY(sheet.waitForPages(1));
        // Only the insert of the draft is held, so loading the accounts goes through untouched.
        // Set before the post, this stops the flow after the user's yes and before the publish
        // call.
        sheet.proxy->holdIf = [](const ProxiedRequest &r) { return r.line() == "POST /rest/v1/social_posts"; };
        sheet.post();
        QTRY_COMPARE(sheet.proxy->heldCount(), 1);
        // The wait above proves that the insert is under way at this point. Only the sections are
        // deleted; the window stays and is where the message bar can still appear.
        delete sheet.sections;
        // The rule is cleared before the release so that the requests which follow aren't held in
        // turn.
        sheet.proxy->holdIf = {};
        sheet.proxy->releaseAll();
        QTRY_COMPARE(sheet.calls("post_to_social").size(), 1);
        // value(0) gives an empty row if nothing was stored, where first() on an empty list would
        // not be allowed. The match shows that the publish used the id from the insert's late
        // reply.
        QCOMPARE(sheet.lastBody("post_to_social").value("post_id").toString(),
                 sheet.posts().value(0).value("id").toString());
        // A missing bar and a hidden one both read as empty, which is what the case without a
        // message compares with.
        const auto barText = [&] {
            MessageBar *bar = MessageBar::current(&sheet.window);
            return bar && bar->isVisible() ? bar->text() : QString();
        };
        if (message.isEmpty())
            QTest::qWait(50); // a bar that should not come would come now
        QTRY_COMPARE(barText(), message);
    }

    // The button needs a caption and at least one chip that is on. A one-letter caption is enough,
    // and either condition alone switches the button off.
    void postingFollowsTheCaptionAndTheChips()
    {
        SendSheet sheet;
        sheet.addAllAccounts();
        sheet.open(QString());
        QVERIFY(sheet.waitForPages(2));
        QVERIFY(!sheet.postButton()->isEnabled());
        sheet.sections->setCaption("A");
        QVERIFY(sheet.postButton()->isEnabled());
        sheet.find<PlatformToggleChip>("facebookChip")->click();
        QVERIFY(!sheet.postButton()->isEnabled()); // both chips off
        sheet.find<PlatformToggleChip>("facebookChip")->click();
        QVERIFY(sheet.postButton()->isEnabled());

        // Cancelled: nothing happens.
        sheet.post(false);
        // The caption emptied while the question stands: nothing is published.
        sheet.postButton()->click();
        QTRY_VERIFY(sheet.question());
        // The question was opened with a valid caption, so the button's state can't protect this
        // case. The yes has to check the caption again before anything is written.
        sheet.sections->setCaption(QString());
        QVERIFY(!sheet.postButton()->isEnabled());
        sheet.question()->findChild<QPushButton *>("confirmButton")->click();
        QTRY_VERIFY(!sheet.question());
        // Nothing signals that a post did not happen, so the test gives a wrong one time to
        // arrive. The checks after this cover the cancelled question too, since it must have left
        // no row and no call either.
        QTest::qWait(50);
        QVERIFY(sheet.posts().isEmpty());
        QVERIFY(sheet.calls("post_to_social").isEmpty());
    }

    // Both replies are held back so that the two requests overlap. Each section keeps its own
    // waiting state: finishing the post must neither free the send button nor block it.
    void postingAndSendingWaitSideBySide()
    {
        SendSheet sheet;
        std::optional<FunctionAnswer> postAnswer;
        std::optional<FunctionAnswer> mailAnswer;
        // Stores the answer object instead of using it, which keeps the request open until the
        // test calls it. The slot is captured by reference, so both optionals have to live until
        // their calls have arrived.
        const auto hold = [](std::optional<FunctionAnswer> &slot) {
            return [&slot](const FunctionCall &, FunctionContext &, FunctionAnswer answer) { slot = answer; };
        };
        sheet.f.backend().setAsyncFunctionHandler("post_to_social", hold(postAnswer), std::chrono::minutes(5));
        sheet.f.backend().setAsyncFunctionHandler("mail_smtp_send", hold(mailAnswer), std::chrono::minutes(5));
        sheet.addAccount("facebook", "Corner Cafe", "fb-1", "2026-01-01T10:00:00Z");
        sheet.open();
        QVERIFY(sheet.waitForPages(1));

        sheet.post();
        QTRY_VERIFY(postAnswer);
        QVERIFY(!sheet.postButton()->isEnabled());
        QCOMPARE(sheet.postButton()->text(), QString("Posting\u2026"));
        sheet.postButton()->click(); // disabled: no second question
        QVERIFY(!sheet.question());

        auto *send = sheet.find<QPushButton>("sendEmailButton");
        sheet.find<QLineEdit>("recipientField")->setText("ann@example.com");
        send->click();
        QTRY_VERIFY(mailAnswer);
        QVERIFY(!send->isEnabled());
        // click() does nothing on a disabled button. The counts of one call each at the end
        // confirm that neither second press started another request.
        send->click();

        (*postAnswer)(FunctionReply{200, R"({"results":{"facebook":"ok"}})", "application/json", {}});
        QTRY_VERIFY(sheet.shown("postedBox"));
        // The post has finished here while the mail's answer is still held, so a shared waiting
        // flag would show up as an enabled send button.
        QVERIFY(!send->isEnabled()); // the e-mail still waits
        (*mailAnswer)(FunctionReply{200, "{}", "application/json", {}});
        QTRY_VERIFY(sheet.shown("emailSentBox"));
        QCOMPARE(sheet.calls("post_to_social").size(), 1);
        QCOMPARE(sheet.calls("mail_smtp_send").size(), 1);
    }

    // The topic is at most the first 100 UTF-16 units of the share text: 250 letters give 100.
    // After 99 letters the emoji takes units 100 and 101, so a plain cut would keep half a
    // surrogate pair, and the topic ends at 99 instead. A shorter text is stored unchanged.
    void theTopicIsTheShareTextsStart_data()
    {
        QTest::addColumn<QString>("shareText");
        QTest::addColumn<QString>("topic");
        const QString plain = QString(250, QLatin1Char('x'));
        QTest::newRow("250 characters") << plain << plain.left(100);
        // An emoji whose two halves stand at 100 and 101 is left out whole.
        const QString across = QString(99, QLatin1Char('y')) + QStringLiteral("\U0001F4C5 and more");
        QTest::newRow("emoji across the cut") << across << across.left(99);
        QTest::newRow("short") << QStringLiteral("\U0001F4C5 EVENT: Fair") << QStringLiteral("\U0001F4C5 EVENT: Fair");
    }
    void theTopicIsTheShareTextsStart()
    {
        QFETCH(QString, shareText);
        QFETCH(QString, topic);
        SendSheet sheet;
        sheet.addAccount("facebook", "Corner Cafe", "fb-1", "2026-01-01T10:00:00Z");
        sheet.open(kCaption, shareText);
        QVERIFY(sheet.waitForPages(1));
        sheet.post();
        QTRY_VERIFY(sheet.shown("postedBox"));
        QCOMPARE(sheet.posts().first().value("topic").toString(), topic);
    }

    // The failure has to come before the draft is written, so neither a function call nor a row
    // may exist afterwards. The error goes to the same banner as a refused publish, and the button
    // stays usable.
    void signedOutPublishingFailsBeforeAnyRequest()
    {
        SendSheet sheet;
        InMemorySecretStore secrets;
        std::unique_ptr<BackendClient> signedOut = sheet.f.newClient(secrets);
        const SocialAccount page{QStringLiteral("a1"), social::facebook, QStringLiteral("Corner Cafe"),
                                 QStringLiteral("fb-1")};
        // Replaces the container before open(), so the sections are built on the signed-out
        // client. The page comes from an override, which gives the sheet something to choose
        // without loading accounts from a signed-in session.
        sheet.container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            override(backendClientProvider, signedOut.get()), override(clockProvider, static_cast<Clock *>(&sheet.f.clock())),
            override(preferenceStoreProvider, static_cast<PreferenceStore *>(&sheet.preferences)),
            override(facebookAccountsProvider, QList<SocialAccount>{page})});
        sheet.open();
        QVERIFY(sheet.waitForPages(1));
        // Clears earlier records so that the empty list at the end speaks only for this publish.
        sheet.f.backend().clearFunctionCalls();
        sheet.post();
        QTRY_COMPARE(sheet.postError(), QString("Exception: Not signed in"));
        QVERIFY(!sheet.shown("postedBox"));
        QVERIFY(sheet.postButton()->isEnabled());
        QVERIFY(sheet.f.backend().functionCalls().isEmpty());
        // Read through the fixture's signed-in user, so an empty list isn't merely the result of
        // being signed out.
        QVERIFY(sheet.posts().isEmpty());
        // `signedOut` and `secrets` are locals declared after `sheet` and are destroyed before it.
        // The sections and the container still point to that client, so both have to go first, the
        // sections before the container they read from.
        delete sheet.sections;
        sheet.container.reset();
    }

    // The caption wins when there is one, and the share text takes its place when it is empty. No
    // account is connected in these cases, so the mail part has to work without the posting part.
    void emailCarriesCaptionOrShareText_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("body");
        QTest::newRow("caption and image") << kCaption << kImage << kCaption;
        QTest::newRow("no caption, no image") << QString() << QString() << kShareText;
    }
    void emailCarriesCaptionOrShareText()
    {
        QFETCH(QString, caption);
        QFETCH(QString, image);
        QFETCH(QString, body);
        SendSheet sheet;
        sheet.open(caption, kShareText, image.isEmpty() ? std::nullopt : std::optional<QString>(image));
        // The blanks around the address are trimmed for the request only. The field keeps the text
        // as typed, which the last check compares.
        sheet.find<QLineEdit>("recipientField")->setText("  ann@example.com ");
        sheet.find<QPushButton>("sendEmailButton")->click();
        QTRY_VERIFY(sheet.shown("emailSentBox"));
        QVERIFY(!sheet.shown("emailForm"));

        const QJsonObject sent = sheet.lastBody("mail_smtp_send");
        // The image key is expected only when there is an image, so a request without one must
        // leave it out rather than send an empty value.
        QStringList expected{"body", "subject", "to", "toEmail"};
        if (!image.isEmpty())
            expected << "imageUrl";
        expected.sort();
        QCOMPARE(keysOf(sent), expected);
        // The trimmed recipient is sent under two keys, and both have to carry the same value.
        QCOMPARE(sent.value("to").toString(), QString("ann@example.com"));
        QCOMPARE(sent.value("toEmail").toString(), QString("ann@example.com"));
        QCOMPARE(sent.value("subject").toString(), QString("Shared Schedule from Vormeld AI"));
        QCOMPARE(sent.value("body").toString(), body);
        QCOMPARE(sent.value("imageUrl").toString(), image);

        // A new selection brings the form back with the address kept.
        sheet.sections->resetOutcome();
        QVERIFY(sheet.shown("emailForm"));
        QCOMPARE(sheet.find<QLineEdit>("recipientField")->text(), QString("  ann@example.com "));
    }

    // The first five rows never reach the function. Their reply would be a success, so a call made
    // by mistake would show the sent box. An empty or blank recipient is passed over without a
    // banner, while a malformed one is named. The last two rows do reach it and fail on a 2xx
    // reply.
    void emailFailuresKeepTheAddress_data()
    {
        QTest::addColumn<QString>("recipient");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("banner"); // empty: no banner
        QTest::addColumn<bool>("called");

        QTest::newRow("empty") << "" << 200 << QByteArray("{}") << "" << false;
        QTest::newRow("blanks only") << "   " << 200 << QByteArray("{}") << "" << false;
        QTest::newRow("two with a comma") << "a@x.com, b@x.com" << 200 << QByteArray("{}")
                                          << "Enter one valid email address." << false;
        QTest::newRow("two with a semicolon")
            << "a@x.com;b@x.com" << 200 << QByteArray("{}") << "Enter one valid email address." << false;
        QTest::newRow("no at-sign") << "ann.example.com" << 200 << QByteArray("{}")
                                    << "Enter one valid email address." << false;
        QTest::newRow("2xx with an error") << "ann@example.com" << 202 << QByteArray(R"({"error":"No mailbox"})")
                                           << "Exception: No mailbox" << true;
        QTest::newRow("2xx without a body")
            << "ann@example.com" << 204 << QByteArray() << "Exception: Email failed to send" << true;
    }
    void emailFailuresKeepTheAddress()
    {
        QFETCH(QString, recipient);
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, banner);
        QFETCH(bool, called);
        SendSheet sheet;
        sheet.f.backend().setFunctionHandler("mail_smtp_send", answer(status, reply));
        sheet.open();
        auto *field = sheet.find<QLineEdit>("recipientField");
        auto *send = sheet.find<QPushButton>("sendEmailButton");
        field->setText(recipient);
        send->click();
        // The box is found while it is still hidden, so the pointer is taken once and only its
        // visibility is asked for later.
        auto *box = sheet.find("emailForm")->findChild<ErrorBox *>();
        const auto bannerText = [&] { return box->isVisibleTo(sheet.sections) ? box->text() : QString(); };
        // An expected empty banner would match at once, before a wrong one could appear, so this
        // case waits a moment first.
        if (banner.isEmpty())
            QTest::qWait(50);
        QTRY_COMPARE(bannerText(), banner);
        QVERIFY(send->isEnabled());
        QCOMPARE(sheet.calls("mail_smtp_send").size(), called ? 1 : 0);
        QVERIFY(!sheet.shown("emailSentBox"));
        // The field keeps exactly what was typed, blanks included, so the user can correct the
        // address and send again.
        QCOMPARE(field->text(), recipient);
    }

    // The shapes here go beyond the separators tried through the form above: blanks, tabs and line
    // breaks inside the text, a second at-sign, and an empty part on either side of it. Each has
    // to be refused, because the request carries a single recipient.
    void oneEmailAddress_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "ann@example.com" << true;
        QTest::newRow("blank inside") << "ann @example.com" << false;
        QTest::newRow("line break") << "a@x.com\nb@x.com" << false;
        QTest::newRow("tab") << "a@x.com\tb" << false;
        QTest::newRow("two at-signs") << "a@b@x.com" << false;
        QTest::newRow("nothing before") << "@x.com" << false;
        QTest::newRow("nothing after") << "ann@" << false;
    }
    // Calls the rule directly without building a sheet, so a failure here points to the rule and
    // not to the form around it.
    void oneEmailAddress()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(schedule::isOneEmailAddress(text), valid);
    }
};

VORMELD_TEST_MAIN(TestShareSend)
#include "tst_share_send.moc"
