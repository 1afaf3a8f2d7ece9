// Backend rows as social records: the media list's fallbacks, the defaults of
// missing columns, which addresses count as videos, the two kinds of copyWith
// argument, and rows that do not convert (the error names the column).

#include "data/repositories/social_records.h"
#include "platform/error/error.h"
#include "support/test_main.h"

#include <QTest>

using namespace vormeld;

namespace {

// Feeds hand-made rows to SocialPost::fromMap and SocialAccount::fromMap and checks the records or
// errors that come out; no backend takes part. Most post cases start from postRow, which supplies
// the id and created_at that conversion insists on and then lays the columns of the case over
// them, the case winning where a name occurs twice. The tests cover media fallbacks and defaults,
// then copyWith, then rows that must be refused with the column named in the error.
Row postRow(const QVariantMap &more = {})
{
    Row row{{"id", "p1"}, {"created_at", "2026-03-01T10:00:00.000Z"}};
    for (auto it = more.cbegin(); it != more.cend(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

} // namespace

class TestSocialRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mediaOfARow_data()
    {
        QTest::addColumn<QVariantMap>("columns");
        QTest::addColumn<QStringList>("mediaUrls");
        QTest::addColumn<QString>("firstMedia"); // "" = none
        QTest::addColumn<bool>("hasVideo");

        // A list that is present but empty is kept as it is, yet the first medium and the video
        // check still fall back to image_url. The address counts as a video although its extension
        // is in capitals and a query follows it.
        QTest::newRow("empty list keeps image_url for first and video")
            << QVariantMap{{"media_urls", QVariantList()}, {"image_url", "https://x/clip.MP4?token=1"}}
            << QStringList() << "https://x/clip.MP4?token=1" << true;
        // With no media_urls column at all, image_url becomes a list of one.
        QTest::newRow("no list: image_url alone")
            << QVariantMap{{"image_url", "https://x/a.jpg"}} << QStringList{"https://x/a.jpg"} << "https://x/a.jpg"
            << false;
        QTest::newRow("nothing") << QVariantMap() << QStringList() << "" << false;
        // Once the list has entries, image_url is ignored. The first entry is a picture, so the
        // true here comes from the second.
        QTest::newRow("list wins over image_url; a video second counts")
            << QVariantMap{{"media_urls", QVariantList{"https://x/a.png", "https://x/b.webm"}},
                           {"image_url", "https://x/other.jpg"}}
            << QStringList{"https://x/a.png", "https://x/b.webm"} << "https://x/a.png" << true;
        QTest::newRow("no dot is no video") << QVariantMap{{"image_url", "https://x/movie"}}
                                            << QStringList{"https://x/movie"} << "https://x/movie" << false;
        // This and the row above fit a rule that takes the text after the last dot, or the whole
        // text if there is none: "mkv" is then an extension, a whole address is not.
        QTest::newRow("a bare extension word is") << QVariantMap{{"image_url", "mkv"}} << QStringList{"mkv"} << "mkv"
                                                  << true;
    }
    void mediaOfARow()
    {
        QFETCH(QVariantMap, columns);
        const SocialPost post = SocialPost::fromMap(postRow(columns));
        QFETCH(QStringList, mediaUrls);
        QFETCH(bool, hasVideo);
        QCOMPARE(post.mediaUrls, mediaUrls);
        QFETCH(QString, firstMedia);
        QCOMPARE(post.firstMediaUrl().value_or(QString()), firstMedia);
        // value_or turns "none" into an empty text, so the line above cannot tell the two apart.
        // This one makes sure that no medium is really an empty optional.
        QCOMPARE(post.firstMediaUrl().has_value(), !firstMedia.isEmpty());
        QCOMPARE(post.hasVideo(), hasVideo);
    }

    void missingColumnsTakeTheirDefaults()
    {
        // A column that is present but null must act like a missing one: platform still becomes
        // "both" and scheduledFor stays empty.
        const SocialPost post = SocialPost::fromMap(postRow({{"platform", QVariant()}, {"scheduled_for", QVariant()}}));
        QCOMPARE(post.platform, QString("both"));
        QCOMPARE(post.status, QString("draft"));
        QCOMPARE(post.hashtags, QString());
        QVERIFY(!post.scheduledFor && !post.imageUrl && !post.postError);
        QCOMPARE(post.createdAt, QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC));
        // Comparing two QDateTime values compares moments, so the check above passes in any time
        // zone. This one pins down that the parsed UTC time is handed out as local time.
        QCOMPARE(post.createdAt.timeSpec(), Qt::LocalTime);

        const SocialAccount account = SocialAccount::fromMap(
            {{"id", "a1"}, {"platform", "facebook"}, {"created_at", "2026-03-01T10:00:00Z"}});
        QCOMPARE(account.accountName, QString());
        QVERIFY(!account.pageId);
    }

    void copyWithKeepsOrReplaces()
    {
        const SocialPost post = SocialPost::fromMap(
            postRow({{"content", "Hi"}, {"scheduled_fb_page_id", "fb1"}, {"scheduled_ig_page_id", "ig1"}}));
        QCOMPARE(post.copyWith(), post);
        // The field is an optional within an optional. Left out, it keeps the old value; given but
        // empty inside, it clears it. So the Facebook page goes from "fb1" to none while the
        // Instagram page, not mentioned, stays "ig1".
        const SocialPost cleared = post.copyWith({.scheduledFbPageId = std::optional<QString>()});
        QVERIFY(!cleared.scheduledFbPageId);
        QCOMPARE(cleared.scheduledIgPageId, std::optional<QString>("ig1"));
        QCOMPARE(cleared.content, QString("Hi"));
        QCOMPARE(post.copyWith({.content = QString("Bye")}).content, QString("Bye"));
    }

    void badRowsNameTheColumn_data()
    {
        QTest::addColumn<bool>("account");
        QTest::addColumn<QVariantMap>("row");
        QTest::addColumn<QString>("column");

        QTest::newRow("post without id") << false << QVariantMap{{"created_at", "2026-03-01T10:00:00Z"}} << "id";
        QTest::newRow("post without created_at") << false << QVariantMap{{"id", "p"}} << "created_at";
        // A value of the wrong type is refused and not turned into text. The rows below show that
        // optional columns, once filled, are held to the same rule.
        QTest::newRow("number as content") << false << postRow({{"content", 12}}) << "content";
        QTest::newRow("unparsable scheduled_for") << false << postRow({{"scheduled_for", "next week"}})
                                                  << "scheduled_for";
        QTest::newRow("account without platform")
            << true << QVariantMap{{"id", "a"}, {"created_at", "2026-03-01T10:00:00Z"}} << "platform";
        QTest::newRow("account with a numeric ig_user_id")
            << true
            << QVariantMap{{"id", "a"}, {"platform", "instagram"}, {"created_at", "2026-03-01T10:00:00Z"},
                           {"ig_user_id", 5}}
            << "ig_user_id";
        QTest::newRow("account created_at not a date")
            << true << QVariantMap{{"id", "a"}, {"platform", "facebook"}, {"created_at", "soon"}} << "created_at";
    }
    void badRowsNameTheColumn()
    {
        QFETCH(QVariantMap, row);
        QFETCH(QString, column);
        QFETCH(bool, account);
        try {
            if (account)
                SocialAccount::fromMap(row);
            else
                SocialPost::fromMap(row);
            QFAIL("the row converted");
        } catch (const AppException &e) {
            // The quotes matter: a search for "id" with its quotes does not match inside a longer
            // name such as ig_user_id.
            QVERIFY2(e.message().contains(u'"' + column + u'"'), qPrintable(e.message()));
        }
    }
};

VORMELD_TEST_GUILESS_MAIN(TestSocialRecords)
#include "tst_social_records.moc"
