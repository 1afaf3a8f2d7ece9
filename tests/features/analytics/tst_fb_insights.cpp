// The Facebook post insights against the local backend: reading rows, which
// posts are listed, the replies of fetch_fb_insights, and the section: its
// paging, the texts of never-synced posts, the sync messages, the detail sheet
// and its link.

#include "data/core_providers.h"
#include "features/analytics/fb_analytics_section.h"
#include "features/analytics/fb_insights.h"
#include "platform/error/error.h"
#include "platform/launcher/url_launcher.h"
#include "support/backend_fixture.h"
#include "support/run_task.h"
#include "support/test_main.h"
#include "ui/widgets/bottom_sheet.h"
#include "ui/widgets/message_bar.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace vormeld;
using namespace vormeld::localbackend;
using namespace vormeld::test;

namespace {

QString failureOf(QCoro::Task<QVariantMap> task)
{
    try {
        runTask(std::move(task));
    } catch (...) {
        return errorText(std::current_exception());
    }
    return QStringLiteral("<none>");
}

// Builds a handler that ignores the call and gives the same reply each time. Status and body are
// captured by value, because the handler is used after this function has returned.
FunctionHandler answering(int status, QByteArray body)
{
    return [status, body](const FunctionCall &, FunctionContext &) {
        return FunctionReply{status, body, "application/json", {}};
    };
}

} // namespace

// Row parsing and texts are checked without a backend, the repository by one call and its reply,
// and section() plays a whole session in one window. The steps of section() build on each other:
// the posts, the number of rows shown and the message bar left by one step are where the next one
// starts.
class TstFbInsights : public QObject
{
    Q_OBJECT

private slots:
    void fromMap()
    {
        const Row scheduled{{"id", "1"}, {"fb_post_id", "9_1"}, {"scheduled_for", "2026-03-01T10:00:00Z"},
                            {"created_at", "2026-02-01T10:00:00Z"}, {"reach", 200}, {"reactions", 10},
                            {"comments", 4}, {"shares", 2}, {"insights_fetched_at", "2026-03-02T08:00:00Z"}};
        const FbPostInsight post = FbPostInsight::fromMap(scheduled);
        QCOMPARE(post.postDate->toUTC(), QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC));
        // 10 reactions, 4 comments and 2 shares make 16 interactions; 16 of a reach of 200 is 8
        // percent.
        QCOMPARE(post.engagementRate(), 8.0);
        QCOMPARE(post.topic, QString());
        QVERIFY(post.insightsFetchedAt);
        // A scheduled time that does not read gives no date (no fallback).
        Row bad = scheduled;
        bad["scheduled_for"] = "soon";
        QVERIFY(!FbPostInsight::fromMap(bad).postDate);
        // Without the key, the creation time of 1 February takes over. A missing time and an
        // unreadable one are different cases, and only the missing one has a fallback.
        bad.remove("scheduled_for");
        QCOMPARE(FbPostInsight::fromMap(bad).postDate->toUTC().date(), QDate(2026, 2, 1));
        // Never synced: all 0, no reach, no engagement.
        const FbPostInsight fresh = FbPostInsight::fromMap({{"id", "2"}, {"reactions", 3}});
        // The 3 reactions have no reach to be divided by, so the rate must come out as 0 and not
        // as infinity.
        QCOMPARE(fresh.engagementRate(), 0.0);
        QVERIFY(!fresh.insightsFetchedAt);
        // A value of the wrong type is refused, not converted: a number as id, digits in a string
        // as impressions, a reach with a fraction.
        for (const Row &wrong : {Row{{"id", 5}}, Row{{"id", "x"}, {"impressions", "12"}}, Row{{"id", "x"}, {"reach", 1.5}}})
            QVERIFY_THROWS_EXCEPTION(AppException, FbPostInsight::fromMap(wrong));

        // A listed post is posted and also has a Facebook id. "b" lacks the id and "c" is a draft
        // although it has one, so "a" alone stays.
        const QList<FbPostInsight> listed = publishedFacebookPosts(
            {Row{{"id", "a"}, {"status", "posted"}, {"fb_post_id", "1"}, {"topic", "kept"}},
             Row{{"id", "b"}, {"status", "posted"}}, Row{{"id", "c"}, {"status", "draft"}, {"fb_post_id", "2"}}});
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.first().topic, QStringLiteral("kept"));
    }

    void texts()
    {
        const QDateTime now(QDate(2026, 1, 5), QTime(12, 0), Qt::UTC);
        QCOMPARE(fbTimeAgo(now.addSecs(-90), now), QStringLiteral("just now"));
        QCOMPARE(fbTimeAgo(now.addSecs(-300), now), QStringLiteral("5m ago"));
        // Units are cut off, not rounded: 23 hours 59 minutes stay 23h, exactly 24 hours turn into
        // 1d, and 50 hours, two days and two hours, give 2d.
        QCOMPARE(fbTimeAgo(now.addSecs(-(23 * 3600 + 59 * 60)), now), QStringLiteral("23h ago"));
        QCOMPARE(fbTimeAgo(now.addSecs(-24 * 3600), now), QStringLiteral("1d ago"));
        QCOMPARE(fbTimeAgo(now.addSecs(-50 * 3600), now), QStringLiteral("2d ago"));
        QCOMPARE(fbSyncMessage({{"total", 0}}), QStringLiteral("No published Facebook posts found to sync."));
        QCOMPARE(fbSyncMessage({{"total", 5}, {"updated", 2}}), QStringLiteral("Synced 2 of 5 posts from Facebook."));
        QCOMPARE(fbSyncFailureText("Exception: Exception: x"), QStringLiteral("Exception: x"));
        // The id has to stay one segment of the path. Left as they are, its slashes, question mark
        // and hash would add folders, a query and a fragment to the address.
        QCOMPARE(facebookPostUrl(QUrl("https://www.facebook.com"), "12_34/../x?y#z").toString(QUrl::FullyEncoded),
                 QStringLiteral("https://www.facebook.com/12_34%2F..%2Fx%3Fy%23z"));
        QCOMPARE(facebookPostUrl(QUrl("https://m.example.org/fb/"), "1_2").toString(),
                 QStringLiteral("https://m.example.org/fb/1_2"));
    }

    void refreshReplies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("failure");
        QTest::newRow("nothing to sync") << 200 << QByteArray("{\"total\":0}") << "<none>";
        QTest::newRow("empty body") << 200 << QByteArray() << "<none>";
        QTest::newRow("partly") << 200 << QByteArray("{\"total\":4,\"updated\":1,\"results\":[{\"ok\":false}]}")
                                << "<none>";
        // Four posts and none updated is a failure. The text comes from the entry that failed; the
        // one before it, with ok set, is passed over.
        QTest::newRow("all failed") << 200
                                    << QByteArray("{\"total\":4,\"updated\":0,\"results\":[{\"ok\":true},"
                                                  "{\"ok\":false,\"error\":\"Token expired\"}]}")
                                    << "Exception: Token expired";
        // A missing "updated" counts as none updated, and a failed entry without a text of its own
        // gets a general one.
        QTest::newRow("all failed, no error") << 200 << QByteArray("{\"total\":2,\"results\":[{\"ok\":false}]}")
                                              << "Exception: Unknown error";
        QTest::newRow("all failed, no result") << 200 << QByteArray("{\"total\":2,\"results\":[{\"ok\":true}]}")
                                               << "Exception: All posts failed to sync";
        // A 202 fails although it lies in the 2xx range. The error in the body is preferred;
        // without one the bare status is named.
        QTest::newRow("202") << 202 << QByteArray("{}") << "Exception: HTTP 202";
        QTest::newRow("202 with error") << 202 << QByteArray("{\"error\":\"Busy\"}") << "Exception: Busy";
    }
    void refreshReplies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, failure);
        BackendFixture f;
        FbInsightsRepository repository(*f.user().client);
        f.backend().setFunctionHandler("fetch_fb_insights", answering(status, body));
        QCOMPARE(failureOf(repository.refreshInsights()), failure);
        QCOMPARE(f.backend().functionCalls().last().body, QByteArray("{}"));
    }

    void localBackendAnswers()
    {
        BackendFixture f;
        // An empty store of its own, so the client finds no session and stays signed out. It is
        // declared first to outlive the client.
        InMemorySecretStore secrets;
        const auto anonymous = f.newClient(secrets);
        QVERIFY(failureOf(FbInsightsRepository(*anonymous).refreshInsights()).contains("Not authenticated"));
        QCOMPARE(failureOf(FbInsightsRepository(*f.user().client).refreshInsights()),
                 QStringLiteral("Facebook insights are not available on the local backend"));
    }

    void section()
    {
        BackendFixture f;
        BackendFixture::User &user = f.user();
        RecordingUrlLauncher launcher;
        // The container gets bare pointers, so the fixture and the launcher are declared before it
        // and outlive it. The window comes later and is destroyed before the container its section
        // was given.
        ProviderContainer container{{override(backendClientProvider, user.client.get()),
                                     override(clockProvider, static_cast<Clock *>(&f.clock())),
                                     override(urlLauncherProvider, static_cast<UrlLauncher *>(&launcher))}};
        // 25 posts make pages of 10, 10 and 5. Post 3 has no topic, which makes it the one row
        // titled "Untitled post".
        QList<Row> rows;
        for (int i = 0; i < 25; ++i)
            rows << Row{{"user_id", user.id}, {"status", "posted"}, {"fb_post_id", QStringLiteral("7_%1").arg(i)},
                        {"topic", i == 3 ? QString() : QStringLiteral("Post topic %1").arg(i)}};
        // Post 3 also gets an id with URL characters and exactly one comment, for the link and the
        // singular "1 comment" in the detail sheet.
        rows[3]["fb_post_id"] = "7_3/../x?y";
        rows[3]["comments"] = 1;
        runTask(user.client->from("social_posts").insert(rows).execute());

        QWidget window;
        window.resize(600, 900);
        auto *section = new FbAnalyticsSection(container, &window);
        section->resize(600, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(window.findChild<QWidget *>("fbContent"));
        // Leaves out widgets that are hidden inside the window. isVisibleTo goes by the hidden
        // state up to the window, so a row scrolled out of view still counts.
        const auto visible = [&](const char *name) {
            QList<QWidget *> out;
            for (QWidget *w : window.findChildren<QWidget *>(QLatin1String(name)))
                if (w->isVisibleTo(&window))
                    out << w;
            return out;
        };
        // Never synced.
        QTRY_COMPARE(visible("rowNoData").size(), 10);
        QVERIFY(!window.findChild<QLabel *>("lastSynced"));
        QCOMPARE(window.findChild<QLabel *>("topNoMetrics")->text(), QStringLiteral("Sync to load metrics"));
        // Ten at a time.
        const auto showMore = [&] { return window.findChild<QPushButton *>("showMore"); };
        QCOMPARE(showMore()->text(), QStringLiteral("Show more (15 remaining)"));
        QCOMPARE(visible("fbDivider").size(), 1 + 10); // under the title, and under every row
        showMore()->click();
        QTRY_COMPARE(visible("fbPostRow").size(), 20);
        QCOMPARE(showMore()->text(), QStringLiteral("Show more (5 remaining)"));
        showMore()->click();
        QTRY_COMPARE(visible("fbPostRow").size(), 25);
        QTRY_VERIFY(!showMore());
        // With no further rows to come, the last one has no line below it: 24 lines for 25 rows,
        // plus the one under the title.
        QCOMPARE(visible("fbDivider").size(), 1 + 24);

        // A sync that writes metrics into the caller's posts: the section follows the stream.
        f.backend().setFunctionHandler("fetch_fb_insights", [](const FunctionCall &, FunctionContext &context) {
            // Post 7_5 alone gets metrics. The reply carries just the counts, so the figures can
            // reach the section only through the changed row.
            context.update("social_posts", "fb_post_id=eq.7_5",
                           {{"impressions", 1500}, {"reach", 1000}, {"reactions", 40}, {"comments", 2}, {"shares", 0},
                            {"insights_fetched_at", "2026-01-05T08:55:00Z"}});
            return FunctionReply{200, "{\"total\":25,\"updated\":1,\"results\":[]}", "application/json", {}};
        });
        QPushButton *sync = window.findChild<QPushButton *>("syncFromFacebook");
        sync->click();
        // Checked straight after the click: once the event loop runs again, the reply may arrive
        // and end the busy state.
        QVERIFY(section->isSyncing());
        QVERIFY(!sync->isEnabled());
        QTRY_COMPARE(MessageBar::current(&window) ? MessageBar::current(&window)->text() : QString(),
                     QStringLiteral("Synced 1 of 25 posts from Facebook."));
        QTRY_VERIFY(window.findChild<QLabel *>("lastSynced"));
        // The stamp of 08:55 reads as 5m ago because the age is taken from the fixture's clock,
        // which has to stand at 09:00 here.
        QCOMPARE(window.findChild<QLabel *>("lastSynced")->text(), QStringLiteral("Last synced 5m ago"));
        QCOMPARE(window.findChild<QLabel *>("topTopic")->text(), QStringLiteral("Post topic 5"));
        QTRY_COMPARE(visible("fbPostRow").size(), 25); // the number shown survives updates
        QVERIFY(!section->isSyncing());

        // A failing sync: the text without its "Exception: ", a bar that stays.
        f.backend().setFunctionHandler("fetch_fb_insights",
                                       answering(200, "{\"total\":3,\"results\":[{\"ok\":false,\"error\":\"Exception: "
                                                      "Page token expired\"}]}"));
        window.findChild<QPushButton *>("syncFromFacebook")->click();
        // The server's text has a prefix of its own and the repository puts another before it:
        // "Exception: Exception: Page token expired". One comes off for display, the other stays.
        QTRY_COMPARE(MessageBar::current(&window)->text(), QStringLiteral("Exception: Page token expired"));
        QTRY_VERIFY(window.findChild<QPushButton *>("syncFromFacebook")->isEnabled());

        // The detail sheet of the untitled post with one comment, and its link.
        QWidget *untitled = nullptr;
        for (QWidget *row : visible("fbPostRow"))
            if (row->findChild<QLabel *>("rowTopic")->text() == QLatin1String("Untitled post"))
                untitled = row;
        QVERIFY(untitled);
        QTest::mouseClick(untitled, Qt::LeftButton);
        BottomSheet *sheet = window.findChild<BottomSheet *>("fbPostDetailSheet");
        QVERIFY(sheet);
        QTRY_COMPARE(sheet->heightFraction(), 0.75);
        QStringList notes;
        // Post 3 was never synced but has a comment, so both notes apply; the comparison fixes
        // their order too.
        for (QLabel *note : sheet->findChildren<QLabel *>("sheetNote"))
            notes << note->text();
        QCOMPARE(notes, (QStringList{"No analytics data yet. Tap Sync from Facebook to pull insights.",
                                     "This post has 1 comment. Tap \"View on Facebook\" below to read and reply to them."}));
        sheet->findChild<QPushButton *>("viewOnFacebook")->click();
        QCOMPARE(launcher.opened().size(), 1);
        QCOMPARE(launcher.opened().first().toString(QUrl::FullyEncoded),
                 QStringLiteral("https://www.facebook.com/7_3%2F..%2Fx%3Fy"));

        // Leaving while a sync runs: nothing is shown afterwards.
        f.backend().setFunctionHandler("fetch_fb_insights", answering(200, "{\"total\":0}"));
        // The bar of the failed sync goes first, so that it cannot be mistaken for an answer to
        // the next one.
        MessageBar::current(&window)->dismiss();
        sheet->done(0);
        window.findChild<QPushButton *>("syncFromFacebook")->click();
        // Deleted while the call is still under way. The wait below keeps the event loop running
        // for 200 ms, so that the reply comes in with the section already gone.
        delete section;
        QTest::qWait(200);
        QVERIFY(!MessageBar::current(&window) || MessageBar::current(&window)->text() != fbSyncMessage({}));
    }
};

VORMELD_TEST_MAIN(TstFbInsights)
#include "tst_fb_insights.moc"
